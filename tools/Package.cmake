# Installing like other software: `cmake --install BUILD [--prefix P]`, and a Debian package
# made by `cpack -G DEB` in the build folder.
#
#   P/bin/todayhost                        the Today host emulator
#   P/lib/korbintal/libceplatform.so       the Windows CE layer
#   P/lib/korbintal/device-files/          what `todayhost install` puts on a device: the
#                                          item (full/ and view-only/), Options.exe and the
#                                          digit images (digits/240, digits/480)
#   P/share/doc/korbintal/                 README.md and docs/todayhost.md
#
# An installed todayhost finds the layer through its run path ($ORIGIN/../lib/korbintal)
# and the device files beside it (host/Install.cpp, DeviceFilesDir), never in the source or
# build tree. The device files are machine code (ELF modules), so they go under lib.
set(KB_INSTALL_LIB lib/korbintal)
set_target_properties(todayhost PROPERTIES INSTALL_RPATH "$ORIGIN/../${KB_INSTALL_LIB}")
install(TARGETS todayhost RUNTIME DESTINATION bin)
install(TARGETS ceplatform LIBRARY DESTINATION ${KB_INSTALL_LIB})
install(TARGETS Korbintal LIBRARY DESTINATION ${KB_INSTALL_LIB}/device-files/full)
install(TARGETS KorbintalView LIBRARY DESTINATION ${KB_INSTALL_LIB}/device-files/view-only)
install(TARGETS Options LIBRARY DESTINATION ${KB_INSTALL_LIB}/device-files)
install(DIRECTORY ${KB_DEVICE_FILES_DIR}/digits DESTINATION ${KB_INSTALL_LIB}/device-files)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/todayhost.md
        DESTINATION share/doc/korbintal)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korbintal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Ostravel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Today-screen month calendar for Windows CE, with a Today host emulator")
set(CPACK_PACKAGE_DESCRIPTION
    "todayhost runs the Korbintal Today item and its options program on Linux, in an
emulated Windows CE device: todayhost install lays out a device, todayhost run shows
its Today screen in a window or headless.")
# The package carries the programs without their debugging information.
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korbintal developers <korbintal@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
# The libraries' packages from what the programs link (dpkg-shlibdeps); the font is found
# through fontconfig, the time zones are read by libical.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, tzdata")
# dpkg-shlibdeps looks for the layer among the package's own files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/platform)
include(CPack)
