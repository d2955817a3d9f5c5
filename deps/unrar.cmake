# UNRAR.DLL from the unrar-nonfree sources: the RARDLL configuration with the
# source list of the library's own Windows project.
set(unrar_names archive arcread blake2s cmddata consio crc crypt dll encname errhnd extinfo extract filcreat
                file filefn filestr find getbits global hash headers isnt match options pathfn qopen rar rarvm
                rawread rdwrfn rijndael rs rs16 scantree secpassword sha1 sha256 smallfn strfn strlist system
                threadpool timefn ui unicode unpack volume)
set(unrar_sources)
foreach(name ${unrar_names})
  list(APPEND unrar_sources ${VELMORA_UNRAR_SRC}/${name}.cpp)
endforeach()

# The sources name some Windows headers in mixed case; mingw ships them in
# lower case. A folder of forwarding headers in the build tree bridges that.
set(unrar_compat ${CMAKE_CURRENT_BINARY_DIR}/unrar-compat)
file(MAKE_DIRECTORY ${unrar_compat})
file(GLOB unrar_headers ${VELMORA_UNRAR_SRC}/*.hpp ${VELMORA_UNRAR_SRC}/*.cpp)
set(unrar_mixed)
foreach(f ${unrar_headers})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<[^>]*[A-Z][^>]*>")
  foreach(line ${lines})
    string(REGEX REPLACE ".*<([^>]*)>.*" "\\1" header "${line}")
    list(APPEND unrar_mixed ${header})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES unrar_mixed)
foreach(header ${unrar_mixed})
  string(TOLOWER ${header} lower)
  set(text "#include <${lower}>\n")
  if(EXISTS ${unrar_compat}/${header})
    file(READ ${unrar_compat}/${header} old)
  else()
    set(old "")
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${unrar_compat}/${header} "${text}")
  endif()
endforeach()

# Exports: the library's own list, dll.def. In 32-bit Windows its functions
# are __stdcall, so callers ask for decorated names (RAROpenArchive@4); the
# DLL exports the plain names and the import library maps one to the other.
set(unrar_def ${VELMORA_UNRAR_SRC}/dll.def)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(unrar_arg_bytes RAROpenArchive=4 RAROpenArchiveEx=4 RARCloseArchive=4 RARReadHeader=8 RARReadHeaderEx=8
      RARProcessFile=16 RARProcessFileW=16 RARSetCallback=12 RARSetChangeVolProc=8 RARSetProcessDataProc=8
      RARSetPassword=8 RARGetDllVersion=0)
  file(STRINGS ${VELMORA_UNRAR_SRC}/dll.def def_lines)
  set(text "")
  foreach(line ${def_lines})
    string(STRIP "${line}" name)
    if(name STREQUAL "EXPORTS" OR name STREQUAL "")
      string(APPEND text "${line}\n")
      continue()
    endif()
    set(bytes "")
    foreach(pair ${unrar_arg_bytes})
      if(pair MATCHES "^${name}=([0-9]+)$")
        set(bytes ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(bytes STREQUAL "")
      message(FATAL_ERROR "UnRAR export ${name}: argument size unknown")
    endif()
    string(APPEND text "  ${name}@${bytes}\n")
  endforeach()
  set(unrar_def ${CMAKE_CURRENT_BINARY_DIR}/unrar-stdcall.def)
  file(WRITE ${unrar_def}.tmp "${text}")
  configure_file(${unrar_def}.tmp ${unrar_def} COPYONLY)
endif()

# In 32-bit builds the DLL target is unrar_dll and `unrar` stands for the
# import library that dlltool makes from the decorated list.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(unrar_target unrar_dll)
else()
  set(unrar_target unrar)
endif()
add_library(${unrar_target} SHARED ${unrar_sources} ${CMAKE_CURRENT_SOURCE_DIR}/unrar_compat.cpp ${unrar_def})
set_target_properties(${unrar_target} PROPERTIES PREFIX "" OUTPUT_NAME UNRAR SUFFIX ".DLL"
  IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a")
target_include_directories(${unrar_target} PRIVATE ${unrar_compat})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(unrar_implib ${CMAKE_CURRENT_BINARY_DIR}/libUNRAR-stdcall.dll.a)
  add_custom_command(OUTPUT ${unrar_implib}
    COMMAND ${CMAKE_DLLTOOL} -k -d ${unrar_def} -D UNRAR.DLL -l ${unrar_implib}
    DEPENDS ${unrar_def} unrar_dll
    COMMENT "Import library of UNRAR.DLL for __stdcall callers")
  add_custom_target(unrar_implib DEPENDS ${unrar_implib})
  add_library(unrar INTERFACE)
  target_link_libraries(unrar INTERFACE ${unrar_implib})
  add_dependencies(unrar unrar_implib)
endif()

# The library's API header, for its users as "unrar/dll.hpp".
configure_file(${VELMORA_UNRAR_SRC}/dll.hpp ${CMAKE_CURRENT_BINARY_DIR}/unrar-include/unrar/dll.hpp COPYONLY)
target_include_directories(unrar SYSTEM INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/unrar-include)
target_compile_definitions(${unrar_target} PRIVATE RARDLL UNRAR SILENT)
target_compile_options(${unrar_target} PRIVATE -w -g0 -fno-strict-aliasing)
target_link_options(${unrar_target} PRIVATE -s)
velmora_distribute(${unrar_target} NAME UNRAR.DLL STRIP)
velmora_distribute(${VELMORA_UNRAR_SRC}/license.txt NAME "UnRAR License.txt")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_link_options(${unrar_target} PRIVATE -Wl,--kill-at)
endif()
target_link_libraries(${unrar_target} PRIVATE ole32 oleaut32 wbemuuid shlwapi advapi32 powrprof)
