#!/usr/bin/env python3
"""Expected rows of the band size detector's line scanner on the small
hand-made page of band_size_test.cpp, worked line by line from the rules:
each line is compared with the line window - 1 above it; a run of more
than `run` changes above the smaller threshold marks row 0 (brighter) or
row 1 (darker) at n - run; the first change above threshold 0 marks row 2;
every change above threshold 1 into a pixel that is not 255 marks row 3."""

PAGE = [
    # columns 0..5, one list per line
    [200, 200, 200, 200, 200, 200],
    [200, 200, 200, 200, 200, 200],
    [200, 200, 190, 200, 200, 200],
    [200, 120, 180, 200, 200, 200],
    [200, 120, 170, 255, 200, 200],
    [120, 120, 160, 255, 200, 200],
    [120, 120, 150, 255, 200, 200],
    [120, 120, 140, 255, 200, 200],
    [120, 200, 130, 255, 200, 200],
    [120, 200, 120, 255, 200, 200],
    [120, 200, 120, 255, 150, 200],
    [200, 200, 120, 255, 200, 200],
    [200, 200, 120, 200, 200, 200],
    [200, 200, 120, 200, 200, 200],
]


def scan(page, window, th0, th1, ydpi):
    run = max(1, ydpi * 250 // 25400)
    width = len(page[0])
    rows = [[-1] * width for _ in range(4)]
    counts = [0] * width
    t = min(th0, th1)
    n = 0
    for y in range(window - 1, len(page)):
        old, cur = page[y - window + 1], page[y]
        for x in range(width):
            d = old[x] - cur[x]
            if abs(d) > t:
                counts[x] += 1
                if counts[x] > run:
                    counts[x] = 0
                    r = 0 if d < 0 else 1
                    if th0 > th1 or rows[r][x] == -1:
                        rows[r][x] = max(n - run, 0)
            else:
                counts[x] = 0
            if abs(d) > th0 and rows[2][x] == -1:
                rows[2][x] = n
            if abs(d) > th1 and cur[x] != 255:
                rows[3][x] = n
        n += 1
    return rows, n


if __name__ == "__main__":
    for th0, th1 in ((10, 50), (50, 10)):
        rows, n = scan(PAGE, 3, th0, th1, 100)
        print(f"thresholds {th0} {th1}: lines compared {n}")
        for r in rows:
            print("  ", r)
