#!/usr/bin/env bash
# Builds the image libraries that JUCE's graphics module links on Windows, as static libraries
# for x86_64-w64-mingw32, from Debian's own source packages: libjpeg-turbo (the libjpeg 6.2 API)
# and libpng1.6 (against the mingw-w64 zlib of libz-mingw-w64-dev). Debian's JUCE has its bundled
# copies of these codecs removed, so the Windows module needs them built for the target.
#
# Usage: scripts/build-windows-libs.sh [PREFIX]   (default: build-windows-deps)
# Installs into PREFIX/include and PREFIX/lib. Running it again does nothing once a library is
# installed from the source version that apt offers now.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build windows

prefix=$(mkdir -p "${1:-build-windows-deps}" && cd "${1:-build-windows-deps}" && pwd)
sources="$prefix/sources"
triple=x86_64-w64-mingw32
toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
mkdir -p "$sources" "$prefix/include" "$prefix/lib"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# apt-get source needs source entries; add them beside the binary ones this machine already uses,
# for the same archive and suites.
source_list=/etc/apt/sources.list.d/vorn-debian-sources.sources
if ! apt-get source --print-uris libpng1.6 >/dev/null 2>&1; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$source_list" >/dev/null
    else
        grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $sudo tee "${source_list%.sources}.list" >/dev/null
    fi
    $sudo apt-get update -qq
fi

# Fetches and unpacks a source package once; prints the unpacked folder. A version unpacked
# before serves again; otherwise the newest version the source entries list comes first, and when
# its files cannot be fetched (a mirror that lags behind the security archive) the next older one.
unpack() {
    local package=$1 version directory versions
    versions=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq)
    for version in $versions; do
        directory="$sources/$package-${version#*:}"
        if [ -f "$directory/.unpacked" ]; then
            echo "$directory"
            return
        fi
    done
    for version in $versions; do
        directory="$sources/$package-${version#*:}"
        rm -rf "$directory" "$sources/download-$package"
        mkdir -p "$sources/download-$package"
        if (cd "$sources/download-$package" && apt-get source -qq "$package=$version" >&2); then
            mv "$(find "$sources/download-$package" -mindepth 1 -maxdepth 1 -type d | head -1)" "$directory"
            rm -rf "$sources/download-$package"
            touch "$directory/.unpacked"
            echo "$directory"
            return
        fi
        echo "$package $version: source not available, trying an older version" >&2
    done
    rm -rf "$sources/download-$package"
    echo "cannot fetch the source package $package" >&2
    return 1
}

# Builds one CMake project of a source package for the target, static only.
build_with_cmake() {
    local name=$1 directory=$2 stamp
    shift 2
    stamp="$prefix/.$name-$(basename "$directory")"
    if [ -f "$stamp" ]; then
        echo "$name: up to date ($(basename "$directory"))"
        return
    fi
    echo "$name: building $(basename "$directory") for $triple"
    rm -rf "$prefix/build-$name"
    cmake -S "$directory" -B "$prefix/build-$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        "$@" >"$prefix/build-$name.log"
    cmake --build "$prefix/build-$name" --parallel "$(nproc)" >>"$prefix/build-$name.log"
    cmake --install "$prefix/build-$name" >>"$prefix/build-$name.log"
    touch "$stamp"
}

jpeg=$(unpack libjpeg-turbo)
# The 6.2 API, as on Debian itself; no SIMD (it would need nasm), no programs.
build_with_cmake libjpeg "$jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF
# JUCE asks for the library's internals (JPEG_INTERNALS), which the install leaves out.
cp "$jpeg/jpegint.h" "$prefix/include/"

png=$(unpack libpng1.6)
build_with_cmake libpng "$png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_ROOT="/usr/$triple" -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triple/include"

echo "Windows image libraries in $prefix:"
ls "$prefix/lib"
