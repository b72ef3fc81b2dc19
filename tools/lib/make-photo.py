#!/usr/bin/env python3
"""Writes a photo-like picture (a landscape: sky, sun, hills, a lake) as a
binary PPM, for the scanning demo's sheets.  Usage: make-photo.py OUT.ppm"""
import math
import random
import sys

W, H = 600, 820


def clamp(v):
    return max(0, min(255, int(v)))


def main(path):
    rnd = random.Random(7)
    hills = [(rnd.uniform(0.004, 0.02), rnd.uniform(0, 6.3), rnd.uniform(20, 60)) for _ in range(3)]
    out = bytearray()
    lake = 0.7 * H
    for y in range(H):
        for x in range(W):
            ridge = 0.5 * H + sum(a * math.sin(f * x + p) for f, p, a in hills)
            if y < ridge:  # sky, brighter towards the horizon, with the sun
                t = y / H
                r, g, b = 70 + 150 * t, 120 + 160 * t, 220 + 30 * t
                d = math.hypot(x - 420, y - 160)
                if d < 55:
                    r, g, b = 255, 235, 150
                elif d < 110:
                    k = (110 - d) / 55
                    r, g, b = r + 90 * k, g + 70 * k, b - 40 * k
            elif y < lake:  # hills, lighter towards the water
                k = (y - ridge) / (lake - ridge + 1)
                r, g, b = 40 + 70 * k, 95 + 60 * k, 40 + 20 * k
            else:  # the lake, darker with depth, rippled
                k = (y - lake) / (H - lake)
                ripple = 10 * math.sin(y * 0.9 + x * 0.05)
                r, g, b = 90 - 50 * k + ripple, 150 - 60 * k + ripple, 200 - 50 * k + ripple
            n = rnd.uniform(-6, 6)
            out += bytes((clamp(r + n), clamp(g + n), clamp(b + n)))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (W, H))
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1])
