#!/usr/bin/env bash
# Cross-builds the 64-bit Windows module "VORN Tevran Stereo.vst3" with Debian's mingw-w64 against
# Debian's JUCE 7.0.5, libjpeg and libpng built for the target on the way
# from Debian's source packages: CMake's workflow preset "windows-module" (build-windows/).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build windows
scripts/forget-stale-folders.sh
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

cmake --workflow --preset windows-module

bundle="build-windows/VornTevranStereo_artefacts/Release/VST3/VORN Tevran Stereo.vst3"
echo
echo "Windows VST3 bundle: $(cd "$bundle" && pwd)"
echo "Module file:         $(cd "$bundle/Contents/x86_64-win" && pwd)/VORN Tevran Stereo.vst3"
