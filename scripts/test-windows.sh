#!/usr/bin/env bash
# Builds the Windows module with its tests (scripts/build-windows.sh) and runs them through CTest
# under 64-bit Wine: the in-process suite and the module tests, the same sources as on Linux,
# compiled for Windows; the Windows module against the Linux module of the native build (audio bit
# for bit, states both ways, the factory presets); and the module file as Windows reads it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build test display windows

# The Linux side of the comparison: the native build's module, its factory presets and its module
# tests (scripts/test.sh builds them all when it runs first, as in CI; the same configuration keeps
# that build as it is).
linux_build=${VORN_BUILD_DIR:-build}
cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=ON
cmake --build "$linux_build" --target vorn_module_tests --parallel "$(nproc)"

build_dir=${VORN_WINDOWS_BUILD_DIR:-build-windows}
scripts/build-windows.sh -DVORN_BUILD_TESTS=ON "-DVORN_LINUX_BUILD_DIR=$(cd "$linux_build" && pwd)"
cmake --build "$build_dir" --parallel "$(nproc)"

# Wine needs a display for the editor's window: a virtual one when there is none.
run=()
[ -n "${DISPLAY:-}" ] || run=(xvfb-run -a -s "-screen 0 1920x1200x24")

"${run[@]}" ctest --test-dir "$build_dir" --output-on-failure --timeout 600 "$@"
