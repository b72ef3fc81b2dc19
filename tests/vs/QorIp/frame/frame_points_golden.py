#!/usr/bin/env python3
"""Corners of frame_slant_test.cpp's hand-made profiles for slant (3, 1):
Q = (sy v - sx y') / sy and P = (sx v + sy y') / sx with y' = i xres / yres
(integer division toward zero); f = min Q and g = max P over the far
ranges ([2]..[3]) of both profiles, h = min P and l = max Q over the near
ranges ([0]..[1]); a corner of (Q, P) is y = (P - Q) / (e + 1 / e),
x = Q + e y with e = sx / sy, both truncated."""


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


# first: left edge x per line, second: right edge x per line (as given
# back to the corner step), 8 lines.
FIRST = [30, 24, 18, 12, 10, 16, 22, 28]
SECOND = [34, 40, 46, 52, 50, 44, 38, 32]
SX, SY = 3, 1


def idx(v, smallest):
    valid = [i for i, e in enumerate(v) if e != -1]
    key = min(v) if smallest else max(v)
    at = [i for i, e in enumerate(v) if e == key]
    return [valid[0], at[0], at[-1], valid[-1]]


def corners(xres, yres, first=FIRST, second=SECOND, sx=SX, sy=SY):
    i1 = idx(first, True)
    i2 = idx(second, False)  # smallest of the turned second profile
    far, near = [], []
    for v, ix in ((first, i1), (second, i2)):
        far += [(v[i], tdiv(i * xres, yres)) for i in range(ix[2], ix[3] + 1)]
        near += [(v[i], tdiv(i * xres, yres)) for i in range(ix[0], ix[1] + 1)]
    Q = lambda v, y: tdiv(sy * v - sx * y, sy)
    P = lambda v, y: tdiv(sx * v + sy * y, sx)
    f = min(Q(v, y) for v, y in far)
    g = max(P(v, y) for v, y in far)
    h = min(P(v, y) for v, y in near)
    l = max(Q(v, y) for v, y in near)
    e = sx / sy

    def cross(q, p):
        y = (p - q) / (e + 1 / e)
        return int(q + e * y), int(y)

    return [cross(f, h), cross(f, g), cross(l, g), cross(l, h)], i1, i2


for res in ((200, 200), (200, 400)):
    print(res, corners(*res))
# Five-digit values and slant: products beyond 32 bits.
print(corners(100, 100, [30000, 30000], [32000, 32000], 99999, 12345))
