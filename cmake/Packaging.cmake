# Install layout (GNUInstallDirs), the Debian package (CPack) and the user-level self-extracting
# installer that the program downloads as its own update.
#
# Components: "program" is what a user runs (the program, the catalogue it ships with its
# pictures, distribution.ini, desktop entry, icons, metainfo, documents); "admin" is the maker's
# and administrator's tool; "system" marks the package's own installation. The package carries
# all three; the installer carries "program".
include(GNUInstallDirs)

set(VEXO_APP_ID ru.vexo_auto.VexoCatalog)
set(VEXO_PACKAGE_NAME vexo-catalog)
set(VEXO_DEB_RELEASE 1)
set(VEXO_DEB_VERSION ${PROJECT_VERSION}-${VEXO_DEB_RELEASE})
# The release of this version, in the metainfo and the package's changelog.
set(VEXO_RELEASE_DATE 2024-06-10)
set(VEXO_RELEASE_DATE_RFC2822 "Mon, 10 Jun 2024 12:00:00 +0300")
# The installer's name on the update server, which the packaged program asks for.
set(VEXO_INSTALLER_NAME vexosetup_linux.run)

set(VEXO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VEXO_PACKAGE_BUILD ${CMAKE_BINARY_DIR}/packaging)
set(VEXO_PACKAGE_DATA ${VEXO_PACKAGE_BUILD}/data)
set(VEXO_DATA_DEST ${CMAKE_INSTALL_DATADIR}/vexo-catalog)
set(VEXO_DOC_DEST ${CMAKE_INSTALL_DATADIR}/doc/${VEXO_PACKAGE_NAME})
set(VEXO_INSTALLER ${VEXO_PACKAGE_BUILD}/${VEXO_INSTALLER_NAME})
# Build-time tools never fail the build over a sanitizer's leak report at exit.
set(VEXO_TOOL_ENV ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0)

# What the package ships besides the binaries, made at build time: the small demo catalogue with
# the pictures its product lines show, the icons drawn from the program's logo, the metainfo and
# the compressed changelog.
set(VEXO_ICON_SIZES 16 22 24 32 48 64 128 256)
set(VEXO_ICON_FILES)
foreach(size IN LISTS VEXO_ICON_SIZES)
    list(APPEND VEXO_ICON_FILES ${VEXO_PACKAGE_BUILD}/icons/${size}x${size}/apps/${VEXO_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${VEXO_PACKAGE_DATA}/vexo.db
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VEXO_PACKAGE_DATA}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VEXO_PACKAGE_DATA}
    COMMAND ${VEXO_TOOL_ENV} $<TARGET_FILE:vexo-demo-gen> --size small --checked
        --assets ${VEXO_PACKAGE_DATA} ${VEXO_PACKAGE_DATA}/vexo.db
    DEPENDS vexo-demo-gen
    COMMENT "Generating the catalogue the package ships"
    VERBATIM)
add_custom_command(OUTPUT ${VEXO_ICON_FILES}
    COMMAND ${VEXO_TOOL_ENV} $<TARGET_FILE:vexo-icons> ${VEXO_APP_ID} ${VEXO_PACKAGE_BUILD}/icons
    DEPENDS vexo-icons
    COMMENT "Drawing the desktop icons"
    VERBATIM)
configure_file(${VEXO_PACKAGING_DIR}/${VEXO_APP_ID}.metainfo.xml.in
    ${VEXO_PACKAGE_BUILD}/${VEXO_APP_ID}.metainfo.xml @ONLY)
configure_file(${VEXO_PACKAGING_DIR}/changelog.in ${VEXO_PACKAGE_BUILD}/changelog.Debian @ONLY)
# The package's distribution.ini names the build's package public key (cmake/PackageKey.cmake).
add_custom_command(OUTPUT ${VEXO_PACKAGE_BUILD}/distribution.ini
    COMMAND ${CMAKE_COMMAND}
        -DINPUT=${VEXO_PACKAGING_DIR}/distribution.ini.in
        -DOUTPUT=${VEXO_PACKAGE_BUILD}/distribution.ini
        -DVEXO_INSTALLER_NAME=${VEXO_INSTALLER_NAME}
        -DVEXO_PACKAGE_PUBLIC_KEY=${VEXO_BUILT_IN_PACKAGE_KEY}
        -P ${VEXO_PACKAGING_DIR}/MakeDistribution.cmake
    DEPENDS ${VEXO_PACKAGING_DIR}/distribution.ini.in ${VEXO_PACKAGING_DIR}/MakeDistribution.cmake
    COMMENT "Writing the package's distribution.ini with its package public key"
    VERBATIM)
# Debian wants it compressed with gzip -9n (no name, no time stamp).
add_custom_command(OUTPUT ${VEXO_PACKAGE_BUILD}/changelog.Debian.gz
    COMMAND gzip -9nkf ${VEXO_PACKAGE_BUILD}/changelog.Debian
    DEPENDS ${VEXO_PACKAGE_BUILD}/changelog.Debian
    VERBATIM)
foreach(page VexoCatalog.1 vexo-admin.1)
    add_custom_command(OUTPUT ${VEXO_PACKAGE_BUILD}/${page}.gz
        COMMAND gzip -9nc ${VEXO_PACKAGING_DIR}/${page} > ${VEXO_PACKAGE_BUILD}/${page}.gz
        DEPENDS ${VEXO_PACKAGING_DIR}/${page})
    list(APPEND VEXO_MAN_PAGES ${VEXO_PACKAGE_BUILD}/${page}.gz)
endforeach()
add_custom_target(vexo_package_files ALL
    DEPENDS ${VEXO_PACKAGE_DATA}/vexo.db ${VEXO_ICON_FILES} ${VEXO_PACKAGE_BUILD}/changelog.Debian.gz
        ${VEXO_MAN_PAGES} ${VEXO_PACKAGE_BUILD}/distribution.ini)

install(TARGETS VexoCatalog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(TARGETS vexo-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT admin)
install(FILES ${VEXO_PACKAGE_DATA}/vexo.db ${VEXO_PACKAGE_BUILD}/distribution.ini
    DESTINATION ${VEXO_DATA_DEST} COMPONENT program)
install(DIRECTORY ${VEXO_PACKAGE_DATA}/docs DESTINATION ${VEXO_DATA_DEST} COMPONENT program)
install(FILES ${VEXO_PACKAGING_DIR}/${VEXO_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
install(FILES ${VEXO_PACKAGE_BUILD}/${VEXO_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)
install(DIRECTORY ${VEXO_PACKAGE_BUILD}/icons/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT program)
install(FILES ${VEXO_PACKAGING_DIR}/copyright ${VEXO_PACKAGE_BUILD}/changelog.Debian.gz
    DESTINATION ${VEXO_DOC_DEST} COMPONENT program)
install(FILES ${VEXO_PACKAGE_BUILD}/VexoCatalog.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
# The package's own note of its version: a program that finds it beside itself was installed by
# the system's package and is updated by the system; the user-level installer leaves it out.
file(CONFIGURE OUTPUT ${VEXO_PACKAGE_BUILD}/system-package CONTENT "${VEXO_DEB_VERSION}\n")
install(FILES ${VEXO_PACKAGE_BUILD}/system-package DESTINATION ${VEXO_DATA_DEST} COMPONENT system)
install(FILES ${VEXO_PACKAGE_BUILD}/vexo-admin.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT admin)

# The user-level installer: the "program" component's install tree behind a shell header that
# checks it and switches the user's copy over in one step.
set(VEXO_INSTALLER_STAGE ${VEXO_PACKAGE_BUILD}/installer-tree)
add_custom_command(OUTPUT ${VEXO_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VEXO_INSTALLER_STAGE}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${VEXO_INSTALLER_STAGE}
        --component program --strip
    COMMAND ${CMAKE_COMMAND} -DSTAGE=${VEXO_INSTALLER_STAGE}
        -DHEADER=${VEXO_PACKAGING_DIR}/installer-header.sh -DOUTPUT=${VEXO_INSTALLER}
        -DPROJECT_VERSION=${PROJECT_VERSION} -DVEXO_APP_ID=${VEXO_APP_ID}
        -P ${VEXO_PACKAGING_DIR}/MakeInstaller.cmake
    DEPENDS VexoCatalog vexo_package_files ${VEXO_PACKAGE_DATA}/vexo.db ${VEXO_ICON_FILES}
        ${VEXO_PACKAGE_BUILD}/changelog.Debian.gz ${VEXO_MAN_PAGES}
        ${VEXO_PACKAGE_BUILD}/${VEXO_APP_ID}.metainfo.xml ${VEXO_PACKAGE_BUILD}/distribution.ini
        ${VEXO_PACKAGING_DIR}/installer-header.sh ${VEXO_PACKAGING_DIR}/MakeInstaller.cmake
        ${VEXO_PACKAGING_DIR}/${VEXO_APP_ID}.desktop ${VEXO_PACKAGING_DIR}/copyright
    COMMENT "Building the user-level installer ${VEXO_INSTALLER_NAME}"
    VERBATIM)
add_custom_target(vexo_installer DEPENDS ${VEXO_INSTALLER})

# The Debian package: dependencies from the binaries, plus what the program loads by name.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VEXO_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR Vexo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vexo <support@vexo-auto.ru>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of the Vexo auto parts brand")
# The extended description, in lines short enough for a terminal.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "The desktop catalogue of the Vexo auto parts brand, for shop assistants"
    "and mechanics. It finds the brand's parts by the vehicle they fit (make,"
    "model, engine volume), by the brand's part code or by another maker's code"
    "that a Vexo part replaces, and shows each part's page with its dimensions,"
    "contents, pictures and applicability. The catalogue and the program are"
    "updated from the maker's server. The user interface is in Russian.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VEXO_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.vexo-auto.ru/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is loaded by name when an update runs, so the binaries do not show it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-liberation, fonts-wine, qt6-translations-l10n, qt6-qpa-plugins, libcurl4 | libcurl4t64")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${VEXO_PACKAGE_BUILD})
include(CPack)
