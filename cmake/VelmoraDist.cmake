# The distribution: every folder hands the files it builds for the user to
#
#   velmora_distribute(ITEM [NAME <name>] [DESTINATION <where>] [DEPENDS <target>]
#                      [STRIP] [MCI] [GROUP] [IF_MISSING])
#
# ITEM is a target (its built file) or a file path. NAME is the file's name
# as installed. DESTINATION is "install" (the installation folder, the
# default), a subfolder of it ("Plugins", "Demos"), "system" or "windows".
# STRIP ships a stripped copy; MCI installs the file only with the MCI driver;
# GROUP gives it a shortcut in the program group; IF_MISSING installs it only
# where the system cannot load a library of that name. A file made by a
# custom command names its target with DEPENDS.
#
# installer/CMakeLists.txt, added last, lays the files out in <build>/dist
# and packs them, with a manifest, into the installer's payload. Only the
# Windows builds have a distribution.
function(velmora_distribute item)
  if(NOT VELMORA_WINDOWS)
    return()
  endif()
  cmake_parse_arguments(D "STRIP;MCI;GROUP;IF_MISSING" "NAME;DESTINATION;DEPENDS" "" ${ARGN})
  if(NOT D_NAME)
    get_filename_component(D_NAME "${item}" NAME)
  endif()
  if(NOT D_DESTINATION)
    set(D_DESTINATION install)
  endif()
  if(D_DESTINATION STREQUAL "install")
    set(member "${D_NAME}")
  elseif(D_DESTINATION STREQUAL "system" OR D_DESTINATION STREQUAL "windows")
    set(member "${D_NAME}")
  elseif(D_DESTINATION MATCHES "^[A-Za-z0-9 _-]+$")
    set(member "${D_DESTINATION}/${D_NAME}")
    set(D_DESTINATION install)
  else()
    message(FATAL_ERROR "velmora_distribute: unknown destination ${D_DESTINATION}")
  endif()
  set(flags "")
  foreach(flag MCI GROUP IF_MISSING STRIP)
    if(D_${flag})
      list(APPEND flags ${flag})
    endif()
  endforeach()
  string(REPLACE ";" "," flags "${flags}")
  if(TARGET ${item})
    set(source "$<TARGET_FILE:${item}>")
    set(dependency ${item})
  else()
    get_filename_component(source "${item}" ABSOLUTE)
    set(dependency "${D_DEPENDS}")
  endif()
  set_property(GLOBAL APPEND PROPERTY VELMORA_DISTRIBUTION "${source}|${member}|${D_DESTINATION}|${flags}|${dependency}")
endfunction()
