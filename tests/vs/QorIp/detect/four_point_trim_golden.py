#!/usr/bin/env python3
"""Golden values of the four-point trim worked in micrometres: slant (5, 1)
at 200 x 400 dpi.  Integer steps truncate toward zero as C does."""
import math


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def trim_um(p, m, v, a, b):
    # corner roles for a wide slant: P3 top-left, P2 top-right, P0 bottom-left, P1 bottom-right
    top, left, right, bottom = m
    q = [(tdiv(x * 25400, a), tdiv(y * 25400, b)) for x, y in p]
    mt, ml, mr, mb = tdiv(top * 25400, b), tdiv(left * 25400, a), tdiv(right * 25400, a), tdiv(bottom * 25400, b)
    vx, vy = v
    if a > b:
        vy = tdiv(a * vy, b)
    else:
        vx = tdiv(b * vx, a)
    w = math.isqrt(vx * vx + vy * vy)
    c, s = (vx, vy) if vx >= vy else (vy, -vx)
    offs = {3: (ml, mt), 2: (-mr, mt), 0: (ml, -mb), 1: (-mr, -mb)}
    out = []
    for i, (x, y) in enumerate(q):
        da, db = offs[i]
        out.append((x + tdiv(da * c - db * s, w), y + tdiv(da * s + db * c, w)))
    return [(tdiv(x * a, 25400), tdiv(y * b, 25400)) for x, y in out]


if __name__ == "__main__":
    pts = [(60, 1000), (560, 1100), (600, 300), (100, 200)]
    print(trim_um(pts, (20, 10, 12, 30), (5, 1), 200, 400))
