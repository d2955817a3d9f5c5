# The playback tests' archives, made at build time in
# <build>/fixtures/playback: a RAR of the third demo song, written by the real
# rar tool, and a ZIP whose one member "bad.spc" is no song, written by zip.
# The playback end-to-end test starts the real program.
if(TARGET playback_e2e_tests)
  add_dependencies(playback_e2e_tests Velmora)
endif()
# The control panel's port test writes a song of its own with the demo
# composer's assembler and SPC writer.
if(TARGET playback_tests)
  target_sources(playback_tests PRIVATE ${CMAKE_SOURCE_DIR}/demos/Spc700Asm.cpp ${CMAKE_SOURCE_DIR}/demos/SpcWriter.cpp)
endif()
find_program(VELMORA_RAR_TOOL rar NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELMORA_RAR_TOOL OR NOT TARGET demo_songs)
  message(WARNING "the playback fixture needs rar and the demo songs; the archive case of the playback end-to-end test will skip")
  return()
endif()
set(playback_fixture_dir ${CMAKE_BINARY_DIR}/fixtures/playback)
add_custom_command(OUTPUT ${playback_fixture_dir}/song.rar
  COMMAND sh -c "rm -f song.rar && \"$1\" a -inul -ep song.rar \"$0\""
          ${CMAKE_BINARY_DIR}/demos/03-copper-clockwork.spc ${VELMORA_RAR_TOOL}
  WORKING_DIRECTORY ${playback_fixture_dir}
  DEPENDS ${CMAKE_BINARY_DIR}/demos/03-copper-clockwork.spc
  COMMENT "Making the playback test archive with rar"
  VERBATIM)
file(MAKE_DIRECTORY ${playback_fixture_dir})
add_custom_target(playback_fixtures ALL DEPENDS ${playback_fixture_dir}/song.rar)
add_dependencies(playback_fixtures demo_songs)
find_program(VELMORA_ZIP_TOOL zip NO_CMAKE_FIND_ROOT_PATH)
if(VELMORA_ZIP_TOOL)
  add_custom_command(OUTPUT ${playback_fixture_dir}/bad.zip
    COMMAND sh -c "rm -f bad.zip && printf 'not a song' > bad.spc && \"$0\" -q bad.zip bad.spc && rm -f bad.spc"
            ${VELMORA_ZIP_TOOL}
    WORKING_DIRECTORY ${playback_fixture_dir}
    COMMENT "Making the playback test's bad archive with zip"
    VERBATIM)
  add_custom_target(playback_bad_zip ALL DEPENDS ${playback_fixture_dir}/bad.zip)
endif()
