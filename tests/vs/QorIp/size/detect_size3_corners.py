#!/usr/bin/env python3
"""Corner points of the size detector for a (50, 1) slant, worked from the
intercept formulas: along = (A y - B x) / A, across = (B y + A x) / A, the
corner of along c and across e = (A (A e - B c) / D, A (B e + A c) / D) with
D = A^2 + B^2, every division truncating toward zero.  Then the same corners
moved inwards by an inset k: each term of a point's move, a multiple of sx or
sy, scaled by k / h and truncated on its own."""


def div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


A, B = 50, 1
D = A * A + B * B


def along(x, y):
    return div(A * y - B * x, A)


def across(x, y):
    return div(B * y + A * x, A)


def corner(c, e):
    return (div(A * (A * e - B * c), D), div(A * (B * e + A * c), D))


top_row = {100: 102, 499: 110}      # border row
bottom_row = {100: 810, 499: 818}   # shadow row: bottom and sides
bottom = max(along(x, y) for x, y in bottom_row.items())
top = min(along(x, y) for x, y in top_row.items())
left5 = min(across(x, y) for x, y in bottom_row.items())
right5 = max(across(x, y) for x, y in bottom_row.items())
both = list(bottom_row.items()) + list(top_row.items())
left_both = min(across(x, y) for x, y in both)
right_both = max(across(x, y) for x, y in both)
first = [corner(bottom, left5), corner(bottom, right5), corner(top, right5), corner(top, left5)]
second = [corner(bottom, left_both), corner(bottom, right_both), corner(top, right_both), corner(top, left_both)]
# The second set is pulled in by 1 mm (11 pixels at 300 dpi) along the slant.
h, ln = 50, 11
pull = [(A + B, B - A), (B - A, -(A + B)), (-(A + B), A - B), (A - B, A + B)]
second = [(x + div(px * ln, h), y + div(py * ln, h)) for (x, y), (px, py) in zip(second, pull)]
pts = first + second
c_b = max(along(*p) for p in pts)
c_t = min(along(*p) for p in pts)
e_l = min(across(*p) for p in pts)
e_r = max(across(*p) for p in pts)
points = [corner(c_b, e_l), corner(c_b, e_r), corner(c_t, e_r), corner(c_t, e_l)]
print("inset 0:", points)

# Moves for sx > sy as (x terms, y terms), each term a coefficient of sx or sy:
# P0 += (sx + 2sy, sy - 2sx), P1 += (2sy - sx, -2sx - sy),
# P2 += (-sx - sy, sx - sy), P3 += (sx - sy, sy + sx).
sx, sy = A, B
moves = [([sx, 2 * sy], [sy, -2 * sx]), ([2 * sy, -sx], [-2 * sx, -sy]),
         ([-sx, -sy], [sx, -sy]), ([sx, -sy], [sy, sx])]
k = 25
inset = [(x + sum(div(t * k, h) for t in mx), y + sum(div(t * k, h) for t in my))
         for (x, y), (mx, my) in zip(points, moves)]
print("inset 25:", inset)
