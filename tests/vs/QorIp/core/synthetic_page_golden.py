#!/usr/bin/env python3
"""Corners of the synthetic test pages, worked without the generator.

A sheet W x H mm turned by a degrees about (cx, cy) mm has its corner
(u, v) at (cx + u cos a - v sin a, cy + u sin a + v cos a) mm; pixel
coordinates are mm * dpi / 25.4.  The page is the turned sheet's bounding
box with a 15 mm margin each side, rounded to whole pixels, and the sheet
sits at its centre unless a centre is given.  Run it to print the corners
the test holds (left-top, right-top, right-bottom, left-bottom).
"""
import math

CASES = [
    # name, W, H, angle, xdpi, ydpi, page (w, h) mm or None, centre or None
    ("A4 300 dpi", 210, 297, 0, 300, 300, None, None),
    ("A5 300x600 dpi +5", 148, 210, 5, 300, 600, None, None),
    ("card 150 dpi -2", 90, 55, -2, 150, 150, (150, 100), (60, 40)),
]

for name, w, h, a, xdpi, ydpi, page, centre in CASES:
    r = math.radians(a)
    c, s = math.cos(r), math.sin(r)
    if page is None:
        pw = 2 * (w / 2 * abs(c) + h / 2 * abs(s) + 15)
        ph = 2 * (w / 2 * abs(s) + h / 2 * abs(c) + 15)
    else:
        pw, ph = page
    pw = round(pw * xdpi / 25.4) * 25.4 / xdpi
    ph = round(ph * ydpi / 25.4) * 25.4 / ydpi
    cx, cy = centre if centre else (pw / 2, ph / 2)
    pts = []
    for u, v in ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)):
        x = cx + u * c - v * s
        y = cy + u * s + v * c
        pts.append((round(x * xdpi / 25.4, 6), round(y * ydpi / 25.4, 6)))
    print(name, pts)
