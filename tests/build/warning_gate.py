#!/usr/bin/env python3
"""A warning in our own code stops the build.

Takes the compile command that the build uses for one of the plug-in's own sources (from the
build folder's compile_commands.json), and runs it on two copies of that source: the source as it
is, which must compile, and the source with one line added that draws a warning, which must fail
with that warning turned into an error. Third-party sources are compiled without warnings (see
cmake/modules/ThirdPartySources.cmake); this shows that ours were not silenced with them.

  warning_gate.py BUILD_DIR SOURCE_DIR
"""

import json
import os
import shlex
import subprocess
import sys
import tempfile

OUR_SOURCE = "source/shell/State.cpp"
# Unused in a way every compiler warns about, and that -Wall names.
PROBE = "\nnamespace vorn { int warningGateProbe (int value) { int unusedInWarningGate = value; return 0; } }\n"


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    build_dir, source_dir = sys.argv[1], sys.argv[2]
    source = os.path.realpath(os.path.join(source_dir, OUR_SOURCE))
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    entry = next((e for e in entries if os.path.realpath(os.path.join(e["directory"], e["file"])) == source), None)
    if entry is None:
        print("FAILED: no compile command for %s in %s/compile_commands.json" % (OUR_SOURCE, build_dir))
        return 1
    arguments = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    print("compile command of %s: %s" % (OUR_SOURCE, " ".join(arguments)))

    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        with open(source) as f:
            text = f.read()
        for name, content, should_compile in (("as-it-is.cpp", text, True), ("with-a-warning.cpp", text + PROBE, False)):
            copy = os.path.join(scratch, name)
            with open(copy, "w") as f:
                f.write(content)
            command = []
            skip = False
            for i, argument in enumerate(arguments):
                if skip:
                    skip = False
                    continue
                if argument in ("-o", "-MF", "-MT"):
                    command += [argument, os.path.join(scratch, name + (".o" if argument == "-o" else ".d"))]
                    skip = True
                elif os.path.realpath(os.path.join(entry["directory"], argument)) == source:
                    command.append(copy)
                else:
                    command.append(argument)
            # Our headers are found through the source folder on the include path, not beside the copy.
            run = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
            output = run.stdout + run.stderr
            if should_compile:
                ok = run.returncode == 0 and "warning:" not in output
                print("%s: %s (exit code %d)" % (name, "compiles without a warning" if ok else "FAILED", run.returncode))
            else:
                ok = run.returncode != 0 and "unusedInWarningGate" in output and "-Werror" in output
                print("%s: %s (exit code %d)" % (name, "the warning stops the build" if ok else "FAILED: the warning did not stop the build", run.returncode))
                print("\n".join(line for line in output.splitlines() if "unusedInWarningGate" in line or "error:" in line)[:2000])
            if not ok:
                print(output[-4000:])
                failures += 1
    print("[build.our_warnings_stop_the_build] 2 checks, %d failed" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
