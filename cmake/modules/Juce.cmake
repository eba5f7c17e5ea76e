# JUCE, the framework the plug-in is built on: which one, from where, and the fixes the build makes
# to it (its VST3 wrapper and buffer mapping, its LV2 client, its XML reader, its parameter state
# and its message manager's lock, each a patch in cmake/patches/). Included once, by the top-level CMakeLists.txt.
#
# Every build uses Debian's JUCE 7.0.5 (package juce-modules-source, CMake package JUCE): the
# Linux builds (the plug-in, the tests and tools, the sanitizer and fuzzing builds, the benchmark,
# the manual and the release), the arm64 cross-build and the Windows cross-build. The cross-builds
# take the build machine's CMake package and its juceaide, and compile the modules for their
# target. JUCE 8 is not used: Debian 12's archive carries none, and it refuses MinGW ("MinGW is not
# supported" in juce_TargetPlatform.h), which builds the shipped Windows module.
#
# Sets VORN_VST3_SDK_DIR (the VST3 SDK that JUCE carries, whose interfaces the module host and the
# module tests use) and, through the patch functions, VORN_PATCHED_JUCE_SOURCES.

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

# vorn_patched_copy (PATCH ORIGINAL COPY): COPY is ORIGINAL with PATCH applied by GNU patch, with no
# fuzz. A patch that no longer applies stops the configure: a fix must never quietly disappear. The
# copy is patched into a scratch file and replaced only when it changed, so that what includes it is
# not compiled again at every configure.
function (vorn_patched_copy patch_file original copy)
    find_program (VORN_PATCH_PROGRAM patch REQUIRED)
    # A changed patch configures the build again, which makes the copy anew.
    set_property (DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
    get_filename_component (copy_dir "${copy}" DIRECTORY)
    file (MAKE_DIRECTORY "${copy_dir}")
    set (scratch "${copy}.patched.tmp")
    execute_process (
        COMMAND "${VORN_PATCH_PROGRAM}" --batch --silent --fuzz=0 --no-backup-if-mismatch --reject-file=-
                "--input=${patch_file}" "--output=${scratch}" "${original}"
        RESULT_VARIABLE status
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if (NOT status EQUAL 0)
        file (REMOVE "${scratch}")
        message (FATAL_ERROR "${patch_file} no longer applies to ${original}:\n${output}")
    endif()
    configure_file ("${scratch}" "${copy}" COPYONLY)
    file (REMOVE "${scratch}")
endfunction()

# vorn_replace_interface_source (TARGET ORIGINAL COPY): a JUCE module target compiles COPY, in the
# build folder, where it compiled ORIGINAL.
function (vorn_replace_interface_source target original copy)
    get_target_property (sources ${target} INTERFACE_SOURCES)
    set (replaced "")
    foreach (source IN LISTS sources)
        if (source STREQUAL original)
            set (source "${copy}")
        endif()
        list (APPEND replaced "${source}")
    endforeach()
    if (replaced STREQUAL sources)
        message (FATAL_ERROR "${target} no longer compiles ${original}: the build's patched copy would not be used")
    endif()
    set_target_properties (${target} PROPERTIES INTERFACE_SOURCES "${replaced}")
endfunction()

# The unity files of JUCE's that the build compiles from its patched copies: compiled like JUCE's
# own (without warnings; the tools' copy at light optimisation).
set (VORN_PATCHED_JUCE_SOURCES "")

# vorn_patch_vst3_wrapper(): JUCE's VST3 wrapper trusts the trailer of its own that it keeps behind
# a saved state; a damaged or hostile project file could take the host down through it (see the
# patch file in cmake/patches/ for what and why). Every target that takes JUCE's VST3 client
# compiles a copy of the wrapper in the build folder with the patch applied.
function (vorn_patch_vst3_wrapper)
    # The client file includes the wrapper from VST3/, which includes "../utility/..." headers: the
    # client is copied as it is, beside the patched wrapper in a VST3/ folder, and the wrapper's own
    # folder goes on the include path for those headers.
    set (client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set (client_source "${client_dir}/juce_audio_plugin_client_VST3.cpp")
    set (copy_dir "${CMAKE_BINARY_DIR}/juce-vst3-wrapper")
    configure_file ("${client_source}" "${copy_dir}/juce_audio_plugin_client_VST3.cpp" COPYONLY)
    set_property (TARGET juce_audio_plugin_client_VST3 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${client_dir}/VST3")
    vorn_patched_copy ("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../patches/juce-${VORN_JUCE_VERSION}-vst3-wrapper.patch"
                       "${client_dir}/VST3/juce_VST3_Wrapper.cpp" "${copy_dir}/VST3/juce_VST3_Wrapper.cpp")
    # The buffer mapping the wrapper runs at every block, beside it, where the patched wrapper
    # includes it from.
    vorn_patched_copy ("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../patches/juce-${VORN_JUCE_VERSION}-vst3-common.patch"
                       "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h" "${copy_dir}/VST3/juce_VST3Common.h")
    vorn_replace_interface_source (juce_audio_plugin_client_VST3 "${client_source}" "${copy_dir}/juce_audio_plugin_client_VST3.cpp")
    set (VORN_PATCHED_JUCE_SOURCES ${VORN_PATCHED_JUCE_SOURCES} "${copy_dir}/juce_audio_plugin_client_VST3.cpp" PARENT_SCOPE)
endfunction()

# vorn_patch_lv2_client(): JUCE's LV2 client hands the plug-in parameter values that are not numbers
# (see the patch file). Every target that takes JUCE's LV2 client compiles a copy of it with the
# patch applied, beside the client file that includes it.
function (vorn_patch_lv2_client)
    if (NOT TARGET juce_audio_plugin_client_LV2)
        return()
    endif()
    set (client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set (client_source "${client_dir}/juce_audio_plugin_client_LV2.cpp")
    set (copy_dir "${CMAKE_BINARY_DIR}/juce-lv2-client")
    configure_file ("${client_source}" "${copy_dir}/juce_audio_plugin_client_LV2.cpp" COPYONLY)
    vorn_patched_copy ("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../patches/juce-${VORN_JUCE_VERSION}-lv2-client.patch"
                       "${client_dir}/LV2/juce_LV2_Client.cpp" "${copy_dir}/LV2/juce_LV2_Client.cpp")
    vorn_replace_interface_source (juce_audio_plugin_client_LV2 "${client_source}" "${copy_dir}/juce_audio_plugin_client_LV2.cpp")
    set (VORN_PATCHED_JUCE_SOURCES ${VORN_PATCHED_JUCE_SOURCES} "${copy_dir}/juce_audio_plugin_client_LV2.cpp" PARENT_SCOPE)
endfunction()

# vorn_patch_module_part (MODULE PART PATCH): JUCE's MODULE compiles PART (a path inside the
# module's folder) with cmake/patches/juce-<version>-PATCH.patch applied. A module is one unity file
# that includes its parts from beside itself: the unity file is copied as it is, beside the patched
# part, into the build folder, and the module's own folder goes on the include path for the other
# parts, so that everything but the patched part (every header among them) is the package's own.
# The patches, each with its reason in its header:
# - juce_core, xml/juce_XmlDocument.cpp ("xml-reader"): the reader recurses once per level of
#   nested elements, so a state nested deeply enough would exhaust the stack of the host's thread;
#   patched, it refuses a document nested deeper than 64 elements.
# - juce_audio_processors, utilities/juce_AudioProcessorValueTreeState.cpp ("value-tree-state"):
#   the parameter state started its timer, whose callback walks the table of parameters on the
#   message thread, before it had filled that table.
# - juce_events, messages/juce_MessageManager.cpp ("message-manager-lock"): a thread that took the
#   message manager's lock could destroy it while the message thread was still signalling it.
function (vorn_patch_module_part module part patch)
    set (module_dir "${JUCE_MODULES_DIR}/${module}")
    string (REPLACE "_" "-" copy_name "${module}")
    set (copy_dir "${CMAKE_BINARY_DIR}/${copy_name}")
    configure_file ("${module_dir}/${module}.cpp" "${copy_dir}/${module}.cpp" COPYONLY)
    vorn_patched_copy ("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../patches/juce-${VORN_JUCE_VERSION}-${patch}.patch"
                       "${module_dir}/${part}" "${copy_dir}/${part}")
    set_property (TARGET ${module} APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${module_dir}")
    vorn_replace_interface_source (${module} "${module_dir}/${module}.cpp" "${copy_dir}/${module}.cpp")
    set (VORN_PATCHED_JUCE_SOURCES ${VORN_PATCHED_JUCE_SOURCES} "${copy_dir}/${module}.cpp" PARENT_SCOPE)
endfunction()
