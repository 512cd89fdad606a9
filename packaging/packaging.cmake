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
# The maintainer is whoever builds and hands out the package: a setting of the
# build (-DGRIMBO_PACKAGE_MAINTAINER="Name <address>"), else Debian's own
# DEBFULLNAME and DEBEMAIL, as dch reads them. Without either the field is a
# stand-in that names no one, and the configure step says so.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(grimbo_maintainer_default "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(grimbo_maintainer_default "$ENV{DEBEMAIL}")
  endif()
else()
  set(grimbo_maintainer_default "Grimbo developers <grimbo@localhost>")
endif()
set(GRIMBO_PACKAGE_MAINTAINER "${grimbo_maintainer_default}" CACHE STRING
    "Maintainer field of the Debian package: whoever builds and hands out the package")
if(GRIMBO_PACKAGE_MAINTAINER MATCHES "@localhost>?$")
  message(STATUS "grimbo: the Debian package names no maintainer; set "
                 "-DGRIMBO_PACKAGE_MAINTAINER=\"Name <address>\" (or DEBFULLNAME and DEBEMAIL)")
endif()
set(CPACK_PACKAGE_CONTACT "${GRIMBO_PACKAGE_MAINTAINER}")

# The package's changelog, as Debian keeps one for every package: one entry
# for the version built, dated by the commit (or SOURCE_DATE_EPOCH), so the
# same tree makes the same file.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(grimbo_changelog_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE grimbo_changelog_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
if(NOT grimbo_changelog_epoch MATCHES "^[0-9]+$")
  set(grimbo_changelog_epoch 0)
endif()
execute_process(COMMAND date -u -R -d @${grimbo_changelog_epoch}
                OUTPUT_VARIABLE GRIMBO_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(GRIMBO_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${GRIMBO_CHANGELOG} @ONLY)
execute_process(COMMAND gzip -9nf -k ${GRIMBO_CHANGELOG} COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${GRIMBO_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
# libssh is loaded, not linked (cmake/lib_ssh.cmake), so dpkg-shlibdeps
# cannot see it: its package is named from the file the loader opens.
get_filename_component(libssh_dir ${GRIMBO_LIBSSH_FILE} DIRECTORY)
execute_process(COMMAND dpkg-query -S ${libssh_dir}/${GRIMBO_LIBSSH_SONAME}
                OUTPUT_VARIABLE libssh_owner RESULT_VARIABLE libssh_query ERROR_QUIET)
if(libssh_query EQUAL 0 AND libssh_owner MATCHES "^([^:, ]+)")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, ${CMAKE_MATCH_1} (>= ${LIBSSH_VERSION})")
else()
  message(WARNING "no Debian package holds ${GRIMBO_LIBSSH_SONAME}; the package will not name it")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "logrotate")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
