# cmake -P cmake/required_version.cmake: fails, naming both versions, when
# this CMake is older than the one CMakeLists.txt requires. `cmake --preset`
# on such a CMake stops at the presets' schema version ("Unrecognized
# "version" field") before CMakeLists.txt could say what it needs.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt" required
     REGEX "^cmake_minimum_required\\(VERSION [0-9.]+\\)$" LIMIT_COUNT 1)
string(REGEX MATCH "[0-9]+(\\.[0-9]+)+" required "${required}")
if(NOT required)
  message(FATAL_ERROR "CMakeLists.txt states no cmake_minimum_required(VERSION ...)")
endif()
if(CMAKE_VERSION VERSION_LESS required)
  message(FATAL_ERROR "This build needs CMake ${required} or later; this is CMake ${CMAKE_VERSION}.")
endif()
