# The packages' changelogs take the entry of their version from NEWS, in
# which each entry starts with a line "## <version>" and holds items, each
# begun by "- " and continued by lines indented by two spaces.
#   PLOTTER_DEB_CHANGES: the entry as the items of a Debian changelog entry
#   PLOTTER_RPM_CHANGES: the same as the lines of an RPM %changelog entry
#   PLOTTER_METAINFO_CHANGES: the same as the <li> items of an AppStream
#     release, and PLOTTER_METAINFO_RELEASE_TYPE that release's type
# A snapshot takes the entry of the version it leads to, after a first item
# that says it is a snapshot. A version NEWS has no entry for fails the
# build: a release must say what it changed.
set(PLOTTER_NEWS_FILE ${PROJECT_SOURCE_DIR}/NEWS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PLOTTER_NEWS_FILE})
file(READ ${PLOTTER_NEWS_FILE} news)
string(FIND "\n${news}" "\n## ${PROJECT_VERSION}\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "NEWS: no entry \"## ${PROJECT_VERSION}\" for this version")
endif()
string(LENGTH "## ${PROJECT_VERSION}\n" header)
math(EXPR start "${start} + ${header}")
string(SUBSTRING "${news}" ${start} -1 entry)
string(FIND "${entry}" "\n## " end)
string(SUBSTRING "${entry}" 0 ${end} entry)
string(STRIP "${entry}" entry)
if(NOT entry MATCHES "^- ")
  message(FATAL_ERROR "NEWS: the entry of ${PROJECT_VERSION} has no item \"- ...\"")
endif()
set(PLOTTER_METAINFO_RELEASE_TYPE stable)
if(NOT PLOTTER_RELEASE_VERSION STREQUAL PROJECT_VERSION)
  set(entry "- Snapshot of the development towards ${PROJECT_VERSION}, not a release.\n${entry}")
  set(PLOTTER_METAINFO_RELEASE_TYPE development)
endif()
string(REGEX REPLACE "\n\n+" "\n" entry "${entry}")
set(PLOTTER_RPM_CHANGES "${entry}")
# An item's text is XML character data there, on one line.
string(REPLACE "&" "&amp;" items "${entry}")
string(REPLACE "<" "&lt;" items "${items}")
string(REPLACE ">" "&gt;" items "${items}")
string(REPLACE "\n  " " " items "${items}")
string(REGEX REPLACE "(^|\n)- ([^\n]*)" "\\1          <li>\\2</li>" PLOTTER_METAINFO_CHANGES
       "${items}")
string(REGEX REPLACE "(^|\n)  " "\\1    " entry "${entry}")
string(REGEX REPLACE "(^|\n)- " "\\1  * " PLOTTER_DEB_CHANGES "${entry}")
