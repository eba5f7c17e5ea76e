# The image libraries JUCE's graphics module links on Windows, built for the target from Debian's
# own source packages: libjpeg-turbo (the libjpeg 6.2 API) and libpng1.6 (against the mingw-w64
# zlib of libz-mingw-w64-dev). Debian's JUCE has its bundled copies of these codecs removed, so the
# Windows module needs them built for the target. Included by cmake/modules/WindowsModule.cmake.
#
# Each is an ExternalProject of this build: the source package is fetched and unpacked through an
# apt configuration of its own (cmake/scripts/DebianSource.cmake; once for every build folder of this
# checkout, in VORN_DEBIAN_SOURCES_DIR), built static with this build's toolchain, and installed
# into this build folder. Sets VORN_WINDOWS_IMAGE_LIBRARIES (the libraries to link, in order) and
# VORN_WINDOWS_IMAGE_INCLUDE_DIR.

include (ExternalProject)

set (VORN_DEBIAN_SOURCES_DIR "${PROJECT_SOURCE_DIR}/build-windows-deps" CACHE PATH
     "Where Debian's source packages of libjpeg and libpng are fetched and unpacked, for every Windows build folder")

set (prefix "${CMAKE_BINARY_DIR}/windows-image-libraries")
set (VORN_WINDOWS_IMAGE_INCLUDE_DIR "${prefix}/include")
file (MAKE_DIRECTORY "${VORN_WINDOWS_IMAGE_INCLUDE_DIR}")

set (common_arguments
    "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>"
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -Wno-dev)

# vorn_debian_library (NAME PACKAGE LIBRARY [CMAKE_ARGS...])
function (vorn_debian_library name package library)
    ExternalProject_Add (${name}
        PREFIX "${prefix}/work"
        SOURCE_DIR "${prefix}/work/${name}-source"
        INSTALL_DIR "${prefix}"
        DOWNLOAD_COMMAND "${CMAKE_COMMAND}" "-DPACKAGE=${package}" "-DSOURCES=${VORN_DEBIAN_SOURCES_DIR}"
                         "-DDESTINATION=<SOURCE_DIR>" -P "${PROJECT_SOURCE_DIR}/cmake/scripts/DebianSource.cmake"
        UPDATE_COMMAND ""
        CMAKE_ARGS ${common_arguments} ${ARGN}
        BUILD_BYPRODUCTS "${prefix}/lib/${library}"
        LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
endfunction()

# The 6.2 API, as on Debian itself; no SIMD (it would need nasm), no programs.
vorn_debian_library (vorn_libjpeg libjpeg-turbo libjpeg.a
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF)
# JUCE asks for the library's internals (JPEG_INTERNALS), which the install leaves out.
ExternalProject_Add_Step (vorn_libjpeg internals
    COMMAND "${CMAKE_COMMAND}" -E copy "<SOURCE_DIR>/jpegint.h" "<INSTALL_DIR>/include/"
    DEPENDEES install)

set (zlib "/usr/x86_64-w64-mingw32")
vorn_debian_library (vorn_libpng libpng1.6 libpng16.a
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    "-DZLIB_ROOT=${zlib}" "-DZLIB_LIBRARY=${zlib}/lib/libz.a" "-DZLIB_INCLUDE_DIR=${zlib}/include")

find_library (VORN_WINDOWS_ZLIB_LIBRARY NAMES libz.a REQUIRED)
set (VORN_WINDOWS_IMAGE_LIBRARIES "${prefix}/lib/libpng16.a" "${prefix}/lib/libjpeg.a" "${VORN_WINDOWS_ZLIB_LIBRARY}")
add_custom_target (vorn_windows_image_libraries DEPENDS vorn_libjpeg vorn_libpng)
add_dependencies (vorn_windows_image_libraries vorn_libjpeg vorn_libpng)
