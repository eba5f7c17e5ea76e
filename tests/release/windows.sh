#!/usr/bin/env bash
# The Windows artefacts under Wine, the way a user's Windows machine meets them. One step per call:
#
#   validator        Steinberg's validator (-e) on the zip's module
#   installer_is_64_bit  the installer is a 64-bit program (32-bit Windows refuses to start it)
#   reference        the Linux module's module tests write its renders, states and listings
#   install          a fresh 64-bit prefix; the installer runs silently; the bundle lands in
#                    C:\Program Files\Common Files\VST3, the presets in C:\ProgramData\VST3 Presets,
#                    the manual beside the uninstaller, identical to the zip's, with its Start
#                    menu entry
#   module_tests     the Windows module tests on the installed copy, with the presets the
#                    installer put in place, against the Linux module's results
#   linux_loads_its_states  the Linux module loads the states the installed copy saved
#   uninstall_entry  the "Apps & features" entry in the 64-bit registry, field by field
#   reinstall        installing over a (changed) earlier copy replaces it cleanly
#   uninstall        the quiet uninstaller removes our files, entry and Start menu entry and
#                    nothing else (another vendor's plug-in, a user's own preset in our preset
#                    folder)
#
# Environment (set by the CTest project): DIST_DIR, VERSION, WORK, WINDOWS_MODULE_TESTS,
# LINUX_MODULE_TESTS, WINDOWS_VALIDATOR.
set -euo pipefail

name="VORN Tevran Stereo"
setup="$DIST_DIR/VORN-Tevran-Stereo-$VERSION-windows-x64-setup.exe"
zip_dir="$WORK/unpacked/zip"
reference="$WORK/reference"

# Everything here is 64-bit Windows: no step needs a build machine that runs 32-bit programs.
export WINEPREFIX="$WORK/wine-prefix" WINEARCH=win64
wine64=/usr/lib/wine/wine64
vst3_folder="$WINEPREFIX/drive_c/Program Files/Common Files/VST3"
bundle="$vst3_folder/$name.vst3"
own_folder="$WINEPREFIX/drive_c/Program Files/VORN Audio Lab"
installed_module='C:\Program Files\Common Files\VST3\VORN Tevran Stereo.vst3\Contents\x86_64-win\VORN Tevran Stereo.vst3'
# The shared factory preset folder of VST3 hosts, for all users.
presets_folder="$WINEPREFIX/drive_c/ProgramData/VST3 Presets/VORN Audio Lab/$name"
installed_presets='C:\ProgramData\VST3 Presets\VORN Audio Lab\VORN Tevran Stereo'
# The manual's entry in the Start menu of all users.
manual_link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VORN Tevran Stereo Manual.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VORN Tevran Stereo'

source "$(dirname "$0")/common.sh"
silently() { "$@" >/dev/null 2>&1; }

fresh_prefix() {
    rm -rf "$WINEPREFIX"
    "$wine64" wineboot --init
    /usr/lib/wine/wineserver -w
}

pe_file() { python3 "$(dirname "$0")/pe_file.py" "$@"; }

# Runs a Windows program and waits until everything it started has ended (an NSIS uninstaller
# hands over to a copy of itself and returns at once). Prints the program's exit code.
run_windows() {
    local status=0
    "$wine64" "$@" || status=$?
    /usr/lib/wine/wineserver -w
    echo "$status"
}

# The value of one field of our uninstall entry in the given registry view (64 or 32), or nothing.
registry_value() {
    "$wine64" reg query "$uninstall_key" /v "$1" "/reg:$2" 2>/dev/null | tr -d '\r' \
        | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

has_entry() { "$wine64" reg query "$uninstall_key" "/reg:$1" >/dev/null 2>&1; }

# Whether a registry view answers at all, so that an entry missing from it says something.
windows_key='HKLM\Software\Microsoft\Windows\CurrentVersion'
view_answers() { "$wine64" reg query "$windows_key" "/reg:$1" >/dev/null 2>&1; }


within() { [ $(($1 - $2)) -le "$3" ] && [ $(($2 - $1)) -le "$3" ]; }

step=${1:-}
case "$step" in
    validator)
        export WINEPREFIX="$WORK/wine-prefix-validator"
        fresh_prefix >/dev/null 2>&1
        log="$WORK/validator-windows.log"
        status=0
        "$wine64" "$WINDOWS_VALIDATOR" -e "$("$wine64" winepath -w "$zip_dir/$name.vst3" 2>/dev/null | tr -d '\r')" > "$log" 2>&1 || status=$?
        /usr/lib/wine/wineserver -w
        check_validator_log Windows "$log" "$status"
        finish validator.windows ;;

    installer_is_64_bit)
        # 32-bit Windows will not start a 64-bit program: that, not a message of the installer's,
        # keeps the 64-bit plug-in off it.
        machine=$(pe_file machine "$setup")
        echo "  the installer is built for: $machine"
        expect "the installer is a 64-bit (x86-64, PE32+) program" [ "$machine" = "x86-64 (PE32+)" ]
        finish windows.installer_is_64_bit ;;

    reference)
        "$LINUX_MODULE_TESTS" --write-reference "$reference" --presets "$zip_dir/Presets" ;;

    install)
        fresh_prefix >/dev/null 2>&1
        expect "a fresh prefix has no VST3 folder of ours yet" [ ! -e "$bundle" ]
        status=$(run_windows "$setup" /S)
        echo "  installer exit code: $status"
        expect "the silent install succeeds" [ "$status" -eq 0 ]
        expect "the module is at $installed_module" [ -f "$bundle/Contents/x86_64-win/$name.vst3" ]
        expect "the installed bundle is the zip's, file for file" same_tree "$bundle" "$zip_dir/$name.vst3"
        expect "the factory presets are in C:\ProgramData\VST3 Presets, the zip's file for file" same_tree "$presets_folder" "$zip_dir/Presets"
        expect "nothing of ours in the 32-bit Program Files" [ -z "$(find "$WINEPREFIX/drive_c/Program Files (x86)" -iname '*tevran*' -print -quit)" ]
        expect "the uninstaller is in our own folder" [ -f "$own_folder/$name/uninstall.exe" ]
        expect "the uninstaller is a 64-bit program too" [ "$(pe_file machine "$own_folder/$name/uninstall.exe")" = "x86-64 (PE32+)" ]
        expect "the licence is beside it" cmp -s <(tr -d '\r' < "$own_folder/$name/LICENSE.txt") <(tr -d '\r' < "$zip_dir/LICENSE.txt")
        for manual in VORN-Tevran-Stereo-Manual.html VORN-Tevran-Stereo-Manual.pdf; do
            expect "the manual $manual is beside it, the zip's" cmp -s "$own_folder/$name/$manual" "$zip_dir/$manual"
        done
        expect "the Start menu has the entry 'VORN Tevran Stereo Manual'" [ -f "$manual_link" ]
        expect "which opens the installed manual" grep -q "VORN-Tevran-Stereo-Manual.html" \
            <(strings -a "$manual_link"; strings -a -el "$manual_link")
        finish windows.install ;;

    module_tests)
        "$wine64" "$WINDOWS_MODULE_TESTS" --module "$installed_module" --presets "$installed_presets" --reference "Z:$reference" ;;

    linux_loads_its_states)
        "$LINUX_MODULE_TESTS" --reference "$reference" --gtest_filter='CrossPlatform.StatesOfTheOtherModuleLoad*' ;;

    uninstall_entry)
        # The uninstaller's size in KiB plus the bundle's, as Windows shows it.
        size=$(find "$bundle" "$own_folder" -type f -printf '%s\n' | awk '{ s += $1 } END { print int((s + 1023) / 1024) }')
        uninstaller='"C:\Program Files\VORN Audio Lab\VORN Tevran Stereo\uninstall.exe"'
        while IFS='|' read -r field expected; do
            actual=$(registry_value "$field" 64)
            echo "  $field: $actual"
            expect "$field is '$expected'" [ "$actual" = "$expected" ]
        done <<EOF
DisplayName|$name
DisplayVersion|$VERSION
Publisher|VORN Audio Lab
UninstallString|$uninstaller
QuietUninstallString|$uninstaller /S
InstallLocation|C:\\Program Files\\Common Files\\VST3\\$name.vst3
NoModify|0x1
NoRepair|0x1
EOF
        estimated=$(( $(registry_value EstimatedSize 64) ))
        echo "  EstimatedSize: $estimated KiB (files: $size KiB)"
        expect "EstimatedSize within 8 KiB of the files' size" within "$estimated" "$size" 8
        expect "the 32-bit registry view answers" view_answers 32
        expect "the entry is in the 64-bit view only" not has_entry 32
        finish windows.uninstall_entry ;;

    reinstall)
        # An earlier copy that differs: a file the new one does not have, and another module.
        echo "an earlier copy's file" > "$bundle/Contents/x86_64-win/earlier-copy.txt"
        echo "an earlier module" > "$bundle/Contents/x86_64-win/$name.vst3"
        status=$(run_windows "$setup" /S)
        echo "  second install's exit code: $status"
        expect "installing over the first copy succeeds" [ "$status" -eq 0 ]
        expect "the bundle is the new one, file for file, with nothing of the earlier copy" same_tree "$bundle" "$zip_dir/$name.vst3"
        expect "the entry still names $VERSION" [ "$(registry_value DisplayVersion 64)" = "$VERSION" ]
        expect "the 32-bit registry view answers" view_answers 32
        expect "one entry, in the 64-bit view" not has_entry 32
        finish windows.reinstall ;;

    uninstall)
        # Another vendor's plug-in beside ours, as users' VST3 folders have them.
        other="$vst3_folder/Other Vendor Reverb.vst3/Contents/x86_64-win"
        mkdir -p "$other"
        echo "another vendor's module" > "$other/Other Vendor Reverb.vst3"
        echo "another vendor's notes" > "$vst3_folder/Other Vendor Reverb readme.txt"
        before=$(cd "$vst3_folder" && find "Other Vendor Reverb.vst3" "Other Vendor Reverb readme.txt" -type f -exec sha256sum {} +)
        # A user's own preset, saved into our preset folder.
        echo "a user's own preset" > "$presets_folder/My Own Preset.vstpreset"

        quiet=$(registry_value QuietUninstallString 64)
        expect "the entry has a quiet uninstall command" [ -n "$quiet" ]
        program=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$quiet")
        arguments=$(sed -n 's/^"[^"]*" *//p' <<<"$quiet")
        status=$(run_windows "$program" $arguments)
        echo "  uninstaller exit code: $status"
        expect "the quiet uninstall succeeds" [ "$status" -eq 0 ]
        expect "our bundle is gone" [ ! -e "$bundle" ]
        expect "our own folder is gone, the manual with it" [ ! -e "$own_folder" ]
        expect "the manual's Start menu entry is gone" [ ! -e "$manual_link" ]
        expect "no file of ours is left anywhere" [ -z "$(find "$WINEPREFIX/drive_c" -iname '*tevran*' ! -path "$presets_folder" -print -quit)" ]
        expect "the user's own preset stays" [ "$(cat "$presets_folder/My Own Preset.vstpreset" 2>/dev/null)" = "a user's own preset" ]
        expect "and is all that is left in the preset folder" [ "$(ls "$presets_folder" | wc -l)" -eq 1 ]
        expect "our uninstall entry is gone" not has_entry 64
        expect "the shared VST3 folder stays" [ -d "$vst3_folder" ]
        after=$(cd "$vst3_folder" && find "Other Vendor Reverb.vst3" "Other Vendor Reverb readme.txt" -type f -exec sha256sum {} +)
        expect "the other vendor's files are untouched" [ "$before" = "$after" ]
        finish windows.uninstall ;;

    *)
        sed -n '2,16p' "$0"
        exit 2 ;;
esac
