# Cross-builds the Linux modules for 64-bit ARM (arm64, aarch64) on a Debian x86-64 machine, with
# Debian's cross compiler (crossbuild-essential-arm64) and the arm64 builds of the libraries,
# installed beside the machine's own through multiarch (dpkg --add-architecture arm64).
#
#   cmake --preset arm64
#
# The arm64 programs built here (JUCE's LV2 description helper, the tests) run on this machine
# under QEMU's user-mode emulator: CMake puts it in front of them in custom commands and tests.

set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)

set (VORN_TARGET_TRIPLE aarch64-linux-gnu)
set (CMAKE_C_COMPILER   ${VORN_TARGET_TRIPLE}-gcc)
set (CMAKE_CXX_COMPILER ${VORN_TARGET_TRIPLE}-g++)
set (CMAKE_AR           /usr/bin/${VORN_TARGET_TRIPLE}-gcc-ar CACHE FILEPATH "Archiver that understands LTO objects")
set (CMAKE_RANLIB       /usr/bin/${VORN_TARGET_TRIPLE}-gcc-ranlib CACHE FILEPATH "Indexer that understands LTO objects")

# Headers and libraries of the target: the multiarch folders (/usr/include/aarch64-linux-gnu,
# /usr/lib/aarch64-linux-gnu), which CMake searches for CMAKE_LIBRARY_ARCHITECTURE, and the cross
# compiler's own sysroot. pkg-config reads the arm64 .pc files only.
set (CMAKE_LIBRARY_ARCHITECTURE ${VORN_TARGET_TRIPLE})
set (ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${VORN_TARGET_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
set (ENV{PKG_CONFIG_PATH} "")

# Programs run on arm64 through the emulator, with this machine's root as the arm64 system: the
# dynamic loader, the C library and every other library from the multiarch packages. (Not the
# cross compiler's sysroot, whose C library is another build of glibc: its loader with the
# multiarch C library hangs in dlopen, and the two must always be one build.)
find_program (VORN_QEMU_AARCH64 qemu-aarch64)
if (VORN_QEMU_AARCH64)
    set (CMAKE_CROSSCOMPILING_EMULATOR "${VORN_QEMU_AARCH64};-L;/")
endif()

include ("${CMAKE_CURRENT_LIST_DIR}/../modules/CompilerCache.cmake")
