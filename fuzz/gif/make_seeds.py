#!/usr/bin/env python3
"""Writes the seed pictures of the GIF fuzz target into corpus/ (run from this folder).

Small GIFs that between them hold every block kind the parser knows: one and several
frames, control extensions with each disposal, comments and application extensions before
and between, a plain text frame, a local colour table, GIF87a without a global table, and a
picture whose trailer is missing.
"""
import os
import struct

PALETTE = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255])


def sub_blocks(data):
    out = b""
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return out + b"\0"


def pixels(count, index):
    # LZW, minimum code size 2, a clear code before every second pixel (3-bit codes).
    acc, bits, out = 0, 0, bytearray()
    codes = []
    for i in range(count):
        if i % 2 == 0:
            codes.append(4)
        codes.append(index)
    codes.append(5)
    for code in codes:
        acc |= code << bits
        bits += 3
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def control(delay, disposal=0):
    return b"\x21\xF9\x04" + bytes([(disposal & 7) << 2]) + struct.pack("<H", delay) + b"\0\0"


def image(left, top, w, h, index, local=False):
    packed = 0x81 if local else 0
    head = b"\x2C" + struct.pack("<HHHH", left, top, w, h) + bytes([packed])
    if local:
        head += PALETTE
    return head + b"\x02" + sub_blocks(pixels(w * h, index))


def comment(text):
    return b"\x21\xFE" + sub_blocks(text)


def application(ident, data):
    return b"\x21\xFF\x0B" + ident[:11] + sub_blocks(data)


def plain_text(left, top, w, h, text):
    grid = struct.pack("<HHHHBBBB", left, top, w, h, 8, 8, 1, 0)
    return b"\x21\x01\x0C" + grid + sub_blocks(text)


def screen(w, h, version=b"GIF89a", table=True):
    return version + struct.pack("<HH", w, h) + bytes([0x81 if table else 0, 0, 0]) + \
        (PALETTE if table else b"")


def main():
    loop = application(b"NETSCAPE2.0", b"\x01\x00\x00")
    seeds = {
        "still.gif": screen(4, 4) + image(0, 0, 4, 4, 1) + b";",
        "two_frames.gif": screen(4, 2) + loop + control(10, 1) + image(0, 0, 2, 2, 0) +
        control(20, 2) + image(2, 0, 2, 2, 2) + b";",
        "extensions.gif": screen(3, 3) + comment(b"x" * 300) + control(5, 3) +
        comment(b"between") + image(1, 1, 2, 2, 3) + application(b"XMPDataXMP", b"<x/>") +
        control(0) + image(0, 0, 3, 3, 1, local=True) + b";",
        "plain_text.gif": screen(8, 8) + control(7) + plain_text(0, 0, 8, 8, b"hi") +
        control(7) + image(0, 0, 8, 8, 2) + b";",
        "gif87a.gif": screen(2, 2, b"GIF87a", table=False) + image(0, 0, 2, 2, 0, local=True) +
        image(0, 0, 1, 1, 1, local=True) + b";",
        "no_trailer.gif": screen(2, 2) + control(3) + image(0, 0, 2, 2, 1) + control(3) +
        image(0, 0, 2, 2, 2),
    }
    os.makedirs("corpus", exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join("corpus", name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
