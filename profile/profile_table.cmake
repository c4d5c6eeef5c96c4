# Reads the one table of settings, kVelorim415Profile in plotter_profile.cpp,
# for the texts that list or count them (the manual page, the packages'
# descriptions), so that none of them repeats the table by hand. Sets:
#   PLOTTER_SETTING_COUNT  the number of settings;
#   PLOTTER_SETTING_LINES  the lines of a new kelto.ini, as roff lines for
#                          a no-fill block (.EX), escaped;
#   PLOTTER_SETTING_NOTE   a roff sentence naming each value that begins or
#                          ends with a space (invisible in the block), or a
#                          roff comment when there is none.
# Configuring fails, saying why, on a table this reader does not understand:
# an entry is {"key", "value"} or {kConstant, "value"}, kConstant a
# `inline constexpr char kConstant[] = "...";` of plotter_profile.h, and
# no literal holds a backslash or a double quote.

function(plotter_read_profile_table)
  set(source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/plotter_profile.cpp)
  set(header ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/plotter_profile.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source} ${header})
  file(READ ${source} text)
  file(READ ${header} declarations)

  # CMake lists are separated by semicolons, which values hold: every
  # semicolon is carried as a placeholder until the texts are complete.
  set(semicolon "<semicolon>")
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE ";" "${semicolon}" declarations "${declarations}")

  if(NOT declarations MATCHES "std::array<ProfileEntry, ([0-9]+)>")
    message(FATAL_ERROR "${header}: no std::array<ProfileEntry, N>")
  endif()
  set(declared ${CMAKE_MATCH_1})
  if(NOT text MATCHES "kVelorim415Profile = {[ \n]*\"([^\"\\]*)\",[ \n]*{{(.*)}},[ \n]*}${semicolon}")
    message(FATAL_ERROR "${source}: no kVelorim415Profile = {\"section\", {{...}}};")
  endif()
  set(section "${CMAKE_MATCH_1}")
  set(entries "${CMAKE_MATCH_2}")

  string(REGEX MATCHALL "{[^}]*}" entries "${entries}")
  set(lines "[${section}]")
  set(note "")
  set(count 0)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^{\"([^\"\\]*)\", \"([^\"\\]*)\"}$")
      set(key "${CMAKE_MATCH_1}")
      set(value "${CMAKE_MATCH_2}")
    elseif(entry MATCHES "^{(k[A-Za-z0-9]+), \"([^\"\\]*)\"}$")
      set(value "${CMAKE_MATCH_2}")
      set(constant "${CMAKE_MATCH_1}")
      if(NOT declarations MATCHES "inline constexpr char ${constant}\\[\\] = \"([^\"\\]*)\"${semicolon}")
        message(FATAL_ERROR "${header}: no inline constexpr char ${constant}[] = \"...\";")
      endif()
      set(key "${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "${source}: an entry of kVelorim415Profile not read: ${entry}")
    endif()
    math(EXPR count "${count} + 1")

    # roff: \e is a backslash, \- a hyphen-minus, \& before a leading dot or
    # apostrophe keeps the line from being a request, and "\ " is a space
    # that a line's end does not drop.
    set(line "${key}=${value}")
    string(REPLACE "\\" "\\e" line "${line}")
    string(REPLACE "-" "\\-" line "${line}")
    if(line MATCHES "^[.']")
      set(line "\\&${line}")
    endif()
    if(line MATCHES "^(.*[^ ])?( +)$")
      string(REPLACE " " "\\ " spaces "${CMAKE_MATCH_2}")
      set(line "${CMAKE_MATCH_1}${spaces}")
    endif()
    string(APPEND lines "\n${line}")

    if(value MATCHES "^ +$")
      string(LENGTH "${value}" length)
      if(length EQUAL 1)
        set(what "is one space")
      else()
        set(what "is ${length} spaces")
      endif()
    elseif(value MATCHES "^ " OR value MATCHES " $")
      set(what "begins or ends with a space")
    else()
      continue()
    endif()
    string(APPEND note "The value of\n.B ${key}\n${what}.\n")
  endforeach()

  if(NOT count EQUAL declared)
    message(FATAL_ERROR "${source}: ${count} entries of kVelorim415Profile read, "
                        "${header} declares ${declared}")
  endif()
  if(note STREQUAL "")
    set(note ".\\\" No value begins or ends with a space.")
  else()
    string(REGEX REPLACE "\n$" "" note "${note}")
  endif()

  string(REPLACE "${semicolon}" ";" lines "${lines}")
  set(PLOTTER_SETTING_LINES "${lines}" PARENT_SCOPE)
  string(REPLACE "${semicolon}" ";" note "${note}")
  set(PLOTTER_SETTING_NOTE "${note}" PARENT_SCOPE)
  set(PLOTTER_SETTING_COUNT ${count} PARENT_SCOPE)
endfunction()

plotter_read_profile_table()
