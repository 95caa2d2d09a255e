# CHANGELOG.md is the one record of releases. Each release is a heading
#   ## VERSION - YYYY-MM-DD
# followed by items starting "- ", their further lines indented by two
# spaces. From it come:
#   NELVARIS_RELEASE_DATE        this version's date (the manual pages' date)
#   NELVARIS_APPSTREAM_RELEASES  the <release> elements of the AppStream metadata
#   NELVARIS_DEBIAN_CHANGELOG    the text of the package's Debian changelog
#   NELVARIS_SOURCE_DATE_EPOCH   this version's date in seconds since 1970, the
#                                time stamp of every file in the packages
# The version itself lives only in project(); a version without its entry in
# CHANGELOG.md stops the configuration.
#
# The items are handled as whole strings, never as CMake lists, so that any
# character may stand in them.

set(NELVARIS_CHANGELOG ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NELVARIS_CHANGELOG})
file(READ ${NELVARIS_CHANGELOG} changelog_text)
file(STRINGS ${NELVARIS_CHANGELOG} changelog_headings REGEX "^## ")

# The items of the release under HEADING, from the line after it to the next
# release heading.
function(nelvaris_release_items heading out)
    string(FIND "${changelog_text}" "${heading}\n" start)
    string(LENGTH "${heading}\n" skip)
    math(EXPR start "${start} + ${skip}")
    string(SUBSTRING "${changelog_text}" ${start} -1 rest)
    string(FIND "${rest}" "\n## " end)
    string(SUBSTRING "${rest}" 0 ${end} items)
    string(STRIP "${items}" items)
    set(${out} "${items}" PARENT_SCOPE)
endfunction()

function(nelvaris_appstream_release version date items out)
    string(REPLACE "&" "&amp;" items "${items}")
    string(REPLACE "<" "&lt;" items "${items}")
    string(REPLACE ">" "&gt;" items "${items}")
    string(REPLACE "`" "" items "${items}")
    string(REPLACE "\n  " " " items "${items}")
    string(REGEX REPLACE "(^|\n)- ([^\n]*)" "\n            <li>\\2</li>" items "${items}")
    set(${out} "      <release version=\"${version}\" date=\"${date}\">
        <description>
          <ul>${items}
          </ul>
        </description>
      </release>
" PARENT_SCOPE)
endfunction()

function(nelvaris_debian_entry version date items out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d "${date}"
        OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "`" "" items "${items}")
    string(REPLACE "\n  " "\n    " items "${items}")
    string(REGEX REPLACE "(^|\n)- " "\\1  * " items "${items}")
    set(${out} "nelvaris (${version}) unstable; urgency=medium

${items}

 -- ${NELVARIS_MAINTAINER}  ${stamp}
" PARENT_SCOPE)
endfunction()

set(NELVARIS_RELEASE_DATE "")
set(NELVARIS_APPSTREAM_RELEASES "")
set(NELVARIS_DEBIAN_CHANGELOG "")
foreach(heading IN LISTS changelog_headings)
    if(NOT heading MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
        message(FATAL_ERROR "CHANGELOG.md: '${heading}' is not '## VERSION - YYYY-MM-DD'")
    endif()
    set(version ${CMAKE_MATCH_1})
    set(date ${CMAKE_MATCH_2})
    if(version STREQUAL PROJECT_VERSION)
        set(NELVARIS_RELEASE_DATE ${date})
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -d "${date}" +%s
            OUTPUT_VARIABLE NELVARIS_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()
    nelvaris_release_items("${heading}" items)
    nelvaris_appstream_release(${version} ${date} "${items}" release)
    nelvaris_debian_entry(${version} ${date} "${items}" entry)
    string(APPEND NELVARIS_APPSTREAM_RELEASES "${release}")
    if(NELVARIS_DEBIAN_CHANGELOG)
        string(APPEND NELVARIS_DEBIAN_CHANGELOG "\n")
    endif()
    string(APPEND NELVARIS_DEBIAN_CHANGELOG "${entry}")
endforeach()

if(NOT NELVARIS_RELEASE_DATE)
    message(FATAL_ERROR "CHANGELOG.md has no entry for version ${PROJECT_VERSION} "
                        "(the version in CMakeLists.txt): add '## ${PROJECT_VERSION} - YYYY-MM-DD' with its changes")
endif()
