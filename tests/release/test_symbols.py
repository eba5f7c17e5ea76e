"""The symbols archive: the symbol tables stripped from the three shipped modules, which each
module names in its .gnu_debuglink, so that a debugger finds them."""

import re
import tarfile
import unittest

from release_support import LV2_MODULE, NAME, SYMBOLS, TAR_TOP, VST3_LINUX, dist, run, unpacked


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


if __name__ == "__main__":
    unittest.main()
