#!/usr/bin/env python3
"""Golden pages for remove_shadow_test.cpp, worked from the written rules of
shadow removal (the column search, the median filter, the background colour
and the painting with P, B and the copy source), independent of the C++ code.

The synthetic pages are built so that the later line steps (validation,
bridging, smoothing, extension) have nothing to change: every column has all
three lines, neighbours differ by at most one line and second differences
are at most one.  The script asserts that before it trusts its result.

Run: python3 remove_shadow_golden.py   (prints the values the test expects)."""

import sys

FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3


def fnv1a(rows):
    h = FNV_OFFSET
    for row in rows:
        for b in row:
            h ^= b
            h = (h * FNV_PRIME) & 0xFFFFFFFFFFFFFFFF
    return h


def page(width, height, spp, top, ramp_step, ramp_lines, gap_lines, noisy):
    """The front page: background, a ramp of ramp_lines lines darkening by
    ramp_step from line a(x) = top + x // 32 (+3 in the noisy columns), the
    darkest level held for gap_lines lines, then the document."""
    bg, doc = 200, 160
    dark = bg - ramp_step * ramp_lines
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            a = top + x // 32 + (3 if x in noisy else 0)
            if y < a:
                v = bg + (x + y) % 3
            elif y < a + ramp_lines:
                v = bg - ramp_step * (y - a + 1)
            elif y < a + ramp_lines + gap_lines:
                v = dark
            else:
                v = doc + (x * 5 + y * 3) % 7
            row += [v, v - 10, v - 20][:spp]
        rows.append(row)
    return rows


def scaled(um, res):
    return um * res // 25400


def params(yres, shadow_width=0, edge_distance=0, threshold=0, tolerance=0):
    lres = yres if yres else 300
    p = {}
    p["R"] = scaled(shadow_width if shadow_width > 0 else 850, lres)
    p["G"] = scaled(edge_distance if edge_distance > 0 else 500, lres)
    p["S"] = lres // 300 + 1
    p["T"] = threshold if threshold > 0 else 15
    p["E"] = scaled(tolerance if tolerance > 0 else 2000, lres)
    p["D"] = max(1, scaled(400, yres))
    p["W"] = 2 * scaled(500, yres) + 1 if yres else 11
    p["P"] = scaled(2000, yres)
    p["B"] = max(1, scaled(2000, yres))
    p["M"] = scaled(500, yres) if yres else 5
    return p


def search(rows, spp, width, front, p):
    height = len(rows)
    D, m, R, G, S = p["D"], p["T"] * spp, p["R"], p["G"], p["S"]
    start, end, doc = [-1] * width, [-1] * width, [-1] * width

    def doc_entry(e, i):
        if front:
            return -3 if e + G < i else i + S
        return -3 if i < e - G else max(0, i - S)

    for n in range(height - D):
        if all(d != -1 for d in doc):
            break
        h = n if front else height - 1 - n
        i = h + D if front else h - D
        for x in range(width):
            if doc[x] != -1:
                continue
            pp = rows[h][x * spp:(x + 1) * spp]
            qq = rows[i][x * spp:(x + 1) * spp]
            s = sum(a - b for a, b in zip(pp, qq))
            w = max(abs(a - b) for a, b in zip(pp, qq))
            lo, hi = min(pp), max(pp)
            if start[x] == -1:
                if s > m:
                    start[x] = h
                elif s < -m:
                    doc[x] = -2
            elif end[x] == -1:
                if s < m or spp * w < m or 2 * lo < hi:
                    if abs(start[x] - h) < 2:
                        start[x] = -1
                        continue
                    if front:
                        end[x] = min(i - 1, start[x] + R + D - 1)
                    else:
                        end[x] = max(i + 1, start[x] + 1 - R - D)
                    if spp * w > m or 2 * lo < hi:
                        doc[x] = doc_entry(end[x], i)
            elif spp * w > m or 2 * lo < hi:
                doc[x] = doc_entry(end[x], i)
    return start, end, doc


def median(line, W):
    kept = [x for x, v in enumerate(line) if v != -1]
    if not kept:
        return line
    first, last = kept[0], kept[-1]
    if last - first + 1 < W:
        return line
    out = list(line)
    p = first
    while p < last - W:
        out[p + W // 2] = sorted(line[p:p + W])[W // 2]
        p += 1
    return out


def assert_untouched_by_corrections(lines):
    for line in lines:
        assert all(v >= 0 for v in line), line
        for x in range(len(line) - 1):
            assert abs(line[x + 1] - line[x]) <= 1, (x, line)
        for x in range(len(line) - 2):
            assert abs(line[x] + line[x + 2] - 2 * line[x + 1]) <= 1, (x, line)


def background(rows, spp, start, front, p):
    height = len(rows)
    sums, count = [0] * spp, 0
    for x, s in enumerate(start):
        if s < 0:
            continue
        y = s - p["B"] if front else s + p["B"]
        if 0 <= y < height:
            for c in range(spp):
                sums[c] += rows[y][x * spp + c]
            count += 1
    if count == 0:
        return [255] * spp
    return [(v + count - 1) // count for v in sums]


def paint(rows, spp, start, end, doc, front, p, colour):
    out = [list(r) for r in rows]
    height = len(out)
    clip = lambda y: min(max(y, 0), height - 1)
    d = 1 if front else -1
    P = p["P"]
    for x in range(len(start)):
        if start[x] < 0 or end[x] < 0:
            continue
        s = clip(start[x] - d * P)
        s0 = clip(s - d * P)
        shift = abs(s - s0)
        targets_a = list(range(s, end[x], d))
        targets_b = list(range(end[x], doc[x] + d, d)) if doc[x] >= 0 else []
        copy_a = shift > 0
        copy_b = shift > 0 and len(targets_a) > 0
        for targets, copy in ((targets_a, copy_a), (targets_b, copy_b)):
            for y in targets:
                if not 0 <= y < height:
                    continue
                for c in range(spp):
                    v = out[y - d * shift][x * spp + c] if copy else colour[c]
                    out[y][x * spp + c] = v
    return out


def remove_shadow(rows, spp, width, front, edge, p):
    start, end, doc = search(rows, spp, width, front, p)
    start = median(start, p["W"])
    doc = median(doc, p["W"])
    end = median(end, p["W"])
    if width >= 64:
        assert_untouched_by_corrections([start, end, doc])
    upper = [v for v in (start if front else doc) if v >= 0]
    lower = [v for v in (doc if front else start) if v >= 0]
    top, bottom = min(upper), max(lower)
    if edge < top - p["E"] or edge > bottom + p["E"]:
        return rows, (start, end, doc), (top, bottom), None
    colour = background(rows, spp, start, front, p)
    painted = paint(rows, spp, start, end, doc, front, p, colour)
    return painted, (start, end, doc), (top, bottom), colour


def runs(line):
    out = []
    for v in line:
        if out and out[-1][0] == v:
            out[-1][1] += 1
        else:
            out.append([v, 1])
    return ", ".join(f"{{{v}, {n}}}" for v, n in out)


CASES = [
    # name, width, height, yres, top, ramp step, ramp lines, gap lines, noisy, edge
    ("wide300", 96, 120, 300, 40, 12, 8, 4, (30, 61), 40),
    ("narrow300", 40, 120, 300, 40, 12, 8, 4, (), 40),
    ("wide0", 96, 60, 0, 20, 20, 5, 4, (30, 61), 20),
]


def main():
    for name, width, height, yres, top, step, lines, gap, noisy, edge in CASES:
        p = params(yres)
        for spp in (1, 3):
            front_rows = page(width, height, spp, top, step, lines, gap, noisy)
            back_rows = front_rows[::-1]
            out_f, (st, en, dc), (lo, hi), colour = remove_shadow(
                front_rows, spp, width, True, edge, p)
            out_b, _, _, colour_b = remove_shadow(
                back_rows, spp, width, False, height - 1 - edge, p)
            assert out_b == out_f[::-1], name
            assert colour == colour_b
            print(f"{name} spp {spp}: front {fnv1a(out_f):#018x}ULL back {fnv1a(out_b):#018x}ULL"
                  f" colour {colour} span {lo}..{hi} E {p['E']}")
            if spp == 1:
                print(f"  start runs {runs(st)}")
                print(f"  end runs {runs(en)}")
                print(f"  doc runs {runs(dc)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
