# What `make install` puts on a machine and the Debian package made of it:
# the binary, the man page, the systemd unit, the logrotate rule for
# SYSTEM.LOG, the sysop's README and the drop-in for ports below 1024.
# The web pages are inside the binary, so there is nothing else to install.
include(GNUInstallDirs)

# cpack and cmake --install build only what they install, not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS grimbo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man page carries the version; gzip -n keeps it the same from build to build.
set(GRIMBO_MAN_PAGE ${PROJECT_BINARY_DIR}/doc/grimbo.1)
configure_file(${PROJECT_SOURCE_DIR}/doc/grimbo.1.in ${GRIMBO_MAN_PAGE} @ONLY)
execute_process(COMMAND gzip -9nf -k ${GRIMBO_MAN_PAGE} COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${GRIMBO_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/low-ports.conf
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# logrotate reads only /etc/logrotate.d, whatever the prefix.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/grimbo.logrotate DESTINATION /etc/logrotate.d
        RENAME grimbo)
configure_file(${PROJECT_SOURCE_DIR}/packaging/install_unit.cmake.in
               ${PROJECT_BINARY_DIR}/packaging/install_unit.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/packaging/install_unit.cmake)

add_custom_target(uninstall COMMAND ${CMAKE_COMMAND}
                  -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
                  -P ${PROJECT_SOURCE_DIR}/packaging/uninstall.cmake VERBATIM)

# The Debian package: grimbo_VERSION_ARCH.deb, its dependencies found by
# dpkg-shlibdeps from what the binary links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME grimbo)
set(CPACK_PACKAGE_VERSION ${GRIMBO_VERSION})
set(GRIMBO_PACKAGE_MAINTAINER "Grimbo developers <grimbo@localhost>" CACHE STRING
    "Maintainer field of the Debian package: whoever builds and hands out the package")
set(CPACK_PACKAGE_CONTACT "${GRIMBO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "door game of pins in a doll, with its own multi-node board")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Callers of a bulletin-board system curse one another by sticking pins into\n"
       "a doll. Grimbo runs the game's three modules on a board of its own, reached\n"
       "over telnet, SSH, RLogin and the web (grimbo serve, as grimbo.service), or\n"
       "as a door of another board.")
# Installed with DESTDIR into the staging folder, so that /etc and the unit's
# ExecStart come out as on the machine, whatever prefix the build was given.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A network service first: Debian's games section is for /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "logrotate")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
