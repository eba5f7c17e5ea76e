#!/usr/bin/env python3
"""JUCE's source archive is checked before anything of it is unpacked.

Configures the project in temporary folders with an archive that is not there and with a file that
is not JUCE 8.0.12 (this project's LICENSE), and expects the configure to stop with one line that
says what to do, the second naming the file and both hashes, and no JUCE unpacked.

  juce_archive_check.py SOURCE_DIR [unittest arguments]
"""

import os
import subprocess
import sys
import tempfile
import unittest

JUCE_SHA256 = "4efa01f2bb886c368c9f3320f30d8505945fce3eff118498d451facea05d560a"


class JuceArchive(unittest.TestCase):
    source_dir = None

    def configure(self, archive):
        build = tempfile.mkdtemp(prefix="vorn-juce-archive-")
        self.addCleanup(subprocess.run, ["rm", "-rf", build])
        result = subprocess.run(["cmake", "-S", self.source_dir, "-B", build, "-DVORN_JUCE_ARCHIVE=" + archive,
                                 "-DVORN_USE_CCACHE=OFF"], capture_output=True, text=True)
        return result, build

    def error_lines(self, result):
        """The lines of CMake's error message, without its framing."""
        text = result.stderr.split("CMake Error at", 1)[-1].split("\n", 1)[-1].split("Call Stack", 1)[0]
        return [line.strip() for line in text.splitlines() if line.strip()]

    def test_a_missing_archive_stops_the_configure_with_one_line_saying_where_and_how(self):
        missing = os.path.join(tempfile.gettempdir(), "no-such-folder", "JUCE-8.0.12.tar.xz")
        result, build = self.configure(missing)
        self.assertNotEqual(result.returncode, 0)
        lines = self.error_lines(result)
        print("\n".join(lines))
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("JUCE 8.0.12 is expected at " + missing, lines[0])
        self.assertIn("-DVORN_JUCE_ARCHIVE=", lines[0])
        self.assertFalse(os.path.exists(os.path.join(build, "_deps", "juce-src")))

    def test_an_archive_with_another_hash_is_refused_and_nothing_is_unpacked(self):
        other = os.path.join(self.source_dir, "LICENSE")
        result, build = self.configure(other)
        self.assertNotEqual(result.returncode, 0)
        message = " ".join(self.error_lines(result))
        print(message)
        self.assertIn(other + " is not the JUCE 8.0.12 archive", message)
        self.assertIn(JUCE_SHA256, message)
        actual = subprocess.run(["sha256sum", other], capture_output=True, text=True, check=True).stdout.split()[0]
        self.assertIn(actual, message)
        self.assertFalse(os.path.exists(os.path.join(build, "_deps", "juce-src")))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    JuceArchive.source_dir = os.path.realpath(sys.argv.pop(1))
    unittest.main(verbosity=2)
