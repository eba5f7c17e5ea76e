# Cross-builds the 64-bit Windows module on Debian with mingw-w64.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
#
# Debian's mingw-w64 comes in two thread models; the posix one gives std::thread and std::mutex,
# which JUCE's message and audio code relies on. Windows programs built here (the tests) run
# under Wine (cmake/modules/WindowsModule.cmake makes CTest's emulator).

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (VORN_MINGW_TRIPLE x86_64-w64-mingw32)

set (CMAKE_C_COMPILER   ${VORN_MINGW_TRIPLE}-gcc-posix)
set (CMAKE_CXX_COMPILER ${VORN_MINGW_TRIPLE}-g++-posix)
set (CMAKE_RC_COMPILER  ${VORN_MINGW_TRIPLE}-windres)
set (CMAKE_AR           /usr/bin/${VORN_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "Archiver that understands LTO objects")
set (CMAKE_RANLIB       /usr/bin/${VORN_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "Indexer that understands LTO objects")

# Libraries and headers for the target come from the mingw-w64 sysroot; programs (juceaide, Wine)
# come from the build machine. JUCE's own CMake package is the build machine's (cmake/modules/Juce.cmake).
set (CMAKE_FIND_ROOT_PATH /usr/${VORN_MINGW_TRIPLE})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything built with this toolchain (the module, its libraries, the tests) compiles through
# the compiler cache.
include ("${CMAKE_CURRENT_LIST_DIR}/../modules/CompilerCache.cmake")
