#!/usr/bin/env python3
"""Golden pages for erase_dot_test.cpp, worked from the written window rule,
independent of the C++ code.

A 5 x 5 window moves over the page, its top line from the first on, its left
column from 0 to width - 5 within each top line.  Ring: the border without
its corners; inner: the 3 x 3 centre.  A full inner block with a ring pixel
steps 4 right, an empty inner block 3; otherwise the inner pixels not
4-connected (through inner pixels) to a ring pixel are erased at once and the
window steps 1.  A step past width - 5 lands on it.  Mode 0 works on white.

Run: python3 erase_dot_golden.py   (checks every fixture of SpeckFixtures and
the marked pixels of the band test's page)."""

RING = [(0, 1), (0, 2), (0, 3), (1, 0), (1, 4), (2, 0), (2, 4), (3, 0), (3, 4),
        (4, 1), (4, 2), (4, 3)]
INNER = [(r, c) for r in (1, 2, 3) for c in (1, 2, 3)]


def erase(rows, mode):
    img = [[1 if ch == '#' else 0 for ch in r] for r in rows]
    h, w = len(img), len(img[0])
    ink = 1 if mode else 0
    if h < 5 or w < 5:
        return rows
    for top in range(h - 4):
        x = 0
        while True:
            ring = {(r, c) for r, c in RING if img[top + r][x + c] == ink}
            inner = {(r, c) for r, c in INNER if img[top + r][x + c] == ink}
            if ring and len(inner) == 9:
                step = 4
            elif not inner:
                step = 3
            else:
                reach = set(ring)
                while True:
                    grown = set(reach)
                    for r, c in reach:
                        for dr, dc in ((0, 1), (0, -1), (1, 0), (-1, 0)):
                            if (r + dr, c + dc) in inner:
                                grown.add((r + dr, c + dc))
                    if grown == reach:
                        break
                    reach = grown
                for r, c in inner - reach:
                    img[top + r][x + c] = 1 - ink
                step = 1
            if x == w - 5:
                break
            x = min(x + step, w - 5)
    return [''.join('#' if v else '.' for v in row) for row in img]


W7 = ["......."] * 7
FIXTURES = [
    (1, [".......", ".......", ".......", "...#...", ".......", ".......", "......."], W7),
    (1, [".......", ".......", "..###..", "..###..", "..###..", ".......", "......."], W7),
    (1, [".......", ".#.....", ".......", ".......", ".......", ".......", "......."], W7),
    (1, [".......", ".......", ".......", "#......", ".......", ".......", "......."], None),
    (1, [".........", ".........", ".........", "..####...", ".........", ".........",
         "........."], None),
    (1, [".........", ".........", ".........", "....#....", "#########", ".........",
         "........."], None),
    (1, [".........", ".........", ".........", "....#....", ".....####", ".........",
         "........."],
     [".........", ".........", ".........", ".........", ".....####", ".........",
      "........."]),
    (0, ["#######", "#######", "#######", "###.###", "#######", "#######", "#######"],
     ["#######"] * 7),
    (0, [".......", ".......", ".......", "...#...", ".......", ".......", "......."], None),
    (1, ["......", "..#...", "......", "......"], None),
    (1, ["....", "....", "....", "..#.", "....", "....", "...."], None),
]

BAND_PAGE = [
    "..............", "..............", "..........#...", "..............",
    "...###........", "...###....#...", "...###....#...", "..............",
    "..............", "........#.....", "..............", "..............",
]

if __name__ == "__main__":
    for mode, rows, want in FIXTURES:
        got = erase(rows, mode)
        assert got == (want or rows), (mode, rows, got)
    page = erase(BAND_PAGE, 1)
    assert page[5][4] == '.' and page[9][8] == '.', page
    print("all fixtures hold")
