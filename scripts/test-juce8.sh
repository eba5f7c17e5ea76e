#!/usr/bin/env bash
# Builds the plug-in, the tools and every test against JUCE 8 as well, and runs them all through
# CTest. JUCE 8 is not in Debian's archive: it comes as a source archive (by default the
# JUCE-8.0.12.tar.xz beside this checkout, in ../shared/juce/; VORN_JUCE8_ARCHIVE names another),
# unpacked into a build folder, never into the repository. Without the archive it says so and
# skips.
set -euo pipefail
cd "$(dirname "$0")/.."

archive=${VORN_JUCE8_ARCHIVE:-../shared/juce/JUCE-8.0.12.tar.xz}
if [ ! -f "$archive" ]; then
    echo "No JUCE 8 archive at $archive: the JUCE 8 build is skipped."
    exit 0
fi

scripts/install-dependencies.sh build test display

# The archive holds one folder, JUCE-<version>; unpacked once, reused while it is complete.
source_parent=build-juce8-src
juce_folder=$(set +o pipefail; tar tJf "$archive" | head -n 1 | cut -d/ -f1)
if [ ! -f "$source_parent/$juce_folder/CMakeLists.txt" ]; then
    rm -rf "$source_parent"
    mkdir -p "$source_parent"
    tar xJf "$archive" -C "$source_parent"
fi

# VORN_JUCE8_BUILD_DIR may name the release's Linux build folder (CI does): the tests and tools
# are added to it, and the modules already built there, with the same settings, stay as they are.
build_dir=${VORN_JUCE8_BUILD_DIR:-build-juce8}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=ON -DVORN_BUILD_TOOLS=ON \
    -DVORN_JUCE_SOURCE_DIR="$PWD/$source_parent/$juce_folder"
cmake --build "$build_dir" --parallel "$(nproc)"

run=()
[ -n "${DISPLAY:-}" ] || run=(xvfb-run -a -s "-screen 0 1920x1200x24")

"${run[@]}" ctest --test-dir "$build_dir" --output-on-failure --timeout 600 --parallel "$(nproc)" "$@"
