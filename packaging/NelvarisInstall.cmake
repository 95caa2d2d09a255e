# Where Nelvaris installs its pieces, included before any target is made so
# that every part of the program (the window, the network driver) installs
# the same way. The install rules themselves are in packaging/CMakeLists.txt.

# Documents go to share/doc/nelvaris, the package's name, unless chosen.
if(NOT CMAKE_INSTALL_DOCDIR)
    set(CMAKE_INSTALL_DOCDIR "share/doc/nelvaris")
endif()
include(GNUInstallDirs)

# Each program installs into the component of its Debian package
# (DebianPackage.cmake); a rule that names none belongs to the window's.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME nelvaris)

# Paths of the build machine stay out of the binaries, as in Debian's builds:
# the source and build folders are "." in debug information, __FILE__ and
# assertions, so the same sources build to the same bytes in any folder (and
# ccache shares its results between worktrees). GCC tries the last map first.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# The name the desktop knows the program by: the menu entry, the icon, the
# AppStream component and the window's application id.
set(NELVARIS_APP_ID "org.nelvaris.nelvaris")

# Published addresses, written into the AppStream metadata and the package.
set(NELVARIS_HOMEPAGE "https://nelvaris.org/" CACHE STRING "The project's home page")
set(NELVARIS_SCREENSHOT_URL "https://nelvaris.org/screenshots" CACHE STRING
    "Where the images of docs/screenshots/ are published")
set(NELVARIS_MAINTAINER "The Nelvaris developers <maintainers@nelvaris.org>" CACHE STRING
    "Maintainer of the Debian package and its changelog")

# The simulated focuser is a private library: not on the loader's path, found
# by the program relative to its own folder, so an installed tree still works
# when moved as a whole.
set(NELVARIS_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/nelvaris")
foreach(dir CMAKE_INSTALL_BINDIR NELVARIS_PRIVATE_LIBDIR)
    if(IS_ABSOLUTE "${${dir}}")
        message(FATAL_ERROR "${dir} must be relative to the prefix (the installed tree is relocatable): ${${dir}}")
    endif()
endforeach()
file(RELATIVE_PATH NELVARIS_PRIVATE_LIBDIR_FROM_BINDIR
    "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${NELVARIS_PRIVATE_LIBDIR}")

include(${CMAKE_CURRENT_LIST_DIR}/Changelog.cmake)

# nelvaris_install_manpage(SOURCE SECTION [COMPONENT NAME]): installs the
# manual page SOURCE (a name like "prog.1.in"; @VARIABLES@ such as
# @PROJECT_VERSION@ and @NELVARIS_RELEASE_DATE@ are filled in), compressed
# without a time stamp as Debian wants it, with the program's component.
# Every installed executable has one; the staged-install test checks that.
function(nelvaris_install_manpage source section)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "COMPONENT" "")
    if(NOT arg_COMPONENT)
        set(arg_COMPONENT ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME})
    endif()
    get_filename_component(page_name ${source} NAME_WLE)
    set(page ${PROJECT_BINARY_DIR}/man/${page_name})
    configure_file(${source} ${page} @ONLY)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND gzip -9nkf ${page}
        DEPENDS ${page}
        COMMENT "Compressing the manual page ${page_name}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER "manpage_${page_name}" target)
    add_custom_target(${target} ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${arg_COMPONENT})
endfunction()
