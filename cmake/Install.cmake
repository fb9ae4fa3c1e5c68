# cmake --install: the three programs in bin/, what they read at run time under share/tolvo/ (where
# an installed Tolvo looks for it, beside its bin/), the desktop entry, icon and AppStream data, and
# the Debian package (scripts/package) built from the same rules with CPack.
include(GNUInstallDirs)

install(TARGETS tolvo tolvo-cli tolvo-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/NOTICE DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvo)
if(TARGET tolvo_sounds)
    install(DIRECTORY ${TOLVO_SOUND_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvo/Sound)
endif()
# The home site's documents that tolvo-sim serves.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/site/tolvo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvo/site/tolvo)
# The map library the build bundled into the site.
if(TARGET tolvo_site_bundle)
    install(DIRECTORY ${PROJECT_BINARY_DIR}/site/tolvo/leaflet DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvo/site/tolvo)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/org.tolvo.Tolvo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/org.tolvo.Tolvo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tolvo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME org.tolvo.Tolvo.svg)

# Debian's documentation files: the copyright statement and the compressed change log.
set(changelog_gz ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog_gz}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/resources/desktop/changelog.Debian > ${changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/desktop/changelog.Debian)
add_custom_target(tolvo_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/copyright ${changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tolvo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvo)
set(CPACK_PACKAGE_VENDOR "Tolvo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "earthquake monitor for Japan")
# One string: set() would join several with ";" into one long line.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tolvo watches the strong-motion monitor images and Earthquake Early Warnings\n"
    "of Japan's seismic networks, draws a live intensity map, shows each warning\n"
    "with the estimated intensity and the seconds until the S wave at the user's\n"
    "location, and announces it. It stays in the notification area and comes\n"
    "forward when the ground shakes. The interface is Japanese.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tolvo developers <dev@tolvo.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not name: the Japanese font, the screen plug-ins, the SVG icon reader and
# the decoder behind the announcement sounds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-qpa-plugins, libqt6svg6, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
