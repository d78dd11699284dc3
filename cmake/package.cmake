# The Debian package, made by CPack from the release build (`make package`):
# pawnshift_<version>_<arch>.deb with the program in /usr/bin, the manual
# page in /usr/share/man/man1 and the README and licence in
# /usr/share/doc/pawnshift. Its library dependencies are the ones
# dpkg-shlibdeps finds in the program.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pawnshift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The PAWNSHIFT developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert a Tesmar 1.3 chess game database to PGN")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Whoever publishes the package names themselves here.
set(PAWNSHIFT_PACKAGE_MAINTAINER "The PAWNSHIFT developers <pawnshift@invalid>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PAWNSHIFT_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description under the summary line; CPack indents its lines as
# the control file wants them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "PAWNSHIFT reads a chess game database in the Tesmar 1.3 multi-file format
(.bfi .bgh .bba .bgb .lib and the others) and writes its games as one PGN
text file. It replays every game's moves on a board, writes them in Standard
Algebraic Notation and, on request, copies the games whose moves fail into a
second database for repair. The source database is only ever read.
.
Licence: MIT.")
# A native package's changelog, gzipped as Debian has it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
set(PAWNSHIFT_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${PAWNSHIFT_CHANGELOG_GZ}
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${PAWNSHIFT_CHANGELOG_GZ}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(package_changelog ALL DEPENDS ${PAWNSHIFT_CHANGELOG_GZ})
install(FILES ${PAWNSHIFT_CHANGELOG_GZ} DESTINATION share/doc/pawnshift)
include(CPack)
