#!/usr/bin/env python3
"""The Windows module file as Windows and hosts read it, without running it.

  check_module_file.py MODULE [unittest arguments, e.g. -k exports]

Reads the export and import tables with MinGW's objdump (OBJDUMP in the environment) and the
version resource with wrestool (WRESTOOL).
"""

import os
import re
import struct
import subprocess
import sys
import unittest

from version_resource import child, parse_block, version_text


class ModuleFile(unittest.TestCase):
    module = None

    def private_headers(self):
        return subprocess.run([os.environ["OBJDUMP"], "-p", self.module], check=True, capture_output=True, text=True).stdout

    def test_exports_the_three_entry_points_and_nothing_else(self):
        names = []
        in_table = False
        for line in self.private_headers().splitlines():
            if line.startswith("[Ordinal/Name Pointer] Table"):
                in_table = True
                continue
            if in_table:
                match = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
                if not match:
                    break
                names.append(match.group(1))
        print("exports: " + ", ".join(names))
        self.assertEqual(sorted(names), ["ExitDll", "GetPluginFactory", "InitDll"])

    def test_imports_only_system_dlls(self):
        # Linked statically: a host must not need the compiler's runtime DLLs next to the module.
        imports = re.findall(r"DLL Name: (\S+)", self.private_headers())
        print("imports: " + ", ".join(imports))
        self.assertTrue(imports, "the import table was read")
        for dll in imports:
            self.assertNotRegex(dll, r"(?i)^(lib|zlib)")

    def test_version_resource_says_the_product_and_its_version(self):
        data = subprocess.run([os.environ["WRESTOOL"], "--extract", "--raw", "--type=16", self.module],
                              check=True, capture_output=True).stdout
        self.assertTrue(data, "the module has a version resource")

        root, _ = parse_block(data, 0)
        self.assertEqual(root[0], "VS_VERSION_INFO")

        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", root[2], 0)
        self.assertEqual(signature, 0xFEEF04BD, "fixed part signature")
        self.assertEqual(version_text(file_ms, file_ls), "0.3.1.0", "fixed file version")
        self.assertEqual(version_text(product_ms, product_ls), "0.3.1.0", "fixed product version")

        # US English (0x0409) with the Windows Latin code page 1252 (0x04E4).
        string_info = child(root, "StringFileInfo")
        self.assertIsNotNone(string_info)
        table = child(string_info, "040904E4")
        self.assertIsNotNone(table, "a string table for US English, code page 1252 (040904E4)")
        values = {c[0]: c[2].decode("utf-16-le").rstrip("\0") for c in table[3]}
        print("strings: %r" % values)
        for key, value in {"CompanyName": "VORN Audio Lab", "FileDescription": "VORN Tevran Stereo", "FileVersion": "0.3.1",
                           "ProductName": "VORN Tevran Stereo", "ProductVersion": "0.3.1"}.items():
            self.assertEqual(values.get(key), value, key)

        translation = child(child(root, "VarFileInfo") or ("", 0, b"", []), "Translation")
        self.assertIsNotNone(translation, "VarFileInfo Translation")
        self.assertEqual(struct.unpack_from("<HH", translation[2], 0), (0x0409, 1252), "translation (language, code page)")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    ModuleFile.module = sys.argv.pop(1)
    unittest.main(verbosity=2)
