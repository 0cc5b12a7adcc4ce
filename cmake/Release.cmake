# What every program and package says about this release besides its version,
# which is project()'s. Giving a new version a new date here is part of
# releasing it: the packages' change logs and the manual pages take both.
set(QUILLMERE_RELEASE_DATE 2026-12-16)
set(QUILLMERE_COPYRIGHT_HOLDERS "2026 the Quillmere developers")
set(QUILLMERE_COPYRIGHT "Copyright (C) ${QUILLMERE_COPYRIGHT_HOLDERS}")
set(QUILLMERE_LICENSE GPL-2.0-or-later)

# Where the project lives and who answers for its packages: the desktop's
# software centre shows them, and the screenshot is fetched from there.
set(QUILLMERE_HOMEPAGE "https://quillmere.example" CACHE STRING "The project's web page")
set(QUILLMERE_SCREENSHOT_URL "${QUILLMERE_HOMEPAGE}/screenshot.png" CACHE STRING
    "The main window's screenshot on the web, for the desktop's software centre")
# The desktop's name for the program, made from the web page's domain.
set(QUILLMERE_APPSTREAM_ID example.quillmere.Quillmere CACHE STRING "The program's AppStream component id")
set(QUILLMERE_MAINTAINER "Quillmere developers <developers@quillmere.example>" CACHE STRING
    "Who answers for the packages, as Name <address>")

# The release date as a change log writes it: "Wed, 16 Dec 2026 00:00:00 +0000".
function(quillmere_rfc2822_date iso_date out_var)
  if(NOT iso_date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "QUILLMERE_RELEASE_DATE must be YYYY-MM-DD, not ${iso_date}")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  # Zeller's congruence counts January and February in the year before.
  if(month LESS 3)
    math(EXPR month "${month} + 12")
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday "(${day} + (13 * (${month} + 1)) / 5 + ${year} + ${year} / 4 - ${year} / 100 + ${year} / 400) % 7")
  set(weekdays Sat Sun Mon Tue Wed Thu Fri)
  list(GET weekdays ${weekday} weekday_name)
  set(${out_var} "${weekday_name}, ${CMAKE_MATCH_3} ${month_name} ${CMAKE_MATCH_1} 00:00:00 +0000" PARENT_SCOPE)
endfunction()
quillmere_rfc2822_date(${QUILLMERE_RELEASE_DATE} QUILLMERE_RELEASE_DATE_RFC2822)

# quillmere_version_resource(target description): the Windows program's
# version resource, which Explorer's Properties show.
function(quillmere_version_resource target description)
  set(QUILLMERE_PROGRAM ${target})
  set(QUILLMERE_DESCRIPTION "${description}")
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${output} @ONLY)
  target_sources(${target} PRIVATE ${output})
endfunction()
