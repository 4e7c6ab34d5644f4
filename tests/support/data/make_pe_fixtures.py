#!/usr/bin/env python3
"""Writes the small PE images the version-resource tests read.

Run from this folder; the outputs are checked in beside this script:
  version32.exe    PE32 with file version 1.2.3.4 (product 5.6.7.8)
  version64.exe    PE32+ with file version 10.65535.0.7
  no_version.exe   PE32 whose resources hold an icon type only
  truncated.exe    version32.exe cut inside its version block
  not_pe.txt       a text file
"""
import struct

SECTION_RVA = 0x1000
RAW_OFFSET = 0x200


def version_block(file_ms, file_ls, product_ms, product_ls):
    key = "VS_VERSION_INFO\0".encode("utf-16-le")
    head_len = 6 + len(key)
    pad = (4 - head_len % 4) % 4
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x00010000, file_ms, file_ls, product_ms,
                        product_ls, 0x3F, 0, 0x40004, 1, 0, 0, 0)
    body = key + b"\0" * pad + fixed
    return struct.pack("<HHH", 6 + len(body), len(fixed), 0) + body


def resources(type_id, block):
    def directory(entry_id, target):
        return struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1) + struct.pack("<II", entry_id, target)
    data = directory(type_id, 0x80000000 | 0x18)
    data += directory(1, 0x80000000 | 0x30)
    data += directory(0x409, 0x48)
    data += struct.pack("<IIII", SECTION_RVA + 0x58, len(block), 0, 0)
    data += b"\0" * (0x58 - len(data))
    return data + block


def image(pe64, rsrc):
    raw = rsrc + b"\0" * ((-len(rsrc)) % 0x200)
    optional_size = 240 if pe64 else 224
    dos = b"MZ" + b"\0" * 0x3A + struct.pack("<I", 0x40)
    coff = b"PE\0\0" + struct.pack("<HHIIIHH", 0x8664 if pe64 else 0x14C, 1, 0, 0, 0,
                                   optional_size, 0x0102)
    optional = bytearray(optional_size)
    struct.pack_into("<H", optional, 0, 0x20B if pe64 else 0x10B)
    count_at = 108 if pe64 else 92
    struct.pack_into("<I", optional, count_at, 16)
    struct.pack_into("<II", optional, count_at + 4 + 16, SECTION_RVA, len(rsrc))
    section = b".rsrc\0\0\0" + struct.pack("<IIII", len(rsrc), SECTION_RVA, len(raw), RAW_OFFSET)
    section += b"\0" * 16
    headers = dos + coff + bytes(optional) + section
    return headers + b"\0" * (RAW_OFFSET - len(headers)) + raw


def main():
    v32 = image(False, resources(16, version_block(0x00010002, 0x00030004, 0x00050006,
                                                    0x00070008)))
    files = {
        "version32.exe": v32,
        "version64.exe": image(True, resources(16, version_block(0x000AFFFF, 0x00000007,
                                                                  0x000A0000, 0))),
        "no_version.exe": image(False, resources(3, version_block(1, 1, 1, 1))),
        "truncated.exe": v32[:RAW_OFFSET + 0x58 + 48],
        "not_pe.txt": b"This is a text file, not an executable image.\n",
    }
    for name, data in files.items():
        with open(name, "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
