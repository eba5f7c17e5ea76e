"""The symbols archive: the symbol tables stripped from the three shipped modules, which each
module names in its .gnu_debuglink, so that a debugger finds them; and the shipped modules are
the modules the platforms' build folders made and tested."""

import os
import re
import tarfile
import tempfile
import unittest
from pathlib import Path

from release_support import (EXPECT_ARM64, LV2_MODULE, NAME, SOURCE, SYMBOLS, TAR_TOP, TAR_TOP_ARM64, VST3_LINUX,
                             VST3_LINUX_ARM64, VST3_WINDOWS, dist, pe_signed, run, unpacked)


def sections(path):
    return re.findall(r"\]\s+(\.\S+)", run("readelf", "-SW", path))


class SymbolsArchive(unittest.TestCase):
    def test_holds_the_three_symbol_files(self):
        with tarfile.open(dist(SYMBOLS)) as archive:
            files = sorted(m.name for m in archive.getmembers() if m.isfile())
        self.assertEqual(files, sorted(["linux/%s.vst3.so.debug" % NAME, "linux/%s.lv2.so.debug" % NAME, "windows/%s.vst3.debug" % NAME]))

    def test_the_linux_modules_are_stripped_export_only_their_entry_points_and_name_their_symbols(self):
        modules = [(VST3_LINUX, NAME + ".vst3.so.debug", ["GetPluginFactory", "ModuleEntry", "ModuleExit"]),
                   (LV2_MODULE, NAME + ".lv2.so.debug", ["lv2_descriptor", "lv2ui_descriptor"])]
        for module, debug, exports in modules:
            module = unpacked("tar", TAR_TOP, module)
            debug = unpacked("symbols", "linux", debug)
            with self.subTest(module.name):
                found = sections(module)
                self.assertNotIn(".symtab", found, "no symbol table")
                self.assertFalse(any(s.startswith(".debug") for s in found), "no debug sections")
                self.assertIn(".gnu_debuglink", found)
                self.assertIn(debug.name, run("readelf", "--string-dump=.gnu_debuglink", module))
                self.assertIn(".symtab", sections(debug), "the symbols file holds the symbol table")
                # Stripping keeps what the host calls, and nothing more.
                dynamic = run("nm", "-D", "--defined-only", module).split()
                self.assertEqual(sorted(n for n in dynamic if not re.fullmatch(r"[0-9a-f]+|[A-Za-z]", n)), sorted(exports))
                # GoogleTest, linked into a test program, leaves its name in the program's strings.
                self.assertNotIn(b"gtest", module.read_bytes(), "no test code")



def build_id(path):
    found = re.search(r"Build ID: ([0-9a-f]+)", run("readelf", "-n", path))
    return found.group(1) if found else None


class ShippedModules(unittest.TestCase):
    """Each shipped module is the one its platform's build folder made and ran its tests on."""

    def check_build_ids(self, top, built, vst3):
        for shipped, tested in ((unpacked(*top, vst3), Path(built) / "VST3" / vst3),
                                (unpacked(*top, LV2_MODULE), Path(built) / "LV2" / LV2_MODULE)):
            with self.subTest(str(shipped)):
                self.assertTrue(tested.is_file(), "the tested module %s" % tested)
                self.assertIsNotNone(build_id(shipped), "the shipped module carries a GNU build ID")
                self.assertEqual(build_id(shipped), build_id(tested))

    def test_the_linux_modules_are_the_tested_ones(self):
        self.check_build_ids(("tar", TAR_TOP), os.environ["BUILT_LINUX_ARTEFACTS"], VST3_LINUX)

    def test_the_arm64_modules_are_the_tested_ones(self):
        if not EXPECT_ARM64:
            self.skipTest("this release holds no arm64 artefacts (no arm64 cross-build on this machine)")
        self.check_build_ids(("tar-arm64", TAR_TOP_ARM64), os.environ["BUILT_ARM64_ARTEFACTS"], VST3_LINUX_ARM64)

    def test_the_windows_module_is_the_tested_one(self):
        shipped = unpacked("zip", VST3_WINDOWS)
        if pe_signed(shipped):
            self.skipTest("the shipped module is signed, and a signature holds the time it was made")
        tested = Path(os.environ["BUILT_WINDOWS_ARTEFACTS"]) / "VST3" / VST3_WINDOWS
        self.assertTrue(tested.is_file(), "the tested module %s" % tested)
        # The tested module through the same strip as the release's (cmake/scripts/ShipModules.cmake),
        # at the same time: the strip stamps a PE file with SOURCE_DATE_EPOCH, which the release
        # sets to its commit's time.
        epoch = run("git", "-C", SOURCE, "log", "-1", "--format=%ct").strip()
        with tempfile.TemporaryDirectory() as scratch:
            run("cmake", "-DOBJCOPY=x86_64-w64-mingw32-objcopy", "-DSTRIP=x86_64-w64-mingw32-strip", "-DHOW=--strip-all",
                "-DSOURCE_DIR=" + os.environ["BUILT_WINDOWS_ARTEFACTS"], "-DSHIPPED_DIR=%s/shipped" % scratch,
                "-DSYMBOLS_DIR=%s/symbols" % scratch, "-DBUNDLES=VST3/%s.vst3" % NAME, "-DMODULES=" + VST3_WINDOWS,
                "-DSYMBOL_FILES=%s.vst3.debug" % NAME, "-DSIGN_SCRIPT=", "-P", SOURCE / "cmake" / "scripts" / "ShipModules.cmake",
                env=dict(os.environ, SOURCE_DATE_EPOCH=epoch))
            stripped = Path(scratch) / "shipped" / VST3_WINDOWS
            self.assertEqual(stripped.read_bytes(), shipped.read_bytes(), "the tested DLL, stripped, is the shipped DLL")


if __name__ == "__main__":
    unittest.main()
