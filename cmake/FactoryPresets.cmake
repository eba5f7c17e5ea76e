# The factory presets, made at build time by the built plug-in from the one table of them,
# source/shell/FactoryPresets.h (tools/presets/PresetWriter.cpp says how):
#
#   presets/vst3/NAME.vstpreset   for the VST3 hosts' preset lists (the release installs them in
#                                 the shared factory preset folders)
#   presets/lv2/                  the LV2 presets, which go into the LV2 bundle itself
#
# The .vstpreset files are written with the VST3 SDK's own PresetFile code, from the SDK 3.7.14
# sources beside the checkout (../shared/vst3sdk/vst3sdk-3.7.14.tar.xz, or the archive
# VORN_VST3SDK_ARCHIVE names), unpacked into the build folder. Without the archive no presets are
# made, and configuring says so; the tests that check them then say so and skip.
#
# Target VornTevranStereo_Presets (part of "all"): the presets written, and put into the LV2 bundle.

set (VORN_VST3SDK_ARCHIVE "${PROJECT_SOURCE_DIR}/../shared/vst3sdk/vst3sdk-3.7.14.tar.xz"
     CACHE FILEPATH "The VST3 SDK source archive whose PresetFile code writes the factory presets")

set (VORN_PRESETS_DIR "${CMAKE_BINARY_DIR}/presets")
set (vorn_sdk "${CMAKE_BINARY_DIR}/vst3sdk")

if (NOT EXISTS "${vorn_sdk}/public.sdk/source/vst/vstpresetfile.cpp")
    if (NOT EXISTS "${VORN_VST3SDK_ARCHIVE}")
        message (WARNING "No VST3 SDK archive at ${VORN_VST3SDK_ARCHIVE} (VORN_VST3SDK_ARCHIVE): the factory presets are not made in this build")
        add_custom_target (VornTevranStereo_Presets
            COMMAND "${CMAKE_COMMAND}" -E echo "No factory presets in this build: no VST3 SDK archive at ${VORN_VST3SDK_ARCHIVE}")
        return()
    endif()
    message (STATUS "Unpacking the VST3 SDK for the preset writer from ${VORN_VST3SDK_ARCHIVE}")
    file (ARCHIVE_EXTRACT INPUT "${VORN_VST3SDK_ARCHIVE}" DESTINATION "${CMAKE_BINARY_DIR}/vst3sdk-unpacked"
          PATTERNS "*/pluginterfaces/*" "*/base/*" "*/public.sdk/source/common/*" "*/public.sdk/source/vst/vstpresetfile*"
                   "*/public.sdk/source/vst/vstinitiids.cpp")
    file (GLOB unpacked_root "${CMAKE_BINARY_DIR}/vst3sdk-unpacked/*")
    file (RENAME "${unpacked_root}" "${vorn_sdk}")
    file (REMOVE_RECURSE "${CMAKE_BINARY_DIR}/vst3sdk-unpacked")
endif()

add_executable (vorn_preset_writer
    tools/presets/PresetWriter.cpp
    tools/modulehost/ModuleHost.cpp
    "${vorn_sdk}/pluginterfaces/base/funknown.cpp"
    "${vorn_sdk}/pluginterfaces/base/coreiids.cpp"
    "${vorn_sdk}/public.sdk/source/vst/vstinitiids.cpp"
    "${vorn_sdk}/public.sdk/source/common/memorystream.cpp"
    "${vorn_sdk}/public.sdk/source/vst/vstpresetfile.cpp")
# PresetFile needs the SDK's base library.
file (GLOB vorn_sdk_base_sources "${vorn_sdk}/base/source/*.cpp" "${vorn_sdk}/base/thread/source/*.cpp")
target_sources (vorn_preset_writer PRIVATE ${vorn_sdk_base_sources})
find_package (Threads REQUIRED)
target_link_libraries (vorn_preset_writer PRIVATE Threads::Threads)

# The SDK's headers are someone else's: no warnings asked of them.
target_include_directories (vorn_preset_writer SYSTEM PRIVATE "${vorn_sdk}")
target_include_directories (vorn_preset_writer PRIVATE "${PROJECT_SOURCE_DIR}/source" "${PROJECT_SOURCE_DIR}/tools/modulehost")
# juce_core of its own: the host tools' JUCE carries JUCE's copy of the VST3 SDK on its include
# path, which must not meet the SDK whose PresetFile writes the presets.
target_compile_definitions (vorn_preset_writer PRIVATE JUCE_STANDALONE_APPLICATION=1 JUCE_USE_CURL=0 JUCE_WEB_BROWSER=0)
target_link_libraries (vorn_preset_writer PRIVATE juce::juce_core juce::juce_recommended_config_flags ${CMAKE_DL_LIBS})
set_source_files_properties (tools/presets/PresetWriter.cpp tools/modulehost/ModuleHost.cpp
    TARGET_DIRECTORY vorn_preset_writer PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Werror")
get_target_property (vorn_writer_sources vorn_preset_writer SOURCES)
list (FILTER vorn_writer_sources INCLUDE REGEX "^${vorn_sdk}/")
set_source_files_properties (${vorn_writer_sources} TARGET_DIRECTORY vorn_preset_writer PROPERTIES COMPILE_OPTIONS "-w")

add_custom_command (OUTPUT "${VORN_PRESETS_DIR}/written.stamp"
    COMMAND vorn_preset_writer "$<TARGET_FILE:VornTevranStereo_VST3>" "${VORN_LV2_URI}" "${VORN_PRESETS_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${VORN_PRESETS_DIR}/written.stamp"
    DEPENDS vorn_preset_writer VornTevranStereo_VST3 "$<TARGET_FILE:VornTevranStereo_VST3>"
    COMMENT "Writing the factory presets through the built plug-in"
    VERBATIM)

set (vorn_preset_outputs "${VORN_PRESETS_DIR}/written.stamp")

if (TARGET VornTevranStereo_LV2)
    add_custom_command (OUTPUT "${VORN_PRESETS_DIR}/lv2-bundle.stamp"
        COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=${VORN_LV2_BUNDLE}" "-DPRESETS=${VORN_PRESETS_DIR}/lv2"
                -P "${PROJECT_SOURCE_DIR}/cmake/InstallLv2Presets.cmake"
        COMMAND "${CMAKE_COMMAND}" -E touch "${VORN_PRESETS_DIR}/lv2-bundle.stamp"
        DEPENDS "${VORN_PRESETS_DIR}/written.stamp" VornTevranStereo_LV2 "$<TARGET_FILE:VornTevranStereo_LV2>"
                "${PROJECT_SOURCE_DIR}/cmake/InstallLv2Presets.cmake"
        COMMENT "Putting the factory presets into the LV2 bundle"
        VERBATIM)
    list (APPEND vorn_preset_outputs "${VORN_PRESETS_DIR}/lv2-bundle.stamp")
endif()

add_custom_target (VornTevranStereo_Presets ALL DEPENDS ${vorn_preset_outputs})
