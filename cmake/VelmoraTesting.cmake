# Test helpers shared by every folder.
#   velmora_native_test(name SOURCES ... LIBS ...)  native GoogleTest program (native build only)
#   velmora_native_programs(prefix ...)             a portable folder's tests, fuzzers, benchmarks
#   velmora_wine_test(name SOURCES ... LIBS ...)    Windows GoogleTest program run under Wine
# Every test program gets VELMORA_SOURCE_DIR and VELMORA_BINARY_DIR, the
# source tree and the build tree, to find its fixtures.
include(GoogleTest)

if(VELMORA_NATIVE)
  find_package(GTest REQUIRED)
  function(velmora_native_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
      VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS native TIMEOUT 600)
  endfunction()

  # The native programs of a portable folder, one per source file:
  # tests/*.cpp become tests <prefix>_<file> linking TEST_LIBS; with
  # VELMORA_FUZZ fuzz/*.cpp become libFuzzer targets fuzz_<file> linking
  # FUZZ_LIBS; with VELMORA_BENCH bench/*.cpp become Google Benchmark programs
  # bench_<file> linking BENCH_LIBS.
  function(velmora_native_programs prefix)
    cmake_parse_arguments(P "" "" "TEST_LIBS;FUZZ_LIBS;BENCH_LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    foreach(src ${tests})
      get_filename_component(name ${src} NAME_WE)
      velmora_native_test(${prefix}_${name} SOURCES ${src} LIBS ${P_TEST_LIBS})
    endforeach()
    if(VELMORA_FUZZ)
      file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
      foreach(src ${fuzzers})
        get_filename_component(name ${src} NAME_WE)
        add_executable(fuzz_${name} ${src})
        target_link_libraries(fuzz_${name} PRIVATE ${P_FUZZ_LIBS})
        target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
      endforeach()
    endif()
    if(VELMORA_BENCH)
      find_package(benchmark REQUIRED)
      file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
      foreach(src ${benches})
        get_filename_component(name ${src} NAME_WE)
        add_executable(bench_${name} ${src})
        target_link_libraries(bench_${name} PRIVATE ${P_BENCH_LIBS} benchmark::benchmark)
        target_compile_definitions(bench_${name} PRIVATE
          VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
      endforeach()
    endif()
  endfunction()
else()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  # Every Windows program of the build runs under Wine in a prefix that
  # belongs to this build tree, never the user's own.
  set(VELMORA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_SOURCE_DIR}/tools/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(VELMORA_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run.sh)

  function(velmora_wine_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
    target_compile_definitions(${name} PRIVATE
      VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${VELMORA_WINE_RUN})
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      # Only the 64-bit build can run here (no 32-bit Wine).
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
        PROPERTIES LABELS wine TIMEOUT 600)
    endif()
  endfunction()
endif()
