#!/usr/bin/env bash
# Makes the user's manual (HTML and an A4 PDF) from docs/manual.md and from the plug-in of the
# ordinary build: its pictures, figures and presets are what the plug-in shows and says when it is
# built (tools/manual/make_manual.py). CMake's workflow preset "manual"; the manual lands in
# build/manual/. (The release makes its own from the release's plug-in, in build-release-linux/.)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build test display manual
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# The window's pictures need a display: a virtual one when there is none, room for scale 2.
run=(scripts/with-display.sh)

"${run[@]}" cmake --workflow --preset manual
echo "The manual: $PWD/build/manual/ (its HTML page and PDF)"
