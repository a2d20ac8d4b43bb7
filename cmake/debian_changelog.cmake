# The newest release of CHANGELOG.md, as a Debian changelog entry for the
# package, or (with CHECK) only a check that its heading is the project's
# version, so that a release is never made without its notes.
#
#   cmake -DCHANGELOG=CHANGELOG.md -DVERSION=x.y.z -DCHECK=ON -P debian_changelog.cmake
#   cmake -DCHANGELOG=CHANGELOG.md -DVERSION=x.y.z -DPACKAGE=name
#         -DMAINTAINER="Name <mail>" -DOUT=changelog -P debian_changelog.cmake
#
# A release heading is "## VERSION (YYYY-MM-DD)"; the first one is the newest.
if(NOT CHANGELOG OR NOT VERSION)
  message(FATAL_ERROR "usage: cmake -DCHANGELOG=FILE -DVERSION=x.y.z [-DCHECK=ON | -DPACKAGE=... -DMAINTAINER=... -DOUT=FILE] -P debian_changelog.cmake")
endif()

# Lines as a list; a semicolon in the text would split a line, so it is
# held as a byte that text never holds and put back as each line is written.
string(ASCII 1 semicolon)
file(READ "${CHANGELOG}" content)
string(REPLACE ";" "${semicolon}" content "${content}")
string(REPLACE "\n" ";" lines "${content}")
set(heading "")
set(body)
foreach(line IN LISTS lines)
  if(line MATCHES "^## ")
    if(heading)
      break()
    endif()
    set(heading "${line}")
  elseif(heading)
    list(APPEND body "${line}")
  endif()
endforeach()

if(NOT heading MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
  message(FATAL_ERROR "${CHANGELOG}: the newest heading '${heading}' is not '## VERSION (YYYY-MM-DD)'")
endif()
set(release "${CMAKE_MATCH_1}")
set(year "${CMAKE_MATCH_2}")
set(month "${CMAKE_MATCH_3}")
set(day "${CMAKE_MATCH_4}")
if(NOT release STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}: the newest release is ${release}, the project's version is ${VERSION}")
endif()
if(CHECK)
  message(STATUS "changelog: the newest release is ${VERSION}")
  return()
endif()

# Debian wants the date as RFC 2822 says, weekday included (Sakamoto's rule).
math(EXPR m "${month} + 0")
math(EXPR d "${day} + 0")
math(EXPR y "${year}")
if(m LESS 3)
  math(EXPR y "${y} - 1")
endif()
set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
math(EXPR k "${m} - 1")
list(GET offsets ${k} offset)
math(EXPR wd "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET weekdays ${wd} weekday)
list(GET months ${k} month_name)

# Markdown to the changelog's text: bullets become "*", code marks go, and
# blank lines between the items are dropped.
set(text "${PACKAGE} (${VERSION}) unstable; urgency=medium\n\n")
foreach(line IN LISTS body)
  string(REPLACE "`" "" line "${line}")
  string(REPLACE "${semicolon}" ";" line "${line}")
  if(line MATCHES "^[ \t]*$")
    continue()
  elseif(line MATCHES "^- (.*)")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.*)")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  else()
    string(APPEND text "  * ${line}\n")
  endif()
endforeach()
string(APPEND text "\n -- ${MAINTAINER}  ${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000\n")
file(WRITE "${OUT}" "${text}")
