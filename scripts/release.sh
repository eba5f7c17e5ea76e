#!/usr/bin/env bash
# Makes the release in dist/ from clean Release builds of the checked-out commit: the Windows
# installer (NSIS, 64-bit), the Windows VST3 bundle as a zip (placed by hand), the Linux package
# (VST3 and LV2) and a tarball of both Linux bundles with install.sh, each for x86-64 and for
# arm64, the symbol tables stripped from the modules, SHA256SUMS (checksums of all of those) and
# SHA256SUMS.asc (their OpenPGP signature, with the vendor's key). The files' names are declared in
# cmake/modules/ArtefactNames.cmake, which this script asks for them.
#
# CMake's workflow presets make the artefacts, every module against Debian's JUCE 7.0.5, each in
# its platform's build folder, from the very modules that folder's tests ran on: "release-linux"
# (build/: the Linux modules, the factory presets, the manual, CPack's .deb and tarball), then
# "release-windows" (build-windows/: the Windows module, CPack's zip and symbols archive, the
# installer) and "release-linux-arm64" (build-arm64/: the Linux modules cross-built for arm64,
# CPack's .deb and tarball). This script chooses them, writes SHA256SUMS and has it signed. VERSION
# is the CMake project version.
# A machine that cannot install the arm64 cross toolchain and libraries makes the release without
# the arm64 artefacts, and says so at the end.
#
# Usage: scripts/release.sh [--fresh] [--allow-dirty] [--repackage] [--output DIR]
#   --fresh         configure the build folders afresh first (cmake --fresh): a release from
#                   scratch, with nothing of an earlier configuration left in the folders.
#   --allow-dirty   build even though the work tree has changes that are not committed; the
#                   result is then not the release of any commit and is marked so loudly.
#   --repackage     pack the modules that the last run built again, without building them (for
#                   work on the packaging and for the signing tests; implies --allow-dirty).
#   --output DIR    the artefacts go into DIR instead of dist/ (DIR must be new, empty or an
#                   earlier output).
#
# The artefacts are gathered in DIR.partial/ and take DIR's place only when all are there: a
# release that stops (a build that fails, a key that cannot sign) leaves nothing that looks like a
# release.
#
# Signing with the vendor's keys, when the environment names them (cmake/scripts/Sign.cmake says which
# variables); without them nothing is signed, and the end of the output says so. The keys are read
# where they are; nothing of them is copied, and no password is printed or put on a command line.
set -euo pipefail
# Whatever the builder's own umask, everything written here is readable by all and writable by its
# owner only, so that packing again gives the same bytes.
umask 022
cd "$(dirname "$0")/.."

allow_dirty=0
repackage=0
fresh=()
output=dist
while [ $# -gt 0 ]; do
    case "$1" in
        --allow-dirty) allow_dirty=1 ;;
        --fresh) fresh=(--fresh) ;;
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

scripts/install-dependencies.sh build test display windows manual release
scripts/forget-stale-folders.sh
# Each platform: its workflow preset, build folder and package preset.
platforms=(linux windows)
folders=(build build-windows)
packages=(linux windows)
arm64=1
if scripts/install-dependencies.sh arm64; then
    platforms+=(linux-arm64)
    folders+=(build-arm64)
    packages+=(arm64)
else
    arm64=0
    echo "release.sh: the arm64 cross toolchain or libraries cannot be installed here: no arm64 artefacts"
fi

# The keys are checked before anything is built, so that a wrong name fails at once.
cmake -DKIND=check -P cmake/scripts/Sign.cmake || fail "the signing keys the environment names cannot be used"
sign_windows=0
sign_linux=0
[ -z "${VORN_SIGN_PKCS12:-}" ] || sign_windows=1
[ -z "${VORN_GPG_KEY:-}" ] || sign_linux=1

# The one place the version lives.
version=$(sed -n 's/^project *(VornTevranStereo VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "cannot read the project version from CMakeLists.txt"

# The artefacts' names, as CMake declares them.
declare -A name
while IFS='=' read -r key value; do
    name[$key]=$value
done < <(cmake "-DVERSION=$version" -P cmake/scripts/ArtefactNames.cmake)
[ -n "${name[windows_installer]:-}" ] || fail "cmake/scripts/ArtefactNames.cmake gave no names"

# The output folder is replaced: only one that holds nothing but an earlier release's files.
if [ -d "$output" ] && [ -n "$(find "$output" -mindepth 1 -maxdepth 1 ! -name "${name[release_stem]}-*" \
        ! -name "${name[package]}_*" ! -name SHA256SUMS ! -name SHA256SUMS.asc -print -quit)" ]; then
    fail "$output holds files that are not a release's; choose another folder for --output"
fi

dirty=$(git status --porcelain)
if [ -n "$dirty" ]; then
    if [ $allow_dirty -eq 0 ]; then
        echo "$dirty" >&2
        fail "the work tree has changes that are not committed; a release is made from a commit. Commit them, or pass --allow-dirty to try the packaging."
    fi
    echo "******************************************************************************"
    echo "*** WARNING: the work tree has uncommitted changes; this is NOT a release of  "
    echo "*** commit $(git rev-parse --short HEAD). Do not publish what lands in $output/."
    echo "******************************************************************************"
fi
commit=$(git rev-parse HEAD)

# Every file in the release carries the commit's time, so that building the same commit again
# gives the same archives.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# The manual pictures the plug-in's window: a virtual display when there is none.
run=(scripts/with-display.sh)

echo "== VORN Tevran Stereo $version, commit $commit"
if [ $repackage -eq 1 ]; then
    echo "*** --repackage: packing the modules of the last build again; this is not a release"
    for folder in "${folders[@]}"; do
        [ -f "$folder/CPackConfig.cmake" ] || fail "--repackage: no earlier release build in $folder"
    done
    for i in "${!folders[@]}"; do
        "${run[@]}" cmake --build --preset "release-${platforms[$i]}"
        cpack --preset "${packages[$i]}"
    done
else
    # The release folders of earlier versions of this script are not used any more.
    for old in build-release-linux build-release-windows build-release-linux-arm64; do
        [ ! -d "$old" ] || { echo "release.sh: removing $old/, which releases are no longer made in"; rm -rf "$old"; }
    done
    for platform in "${platforms[@]}"; do
        "${run[@]}" cmake --workflow --preset "release-$platform" "${fresh[@]}"
    done
fi

# The artefacts, gathered beside the output and moved into its place when all are there.
partial="$output.partial"
rm -rf "$partial"
mkdir -p "$partial"
artefacts=("build-windows/packages/${name[windows_installer]}" "build-windows/packages/${name[windows_zip]}"
           "build/packages/${name[linux_deb_amd64]}" "build/packages/${name[linux_tarball_x86_64]}"
           "build-windows/packages/${name[symbols]}")
[ $arm64 -eq 0 ] || artefacts+=("build-arm64/packages/${name[linux_deb_arm64]}"
                                "build-arm64/packages/${name[linux_tarball_aarch64]}")
for artefact in "${artefacts[@]}"; do
    [ -f "$artefact" ] || fail "$artefact was not made"
    cp "$artefact" "$partial/"
done
(cd "$partial" && sha256sum -- *.exe *.zip *.deb *.tar.gz > SHA256SUMS)

# The checksums, signed: whoever holds the vendor's public key can tell them from anyone else's.
if [ $sign_linux -eq 1 ]; then
    cmake -DKIND=openpgp "-DFILE=$partial/SHA256SUMS" -P cmake/scripts/Sign.cmake
fi

rm -rf "$output"
mv "$partial" "$output"

# What dist/ was made from, for scripts/test-release.sh.
if [ "$output" = dist ]; then
    echo "$commit$([ -z "$dirty" ] || echo "+uncommitted")$([ $repackage -eq 0 ] || echo "+repackaged")" > build/dist-source
fi

echo
echo "== $output/ (VORN Tevran Stereo $version, commit ${commit:0:12}):"
(cd "$output" && ls -l --time-style=+ -- * | awk '{ printf "  %10d  %s\n", $5, $NF }')
[ -z "$dirty" ] || echo "*** built from a work tree with uncommitted changes: not a release"
[ $arm64 -eq 1 ] || echo "*** no arm64 artefacts: this machine cannot install the arm64 cross toolchain and libraries"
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
