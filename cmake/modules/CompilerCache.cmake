# Every compile of the project goes through Debian's ccache when it is installed
# (scripts/install-dependencies.sh installs it): the plug-in's builds, the Windows and arm64
# cross-builds and the Windows build's libraries, the sanitizer builds and the host tools. A build
# with the same sources and flags as an earlier one (a second CI run, another clone) takes its
# objects from the cache instead of compiling them again.
#
# The cache lives outside the repository, in ccache's own folder (~/.cache/ccache, or CCACHE_DIR),
# and is kept below VORN_CCACHE_SIZE. Paths inside the repository are hashed relative to the build
# folder, so that build folders side by side and clones in other places share their objects. To build without it: CCACHE_DISABLE=1 in the environment (every
# script passes it on), or -DVORN_USE_CCACHE=OFF when configuring by hand.
#
# Included by the top-level CMakeLists.txt and the toolchain files of the cross-builds.

include_guard (GLOBAL)

option (VORN_USE_CCACHE "Compile through ccache when it is installed" ON)
set (VORN_CCACHE_SIZE "12G" CACHE STRING "The largest size of the compiler cache (ccache's max_size)")

if (VORN_USE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_C_COMPILER_LAUNCHER)
    find_program (VORN_CCACHE_PROGRAM ccache)
    if (VORN_CCACHE_PROGRAM)
        get_filename_component (vorn_repository_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
        # The launcher is one program, a script in the build folder that sets ccache's options.
        # The fuzzing build's coverage ignore list is named by an absolute path, which ccache does
        # not make relative: the option is left out of the hash (CMakeLists.txt puts the list's
        # contents into a definition instead).
        # time_macros: JUCE's juce_core stamps its compilation time into Time::getCompilationDate
        # (__DATE__, __TIME__), which ccache would otherwise never cache; the plug-in does not
        # read that time, and a cached juce_core keeps the time of its first compile.
        # hash_dir is off: the sanitizer builds carry debug information, whose compile folder
        # would otherwise keep a second clone from the first clone's objects (an object from
        # another clone names that clone's folder in its debug information, which only a
        # debugger reads).
        set (vorn_launcher "${CMAKE_BINARY_DIR}/vorn-ccache")
        file (WRITE "${vorn_launcher}"
            "#!/bin/sh\n"
            "CCACHE_BASEDIR='${vorn_repository_root}' CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE='${VORN_CCACHE_SIZE}'\n"
            "CCACHE_IGNOREOPTIONS='-fsanitize-coverage-ignorelist=*' CCACHE_SLOPPINESS=time_macros\n"
            "export CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_MAXSIZE CCACHE_IGNOREOPTIONS CCACHE_SLOPPINESS\n"
            "exec '${VORN_CCACHE_PROGRAM}' \"$@\"\n")
        file (CHMOD "${vorn_launcher}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        set (CMAKE_C_COMPILER_LAUNCHER "${vorn_launcher}")
        set (CMAKE_CXX_COMPILER_LAUNCHER "${vorn_launcher}")
        unset (vorn_launcher)
        unset (vorn_repository_root)
    endif()
endif()
