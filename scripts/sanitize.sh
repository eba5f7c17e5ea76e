#!/usr/bin/env bash
# The reliability gates, all through CTest: the in-process test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then under ThreadSanitizer, and the two libFuzzer targets on restored
# states, each for its time budget. Debug builds with clang, tests only: CMake's workflow presets
# "asan", "tsan" and "fuzz". Any sanitizer report, JUCE assertion or JUCE leak report fails its
# test (tests/sanitized_run.py names the tolerated ones).
#
# Usage: scripts/sanitize.sh [asan] [tsan] [fuzz]     (default: all three)
# VORN_FUZZ_SECONDS sets each fuzzer's time (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(asan tsan fuzz)

scripts/install-dependencies.sh build test sanitize display
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

for stage in "${stages[@]}"; do
    case "$stage" in
        asan|tsan) scripts/with-display.sh cmake --workflow --preset "$stage" ;;
        fuzz)
            cmake --preset asan -DVORN_FUZZ_SECONDS="${VORN_FUZZ_SECONDS:-60}"
            cmake --workflow --preset fuzz ;;
        *)
            echo "unknown stage: $stage" >&2
            exit 2 ;;
    esac
done
