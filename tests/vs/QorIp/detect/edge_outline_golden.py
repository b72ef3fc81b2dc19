#!/usr/bin/env python3
"""Golden outlines of a 5000-column noisy edge profile.

The profile: a slanted edge 300 + x / 25 with noise from a 32-bit LCG
(state = state * 1103515245 + 12345 mod 2**32, noise = (state >> 16) % 7 - 3),
every 97th column missing (-1).  The outline takes start, the contact points
found by recursive splitting at the point strictly farthest beyond each
chord (integer offset v[i] - (v[end] - v[start]) * i / (end - start),
truncated toward zero, missing values skipped, lowest index on ties), end.
Run it to print the chains the test holds.
"""


def profile():
    state = 1
    v = []
    for x in range(5000):
        state = (state * 1103515245 + 12345) % 2**32
        noise = (state >> 16) % 7 - 3
        v.append(-1 if x % 97 == 50 else 300 + x // 25 + noise)
    return v


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def contact(v, s, e, want_max):
    if s == e:
        return s
    off = lambda i: v[i] - tdiv((v[e] - v[s]) * i, e - s)
    best, at = off(s), s
    for i in range(s, e + 1):
        if v[i] < 0:
            continue
        o = off(i)
        if (o > best) if want_max else (o < best):
            best, at = o, i
    return at


def enum(v, a, b, want_max, out):
    if a == b:
        return
    m = contact(v, a, b, want_max)
    if m in (a, b):
        return
    enum(v, a, m, want_max, out)
    out.append(m)
    enum(v, m, b, want_max, out)


def outline(v, want_max):
    out = [0]
    enum(v, 0, len(v) - 1, want_max, out)
    out.append(len(v) - 1)
    return out


if __name__ == "__main__":
    v = profile()
    for name, want_max in (("kTowardSmaller", False), ("kTowardLarger", True)):
        print(name, outline(v, want_max))
        print("top", contact(v, 0, len(v) - 1, want_max))
