# The release made from a platform's build folder (configure presets linux, windows and arm64, with
# VORN_RELEASE ON): the tested modules as they ship, their install rules, and CPack's
# configuration of the artefacts. Included by the top-level CMakeLists.txt.
#
#   target VornTevranStereo_Release   the modules stripped (their symbol tables kept apart) and, when
#                                     the environment names the vendor's certificate, the Windows
#                                     module signed (cmake/scripts/ShipModules.cmake); on x86-64 Linux the
#                                     factory presets and the manual too; on Windows the installer
#   cpack (package presets)           Linux: the .deb and the tarball; Windows: the zip and the
#                                     symbols archive
#
# The Windows and the arm64 releases take the factory presets and the manual (and Windows the Linux
# symbols) from the x86-64 Linux build (VORN_LINUX_BUILD_DIR), whose release is made first: they
# are the same files on every platform, and a cross-build cannot run its own module to write them.
# Every archive carries the commit's time on every file when SOURCE_DATE_EPOCH is set
# (scripts/release.sh sets it), so that packing the same modules again gives the same bytes.

include_guard (GLOBAL)

include ("${CMAKE_CURRENT_LIST_DIR}/ArtefactNames.cmake")
vorn_release_names ("${PROJECT_VERSION}")
set (vorn_presets_below "share/vst3/presets/${vorn_vendor}/${vorn_product}")

set (VORN_SHIPPED_DIR "${CMAKE_BINARY_DIR}/shipped")
set (VORN_SYMBOLS_DIR "${CMAKE_BINARY_DIR}/symbols")
set (vorn_packaging_dir "${CMAKE_BINARY_DIR}/packaging")
file (MAKE_DIRECTORY "${vorn_packaging_dir}")

find_program (VORN_GZIP gzip REQUIRED)

# --------------------------------------------------------------------------------------------------
# The modules as they ship.
if (WIN32)
    set (vorn_platform "windows")
    set (vorn_bundles "VST3/${vorn_product}.vst3")
    set (vorn_shipped_vst3_module "${vorn_product}.vst3/Contents/x86_64-win/${vorn_product}.vst3")
    set (vorn_modules "${vorn_shipped_vst3_module}")
    set (vorn_symbol_files "${vorn_product}.vst3.debug")
    set (vorn_strip --strip-all)
    set (vorn_built_modules VornTevranStereo_VST3)
    # The Windows module is signed as it ships, when the vendor's certificate is named.
    set (vorn_sign_script "${PROJECT_SOURCE_DIR}/cmake/scripts/Sign.cmake")
else()
    # JUCE names the bundle's module folder after the processor, as VST3 hosts look for it.
    set (vorn_vst3_arch "${CMAKE_SYSTEM_PROCESSOR}-linux")
    set (vorn_platform "linux")
    set (vorn_bundles "VST3/${vorn_product}.vst3|LV2/${vorn_product}.lv2")
    set (vorn_shipped_vst3_module "${vorn_product}.vst3/Contents/${vorn_vst3_arch}/${vorn_product}.so")
    set (vorn_modules "${vorn_shipped_vst3_module}|${vorn_product}.lv2/lib${vorn_product}.so")
    set (vorn_symbol_files "${vorn_product}.vst3.so.debug|${vorn_product}.lv2.so.debug")
    set (vorn_strip --strip-unneeded)
    set (vorn_built_modules VornTevranStereo_All)
    set (vorn_sign_script "")
endif()

# A text of the release with its version, in the line ends its platform reads.
function (vorn_release_text source destination)
    file (READ "${source}" text)
    string (REPLACE "@VERSION@" "${PROJECT_VERSION}" text "${text}")
    if (ARGV2 STREQUAL "CRLF")
        string (REPLACE "\n" "\r\n" text "${text}")
    endif()
    file (WRITE "${destination}.in" "${text}")
    configure_file ("${destination}.in" "${destination}" COPYONLY)
endfunction()

# --------------------------------------------------------------------------------------------------
# The pictures the shipped bundles carry, made on x86-64 Linux and taken from there by the
# cross-builds (like the presets): the snapshots of the editor that VST3 hosts show in their plug-in
# browsers (at content scale 1 and 2, pictured by tevran-render on the display the release runs
# with), and the Windows bundle folder's icon, drawn by the editor's look (tools/icon).
if (NOT CMAKE_CROSSCOMPILING)
    set (VORN_SNAPSHOTS_DIR "${CMAKE_BINARY_DIR}/snapshots")
    set (VORN_ICON "${CMAKE_BINARY_DIR}/icon/Plugin.ico")

    set (vorn_snapshots "${VORN_SNAPSHOTS_DIR}/editor.png" "${VORN_SNAPSHOTS_DIR}/editor-2x.png")
    set (vorn_picture_editor tevran-render --plugin "${VORN_VST3_BUNDLE}" --no-render --quiet --screenshot)
    add_custom_command (OUTPUT ${vorn_snapshots}
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${VORN_SNAPSHOTS_DIR}"
        COMMAND ${vorn_picture_editor} "${VORN_SNAPSHOTS_DIR}/editor.png"
        COMMAND ${vorn_picture_editor} "${VORN_SNAPSHOTS_DIR}/editor-2x.png" --scale 2
        DEPENDS tevran-render VornTevranStereo_VST3 "$<TARGET_FILE:VornTevranStereo_VST3>"
        COMMENT "Picturing the editor for the bundles' snapshots"
        VERBATIM)
    add_custom_target (VornTevranStereo_Snapshots DEPENDS ${vorn_snapshots})
    # The pictures are taken from the display, where a window another picture opens at the same
    # time could lie over this one: the manual, which pictures the editor too, waits for them.
    if (TARGET VornTevranStereo_Manual)
        add_dependencies (VornTevranStereo_Manual VornTevranStereo_Snapshots)
    endif()

    add_executable (vorn_icon_writer EXCLUDE_FROM_ALL "${PROJECT_SOURCE_DIR}/tools/icon/IconWriter.cpp")
    target_compile_options (vorn_icon_writer PRIVATE -Werror)
    target_link_libraries (vorn_icon_writer PRIVATE VornTevranStereo juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    target_include_directories (vorn_icon_writer PRIVATE $<TARGET_PROPERTY:VornTevranStereo,INCLUDE_DIRECTORIES>)
    target_compile_definitions (vorn_icon_writer PRIVATE $<TARGET_PROPERTY:VornTevranStereo,COMPILE_DEFINITIONS>)
    add_custom_command (OUTPUT "${VORN_ICON}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/icon"
        COMMAND vorn_icon_writer "${VORN_ICON}"
        DEPENDS vorn_icon_writer
        COMMENT "Drawing the Windows bundle's icon"
        VERBATIM)
    add_custom_target (VornTevranStereo_Icon DEPENDS "${VORN_ICON}")
else()
    set (VORN_SNAPSHOTS_DIR "${VORN_LINUX_BUILD_DIR}/snapshots")
    set (VORN_ICON "${VORN_LINUX_BUILD_DIR}/icon/Plugin.ico")
    set (vorn_snapshots "${VORN_SNAPSHOTS_DIR}/editor.png" "${VORN_SNAPSHOTS_DIR}/editor-2x.png")
endif()

# The Windows bundle folder as Explorer shows a plug-in's: desktop.ini names the icon beside it
# (the installer gives the file and the folder the attributes Explorer asks for).
set (vorn_bundle_icon_commands "")
if (WIN32)
    vorn_release_text ("${PROJECT_SOURCE_DIR}/packaging/windows/desktop.ini" "${vorn_packaging_dir}/desktop.ini" CRLF)
    set (vorn_bundle_icon_commands
        COMMAND "${CMAKE_COMMAND}" -E copy "${VORN_ICON}" "${vorn_packaging_dir}/desktop.ini" "${VORN_SHIPPED_DIR}/${vorn_product}.vst3/")
endif()

# Made again at every build of the target: the signature depends on the environment of the build.
# After the modules, the shipped VST3 bundle's moduleinfo.json is written again from its shipped
# module, with the snapshots (under the build's emulator where the module is not this machine's).
add_custom_target (VornTevranStereo_Shipped
    COMMAND "${CMAKE_COMMAND}" "-DOBJCOPY=${CMAKE_OBJCOPY}" "-DSTRIP=${CMAKE_STRIP}" "-DHOW=${vorn_strip}"
            "-DSOURCE_DIR=${CMAKE_BINARY_DIR}/VornTevranStereo_artefacts/$<CONFIG>" "-DSHIPPED_DIR=${VORN_SHIPPED_DIR}"
            "-DSYMBOLS_DIR=${VORN_SYMBOLS_DIR}/${vorn_platform}" "-DBUNDLES=${vorn_bundles}" "-DMODULES=${vorn_modules}"
            "-DSYMBOL_FILES=${vorn_symbol_files}" "-DSIGN_SCRIPT=${vorn_sign_script}"
            -P "${PROJECT_SOURCE_DIR}/cmake/scripts/ShipModules.cmake"
    COMMAND ${VORN_MODULE_INFO} "${VORN_SHIPPED_DIR}/${vorn_shipped_vst3_module}" "${VORN_MODULE_NAME}" "${PROJECT_VERSION}"
            "${VORN_SHIPPED_DIR}/${vorn_product}.vst3/Contents/Resources" ${vorn_snapshots}
    ${vorn_bundle_icon_commands}
    DEPENDS ${vorn_built_modules} ${vorn_snapshots}
    COMMENT "The modules as they ship: stripped, their symbols apart, the VST3 bundle's moduleinfo.json and pictures"
    VERBATIM)
add_dependencies (VornTevranStereo_Shipped ${vorn_built_modules} vorn_module_info)
if (NOT CMAKE_CROSSCOMPILING)
    add_dependencies (VornTevranStereo_Shipped VornTevranStereo_Snapshots)
endif()

add_custom_target (VornTevranStereo_Release)
add_dependencies (VornTevranStereo_Release VornTevranStereo_Shipped)

# Files installed from the build: readable by every user, folders enterable.
set (vorn_install_permissions FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)


set (CPACK_PACKAGE_NAME "${vorn_package}")
set (CPACK_PACKAGE_VENDOR "${vorn_vendor}")
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_CONTACT "VORN Audio Lab <releases@vorn-audio-lab.invalid>")
set (CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set (CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/scripts/CPackArtefacts.cmake")
set (CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set (CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set (CPACK_VERBATIM_VARIABLES ON)
set (VORN_RELEASE_BASE "${vorn_release_base}")

if (CMAKE_CROSSCOMPILING)
    set (VORN_PRESETS_DIR "${VORN_LINUX_BUILD_DIR}/presets")
    set (VORN_MANUAL_FILES "${VORN_LINUX_BUILD_DIR}/manual/${vorn_manual_name}.html"
                           "${VORN_LINUX_BUILD_DIR}/manual/${vorn_manual_name}.pdf")
endif()

if (NOT WIN32)
    # ----------------------------------------------------------------------------------------------
    # Linux: the manual and the presets are made here (on x86-64), then the .deb and the tarball.
    if (NOT CMAKE_CROSSCOMPILING)
        add_dependencies (VornTevranStereo_Release VornTevranStereo_Presets VornTevranStereo_Manual VornTevranStereo_Icon)
    else()
        # The x86-64 release build's LV2 presets go into this build's shipped LV2 bundle, as the
        # native build puts its own into its bundle.
        add_custom_target (VornTevranStereo_ShippedLv2Presets
            COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=${VORN_SHIPPED_DIR}/${vorn_product}.lv2" "-DPRESETS=${VORN_PRESETS_DIR}/lv2"
                    -P "${PROJECT_SOURCE_DIR}/cmake/scripts/InstallLv2Presets.cmake"
            COMMENT "Putting the factory presets into the shipped LV2 bundle"
            VERBATIM)
        add_dependencies (VornTevranStereo_ShippedLv2Presets VornTevranStereo_Shipped)
        add_dependencies (VornTevranStereo_Release VornTevranStereo_ShippedLv2Presets)
    endif()

    # Debian's names of the processors, and the tarball's.
    if (CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        set (vorn_deb_arch amd64)
    elseif (CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
        set (vorn_deb_arch arm64)
    else()
        message (FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
    set (VORN_TARBALL_TOP "${vorn_linux_tarball_stem_${CMAKE_SYSTEM_PROCESSOR}}")

    # The package's changelog must begin with the release being built: its notes are for it.
    set (changelog "${PROJECT_SOURCE_DIR}/packaging/debian/changelog")
    file (STRINGS "${changelog}" changelog_head LIMIT_COUNT 1)
    if (NOT changelog_head MATCHES "^${vorn_package} \\(${PROJECT_VERSION}\\) ")
        message (FATAL_ERROR "packaging/debian/changelog's newest entry is not ${PROJECT_VERSION} (\"${changelog_head}\"): write the entry for ${PROJECT_VERSION} first")
    endif()
    execute_process (COMMAND "${VORN_GZIP}" -9n INPUT_FILE "${changelog}" OUTPUT_FILE "${vorn_packaging_dir}/changelog.gz" RESULT_VARIABLE status)
    if (NOT status EQUAL 0)
        message (FATAL_ERROR "Cannot compress packaging/debian/changelog")
    endif()
    vorn_release_text ("${PROJECT_SOURCE_DIR}/packaging/linux/README.txt" "${vorn_packaging_dir}/README-linux.txt")

    set (vst3 "${VORN_SHIPPED_DIR}/${vorn_product}.vst3")
    set (lv2 "${VORN_SHIPPED_DIR}/${vorn_product}.lv2")
    set (doc "share/doc/${vorn_package}")

    # The package: installed below /usr.
    install (DIRECTORY "${vst3}" DESTINATION lib/vst3 COMPONENT deb ${vorn_install_permissions})
    install (DIRECTORY "${lv2}" DESTINATION lib/lv2 COMPONENT deb ${vorn_install_permissions})
    install (DIRECTORY "${VORN_PRESETS_DIR}/vst3/" DESTINATION "${vorn_presets_below}" COMPONENT deb ${vorn_install_permissions}
             FILES_MATCHING PATTERN "*.vstpreset")
    install (FILES "${PROJECT_SOURCE_DIR}/packaging/debian/copyright" "${vorn_packaging_dir}/changelog.gz" ${VORN_MANUAL_FILES}
             DESTINATION "${doc}" COMPONENT deb)

    # The tarball: one folder with both bundles, the presets, the manual and install.sh.
    install (DIRECTORY "${vst3}" "${lv2}" DESTINATION "${VORN_TARBALL_TOP}" COMPONENT tarball ${vorn_install_permissions})
    install (DIRECTORY "${VORN_PRESETS_DIR}/vst3/" DESTINATION "${VORN_TARBALL_TOP}/Presets" COMPONENT tarball
             ${vorn_install_permissions} FILES_MATCHING PATTERN "*.vstpreset")
    install (FILES ${VORN_MANUAL_FILES} "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${VORN_TARBALL_TOP}" COMPONENT tarball)
    install (FILES "${vorn_packaging_dir}/README-linux.txt" DESTINATION "${VORN_TARBALL_TOP}" RENAME README.txt COMPONENT tarball)
    install (PROGRAMS "${PROJECT_SOURCE_DIR}/packaging/linux/install.sh" DESTINATION "${VORN_TARBALL_TOP}" COMPONENT tarball)

    set (CPACK_GENERATOR "DEB;TGZ")
    set (CPACK_DEBIAN_PACKAGE_NAME "${vorn_package}")
    set (CPACK_DEBIAN_FILE_NAME "${vorn_linux_deb_${vorn_deb_arch}}")
    set (CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${vorn_deb_arch}")
    set (CPACK_DEBIAN_PACKAGE_SECTION sound)
    set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set (CPACK_DEBIAN_COMPRESSION_TYPE xz)
    # Depends: the libraries the modules link, and the package versions that provide them.
    set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "mono-compatible stereo synthesizer plug-in (VST3 and LV2)")
    file (READ "${PROJECT_SOURCE_DIR}/packaging/debian/description" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
    string (STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
    set (CPACK_VORN_TARBALL_NAME "${VORN_TARBALL_TOP}")
else()
    # ----------------------------------------------------------------------------------------------
    # Windows: the zip, the installer and the symbols archive, with the Linux release's presets,
    # manual and symbols.
    set (vorn_linux_presets "${VORN_PRESETS_DIR}/vst3")
    set (vorn_linux_manual ${VORN_MANUAL_FILES})

    vorn_release_text ("${PROJECT_SOURCE_DIR}/packaging/windows/README.txt" "${vorn_packaging_dir}/README-windows.txt" CRLF)
    vorn_release_text ("${PROJECT_SOURCE_DIR}/LICENSE" "${vorn_packaging_dir}/LICENSE.txt" CRLF)

    set (vst3 "${VORN_SHIPPED_DIR}/${vorn_product}.vst3")
    install (DIRECTORY "${vst3}" DESTINATION . COMPONENT zip ${vorn_install_permissions})
    install (DIRECTORY "${vorn_linux_presets}/" DESTINATION Presets COMPONENT zip ${vorn_install_permissions}
             FILES_MATCHING PATTERN "*.vstpreset")
    install (FILES ${vorn_linux_manual} "${vorn_packaging_dir}/LICENSE.txt" DESTINATION . COMPONENT zip)
    install (FILES "${vorn_packaging_dir}/README-windows.txt" DESTINATION . RENAME README.txt COMPONENT zip)

    install (DIRECTORY "${VORN_SYMBOLS_DIR}/windows" "${VORN_LINUX_BUILD_DIR}/symbols/linux" DESTINATION . COMPONENT symbols
             ${vorn_install_permissions})

    # The installer: the existing NSIS script, given what CMake knows (cmake/scripts/MakeInstaller.cmake).
    # Only the release needs NSIS: a build that makes none configures without it, and the
    # installer's target says what is missing.
    find_program (VORN_MAKENSIS makensis)
    set (VORN_INSTALLER "${CMAKE_BINARY_DIR}/packages/${vorn_windows_installer}")
    add_custom_target (VornTevranStereo_Installer
        COMMAND "${CMAKE_COMMAND}" "-DMAKENSIS=${VORN_MAKENSIS}" "-DVERSION=${PROJECT_VERSION}" "-DBUNDLE=${vst3}"
                "-DPRESETS=${vorn_linux_presets}" "-DMANUAL_DIR=${VORN_LINUX_BUILD_DIR}/manual" "-DMANUAL_NAME=${vorn_manual_name}" "-DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE"
                "-DSCRIPT=${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi" "-DSTAGE=${vorn_packaging_dir}/installer"
                "-DOUTPUT=${VORN_INSTALLER}" "-DSIGN_SCRIPT=${PROJECT_SOURCE_DIR}/cmake/scripts/Sign.cmake"
                -P "${PROJECT_SOURCE_DIR}/cmake/scripts/MakeInstaller.cmake"
        COMMENT "The Windows installer (NSIS)"
        VERBATIM)
    add_dependencies (VornTevranStereo_Installer VornTevranStereo_Shipped)
    add_dependencies (VornTevranStereo_Release VornTevranStereo_Installer)

    set (CPACK_GENERATOR "ZIP;TGZ")
    set (CPACK_VORN_ZIP_NAME "${vorn_windows_zip_stem}")
    set (CPACK_VORN_SYMBOLS_NAME "${vorn_symbols_stem}")
endif()

set (CPACK_VORN_PLATFORM "${vorn_platform}")
include (CPack)
