# JUCE, the framework the plug-in is built on: which one, from where, and the one fix the build
# makes to it. Included once, by the top-level CMakeLists.txt.
#
# Every build uses Debian's JUCE 7.0.5 (package juce-modules-source, CMake package JUCE): the
# Linux builds (the plug-in, the tests and tools, the sanitizer and fuzzing builds, the benchmark,
# the manual and the release), the arm64 cross-build and the Windows cross-build. The cross-builds
# take the build machine's CMake package and its juceaide, and compile the modules for their
# target. JUCE 8 is not used: Debian 12's archive carries none, and it refuses MinGW ("MinGW is not
# supported" in juce_TargetPlatform.h), which builds the shipped Windows module.
#
# Sets VORN_VST3_SDK_DIR (the VST3 SDK that JUCE carries, whose interfaces the module host and the
# module tests use).

include_guard (GLOBAL)

set (VORN_JUCE_VERSION 7.0.5)

# The package lives under the build machine's multiarch folder (/usr/lib/x86_64-linux-gnu/cmake),
# which a cross-build does not search by itself (nor inside its find root): name it.
find_package (JUCE ${VORN_JUCE_VERSION} EXACT CONFIG QUIET
              HINTS "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake" NO_CMAKE_FIND_ROOT_PATH)
if (NOT JUCE_FOUND)
    # On one line each (CMake leaves an indented message as it is).
    if (JUCE_CONSIDERED_VERSIONS)
        list (JOIN JUCE_CONSIDERED_VERSIONS ", " vorn_found_versions)
        message (FATAL_ERROR " This build needs JUCE ${VORN_JUCE_VERSION} (Debian's juce-modules-source); found JUCE ${vorn_found_versions} (${JUCE_CONSIDERED_CONFIGS})")
    endif()
    message (FATAL_ERROR " This build needs JUCE ${VORN_JUCE_VERSION}, Debian's package juce-modules-source: apt-get install -y juce-modules-source")
endif()
message (STATUS "Building against JUCE ${JUCE_VERSION} from ${JUCE_MODULES_DIR}")

set (VORN_VST3_SDK_DIR "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

# vorn_patch_vst3_wrapper(): JUCE's VST3 wrapper trusts the trailer of its own that it keeps behind
# a saved state; a damaged or hostile project file could take the host down through it (see the
# patch file in cmake/patches/ for what and why). Every target that takes JUCE's VST3 client
# compiles a copy of the wrapper in the build folder with the patch applied. A patch that no longer
# applies stops the configure: the fix must never quietly disappear.
function (vorn_patch_vst3_wrapper)
    set (patch_file "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../patches/juce-${VORN_JUCE_VERSION}-vst3-wrapper.patch")
    find_program (VORN_PATCH_PROGRAM patch REQUIRED)

    # The client file includes the wrapper from VST3/, which includes "../utility/..." headers: the
    # client is copied as it is, beside the patched wrapper in a VST3/ folder, and the wrapper's own
    # folder goes on the include path for those headers.
    set (client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set (client_source "${client_dir}/juce_audio_plugin_client_VST3.cpp")
    set (copy_dir "${CMAKE_BINARY_DIR}/juce-vst3-wrapper")
    set (wrapper_source "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    set (patched_wrapper "${copy_dir}/VST3/juce_VST3_Wrapper.cpp")
    configure_file ("${client_source}" "${copy_dir}/juce_audio_plugin_client_VST3.cpp" COPYONLY)
    set_property (TARGET juce_audio_plugin_client_VST3 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${client_dir}/VST3")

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
