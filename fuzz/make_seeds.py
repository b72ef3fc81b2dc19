#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets whose inputs are protocol
bytes: SANE request sessions (sane_requests), bridge reply streams
(bridge_replies) and VS C API calls (vs_descriptors).  The JPEG seeds come
from make_jpeg_seeds.sh.

Run from anywhere: python3 fuzz/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def word(v):
    return struct.pack(">i", v)


def string(s):
    if s is None:
        return word(0)
    b = s.encode() + b"\0"
    return word(len(b)) + b


# SANE network procedures.
INIT, OPEN, CLOSE, GET_OPTS, CONTROL, GET_PARAMS, START, CANCEL, EXIT = 0, 2, 3, 4, 5, 6, 7, 8, 10


def init():
    return word(INIT) + word(0x01000002) + string("fuzz")


def control_int(option, action, value):
    return word(CONTROL) + word(0) + word(option) + word(action) + word(1) + word(4) + word(1) + word(value)


def control_string(option, action, text, size=256):
    raw = text.encode().ljust(size, b"\0")
    return word(CONTROL) + word(0) + word(option) + word(action) + word(3) + word(size) + word(size) + raw


SANE_SEEDS = {
    "session": init() + word(OPEN) + string("") + word(GET_OPTS) + word(0) + word(GET_PARAMS) + word(0)
    + word(CLOSE) + word(0) + word(EXIT),
    "options": init() + word(OPEN) + string("veltis") + control_int(3, 1, 200) + control_int(3, 0, 0)
    + control_string(2, 1, "Color") + control_string(2, 0, "") + word(GET_PARAMS) + word(0) + word(EXIT),
    "scan": init() + word(OPEN) + string("") + word(START) + word(0) + word(CANCEL) + word(0)
    + word(START) + word(0) + word(CLOSE) + word(0) + word(EXIT),
    "before_open": word(GET_OPTS) + word(0) + word(START) + word(0) + word(OPEN) + string(None) + word(EXIT),
    "reopen": word(OPEN) + string("") + word(OPEN) + string("") + word(CANCEL) + word(0) + word(EXIT),
}

# Bridge replies: the model byte (0 istel: protocol 0 with the second stall
# clearing, 1 quenta: protocol 0, 2 other: protocol 1), then the replies to
# the target's commands: test unit ready, inquiry (96), set window (52),
# read (1000), request sense (18).
STEPS = [("none", 0), ("read", 96), ("write", 52), ("read", 1000), ("read", 18)]


def link_read_reply(data, status=0, offered=None):
    return word(status) + word(len(data) if offered is None else offered) + data


def protocol0(steps, data_byte=0x41):
    out = b""
    for kind, n in steps:
        out += word(0)                                  # command packet written
        if kind == "read":
            out += link_read_reply(bytes([data_byte]) * n)
        elif kind == "write":
            out += word(0)                              # data packet written
        out += link_read_reply(word(0))                 # scanner status: good
    return out


def protocol1(steps, data_byte=0x42, resend_first=False):
    out = b""
    for kind, n in steps:
        if resend_first:
            out += word(0) + link_read_reply(word(1) + word(0))   # resend once
        out += word(0)                                  # command packet written
        out += link_read_reply(word(0) + word(n))       # go ahead, n bytes
        if kind == "read":
            out += link_read_reply(bytes([data_byte]) * n)
        elif kind == "write":
            out += word(0)
        out += link_read_reply(word(0) + word(0))       # status: good
    return out


BRIDGE_SEEDS = {
    "istel_good": b"\x00" + protocol0(STEPS * 2),
    "quenta_good": b"\x01" + protocol0(STEPS * 2),
    "other_good": b"\x02" + protocol1(STEPS * 2),
    "other_resend": b"\x02" + protocol1(STEPS, resend_first=True),
    "other_check": b"\x02" + word(0) + link_read_reply(word(0) + word(0)) + link_read_reply(word(2) + word(0)),
    "istel_stall": b"\x00" + word(5) + word(0) + word(0) + link_read_reply(b"", status=7) + word(0),
    "quenta_overlong": b"\x01" + word(0) + link_read_reply(b"\x43" * 120, offered=120),
    "other_short_answer": b"\x02" + word(0) + link_read_reply(word(0)),
}


# VS C API calls: entry (0 command, 1 none, 2 read, 3 write, 4 scanning
# state), descriptor length and bytes, data length (big-endian) and, for
# command and write, the data.
VS_COMMAND, VS_NONE, VS_READ, VS_WRITE, VS_SCANNING = range(5)


def vs_call(entry, cdb, length=0, data=b""):
    out = bytes([entry, len(cdb)]) + bytes(cdb) + struct.pack(">H", length)
    if entry in (VS_COMMAND, VS_WRITE):
        out += data.ljust(length, b"\0")
    return out


def window(ident, dpi=200, width=10200, length=13200, comp=5, bits=8):
    w = bytearray(52)
    w[8] = ident
    w[10:12] = struct.pack(">H", dpi)
    w[12:14] = struct.pack(">H", dpi)
    w[22:26] = struct.pack(">I", width)
    w[26:30] = struct.pack(">I", length)
    w[33] = comp
    w[34] = bits
    return bytes(w)


TUR = [0x00, 0, 0, 0, 0, 0]
SENSE = [0x03, 0, 0, 0, 18, 0]
INQUIRY = [0x12, 0, 0, 0, 96, 0]
INQUIRY_VPD = [0x12, 1, 0xF0, 0, 64, 0]
SET_WINDOW = [0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0]
GET_WINDOW = [0x25, 0, 0, 0, 0, 0, 0, 0, 52, 0]
SCAN = [0x1B, 0, 0, 0, 1, 0]
READ_IMAGE = [0x28, 0, 0, 0, 0, 0, 0, 0x40, 0, 0]

VS_SEEDS = {
    "inquiries": vs_call(VS_NONE, TUR) + vs_call(VS_READ, INQUIRY, 96) + vs_call(VS_READ, INQUIRY_VPD, 64)
    + vs_call(VS_READ, SENSE, 18) + vs_call(VS_SCANNING, []),
    "windows": vs_call(VS_COMMAND, SET_WINDOW, 52, window(0)) + vs_call(VS_COMMAND, SET_WINDOW, 52, window(1))
    + vs_call(VS_COMMAND, GET_WINDOW, 52) + vs_call(VS_WRITE, SET_WINDOW, 52, window(0, 600, comp=2)),
    "scan": vs_call(VS_COMMAND, SET_WINDOW, 52, window(0, 100, 2400, 2400, 2)) + vs_call(VS_COMMAND, SCAN, 1, b"\0")
    + vs_call(VS_SCANNING, []) + vs_call(VS_COMMAND, READ_IMAGE, 2048) + vs_call(VS_COMMAND, READ_IMAGE, 2048)
    + vs_call(VS_READ, SENSE, 18),
    "odd_lengths": vs_call(VS_READ, INQUIRY, 3) + vs_call(VS_COMMAND, SET_WINDOW, 7, window(0)[:7])
    + vs_call(VS_NONE, []) + vs_call(VS_READ, SENSE[:3], 0) + vs_call(VS_WRITE, [0xFF] * 16, 9),
}


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("sane_requests", SANE_SEEDS)
    write("bridge_replies", BRIDGE_SEEDS)
    write("vs_descriptors", VS_SEEDS)
