"""The Windows zip, for people who place plug-ins themselves: its files, the module as it ships
(stripped, its version resource, its exports). The module tests run on the copy the installer puts
in place (test_windows_installer.py), file for file the zip's."""

import struct
import unittest
import zipfile

# The Windows build's reader of version resources (tests/windows/version_resource.py).
from version_resource import read as version_resource

from release_support import (FOLDER_ICON, MANUAL, NAME, VENDOR, VERSION, VST3_RESOURCES, VST3_WINDOWS, ZIP, built_presets,
                             dist, run, unpacked)


class WindowsZip(unittest.TestCase):
    def test_holds_the_bundle_presets_manual_and_texts_and_nothing_else(self):
        expected = sorted([VST3_WINDOWS, "README.txt", "LICENSE.txt"] + VST3_RESOURCES + FOLDER_ICON + MANUAL
                          + ["Presets/" + f for f in built_presets("vst3")])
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

    def test_its_bundle_folder_names_its_icon_which_holds_the_usual_sizes(self):
        ini = unpacked("zip", NAME + ".vst3", "desktop.ini").read_bytes()
        self.assertIn(b"[.ShellClassInfo]\r\nIconResource=Plugin.ico,0\r\n", ini, "in Windows line ends")
        icon = unpacked("zip", NAME + ".vst3", "Plugin.ico").read_bytes()
        reserved, kind, count = struct.unpack_from("<HHH", icon)
        self.assertEqual((reserved, kind), (0, 1), "an icon file")
        sizes = []
        for i in range(count):
            width, height, _, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", icon, 6 + 16 * i)
            image = icon[offset:offset + length]
            self.assertEqual(len(image), length, "the image is inside the file")
            size = width or 256
            self.assertEqual((width, bits), (height, 32), "square, 32-bit")
            # The large one a PNG, the others bitmaps with their mask below the colours.
            if size == 256:
                self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
            else:
                self.assertEqual(struct.unpack_from("<IiiHH", image), (40, size, 2 * size, 1, 32))
            sizes.append(size)
        self.assertEqual(sizes, [16, 24, 32, 48, 64, 256])

    def test_its_readme_names_the_version(self):
        self.assertIn(NAME + " " + VERSION, unpacked("zip", "README.txt").read_text())


if __name__ == "__main__":
    unittest.main()
