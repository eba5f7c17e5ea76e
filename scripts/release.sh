#!/usr/bin/env bash
# Makes the release in dist/ from clean Release builds of the checked-out commit:
#
#   VORN-Tevran-Stereo-VERSION-windows-x64-setup.exe   the Windows installer (NSIS, 64-bit)
#   VORN-Tevran-Stereo-VERSION-windows-x64.zip         the Windows VST3 bundle, placed by hand
#   vorn-tevran-stereo_VERSION_amd64.deb               the Linux package (VST3 and LV2)
#   VORN-Tevran-Stereo-VERSION-linux-x86_64.tar.gz     both Linux bundles and install.sh
#   VORN-Tevran-Stereo-VERSION-symbols.tar.gz          the symbol tables stripped from the modules
#   SHA256SUMS                                         checksums of all of the above
#   SHA256SUMS.asc                                     their OpenPGP signature (with the vendor's key)
#
# The installer, the zip, the .deb and the tarball carry the user's manual (HTML and PDF), made by
# scripts/manual.sh from the release's Linux plug-in and its factory presets.
#
# VERSION is the CMake project version. The Linux modules are built against JUCE 8.0.12 (from its
# source archive, cmake/Juce.cmake); the Windows module with mingw-w64 against Debian's JUCE 7.0.5,
# because JUCE 8 refuses to build with MinGW.
#
# Usage: scripts/release.sh [--allow-dirty] [--repackage] [--output DIR]
#   --allow-dirty   build even though the work tree has changes that are not committed; the
#                   result is then not the release of any commit and is marked so loudly.
#   --repackage     pack the modules that the last run built again, without building them (for
#                   work on the packaging and for the signing tests; implies --allow-dirty).
#   --output DIR    the artefacts go into DIR instead of dist/, assembled in DIR.stage/ instead
#                   of build-release-package/ (DIR must be new, empty or an earlier output).
#
# Signing with the vendor's keys, when the environment names them; without them nothing is
# signed, and the end of the output says so:
#   VORN_SIGN_PKCS12, VORN_SIGN_PASSWORD_FILE   Authenticode (SHA-256) of the Windows module, the
#                   uninstaller and the installer: the PKCS#12 file with the code-signing
#                   certificate and its key, and a file holding its password
#                   (packaging/windows/sign.sh);
#   VORN_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamp server for those signatures;
#   VORN_GPG_KEY    the OpenPGP key (ID or fingerprint, in gpg's keyring, or GNUPGHOME's) that
#                   signs SHA256SUMS into SHA256SUMS.asc; VORN_GPG_PASSPHRASE_FILE, optional: a
#                   file holding its passphrase.
# The keys are read where they are; nothing of them is copied, and no password is printed or put
# on a command line.
set -euo pipefail
# Whatever the builder's own umask, everything written here (texts, folders, archives) is readable
# by all and writable by its owner only, so that packing again gives the same bytes.
umask 022
cd "$(dirname "$0")/.."

allow_dirty=0
repackage=0
output=dist
while [ $# -gt 0 ]; do
    case "$1" in
        --allow-dirty) allow_dirty=1 ;;
        --repackage) repackage=1; allow_dirty=1 ;;
        --output)
            [ $# -ge 2 ] && [ -n "$2" ] || { echo "release.sh: --output needs a folder" >&2; exit 2; }
            output=${2%/}; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "release.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
    shift
done

fail() { echo "release.sh: $*" >&2; exit 1; }

if [ "$output" = dist ]; then
    stage=build-release-package
else
    stage="$output.stage"
fi
# The output folder is emptied: only one that holds nothing but an earlier release's files.
if [ -d "$output" ] && [ -n "$(find "$output" -mindepth 1 -maxdepth 1 ! -name 'VORN-Tevran-Stereo-*' \
        ! -name 'vorn-tevran-stereo_*' ! -name SHA256SUMS ! -name SHA256SUMS.asc -print -quit)" ]; then
    fail "$output holds files that are not a release's; choose another folder for --output"
fi

# The keys are checked before anything is built, so that a wrong name fails at once, not after
# the builds.
sign_windows=0
sign_linux=0
if [ -n "${VORN_SIGN_PKCS12:-}" ]; then
    [ -r "$VORN_SIGN_PKCS12" ] || fail "VORN_SIGN_PKCS12 names no readable file"
    [ -n "${VORN_SIGN_PASSWORD_FILE:-}" ] && [ -r "$VORN_SIGN_PASSWORD_FILE" ] \
        || fail "VORN_SIGN_PKCS12 is set, but VORN_SIGN_PASSWORD_FILE names no readable password file"
    sign_windows=1
fi
if [ -n "${VORN_GPG_KEY:-}" ]; then
    gpg --batch --list-secret-keys -- "$VORN_GPG_KEY" >/dev/null 2>&1 \
        || fail "VORN_GPG_KEY names no secret key in gpg's keyring${GNUPGHOME:+ (GNUPGHOME=$GNUPGHOME)}"
    if [ -n "${VORN_GPG_PASSPHRASE_FILE:-}" ] && [ ! -r "$VORN_GPG_PASSPHRASE_FILE" ]; then
        fail "VORN_GPG_PASSPHRASE_FILE names no readable file"
    fi
    sign_linux=1
fi

# The one place the version lives.
version=$(sed -n 's/^project *(VornTevranStereo VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "cannot read the project version from CMakeLists.txt"

dirty=$(git status --porcelain)
if [ -n "$dirty" ]; then
    if [ $allow_dirty -eq 0 ]; then
        echo "$dirty" >&2
        fail "the work tree has changes that are not committed; a release is made from a commit. Commit them, or pass --allow-dirty to try the packaging."
    fi
    echo "******************************************************************************"
    echo "*** WARNING: the work tree has uncommitted changes; this is NOT a release of  "
    echo "*** commit $(git rev-parse --short HEAD). Do not publish what lands in dist/."
    echo "******************************************************************************"
fi
commit=$(git rev-parse HEAD)

scripts/install-dependencies.sh build windows release

# Every file in the release carries the commit's time, so that building the same commit again
# gives the same archives.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)

echo "== VORN Tevran Stereo $version, commit $commit"

linux_build=build-release-linux
windows_build=build-release-windows
if [ $repackage -eq 1 ]; then
    echo "*** --repackage: packing the modules of the last build again; this is not a release"
    [ -d "$linux_build" ] && [ -d "$windows_build" ] || fail "--repackage: no earlier build in $linux_build and $windows_build"
else
    # Fresh folders: nothing from an earlier configuration (tests, tools, other options) can
    # reach the shipped modules.
    rm -rf "$linux_build" "$windows_build"

    cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_TOOLS=OFF
    # The presets come from the table through the built plug-in, and go into the LV2 bundle too.
    cmake --build "$linux_build" --target VornTevranStereo_All --parallel "$(nproc)"

    # The manual's pictures and figures come from the plug-in that ships.
    echo "== The user's manual, from the Linux plug-in"
    scripts/manual.sh --plugin "$linux_build/VornTevranStereo_artefacts/Release/VST3/VORN Tevran Stereo.vst3" \
        --presets "$linux_build/presets" --output "$linux_build/manual"

    echo "== Windows module: mingw-w64, Debian's JUCE 7.0.5"
    VORN_WINDOWS_BUILD_DIR="$windows_build" scripts/build-windows.sh
fi

# ------------------------------------------------------------------------------------------------
# The shipped files, assembled in $stage/ (build-release-package/) and packed into $output/ (dist/).
name="VORN Tevran Stereo"
base="VORN-Tevran-Stereo-$version"
rm -rf "$stage" "$output"
mkdir -p "$stage/linux" "$stage/windows" "$stage/symbols/linux" "$stage/symbols/windows" "$output"
# Absolute from here on: the packing steps below work in other folders.
stage=$(cd "$stage" && pwd)
out=$(cd "$output" && pwd)

cp -a "$linux_build/VornTevranStereo_artefacts/Release/VST3/$name.vst3" "$stage/linux/"
cp -a "$linux_build/VornTevranStereo_artefacts/Release/LV2/$name.lv2" "$stage/linux/"
cp -a "$windows_build/VornTevranStereo_artefacts/Release/VST3/$name.vst3" "$stage/windows/"
# The factory presets, made by the Linux build from the table through its plug-in; the same files
# serve every platform.
[ -f "$linux_build/presets/written.stamp" ] || fail "$linux_build made no factory presets (configuring it needs the VST3 SDK archive, see cmake/FactoryPresets.cmake)"
mkdir -p "$stage/presets"
cp -a "$linux_build/presets/vst3/." "$stage/presets/"
# The user's manual, the same two files in every artefact.
manual_files=(VORN-Tevran-Stereo-Manual.html VORN-Tevran-Stereo-Manual.pdf)
mkdir -p "$stage/manual"
for file in "${manual_files[@]}"; do
    [ -f "$linux_build/manual/$file" ] || fail "$linux_build/manual/$file is missing (scripts/manual.sh makes it)"
    cp "$linux_build/manual/$file" "$stage/manual/"
done

# Stripped modules; their symbol tables go into the symbols archive, which a debugger finds
# through the debug link left in each module.
strip_module() {
    local tools=$1 how=$2 module=$3 symbols=$4
    "${tools}objcopy" --only-keep-debug "$module" "$symbols"
    "${tools}strip" "$how" --remove-section=.comment "$module"
    (cd "$(dirname "$symbols")" && "${tools}objcopy" --add-gnu-debuglink="$(basename "$symbols")" "$module")
}
strip_module "" --strip-unneeded "$stage/linux/$name.vst3/Contents/x86_64-linux/$name.so" "$stage/symbols/linux/$name.vst3.so.debug"
strip_module "" --strip-unneeded "$stage/linux/$name.lv2/lib$name.so" "$stage/symbols/linux/$name.lv2.so.debug"
# A DLL's exports live in its export table, not in symbols: --strip-unneeded would keep the
# symbol table of a PE file whole.
strip_module x86_64-w64-mingw32- --strip-all "$stage/windows/$name.vst3/Contents/x86_64-win/$name.vst3" "$stage/symbols/windows/$name.vst3.debug"

# The Windows module is signed as it ships (stripped, with its debug link), before it goes into
# the zip and the installer.
if [ $sign_windows -eq 1 ]; then
    packaging/windows/sign.sh "$stage/windows/$name.vst3/Contents/x86_64-win/$name.vst3"
fi

# Files and folders as an installed copy should have them, whatever this checkout's umask was.
find "$stage/linux" "$stage/windows" "$stage/presets" "$stage/manual" -type d -exec chmod 0755 {} +
find "$stage/linux" "$stage/windows" "$stage/presets" "$stage/manual" -type f -exec chmod 0644 {} +

# Reproducible archives: sorted names, root as owner, the commit's time.
# The archive's path is absolute.
pack_tar() {
    local archive=$1 directory=$2; shift 2
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" -C "$directory" -cf - "$@" \
        | gzip -9n > "$archive"
}
pack_zip() {
    local archive=$1 directory=$2; shift 2
    (cd "$directory" && find "$@" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} + && find "$@" | LC_ALL=C sort | TZ=UTC zip -X -q -9 "$archive" -@)
}

# Windows: the zip for people who place plug-ins themselves (the bundle folder, a text that says
# where it goes, the licence; no folder around them, since unpacking makes one), and the installer.
windows_zip="$stage/windows-zip"
mkdir -p "$windows_zip"
cp -a "$stage/windows/$name.vst3" "$windows_zip/"
cp -a "$stage/presets" "$windows_zip/Presets"
cp -a "$stage/manual/." "$windows_zip/"
sed "s/@VERSION@/$version/g" packaging/windows/README.txt | sed 's/$/\r/' > "$windows_zip/README.txt"
sed 's/$/\r/' LICENSE > "$windows_zip/LICENSE.txt"
pack_zip "$out/$base-windows-x64.zip" "$windows_zip" "$name.vst3" Presets "${manual_files[@]}" README.txt LICENSE.txt

echo "== Windows installer"
# NSIS stores each file's time with it: with the commit's time on every file it takes in, the
# installer of the same modules is the same bytes (unless it is signed: a signature holds the time
# it was made).
installer_inputs="$stage/windows-installer"
mkdir -p "$installer_inputs"
cp -a "$stage/windows/$name.vst3" "$installer_inputs/"
cp -a "$stage/presets" "$installer_inputs/Presets"
cp -a "$stage/manual" "$installer_inputs/manual"
cp LICENSE "$installer_inputs/LICENSE"
find "$installer_inputs" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
# The installer names each preset file, so that its uninstaller removes exactly those: NSIS macros
# written from the files shipped. ($ is NSIS's variable sign, doubled to stand for itself.)
{
    echo "; Written by scripts/release.sh from the factory preset files it ships."
    echo '!macro InstallFactoryPresets'
    echo '  SetOutPath "${PRESETS_FOLDER}"'
    for preset in "$installer_inputs/Presets"/*.vstpreset; do
        echo "  File \"$(sed 's/\$/$$/g' <<<"$preset")\""
    done
    echo '!macroend'
    echo '!macro RemoveFactoryPresets'
    for preset in "$installer_inputs/Presets"/*.vstpreset; do
        echo "  Delete \"\${PRESETS_FOLDER}\\$(basename "$preset" | sed 's/\$/$$/g')\""
    done
    echo '  RMDir "${PRESETS_FOLDER}"'
    echo '  RMDir "$APPDATA\VST3 Presets\${PUBLISHER}"'
    echo '!macroend'
} > "$installer_inputs/presets.nsh"
sign_installer=()
[ $sign_windows -eq 0 ] || sign_installer=("-DSIGN_COMMAND=\"$PWD/packaging/windows/sign.sh\"")
makensis -V2 -INPUTCHARSET UTF8 \
    "-DVERSION=$version" \
    "-DBUNDLE_DIR=$installer_inputs/$name.vst3" \
    "-DLICENSE_FILE=$installer_inputs/LICENSE" \
    "-DPRESETS=$installer_inputs/presets.nsh" \
    "-DMANUAL_DIR=$installer_inputs/manual" \
    "-DOUTPUT_FILE=$out/$base-windows-x64-setup.exe" \
    "${sign_installer[@]}" \
    packaging/windows/installer.nsi

# Linux: the tarball with its installer script.
linux_tar="$stage/$base-linux-x86_64"
mkdir -p "$linux_tar"
cp -a "$stage/linux/$name.vst3" "$stage/linux/$name.lv2" "$linux_tar/"
cp -a "$stage/presets" "$linux_tar/Presets"
cp -a "$stage/manual/." "$linux_tar/"
install -m 0755 packaging/linux/install.sh "$linux_tar/install.sh"
sed "s/@VERSION@/$version/g" packaging/linux/README.txt > "$linux_tar/README.txt"
cp LICENSE "$linux_tar/LICENSE"
find "$linux_tar" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
pack_tar "$out/$base-linux-x86_64.tar.gz" "$stage" "$base-linux-x86_64"

echo "== Debian package"
packaging/debian/build-deb.sh "$version" "$stage/linux" "$stage/presets" "$stage/manual" "$stage/deb" "$out"

pack_tar "$out/$base-symbols.tar.gz" "$stage/symbols" linux windows

(cd "$out" && sha256sum -- *.exe *.zip *.deb *.tar.gz > SHA256SUMS)

# The checksums, signed: whoever holds the vendor's public key can tell them from anyone else's.
if [ $sign_linux -eq 1 ]; then
    passphrase=()
    [ -z "${VORN_GPG_PASSPHRASE_FILE:-}" ] || passphrase=(--pinentry-mode loopback --passphrase-file "$VORN_GPG_PASSPHRASE_FILE")
    gpg --batch --yes --quiet "${passphrase[@]}" --local-user "$VORN_GPG_KEY" \
        --armor --detach-sign --output "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
    echo "signed (OpenPGP): SHA256SUMS.asc"
fi

# What the output was made from, for scripts/test-release.sh.
echo "$commit$([ -z "$dirty" ] || echo "+uncommitted")$([ $repackage -eq 0 ] || echo "+repackaged")" > "$stage/source"

echo
echo "== $output/ (VORN Tevran Stereo $version, commit ${commit:0:12}):"
(cd "$out" && ls -l --time-style=+ -- * | awk '{ printf "  %10d  %s\n", $5, $NF }')
[ -z "$dirty" ] || echo "*** built from a work tree with uncommitted changes: not a release"
[ $sign_windows -eq 0 ] || echo "== Signed (Authenticode): the Windows module, its uninstaller and the installer"
[ $sign_linux -eq 0 ] || echo "== Signed (OpenPGP): SHA256SUMS, in SHA256SUMS.asc"
if [ $sign_windows -eq 0 ] || [ $sign_linux -eq 0 ]; then
    echo "******************************************************************************"
    if [ $sign_windows -eq 0 ]; then
        echo "*** UNSIGNED: the Windows module and installer carry no Authenticode signature"
        echo "***   (VORN_SIGN_PKCS12 and VORN_SIGN_PASSWORD_FILE name the vendor's certificate)"
    fi
    if [ $sign_linux -eq 0 ]; then
        echo "*** UNSIGNED: no SHA256SUMS.asc (VORN_GPG_KEY names the vendor's OpenPGP key)"
    fi
    echo "******************************************************************************"
fi
