# JUCE, the framework the plug-in is built on: which one, from where, and the one fix the build
# makes to it. Included once, by the top-level CMakeLists.txt.
#
# Every build for Linux (the plug-in, the tests and tools, the sanitizer and fuzzing builds, the
# benchmark, the manual and the release) uses JUCE 8.0.12, the framework the Linux modules ship
# with. It comes as a source archive, by default the one beside this checkout, which is checked
# against its SHA-256 before anything of it is unpacked, then unpacked into the build folder
# (_deps/juce-src) by FetchContent:
#
#   -DVORN_JUCE_ARCHIVE=/path/to/JUCE-8.0.12.tar.xz    another copy of the archive
#   -DFETCHCONTENT_SOURCE_DIR_JUCE=/path/to/JUCE       an unpacked JUCE 8.0.12 tree instead
#
# The Windows cross-build uses Debian's JUCE 7.0.5 (juce-modules-source): JUCE 8 refuses to be
# built with MinGW ("MinGW is not supported" in juce_TargetPlatform.h).
#
# Sets VORN_JUCE_VERSION (for example 8.0.12), VORN_JUCE_MAJOR_VERSION and VORN_VST3_SDK_DIR (the
# VST3 SDK that JUCE carries, whose interfaces the module host and the module tests use).

include_guard (GLOBAL)
include (FetchContent)

if (CMAKE_SYSTEM_NAME STREQUAL "Windows")
    # NO_CMAKE_FIND_ROOT_PATH: JUCE's CMake package is the build machine's, outside the target's
    # sysroot (the toolchain file names its folder).
    find_package (JUCE 7.0.5 EXACT CONFIG QUIET NO_CMAKE_FIND_ROOT_PATH)
    if (NOT JUCE_FOUND)
        message (FATAL_ERROR "The Windows build needs Debian's JUCE 7.0.5: apt-get install -y juce-modules-source")
    endif()
    set (vorn_expected_major 7)
else()
    set (VORN_JUCE_ARCHIVE "${PROJECT_SOURCE_DIR}/../shared/juce/JUCE-8.0.12.tar.xz"
         CACHE FILEPATH "The JUCE 8.0.12 source archive (JUCE-8.0.12.tar.xz)")
    set (vorn_juce_sha256 4efa01f2bb886c368c9f3320f30d8505945fce3eff118498d451facea05d560a)

    # An archive that is missing or not the one expected stops the configure before anything is
    # unpacked, with a message that says what to do (on one line: CMake leaves an indented message
    # as it is).
    if (NOT FETCHCONTENT_SOURCE_DIR_JUCE)
        get_filename_component (VORN_JUCE_ARCHIVE "${VORN_JUCE_ARCHIVE}" ABSOLUTE)
        if (NOT EXISTS "${VORN_JUCE_ARCHIVE}")
            message (FATAL_ERROR " JUCE 8.0.12 is expected at ${VORN_JUCE_ARCHIVE}: point -DVORN_JUCE_ARCHIVE=... at a copy of JUCE-8.0.12.tar.xz, or -DFETCHCONTENT_SOURCE_DIR_JUCE=... at an unpacked JUCE 8.0.12 tree")
        endif()
        file (SHA256 "${VORN_JUCE_ARCHIVE}" vorn_archive_sha256)
        if (NOT vorn_archive_sha256 STREQUAL vorn_juce_sha256)
            message (FATAL_ERROR " ${VORN_JUCE_ARCHIVE} is not the JUCE 8.0.12 archive: its SHA-256 is ${vorn_archive_sha256}, expected ${vorn_juce_sha256}; nothing was unpacked")
        endif()
    endif()

    FetchContent_Declare (juce
        URL "${VORN_JUCE_ARCHIVE}"
        URL_HASH SHA256=${vorn_juce_sha256}
        DOWNLOAD_EXTRACT_TIMESTAMP ON)

    # JUCE builds its helper tool while it is configured, with a build command that names no
    # parallelism: it is told through the environment to use every core.
    if (NOT DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
        cmake_host_system_information (RESULT vorn_cores QUERY NUMBER_OF_LOGICAL_CORES)
        set (ENV{CMAKE_BUILD_PARALLEL_LEVEL} ${vorn_cores})
    endif()

    # Populated and added by hand rather than with FetchContent_MakeAvailable, so that JUCE's own
    # targets stay out of "all" (CMake 3.25 has no EXCLUDE_FROM_ALL for FetchContent).
    FetchContent_GetProperties (juce)
    if (NOT juce_POPULATED)
        FetchContent_Populate (juce)
    endif()
    add_subdirectory ("${juce_SOURCE_DIR}" "${juce_BINARY_DIR}" EXCLUDE_FROM_ALL)
    set (vorn_expected_major 8)
endif()

# The version of the tree in use, read from the tree itself.
file (STRINGS "${JUCE_MODULES_DIR}/juce_core/system/juce_StandardHeader.h" vorn_version_lines
      REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) ")
string (REGEX MATCHALL "[0-9]+" vorn_version_numbers "${vorn_version_lines}")
string (REPLACE ";" "." VORN_JUCE_VERSION "${vorn_version_numbers}")
list (GET vorn_version_numbers 0 VORN_JUCE_MAJOR_VERSION)
if (NOT VORN_JUCE_MAJOR_VERSION EQUAL vorn_expected_major)
    message (FATAL_ERROR "Expected JUCE ${vorn_expected_major}, found JUCE ${VORN_JUCE_VERSION} at ${JUCE_MODULES_DIR}")
endif()
message (STATUS "Building against JUCE ${VORN_JUCE_VERSION} from ${JUCE_MODULES_DIR}")
# Kept in the cache too, so that a build folder says which JUCE it was built against.
set (VORN_JUCE_VERSION "${VORN_JUCE_VERSION}" CACHE INTERNAL "The JUCE this build folder is built against")

# JUCE 8.0.11 moved the VST3 SDK into juce_audio_processors_headless.
foreach (candidate juce_audio_processors_headless juce_audio_processors)
    if (EXISTS "${JUCE_MODULES_DIR}/${candidate}/format_types/VST3_SDK/pluginterfaces")
        set (VORN_VST3_SDK_DIR "${JUCE_MODULES_DIR}/${candidate}/format_types/VST3_SDK")
        break()
    endif()
endforeach()
if (NOT VORN_VST3_SDK_DIR)
    message (FATAL_ERROR "No VST3 SDK found in the JUCE tree at ${JUCE_MODULES_DIR}")
endif()

# vorn_patch_vst3_wrapper(): JUCE's VST3 wrapper trusts the trailer of its own that it keeps behind
# a saved state; a damaged or hostile project file could take the host down through it (see the
# patch files in cmake/patches/ for what and why). Every target that takes JUCE's VST3 client
# compiles a copy of the wrapper in the build folder with the patch applied. A patch that no longer
# applies stops the configure: the fix must never quietly disappear.
function (vorn_patch_vst3_wrapper)
    set (patch_file "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/juce-${VORN_JUCE_VERSION}-vst3-wrapper.patch")
    if (NOT EXISTS "${patch_file}")
        message (FATAL_ERROR "No patch of JUCE's VST3 wrapper for JUCE ${VORN_JUCE_VERSION} (expected ${patch_file})")
    endif()
    find_program (VORN_PATCH_PROGRAM patch REQUIRED)

    set (client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set (client_source "${client_dir}/juce_audio_plugin_client_VST3.cpp")
    set (copy_dir "${CMAKE_BINARY_DIR}/juce-vst3-wrapper")

    # JUCE 7's client file includes the wrapper from VST3/, which includes "../utility/..."
    # headers: the client is copied as it is, beside the patched wrapper in a VST3/ folder, and the
    # wrapper's own folder goes on the include path for those headers. In JUCE 8 the client file is
    # the wrapper.
    if (EXISTS "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
        set (wrapper_source "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
        set (patched_wrapper "${copy_dir}/VST3/juce_VST3_Wrapper.cpp")
        configure_file ("${client_source}" "${copy_dir}/juce_audio_plugin_client_VST3.cpp" COPYONLY)
        set_property (TARGET juce_audio_plugin_client_VST3 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${client_dir}/VST3")
    else()
        set (wrapper_source "${client_source}")
        set (patched_wrapper "${copy_dir}/juce_audio_plugin_client_VST3.cpp")
    endif()

    # Patched into a scratch file and copied only when it changed, so that the wrapper is not
    # compiled again at every configure.
    set (scratch "${copy_dir}/patched.tmp")
    file (MAKE_DIRECTORY "${copy_dir}")
    execute_process (
        COMMAND "${VORN_PATCH_PROGRAM}" --batch --silent --fuzz=0 --no-backup-if-mismatch --reject-file=-
                "--input=${patch_file}" "--output=${scratch}" "${wrapper_source}"
        RESULT_VARIABLE status
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if (NOT status EQUAL 0)
        file (REMOVE "${scratch}")
        message (FATAL_ERROR "${patch_file} no longer applies to ${wrapper_source}:\n${output}")
    endif()
    configure_file ("${scratch}" "${patched_wrapper}" COPYONLY)
    file (REMOVE "${scratch}")

    get_target_property (sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    set (replaced_sources "")
    foreach (source IN LISTS sources)
        if (source STREQUAL client_source)
            set (source "${copy_dir}/juce_audio_plugin_client_VST3.cpp")
        endif()
        list (APPEND replaced_sources "${source}")
    endforeach()
    set_target_properties (juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${replaced_sources}")
endfunction()
