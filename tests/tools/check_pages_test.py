#!/usr/bin/env python3
"""The page checker (tools/lib/check-pages.py) on PNM pages: headers as
scanimage writes them (with its comment line) and as the format allows
otherwise (comments between any two tokens and right after the last one,
lines ended by CR or LF), each announced at its size; damaged ones refused.

Usage: check_pages_test.py REPOSITORY"""
import os
import subprocess
import sys
import tempfile

# One case a line: what it shows, the header, width, height, bytes of
# pixels a row, whether the checker takes the page.  The pixels follow the
# header, all 0x80; a negative row count cuts the last row short by one byte.
CASES = [
    ("scanimage's gray page", b"P5\n# SANE data follows\n10 4\n255\n", 10, 4, 10, True),
    ("scanimage's colour page", b"P6\n# SANE data follows\n10 4\n255\n", 10, 4, 30, True),
    ("scanimage's black-and-white page", b"P4\n# SANE data follows\n10 4\n", 10, 4, 2, True),
    ("scanimage's 16-bit gray page", b"P5\n# SANE data follows\n10 4\n65535\n", 10, 4, 20, True),
    ("no comment, one line", b"P5 10 4 255\n", 10, 4, 10, True),
    ("a comment between every two tokens", b"P6#a\n#b\n10#c\n4 # d\n255\n", 10, 4, 30, True),
    ("a comment right after the largest value", b"P5\n10 4\n255# e\n", 10, 4, 10, True),
    ("a comment right after the height", b"P4 10 4# f\n", 10, 4, 2, True),
    ("lines ended by CR", b"P5\r# g\r10 4\r255\r", 10, 4, 10, True),
    ("numbers inside a comment", b"P5\n# 2 2 255 x\n10 4\n255\n", 10, 4, 10, True),
    ("an empty comment", b"P5\n#\n10 4\n255\n", 10, 4, 10, True),
    ("a comment line, the last row one byte short", b"P5\n# SANE data follows\n10 4\n255\n", 10, 4, -10, False),
    ("a comment line, one byte too many", b"P5\n# SANE data follows\n10 4\n255\n\x80", 10, 4, 10, False),
    ("a comment with no line end", b"P5 10 4 255#", 10, 4, 0, False),
    ("no whitespace after the magic number", b"P510 4 255\n", 10, 4, 10, False),
    ("a largest value of 0", b"P5 10 4 0\n", 10, 4, 10, False),
]


def page(header, height, per_row):
    pixels = b"\x80" * (abs(per_row) * height)
    return header + (pixels[:-1] if per_row < 0 else pixels)


def main(repository):
    checker = os.path.join(repository, "tools", "lib", "check-pages.py")
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for n, (what, header, width, height, per_row, taken) in enumerate(CASES):
            announced = os.path.join(tmp, "announced-%d" % n)
            path = os.path.join(tmp, "page-%02d.pnm" % n)
            with open(announced, "w") as f:
                f.write("scanimage: scanning image of size %dx%d pixels at 8 bits/pixel\n" % (width, height))
            with open(path, "wb") as f:
                f.write(page(header, height, per_row))
            run = subprocess.run([sys.executable, checker, announced, path], capture_output=True, text=True)
            if (run.returncode == 0) != taken:
                failures += 1
                print("FAIL: %s: exit code %d, said: %s" % (what, run.returncode, run.stdout.strip()))
            elif not taken and path not in run.stdout:
                failures += 1
                print("FAIL: %s: refused without naming the page: %s" % (what, run.stdout.strip()))
    if failures:
        print("%d failures" % failures)
        return 1
    print("check-pages: PNM pages as expected")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
