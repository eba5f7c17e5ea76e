#!/usr/bin/env bash
# Tests the release in dist/ as users meet it (tests/release/, CTest in build-release-tests/): the
# Windows installer under Wine in fresh prefixes with the Windows module tests on the installed
# copy, the Debian package installed on this machine with dpkg and removed again, the tarball's
# install.sh with the Linux module tests on the installed copy, the arm64 package and tarball
# (their modules run under QEMU), lintian, the manual in a browser and as a PDF, and the signing
# with throwaway keys (the built modules packed again by
# scripts/release.sh). Runs scripts/release.sh first when dist/ is missing or was made from another
# state of the sources.
#
# Usage: scripts/test-release.sh [--existing-dist] [CTEST ARGUMENTS...]
#   --existing-dist   test what dist/ holds, whatever made it (for work on the tests)
# Installing the package and the --system test need root (or sudo without a password); without
# them those tests say so and are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

existing_dist=0
if [ "${1:-}" = --existing-dist ]; then
    existing_dist=1
    shift
fi

scripts/install-dependencies.sh build test display windows release release-test
scripts/forget-stale-folders.sh
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

source_state="$(git rev-parse HEAD)$([ -z "$(git status --porcelain)" ] || echo "+uncommitted")"
stamp=build/dist-source
if [ $existing_dist -eq 1 ] && [ -f dist/SHA256SUMS ]; then
    echo "== testing dist/ as it is ($(cat "$stamp" 2>/dev/null || echo "made from an unknown state of the sources"))"
elif [ ! -f dist/SHA256SUMS ] || [ "$(cat "$stamp" 2>/dev/null)" != "$source_state" ]; then
    echo "== dist/ is missing or was made from another state of the sources: scripts/release.sh"
    scripts/release.sh
fi

# What the installed modules are compared with: the Linux module tests and tevran-render of the
# ordinary build, the Windows module tests of the Windows build and the arm64 module tests of the
# arm64 build (already built after scripts/test.sh, scripts/test-windows.sh and
# scripts/test-arm64.sh, as in CI).
cmake --workflow --preset linux-side
cmake --preset windows
cmake --build --preset windows-module-tests
# The arm64 module tests run the installed arm64 module under the emulator, where this machine
# builds for arm64 (the arm64 tests say so and skip where it does not).
if scripts/install-dependencies.sh arm64; then
    cmake --preset arm64
    cmake --build --preset arm64-module-tests
fi

# The release tests, a project of their own (tests/release), configured afresh (they build
# nothing, and a folder of an earlier layout of the presets must not stand in the way); Wine and
# the manual's browser need a display.
cd tests/release
cmake --preset release-tests --fresh
../../scripts/with-display.sh ctest --preset release-tests "$@"
