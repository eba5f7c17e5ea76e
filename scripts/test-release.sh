#!/usr/bin/env bash
# Tests the release in dist/ as users meet it, through CTest (tests/release/, built in
# build-release-tests/): the Windows installer under Wine in fresh prefixes with the Windows
# module checks on the installed copy, the Debian package installed on this machine with dpkg and
# removed again, the tarball's install.sh, lintian, Steinberg's validator on both shipped modules,
# and the signing with throwaway keys (the built modules packed again by scripts/release.sh).
# Runs scripts/release.sh first when dist/ is missing or was made from another commit.
#
# Usage: scripts/test-release.sh [--existing-dist] [CTEST ARGUMENTS...]
#   --existing-dist   test what dist/ holds, whatever made it (for work on the tests)
# Installing the package and the --system test need root (or sudo without a password).
set -euo pipefail
cd "$(dirname "$0")/.."

existing_dist=0
if [ "${1:-}" = --existing-dist ]; then
    existing_dist=1
    shift
fi

scripts/install-dependencies.sh build test display windows release release-test

version=$(sed -n 's/^project *(VornTevranStereo VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
source_state="$(git rev-parse HEAD)$([ -z "$(git status --porcelain)" ] || echo "+uncommitted")"
stamp=build-release-package/source
if [ $existing_dist -eq 1 ] && [ -f dist/SHA256SUMS ]; then
    echo "== testing dist/ as it is ($(cat "$stamp" 2>/dev/null || echo "made from an unknown state of the sources"))"
elif [ ! -f dist/SHA256SUMS ] || [ "$(cat "$stamp" 2>/dev/null)" != "$source_state" ]; then
    echo "== dist/ is missing or was made from another state of the sources: scripts/release.sh"
    scripts/release.sh
fi

# Steinberg's validator for both platforms.
scripts/build-validator.sh linux windows

# The module tests of both platforms, which compare the installed Windows module with the Linux
# module, and tevran-render, of the ordinary builds (build/, build-windows/). Both are there
# already after scripts/test.sh and scripts/test-windows.sh (as in CI); otherwise they are built
# here.
linux_build=${VORN_BUILD_DIR:-build}
windows_build=${VORN_WINDOWS_BUILD_DIR:-build-windows}
linux_root=$(mkdir -p "$linux_build" && cd "$linux_build" && pwd)
if [ ! -x "$linux_root/tevran-render" ] || [ ! -x "$linux_root/tests/vorn_module_tests" ]; then
    cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=ON
    cmake --build "$linux_build" --target tevran-render vorn_module_tests --parallel "$(nproc)"
fi
windows_root=$(mkdir -p "$windows_build" && cd "$windows_build" && pwd)
if [ ! -f "$windows_root/tests/vorn_module_tests.exe" ]; then
    VORN_WINDOWS_BUILD_DIR="$windows_build" scripts/build-windows.sh -DVORN_BUILD_TESTS=ON "-DVORN_LINUX_BUILD_DIR=$linux_root"
    cmake --build "$windows_build" --target vorn_module_tests --parallel "$(nproc)"
fi

tests_build=build-release-tests
rm -rf "$tests_build"
cmake -S tests/release -B "$tests_build" \
    "-DDIST_DIR=$PWD/dist" \
    "-DVERSION=$version" \
    "-DBUILT_LINUX_BUNDLE=$PWD/build-release-linux/VornTevranStereo_artefacts/Release/VST3/VORN Tevran Stereo.vst3" \
    "-DBUILT_PRESETS=$PWD/build-release-linux/presets" \
    "-DWINDOWS_MODULE_TESTS=$windows_root/tests/vorn_module_tests.exe" \
    "-DLINUX_MODULE_TESTS=$linux_root/tests/vorn_module_tests" \
    "-DTEVRAN_RENDER=$linux_root/tevran-render" \
    "-DLINUX_VALIDATOR=$PWD/build-validator-linux/bin/Release/validator" \
    "-DWINDOWS_VALIDATOR=$PWD/build-validator-windows/bin/validator.exe" > "$tests_build.configure.log" \
    || { cat "$tests_build.configure.log"; exit 1; }

# Wine needs a display for the editor's window: a virtual one when there is none.
run=()
[ -n "${DISPLAY:-}" ] || run=(xvfb-run -a -s "-screen 0 1280x1024x24")

"${run[@]}" ctest --test-dir "$tests_build" --output-on-failure "$@"
