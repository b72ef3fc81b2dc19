#!/usr/bin/env python3
"""Golden spread-count tables for spread_count_test.cpp, worked from the
written rule (A = inputs - 1, C = outputs - 1), independent of the C++ code.

Run: python3 spread_count_golden.py   (prints the tables the test expects and
checks that every table for 1..300 inputs and outputs sums to the outputs)."""


def spread(new, old):
    table = [0] * old
    a, c = old - 1, new - 1
    if a > c:
        d = a - c
        t = s = 0
        for j in range(old):
            t += c
            if t - s >= d:
                table[j] += 1
                s += a
        if old >= 2 * new:
            table[-1] += 1
    elif a < c:
        d = c - a
        j = t = s = 0
        for _ in range(new):
            t += a
            table[j] += 1
            if t - s >= d:
                j += 1
                s += c
    else:
        table = [1] * old
    return table


if __name__ == "__main__":
    for n, v in [(4, 2), (3, 2), (2, 3), (3, 5), (3, 1), (7, 3), (5, 8)]:
        print(f"n {n} v {v}: {' '.join(map(str, spread(v, n)))}")
    for n in range(1, 301):
        for v in range(1, 301):
            assert sum(spread(v, n)) == v, (n, v)
    print("all sums hold for 1..300")
