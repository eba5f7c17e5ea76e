#!/usr/bin/env bash
# Removes the cross-builds' folders that an earlier layout of the build configured with a toolchain
# file the checkout no longer has (cmake/ keeps its toolchains in cmake/toolchains/ now): CMake
# cannot configure such a folder again, and the next configure makes it afresh. Run by the scripts
# that configure the cross-builds, before they do.
set -euo pipefail
cd "$(dirname "$0")/.."

for folder in build-windows build-arm64; do
    # The toolchain file the folder's platform was worked out with, as CMake keeps it.
    for system in "$folder"/CMakeFiles/*/CMakeSystem.cmake; do
        [ -f "$system" ] || continue
        toolchain=$(sed -n 's/^include("\(.*\)")$/\1/p' "$system" | head -n 1)
        if [ -n "$toolchain" ] && [ ! -f "$toolchain" ]; then
            echo "forget-stale-folders.sh: removing $folder/, configured with $toolchain, which the build no longer has"
            rm -rf "$folder"
            break
        fi
    done
done
