# The user's manual, made from docs/ and from the plug-in this build made (tools/manual says how):
#
#   manual/VORN-Tevran-Stereo-Manual.html   one page, its pictures and stylesheet inside
#   manual/VORN-Tevran-Stereo-Manual.pdf    the same, printed on A4 by headless Chromium
#
# Target VornTevranStereo_Manual (not part of "all": it needs cmark-gfm, Chromium and a display for
# the window's pictures, which scripts/install-dependencies.sh manual installs and the scripts
# give it). Included where the build has the tools and the factory presets.

include ("${CMAKE_CURRENT_LIST_DIR}/ArtefactNames.cmake")

set (VORN_MANUAL_DIR "${CMAKE_BINARY_DIR}/manual")
set (VORN_MANUAL_FILES "${VORN_MANUAL_DIR}/${vorn_manual_name}.html" "${VORN_MANUAL_DIR}/${vorn_manual_name}.pdf")

find_program (VORN_PYTHON python3 HINTS /usr/bin REQUIRED)
add_custom_command (OUTPUT ${VORN_MANUAL_FILES}
    COMMAND "${VORN_PYTHON}" "${PROJECT_SOURCE_DIR}/tools/manual/make_manual.py"
            --render "$<TARGET_FILE:tevran-render>" --plugin "${VORN_VST3_BUNDLE}" --presets "${VORN_PRESETS_DIR}"
            --source "${PROJECT_SOURCE_DIR}/docs" --output "${VORN_MANUAL_DIR}" --name "${vorn_manual_name}"
    DEPENDS tevran-render VornTevranStereo_Presets "${VORN_PRESETS_DIR}/written.stamp"
            "${PROJECT_SOURCE_DIR}/tools/manual/make_manual.py" "${PROJECT_SOURCE_DIR}/docs/manual.md" "${PROJECT_SOURCE_DIR}/docs/manual.css"
    COMMENT "Making the user's manual from docs/ and the built plug-in"
    VERBATIM)
add_custom_target (VornTevranStereo_Manual DEPENDS ${VORN_MANUAL_FILES})
