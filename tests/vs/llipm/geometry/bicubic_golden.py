#!/usr/bin/env python3
"""Golden pages for the bicubic enlargement tests (bicubic_test.cpp).

Written from the conversion rules, not from the C++ code: cubic convolution
with coefficient -1 (kernel parameter b = -8), weights in units of 2^18 for
distances in 1/64 of a pixel; every division truncates toward zero; outputs
whose four taps leave the line/page are linear in the two nearest samples.
Run it and paste the printed arrays into the test.
"""

B = -8


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def clamp(v):
    return max(0, min(255, v))


def w_in(t):
    return tdiv(t * t * ((B + 16) * t - 64 * (B + 24)) + (1 << 21), 8)


def w_out(t):
    return tdiv(B * (t * (t * (t - 320) + 32768) - 1048576), 8)


def cubic(p0, p1, p2, p3, a):
    if a == 0:
        return p1
    return clamp(tdiv(w_out(a + 64) * p0 + w_in(a) * p1 + w_in(64 - a) * p2 + w_out(128 - a) * p3, 1 << 18))


def lin(a, b, f):
    return clamp(tdiv(a * (64 - f) + f * b, 64))


def edge(S, num, den):
    n = len(S)
    if n < 2:
        return S[0]
    j = min(num // den, n - 2)
    f = 64 * (num - j * den) // den
    return lin(S[j], S[j + 1], f)


def across(S, new):
    n = len(S)
    if new == 2 * n:
        D = [0] * new
        for k in range(n):
            D[2 * k] = S[k]
            if k == 0:
                D[1] = (S[0] + S[1]) // 2
            elif k + 2 < n:
                D[2 * k + 1] = clamp(tdiv(-S[k - 1] + 5 * S[k] + 5 * S[k + 1] - S[k + 2], 8))
            else:
                D[2 * k + 1] = edge(S, 2 * k + 1, 2)
        return D
    if new == 4 * n:
        D = [0] * new
        for k in range(n):
            D[4 * k] = S[k]
            for r in (1, 2, 3):
                if 1 <= k and k + 2 < n:
                    m1, p0, p1, p2 = S[k - 1], S[k], S[k + 1], S[k + 2]
                    v = {1: -72 * m1 + 456 * p0 + 152 * p1 - 24 * p2,
                         2: -64 * m1 + 320 * p0 + 320 * p1 - 64 * p2,
                         3: -24 * m1 + 152 * p0 + 456 * p1 - 72 * p2}[r]
                    D[4 * k + r] = clamp(tdiv(v, 512))
                else:
                    D[4 * k + r] = edge(S, 4 * k + r, 4)
        return D
    if 2 * new == 3 * n:
        S = S[: n & ~1]
        c, d, e, f = -1213, -606, 3337, 6674
        D = [0] * new
        for m in range(len(S) // 2):
            D[3 * m] = S[2 * m]
            for r in (1, 2):
                o = 3 * m + r
                if m == 0 and r == 1:
                    D[o] = tdiv(683 * S[1] + 341 * S[0], 1024)
                elif m == 0 and r == 2 and len(S) >= 3:
                    D[o] = tdiv(341 * S[2] + 683 * S[1], 1024)
                elif m >= 1 and 2 * m + 3 < len(S):
                    a = S[2 * m - 1: 2 * m + 4]
                    v = d * a[0] + e * a[1] + f * a[2] + c * a[3] if r == 1 else \
                        c * a[1] + f * a[2] + e * a[3] + d * a[4]
                    D[o] = clamp(tdiv(v, 8192))
                else:
                    D[o] = edge(S, 6 * m + 2 * r, 3)
        return D
    D = []
    for i in range(new):
        pos = i * n
        q, rem = pos // new, pos % new
        if q >= 1 and q + 2 < n:
            g = (((1 << 20) // new) * 64 * rem) >> 20
            D.append(cubic(S[q - 1], S[q], S[q + 1], S[q + 2], g))
        else:
            D.append(edge(S, pos, new))
    return D


def page(rows, new_w, new_h):
    """Enlarge down the page: output line y sits at source position y * old / new."""
    old_h = len(rows)
    lines = [across(r, new_w) for r in rows]
    out = []
    for y in range(new_h):
        num = y * old_h
        q = num // new_h
        a = 64 * (num - q * new_h) // new_h
        if q >= 1 and q + 2 < old_h:
            out.append([cubic(lines[q - 1][x], lines[q][x], lines[q + 1][x], lines[q + 2][x], a)
                        for x in range(new_w)])
        else:
            j = min(q, old_h - 2)
            f = 64 * (num - j * new_h) // new_h
            out.append([lin(lines[j][x], lines[j + 1][x], f) for x in range(new_w)])
    return out


def show(name, rows):
    print(name, "= {" + ", ".join(str(v) for r in rows for v in r) + "}")


SRC = [[10, 200, 30, 90, 255, 0], [0, 40, 250, 128, 7, 99],
       [255, 255, 0, 0, 60, 180], [33, 77, 150, 210, 20, 5]]
show("twice", page(SRC, 12, 8))
show("four", page([r[:3] for r in SRC[:2]], 12, 8))
show("twoThree", page(SRC, 9, 6))
show("general", page([r[:5] for r in SRC], 8, 7))
