#!/usr/bin/env bash
# The reliability gates: the in-process test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then under ThreadSanitizer, and a bounded libFuzzer run on restored
# states. Debug builds with clang, tests only: CMake's workflow presets "asan" (with the fuzzers)
# and "tsan". Any sanitizer report, JUCE assertion or JUCE leak report fails the run.
#
# Usage: scripts/sanitize.sh [asan] [tsan] [fuzz]     (default: all three)
# VORN_FUZZ_SECONDS sets the fuzzing time (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(asan tsan fuzz)

scripts/install-dependencies.sh build test sanitize display
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# The editor's tests put windows on a display, as a host does: a virtual one for the whole run when
# there is none (both parts of a suite, below, share it).
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$PWD/scripts/sanitize.sh" "$@"
fi

# JUCE's readers note damaged data in debug builds and go on safely: the XML reader asserts on
# names that are not XML names (it keeps them; the state drops them afterwards), and the VST3
# wrapper's reader of its own trailer asserts on a damaged value tree or compressed number (it
# stops reading). Those notes are expected, since the damaged-state tests and the fuzzers provoke
# them; every other report fails the run.
tolerated="JUCE Assertion failure in juce_(XmlElement|ValueTree|InputStream)\.cpp"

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

# Runs the in-process suite of a sanitized build in two processes side by side. The oversampler's
# exactness tests run the wide kernels' passes lane by lane in plain arrays, which the sanitizers
# slow down to about half of the suite's time; they open no window and share nothing with the other
# tests, so they run beside them, on the other core. Both parts are shown, one after the other.
run_suite () {
    local tests_dir=$1 apart="HalfBandOversampler.*" apart_log status=0 apart_status=0
    apart_log=$(mktemp)
    (cd "$tests_dir" && run_checked ./vorn_tests --gtest_color=no --gtest_filter="$apart") > "$apart_log" 2>&1 &
    local apart_job=$!
    (cd "$tests_dir" && run_checked ./vorn_tests --gtest_color=no --gtest_filter="-$apart") || status=$?
    wait "$apart_job" || apart_status=$?
    echo "-- $apart, run beside the tests above:"
    cat "$apart_log"
    rm -f "$apart_log"
    [ "$status" -eq 0 ] && [ "$apart_status" -eq 0 ]
}

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"

for stage in "${stages[@]}"; do
    case "$stage" in
        asan|fuzz)
            if [ ! -f build-asan/.built-tests ] || [ "$stage" = asan ]; then
                cmake --workflow --preset asan
                touch build-asan/.built-tests
            fi
            if [ "$stage" = asan ]; then
                echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
                run_suite build-asan/tests
            else
                # Both targets at once, one per core: the processor's setStateInformation, and the
                # built module's setState through JUCE's VST3 wrapper.
                seconds=${VORN_FUZZ_SECONDS:-60}
                echo "== libFuzzer on restored states, in-process and through the module ($seconds s) =="
                mkdir -p build-asan/fuzz-corpus build-asan/fuzz-corpus-module
                fuzz_one () {
                    local name=$1 corpus=$2; shift 2
                    run_checked "build-asan/tests/$name" -max_total_time="$seconds" -timeout=20 -artifact_prefix="build-asan/$name-" \
                        -dict=tests/fuzz/state.dict -print_final_stats=1 "$corpus" "$@" > "build-asan/$name.log" 2>&1
                }
                set +e
                fuzz_one vorn_state_fuzzer build-asan/fuzz-corpus tests/fuzz/corpus &
                state_job=$!
                fuzz_one vorn_module_state_fuzzer build-asan/fuzz-corpus-module tests/fuzz/corpus tests/fuzz/module-corpus &
                module_job=$!
                wait $state_job; state_status=$?
                wait $module_job; module_status=$?
                set -e
                for name in vorn_state_fuzzer vorn_module_state_fuzzer; do
                    echo "-- $name"
                    grep -v -E "^#[0-9]+\s+(NEW|REDUCE|pulse)" "build-asan/$name.log" | tail -n 40
                done
                if [ $state_status -ne 0 ] || [ $module_status -ne 0 ]; then
                    echo "*** a fuzzer failed: see its log above and its artefact in build-asan/"
                    exit 1
                fi
            fi ;;
        tsan)
            echo "== ThreadSanitizer =="
            cmake --workflow --preset tsan
            run_suite build-tsan/tests
            ;;
        *)
            echo "unknown stage: $stage" >&2
            exit 2 ;;
    esac
done
