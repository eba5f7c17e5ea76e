"""A Windows program's version resource (VS_VERSIONINFO) read as Windows reads it: the tree of
nodes that wrestool extracts raw. Shared by the Windows build's module file checks and the release
tests."""

import struct
import subprocess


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


def read(path, wrestool="wrestool"):
    """((file version, product version), {string: value}) from a Windows program's version
    resource; (None, {}) when it has none."""
    data = subprocess.run([wrestool, "--extract", "--raw", "--type=16", str(path)], check=True, capture_output=True).stdout
    if not data:
        return None, {}
    root, _ = parse_block(data, 0)
    fixed = struct.unpack_from("<6I", root[2], 0)
    strings = {}
    for table in (child(root, "StringFileInfo") or ("", 0, b"", []))[3]:
        for entry in table[3]:
            strings[entry[0]] = entry[2].decode("utf-16-le").rstrip("\0")
    return (version_text(fixed[2], fixed[3]), version_text(fixed[4], fixed[5])), strings
