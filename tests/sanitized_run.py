#!/usr/bin/env python3
"""Runs a test program of a sanitized build and fails on the reports that do not change its exit
code: JUCE's assertions and leak reports, and the sanitizers' own (with halt_on_error they stop
the program too). CTest runs every test of the sanitized builds through it (their programs'
CROSSCOMPILING_EMULATOR, tests/CMakeLists.txt).

  sanitized_run.py PROGRAM [ARGUMENTS...]

JUCE's readers note damaged data in debug builds and go on safely: the XML reader asserts on names
that are not XML names (it keeps them; the state drops them afterwards) and on a declaration that
names an encoding other than UTF-8 (it reads the text as UTF-8 all the same, which is what a
stored block holds), and the VST3 wrapper's reader of its own trailer asserts on a damaged value
tree or compressed number (it stops reading). The VST3 wrapper also notes calls that a host must
not make, and refuses them: a program list or program name that is not there, and buses switched
or arranged while the component is active (the lines of the build's patched copy of the wrapper);
and JUCE's ranges note a value past their ends, which they limit (hosts send values past 0..1, and
users type values past a parameter's range).
The damaged-state tests and the fuzzers provoke those notes on purpose; they are the tolerated
ones, named here and nowhere else.
"""

import re
import subprocess
import sys

TOLERATED = re.compile(r"JUCE Assertion failure in (juce_(XmlElement|XmlDocument|ValueTree|InputStream)\.cpp"
                       r"|juce_VST3_Wrapper\.cpp:(478|492|3175|3311)\b|juce_NormalisableRange\.h:253\b)")
REPORTS = re.compile(r"JUCE Assertion failure|Leaked objects detected|runtime error:|WARNING: ThreadSanitizer|"
                     r"ERROR: AddressSanitizer|ERROR: LeakSanitizer")


def main():
    process = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    reports = 0
    for raw in process.stdout:
        line = raw.decode("utf-8", "replace")
        sys.stdout.write(line)
        if REPORTS.search(line) and not TOLERATED.search(line):
            reports += 1
    status = process.wait()
    sys.stdout.flush()
    if reports:
        print("*** %d sanitizer, assertion or leak report(s) above" % reports)
        return status or 1
    return status


if __name__ == "__main__":
    sys.exit(main())
