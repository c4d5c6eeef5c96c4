# Removes the files that `cmake --install BUILD --prefix PREFIX` puts in
# place, under the DESTDIR of the environment as that install does. Which
# files those are, this build's install tells: it installs into a scratch
# folder first. Folders stay, as other files may share them.
# Usage: cmake -D BUILD=build/native -D PREFIX=/usr/local -P cmake/uninstall.cmake
foreach(variable BUILD PREFIX)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "usage: cmake -D BUILD=dir -D PREFIX=dir -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endforeach()

get_filename_component(BUILD "${BUILD}" ABSOLUTE)
string(RANDOM LENGTH 12 suffix)
set(scratch "${BUILD}/CMakeFiles/uninstall-${suffix}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${scratch}"
          ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${scratch}")
  message(FATAL_ERROR "cannot tell what ${BUILD} installs: its install failed")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${scratch}" "${scratch}/*")
file(REMOVE_RECURSE "${scratch}" "${BUILD}/install_manifest.txt")

foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}/${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      message(FATAL_ERROR "could not remove ${path}")
    endif()
  else()
    message(STATUS "Not installed: ${path}")
  endif()
endforeach()
