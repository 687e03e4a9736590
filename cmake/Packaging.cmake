# Install rules and the Debian package (`cpack -G DEB` in a build folder, or the `package`
# target). Nothing here changes what the build itself produces.

if(WIN32)
    # One folder holds everything: the program looks for its browser module, its settings and
    # its notes beside itself. windeployqt then adds Qt (see README, "Windows").
    install(TARGETS goldticker RUNTIME DESTINATION .)
    if(TARGET goldbrowser)
        install(TARGETS goldbrowser LIBRARY DESTINATION .)
    endif()
    return()
endif()
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

# The program and its module stay together out of PATH; /usr/bin/goldticker is a launcher
# that runs a per-user copy, because the settings and notes files live beside the executable
# and users cannot write to /usr/lib (see resources/goldticker-launcher.sh).
set(GOLD_INSTALL_PROGRAM_DIR lib/goldticker)
install(TARGETS goldticker RUNTIME DESTINATION ${GOLD_INSTALL_PROGRAM_DIR})
if(TARGET goldbrowser)
    install(TARGETS goldbrowser LIBRARY DESTINATION ${GOLD_INSTALL_PROGRAM_DIR})
endif()
install(PROGRAMS ${PROJECT_SOURCE_DIR}/resources/goldticker-launcher.sh
        DESTINATION bin RENAME goldticker)
install(FILES ${PROJECT_SOURCE_DIR}/resources/goldticker.desktop
        DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/goldticker-64.png
        DESTINATION share/icons/hicolor/64x64/apps RENAME goldticker.png)

set(GOLD_PACKAGE_MAINTAINER "Gold Ticker maintainers <maintainers@goldticker.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME goldticker)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop gold-price ticker")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GOLD_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The extended description under the summary line; CPack indents it for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A small always-on-top strip with two live gold quotes (renminbi and US dollar),
refreshed every two seconds, that docks at the screen edges, with a tray icon and
a portal window holding a web browser and trading notes.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The strip and the portal draw Chinese text; without a CJK font it shows as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
include(CPack)
