# The factory presets, made at build time by the built plug-in from the one table of them,
# source/parameters/FactoryPresets.h (tools/presets/PresetWriter.cpp says how):
#
#   presets/vst3/NAME.vstpreset   for the VST3 hosts' preset lists (the release installs them in
#                                 the shared factory preset folders)
#   presets/lv2/                  the LV2 presets, which go into the LV2 bundle itself
#
# The .vstpreset files are written with the VST3 SDK's own PresetFile code, through the module
# host (tools/modulehost), which compiles the SDK that JUCE carries.
#
# Target VornTevranStereo_Presets (part of "all"): the presets written, and put into the LV2 bundle.

set (VORN_PRESETS_DIR "${CMAKE_BINARY_DIR}/presets")

add_executable (vorn_preset_writer tools/presets/PresetWriter.cpp)
target_include_directories (vorn_preset_writer PRIVATE "${PROJECT_SOURCE_DIR}/source")
target_compile_options (vorn_preset_writer PRIVATE -Wall -Wextra -Werror)
# A juce_core of its own, with the settings of a program rather than of the plug-in.
target_compile_definitions (vorn_preset_writer PRIVATE JUCE_STANDALONE_APPLICATION=1 JUCE_USE_CURL=0 JUCE_WEB_BROWSER=0)
target_link_libraries (vorn_preset_writer PRIVATE vorn_module_host juce::juce_core juce::juce_recommended_config_flags)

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
                -P "${PROJECT_SOURCE_DIR}/cmake/scripts/InstallLv2Presets.cmake"
        COMMAND "${CMAKE_COMMAND}" -E touch "${VORN_PRESETS_DIR}/lv2-bundle.stamp"
        DEPENDS "${VORN_PRESETS_DIR}/written.stamp" VornTevranStereo_LV2 "$<TARGET_FILE:VornTevranStereo_LV2>"
                "${PROJECT_SOURCE_DIR}/cmake/scripts/InstallLv2Presets.cmake"
        COMMENT "Putting the factory presets into the LV2 bundle"
        VERBATIM)
    list (APPEND vorn_preset_outputs "${VORN_PRESETS_DIR}/lv2-bundle.stamp")
endif()

add_custom_target (VornTevranStereo_Presets ALL DEPENDS ${vorn_preset_outputs})
