; The Windows installer of VORN Tevran Stereo. The release build makes it with Debian's NSIS
; (cmake/scripts/MakeInstaller.cmake, target VornTevranStereo_Installer), as:
;
;   makensis -DVERSION=0.3.1 -DBUNDLE_DIR=".../VORN Tevran Stereo.vst3" -DLICENSE_FILE=.../LICENSE
;            -DOUTPUT_FILE=.../setup.exe packaging/windows/installer.nsi
;
; It puts the VST3 bundle folder into the shared 64-bit VST3 folder, where every host looks
; (C:\Program Files\Common Files\VST3), the factory presets into the shared preset folder of
; VST3 hosts (C:\ProgramData\VST3 Presets\VORN Audio Lab\VORN Tevran Stereo), and an
; uninstaller with the licence into C:\Program Files\VORN Audio Lab\VORN Tevran Stereo,
; registered under "Apps & features". "setup.exe /S" installs silently, "uninstall.exe /S" removes
; silently.
;
; -DMANUAL=NAME names the user's manual (NAME.html and .pdf). With -DMANUAL_DIR=FOLDER, the manual in FOLDER
; goes beside the uninstaller, with the Start menu entry "VORN Tevran Stereo Manual" (for all
; users), which opens the HTML page; the uninstaller removes both.
;
; With -DPRESETS=FILE, FILE is an NSIS header that the release build writes from the preset files
; it ships: the macros InstallFactoryPresets and RemoveFactoryPresets, which name every file, so
; that the uninstaller removes those files and nothing else of that folder (it is shared with the
; presets users save themselves).
;
; The installer is a 64-bit program, like the plug-in it carries: 32-bit Windows refuses to start
; it, and everything it writes goes into the 64-bit views of the file system and the registry.
;
; With -DSIGN_COMMAND=COMMAND, COMMAND is run on the uninstaller and on the installer as each is
; written, with the file's path as its last argument, and must sign it in place (the release build
; passes cmake/scripts/Sign.cmake when the vendor's certificate is named).

Target amd64-unicode

!macro Require NAME
  !ifndef ${NAME}
    !error "${NAME} must be defined on makensis's command line (see cmake/scripts/MakeInstaller.cmake)"
  !endif
!macroend
!insertmacro Require VERSION
!insertmacro Require BUNDLE_DIR
!insertmacro Require LICENSE_FILE
!insertmacro Require OUTPUT_FILE
!insertmacro Require MANUAL

!define PRODUCT "VORN Tevran Stereo"
!define PUBLISHER "VORN Audio Lab"
!define BUNDLE "VORN Tevran Stereo.vst3"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VORN Tevran Stereo"
; With the shell folders of all users, $APPDATA is C:\ProgramData.
!define PRESETS_FOLDER "$APPDATA\VST3 Presets\${PUBLISHER}\${PRODUCT}"
!define MANUAL_LINK "$SMPROGRAMS\${PRODUCT} Manual.lnk"

!include "MUI2.nsh"
!include "FileFunc.nsh"

!ifdef SIGN_COMMAND
  ; The uninstaller is signed before the installer takes it in, so that the copy the installer
  ; writes on the user's machine carries the signature too; the installer is signed last.
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTPUT_FILE}"
; Writing into Program Files and HKLM needs an administrator.
RequestExecutionLevel admin
SetCompressor /SOLID lzma
; The uninstaller's folder; the plug-in itself goes to the fixed VST3 folder, not chosen here.
InstallDir "$PROGRAMFILES64\${PUBLISHER}\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PUBLISHER}"

; The installer's own version information, as Explorer shows it.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} installer (VST3, 64-bit)"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}, GNU General Public License version 3"

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs the VST3 plug-in ${PRODUCT} ${VERSION} by ${PUBLISHER} for 64-bit Windows into$\r$\n$\r$\n$COMMONFILES64\VST3$\r$\n$\r$\nwhere every VST3 host finds it. An earlier copy of it is replaced.$\r$\n$\r$\nClose your hosts before you go on."
!insertmacro MUI_PAGE_WELCOME
!define MUI_LICENSEPAGE_TEXT_TOP "${PRODUCT} is free software under the GNU General Public License, version 3."
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${PRODUCT} is installed. Let your host rescan its plug-ins to find it."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; A 64-bit installer already works in the 64-bit registry view; said here so that no change of
; target can move the entry into the 32-bit one unnoticed. The shell folders are those of all
; users, so that $APPDATA is C:\ProgramData, where the shared presets go.
Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

!ifdef PRESETS
  !include "${PRESETS}"
!else
  !macro InstallFactoryPresets
  !macroend
  !macro RemoveFactoryPresets
  !macroend
!endif

; The bundle folder's attributes as the installer set them (see below) taken off again, so that
; the folder and its desktop.ini can be removed.
!macro ClearBundleAttributes
  IfFileExists "$COMMONFILES64\VST3\${BUNDLE}\*.*" 0 +3
    SetFileAttributes "$COMMONFILES64\VST3\${BUNDLE}" NORMAL
    SetFileAttributes "$COMMONFILES64\VST3\${BUNDLE}\desktop.ini" NORMAL
!macroend

Section "Install"
  ; An earlier copy goes first, so that no file of it stays behind in the new one. Only our own
  ; bundle folder: the VST3 folder is shared with every other plug-in.
  !insertmacro ClearBundleAttributes
  RMDir /r "$COMMONFILES64\VST3\${BUNDLE}"
  SetOutPath "$COMMONFILES64\VST3"
  File /r "${BUNDLE_DIR}"
  ; Explorer shows the bundle folder with its own icon (Plugin.ico, named by desktop.ini) only when
  ; desktop.ini is a hidden system file and the folder is marked read-only, which for a folder
  ; only means "customised": files in it can still be changed.
  SetFileAttributes "$COMMONFILES64\VST3\${BUNDLE}\desktop.ini" HIDDEN|SYSTEM
  SetFileAttributes "$COMMONFILES64\VST3\${BUNDLE}" READONLY

  ; The factory presets, beside any presets the folder holds already.
  !insertmacro InstallFactoryPresets

  SetOutPath "$INSTDIR"
  File "/oname=LICENSE.txt" "${LICENSE_FILE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
!ifdef MANUAL_DIR
  File "${MANUAL_DIR}/${MANUAL}.html"
  File "${MANUAL_DIR}/${MANUAL}.pdf"
  CreateShortCut "${MANUAL_LINK}" "$INSTDIR\${MANUAL}.html" "" "" "" SW_SHOWNORMAL "" "${PRODUCT} ${VERSION}: the user's manual"
!endif

  ${GetSize} "$COMMONFILES64\VST3\${BUNDLE}" "/S=0K" $0 $1 $2
  ${GetSize} "$INSTDIR" "/S=0K" $3 $1 $2
  IntOp $0 $0 + $3

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$COMMONFILES64\VST3\${BUNDLE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Our bundle folder, our own folder and our entry; the shared VST3 folder and everything else
  ; in it stay. RMDir without /r removes a folder only when it is empty.
  !insertmacro ClearBundleAttributes
  RMDir /r "$COMMONFILES64\VST3\${BUNDLE}"
  ; Our preset files by name; the folder only when nothing else is left in it.
  !insertmacro RemoveFactoryPresets
  Delete "${MANUAL_LINK}"
  Delete "$INSTDIR\${MANUAL}.html"
  Delete "$INSTDIR\${MANUAL}.pdf"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\${PUBLISHER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
