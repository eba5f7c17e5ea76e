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

# The Windows module checks, the same programs scripts/test-windows.sh builds in build-windows/,
# with the Linux module they compare with, and tevran-render, of the ordinary build in build/. Both are there already after
# scripts/test-windows.sh and scripts/test.sh (as in CI); otherwise they are built here.
linux_build=${VORN_BUILD_DIR:-build}
windows_build=${VORN_WINDOWS_BUILD_DIR:-build-windows}
case "$linux_build" in /*) linux_root=$linux_build ;; *) linux_root="$PWD/$linux_build" ;; esac
linux_module="$linux_root/VornTevranStereo_artefacts/Release/VST3/VORN Tevran Stereo.vst3/Contents/x86_64-linux/VORN Tevran Stereo.so"
if [ ! -x "$linux_build/tevran-render" ] || [ ! -f "$linux_module" ]; then
    cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=ON
    cmake --build "$linux_build" --target tevran-render VornTevranStereo_VST3 --parallel "$(nproc)"
fi
case "$windows_build" in /*) windows_root=$windows_build ;; *) windows_root="$PWD/$windows_build" ;; esac
windows_checker="$windows_root/tests/windows/vorn_module_checks.exe"
native_checker="$windows_root/tests/windows/native/vorn_module_checks"
if [ ! -f "$windows_checker" ] || [ ! -x "$native_checker" ]; then
    VORN_WINDOWS_BUILD_DIR="$windows_build" scripts/build-windows.sh -DVORN_BUILD_WINDOWS_TESTS=ON "-DVORN_LINUX_MODULE=$linux_module"
    cmake --build "$windows_build" --target vorn_module_checks vorn_native_module_checks --parallel "$(nproc)"
fi

tests_build=build-release-tests
rm -rf "$tests_build"
cmake -S tests/release -B "$tests_build" \
    "-DDIST_DIR=$PWD/dist" \
    "-DVERSION=$version" \
    "-DBUILT_LINUX_BUNDLE=$PWD/build-release-linux/VornTevranStereo_artefacts/Release/VST3/VORN Tevran Stereo.vst3" \
    "-DBUILT_PRESETS=$PWD/build-release-linux/presets" \
    "-DWINDOWS_CHECKER=$windows_checker" \
    "-DNATIVE_CHECKER=$native_checker" \
    "-DLINUX_REFERENCE_MODULE=$linux_module" \
    "-DTEVRAN_RENDER=$linux_root/tevran-render" \
    "-DLINUX_VALIDATOR=$PWD/build-validator-linux/bin/Release/validator" \
    "-DWINDOWS_VALIDATOR=$PWD/build-validator-windows/bin/validator.exe" > "$tests_build.configure.log" \
    || { cat "$tests_build.configure.log"; exit 1; }

# Wine needs a display for the editor's window: a virtual one when there is none.
run=()
[ -n "${DISPLAY:-}" ] || run=(xvfb-run -a -s "-screen 0 1280x1024x24")

"${run[@]}" ctest --test-dir "$tests_build" --output-on-failure "$@"
