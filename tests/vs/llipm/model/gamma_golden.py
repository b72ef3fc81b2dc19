#!/usr/bin/env python3
"""Golden curve values for gamma_builder_test.cpp, worked from the written
curve formulas of each model (Python floats are doubles, math.pow and
math.log the C library's), independent of the C++ code.  Run it to print
the expected values at the sample levels."""

import math

G = 0.45454545454545453
XS = [0, 5, 12, 20, 25, 40, 64, 99, 100, 128, 180, 230, 255]
E = [0.3, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0]


def limit(v):
    if math.isnan(v) or v <= 0:
        return 0
    if v >= 255:
        return 255
    return int(v)   # truncation toward zero


def b128(b):
    return 128.0 * (b - 128) / 127


def mpow(base, e):
    return math.nan if base < 0 else math.pow(base, e)


def yarne_ed(x, b, i):      # power form, no offsets
    K = [0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15][i - 1]
    return 365 * K * math.pow(x / 255, G) + (-55) + b128(b) + 0.5


def yarne_gray(x, b, i):    # linear form, its own brightness term
    K = [0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15][i - 1]
    m = 136 / 127 if b < 128 else 120 / 127
    return 265 * K * x / 255 + 8 + m * (b - 128) + 0.5


def garro_gray(x, b, i):    # power form with its own exponent
    K = [0.7, 0.8, 0.9, 1, 1.1, 1.2, 1.3][i - 1]
    O = [49, 32, 16, 0, -17, -33, -49][i - 1]
    return 290 * K * math.pow(x / 255, 0.8333333333333334) + O + 8 + b128(b) + 0.5


def velan_ed(x, b, i):      # linear form with offsets
    K = [0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15][i - 1]
    O = [22, 15, 8, 0, -7, -14, -21][i - 1]
    return 290 * K * x / 255 + O + 9 + b128(b) + 0.5


def rilbo_ed(x, b, i):      # pivot form without pivot
    K = [0.8, 0.86, 0.93, 1, 1.07, 1.15, 1.25][i - 1]
    O = [79, 49, 22, 0, -17, -33, -48][i - 1]
    return 348 * K * math.pow(max(0, x + (b - 128) + O) / 255, G) - 63 + 0.5


def quenta_ed(x, b, i):     # pivot form, pivot 15
    K = [0.7, 0.8, 0.9, 1, 1.1, 1.2, 1.3][i - 1]
    O = [80, 43, 18, 0, -13, -22, -30][i - 1]
    return 383 * K * math.pow(max(0, O + (b - 128) + max(x, 15)) / 255, G) - 81 + min(0, x - 15) + 0.5


def ollin_gray2(x, b, i):   # clamped power form
    K = [0.7, 0.8, 0.9, 1, 1.2, 1.4, 1.6][i - 1]
    O = [-16, -47, -78, -108, -170, -231, -292][i - 1]
    return 419 * K * math.pow(max(0, x + b128(b)) / 255, G) + O + 0.5


def knee(S, D, K, O, P, L, R, x, b, n=1, clamp=True):
    if x + b128(b) <= P:
        return L + R * (x + n * b128(b) - P)
    base = x + b128(b)
    if clamp:
        base = max(0, base)
    return S * K * mpow(base / D, G) + O + 0.5


def wispen_gray(x, b, i):
    j = i - 1
    return knee(422, 255, [0.7, 0.8, 0.9, 1, 1.2, 1.4, 1.6][j],
                [-28, -59, -90, -120, -182, -244, -306][j], [17, 23, 29, 34, 42, 50, 56][j],
                [58, 54, 52, 48, 41, 38, 33][j],
                [0.988235, 1.129412, 1.270588, 1.411765, 1.694118, 1.976471, 2.258824][j], x, b)


def velan_color(x, b, i):
    j = i - 1
    return knee(391.25, 255.75, [0.7, 0.8, 0.9, 1, 1.2, 1.4, 1.6][j],
                [-17, -45.5, -74, -102.75, -159.75, -217, -274][j],
                [9.25, 14.5, 19.75, 24.5, 34.5, 41.25, 48][j],
                [43.5, 39.5, 35.75, 32, 26.5, 22, 18.5][j],
                [0.914, 1.045, 1.176, 1.306, 1.567, 1.829, 2.09][j], x, b)


def brakk_gray(x, b, i):
    j = i - 1
    K = [0.7, 0.8, 0.9, 1, 1.2, 1.4, 1.6][j]
    return knee(422, 255, K, [-34, -65, -96, -126, -188, -250, -312][j],
                [11, 16, 22, 27, 36, 44, 51][j], [37, 31, 29, 26, 20, 16, 13][j], K, x, b,
                n=2, clamp=False)


def photo(e, A, C, D, Gs, W, x, b, i):
    j = i - 1
    bp = int(128 * (b - 128) / 127)     # integer division toward zero
    if x < 100:
        return A[j] * math.pow(x / 255, e) + C[j] + bp
    w = W[j]
    if x + w <= 0 or x - w >= 255:
        return 0
    return Gs[j] + D[j] * (math.log((x + w) / 255) - math.log(1 - (x - w) / 255)) + bp


W = [8, 8, 8, 5, 8, 8, 8]


def gray_photo(x, b, i):
    return photo(0.5263157894736842, [150, 181, 213, 245, 303, 361, 420],
                 [101, 75, 49, 24, -26, -75, -124], [12, 15, 19, 23, 32, 41, 50],
                 [197, 192, 186, 183, 173, 163, 153], W, x, b, i)


def color_photo(x, b, i):
    return photo(0.4, [190, 226, 263, 300, 366, 433, 500], [65, 33, 1, -31, -89, -146, -203],
                 [16, 20, 24, 28, 35, 42, 50], [202, 197, 192, 187, 177, 169, 160], W, x, b, i)


def merrow_ed(x, b, i):
    K = [0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15][i - 1]
    O = [55, 33, 15, 0, -13, -24, -34][i - 1]
    be = 128 * (b - 128) / 127 if b < 128 else 64 * (b - 128) / 127
    return 330 * K * mpow((O + be + 1.16 * x) / 255, G) - 60 + 0.5


def garro_bin(x, b, i):
    return 280 * math.pow(x / 255, 1 / E[i - 1]) + [0, 0, 0, 0, -10, -10, -10][i - 1] + 0.5


def ollin_bin2(x, b, i):
    return 249.9 * math.pow(x / 255, 1 / E[i - 1]) + [0, 0, 0, 0, -10, -19, -23][i - 1] + 0.5


ROWS = [
    ("Yarne ErrorDiffusion", yarne_ed, 100, 2),
    ("Yarne Gray", yarne_gray, 200, 6),
    ("Garro Gray", garro_gray, 150, 5),
    ("Velan ErrorDiffusion", velan_ed, 90, 3),
    ("Rilbo ErrorDiffusion", rilbo_ed, 140, 2),
    ("Quenta ErrorDiffusion", quenta_ed, 128, 6),
    ("Ollin Gray2", ollin_gray2, 100, 4),
    ("Wispen Gray", wispen_gray, 128, 4),
    ("Velan Color", velan_color, 110, 5),
    ("Brakk Gray", brakk_gray, 140, 3),
    ("Lumet GrayPhoto", gray_photo, 128, 4),
    ("Wispen ColorPhoto", color_photo, 200, 6),
    ("Merrow ErrorDiffusion", merrow_ed, 60, 2),
    ("Garro Bin", garro_bin, 0, 2),
    ("Ollin Bin2", ollin_bin2, 0, 6),
]

if __name__ == "__main__":
    print("levels", XS)
    for name, f, b, i in ROWS:
        print(name, "b", b, "i", i, [limit(f(x, b, i)) for x in XS])
    # Inverse binary curves (not limited): Merrow index 5, Yarne index 2.
    print("Merrow BinInv i5 y=100", repr(255 * math.pow((100 - 0.5 + 10) / 255 * 1.16, 1.5)))
    print("Yarne BinInv i2 y=200", repr(255 * math.pow((200 - 0.5) / 280, 0.5)))
