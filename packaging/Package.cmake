# Installation layout and the Debian package (`make package`): the program and the simulator in
# /usr/bin, the desktop entry, the icon (scalable and in the hicolor sizes), the AppStream
# metainfo and the manual page. Dependencies come from the shared libraries the programs use.
include(GNUInstallDirs)
set(LENZO_PKG_DIR ${CMAKE_CURRENT_LIST_DIR})
set(LENZO_PKG_OUT ${CMAKE_BINARY_DIR}/packaging)
# The desktop's name for the program: desktop entry, metainfo, and what the window reports so the
# task bar finds its icon.
set(LENZO_APP_ID com.qx.lenzo2)
target_compile_definitions(lenzo2 PRIVATE LENZO_APP_ID="${LENZO_APP_ID}")
set(LENZO_SERIAL_NOTE
  "Serial ports (/dev/ttyS*, /dev/ttyUSB*) belong to the group dialout: add the operator's account to it once (sudo usermod -aG dialout USER) and log in again.")

# The icon files, drawn by the code that draws the window icon.
find_package(Qt6 COMPONENTS Svg)
if(TARGET Qt6::Svg)
  add_executable(icon-export ${LENZO_PKG_DIR}/icon-export.cpp ${CMAKE_SOURCE_DIR}/src/app/Lnz2_artwork.cpp)
  target_include_directories(icon-export PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(icon-export PRIVATE Qt6::Gui Qt6::Svg)
  set(LENZO_ICON_SIZES 16 22 24 32 48 64 128 256)
  set(_icons ${LENZO_PKG_OUT}/icons/scalable/apps/lenzo2.svg)
  foreach(s ${LENZO_ICON_SIZES})
    list(APPEND _icons ${LENZO_PKG_OUT}/icons/${s}x${s}/apps/lenzo2.png)
  endforeach()
  add_custom_command(OUTPUT ${_icons}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:icon-export> ${LENZO_PKG_OUT}/icons
    DEPENDS icon-export COMMENT "Drawing the program icon files")
else()
  message(STATUS "Qt SVG not found: the package gets no icon files (install qt6-svg-dev)")
  set(_icons)
endif()

# Manual page, desktop entry and metainfo, with the version filled in.
string(TIMESTAMP LENZO_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${LENZO_PKG_DIR}/lenzo2.1.in ${LENZO_PKG_OUT}/lenzo2.1 @ONLY)
configure_file(${LENZO_PKG_DIR}/lenzo2.metainfo.xml.in ${LENZO_PKG_OUT}/lenzo2.metainfo.xml @ONLY)
add_custom_command(OUTPUT ${LENZO_PKG_OUT}/lenzo2.1.gz
  COMMAND gzip -9nkf ${LENZO_PKG_OUT}/lenzo2.1
  DEPENDS ${LENZO_PKG_OUT}/lenzo2.1 COMMENT "Compressing the manual page")
add_custom_target(package-files ALL DEPENDS ${_icons} ${LENZO_PKG_OUT}/lenzo2.1.gz)

install(TARGETS lenzo2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Remote access (Tango), loaded by the program when it is switched on.
install(TARGETS lenzo_tango LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/lenzo2)
if(TARGET psu-sim)
  install(PROGRAMS $<TARGET_FILE:psu-sim> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME lenzo2-psu-sim)
  # Installed under another name, so the package's stripping does not reach it.
  install(CODE "execute_process(COMMAND ${CMAKE_STRIP} \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lenzo2-psu-sim COMMAND_ERROR_IS_FATAL ANY)")
endif()
install(FILES ${LENZO_PKG_DIR}/lenzo2.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${LENZO_APP_ID}.desktop)
install(FILES ${LENZO_PKG_OUT}/lenzo2.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME ${LENZO_APP_ID}.metainfo.xml)
install(FILES ${LENZO_PKG_OUT}/lenzo2.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(_icons)
  install(DIRECTORY ${LENZO_PKG_OUT}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lenzo2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QX")
set(CPACK_PACKAGE_CONTACT "LENZO 2 maintainers <lenzo2@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control of the current supplies of quadrupole lenses")
set(CPACK_PACKAGE_DESCRIPTION
  "LENZO 2 drives the power supplies of the magnetic quadrupole lenses of an ion-beam line: QX-40e/QX-405e and Bruker dual quadrupole supplies and Heinzinger PTN supplies, over serial ports or the network, with a virtual supply for training. It sets and reads back both currents of each lens, keeps named sets of currents, rescales them when the beam changes and writes every action to a daily operation log.\n.\n${LENZO_SERIAL_NOTE}\n.\nlenzo2-psu-sim simulates the supplies on a pseudo-terminal or a local TCP port.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The update check fetches over HTTPS.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_STRIP_FILES ON)
include(CPack)
