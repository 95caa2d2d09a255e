# The Debian packages, made by CPack from the install rules (scripts/package.sh
# configures for them: prefix /usr, Debian documents). One package per
# program, as Debian ships INDI drivers apart from the programs that use them,
# so that the window does not pull in the INDI libraries:
#   nelvaris       (component nelvaris) the window, the simulated focuser and
#                  their documents; every install rule without a COMPONENT
#   indi-nelvaris  (component indi) the INDI driver, its driver-list entry
#                  and its manual page
# Each package's dependencies are computed from its binaries by
# dpkg-shlibdeps; a -dbgsym package beside each holds its debug symbols.
#
# Another program gets a package of its own in a few lines. For the Alpaca
# server (component alpaca, package nelvaris-alpaca):
#   - COMPONENT alpaca on its install rules, and on its manual page:
#     nelvaris_install_manpage(.../nelvaris-alpaca.1.in 1 COMPONENT alpaca);
#   - nelvaris_install_package_docs(alpaca nelvaris-alpaca) in CMakeLists.txt;
#   - here: add alpaca to CPACK_COMPONENTS_ALL, set
#     CPACK_DEBIAN_ALPACA_PACKAGE_NAME to nelvaris-alpaca, its
#     CPACK_DEBIAN_ALPACA_DESCRIPTION (summary line first) and
#     CPACK_DEBIAN_ALPACA_PACKAGE_SECTION;
#   - name the program in CHANGELOG.md and in the AppStream <provides>.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL nelvaris indi alpaca)
set(CPACK_PACKAGE_NAME nelvaris)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Nelvaris developers")
set(CPACK_PACKAGE_CONTACT ${NELVARIS_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# All of them come from one source, whose changelog each carries.
set(CPACK_DEBIAN_PACKAGE_SOURCE nelvaris)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${NELVARIS_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Binaries stripped, their debug symbols in nelvaris-dbgsym and
# indi-nelvaris-dbgsym (.ddeb), found by build id as Debian's are.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripComments.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The window. Each description's first line is its summary.
set(CPACK_DEBIAN_NELVARIS_PACKAGE_NAME nelvaris)
set(CPACK_DEBIAN_NELVARIS_PACKAGE_SECTION science)
set(CPACK_DEBIAN_NELVARIS_DESCRIPTION
"control a motorised telescope focuser
Nelvaris is a desktop program with which an observer at a telescope controls
a motorised focuser through a USB focus-controller adapter that drives the
focuser's motor and a two-colour LED and reads a digital micrometer.

It reads the focuser's position once or continuously, drives the motor by
hand or in timed pulses, keeps ten setpoints with notes and shows how close
the focuser stands to the selected one, and switches to a night-vision
scheme in deep red on black. The adapter's own library is loaded when the
program starts; a simulated focuser comes with it for trying it without
hardware.

This package holds the window, nelvaris, and the simulated focuser. The
INDI driver, indi_nelvaris_focus, is in the package indi-nelvaris, the
Alpaca server, nelvaris-alpaca, in the package nelvaris-alpaca.")
# Qt opens no window without a platform plugin, and no focuser history
# without its SQLite driver (both plugins, which dpkg-shlibdeps cannot see);
# the logo is drawn in Liberation Sans when it is there.
set(CPACK_DEBIAN_NELVARIS_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
set(CPACK_DEBIAN_NELVARIS_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_NELVARIS_PACKAGE_SUGGESTS "indi-nelvaris, nelvaris-alpaca")

# The INDI driver. Its libraries (INDI's driver library, QtCore) come from
# dpkg-shlibdeps; the INDI server that starts it comes with the user's INDI
# installation, which the package does not name.
set(CPACK_DEBIAN_INDI_PACKAGE_NAME indi-nelvaris)
set(CPACK_DEBIAN_INDI_PACKAGE_SECTION science)
set(CPACK_DEBIAN_INDI_DESCRIPTION
"INDI driver for the Nelvaris focuser
indi_nelvaris_focus is an INDI driver for a motorised telescope focuser
driven through a USB focus-controller adapter that runs the focuser's motor
and reads a digital micrometer. INDI clients reach it through an INDI
server: absolute and relative moves in steps, timed moves, abort, limits,
backlash and presets.

The adapter's own library is loaded when the driver connects. The package
nelvaris holds the desktop program and the simulated focuser that the
driver's SIMULATION switch uses.")
# The simulated focuser is the window's package's, and only wanted for trying
# the driver without hardware.
set(CPACK_DEBIAN_INDI_PACKAGE_SUGGESTS "nelvaris (= ${PROJECT_VERSION})")
# The focuser's history is written through Qt's SQLite driver, a plugin.
set(CPACK_DEBIAN_INDI_PACKAGE_DEPENDS "libqt6sql6-sqlite")

# The Alpaca server: its libraries (QtCore, QtNetwork, libmicrohttpd) come
# from dpkg-shlibdeps.
set(CPACK_DEBIAN_ALPACA_PACKAGE_NAME nelvaris-alpaca)
set(CPACK_DEBIAN_ALPACA_PACKAGE_SECTION science)
set(CPACK_DEBIAN_ALPACA_DESCRIPTION
"Alpaca server for the Nelvaris focuser
nelvaris-alpaca serves a motorised telescope focuser, driven through a USB
focus-controller adapter that runs the focuser's motor and reads a digital
micrometer, as device 0 of the ASCOM Alpaca focuser API over HTTP, with the
management API, a setup page and UDP discovery, so that imaging programs
that speak Alpaca can use it over the network.

It listens on the local machine only unless told otherwise, as Alpaca has
no authentication. The package nelvaris holds the desktop program and the
simulated focuser that the server's --simulate option uses.")
set(CPACK_DEBIAN_ALPACA_PACKAGE_SUGGESTS "nelvaris (= ${PROJECT_VERSION})")
# The focuser's history is written through Qt's SQLite driver, a plugin.
set(CPACK_DEBIAN_ALPACA_PACKAGE_DEPENDS "libqt6sql6-sqlite")

# Timestamps in the packages from this release's date in CHANGELOG.md, unless
# the one who builds sets SOURCE_DATE_EPOCH: two builds give the same bytes.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake.new
"if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${NELVARIS_SOURCE_DATE_EPOCH})
endif()
")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake.new
    ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake COPYONLY)
include(CPack)
