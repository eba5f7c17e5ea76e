#!/usr/bin/env bash
# The reliability gates: the in-process test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then under ThreadSanitizer, and a bounded libFuzzer run on restored
# states. Debug builds with clang, tests only. Any sanitizer report, JUCE assertion or JUCE leak
# report fails the run.
#
# Usage: scripts/sanitize.sh [asan] [tsan] [fuzz]     (default: all three)
# VORN_FUZZ_SECONDS sets the fuzzing time (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(asan tsan fuzz)

scripts/install-dependencies.sh build test sanitize

configure () {
    local dir=$1; shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "$@" > "$dir.configure.log" \
        || { cat "$dir.configure.log"; exit 1; }
}

# JUCE's XML reader asserts on names that are not XML names while it reads a damaged state, then
# keeps them; the state drops them afterwards. Those debug-only notes of the reader are expected
# (the damaged-state tests and the fuzzer provoke them); every other report fails the run.
tolerated="JUCE Assertion failure in juce_XmlElement\.cpp"

# Runs a test binary, shows its output, and fails on reports that do not change the exit code.
run_checked () {
    local log
    log=$(mktemp)
    set +e
    "$@" 2>&1 | tee "$log"
    local status=${PIPESTATUS[0]}
    set -e
    if grep -v -E "$tolerated" "$log" \
        | grep -q -E "JUCE Assertion failure|Leaked objects detected|runtime error:|WARNING: ThreadSanitizer|ERROR: AddressSanitizer|ERROR: LeakSanitizer"; then
        echo "*** sanitizer, assertion or leak report above"
        status=1
    fi
    rm -f "$log"
    return "$status"
}

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"

for stage in "${stages[@]}"; do
    case "$stage" in
        asan|fuzz)
            if [ ! -f build-asan/.built-tests ] || [ "$stage" = asan ]; then
                configure build-asan -DVORN_SANITIZERS=address,undefined -DVORN_BUILD_FUZZERS=ON
                cmake --build build-asan --target vorn_tests vorn_state_fuzzer --parallel "$(nproc)"
                touch build-asan/.built-tests
            fi
            if [ "$stage" = asan ]; then
                echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
                (cd build-asan/tests && run_checked ./vorn_tests --gtest_color=no)
            else
                echo "== libFuzzer on restored states (${VORN_FUZZ_SECONDS:-60} s) =="
                corpus=build-asan/fuzz-corpus
                mkdir -p "$corpus"
                run_checked build-asan/tests/vorn_state_fuzzer -max_total_time="${VORN_FUZZ_SECONDS:-60}" -timeout=20 -artifact_prefix=build-asan/fuzz- \
                    -dict=tests/fuzz/state.dict -print_final_stats=1 "$corpus" tests/fuzz/corpus
            fi ;;
        tsan)
            echo "== ThreadSanitizer =="
            configure build-tsan -DVORN_SANITIZERS=thread
            cmake --build build-tsan --target vorn_tests --parallel "$(nproc)"
            (cd build-tsan/tests && run_checked ./vorn_tests --gtest_color=no)
            ;;
        *)
            echo "unknown stage: $stage" >&2
            exit 2 ;;
    esac
done
