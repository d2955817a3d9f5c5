# The player: its code builds as the static library velmora_lib, which both
# the thin WinMain of Velmora.exe and the in-process GUI tests link.
set(VELMORA_FOLDERS app framework mainwindow playback visualization playlist listctl browse config skins)
set(VELMORA_SOURCES)
foreach(dir ${VELMORA_FOLDERS})
  file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(APPEND VELMORA_SOURCES ${dir_sources})
endforeach()
list(REMOVE_ITEM VELMORA_SOURCES ${CMAKE_SOURCE_DIR}/app/WinMain.cpp)

add_library(velmora_lib STATIC ${VELMORA_SOURCES})
target_include_directories(velmora_lib PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/resources)
target_compile_options(velmora_lib PRIVATE -Wall -Wextra)
set(VELMORA_SYSTEM_LIBS comctl32 comdlg32 shell32 shlwapi ole32 oleaut32 uuid winmm msimg32 gdi32 user32 advapi32 version)
target_link_libraries(velmora_lib PUBLIC ${VELMORA_SYSTEM_LIBS})
foreach(lib tessiva minizip unrar velmora_filter)
  if(TARGET ${lib})
    target_link_libraries(velmora_lib PUBLIC ${lib})
  endif()
endforeach()

# The resources go into an object library of their own: the program and the
# tests both need the menus, strings and dialog templates.
add_library(velmora_resources OBJECT ${CMAKE_SOURCE_DIR}/resources/Velmora.rc)
target_include_directories(velmora_resources PRIVATE ${CMAKE_SOURCE_DIR}/resources)

add_executable(Velmora WIN32 ${CMAKE_SOURCE_DIR}/app/WinMain.cpp $<TARGET_OBJECTS:velmora_resources>)
target_link_libraries(Velmora PRIVATE velmora_lib)
velmora_distribute(Velmora NAME Velmora.exe STRIP GROUP)

# Benchmarks of the program, built with it and run by hand (README).
add_executable(velmora_startup_bench ${CMAKE_SOURCE_DIR}/mainwindow/bench/StartupBench.cpp)
target_link_libraries(velmora_startup_bench PRIVATE velmora_lib psapi)
add_dependencies(velmora_startup_bench Velmora)
add_executable(listview_bench ${CMAKE_SOURCE_DIR}/listctl/bench/ListViewBench.cpp $<TARGET_OBJECTS:velmora_resources>)
target_link_libraries(listview_bench PRIVATE velmora_lib)
add_executable(velmora_playback_bench ${CMAKE_SOURCE_DIR}/playback/bench/PlaybackBench.cpp)
target_link_libraries(velmora_playback_bench PRIVATE velmora_lib)
target_include_directories(velmora_playback_bench PRIVATE ${CMAKE_SOURCE_DIR}/resources)
add_dependencies(velmora_playback_bench Velmora)
add_executable(addfiles_bench ${CMAKE_SOURCE_DIR}/playlist/bench/AddFilesBench.cpp $<TARGET_OBJECTS:velmora_resources>)
target_link_libraries(addfiles_bench PRIVATE velmora_lib psapi)
target_compile_definitions(addfiles_bench PRIVATE VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_executable(filelist_bench ${CMAKE_SOURCE_DIR}/browse/bench/FileListBench.cpp $<TARGET_OBJECTS:velmora_resources>)
target_link_libraries(filelist_bench PRIVATE velmora_lib)
add_executable(filter_bench ${CMAKE_SOURCE_DIR}/playlist/bench/FilterBench.cpp $<TARGET_OBJECTS:velmora_resources>)
target_link_libraries(filter_bench PRIVATE velmora_lib)
add_executable(menus_bench ${CMAKE_SOURCE_DIR}/mainwindow/bench/MenusBench.cpp $<TARGET_OBJECTS:velmora_resources>)
target_link_libraries(menus_bench PRIVATE velmora_lib)
