# CPack's project configuration (CPACK_PROJECT_CONFIG_FILE, cmake/modules/Packaging.cmake): read once for
# each generator, it says which install components make which artefact, and where they go.
#
#   Linux    DEB  the package: component deb, below /usr
#            TGZ  the tarball: component tarball, one folder named after the tarball
#   Windows  ZIP  the zip: component zip, no folder around it (unpacking makes one)
#            TGZ  the symbols archive: component symbols

if (CPACK_VORN_PLATFORM STREQUAL "linux")
    if (CPACK_GENERATOR STREQUAL "DEB")
        set (CPACK_DEB_COMPONENT_INSTALL ON)
        set (CPACK_COMPONENTS_ALL deb)
        set (CPACK_PACKAGING_INSTALL_PREFIX "/usr")
    elseif (CPACK_GENERATOR STREQUAL "TGZ")
        set (CPACK_COMPONENTS_ALL tarball)
        set (CPACK_ARCHIVE_FILE_NAME "${CPACK_VORN_TARBALL_NAME}")
    endif()
else()
    if (CPACK_GENERATOR STREQUAL "ZIP")
        set (CPACK_COMPONENTS_ALL zip)
        set (CPACK_ARCHIVE_FILE_NAME "${CPACK_VORN_ZIP_NAME}")
    elseif (CPACK_GENERATOR STREQUAL "TGZ")
        set (CPACK_COMPONENTS_ALL symbols)
        set (CPACK_ARCHIVE_FILE_NAME "${CPACK_VORN_SYMBOLS_NAME}")
    endif()
endif()
