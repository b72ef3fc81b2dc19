#!/usr/bin/env python3
"""Golden LED registers of the light adjustment's decision, for the lines
(tests/vs/support/AdjustLightScans.h) that adjust_light_test.cpp and
special_filter_light_test.cpp feed through the calibration steps (front
side, 300 dpi, ScanMode 1, variant 0).  Exact rational arithmetic; C-style
truncating integer division where the decision divides integers."""
from fractions import Fraction

LINES = {  # per scan: red, green, blue samples of the one-line image
    "dark": ([10, 12, 11, 13], [20, 22, 21, 23], [30, 28, 29, 31]),
    "saturate": ([150, 160, 155, 170], [152, 158, 165, 171], [149, 151, 162, 168]),
    "lightdark": ([35, 40, 38, 42], [45, 50, 48, 52], [60, 62, 61, 64]),
    "reference": ([70, 80, 76, 84], [100, 110, 21, 120], [120, 130, 125, 140]),
}
LEVEL_LIGHTDARK = 200
LEVEL_REFERENCE = 550  # 300 dpi
LIMIT = 192            # variant 0
REGIST_LIMIT = 871     # 300 dpi


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def trunc(x):
    return int(x)  # Fraction -> toward zero


def line_registers(target):
    regs = []
    for k in range(3):
        A = max(LINES["reference"][k])
        B = max(LINES["lightdark"][k])
        D, E = LEVEL_LIGHTDARK, LEVEL_REFERENCE
        regs.append(0 if A == B else tdiv(target * (D - E), B - A) + tdiv(D * A - E * B, A - B))
    return regs


def get_rate(a, b, c, d, e, rate, limit):
    k = 0 if a == b else tdiv((d - e) * a - (c - e) * b, a - b)
    h = (d - e) - k
    if h == 0:
        return Fraction(0)
    return (Fraction(tdiv(rate * limit, 100) - e) / 3 - k) / h


def rate_registers():
    ld, ref, dark = LINES["lightdark"], LINES["reference"], LINES["dark"]
    n = len(ref[0])
    a, b = LEVEL_LIGHTDARK, LEVEL_REFERENCE
    smallest = min(get_rate(a, b, ld[0][i], ref[0][i], dark[0][i], 95, LIMIT) for i in range(n))
    red = trunc(smallest * b)
    regs = [red]
    for k in (1, 2):
        s = sum(Fraction(ref[0][i] - dark[0][i], ref[k][i] - dark[k][i])
                for i in range(n) if ref[k][i] != dark[k][i])
        regs.append(trunc(red * s / n))
    return regs


def limited(regs):
    top = max(regs)
    if top > REGIST_LIMIT:
        regs = [tdiv(r * REGIST_LIMIT, top) for r in regs]
    return [max(r, 0) for r in regs]


def decide(source):
    if source == 0:  # ScanMode 1, all LEDs: the rate path
        return limited(rate_registers())
    rate = 95 if 1 <= source <= 3 else 47
    lo = max(min(c) for c in LINES["dark"])
    hi = min(max(c) for c in LINES["saturate"])
    target = lo + tdiv((hi - lo) * rate, 100)
    if 4 <= source <= 6:
        target = tdiv(tdiv(LIMIT, 2) * 85, 100)
    else:
        target = min(target, tdiv(LIMIT * 85, 100))
    return limited(line_registers(target))


if __name__ == "__main__":
    for source in (0, 2, 5):
        print(source, decide(source))
