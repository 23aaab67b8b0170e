# The Debian package, made by CPack from the install rules (`cpack -G DEB` in a
# build folder). Its dependencies are found from the program's shared libraries
# by dpkg-shlibdeps. A sign-in is kept only where a Secret Service provider runs;
# notifications need a notification server, the tray a StatusNotifier host.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morv-desktop)
set(CPACK_PACKAGE_VENDOR morv)
set(CPACK_PACKAGE_CONTACT "morv <desktop@morv.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MORV isolated desktop shell evaluation")
set(CPACK_PACKAGE_DESCRIPTION "The desktop shell of the MORV account area. The sign-in is confirmed in the
system browser, the account area opens in a separate protected window, and a
desktop notification tells when its session has ended in the background.
Real exchange operations are switched off.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "notification-daemon, gnome-shell-extension-appindicator | plasma-workspace")
include(CPack)
