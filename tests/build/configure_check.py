#!/usr/bin/env python3
"""What the configure says about JUCE.

- With Debian's JUCE 7.0.5 it prints exactly one warning: JUCE's own, that the LV2 URI is not an
  http URL (the URI stays a URN, which saved LV2 sessions name).
- Without the package, it stops with one line naming the package and the apt-get install that
  brings it.
- With another JUCE, it stops with one line naming both versions.

  configure_check.py SOURCE_DIR
"""

import glob
import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = None


def configure(build, *options):
    # Tests and tools off: the JUCE part of the configure is the same, and it takes seconds.
    result = subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", build, "-DVORN_BUILD_TESTS=OFF", "-DVORN_BUILD_TOOLS=OFF",
                             "-DVORN_USE_CCACHE=OFF", *options], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


# Where Debian's JUCE is found: the multiarch folder the build names, and the system's prefixes
# (/lib is /usr/lib on a merged-/usr system).
HIDE_DEBIAN_JUCE = "-DCMAKE_IGNORE_PREFIX_PATH=" + ";".join(glob.glob("/usr/lib/*-linux-gnu/cmake") + ["/usr", "/"])


def first_error_line(output):
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("CMake Error"):
            following = [l.strip() for l in lines[i + 1:] if l.strip()]
            return following[0] if following else ""
    return ""


class Configure(unittest.TestCase):
    def test_warns_only_of_the_lv2_uri(self):
        with tempfile.TemporaryDirectory() as build:
            status, output = configure(build)
        self.assertEqual(status, 0, output[-3000:])
        warnings = re.findall(r"^CMake Warning.*?(?=^\S|\Z)", output, re.M | re.S)
        self.assertEqual(len(warnings), 1, "\n".join(warnings) or output[-3000:])
        self.assertIn("LV2URI should be well-formed with an 'http' prefix", " ".join(warnings[0].split()))
        self.assertIn("Building against JUCE 7.0.5", output)

    def test_without_the_package_it_stops_naming_it(self):
        with tempfile.TemporaryDirectory() as build:
            status, output = configure(build, HIDE_DEBIAN_JUCE)
        self.assertNotEqual(status, 0)
        line = first_error_line(output)
        self.assertIn("JUCE 7.0.5", line, output[-3000:])
        self.assertIn("apt-get install -y juce-modules-source", line)

    def test_another_version_stops_it_naming_both(self):
        with tempfile.TemporaryDirectory() as scratch:
            other = os.path.join(scratch, "prefix", "lib", "cmake", "JUCE-8.0.12")
            os.makedirs(other)
            with open(os.path.join(other, "JUCEConfig.cmake"), "w") as f:
                f.write("set (JUCE_MODULES_DIR /nonexistent)\n")
            with open(os.path.join(other, "JUCEConfigVersion.cmake"), "w") as f:
                f.write("set (PACKAGE_VERSION 8.0.12)\n"
                        "if (PACKAGE_FIND_VERSION VERSION_EQUAL PACKAGE_VERSION)\n"
                        "    set (PACKAGE_VERSION_EXACT TRUE)\n    set (PACKAGE_VERSION_COMPATIBLE TRUE)\n"
                        "else()\n    set (PACKAGE_VERSION_COMPATIBLE FALSE)\nendif()\n")
            status, output = configure(os.path.join(scratch, "build"),
                                       HIDE_DEBIAN_JUCE,
                                       "-DCMAKE_PREFIX_PATH=" + os.path.join(scratch, "prefix"))
        self.assertNotEqual(status, 0)
        line = first_error_line(output)
        self.assertIn("needs JUCE 7.0.5", line, output[-3000:])
        self.assertIn("found JUCE 8.0.12", line)


if __name__ == "__main__":
    SOURCE_DIR = sys.argv.pop(1)
    unittest.main(verbosity=2)
