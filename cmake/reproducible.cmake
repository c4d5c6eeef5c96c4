# Builds whose bytes depend only on the source: no build path and, in the
# Windows build, no link time stamp. Included before any target is made.

# __FILE__ and debug information (the compile folder included) name files
# relative to the source and build trees, so two checkouts in different
# folders compile to the same bytes. The build tree comes last: where it lies
# inside the source tree, the last matching map wins.
foreach(tree IN ITEMS "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
  add_compile_options("-ffile-prefix-map=${tree}=.")
endforeach()

if(WIN32)
  # The PE header's TimeDateStamp, and the checksum over it, would change with
  # every link.
  add_link_options(-Wl,--no-insert-timestamp)
endif()
