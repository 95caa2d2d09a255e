# Run by `cmake --install` (and by CPack): writes the menu entry for the
# prefix installed to and installs it. Under /usr the program is started by
# name, as the desktop expects of a system program; under any other prefix by
# its full path, so that the menu entry works at once even when that prefix's
# bin/ is not on the PATH of the desktop session (~/.local/bin is only added
# at the next login, where at all).
# Set by the install rule: NELVARIS_APP_ID, NELVARIS_DESKTOP_TEMPLATE,
# NELVARIS_DESKTOP_WORK, NELVARIS_BINDIR, NELVARIS_APPLICATIONS_DIR.

# The program's path as one argument of an Exec key: quoted when it holds
# anything but plain characters, with the quoting's own characters escaped,
# then escaped again as a desktop-entry string; % stands for itself as %%.
function(nelvaris_exec_argument path out)
    if(path MATCHES "^[A-Za-z0-9/._+-]+$")
        set(${out} "${path}" PARENT_SCOPE)
        return()
    endif()
    set(quoted "")
    string(LENGTH "${path}" length)
    math(EXPR last "${length} - 1")
    foreach(i RANGE ${last})
        string(SUBSTRING "${path}" ${i} 1 c)
        if(c STREQUAL "\\")
            string(APPEND quoted "\\\\\\\\")
        elseif(c STREQUAL "\"" OR c STREQUAL "`" OR c STREQUAL "$")
            string(APPEND quoted "\\\\${c}")
        elseif(c STREQUAL "%")
            string(APPEND quoted "%%")
        else()
            string(APPEND quoted "${c}")
        endif()
    endforeach()
    set(${out} "\"${quoted}\"" PARENT_SCOPE)
endfunction()

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(NELVARIS_EXEC nelvaris)
else()
    nelvaris_exec_argument("${CMAKE_INSTALL_PREFIX}/${NELVARIS_BINDIR}/nelvaris" NELVARIS_EXEC)
endif()
# One folder per prefix, so that installs to different prefixes from one build
# folder (one of them perhaps with sudo) do not write the same file.
string(MD5 prefix_key "${CMAKE_INSTALL_PREFIX}")
set(entry "${NELVARIS_DESKTOP_WORK}/${prefix_key}/${NELVARIS_APP_ID}.desktop")
configure_file("${NELVARIS_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL "${entry}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${NELVARIS_APPLICATIONS_DIR}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
