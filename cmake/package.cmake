# The Debian package: cpack -G DEB in the build folder gives tarvelle_VERSION_ARCH.deb, with its
# dependencies computed by dpkg-shlibdeps and no maintainer scripts (the icon cache, the menu
# and the manual index follow through the triggers of the packages that own them).
# Distributions update the package themselves: build it with -DTARVELLE_SELF_UPDATE=OFF
# (scripts/package.sh does).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvelle)
set(CPACK_PACKAGE_VENDOR "Tarvelle")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TARVELLE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "commissions, clients and delivery deadlines, with a work timer")
# One line each in the control file, which Debian keeps to 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "Tarvelle is a companion for people who take paid commissions: it keeps their"
  "commissions, clients and delivery deadlines, and times the work spent on each"
  "commission. It lives in the notification area with the running timer in its"
  "tooltip and menu, and reminds of due and late deliveries.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# What Debian's own packaging also strips: the compiler's notes in every binary.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_package.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TARVELLE_LINK_SITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
