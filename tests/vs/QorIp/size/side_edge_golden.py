#!/usr/bin/env python3
"""Golden values of side_edge_test.cpp, from the detector's rules applied by
hand: the top profile of a small page after one and after two end-of-page
passes (median over the valid span, then short runs cleared), and the
choices of SelectSlantFromSquare."""

# ---- the page: 100 x 100 at 127 dpi, paper in columns 20..89, lines
# 10..79, the top edge of columns 30..61 lowered by 4 lines where BITS has
# a 1.  Threshold 100, no minimum run, no side margin.
W = H = 100
BITS = "01101001110010110100011101100101"
MM, CM = 127 * 1000 // 25400, 127 * 10000 // 25400   # 5, 50


def top_line(c):
    if 30 <= c < 62 and BITS[c - 30] == "1":
        return 14
    return 10


def bright(x, y):
    return 20 <= x <= 89 and top_line(x) <= y <= 79


top, run, bottom = [-1] * W, [0] * W, [-1] * W
for y in range(H):
    line = [bright(x, y) for x in range(W)]
    # a left edge needs two bright pixels in a row (gray rule, hRun 0)
    if not any(line[i] and line[i + 1] for i in range(W - 1)):
        continue
    for c in range(W):
        if line[c]:
            run[c] += 1
            if run[c] > 0:
                if top[c] == -1:
                    top[c] = max(0, y - run[c])
                bottom[c] = y
        else:
            run[c] = 0


def median(v, first, last, window):
    window = window + 1 if window % 2 == 0 else window
    sub = v[first:last]
    half = window // 2
    padded = [sub[0]] * half + sub + [sub[-1]] * half
    for i in range(len(sub)):
        v[first + i] = sorted(padded[i:i + window])[half]


def clear_short(v, maxlen):
    i = 0
    while i < len(v):
        if v[i] == -1:
            i += 1
            continue
        end = i
        while end < len(v) and v[end] != -1:
            end += 1
        if end - i <= maxlen:
            v[i:end] = [-1] * (end - i)
        i = end


def one_pass(v):
    first = next(i for i, x in enumerate(v) if x != -1)
    last = max(i for i, x in enumerate(v) if x != -1)
    median(v, first, last, MM)
    clear_short(v, CM)


once = list(top)
one_pass(once)
twice = list(once)
one_pass(twice)
assert once != twice
print("top after two passes, columns 28..63:", twice[28:64])

# ---- SelectSlantFromSquare


def sel(four):
    def dot(a, b):
        return a[0] * b[0] + a[1] * b[1]

    def n2(a):
        return dot(a, a)

    p0, p1, p2, p3 = four
    pairs = [(p0, p1, p0, p1), (p1, p2, p2, p1), (p2, p3, p2, p3), (p3, p0, p0, p3)]
    ds = [dot(x, y) for x, y, _, _ in pairs]
    ks = [(d * d * 1024 // n2(a)) * 1024 // n2(b) for d, (_, _, a, b) in zip(ds, pairs)]
    best = min(range(4), key=lambda i: (ks[i], i))
    if ks[best] <= 28155:
        return "k", ks, four[best]
    d01, d12, d23, d30 = ds
    if d01 >= 0 and d12 >= 0:
        return "signs", ks, p1
    if d23 < 0:
        return "signs", ks, p0 if d01 >= 0 and d30 >= 0 else None
    if d12 >= 0:
        return "signs", ks, p2
    if d30 >= 0:
        return "signs", ks, p3
    return "signs", ks, None


CASES = [
    ((100, 0), (0, 100), (100, 0), (0, 100)),              # square
    ((1000, 0), (-87, 996), (1000, 0), (-87, 996)),        # 5 degrees off
    ((1000, 0), (-208, 978), (1000, 0), (-208, 978)),      # 12 degrees off, dots < 0
    ((1000, 0), (208, 978), (1000, 0), (208, 978)),        # 12 degrees off, dots > 0
    ((1000, 0), (208, 978), (996, -87), (87, 996)),        # the pair nearest 90 wins
    ((1000, 0), (1000, 208), (1000, 0), (1000, 208)),      # all alike
    ((1000, 0), (-1000, 100), (1000, 0), (-1000, 100)),    # all opposed
    ((1000, 0), (1000, 100), (-1000, 0), (1000, 100)),     # D01 >= 0, D12 < 0, D23 < 0, D30 >= 0
    ((1000, 0), (-1000, 100), (-1000, 0), (-1000, 50)),    # D01 < 0, D12 >= 0, D23 >= 0
    ((1000, 0), (-1000, 100), (1000, 0), (1000, 100)),     # D01 < 0, D12 < 0, D23 >= 0, D30 >= 0
    ((11586, 0), (11586, 100), (11586, 0), (11586, 100)),  # products past 64 bits
]
for c in CASES:
    print(c, sel(c))
