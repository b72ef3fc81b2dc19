#!/usr/bin/env python3
"""Writes a small baseline JPEG file of one flat mid-gray, built byte by byte
(no image library): every 8 x 8 block holds only a zero DC difference and an
end of block, coded with one-symbol Huffman tables.

Usage: make_jpeg.py KIND WIDTH HEIGHT PATH
  KIND  gray   one component
        cmyk   four components, marked CMYK (Adobe marker, no transform)
        cut    gray, cut off in its image data: no end of image"""
import struct
import sys


def segment(marker, body):
    return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body


def jpeg(components, width, height, adobe):
    out = b"\xff\xd8"
    if adobe:
        # "Adobe", version 100, no flags, transform 0: the components are
        # CMYK as they stand.
        out += segment(0xEE, b"Adobe" + struct.pack(">HHHB", 100, 0, 0, 0))
    out += segment(0xDB, bytes([0]) + bytes([1] * 64))
    frame = struct.pack(">BHHB", 8, height, width, components)
    for c in range(components):
        frame += bytes([c + 1, 0x11, 0])
    out += segment(0xC0, frame)
    # One code, "0", in each table: DC category 0 and AC end of block.
    one_code = bytes([1] + [0] * 15)
    out += segment(0xC4, bytes([0x00]) + one_code + bytes([0]) + bytes([0x10]) + one_code + bytes([0]))
    scan = bytes([components])
    for c in range(components):
        scan += bytes([c + 1, 0x00])
    out += segment(0xDA, scan + bytes([0, 63, 0]))
    blocks = ((width + 7) // 8) * ((height + 7) // 8) * components
    bits = 2 * blocks
    data = bytearray(bits // 8)
    if bits % 8:
        data.append((1 << (8 - bits % 8)) - 1)  # padded with ones
    return out, bytes(data)


def main():
    kind, width, height, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    head, data = jpeg(4 if kind == "cmyk" else 1, width, height, kind == "cmyk")
    if kind == "cut":
        data = data[:len(data) // 4]
    else:
        data += b"\xff\xd9"
    with open(path, "wb") as f:
        f.write(head + data)


if __name__ == "__main__":
    main()
