#!/usr/bin/env bash
# The Linux artefacts, the way a user's machine meets them. One step per call:
#
#   validator               Steinberg's validator (-e) on the tarball's VST3 module
#   tarball_user_install    install.sh into a temporary HOME: the bundles and presets where hosts look
#   tarball_reinstall       a second run replaces a (changed) earlier copy cleanly
#   tarball_refuses_foreign anything in the way that is not a copy of the plug-in stays as it is,
#                           and nothing is installed or removed
#   tarball_uninstall       --uninstall removes the bundles and the factory presets, and nothing
#                           else (a user's own preset in the same folder stays)
#   tarball_system          --system into /usr/local/lib, found by lv2info, removed again (root)
#   deb_lintian             lintian on the package
#   deb_install             dpkg -i, then apt-get -f install for its Depends
#   deb_files               the installed files are the package's, the bundles the tarball's
#   deb_lv2info             lv2info finds the plug-in without LV2_PATH
#   deb_render              tevran-render through the installed VST3 and LV2 plug-ins gives the same
#                           samples as through the build folder's
#   deb_remove              dpkg -r leaves no file of the package behind, and a user's own preset
#                           in the package's preset folder where it was
#
# Environment (set by the CTest project): DIST_DIR, VERSION, WORK, BUILT_LINUX_BUNDLE,
# TEVRAN_RENDER, LINUX_VALIDATOR.
set -euo pipefail

name="VORN Tevran Stereo"
uri="urn:vorn-audio-lab:tevran-stereo"
package=vorn-tevran-stereo
deb="$DIST_DIR/${package}_${VERSION}_amd64.deb"
tar_dir="$WORK/unpacked/tar/VORN-Tevran-Stereo-$VERSION-linux-x86_64"
install_sh="$tar_dir/install.sh"
# Where VST3 hosts find a plug-in's presets, below a presets root: vendor, then plug-in.
presets_below="VORN Audio Lab/$name"

source "$(dirname "$0")/common.sh"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi
}

contains() { grep -q -F -- "$2" <<<"$1"; }
absent() { [ ! -e "$1" ] && [ ! -L "$1" ]; }

# A digest of everything below a path (names, kinds, link targets and contents), to show that
# something was left exactly as it was.
fingerprint() {
    if [ -L "$1" ]; then
        echo "link $(readlink "$1")"
    elif [ -d "$1" ]; then
        (cd "$1" && find . -printf '%y %p %l\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort)
    else
        sha256sum < "$1"
    fi
}

# A HOME of its own for one step, with nothing in it.
fresh_home() {
    local home="$WORK/home-$1"
    rm -rf "$home"
    mkdir -p "$home"
    echo "$home"
}

# How lilv names a bundle folder: a file URI, spaces escaped.
bundle_uri() { echo "file://${1// /%20}/"; }

# lv2info as a host would run it: no LV2_PATH, so that lilv searches ~/.lv2, /usr/local/lib/lv2
# and /usr/lib/lv2.
lv2info_as_host() {
    env -u LV2_PATH HOME="$1" lv2info "$uri" 2>&1 || true
}

# The package is installed by deb.install, only when it was not installed before; the steps after
# it skip (and deb.remove leaves a copy that was there before alone) when that did not happen.
installed_by_tests="$WORK/deb-installed-by-tests"
only_our_installation() {
    if [ ! -f "$installed_by_tests" ]; then
        echo "skipped: the package was not installed by deb.install"
        exit 77
    fi
}

step=${1:-}
case "$step" in
    validator)
        log="$WORK/validator-linux.log"
        status=0
        "$LINUX_VALIDATOR" -e "$tar_dir/$name.vst3" > "$log" 2>&1 || status=$?
        check_validator_log Linux "$log" "$status"
        finish validator.linux ;;

    tarball_user_install)
        home=$(fresh_home user)
        output=$(HOME="$home" "$install_sh" 2>&1)
        echo "$output"
        expect "install.sh says where the VST3 plug-in went" contains "$output" "Installed $home/.vst3/$name.vst3"
        expect "install.sh says where the LV2 plug-in went" contains "$output" "Installed $home/.lv2/$name.lv2"
        expect "the VST3 bundle in ~/.vst3 is the tarball's" same_tree "$home/.vst3/$name.vst3" "$tar_dir/$name.vst3"
        expect "the LV2 bundle in ~/.lv2 is the tarball's" same_tree "$home/.lv2/$name.lv2" "$tar_dir/$name.lv2"
        expect "the factory presets in ~/.vst3/presets are the tarball's" same_tree "$home/.vst3/presets/$presets_below" "$tar_dir/Presets"
        expect "install.sh says where the presets went" contains "$output" "factory presets in $home/.vst3/presets/$presets_below"
        found=$(lv2info_as_host "$home")
        expect "an LV2 host finds it in ~/.lv2" contains "$found" "$(bundle_uri "$home/.lv2/$name.lv2")"
        expect "and reads its name" contains "$found" "Name:              $name"
        finish tarball.user_install ;;

    tarball_reinstall)
        home=$(fresh_home reinstall)
        HOME="$home" "$install_sh" >/dev/null
        # The earlier copy differs: a file the new one does not have, a changed description.
        echo "an earlier copy's file" > "$home/.vst3/$name.vst3/Contents/earlier-copy.txt"
        echo "# an earlier copy's note" >> "$home/.lv2/$name.lv2/dsp.ttl"
        output=$(HOME="$home" "$install_sh" 2>&1)
        echo "$output"
        expect "install.sh says it replaced the VST3 plug-in" contains "$output" "Replaced $home/.vst3/$name.vst3"
        expect "install.sh says it replaced the LV2 plug-in" contains "$output" "Replaced $home/.lv2/$name.lv2"
        expect "the VST3 bundle is the new one, with nothing of the earlier copy" same_tree "$home/.vst3/$name.vst3" "$tar_dir/$name.vst3"
        expect "the LV2 bundle is the new one" same_tree "$home/.lv2/$name.lv2" "$tar_dir/$name.lv2"
        expect "no temporary copy is left" [ -z "$(find "$home" -name '*.installing.*' -print -quit)" ]
        finish tarball.reinstall ;;

    tarball_refuses_foreign)
        # What may stand where a bundle goes, and must be left alone: another program's folder of
        # the same name, a plain file, a link (even to a real copy), a folder whose module is not
        # ours.
        while IFS='|' read -r case_name kind; do
            home=$(fresh_home "foreign-$case_name")
            mkdir -p "$home/.vst3" "$home/.lv2"
            case "$kind" in
                vst3-folder) target="$home/.vst3/$name.vst3"; mkdir -p "$target/Contents"; echo "someone else's" > "$target/Contents/notes.txt" ;;
                lv2-file) target="$home/.lv2/$name.lv2"; echo "a file, not a bundle" > "$target" ;;
                vst3-link) target="$home/.vst3/$name.vst3"; cp -R "$tar_dir/$name.vst3" "$home/real-copy.vst3"; ln -s "$home/real-copy.vst3" "$target" ;;
                lv2-other-plugin) target="$home/.lv2/$name.lv2"; mkdir -p "$target"; printf '<urn:someone:else> a <http://lv2plug.in/ns/lv2core#Plugin> .\n' > "$target/manifest.ttl" ;;
                vst3-other-module) target="$home/.vst3/$name.vst3"; mkdir -p "$target/Contents/x86_64-linux"; echo "another module" > "$target/Contents/x86_64-linux/$name.so" ;;
            esac
            before=$(fingerprint "$target")
            status=0
            output=$(HOME="$home" "$install_sh" 2>&1) || status=$?
            echo "  $case_name: exit code $status: $(head -n 1 <<<"$output")"
            expect "$case_name: install.sh refuses" [ "$status" -ne 0 ]
            expect "$case_name: says what is in the way" contains "$output" "'$target' is not a copy of $name"
            expect "$case_name: the item in the way is unchanged" [ "$(fingerprint "$target")" = "$before" ]
            expect "$case_name: nothing was installed" [ -z "$(find "$home/.vst3" "$home/.lv2" -mindepth 1 -maxdepth 1 ! -path "$target" -print -quit)" ]
            status=0
            HOME="$home" "$install_sh" --uninstall >/dev/null 2>&1 || status=$?
            expect "$case_name: --uninstall refuses too" [ "$status" -ne 0 ]
            expect "$case_name: and leaves it as it was" [ "$(fingerprint "$target")" = "$before" ]
        done <<EOF
another-folder|vst3-folder
a-file|lv2-file
a-link|vst3-link
another-lv2-plugin|lv2-other-plugin
another-module|vst3-other-module
EOF
        finish tarball.refuses_foreign ;;

    tarball_uninstall)
        home=$(fresh_home uninstall)
        HOME="$home" "$install_sh" >/dev/null
        # A user's own preset beside the factory ones, and a factory preset the user changed.
        presets="$home/.vst3/presets/$presets_below"
        echo "a user's own preset" > "$presets/My Own Preset.vstpreset"
        changed=$(cd "$presets" && ls | grep -v "My Own" | head -n 1)
        echo "changed by the user" > "$presets/$changed"
        mkdir -p "$home/.vst3/Other Vendor.vst3" "$home/.lv2/other-vendor.lv2"
        echo "another vendor's plug-in" > "$home/.vst3/Other Vendor.vst3/module"
        echo "another vendor's plug-in" > "$home/.lv2/other-vendor.lv2/manifest.ttl"
        others=$(fingerprint "$home/.vst3/Other Vendor.vst3"; fingerprint "$home/.lv2/other-vendor.lv2")
        output=$(HOME="$home" "$install_sh" --uninstall 2>&1)
        echo "$output"
        expect "install.sh says it removed the VST3 plug-in" contains "$output" "Removed $home/.vst3/$name.vst3"
        expect "install.sh says it removed the LV2 plug-in" contains "$output" "Removed $home/.lv2/$name.lv2"
        expect "the VST3 bundle is gone" absent "$home/.vst3/$name.vst3"
        expect "the LV2 bundle is gone" absent "$home/.lv2/$name.lv2"
        expect "other plug-ins stay" [ "$(fingerprint "$home/.vst3/Other Vendor.vst3"; fingerprint "$home/.lv2/other-vendor.lv2")" = "$others" ]
        expect "the user's own preset stays" [ "$(cat "$presets/My Own Preset.vstpreset")" = "a user's own preset" ]
        expect "so does the factory preset the user changed" [ "$(cat "$presets/$changed")" = "changed by the user" ]
        expect "no other factory preset is left" [ "$(ls "$presets" | wc -l)" -eq 2 ]
        expect "an LV2 host no longer finds it" not contains "$(lv2info_as_host "$home")" "$(bundle_uri "$home/.lv2/$name.lv2")"
        output=$(HOME="$home" "$install_sh" --uninstall 2>&1)
        expect "a second --uninstall says there is nothing to remove" contains "$output" "Not installed: $home/.vst3/$name.vst3"
        finish tarball.uninstall ;;

    tarball_system)
        if ! as_root true 2>/dev/null; then
            echo "skipped: --system installs into /usr/local/lib, which needs root or sudo without a password"
            exit 77
        fi
        vst3=/usr/local/lib/vst3 lv2=/usr/local/lib/lv2
        if ! absent "$vst3/$name.vst3" || ! absent "$lv2/$name.lv2"; then
            echo "  FAILED: $name is installed in /usr/local/lib already; this test would replace and remove that copy"
            exit 1
        fi
        made=()
        for directory in "$vst3" "$lv2" /usr/local/share/vst3/presets /usr/local/share/vst3; do [ -d "$directory" ] || made+=("$directory"); done
        home=$(fresh_home system)
        # Under root's strictest umask, which must not make the copies private to root.
        output=$(as_root sh -c 'umask 077 && exec "$0" --system' "$install_sh" 2>&1)
        echo "$output"
        expect "the VST3 bundle in /usr/local/lib/vst3 is the tarball's" same_tree "$vst3/$name.vst3" "$tar_dir/$name.vst3"
        expect "the LV2 bundle in /usr/local/lib/lv2 is the tarball's" same_tree "$lv2/$name.lv2" "$tar_dir/$name.lv2"
        expect "every user can read the modules" [ "$(stat -c %a "$vst3/$name.vst3/Contents/x86_64-linux/$name.so" "$lv2/$name.lv2/lib$name.so")" = "644
644" ]
        system_presets="/usr/local/share/vst3/presets/$presets_below"
        expect "the factory presets in /usr/local/share/vst3/presets are the tarball's" same_tree "$system_presets" "$tar_dir/Presets"
        expect "every user can read them" [ "$(find "$system_presets" -type f ! -perm 644 | wc -l)" -eq 0 ]
        expect "and enter the bundles' folders" [ "$(find "$vst3/$name.vst3" "$lv2/$name.lv2" -type d ! -perm 755 | wc -l)" -eq 0 ]
        expect "an LV2 host of any user finds it" contains "$(lv2info_as_host "$home")" "$(bundle_uri "$lv2/$name.lv2")"
        output=$(as_root "$install_sh" --system --uninstall 2>&1)
        echo "$output"
        expect "--system --uninstall removes the VST3 bundle" absent "$vst3/$name.vst3"
        expect "--system --uninstall removes the LV2 bundle" absent "$lv2/$name.lv2"
        expect "--system --uninstall removes the factory presets" absent "$system_presets"
        # The folders this test made install.sh create go again; folders that were there stay.
        for directory in "${made[@]}"; do as_root rmdir "$directory" 2>/dev/null || true; done
        finish tarball.system ;;

    deb_lintian)
        # Errors and warnings fail; the overrides the package carries are justified in the README.
        status=0
        lintian --fail-on error,warning --display-info "$deb" 2>&1 || status=$?
        expect "lintian finds no error or warning (exit code $status)" [ "$status" -eq 0 ]
        # The overridden tags, for the record (shown, they would count as errors).
        lintian --show-overrides "$deb" 2>/dev/null | grep "^O:" || true
        finish deb.lintian ;;

    deb_install)
        if ! as_root true 2>/dev/null; then
            echo "skipped: installing a package needs root or sudo without a password"
            exit 77
        fi
        if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
            echo "  FAILED: $package is installed on this machine already; remove it first (dpkg -r $package)"
            exit 1
        fi
        # From here on whatever dpkg holds of the package is the tests' own: the steps after this
        # one, and the removal, act only when this mark is there.
        mkdir -p "$WORK"
        touch "$installed_by_tests"
        status=0
        as_root dpkg -i "$deb" || status=$?
        echo "  dpkg -i: exit code $status"
        DEBIAN_FRONTEND=noninteractive as_root apt-get -o DPkg::Lock::Timeout=900 -f install -y -qq
        expect "the package is installed" [ "$(dpkg-query -W -f='${Status}' "$package")" = "install ok installed" ]
        expect "its version is $VERSION" [ "$(dpkg-query -W -f='${Version}' "$package")" = "$VERSION" ]
        finish deb.install ;;

    deb_files)
        only_our_installation
        listed=$(dpkg -L "$package")
        expect "dpkg knows the VST3 module" contains "$listed" "/usr/lib/vst3/$name.vst3/Contents/x86_64-linux/$name.so"
        expect "dpkg knows the LV2 module" contains "$listed" "/usr/lib/lv2/$name.lv2/lib$name.so"
        expect "the installed VST3 bundle is the tarball's" same_tree "/usr/lib/vst3/$name.vst3" "$tar_dir/$name.vst3"
        expect "the installed LV2 bundle is the tarball's" same_tree "/usr/lib/lv2/$name.lv2" "$tar_dir/$name.lv2"
        expect "the factory presets in /usr/share/vst3/presets are the tarball's" same_tree "/usr/share/vst3/presets/$presets_below" "$tar_dir/Presets"
        depends=$(dpkg-query -W -f='${Depends}' "$package")
        echo "  Depends: $depends"
        expect "Depends names the C library with a version" contains "$depends" "libc6 (>= "
        expect "Depends names FreeType with a version" contains "$depends" "libfreetype6 (>= "
        finish deb.files ;;

    deb_lv2info)
        only_our_installation
        home=$(fresh_home lv2info)
        found=$(lv2info_as_host "$home")
        echo "$found" | head -n 12
        expect "lv2info finds the plug-in in /usr/lib/lv2" contains "$found" "$(bundle_uri "/usr/lib/lv2/$name.lv2")"
        expect "and reads its name" contains "$found" "Name:              $name"
        expect "and its latency port" contains "$found" "latency"
        finish deb.lv2info ;;

    deb_render)
        only_our_installation
        built_lv2="$(dirname "$(dirname "$BUILT_LINUX_BUNDLE")")/LV2/$name.lv2"
        renders="$WORK/renders"
        rm -rf "$renders"
        mkdir -p "$renders"
        # The demo signal with settings away from the defaults, through both circuits' paths.
        settings=(--set low=3 --set high=8 --set headroom=on --set gain=7 --bits 32)
        while IFS='|' read -r what installed built; do
            "$TEVRAN_RENDER" --plugin "$installed" -o "$renders/$what-installed.wav" "${settings[@]}" > "$renders/$what-installed.txt"
            "$TEVRAN_RENDER" --plugin "$built" -o "$renders/$what-built.wav" "${settings[@]}" > "$renders/$what-built.txt"
            expect "$what: the installed plug-in renders the build folder's samples" cmp -s "$renders/$what-installed.wav" "$renders/$what-built.wav"
            echo "  $what: $(grep -i -m1 peak "$renders/$what-installed.txt")"
            expect "$what: the render is not silence" python3 -c "import sys, struct
data = open(sys.argv[1], 'rb').read()
at = data.index(b'data') + 8
samples = struct.unpack('<%df' % ((len(data) - at) // 4), data[at:at + (len(data) - at) // 4 * 4])
sys.exit(0 if len(samples) > 1000 and max(abs(s) for s in samples) > 0.01 else 1)" "$renders/$what-installed.wav"
        done <<EOF
vst3|/usr/lib/vst3/$name.vst3|$BUILT_LINUX_BUNDLE
lv2|/usr/lib/lv2/$name.lv2|$built_lv2
EOF
        finish deb.render ;;

    deb_remove)
        only_our_installation
        files=$(dpkg-deb --contents "$deb" | awk '$1 ~ /^-/' | sed 's/^.* \.\//\//')
        # A user's own preset, saved into the package's preset folder.
        own="/usr/share/vst3/presets/$presets_below/My Own Preset.vstpreset"
        echo "a user's own preset" | as_root tee "$own" >/dev/null
        as_root dpkg -r "$package"
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        echo "  after dpkg -r: ${status:-unknown to dpkg}"
        expect "the package is no longer installed" [ "${status:-not-installed}" != "install ok installed" ]
        left=0
        while IFS= read -r file; do
            if ! absent "$file"; then echo "  left behind: $file"; left=$((left + 1)); fi
        done <<<"$files"
        expect "no file of the package is left ($(wc -l <<<"$files") files checked)" [ "$left" -eq 0 ]
        for folder in "/usr/lib/vst3/$name.vst3" "/usr/lib/lv2/$name.lv2" "/usr/share/doc/$package"; do
            expect "$folder is gone" absent "$folder"
        done
        expect "the user's own preset stays" [ "$(cat "$own" 2>/dev/null)" = "a user's own preset" ]
        as_root rm -f "$own"
        as_root rmdir -p "$(dirname "$own")" 2>/dev/null || true
        rm -f "$installed_by_tests"
        finish deb.remove ;;

    *)
        sed -n '2,19p' "$0"
        exit 2 ;;
esac
