# Test helpers shared by every folder.
#   velmora_native_test(name SOURCES ... LIBS ...)  native GoogleTest program (native build only)
#   velmora_wine_test(name SOURCES ... LIBS ...)    Windows GoogleTest program run under Wine
include(GoogleTest)

if(VELMORA_NATIVE)
  find_package(GTest REQUIRED)
  function(velmora_native_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS native TIMEOUT 600)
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
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${VELMORA_WINE_RUN})
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      # Only the 64-bit build can run here (no 32-bit Wine).
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
        PROPERTIES LABELS wine TIMEOUT 600)
    endif()
  endfunction()
endif()
