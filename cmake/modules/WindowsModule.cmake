# The 64-bit Windows module, cross-built on Debian with mingw-w64 (cmake/toolchains/mingw-w64-x86_64.cmake).
# scripts/build-windows.sh drives all of this; included from the top-level CMakeLists.txt.
# The tools (tevran-render and its host library) are Linux programs: this build makes the module
# and its tests.

enable_language (RC)

# Debian's JUCE has its bundled image codecs removed, so juce_graphics links libjpeg and libpng
# built for the target (cmake/modules/WindowsImageLibraries.cmake), and the mingw-w64 zlib.
include ("${CMAKE_CURRENT_LIST_DIR}/WindowsImageLibraries.cmake")

# JUCE includes jpeglib.h inside a namespace of its own and then names that namespace's
# `boolean`; cmake/mingw-include/jpeglib.h declares it there before the real header.
target_include_directories (VornTevranStereo PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/../mingw-include"
    "${VORN_WINDOWS_IMAGE_INCLUDE_DIR}")
target_link_libraries (VornTevranStereo PRIVATE ${VORN_WINDOWS_IMAGE_LIBRARIES})
add_dependencies (VornTevranStereo vorn_windows_image_libraries)

# A plug-in module must not depend on the compiler's runtime DLLs, which hosts do not ship.
target_link_options (VornTevranStereo_VST3 PRIVATE -static -static-libgcc -static-libstdc++)

# The version resource. JUCE adds one only to applications; the module gets the one juceaide
# writes from the plug-in's settings, with the product version that Explorer and hosts read from
# the fixed part set beside the file version.
get_target_property (vorn_generated_dir VornTevranStereo JUCE_GENERATED_SOURCES_DIRECTORY)
set (vorn_version_rc "${vorn_generated_dir}/VersionResource.rc")
add_custom_command (OUTPUT "${vorn_version_rc}"
    COMMAND juce::juceaide rcfile "$<TARGET_PROPERTY:VornTevranStereo,JUCE_INFO_FILE>" "${vorn_version_rc}"
    COMMAND "${CMAKE_COMMAND}" -D "RC_FILE=${vorn_version_rc}" -P "${CMAKE_CURRENT_LIST_DIR}/../scripts/AddProductVersion.cmake"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../scripts/AddProductVersion.cmake"
    VERBATIM)
target_sources (VornTevranStereo_VST3 PRIVATE "${vorn_version_rc}")

# The tests of this build are Windows programs: CTest runs them, and asks them for their tests,
# through Wine (cmake/templates/wine-run.in).
set (VORN_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
configure_file ("${CMAKE_CURRENT_LIST_DIR}/../templates/wine-run.in" "${CMAKE_BINARY_DIR}/wine-run" @ONLY
                FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set (CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")
