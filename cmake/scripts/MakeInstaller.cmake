# Makes the Windows installer with the project's NSIS script (packaging/windows/installer.nsi) and
# the values CMake knows (cmake -P, run by the target VornTevranStereo_Installer):
#
#   cmake -DMAKENSIS=... -DVERSION=... -DBUNDLE=shipped.vst3 -DPRESETS=folder -DMANUAL_DIR=folder -DMANUAL_NAME=name
#         -DLICENSE=... -DSCRIPT=installer.nsi -DSTAGE=folder -DOUTPUT=setup.exe -DSIGN_SCRIPT=...
#         -P cmake/scripts/MakeInstaller.cmake
#
# NSIS keeps each file's time with it: every file it takes in is staged with the commit's time
# (SOURCE_DATE_EPOCH), so that the installer of the same modules is the same bytes (unless it is
# signed: a signature holds the time it was made). When the environment names the vendor's
# certificate, NSIS signs the uninstaller (before the installer takes it in, so that the copy the
# installer writes on the user's machine carries the signature) and the installer itself.

foreach (setting MAKENSIS VERSION BUNDLE PRESETS MANUAL_DIR MANUAL_NAME LICENSE SCRIPT STAGE OUTPUT SIGN_SCRIPT)
    if (NOT DEFINED ${setting})
        message (FATAL_ERROR "MakeInstaller.cmake: ${setting} is not set")
    endif()
endforeach()

if (NOT EXISTS "${MAKENSIS}")
    message (FATAL_ERROR "MakeInstaller.cmake: NSIS's makensis is not installed (apt-get install -y nsis; scripts/release.sh installs it)")
endif()

get_filename_component (bundle_name "${BUNDLE}" NAME)
file (REMOVE_RECURSE "${STAGE}")
file (MAKE_DIRECTORY "${STAGE}/Presets" "${STAGE}/manual")
file (COPY "${BUNDLE}" DESTINATION "${STAGE}")
file (GLOB presets "${PRESETS}/*.vstpreset")
file (COPY ${presets} DESTINATION "${STAGE}/Presets")
file (COPY "${MANUAL_DIR}/${MANUAL_NAME}.html" "${MANUAL_DIR}/${MANUAL_NAME}.pdf" DESTINATION "${STAGE}/manual")
file (COPY "${LICENSE}" DESTINATION "${STAGE}")

# The installer names each preset file, so that its uninstaller removes exactly those: NSIS macros
# written from the files shipped. ($ is NSIS's variable sign, doubled to stand for itself.)
file (GLOB staged_presets "${STAGE}/Presets/*.vstpreset")
set (nsh "; Written by cmake/scripts/MakeInstaller.cmake from the factory preset files it ships.\n!macro InstallFactoryPresets\n  SetOutPath \"\${PRESETS_FOLDER}\"\n")
foreach (preset IN LISTS staged_presets)
    string (REPLACE "$" "$$" path "${preset}")
    string (APPEND nsh "  File \"${path}\"\n")
endforeach()
string (APPEND nsh "!macroend\n!macro RemoveFactoryPresets\n")
foreach (preset IN LISTS staged_presets)
    get_filename_component (name "${preset}" NAME)
    string (REPLACE "$" "$$" name "${name}")
    string (APPEND nsh "  Delete \"\${PRESETS_FOLDER}\\${name}\"\n")
endforeach()
string (APPEND nsh "  RMDir \"\${PRESETS_FOLDER}\"\n  RMDir \"$APPDATA\\VST3 Presets\\\${PUBLISHER}\"\n!macroend\n")
file (WRITE "${STAGE}/presets.nsh" "${nsh}")

# Every file the installer takes in carries the commit's time.
if (DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process (COMMAND find "${STAGE}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} + RESULT_VARIABLE status)
    if (NOT status EQUAL 0)
        message (FATAL_ERROR "MakeInstaller.cmake: cannot give the staged files the commit's time")
    endif()
endif()

set (sign "")
if (DEFINED ENV{VORN_SIGN_PKCS12} AND NOT "$ENV{VORN_SIGN_PKCS12}" STREQUAL "")
    # NSIS appends the file to sign, quoted, after these words.
    set (sign "-DSIGN_COMMAND=\"${CMAKE_COMMAND}\" -DKIND=authenticode -P \"${SIGN_SCRIPT}\" --")
endif()

get_filename_component (output_dir "${OUTPUT}" DIRECTORY)
file (MAKE_DIRECTORY "${output_dir}")
file (REMOVE "${OUTPUT}")
execute_process (
    COMMAND "${MAKENSIS}" -V2 -INPUTCHARSET UTF8 "-DVERSION=${VERSION}" "-DBUNDLE_DIR=${STAGE}/${bundle_name}"
            "-DLICENSE_FILE=${STAGE}/LICENSE" "-DPRESETS=${STAGE}/presets.nsh" "-DMANUAL_DIR=${STAGE}/manual" "-DMANUAL=${MANUAL_NAME}"
            "-DOUTPUT_FILE=${OUTPUT}" ${sign} "${SCRIPT}"
    RESULT_VARIABLE status)
if (NOT status EQUAL 0)
    file (REMOVE "${OUTPUT}")
    message (FATAL_ERROR "MakeInstaller.cmake: makensis failed (${status})")
endif()
