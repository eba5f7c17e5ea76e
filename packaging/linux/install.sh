#!/bin/sh
# Installs VORN Tevran Stereo (the VST3 and the LV2 plug-in beside this script, and its factory
# presets) where hosts look for them, or removes it again.
#
#   ./install.sh                  for the current user: ~/.vst3, ~/.lv2 and ~/.vst3/presets
#   ./install.sh --system         for every user: /usr/local/lib/vst3, /usr/local/lib/lv2 and
#                                 /usr/local/share/vst3/presets (root)
#   ./install.sh --uninstall      removes what the same form of the command installed
#   ./install.sh --system --uninstall
#
# An earlier copy of this plug-in is replaced. Anything else at the same place (a file, a link,
# another plug-in's folder of the same name) is left as it is, and the script stops without
# changing anything. The presets folder is shared with your own presets: only the factory preset
# files go there, and --uninstall removes only those that are still as they were installed.
set -eu
# The copies must be readable by every user's host, whatever umask root or the user works with.
umask 022

name="VORN Tevran Stereo"
vendor="VORN Audio Lab"
lv2_uri="urn:vorn-audio-lab:tevran-stereo"

usage() {
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
}

system=0
uninstall=0
for argument in "$@"; do
    case "$argument" in
        --system) system=1 ;;
        --uninstall) uninstall=1 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "install.sh: unknown option '$argument'" >&2; usage >&2; exit 2 ;;
    esac
done

if [ $system -eq 1 ]; then
    vst3_dir=/usr/local/lib/vst3
    lv2_dir=/usr/local/lib/lv2
    presets_root=/usr/local/share/vst3/presets
else
    case "${HOME:-}" in
        /*) ;;
        *) echo "install.sh: HOME is not set to an absolute path; cannot install for the current user" >&2; exit 1 ;;
    esac
    vst3_dir="$HOME/.vst3"
    lv2_dir="$HOME/.lv2"
    presets_root="$HOME/.vst3/presets"
fi
vst3_target="$vst3_dir/$name.vst3"
lv2_target="$lv2_dir/$name.lv2"
# Where VST3 hosts look for a plug-in's presets: vendor, then plug-in.
presets_target="$presets_root/$vendor/$name"
here=$(cd "$(dirname -- "$0")" && pwd)
presets_source="$here/Presets"

# Whether PATH holds a copy of this plug-in (of any version), recognised by what is inside.
is_our_vst3() {
    [ -d "$1" ] && [ ! -L "$1" ] || return 1
    # The module of any processor's build: an arm64 copy on an arm64 machine, an x86-64 one on x86-64.
    for module in "$1"/Contents/*-linux/"$name.so"; do
        [ -f "$module" ] && [ ! -L "$module" ] || continue
        grep -q -a -F "$vendor" "$module" && grep -q -a -F "$name" "$module" && return 0
    done
    return 1
}
is_our_lv2() {
    [ -d "$1" ] && [ ! -L "$1" ] || return 1
    [ -f "$1/manifest.ttl" ] && grep -q -F "<$lv2_uri>" "$1/manifest.ttl"
}

# Checks the place of one bundle: empty or an earlier copy. Prints why not.
place_is_ours() {
    kind=$1 target=$2
    if [ ! -e "$target" ] && [ ! -L "$target" ]; then
        return 0
    fi
    if "is_our_$kind" "$target"; then
        return 0
    fi
    echo "install.sh: '$target' is not a copy of $name; it is left as it is." >&2
    return 1
}

# Both places are checked before either is touched.
refused=0
place_is_ours vst3 "$vst3_target" || refused=1
place_is_ours lv2 "$lv2_target" || refused=1
if [ -L "$presets_target" ] || { [ -e "$presets_target" ] && [ ! -d "$presets_target" ]; }; then
    echo "install.sh: '$presets_target' is not a folder of presets; it is left as it is." >&2
    refused=1
fi
if [ $refused -eq 1 ]; then
    echo "install.sh: nothing was changed. Move the item(s) above away, then run the script again." >&2
    exit 1
fi

# The factory presets beside this script, one file name a line.
factory_presets() {
    [ -d "$presets_source" ] || return 0
    (cd "$presets_source" && find . -maxdepth 1 -type f -name '*.vstpreset' | sed 's|^[.]/||' | LC_ALL=C sort)
}

if [ $uninstall -eq 1 ]; then
    for target in "$vst3_target" "$lv2_target"; do
        if [ -e "$target" ]; then
            rm -rf -- "$target"
            echo "Removed $target"
        else
            echo "Not installed: $target"
        fi
    done
    # The factory presets only, and only while they are as installed: a preset of the same name
    # that someone changed, and every other file in the folder, stay.
    removed=0
    if [ -d "$presets_target" ]; then
        while IFS= read -r preset; do
            [ -n "$preset" ] || continue
            target="$presets_target/$preset"
            if [ -f "$target" ] && [ ! -L "$target" ] && cmp -s "$presets_source/$preset" "$target"; then
                rm -f -- "$target"
                removed=$((removed + 1))
            fi
        done <<PRESETS
$(factory_presets)
PRESETS
        # The folders go too when nothing else is left in them.
        rmdir -- "$presets_target" 2>/dev/null && rmdir -- "$presets_root/$vendor" 2>/dev/null || true
    fi
    echo "Removed $removed factory presets from $presets_target"
    exit 0
fi

vst3_source="$here/$name.vst3"
lv2_source="$here/$name.lv2"
if ! is_our_vst3 "$vst3_source" || ! is_our_lv2 "$lv2_source"; then
    echo "install.sh: the plug-in's folders are not beside this script in $here" >&2
    exit 1
fi

# The plug-in beside this script runs on one processor (its VST3 bundle names it): a copy for
# another would only fail to load in the host.
plugin_arch=$(cd "$vst3_source/Contents" && for folder in *-linux; do [ -f "$folder/$name.so" ] && echo "${folder%-linux}"; done | head -n 1)
machine_arch=$(uname -m)
if [ "$plugin_arch" != "$machine_arch" ]; then
    echo "install.sh: this is the $plugin_arch build of $name, and this machine is $machine_arch; nothing was changed. Download the $machine_arch build instead." >&2
    exit 1
fi

# Each bundle is copied beside its place under a temporary name first and only then moved into
# place, so that a failed copy (a full disk) leaves the earlier copy working.
install_bundle() {
    source=$1 directory=$2 target=$3
    if ! mkdir -p -- "$directory" 2>/dev/null || [ ! -w "$directory" ]; then
        echo "install.sh: cannot write to $directory$( [ $system -eq 1 ] && echo ' (run it as root: sudo ./install.sh --system)')" >&2
        exit 1
    fi
    temporary="$directory/.$name.installing.$$"
    rm -rf -- "$temporary"
    cp -R -- "$source" "$temporary"
    if [ -e "$target" ]; then
        rm -rf -- "$target"
        verb=Replaced
    else
        verb=Installed
    fi
    mv -- "$temporary" "$target"
    echo "$verb $target"
}

install_bundle "$vst3_source" "$vst3_dir" "$vst3_target"
install_bundle "$lv2_source" "$lv2_dir" "$lv2_target"

# The factory presets, file by file, beside whatever presets the folder holds already; each is
# written under a temporary name first, so that a host never reads half a preset.
count=0
if [ -n "$(factory_presets)" ]; then
    if ! mkdir -p -- "$presets_target" 2>/dev/null || [ ! -w "$presets_target" ]; then
        echo "install.sh: cannot write to $presets_target" >&2
        exit 1
    fi
    while IFS= read -r preset; do
        cp -- "$presets_source/$preset" "$presets_target/.$preset.installing.$$"
        mv -f -- "$presets_target/.$preset.installing.$$" "$presets_target/$preset"
        count=$((count + 1))
    done <<PRESETS
$(factory_presets)
PRESETS
fi
echo "Installed $count factory presets in $presets_target"
echo "$name is installed. Let your host rescan its plug-ins to find it."
