"""The Windows installer under Wine, the way a user's Windows machine meets it: a 64-bit program
that installs silently into a fresh 64-bit prefix, whose installed module passes the Windows module
tests against the Linux module, with an "Apps & features" entry, that installs over itself and
uninstalls cleanly.

CTest runs WindowsInstaller.test_installs_silently_where_hosts_look as the fixture
"windows_installed" and WindowsInstaller.test_uninstalls_only_what_it_installed as its cleanup;
Reference.test_writes_the_linux_modules_results is the fixture "windows_reference".
"""

import errno
import os
import re
import subprocess
import unittest

# The Windows build's reader of version resources (tests/windows/version_resource.py).
from version_resource import read as version_resource

from release_support import (MANUAL, NAME, SETUP, VENDOR, VERSION, Wine, dist, fingerprint, pe_machine, same_tree,
                             unpacked)

WINE = Wine("wine-prefix")
ZIP = unpacked("zip")
REFERENCE = WINE.prefix.parent / "reference"
VST3_FOLDER = WINE.drive_c("Program Files", "Common Files", "VST3")
BUNDLE = VST3_FOLDER / (NAME + ".vst3")
OWN_FOLDER = WINE.drive_c("Program Files", VENDOR, NAME)
INSTALLED_MODULE = "C:\\Program Files\\Common Files\\VST3\\%s.vst3\\Contents\\x86_64-win\\%s.vst3" % (NAME, NAME)
# The shared factory preset folder of VST3 hosts, for all users.
PRESETS = WINE.drive_c("ProgramData", "VST3 Presets", VENDOR, NAME)
INSTALLED_PRESETS = "C:\\ProgramData\\VST3 Presets\\%s\\%s" % (VENDOR, NAME)
# The manual's entry in the Start menu of all users.
MANUAL_LINK = WINE.drive_c("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", NAME + " Manual.lnk")
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + NAME
# A key every registry view has, so that an entry missing from a view says something.
WINDOWS_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"
X64 = "x86-64 (PE32+)"


def without_carriage_returns(path):
    return path.read_bytes().replace(b"\r", b"")


class Installer(unittest.TestCase):
    def test_is_a_64_bit_program(self):
        # 32-bit Windows will not start a 64-bit program: that, not a message of the installer's,
        # keeps the 64-bit plug-in off it.
        self.assertEqual(pe_machine(dist(SETUP)), X64)

    def test_says_the_version(self):
        four = VERSION + ".0"
        fixed, strings = version_resource(dist(SETUP))
        self.assertEqual(fixed, (four, four), "the fixed file and product version")
        for key in ("FileVersion", "ProductVersion"):
            self.assertEqual(strings.get(key), VERSION, key)
        self.assertEqual(strings.get("CompanyName"), VENDOR)
        self.assertEqual(strings.get("ProductName"), NAME)


class Reference(unittest.TestCase):
    def test_writes_the_linux_modules_results(self):
        # The Linux module's renders, states and listings, which the installed Windows module is
        # compared with: audio bit for bit, states by their settings.
        result = subprocess.run([os.environ["LINUX_MODULE_TESTS"], "--write-reference", str(REFERENCE), "--presets", str(ZIP / "Presets")])
        self.assertEqual(result.returncode, 0)


class WindowsInstaller(unittest.TestCase):
    def setUp(self):
        # The tests after the installing one use what it installed.
        if not self._testMethodName.startswith("test_installs_silently") and not BUNDLE.is_dir():
            self.skipTest("nothing installed (WindowsInstaller.test_installs_silently_where_hosts_look installs it)")

    def assertOneEntryIn64BitView(self):
        self.assertTrue(WINE.has_key(WINDOWS_KEY, 32), "the 32-bit registry view answers")
        self.assertTrue(WINE.has_key(UNINSTALL_KEY, 64), "the entry is in the 64-bit view")
        self.assertFalse(WINE.has_key(UNINSTALL_KEY, 32), "and not in the 32-bit view")

    def test_installs_silently_where_hosts_look(self):
        WINE.fresh()
        self.assertFalse(BUNDLE.exists(), "a fresh prefix has no VST3 folder of ours yet")
        status, output = WINE.run(dist(SETUP), "/S")
        print(output)
        self.assertEqual(status, 0, "the silent install's exit code")
        self.assertTrue((BUNDLE / "Contents" / "x86_64-win" / (NAME + ".vst3")).is_file(), "the module is at " + INSTALLED_MODULE)
        self.assertTrue(same_tree(BUNDLE, ZIP / (NAME + ".vst3")), "the installed bundle is the zip's, file for file")
        self.assertTrue(same_tree(PRESETS, ZIP / "Presets"), "the factory presets are in " + INSTALLED_PRESETS + ", the zip's")
        ours_in_32_bit = [p for p in WINE.drive_c("Program Files (x86)").rglob("*") if "tevran" in p.name.lower()]
        self.assertEqual(ours_in_32_bit, [], "nothing of ours in the 32-bit Program Files")
        uninstaller = OWN_FOLDER / "uninstall.exe"
        self.assertTrue(uninstaller.is_file(), "the uninstaller is in our own folder")
        self.assertEqual(pe_machine(uninstaller), X64, "the uninstaller is a 64-bit program too")
        self.assertEqual(without_carriage_returns(OWN_FOLDER / "LICENSE.txt"), without_carriage_returns(ZIP / "LICENSE.txt"),
                         "the licence is beside it")
        for manual in MANUAL:
            self.assertEqual((OWN_FOLDER / manual).read_bytes(), (ZIP / manual).read_bytes(), "the zip's %s is beside it" % manual)
        # Explorer takes the folder's icon from desktop.ini once it is a hidden system file in a
        # read-only folder. Of those attributes Wine keeps a file's system one (in the extended
        # attribute user.DOSATTRIB), but neither a file's hidden one nor a folder's read-only one.
        try:
            attributes = int(os.getxattr(BUNDLE / "desktop.ini", "user.DOSATTRIB").rstrip(b"\0"), 16)
        except OSError as error:
            if error.errno not in (errno.ENOTSUP, errno.EOPNOTSUPP):
                self.fail("desktop.ini carries no attributes: the installer did not make it a system file (%s)" % error)
            print("desktop.ini's attributes not checked: this file system keeps none for Wine (%s)" % error)
        else:
            self.assertTrue(attributes & 0x4, "the installer made desktop.ini a system file")
        self.assertTrue(MANUAL_LINK.is_file(), "the Start menu has the entry '%s Manual'" % NAME)
        # A shell link names its target in ANSI or UTF-16 text.
        link = MANUAL_LINK.read_bytes()
        self.assertTrue(MANUAL[0].encode() in link or MANUAL[0].encode("utf-16-le") in link,
                        "which opens the installed manual")

    def test_installed_module_passes_the_windows_module_tests(self):
        # With the presets the installer put in place, against the Linux module's results.
        status, output = WINE.run(os.environ["WINDOWS_MODULE_TESTS"], "--module", INSTALLED_MODULE, "--presets", INSTALLED_PRESETS,
                                  "--reference", "Z:" + str(REFERENCE))
        print(output)
        self.assertEqual(status, 0, "the module tests' exit code")

    def test_linux_module_loads_the_states_the_installed_module_saved(self):
        result = subprocess.run([os.environ["LINUX_MODULE_TESTS"], "--reference", str(REFERENCE),
                                 "--gtest_filter=CrossPlatform.StatesOfTheOtherModuleLoad*"])
        self.assertEqual(result.returncode, 0)

    def test_apps_and_features_entry(self):
        uninstaller = '"C:\\Program Files\\%s\\%s\\uninstall.exe"' % (VENDOR, NAME)
        expected = {
            "DisplayName": NAME,
            "DisplayVersion": VERSION,
            "Publisher": VENDOR,
            "UninstallString": uninstaller,
            "QuietUninstallString": uninstaller + " /S",
            "InstallLocation": "C:\\Program Files\\Common Files\\VST3\\%s.vst3" % NAME,
            "NoModify": "0x1",
            "NoRepair": "0x1",
        }
        for field, value in expected.items():
            self.assertEqual(WINE.registry_value(UNINSTALL_KEY, field, 64), value, field)
        # The uninstaller's size plus the bundle's, in KiB, as Windows shows it.
        size = sum(p.stat().st_size for folder in (BUNDLE, OWN_FOLDER) for p in folder.rglob("*") if p.is_file())
        estimated = int(WINE.registry_value(UNINSTALL_KEY, "EstimatedSize", 64), 16)
        print("EstimatedSize: %d KiB (files: %d KiB)" % (estimated, (size + 1023) // 1024))
        self.assertLessEqual(abs(estimated - (size + 1023) // 1024), 8, "EstimatedSize within 8 KiB of the files' size")
        self.assertOneEntryIn64BitView()

    def test_installs_over_an_earlier_copy(self):
        # An earlier copy that differs: a file the new one does not have, and another module.
        module_folder = BUNDLE / "Contents" / "x86_64-win"
        (module_folder / "earlier-copy.txt").write_text("an earlier copy's file\n")
        (module_folder / (NAME + ".vst3")).write_text("an earlier module\n")
        status, output = WINE.run(dist(SETUP), "/S")
        print(output)
        self.assertEqual(status, 0, "the second install's exit code")
        self.assertTrue(same_tree(BUNDLE, ZIP / (NAME + ".vst3")), "the bundle is the new one, with nothing of the earlier copy")
        self.assertEqual(WINE.registry_value(UNINSTALL_KEY, "DisplayVersion", 64), VERSION)
        self.assertOneEntryIn64BitView()

    def test_uninstalls_only_what_it_installed(self):
        # Another vendor's plug-in beside ours, as users' VST3 folders have them.
        other = VST3_FOLDER / "Other Vendor Reverb.vst3" / "Contents" / "x86_64-win"
        other.mkdir(parents=True, exist_ok=True)
        (other / "Other Vendor Reverb.vst3").write_text("another vendor's module\n")
        (VST3_FOLDER / "Other Vendor Reverb readme.txt").write_text("another vendor's notes\n")
        others = fingerprint(VST3_FOLDER / "Other Vendor Reverb.vst3") + fingerprint(VST3_FOLDER / "Other Vendor Reverb readme.txt")
        # A user's own preset, saved into our preset folder.
        (PRESETS / "My Own Preset.vstpreset").write_text("a user's own preset\n")

        quiet = WINE.registry_value(UNINSTALL_KEY, "QuietUninstallString", 64)
        self.assertTrue(quiet, "the entry has a quiet uninstall command")
        program, arguments = re.fullmatch(r'"([^"]*)"\s*(.*)', quiet).groups()
        status, output = WINE.run(program, *arguments.split())
        print(output)
        self.assertEqual(status, 0, "the quiet uninstall's exit code")
        self.assertFalse(BUNDLE.exists(), "our bundle is gone")
        self.assertFalse(OWN_FOLDER.parent.exists(), "our own folder is gone, the manual with it")
        self.assertFalse(MANUAL_LINK.exists(), "the manual's Start menu entry is gone")
        left = [str(p) for p in WINE.drive_c().rglob("*") if "tevran" in p.name.lower() and p != PRESETS]
        self.assertEqual(left, [], "no file of ours is left anywhere")
        self.assertEqual([p.name for p in PRESETS.iterdir()], ["My Own Preset.vstpreset"],
                         "the user's own preset is all that is left in the preset folder")
        self.assertEqual((PRESETS / "My Own Preset.vstpreset").read_text(), "a user's own preset\n")
        self.assertFalse(WINE.has_key(UNINSTALL_KEY, 64), "our uninstall entry is gone")
        self.assertTrue(VST3_FOLDER.is_dir(), "the shared VST3 folder stays")
        self.assertEqual(fingerprint(VST3_FOLDER / "Other Vendor Reverb.vst3") + fingerprint(VST3_FOLDER / "Other Vendor Reverb readme.txt"),
                         others, "the other vendor's files are untouched")


if __name__ == "__main__":
    unittest.main()
