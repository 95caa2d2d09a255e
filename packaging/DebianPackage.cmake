# The Debian package, made by CPack from the install rules (scripts/package.sh
# configures for it: prefix /usr, Debian documents). The version is the
# project's; the dependencies are computed from the installed binaries by
# dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nelvaris)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Nelvaris developers")
set(CPACK_PACKAGE_CONTACT ${NELVARIS_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control a motorised telescope focuser")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Nelvaris is a desktop program with which an observer at a telescope controls
a motorised focuser through a USB focus-controller adapter that drives the
focuser's motor and a two-colour LED and reads a digital micrometer.

It reads the focuser's position once or continuously, drives the motor by
hand or in timed pulses, keeps ten setpoints with notes and shows how close
the focuser stands to the selected one, and switches to a night-vision
scheme in deep red on black. The adapter's own library is loaded when the
program starts; a simulated focuser comes with it for trying it without
hardware.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${NELVARIS_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt opens no window without a platform plugin; the logo is drawn in
# Liberation Sans when it is there.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
