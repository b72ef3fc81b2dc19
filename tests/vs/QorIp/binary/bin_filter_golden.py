#!/usr/bin/env python3
"""Golden pages for bin_filter_test.cpp, worked from the written pattern
rules, independent of the C++ code.

The 3 x 3 window is a 9-bit index: the line above (left, centre, right) in
bits 8 to 6, the pixel's own line in bits 5 to 3, the line below in bits 2
to 0, 1 black.  The pattern filter reads the line above as already filtered
and the other two as they came in; the levelled filter reads all three as
they came in and never changes a line's last pixel; neither changes the
first or last line.  Pixels outside the line are white (black on the left
for thinning).

Run: python3 bin_filter_golden.py   (counts the level grid's transcription
and checks every fixture of the test's PatternFixtures table)."""

GROUPS = {0x0001: [488, 203, 47, 422], 0x0002: [23, 308, 464, 89], 0x0004: [495],
          0x0008: [16], 0x0100: [443, 254, 471, 381], 0x0200: [68, 257, 40, 130]}

GRID = ["1111111211121222", "1111111211131333", "1112122212222222", "1112122213333335",
        "1111111211131333", "1111111311131336", "1112122213333335", "1113133513363566",
        "1111111211121222", "1111111211131335", "1112122212222222", "1112122213353455",
        "1111111211131335", "1111111511161566", "1112122213353455", "111514551566556-"]


def level_of(nb):
    c = GRID[nb >> 4][nb & 15]
    return 0 if c == '-' else int(c)


def neighbours(w):
    return ((w >> 6) & 7) << 5 | ((w >> 5) & 1) << 4 | ((w >> 3) & 1) << 3 | (w & 7)


def table(mode):
    t = [0] * 512
    if mode & 0x1000:
        level, thin = mode & 7, mode & 0x2000
        for w in range(512):
            listed = w if thin else w ^ 511
            if listed & 16 and 0 < level_of(neighbours(listed)) <= level:
                t[w] = 1
    else:
        for bit, ws in GROUPS.items():
            if mode & bit:
                for w in ws:
                    t[w] = 1
    return t


def one_pass(rows, mode):
    t = table(mode)
    levelled = bool(mode & 0x1000)
    left = 1 if levelled and mode & 0x2000 else 0
    h, w = len(rows), len(rows[0])
    out = [r[:] for r in rows]

    def px(src, x, y):
        return left if x < 0 else 0 if x >= w else src[y][x]
    for y in range(1, h - 1):
        above = rows if levelled else out
        for x in range(w - 1 if levelled else w):
            win = 0
            for src, dy in ((above, -1), (rows, 0), (rows, 1)):
                for dx in (-1, 0, 1):
                    win = win * 2 + px(src, x + dx, y + dy)
            if t[win]:
                out[y][x] ^= 1
    return out


def run(rows, mode):
    if not mode & 0x1000 and mode & 0x0300 and mode & 0x000F:
        return one_pass(one_pass(rows, mode & 0x0300), mode & 0x000F)
    return one_pass(rows, mode)


def parse(rows):
    return [[1 if c == '#' else 0 for c in r] for r in rows]


def show(rows):
    return [''.join('#' if v else '.' for v in r) for r in rows]


FIXTURES = [
    (0x0008, [".....", "..#..", "....."], [".....", ".....", "....."]),
    (0x0008, ["..#..", ".....", "....."], ["..#..", ".....", "....."]),
    (0x0008, [".....", ".....", "..#.."], [".....", ".....", "..#.."]),
    (0x0004, ["###", "#.#", "###"], ["###", "###", "###"]),
    (0x0004, [".....", ".#.#.", "....."], [".....", ".#.#.", "....."]),
    (0x0204, ["###", "#.#", "###"], ["###", "###", "###"]),
    (0x0204, [".....", ".#.#.", "....."], [".....", ".###.", "....."]),
    (0x0200, ["..#", "...", "#.."], ["..#", ".#.", "#.."]),
    (0x0001, ["###", "#.#", "..."], ["###", "###", "..."]),
    (0x0001, [".##", "..#", ".##"], [".##", ".##", ".##"]),
    (0x0002, [".....", "..#..", "#####"], [".....", ".....", "#####"]),
    (0x0002, ["..#", ".##", "..#"], ["..#", "..#", "..#"]),
    (0x0100, ["###", ".#.", "###"], ["###", "...", "###"]),
    (0x0100, ["##.", "###", ".##"], ["##.", "#.#", ".##"]),
    (0x0001, ["###", ".#.", "###"], ["###", "###", "###"]),
    (0x0301, ["###", ".#.", "###"], ["###", "...", "###"]),
    (0x0003, [".......", "..#.###", "#####.#", "......."],
     [".......", "...####", "#######", "......."]),
    (0x0002, ["...", ".#.", "###", "##."], ["...", "...", "###", "##."]),
    (0x1006, [".....", ".....", "..#..", ".....", "....."],
     [".....", ".###.", ".###.", ".###.", "....."]),
]

if __name__ == "__main__":
    counts = [sum(1 for nb in range(256) if 0 < level_of(nb) <= lv) for lv in range(1, 7)]
    print("level counts", counts)
    assert counts == [128, 180, 222, 225, 245, 255]
    for mode, rows, want in FIXTURES:
        got = show(run(parse(rows), mode))
        print(hex(mode), rows, "->", got)
        assert got == want, (hex(mode), rows, got)
    print("all fixtures hold")
