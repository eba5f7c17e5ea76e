#!/usr/bin/env bash
# Builds the plug-in and every test, then runs them all through CTest: CMake's workflow preset
# "test". Arguments go to CTest (for example -R Editor), which then runs after the same build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build test display
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# The editor and hosting tests open windows: a virtual display when there is none, wide enough for
# the window at content scale 2 (1480 x 660).
run=(scripts/with-display.sh)

if [ $# -eq 0 ]; then
    "${run[@]}" cmake --workflow --preset test
else
    cmake --preset linux
    cmake --build --preset linux
    "${run[@]}" ctest --preset linux "$@"
fi
