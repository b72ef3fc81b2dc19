#!/usr/bin/env python3
"""Checks the pages a scan wrote: each file must be a complete, readable
PNG, TIFF or PNM image of the size scanimage announced for it.

Usage: check-pages.py ANNOUNCED PAGE...
  ANNOUNCED  scanimage's -v output; its lines "scanning image of size WxH
             pixels ..." give each page's size, in page order
Exits 1 with one line per bad page."""
import re
import struct
import sys
import zlib

PNG_CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, ihdr, idat, ended = 8, None, bytearray(), False
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length or pos + 12 + length > len(data):
            raise ValueError("chunk %s cut short" % kind.decode("latin-1"))
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError("chunk %s fails its checksum" % kind.decode("latin-1"))
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            ended = True
            break
        pos += 12 + length
    if ihdr is None or not ended:
        raise ValueError("no IHDR or IEND chunk")
    width, height, depth, color, _, _, interlace = ihdr
    if interlace:
        raise ValueError("interlaced")
    row = 1 + (width * PNG_CHANNELS[color] * depth + 7) // 8
    pixels = zlib.decompress(bytes(idat))
    if len(pixels) != row * height:
        raise ValueError("%d bytes of pixels instead of %d" % (len(pixels), row * height))
    return width, height


def tiff_size(data):
    order = {b"II": "<", b"MM": ">"}.get(data[:2])
    if order is None or struct.unpack(order + "H", data[2:4])[0] != 42:
        raise ValueError("not a TIFF file")
    ifd, = struct.unpack(order + "I", data[4:8])
    count, = struct.unpack(order + "H", data[ifd:ifd + 2])
    tags = {}
    for i in range(count):
        tag, kind, n, value = struct.unpack(order + "HHII", data[ifd + 2 + 12 * i:ifd + 14 + 12 * i])
        size = {3: 2, 4: 4}.get(kind)
        if size is None:
            continue
        if n * size <= 4:
            raw = data[ifd + 10 + 12 * i:ifd + 10 + 12 * i + n * size]
        else:
            raw = data[value:value + n * size]
        tags[tag] = list(struct.unpack(order + ("H" if size == 2 else "I") * n, raw))
    width, height = tags[256][0], tags[257][0]
    if tags.get(259, [1])[0] != 1:
        raise ValueError("compressed")
    depth = sum(tags.get(258, [1]))
    need = (width * depth + 7) // 8 * height
    offsets, counts = tags[273], tags[279]
    have = sum(counts)
    if have != need or any(o + c > len(data) for o, c in zip(offsets, counts)):
        raise ValueError("%d bytes of pixels instead of %d" % (have, need))
    return width, height


# A PNM header: the magic number, then width and height, then (but for P4)
# the largest sample value, each token after whitespace, and one whitespace
# byte before the pixels.  A comment runs from "#" to the end of its line and
# may stand wherever whitespace may, also right after the last number (its
# line end then ends the header): scanimage writes "# SANE data follows".
PNM_COMMENT = rb"#[^\r\n]*(?=[\r\n])"
PNM_TOKEN = re.compile(rb"(?:\s|" + PNM_COMMENT + rb")+(\d+)")
PNM_HEADER_END = re.compile(rb"(?:" + PNM_COMMENT + rb")?\s")


def pnm_size(data):
    kind = data[:2]
    fields, pos = [], 2
    while len(fields) < (2 if kind == b"P4" else 3):
        m = PNM_TOKEN.match(data, pos)
        if m is None:
            raise ValueError("bad PNM header")
        fields.append(int(m.group(1)))
        pos = m.end()
    m = PNM_HEADER_END.match(data, pos)
    if m is None:
        raise ValueError("bad PNM header")
    pos = m.end()
    width, height = fields[0], fields[1]
    per_row = {b"P4": (width + 7) // 8, b"P5": width, b"P6": 3 * width}[kind]
    if kind != b"P4":
        if not 0 < fields[2] < 65536:
            raise ValueError("largest sample value %d" % fields[2])
        if fields[2] > 255:
            per_row *= 2
    if len(data) - pos != per_row * height:
        raise ValueError("%d bytes of pixels instead of %d" % (len(data) - pos, per_row * height))
    return width, height


def size_of(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] == b"\x89PNG":
        return png_size(data)
    if data[:2] in (b"II", b"MM"):
        return tiff_size(data)
    if data[:2] in (b"P4", b"P5", b"P6"):
        return pnm_size(data)
    raise ValueError("neither PNG, TIFF nor PNM")


def main(announced_path, pages):
    with open(announced_path, errors="replace") as f:
        announced = [(int(w), int(h)) for w, h in
                     re.findall(r"scanning image of size (\d+)x(\d+) pixels", f.read())]
    bad = 0
    for n, page in enumerate(pages):
        try:
            got = size_of(page)
        except (ValueError, KeyError, IndexError, struct.error, zlib.error, OSError) as e:
            print("%s: unreadable: %s" % (page, e))
            bad += 1
            continue
        want = announced[n] if n < len(announced) else None
        if got != want:
            print("%s: %dx%d pixels, announced %s" % (page, got[0], got[1],
                                                        "%dx%d" % want if want else "nothing"))
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
