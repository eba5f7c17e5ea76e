# What the release test scripts share: checks that count and report, and small predicates.
# Sourced by linux.sh and windows.sh.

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
