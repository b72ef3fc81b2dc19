#!/usr/bin/env python3
"""Expected edge rows and run counters of the four shadow-edge filters on
the hand-made columns of duplex_size_test.cpp, applying the filter rules
line by line (150 dpi: one step is one line)."""

COLS = [
    [200] * 8 + [60] * 2 + [240] * 6,                          # top shadow
    [240] * 6 + [60] * 3 + [200] * 7,                          # bottom shadow
    [200] * 4 + [90] + [200] * 5 + [60] * 2 + [200] * 4,      # two runs
    [140] * 6 + [100, 99, 140, 140, 99] + [140] * 5,           # at the limits
]
N = len(COLS[0])
DARK, EDGE = 100, 40


def top(ext, short):
    e, r = [-1] * 4, [0] * 4
    for a in range(ext, N):
        for c, v in enumerate(COLS):
            if short:
                if r[c] < 0:
                    continue
                if v[a] < DARK and v[a - ext] - v[a] > EDGE:
                    e[c], r[c] = a + 1, r[c] + 1
                elif r[c] != 0:
                    r[c] = -1
            else:
                if not (e[c] < 0 or r[c] != 0):
                    continue
                m = (v[a - 1] + v[a]) >> 1
                if v[a - ext] - m > EDGE and m < DARK:
                    e[c], r[c] = a + 1, r[c] + 1
                else:
                    r[c] = 0
    return e, r


def bottom(ext, short):
    e, r = [-1] * 4, [0] * 4
    for a in range(0, N - ext):
        for c, v in enumerate(COLS):
            m = v[a] if short else (v[a] + v[a + 1]) >> 1
            hit = (v[a] < DARK and v[a + ext] - v[a] > EDGE) if short else (v[a + ext] - m > EDGE and m < DARK)
            if hit:
                e[c], r[c] = a - 1 - r[c], r[c] + 1
            else:
                r[c] = 0
    return e, r


for name, res in (("Top", top(5, False)), ("Top2", top(1, True)), ("Btm", bottom(5, False)),
                  ("Btm2", bottom(1, True))):
    print(name, "edge", res[0], "run", res[1])
