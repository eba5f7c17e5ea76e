#!/usr/bin/env bash
# Builds Steinberg's VST3 validator from the VST3 SDK's sources (3.7.14, used under its GPL v3
# option), for this machine (build-validator-linux/) and with mingw-w64 for Windows
# (build-validator-windows/, run under Wine), through the wrapper project cmake/vst3-validator.
# The SDK comes as a source archive: by default ../shared/vst3sdk/vst3sdk-3.7.14.tar.xz,
# VORN_VST3SDK_ARCHIVE names another; it is unpacked into build-validator-src/, never into the
# repository. Prints the two validators' paths.
#
# Usage: scripts/build-validator.sh [linux] [windows]     (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."

platforms=("$@")
[ ${#platforms[@]} -gt 0 ] || platforms=(linux windows)

archive=${VORN_VST3SDK_ARCHIVE:-../shared/vst3sdk/vst3sdk-3.7.14.tar.xz}
source_parent=build-validator-src
if [ ! -f "$source_parent/vst3sdk/CMakeLists.txt" ]; then
    if [ ! -f "$archive" ]; then
        echo "build-validator.sh: no VST3 SDK archive at $archive (set VORN_VST3SDK_ARCHIVE)" >&2
        exit 1
    fi
    rm -rf "$source_parent"
    mkdir -p "$source_parent"
    tar xJf "$archive" -C "$source_parent"
fi
sdk="$PWD/$source_parent/vst3sdk"

for platform in "${platforms[@]}"; do
    case "$platform" in
        linux)
            scripts/install-dependencies.sh build
            cmake -S cmake/vst3-validator -B build-validator-linux -DVST3_SDK_ROOT="$sdk" > build-validator-linux.configure.log \
                || { cat build-validator-linux.configure.log; exit 1; }
            cmake --build build-validator-linux --target validator --parallel "$(nproc)" > build-validator-linux.build.log \
                || { tail -n 50 build-validator-linux.build.log; exit 1; }
            echo "Linux validator:   $PWD/build-validator-linux/bin/Release/validator" ;;
        windows)
            scripts/install-dependencies.sh build windows
            cmake -S cmake/vst3-validator -B build-validator-windows -DVST3_SDK_ROOT="$sdk" \
                -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" > build-validator-windows.configure.log \
                || { cat build-validator-windows.configure.log; exit 1; }
            cmake --build build-validator-windows --target validator --parallel "$(nproc)" > build-validator-windows.build.log \
                || { tail -n 50 build-validator-windows.build.log; exit 1; }
            echo "Windows validator: $PWD/build-validator-windows/bin/validator.exe" ;;
        *)
            echo "build-validator.sh: unknown platform $platform" >&2
            exit 2 ;;
    esac
done
