#!/usr/bin/env python3
"""What a Windows program or module says of itself in its PE headers.

  pe_file.py machine FILE   prints the processor it is built for: x86-64, i386 or the number
  pe_file.py signed FILE    exits 0 when it carries an Authenticode signature (a certificate
                            table), 1 when it carries none
"""

import struct
import sys

MACHINES = {0x8664: "x86-64", 0x14C: "i386", 0xAA64: "arm64"}


def headers(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"MZ":
        raise SystemExit("%s is not a Windows program (no MZ header)" % path)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise SystemExit("%s has no PE header" % path)
    machine = struct.unpack_from("<H", data, pe + 4)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    # The data directories follow the optional header's fixed part, which is longer in PE32+.
    directories = optional + (112 if magic == 0x20B else 96)
    # Entry 4 is the certificate table: where the Authenticode signature is, and its size.
    _, certificate_size = struct.unpack_from("<II", data, directories + 4 * 8)
    return machine, magic, certificate_size


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("machine", "signed"):
        print(__doc__)
        return 2
    machine, magic, certificate_size = headers(sys.argv[2])
    if sys.argv[1] == "machine":
        name = MACHINES.get(machine, hex(machine))
        print(name + (" (PE32+)" if magic == 0x20B else " (PE32)"))
        return 0
    return 0 if certificate_size > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
