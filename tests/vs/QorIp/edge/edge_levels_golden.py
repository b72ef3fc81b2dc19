#!/usr/bin/env python3
"""Expected level tables of the edge functions at their breakpoints.

Worked from the written table rules alone (not from the library), with
divisions truncating toward zero.  Run it to rewrite edge_levels_golden.inc
beside it, which edge_levels_test.cpp includes: the rows of the handle
form's tables by name, then the legacy form's by filter type, each a list of
(d, L(d)) pairs.
"""
import os

OUT = []


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def clamp(x):
    return max(-255, min(255, x))


def sharpen(th):
    return lambda d: 0 if abs(d) <= th else (tdiv(d, 16) if abs(d) < 256 else tdiv(d, 8))


def capped(s):
    return lambda d: -(255 // s) if d < -254 else (255 // s if d > 254 else tdiv(d, s))


def smooth(th, s):
    return lambda d: 0 if abs(d) <= th else min(tdiv(d, s), 255)


def weighted8(k):
    return lambda d: 0 if k * abs(d) <= 247 else clamp(tdiv(k * d, 8))


def two_step(t1, m1, v1, t2, m2, v2):
    def f(d):
        if abs(d) > t1:
            return clamp(tdiv(d * m1, v1))
        if abs(d) > t2:
            return clamp(tdiv(d * m2, v2))
        return 0
    return f


TABLES = {
    "Full": clamp,
    "Sharpen192": sharpen(192),
    "Sharpen128": sharpen(128),
    "QuarterHalf": lambda d: 0 if abs(d) <= 128 else (tdiv(d, 4) if abs(d) < 256 else clamp(tdiv(d, 2))),
    "HalfFull": lambda d: 0 if abs(d) <= 64 else (tdiv(d, 2) if abs(d) <= 192 else clamp(d)),
    "Capped16": capped(16),
    "Capped8": capped(8),
    "Capped4": capped(4),
    "Capped2": capped(2),
    "Div16": lambda d: tdiv(d, 16),
    "Zero": lambda d: 0,
    "Ave": smooth(192, 8),
    "Th1Div8": smooth(1, 8),
    "Th192Div8Th1Div16": lambda d: 0 if abs(d) <= 1 else min(tdiv(d, 16) if abs(d) <= 192 else tdiv(d, 8), 255),
    "Th1Div16": smooth(1, 16),
    "MS2": lambda d: 0 if abs(d) <= 61 else clamp(tdiv(d, 2)),
    "MS3": lambda d: 0 if abs(d) <= 30 else clamp(d),
    "MS4": weighted8(12),
    "MS5": lambda d: 0 if abs(d) <= 15 else clamp(2 * d),
    "MSGray2": lambda d: 0 if abs(d) <= 123 else clamp(tdiv(d, 4)),
    "MSGray3": weighted8(3),
    "MSGray4": weighted8(5),
    "MSGray5": weighted8(6),
    "V3Default": two_step(255, 1, 16, 192, 1, 32),
    "V3Gray3": two_step(224, 1, 8, 192, 1, 32),
    "V3Color1": two_step(255, 0, 64, 128, -1, 16),
}

# Breakpoints of every rule above, both signs, and the ends of the ranges.
POINTS = [0, 1, 2, 15, 16, 17, 20, 21, 30, 31, 41, 42, 49, 50, 61, 62, 64, 65, 82, 83,
          123, 124, 128, 129, 130, 192, 193, 224, 225, 254, 255, 256, 257, 510, 511, 512,
          1020, 1023]
WIDE = [2040, 4080, 4095]

for name, fn in TABLES.items():
    pts = sorted({s * p for p in POINTS for s in (1, -1)} | {-1024})
    if name.startswith("MS"):
        pts = sorted(set(pts) | {s * p for p in WIDE for s in (1, -1)} | {-4096})
    pairs = ", ".join("{%d, %d}" % (d, fn(d)) for d in pts)
    OUT.append('    {"%s", {%s}},' % (name, pairs))

OUT.append("#define EDGE_LEGACY_GOLDEN \\")
# The legacy form's types (1: d/16; 3, 4, 5 as written for the legacy).
LEGACY = {
    1: lambda d: tdiv(d, 16),
    3: lambda d: 0 if abs(d) <= 128 else (tdiv(d, 16) if abs(d) < 256 else tdiv(d, 8)),
    4: lambda d: 0 if abs(d) <= 128 else (tdiv(d, 4) if abs(d) < 256 else tdiv(d, 2)),
    5: lambda d: 0 if abs(d) <= 64 else (tdiv(d, 2) if abs(d) <= 192 else d),
}
for t, fn in LEGACY.items():
    pts = sorted({s * p for p in POINTS for s in (1, -1)} | {-1024})
    pairs = ", ".join("{%d, %d}" % (d, fn(d)) for d in pts)
    OUT.append('    {%d, {%s}},' % (t, pairs))

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "edge_levels_golden.inc")
with open(path, "w") as f:
    f.write("// Written by edge_levels_golden.py; do not edit.\n")
    f.write("#define EDGE_HANDLE_GOLDEN \\\n")
    body = "\n".join(OUT)
    f.write(body.replace("},\n#define", "},\n\n#define").replace("},\n", "}, \\\n") + "\n")
