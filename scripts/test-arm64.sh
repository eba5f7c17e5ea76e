#!/usr/bin/env bash
# Cross-builds the Linux modules for arm64 with their tests and runs them through CTest under QEMU's
# user-mode emulator: the in-process suite and the module tests, the same sources as on x86-64,
# compiled for arm64; the arm64 module against the x86-64 Linux module of the native build (audio
# bit for bit, states both ways, the factory presets). CMake's workflow presets "linux-side" (the
# x86-64 module, presets and module tests in build/) and "arm64".
#
# A machine that cannot install the cross toolchain, the arm64 libraries or qemu-user says so and
# skips: nothing here fails for the machine's reason.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build test display
scripts/forget-stale-folders.sh
if ! scripts/install-dependencies.sh arm64; then
    echo "test-arm64.sh: SKIPPED: this machine cannot install the arm64 cross toolchain, libraries or qemu-user (apt's message above)"
    exit 0
fi
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

cmake --workflow --preset linux-side

# The editor's tests and the module's editor windows need a display: a virtual one when there is
# none.
run=(scripts/with-display.sh)

"${run[@]}" cmake --workflow --preset arm64
