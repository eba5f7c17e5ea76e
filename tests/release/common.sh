# What the release test scripts share: checks that count and report, and small predicates.
# Sourced by linux.sh, windows.sh and signing.sh.

checks=0
failures=0

# expect WHAT COMMAND...: one check; a failing command is reported by WHAT and counted.
expect() {
    local what=$1; shift
    checks=$((checks + 1))
    if ! "$@"; then
        failures=$((failures + 1))
        echo "  FAILED: $what"
    fi
}
not() { ! "$@"; }

# finish STEP: the step's summary; it passes when it checked something and nothing failed.
finish() {
    echo "[$1] $checks checks, $failures failed"
    [ $checks -gt 0 ] && [ $failures -eq 0 ]
}

same_tree() { diff -r "$1" "$2" >/dev/null; }

# check_validator_log PLATFORM LOG STATUS: what the validator printed and its exit code, checked
# the same way for either module: every run passed, none failed, and the factory it read says our
# vendor and version for both classes.
check_validator_log() {
    local platform=$1 log=$2 status=$3 passed failed runs
    grep -E "Result:|\[(Failed|Error)\]|vendor =|version =|sdkVersion =" "$log" | tr -d '\r\t' | head -n 80
    read -r passed failed runs < <(sed -n 's/.*Result: \([0-9]*\) tests passed, \([0-9]*\) tests failed.*/\1 \2/p' "$log" \
        | awk '{ passed += $1; failed += $2; runs++ } END { print passed + 0, (runs ? failed : 1), runs + 0 }')
    echo "validator on the $platform module: $passed tests passed, $failed tests failed in $runs runs (exit code $status; full log $log)"
    expect "the validator exits with 0" [ "$status" -eq 0 ]
    expect "the validator ran tests" [ "$passed" -gt 0 ]
    expect "no test failed" [ "$failed" -eq 0 ]
    expect "both classes say version $VERSION" [ "$(grep -c -x "$(printf '\t')version = $VERSION" <(tr -d '\r' < "$log"))" -eq 2 ]
    expect "the factory's vendor is VORN Audio Lab" grep -q "vendor = VORN Audio Lab" "$log"
}

# Wine makes menu entries of this machine's desktop from the Start menu entries an installer
# writes; the tests keep the machine's own menus as they are.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
