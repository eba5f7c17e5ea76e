"""The Windows zip, for people who place plug-ins themselves: its files, the module as it ships
(stripped, its version resource, its exports). The module tests run on the copy the installer puts
in place (test_windows_installer.py), file for file the zip's."""

import unittest
import zipfile

# The Windows build's reader of version resources (tests/windows/version_resource.py).
from version_resource import read as version_resource

from release_support import (MANUAL, NAME, VENDOR, VERSION, VST3_WINDOWS, ZIP, built_presets, dist,
                             run, unpacked)


class WindowsZip(unittest.TestCase):
    def test_holds_the_bundle_presets_manual_and_texts_and_nothing_else(self):
        expected = sorted([VST3_WINDOWS, "README.txt", "LICENSE.txt"] + MANUAL + ["Presets/" + f for f in built_presets("vst3")])
        with zipfile.ZipFile(dist(ZIP)) as archive:
            self.assertEqual(sorted(i.filename for i in archive.infolist() if not i.is_dir()), expected)

    def test_its_module_is_stripped_and_names_its_symbols_file(self):
        module = unpacked("zip", VST3_WINDOWS)
        headers = run("x86_64-w64-mingw32-objdump", "-h", module)
        self.assertNotIn(".debug", headers, "no debug sections")
        symbols = [line for line in run("x86_64-w64-mingw32-objdump", "-t", module).splitlines() if line.startswith("[")]
        self.assertEqual(len(symbols), 0, "entries in its symbol table")
        self.assertIn(".gnu_debuglink", headers)
        debug = unpacked("symbols", "windows", NAME + ".vst3.debug")
        self.assertIn("GetPluginFactory", run("x86_64-w64-mingw32-nm", debug), "the symbols file holds the symbol table")

    def test_its_module_says_the_version(self):
        four = VERSION + ".0"
        fixed, strings = version_resource(unpacked("zip", VST3_WINDOWS))
        self.assertEqual(fixed, (four, four), "the fixed file and product version")
        for key in ("FileVersion", "ProductVersion"):
            self.assertEqual(strings.get(key), VERSION, key)
        self.assertEqual(strings.get("CompanyName"), VENDOR)

    def test_its_readme_names_the_version(self):
        self.assertIn(NAME + " " + VERSION, unpacked("zip", "README.txt").read_text())


if __name__ == "__main__":
    unittest.main()
