#!/usr/bin/env bash
# Builds the Debian package from the stripped Linux bundles, with dpkg's own tools: Depends comes
# from dpkg-shlibdeps (the libraries the modules link and the package versions that provide
# them), the control file from dpkg-gencontrol. Called by scripts/release.sh.
#
# Usage: packaging/debian/build-deb.sh VERSION BUNDLES_DIR PRESETS_DIR MANUAL_DIR WORK_DIR OUTPUT_DIR
#   BUNDLES_DIR holds "VORN Tevran Stereo.vst3" and "VORN Tevran Stereo.lv2"; PRESETS_DIR the
#   factory presets (.vstpreset), which go where VST3 hosts look for shared factory presets;
#   MANUAL_DIR the user's manual (HTML and PDF), which goes into the package's documentation
#   folder; WORK_DIR is made afresh; the package lands in OUTPUT_DIR.
set -euo pipefail

[ $# -eq 6 ] || { sed -n '6,11p' "$0" >&2; exit 2; }
version=$1 bundles=$2 presets=$3 manual=$4 work=$5 output=$6
here=$(cd "$(dirname "$0")" && pwd)
package=vorn-tevran-stereo
name="VORN Tevran Stereo"

# The changelog's newest entry must be the release being built: its notes are for that version.
changelog_version=$(dpkg-parsechangelog -l "$here/changelog" -S Version)
if [ "$changelog_version" != "$version" ]; then
    echo "build-deb.sh: packaging/debian/changelog's newest entry is $changelog_version, the project is $version: write the entry for $version first" >&2
    exit 1
fi

rm -rf "$work"
# The package tree where dpkg-shlibdeps expects a package's files: debian/PACKAGE.
root="$work/debian/$package"
doc="$root/usr/share/doc/$package"
presets_dir="$root/usr/share/vst3/presets/VORN Audio Lab/$name"
install -d "$root/DEBIAN" "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$doc" "$root/usr/share/lintian/overrides" "$presets_dir"
cp -a "$bundles/$name.vst3" "$root/usr/lib/vst3/"
cp -a "$bundles/$name.lv2" "$root/usr/lib/lv2/"
cp -a "$presets/." "$presets_dir/"
install -m 0644 "$here/copyright" "$doc/copyright"
install -m 0644 "$manual"/VORN-Tevran-Stereo-Manual.html "$manual"/VORN-Tevran-Stereo-Manual.pdf "$doc/"
gzip -9n < "$here/changelog" > "$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"
install -m 0644 "$here/lintian-overrides" "$root/usr/share/lintian/overrides/$package"

# dpkg-shlibdeps and dpkg-gencontrol read debian/control and debian/changelog from the folder
# they run in.
cp "$here/control" "$here/changelog" "$work/debian/"
(
    cd "$work"
    dpkg-shlibdeps -Tdebian/substvars \
        "debian/$package/usr/lib/vst3/$name.vst3/Contents/x86_64-linux/$name.so" \
        "debian/$package/usr/lib/lv2/$name.lv2/lib$name.so"
    dpkg-gencontrol -p"$package" -v"$version" -P"debian/$package" -Tdebian/substvars
)

# Folders 0755, files 0644 (the modules too: a library is not a program).
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@${SOURCE_DATE_EPOCH:-0}" {} +

deb="$output/${package}_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb:"
dpkg-deb --field "$deb" Package Version Architecture Depends Installed-Size | sed 's/^/  /'
