#!/usr/bin/env python3
"""Expected pages of binalize_double_test.cpp, worked straight from the
rules of the double-resolution methods (no library code involved).

Source pixel (x, y) gives destination pixels 2x, 2x + 1 of lines 2y and
2y + 1; a destination pixel is black ('#') when its value is below the
slice.  Shifts of negative values round toward minus infinity (Python's >>).

Linear (12): h[x] = (p[x] + p[x+1]) >> 1, h[w-1] = clamp((3 p[w-1] - p[w-2]) >> 1);
line 2y: p(y), h(y); line 2y+1: (a(y) + a(y+1)) >> 1, for the last line
(3 a(y) - a(y-1)) >> 1, with a = p for even and h for odd pixels.

Cubic (13): c[0] = (p0 + p1) >> 1; c[x] = clamp((5 p[x] + 5 p[x+1] - p[x-1]
- p[x+2]) >> 3) for 1 <= x <= w-3; c[w-2] = (p[w-2] + p[w-1]) >> 1;
c[w-1] = clamp((3 p[w-1] - p[w-2]) >> 1).  Line 2y: p(y), c(y).  Line
2y+1: pairs 0 and h-2: a(y) + a(y+1) < 2s; pairs 1 .. h-3:
5 (a(y) + a(y+1)) - a(y-1) - a(y+2) < 8s; pair h-1: 3 a(y) - a(y-1) < 2s.

Run it to print the tables pasted into the test."""


def clamp(v):
    return max(0, min(255, v))


def linear_half(p):
    w = len(p)
    return [(p[x] + p[x + 1]) >> 1 for x in range(w - 1)] + [clamp((3 * p[w - 1] - p[w - 2]) >> 1)]


def cubic_half(p):
    w = len(p)
    c = [0] * w
    c[0] = (p[0] + p[1]) >> 1
    for x in range(1, w - 2):
        c[x] = clamp((5 * p[x] + 5 * p[x + 1] - p[x - 1] - p[x + 2]) >> 3)
    c[w - 2] = (p[w - 2] + p[w - 1]) >> 1
    c[w - 1] = clamp((3 * p[w - 1] - p[w - 2]) >> 1)
    return c


def row(even, odd):
    return ''.join(('#' if e else '.') + ('#' if o else '.') for e, o in zip(even, odd))


def linear(lines, s):
    h = len(lines)
    half = [linear_half(p) for p in lines]
    out = []
    for y in range(h):
        p, hp = lines[y], half[y]
        out.append(row([v < s for v in p], [v < s for v in hp]))
        if y + 1 < h:
            q, hq = lines[y + 1], half[y + 1]
            out.append(row([(a + b) >> 1 < s for a, b in zip(p, q)],
                           [(a + b) >> 1 < s for a, b in zip(hp, hq)]))
        else:
            o, ho = lines[y - 1], half[y - 1]
            out.append(row([(3 * a - b) >> 1 < s for a, b in zip(p, o)],
                           [(3 * a - b) >> 1 < s for a, b in zip(hp, ho)]))
    return out


def cubic(lines, s):
    h = len(lines)
    c = [cubic_half(p) for p in lines]
    out = []
    for y in range(h):
        out.append(row([v < s for v in lines[y]], [v < s for v in c[y]]))
        def lower(a):
            if y == 0 or y == h - 2:
                return [a[y][x] + a[y + 1][x] < 2 * s for x in range(len(a[y]))]
            if y == h - 1:
                return [3 * a[y][x] - a[y - 1][x] < 2 * s for x in range(len(a[y]))]
            return [5 * (a[y][x] + a[y + 1][x]) - a[y - 1][x] - a[y + 2][x] < 8 * s
                    for x in range(len(a[y]))]
        out.append(row(lower(lines), lower(c)))
    return out


# The fixture of the test: mid grays around the slice, where the kernels
# part ways.
FIXTURE = [
    [250, 90, 200, 60, 230, 250],
    [100, 140, 120, 150, 110, 220],
    [200, 40, 130, 135, 180, 120],
    [120, 125, 210, 110, 100, 30],
    [135, 160, 125, 140, 10, 105],
]

if __name__ == '__main__':
    for name, f in (('linear', linear), ('cubic', cubic)):
        print(name)
        for r in f(FIXTURE, 128):
            print('    "%s",' % r)
