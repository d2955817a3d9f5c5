# Fixtures of the list entry and playlist tests, made at build time in
# <build>/fixtures/playlist: a ZIP of two demo songs, one at the root and one
# in the folder "Disc 1", written by the real zip tool.
find_program(VELMORA_ZIP_TOOL zip NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELMORA_ZIP_TOOL OR NOT TARGET demo_songs)
  message(WARNING "playlist fixtures need zip and the demo songs; the archive cases of the list entry tests will skip")
  return()
endif()
set(playlist_fixture_dir ${CMAKE_BINARY_DIR}/fixtures/playlist)
set(playlist_songs ${CMAKE_BINARY_DIR}/demos/01-lantern-morning.spc ${CMAKE_BINARY_DIR}/demos/02-glass-orchard.spc)
add_custom_command(OUTPUT ${playlist_fixture_dir}/songs.zip
  COMMAND sh -c "rm -rf stage songs.zip && mkdir -p 'stage/Disc 1' && cp \"$0\" stage/ && cp \"$1\" 'stage/Disc 1/' && cd stage && \"$2\" -q -X -r ../songs.zip . && cd .. && rm -rf stage"
          ${playlist_songs} ${VELMORA_ZIP_TOOL}
  WORKING_DIRECTORY ${playlist_fixture_dir}
  DEPENDS ${playlist_songs}
  COMMENT "Making the playlist test archive with zip"
  VERBATIM)
file(MAKE_DIRECTORY ${playlist_fixture_dir})
add_custom_target(playlist_fixtures ALL DEPENDS ${playlist_fixture_dir}/songs.zip)
add_dependencies(playlist_fixtures demo_songs)
if(TARGET listentry_tests)
  add_dependencies(listentry_tests playlist_fixtures)
endif()

# The add-files worker's fixtures (tests/make-addfiles-fixtures.sh): a folder
# tree with a link back to its top and ZIP/RAR/RSN archives of demo songs.
set(addfiles_fixture_dir ${CMAKE_BINARY_DIR}/fixtures/addfiles)
set(addfiles_script ${CMAKE_CURRENT_SOURCE_DIR}/make-addfiles-fixtures.sh)
add_custom_command(OUTPUT ${addfiles_fixture_dir}.stamp
  COMMAND bash ${addfiles_script} ${CMAKE_BINARY_DIR}/demos ${addfiles_fixture_dir}
  COMMAND ${CMAKE_COMMAND} -E touch ${addfiles_fixture_dir}.stamp
  DEPENDS ${addfiles_script} ${playlist_songs}
  COMMENT "Making the add-files fixtures with zip and rar"
  VERBATIM)
add_custom_target(addfiles_fixtures ALL DEPENDS ${addfiles_fixture_dir}.stamp)
add_dependencies(addfiles_fixtures demo_songs)
foreach(test addfiles_tests playlistview_tests)
  if(TARGET ${test})
    add_dependencies(${test} addfiles_fixtures playlist_fixtures)
    if(TARGET archive_fixtures)
      add_dependencies(${test} archive_fixtures)
    endif()
  endif()
endforeach()
# The add-files benchmark's archive (not part of the default build).
add_custom_target(addfiles_bench_fixtures
  COMMAND bash ${addfiles_script} ${CMAKE_BINARY_DIR}/demos ${CMAKE_BINARY_DIR}/fixtures/addfiles-bench bench
  DEPENDS ${addfiles_script}
  COMMENT "Making the add-files benchmark archive with rar")
if(TARGET playlist_e2e_tests)
  add_dependencies(playlist_e2e_tests Velmora addfiles_fixtures)
endif()
