# Run by cpack on the staged files, after strip.cmake: the Debian package's
# Depends as dpkg-shlibdeps finds them for the tool alone. CPack would run it
# on every ELF file, and so make the window program's toolkit (GTK 3 and the
# libraries under it) a dependency, where the package only recommends it:
# the tool runs without it. The variables set here are those CPack's Debian
# generator reads next.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  return()
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/bin/plotter-setup$")
list(LENGTH staged tools)
if(NOT tools EQUAL 1)
  message(FATAL_ERROR "desktop_depends.cmake: not one staged bin/plotter-setup: ${staged}")
endif()
# dpkg-shlibdeps wants a source package's debian/control beside it.
set(work "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/../shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "")
execute_process(COMMAND dpkg-shlibdeps -O --ignore-missing-info ${staged}
                WORKING_DIRECTORY "${work}"
                OUTPUT_VARIABLE shlibdeps ERROR_VARIABLE problems RESULT_VARIABLE status)
file(REMOVE_RECURSE "${work}")
if(NOT status EQUAL 0 OR NOT shlibdeps MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "desktop_depends.cmake: dpkg-shlibdeps failed: ${problems}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
