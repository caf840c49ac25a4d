# The Debian package (cpack -G DEB in the build folder): the program, the
# tunnel library, the tunnel service, the plugin and libcurl's module
# (libvyr_curl.so, opened from beside the program) in /usr/lib/vyr-desktop,
# the service's systemd units, a launcher in /usr/bin, a desktop entry and the
# icon; wireguard-go as a dependency. No file capability, no setgid: only
# the service (root) holds privilege. A development brand is refused.
file(READ "${BRAND_FILE}" _brand_json)
string(JSON VYR_PACKAGE_APP_NAME GET "${_brand_json}" appName)
configure_file(${CMAKE_SOURCE_DIR}/packaging/vyr-desktop.desktop.in ${CMAKE_BINARY_DIR}/packaging/vyr-desktop.desktop @ONLY)

install(TARGETS vyr_desktop vyr-tunneld RUNTIME DESTINATION lib/vyr-desktop)
install(TARGETS corvel1743638400 duskway_plugin vyr_curl_module LIBRARY DESTINATION lib/vyr-desktop)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/vyr-desktop.sh DESTINATION bin RENAME vyr-desktop)
install(FILES ${CMAKE_BINARY_DIR}/packaging/vyr-desktop.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vyr-tunneld.socket ${CMAKE_SOURCE_DIR}/packaging/vyr-tunneld.service
        DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/src/app/assets/images/app_logo.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME vyr-desktop.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vyr-desktop)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Tovasi <support@tovasi.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VYR_PACKAGE_APP_NAME}: desktop VPN client")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Libraries the binaries link come from dpkg-shlibdeps; what Qt loads at run
# time (QML modules, platform plugins), the fonts, the tunnel's tools and the
# trust store that the private curl reads are named.
set(CPACK_STRIP_FILES ON)  # no debug information in the package
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "wireguard-go, adduser, systemd, ca-certificates, qt6-qpa-plugins, qml6-module-qtquick, qml6-module-qtquick-window, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qtqml-workerscript, qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, qt6-translations-l10n, libqt6svg6, fonts-noto-cjk, fonts-material-design-icons-iconfont")
# The service sets the tunnel's DNS through systemd-resolved. Recommended, not
# required: installing it takes over the machine's resolver file, which a
# user may manage otherwise (apt installs it unless told not to).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "systemd-resolved")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/prerm)
# A development brand carries the automation channel, VYR_DEV_SERVICE and a
# test CA: it never becomes a package.
if(NOT VYR_BRAND_RELEASE)
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/refuse_dev_brand.cmake
    "message(FATAL_ERROR \"cpack: ${BRAND_FILE} is a development brand (no \\\"release\\\": true); configure with a release brand (-DBRAND_FILE=...) to make a package\")\n")
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/packaging/refuse_dev_brand.cmake)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
