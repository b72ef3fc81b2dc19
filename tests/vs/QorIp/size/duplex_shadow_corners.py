#!/usr/bin/env python3
"""Corners of the slanted hand-made rows of duplex_shadow_size_test.cpp,
worked from the detector's rules: leading y = 40 + x // 10 and trailing
y = 300 + x // 10 over columns 10..290, slant (280, 28), inset 10."""
import math


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def cross(a, b, c, d):
    s = b / a
    x = (d - c) / (s + 1 / s)
    return int(x), int(c + s * x)


DX, DY, W = 280, 28, 10
rows = [[40 + x // 10 for x in range(10, 291)], [300 + x // 10 for x in range(10, 291)]]
A, B = [], []
for row in rows:
    for k, v in enumerate(row):
        i = 10 + k
        A.append(trunc_div(v * DX - i * DY, DX))
        B.append(trunc_div(i * DX + v * DY, DY))
pts = [cross(DX, DY, max(A), min(B)), cross(DX, DY, max(A), max(B)),
       cross(DX, DY, min(A), max(B)), cross(DX, DY, min(A), min(B))]
M = math.isqrt(DX * DX + DY * DY)
X, Y = trunc_div(W * DX, M), trunc_div(W * DY, M)
moves = [(Y + X, -X + Y), (Y - X, -X - Y), (-Y - X, -Y + X), (X - Y, Y + X)]  # dy < dx
print([(p[0] + m[0], p[1] + m[1]) for p, m in zip(pts, moves)])
