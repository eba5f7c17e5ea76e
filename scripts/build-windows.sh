#!/usr/bin/env bash
# Cross-builds the 64-bit Windows module "VORN Tevran Stereo.vst3" with Debian's mingw-w64 against
# Debian's JUCE 7.0.5 (JUCE 8 refuses MinGW): installs the toolchain, builds libjpeg and libpng for
# the target from Debian's source packages, then configures and builds build-windows/. Arguments
# go to CMake's configure step (scripts/test-windows.sh adds the tests).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build windows

deps_dir=${VORN_WINDOWS_DEPS_DIR:-build-windows-deps}
build_dir=${VORN_WINDOWS_BUILD_DIR:-build-windows}

scripts/build-windows-libs.sh "$deps_dir"
deps_dir=$(cd "$deps_dir" && pwd)

cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DVORN_BUILD_TESTS=OFF -DVORN_WINDOWS_DEPS_PREFIX="$deps_dir" "$@"
cmake --build "$build_dir" --target VornTevranStereo_VST3 --parallel "$(nproc)"

bundle="$build_dir/VornTevranStereo_artefacts/Release/VST3/VORN Tevran Stereo.vst3"
echo
echo "Windows VST3 bundle: $(cd "$bundle" && pwd)"
echo "Module file:         $(cd "$bundle/Contents/x86_64-win" && pwd)/VORN Tevran Stereo.vst3"
