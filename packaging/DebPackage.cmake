# The Debian package, built by CPack's DEB generator (scripts/package.sh). Configure with
# -DCMAKE_INSTALL_PREFIX=/usr -DQUILLMOTH_DEB=ON, then run cpack in the build folder.
# Version: the project's; architecture: dpkg's on the build machine; library dependencies:
# dpkg-shlibdeps over the installed executables.
set(deb_dir ${CMAKE_BINARY_DIR}/deb)

# What the package needs that is not a linked library: the panel's QML modules, its fonts, the
# SVG image plugin (desktop pictures), Qt's Wayland platform, pkexec for the polkit rule, and a
# session bus for the command line and for starting the program.
set(runtime_depends
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-shapes qml6-module-qtquick-window
  qml6-module-qtqml-workerscript
  fonts-dejavu-core fonts-urw-base35
  libqt6svg6 qt6-wayland pkexec
  "default-dbus-session-bus | dbus-session-bus")
# The session lock builds on Qt's private Wayland client and GUI API, which only the exact Qt
# version it was built with provides.
if(QUILLMOTH_SESSION_LOCK)
  list(APPEND runtime_depends "qt6-base-private-abi (= ${Qt6_VERSION})"
       "qt6-waylandclient-private-abi (= ${Qt6WaylandClient_VERSION})")
endif()
list(JOIN runtime_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fprintd")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmoth)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarnwick <quillmoth@tarnwick.com>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarnwick.com/quillmoth")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep the computer awake from the system tray")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quillmoth keeps the computer awake on request. From one icon in
the system tray you start a keep-awake session for a chosen time or without a
limit, extend it, or stop it. Safety guards stop a session on low battery, when
the power is unplugged or when the machine runs hot; an optional lid-closed
mode keeps it awake with the lid shut, and the screen can be locked while the
machine stays awake underneath.

The same program controls the running one from a terminal or a script
(quillmoth start 1h, quillmoth status --json) and keeps the computer awake
while a command runs (quillmoth run).")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The PAM service is the administrator's to change: a conffile. Purging the package also takes
# away the polkit rule the program may have installed, so no grant outlives the program.
configure_file(${CMAKE_SOURCE_DIR}/packaging/conffiles.in ${deb_dir}/control/conffiles @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/postrm ${deb_dir}/control/postrm COPYONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${deb_dir}/control/conffiles ${deb_dir}/control/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The copyright and the changelog every Debian package carries. The changelog's date is the
# last commit's (SOURCE_DATE_EPOCH, set by scripts/package.sh), so a rebuild gives the same file.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP DEB_YEAR "%Y" UTC)
set(DEB_VERSION ${PROJECT_VERSION})
set(DEB_MAINTAINER ${CPACK_DEBIAN_PACKAGE_MAINTAINER})
set(DEB_DATE ${changelog_date})
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${deb_dir}/doc/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${deb_dir}/doc/copyright @ONLY)
add_custom_command(OUTPUT ${deb_dir}/doc/changelog.gz
  COMMAND gzip -9 -n -f -k ${deb_dir}/doc/changelog
  DEPENDS ${deb_dir}/doc/changelog)
add_custom_target(deb-changelog ALL DEPENDS ${deb_dir}/doc/changelog.gz)
install(FILES ${deb_dir}/doc/copyright ${deb_dir}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillmoth)

# The lintian warnings that do not apply, each with its reason.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME quillmoth)

include(CPack)
