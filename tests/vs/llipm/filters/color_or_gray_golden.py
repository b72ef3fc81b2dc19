#!/usr/bin/env python3
"""Expected tolerance tables of automatic colour mode.

Worked from the written rules alone (not from the builder): the gamma curve
gmm and its inverse gmminv, the offsets by level, and the table rule
entry i = min(i, int(i * ((i - gmminv(g')) / i) + 0.5)) with
g = min(gmm(i), 255) and g' = g - g * (5 / (g - 45) + offset), where an
entry keeps i when g <= 45, g' < 0 or i = 0, and becomes 0 when not
positive.  Run it to rewrite color_or_gray_golden.inc beside it, which
color_or_gray_test.cpp includes.
"""
import os

OFFSETS = [0.0, 0.005, 0.045, 0.1, 0.16, 0.22, 0.29, 0.38]


def gmm(x):
    if x <= 24:
        return x * 1.306
    return (x / 255.0) ** 0.45454545454545453 * 391.25 - 102.75 + 0.5


def gmminv(y):
    if y <= 32:
        return y / 1.306
    return ((y + 102.75 - 0.5) / 391.25) ** 2.2 * 255.0


def table(level):
    offset = OFFSETS[level]
    out = []
    for i in range(256):
        g = min(gmm(float(i)), 255.0)
        if g <= 45.0:
            out.append(i)
            continue
        spread = g - g * (5.0 / (g - 45.0) + offset)
        if spread < 0.0 or i == 0:
            out.append(i)
            continue
        d = gmminv(spread)
        v = int(i * ((i - d) / i) + 0.5)
        kept = min(i, v)
        out.append(kept if kept > 0 else 0)
    return out


def main():
    lines = ["// Written by color_or_gray_golden.py; do not edit.",
             "#define COLOR_OR_GRAY_GOLDEN \\"]
    rows = []
    for level in (1, 4, 7):
        t = table(level)
        rows.append("    {%d, {%s}}" % (level, ", ".join(str(v) for v in t)))
    lines.append(", \\\n".join(rows))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "color_or_gray_golden.inc")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
