# Run by cpack on the staged files before it packs them: strips every ELF
# file as dh_strip strips a program, of its symbols and debug information and
# of the sections .comment (the compilers' versions) and .note, which nothing
# reads at run time. The build tree keeps the unstripped binary.
if(NOT CPACK_PLOTTER_STRIP)
  message(FATAL_ERROR "strip.cmake: CMake found no strip program to strip the binary with")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(
      COMMAND "${CPACK_PLOTTER_STRIP}" --remove-section=.comment --remove-section=.note "${file}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
