#!/usr/bin/env bash
# Builds the Windows module (scripts/build-windows.sh) and its checks, and runs them through CTest:
# the module under Wine as a Windows host sees it, its audio and states against the Linux module
# built from the same tree, and its exports and version resource read from the file.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build test display windows

# The Linux module the Windows module is compared with. scripts/test.sh has built it already when
# it ran first (as in CI); the same configuration keeps that build as it is.
linux_build=${VORN_BUILD_DIR:-build}
cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=ON
cmake --build "$linux_build" --target VornTevranStereo_VST3 --parallel "$(nproc)"
linux_module="$(cd "$linux_build" && pwd)/VornTevranStereo_artefacts/Release/VST3/VORN Tevran Stereo.vst3/Contents/x86_64-linux/VORN Tevran Stereo.so"

build_dir=${VORN_WINDOWS_BUILD_DIR:-build-windows}
scripts/build-windows.sh -DVORN_BUILD_WINDOWS_TESTS=ON "-DVORN_LINUX_MODULE=$linux_module"
cmake --build "$build_dir" --parallel "$(nproc)"

# Wine needs a display for the editor's window: a virtual one when there is none.
run=()
[ -n "${DISPLAY:-}" ] || run=(xvfb-run -a -s "-screen 0 1280x1024x24")

"${run[@]}" ctest --test-dir "$build_dir" --output-on-failure --timeout 600 "$@"
