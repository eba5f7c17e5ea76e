#!/usr/bin/env bash
# Builds the Windows module with its tests and runs them through CTest under 64-bit Wine: the
# in-process suite and the module tests, the same sources as on Linux, compiled for Windows; the
# Windows module against the Linux module of the native build (audio bit for bit, states both
# ways, the factory presets); and the module file as Windows reads it. CMake's workflow presets
# "linux-side" (the Linux module, presets and module tests in build/) and "windows".
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build test display windows
scripts/forget-stale-folders.sh
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

cmake --workflow --preset linux-side

# Wine needs a display for the editor's windows: a virtual one when there is none.
run=(scripts/with-display.sh)

"${run[@]}" cmake --workflow --preset windows
