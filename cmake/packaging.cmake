# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh does it all).
# Dependencies come from the shared libraries the programs link, through dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "The Tarnwick developers")
set(CPACK_PACKAGE_CONTACT "The Tarnwick developers <tarnwick@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programmable serial port debugging tool")
set(CPACK_PACKAGE_DESCRIPTION
  "Tarnwick shows the traffic of a serial port as colour-coded hex or text, sends hex,\n\
text or files once or on a timer, and answers the device from a small Pascal-dialect\n\
script. tarnscript runs the same scripts without a window, also on a real port.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_GENERATOR DEB)
include(CPack)
