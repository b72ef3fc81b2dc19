#!/usr/bin/env python3
"""Expected pages of binalize_test.cpp, worked straight from the rules of
error diffusion and of the median slice (no library code involved).

Error diffusion: working value v = source + carried error; v above the
slice is white and loses 255, else black; q = v / 4 and h = q / 2 (both
truncated toward zero) go right (q), below (q, replacing), two right (h),
two below-left, below-left and below-right (h each, added).

Median slice: lines 0 to 7 take the fixed slice; later pixels are black
below the median (41st of 81) of the 9 x 9 window of the eight lines before
and their own line, columns c - 4 .. c + 4 with c = x clamped to 4 .. w - 5.
Lines under nine pixels take the fixed slice.

Run it to print the tables pasted into the test."""


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def error_diffusion(lines, s):
    w = len(lines[0])
    e = [0] * (w + 4)  # e[x] at index x + 2
    out = []
    for src in lines:
        v = [src[x] + e[x + 2] for x in range(w)] + [0, 0]
        bits = []
        for x in range(w):
            t = v[x]
            if t > s:
                t -= 255
                bits.append(0)
            else:
                bits.append(1)
            q = tdiv(t, 4)
            if q:
                v[x + 1] += q
                e[x + 2] = q
                h = tdiv(q, 2)
                if h:
                    v[x + 2] += h
                    e[x] += h
                    e[x + 1] += h
                    e[x + 3] += h
        out.append(bits)
    return out


def median_slice(lines, s):
    w = len(lines[0])
    out = []
    for n, src in enumerate(lines):
        if n < 8 or w < 9:
            out.append([1 if p < s else 0 for p in src])
            continue
        rows = lines[n - 8:n + 1]
        bits = []
        for x in range(w):
            c = min(max(x, 4), w - 5)
            window = sorted(r[col] for r in rows for col in range(c - 4, c + 5))
            bits.append(1 if src[x] < window[40] else 0)
        out.append(bits)
    return out


def median_source(w, h):
    """The page of the median test (the same formula is in the test)."""
    return [[(x * 37 + y * 91 + (x * y) % 13 * 11) % 256 for x in range(w)] for y in range(h)]


def rows(bits):
    return ['"' + ''.join('#' if b else '.' for b in r) + '"' for r in bits]


if __name__ == "__main__":
    print("error diffusion, 8 x 4 of 100 at slice 128:",
          [hex(int(''.join(map(str, r)), 2)) for r in error_diffusion([[100] * 8] * 4, 128)])
    for w in (5, 9, 10, 13, 20):
        print(f"median, width {w}, 12 lines, slice 128:")
        print(",\n".join(rows(median_slice(median_source(w, 12), 128))))
