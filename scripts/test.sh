#!/usr/bin/env bash
# Builds the plug-in and every test, then runs them all through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build test display

build_dir=${VORN_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=ON
cmake --build "$build_dir" --parallel "$(nproc)"

# The editor and hosting tests open windows: give them a virtual display when there is none, wide
# enough for the window at content scale 2 (1480 x 660).
run=()
[ -n "${DISPLAY:-}" ] || run=(xvfb-run -a -s "-screen 0 1920x1200x24")

"${run[@]}" ctest --test-dir "$build_dir" --output-on-failure --timeout 600 --parallel "$(nproc)" "$@"
