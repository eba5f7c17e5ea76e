#!/usr/bin/env python3
"""Reads the Windows module file without running it and checks what Windows and hosts read from it.

  check_module_file.py exports OBJDUMP MODULE   the exported functions and the DLLs it imports
  check_module_file.py version WRESTOOL MODULE  the version resource, field by field
"""

import re
import struct
import subprocess
import sys

failures = []
checks = 0


def expect(ok, what):
    global checks
    checks += 1
    if not ok:
        failures.append(what)
        print("  FAILED: " + what)


def equal(actual, expected, what):
    expect(actual == expected, "%s: got %r, expected %r" % (what, actual, expected))


def check_exports(objdump, module):
    listing = subprocess.run([objdump, "-p", module], check=True, capture_output=True, text=True).stdout

    names = []
    in_table = False
    for line in listing.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_table = True
            continue
        if in_table:
            match = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
            if not match:
                break
            names.append(match.group(1))
    print("  exports: " + ", ".join(names))
    equal(sorted(names), ["ExitDll", "GetPluginFactory", "InitDll"], "exported functions")

    # Linked statically: a host must not need the compiler's runtime DLLs next to the module.
    imports = re.findall(r"DLL Name: (\S+)", listing)
    print("  imports: " + ", ".join(imports))
    expect(len(imports) > 0, "the import table was read")
    for dll in imports:
        expect(not re.match(r"(?i)(lib|zlib)", dll), "imports only system DLLs, not " + dll)


def align4(offset):
    return (offset + 3) & ~3


def parse_block(data, offset):
    """One node of a VS_VERSIONINFO tree: (key, type, value bytes, children), and its end."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    position = align4(key_end + 2)
    value_size = value_length * 2 if value_type == 1 else value_length
    value = data[position:position + value_size]
    position = align4(position + value_size)
    children = []
    while position < end:
        child, child_end = parse_block(data, position)
        children.append(child)
        position = align4(child_end)
    return (key, value_type, value, children), end


def child(node, key):
    for c in node[3]:
        if c[0] == key:
            return c
    return None


def version_text(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def check_version(wrestool, module):
    data = subprocess.run([wrestool, "--extract", "--raw", "--type=16", module], check=True, capture_output=True).stdout
    if not data:
        expect(False, "the module has a version resource")
        return

    root, _ = parse_block(data, 0)
    equal(root[0], "VS_VERSION_INFO", "root key")

    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", root[2], 0)
    equal(signature, 0xFEEF04BD, "fixed part signature")
    equal(version_text(file_ms, file_ls), "0.3.1.0", "fixed file version")
    equal(version_text(product_ms, product_ls), "0.3.1.0", "fixed product version")

    # US English (0x0409) with the Windows Latin code page 1252 (0x04E4).
    string_info = child(root, "StringFileInfo")
    expect(string_info is not None, "StringFileInfo")
    table = child(string_info, "040904E4") if string_info else None
    expect(table is not None, "a string table for US English, code page 1252 (040904E4)")
    if table:
        expected = {
            "CompanyName": "VORN Audio Lab",
            "FileDescription": "VORN Tevran Stereo",
            "FileVersion": "0.3.1",
            "ProductName": "VORN Tevran Stereo",
            "ProductVersion": "0.3.1",
        }
        values = {c[0]: c[2].decode("utf-16-le").rstrip("\0") for c in table[3]}
        for key, value in expected.items():
            equal(values.get(key), value, key)
            print("  %s: %s" % (key, values.get(key)))

    var_info = child(root, "VarFileInfo")
    translation = child(var_info, "Translation") if var_info else None
    expect(translation is not None, "VarFileInfo Translation")
    if translation:
        equal(struct.unpack_from("<HH", translation[2], 0), (0x0409, 1252), "translation (language, code page)")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("exports", "version"):
        print(__doc__)
        return 2
    what, tool, module = sys.argv[1:]
    (check_exports if what == "exports" else check_version)(tool, module)
    print("[%s] %d checks, %d failed" % (what, checks, len(failures)))
    return 0 if checks > 0 and not failures else 1


if __name__ == "__main__":
    sys.exit(main())
