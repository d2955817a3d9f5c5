# Archive fixtures for tests/archive_tests.cpp, made at build time in
# <build>/fixtures by the real zip and rar tools and by a small host program
# (fixtures/mkfixtures.cpp) for what those tools refuse to write.
# `archive_bench_fixtures` (not part of the default build) makes the large
# archives that tools/archive-bench.sh measures.
find_program(VELMORA_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH)
find_program(VELMORA_ZIP_TOOL zip NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELMORA_HOST_CXX OR NOT VELMORA_ZIP_TOOL)
  message(WARNING "archive fixtures need a host C++ compiler and zip; the archive tests will skip")
  return()
endif()

set(fixture_dir ${CMAKE_BINARY_DIR}/fixtures)
set(mkfixtures ${CMAKE_CURRENT_BINARY_DIR}/mkfixtures)
set(fixture_script ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/make-archives.sh)
set(mkfixtures_sources ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/mkfixtures.cpp)
set(mkfixtures_flags)
# ACE archives are written with the project's own ACE writer when it is there
set(ace_writer ${CMAKE_SOURCE_DIR}/unace/testing/AceWriter.cpp ${CMAKE_SOURCE_DIR}/unace/AceArchive.cpp)
if(EXISTS ${CMAKE_SOURCE_DIR}/unace/testing/AceWriter.cpp AND EXISTS ${CMAKE_SOURCE_DIR}/unace/AceArchive.cpp)
  list(APPEND mkfixtures_sources ${ace_writer})
  set(mkfixtures_flags -DVELMORA_ACE_WRITER -I${CMAKE_SOURCE_DIR})
endif()
add_custom_command(OUTPUT ${mkfixtures}
  COMMAND ${VELMORA_HOST_CXX} -O1 -std=c++17 ${mkfixtures_flags} -o ${mkfixtures} ${mkfixtures_sources}
  DEPENDS ${mkfixtures_sources}
  COMMENT "Building the archive fixture maker (host)")
add_custom_command(OUTPUT ${fixture_dir}/archives.stamp
  COMMAND bash ${fixture_script} ${mkfixtures} ${fixture_dir}
  COMMAND ${CMAKE_COMMAND} -E touch ${fixture_dir}/archives.stamp
  DEPENDS ${mkfixtures} ${fixture_script}
  COMMENT "Making archive fixtures with zip and rar")
add_custom_target(archive_fixtures ALL DEPENDS ${fixture_dir}/archives.stamp)
add_custom_target(archive_bench_fixtures
  COMMAND bash ${fixture_script} ${mkfixtures} ${fixture_dir}/bench bench
  DEPENDS ${mkfixtures} ${fixture_script}
  COMMENT "Making the large archives for the archive measurements")

# The measuring program (tools/archive-bench.sh builds and runs it).
if(EXISTS ${CMAKE_SOURCE_DIR}/browse/bench/ArchiveBench.cpp)
  add_executable(archive_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/browse/bench/ArchiveBench.cpp)
  target_link_libraries(archive_bench PRIVATE velmora_lib)
endif()
