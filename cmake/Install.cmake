# Installation, and the two Debian packages CPack makes from it:
#
#   qx      component qx:  the launcher bin/qx (which holds the default
#           setup), the programs and the topic stand-in in libexec/qx, the
#           manual pages qx(1), QXMAIN(1) and QXNSTAL(1)
#   qx-web  component web: the classroom server (libexec/qx/qx-web, called
#           through the link bin/qx-web), qx-web(1), its systemd unit and
#           the other deployment files of web/deploy/; it depends on qx of
#           the same version, whose QXMAIN it starts
#
# The launcher finds the programs relative to itself, so an installed tree
# can be moved as a whole.

# Who answers for the packages: the Maintainer field, the copyright file's
# contact and the changelog's signature.
set(QX_MAINTAINER "QX developers <qx-devel@lists.qx-project.org>")

include(GNUInstallDirs)
file(RELATIVE_PATH QX_LIBEXEC_FROM_BIN "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBEXECDIR}/qx")
# The default setup data/QXDAT goes into the launcher as the text of a
# printf format (CR LF as \r\n), not into a file of the installation: a
# file installed in share/qx would be the user's own QXDAT wherever the
# working folder $XDG_DATA_HOME/qx is the installation's share/qx (as with
# --prefix ~/.local), and every install would replace a saved setup.
# Read byte by byte: a plain file(READ) would drop the CRs.
file(READ data/QXDAT QX_DEFAULT_SETUP_HEX HEX)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS data/QXDAT)
set(QX_DEFAULT_SETUP "")
string(REGEX MATCHALL ".." QX_DEFAULT_SETUP_BYTES "${QX_DEFAULT_SETUP_HEX}")
foreach(byte IN LISTS QX_DEFAULT_SETUP_BYTES)
  if(byte STREQUAL "0d")
    string(APPEND QX_DEFAULT_SETUP "\\r")
  elseif(byte STREQUAL "0a")
    string(APPEND QX_DEFAULT_SETUP "\\n")
  elseif(byte MATCHES "^3([0-9])$")
    string(APPEND QX_DEFAULT_SETUP "${CMAKE_MATCH_1}")
  elseif(byte STREQUAL "2d")
    string(APPEND QX_DEFAULT_SETUP "-")
  else()
    message(FATAL_ERROR "data/QXDAT holds more than numbers and line ends")
  endif()
endforeach()
configure_file(apps/qx.sh.in ${CMAKE_BINARY_DIR}/launcher/qx @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${CMAKE_BINARY_DIR}/launcher/qx DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT qx)
install(TARGETS qxmain qxnstal topic_standin RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/qx COMPONENT qx)

# The manual pages carry the version and its date, and are installed
# compressed, as Debian keeps them. Every page is made, qx-web's too, so the
# test of the pages sees them all (QX_MANUAL_PAGES).
execute_process(COMMAND date -u -R -d "${QX_RELEASE_DATE} 00:00:00" OUTPUT_VARIABLE QX_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(QX_MANUAL_PAGES)
set(QX_COMPRESSED_DOCS)
foreach(page IN ITEMS qx QXMAIN QXNSTAL qx-web)
  configure_file(docs/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  list(APPEND QX_MANUAL_PAGES ${CMAKE_BINARY_DIR}/man/${page}.1)
endforeach()
configure_file(docs/debian/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
configure_file(docs/debian/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
# What a user of the package needs to begin (the developers' README.md, of
# building and testing, is not installed); compressed, as Debian keeps the
# documents of a package.
configure_file(docs/debian/README.in ${CMAKE_BINARY_DIR}/doc/README @ONLY)
foreach(file IN LISTS QX_MANUAL_PAGES ITEMS ${CMAKE_BINARY_DIR}/doc/changelog ${CMAKE_BINARY_DIR}/doc/README)
  add_custom_command(OUTPUT ${file}.gz COMMAND ${QX_GZIP} -9nkf ${file} DEPENDS ${file} VERBATIM)
  list(APPEND QX_COMPRESSED_DOCS ${file}.gz)
endforeach()
add_custom_target(qx_compressed_docs ALL DEPENDS ${QX_COMPRESSED_DOCS})

foreach(page IN ITEMS qx QXMAIN QXNSTAL)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT qx)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz ${CMAKE_BINARY_DIR}/doc/README.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/qx COMPONENT qx)

set(CPACK_COMPONENTS_ALL qx)
if(TARGET qx_web)
  # Installed beside the QXMAIN it starts, called through a link in bin: it
  # finds QXMAIN next to its own resolved executable.
  install(TARGETS qx_web RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/qx COMPONENT web)
  file(RELATIVE_PATH QX_WEB_FROM_BIN "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBEXECDIR}/qx/qx-web")
  install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK ${QX_WEB_FROM_BIN} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/qx-web\" SYMBOLIC)"
          COMPONENT web)
  install(FILES ${CMAKE_BINARY_DIR}/man/qx-web.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT web)
  install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/qx-web COMPONENT web)
  # The deployment files, whatever web/deploy/ holds: systemd units where
  # systemd looks for a package's units, the others (proxy examples and
  # the like) in share/qx-web. The unit is not enabled on install: the
  # administrator chooses its options first (qx-web(1), DEPLOYMENT).
  file(GLOB QX_WEB_UNITS CONFIGURE_DEPENDS web/deploy/*.service web/deploy/*.socket)
  file(GLOB QX_WEB_DEPLOY_FILES CONFIGURE_DEPENDS web/deploy/*)
  if(QX_WEB_UNITS)
    list(REMOVE_ITEM QX_WEB_DEPLOY_FILES ${QX_WEB_UNITS})
    install(FILES ${QX_WEB_UNITS} DESTINATION lib/systemd/system COMPONENT web)
  endif()
  if(QX_WEB_DEPLOY_FILES)
    install(FILES ${QX_WEB_DEPLOY_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/qx-web COMPONENT web)
  endif()
  list(APPEND CPACK_COMPONENTS_ALL web)
elseif(QX_PACKAGES)
  message(FATAL_ERROR "QX_PACKAGES: the package qx-web needs qx-web built (Boost, node and npm)")
endif()

# The packages (cpack -G DEB in the build folder, as scripts/make_package.sh
# does): one for each component, both always made together.
set(CPACK_PACKAGE_VENDOR "QX developers")
set(CPACK_PACKAGE_CONTACT "${QX_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# The library packages the programs need, as dpkg-shlibdeps (dpkg-dev)
# finds them in the built programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The times of the files in the packages: SOURCE_DATE_EPOCH when it is
# given, otherwise the release date, the changelog's, so that two builds
# of one source give the same bytes whenever they are made. cpack reads
# this file when it runs, before it makes the archives.
execute_process(COMMAND date -u -d "${QX_RELEASE_DATE} 00:00:00" +%s OUTPUT_VARIABLE QX_RELEASE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${CMAKE_BINARY_DIR}/cpack_release_time.cmake
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${QX_RELEASE_EPOCH})\nendif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_release_time.cmake)

set(CPACK_DEBIAN_QX_PACKAGE_NAME qx)
set(CPACK_DEBIAN_QX_DESCRIPTION "interactive teaching package for circuit and systems design
QX - Circuit and Systems Design is an interactive teaching and design
package for electrical engineering students, for a text terminal: a main
menu of topic areas and the Fourier analysis tools (series coefficients
from samples, amplitude chart, plots, greatest common divisor, rational
approximation), with plots on 640x200 and 640x350 graphics screens shown
in the terminal as sixel or kitty images, or in braille or ASCII cells.")

set(CPACK_DEBIAN_WEB_PACKAGE_NAME qx-web)
set(CPACK_DEBIAN_WEB_PACKAGE_SECTION web)
# bubblewrap walls each session's QXMAIN in (web/server/session_sandbox.h).
set(CPACK_DEBIAN_WEB_PACKAGE_DEPENDS "qx (= ${PROJECT_VERSION}), bubblewrap")
set(CPACK_DEBIAN_WEB_DESCRIPTION "classroom server for QX - Circuit and Systems Design
qx-web serves QX to the browsers of a classroom: every tab gets a QXMAIN of
its own in a fresh working folder, with the pictures of the graphics
screens drawn in the page. Access needs the token the server prints; each
session runs with limits on memory and processor time. The package also
holds a systemd unit and example deployment files.")
include(CPack)

# The manual pages pass mandoc's checks and have the sections of a manual
# page.
if(QX_TESTS)
  find_program(QX_MANDOC mandoc)
  if(QX_MANDOC)
    add_test(NAME manual_pages COMMAND ${CMAKE_COMMAND} -DMANDOC=${QX_MANDOC} "-DPAGES=${QX_MANUAL_PAGES}" -P
                                       ${CMAKE_SOURCE_DIR}/cmake/CheckManualPages.cmake)
  else()
    add_test(NAME manual_pages COMMAND sh -c "echo 'mandoc is missing: apt-get install mandoc' >&2; exit 1")
  endif()
endif()
