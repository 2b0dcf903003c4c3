# Installation as a desktop application and the Debian package built from it
# (`cmake --build build --target package`, or `cpack` in the build folder).
#
# The layout is fixed, not taken from GNUInstallDirs: the program finds its
# assets at ../share/trivora relative to its own folder, so bin/ and
# share/trivora/ must stay siblings under the prefix.

set(TRIVORA_APP_ID games.orvane.trivora)
set(TRIVORA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS trivora RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION share/trivora)
install(FILES ${TRIVORA_PACKAGING_DIR}/${TRIVORA_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${TRIVORA_PACKAGING_DIR}/${TRIVORA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size 48 128 256)
  install(FILES ${TRIVORA_PACKAGING_DIR}/icons/${size}x${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${TRIVORA_APP_ID}.png)
endforeach()
install(FILES ${TRIVORA_PACKAGING_DIR}/icons/logo.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${TRIVORA_APP_ID}.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trivora)
set(CPACK_PACKAGE_VENDOR "Orvane Games")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "host a live quiz-bingo show in a pub")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Trivora Bingo runs a quiz-bingo night from one computer: it imports question packs from\n"
    "spreadsheets (.xlsx or .csv), prints numbered bingo cards into a PDF, plays the questions\n"
    "on a timed cycle shown on a TV through a second window, checks a called card against the\n"
    "answers played, and runs an intermission with music and sound cues.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Trivora Bingo maintainers <trivora@orvane.games>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvane.games/trivora/")
# The libraries come from dpkg-shlibdeps; the fonts are asked for by name
# at run time (the screens use Arial, whose metric twin Liberation is).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# A known file name, so the package test can find the package.
execute_process(COMMAND dpkg --print-architecture
                OUTPUT_VARIABLE TRIVORA_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT TRIVORA_DEB_ARCH)
  set(TRIVORA_DEB_ARCH amd64)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TRIVORA_DEB_ARCH})
set(CPACK_DEBIAN_FILE_NAME ${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${TRIVORA_DEB_ARCH}.deb)
set(TRIVORA_PACKAGE_FILE ${CMAKE_BINARY_DIR}/${CPACK_DEBIAN_FILE_NAME})

include(CPack)
