#!/usr/bin/env python3
"""Golden values of reference_roads_test.cpp: the gray and colour tone
curves, computed from their defining formula with Python's own pow (the C
library's), independently of the test reference's C++ code.

    python3 tests/vs/Scan/reference_roads_golden.py
"""
import math

G = 0.45454545454545453
K = [0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15]
O_GRAY = [55, 34, 16, 0, -13, -24, -34]
O_COLOUR = [55, 33, 15, 0, -13, -24, -34]


def curve(scale, shift, offsets, b, i, x):
    k, o = K[i - 1], offsets[i - 1]
    bt = b - 128 if b < 128 else (b - 128) / 127 * 128
    if x <= 25:
        base = (o + bt + 28.999999999999996) / 255
        v = (scale * k * base ** G if base >= 0 else float('nan')) - shift + 1.3861415323684376 * k * (x - 25) + 0.5
    else:
        base = (o + bt + 1.16 * x) / 255
        v = (scale * k * base ** G if base >= 0 else float('nan')) - shift + 0.5
    if not v > 0:
        return 0
    return 255 if v >= 255 else int(v)


XS = [0, 10, 25, 26, 64, 128, 200, 255]
for name, s, t, offs in (("gray", 388, 110, O_GRAY), ("colour", 379, 107, O_COLOUR)):
    for b, i in ((128, 4), (0, 4), (200, 7)):
        print(name, "b", b, "i", i, [curve(s, t, offs, b, i, x) for x in XS])
