#!/usr/bin/env python3
"""Golden rows of the simplex line scanner on a 4-column x 40-line band.

Each line is compared with the line n - 1 = 3 lines above it (y = number of
comparisons so far); per column d = old - new, a = |d|; run length
t = max(1, 300 * 250 // 25400) = 2, dark level 100, run cap 5, thresholds
T0 = 10 and T1 = 50.  Shadow at the bottom:
  darkening (a > T0, d > 0): while row 0 is -1, a negative run becomes 1,
    else it grows and past t resets to 0 with row 0 = max(0, y - t);
    row 4 = y when -1.
  brightening (a > T0, d < 0): the mirror image on row 1 (run >= 1 -> -1,
    else it falls and below -t resets with row 1 = max(0, y - t)).
  a <= T0: run 0.
  a > T1: row 5 = y; d >= 0 and new < 100: m = min(max(1, dark + 1), cap),
    row 2 = y - 1 - m, dark = m; d < 0 and old < 100:
    m = max(min(dark - 1, -1), -cap), row 3 = y + 1 + m, dark = m; otherwise
    dark 0.  a <= T1: dark 0.
Shadow at top: runs count strong changes (a > T1) and write row 0 / row 1 = y
at every step past t; weak changes (a > T0) write rows 2 (new < 100, while
dark > 0 or row 2 is -1: k = max(1, dark + 1), row 2 = y - max(0, k - cap),
dark = k) and 3 (old < 100, while row 3 is -1 or dark < 0: row 3 = y,
dark = min(dark - 1, -1)); row 4 = y at every strong change; row 5 stays -1.
Run it to print the rows the test holds.
"""

COLUMNS = [
    [200] * 10 + [60] * 3 + [240] * 27,   # shadow band, then paper
    [200] * 15 + [40] * 25,               # darkening into dark
    [50] * 12 + [230] * 28,               # brightening out of dark
    [200] * 20 + [188] * 20,              # a step of 12: weak only
]
N, T, LEVEL, CAP, T0, T1 = 4, 2, 100, 5, 10, 50


def scan(top):
    rows = [[-1] * 4 for _ in range(6)]
    run, dark = [0] * 4, [0] * 4
    for y, last in enumerate(range(N - 1, 40)):
        for c in range(4):
            o, n = COLUMNS[c][last - (N - 1)], COLUMNS[c][last]
            d = o - n
            a = abs(d)
            r, k = run[c], dark[c]
            if not top:
                if a > T0 and d > 0:
                    if rows[0][c] == -1:
                        if r < 0:
                            r = 1
                        else:
                            r += 1
                            if r > T:
                                r = 0
                                rows[0][c] = max(0, y - T)
                    if rows[4][c] == -1:
                        rows[4][c] = y
                elif a > T0 and d < 0:
                    if rows[1][c] == -1:
                        if r >= 1:
                            r = -1
                        else:
                            r -= 1
                            if r < -T:
                                r = 0
                                rows[1][c] = max(0, y - T)
                    if rows[4][c] == -1:
                        rows[4][c] = y
                else:
                    r = 0
                if a > T1:
                    rows[5][c] = y
                    if d >= 0:
                        if n < LEVEL:
                            m = min(max(1, k + 1), CAP)
                            rows[2][c] = y - 1 - m
                            k = m
                        else:
                            k = 0
                    else:
                        if o < LEVEL:
                            m = max(min(k - 1, -1), -CAP)
                            rows[3][c] = y + 1 + m
                            k = m
                        else:
                            k = 0
                else:
                    k = 0
            else:
                if a > T1 and d > 0:
                    r = 1 if r + 1 <= 0 else r + 1
                    if r > T:
                        rows[0][c] = y
                elif a > T1 and d < 0:
                    r = -1 if r - 1 >= 0 else r - 1
                    if r < -T:
                        rows[1][c] = y
                else:
                    r = 0
                if a > T0 and d >= 0:
                    if n < LEVEL and (k > 0 or rows[2][c] == -1):
                        k = max(1, k + 1)
                        rows[2][c] = y - max(0, k - CAP)
                    else:
                        k = 0
                elif a > T0 and d < 0:
                    if o < LEVEL and (rows[3][c] == -1 or k < 0):
                        rows[3][c] = y
                        k = min(k - 1, -1)
                    else:
                        k = 0
                else:
                    k = 0
                if a > T1:
                    rows[4][c] = y
            run[c], dark[c] = r, k
    return rows


if __name__ == "__main__":
    for top in (False, True):
        print("shadow at top" if top else "shadow at bottom")
        for r in scan(top):
            print("    {" + ", ".join(map(str, r)) + "},")
