#!/usr/bin/env python3
"""Golden pages for reduce_moire_test.cpp, worked from the written rules of
the moire filter (spread tables, the two passes, the kernel formula),
independent of the C++ code.  Run it to print the expected bytes."""

from spread_count_golden import spread


def value(taps, scale, samples):
    s = sum(k * p for k, p in zip(taps, samples)) * scale
    q = abs(s) // 16384
    q = q if s >= 0 else -q          # truncation toward zero
    return max(0, min(255, q))


def horizontal(taps, scale, line, spp, keep=None):
    t, h = len(taps), len(taps) // 2
    w = len(line) // spp
    px = lambda x: line[min(max(x, 0), w - 1) * spp:][:spp]
    out = []
    for x in range(w):
        if keep is not None and keep[x] == 0:
            continue
        for c in range(spp):
            out.append(value(taps, scale, [px(x - h + i)[c] for i in range(t)]))
    return out


def vertical(taps, scale, lines, keep=None):
    t, h = len(taps), len(taps) // 2
    n = len(lines)
    out = []
    for c in range(n):
        if keep is not None and (c >= len(keep) or keep[c] == 0):
            continue
        rows = [lines[min(max(c - h + i, 0), n - 1)] for i in range(t)]
        out.append([value(taps, scale, [r[j] for r in rows]) for j in range(len(lines[0]))])
    return out


def reduce_page(taps, scale, lines, spp, out_w, out_h):
    in_w = len(lines[0]) // spp
    hk = spread(out_w, in_w)
    vk = spread(out_h, len(lines))
    return vertical(taps, scale, [horizontal(taps, scale, l, spp, hk) for l in lines], vk)


def show(name, lines):
    print(name)
    for l in lines:
        print("    {" + ", ".join(map(str, l)) + "},")


if __name__ == "__main__":
    gray = [[(x * 37 + y * 91) % 256 for x in range(6)] for y in range(4)]
    show("caller kernel 1 2 1 / 4096, gray 6x4 -> 3x2", reduce_page([1, 2, 1], 4096, gray, 1, 3, 2))
    colour = [[(x * 53 + y * 29 + c * 80) % 256 for x in range(4) for c in range(3)] for y in range(3)]
    show("caller kernel -1 6 -1 / 4096, colour 4x3 -> 2x2",
         reduce_page([-1, 6, -1], 4096, colour, 3, 2, 2))
    tall = [[(x * 71 + y * 45) % 256 for x in range(3)] for y in range(8)]
    show("mask V 32 64 32 / 128, gray 3x8", vertical([32, 64, 32], 128, tall))
    row = [[(x * 61 + c * 100) % 256 for x in range(5) for c in range(3)] for _ in range(2)]
    show("mask H 31 61 73 61 31 / 64, colour 5x2",
         [horizontal([31, 61, 73, 61, 31], 64, l, 3) for l in row])
    ramp = [[(x * 9 + y * 13) % 256 for x in range(12)] for y in range(9)]
    show("table 600->200, gray 12x9 -> 4x3",
         reduce_page([15, 30, 37, 30, 15], 129, ramp, 1, 4, 3))
