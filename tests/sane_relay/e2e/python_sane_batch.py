"""A batch through python3-sane, as an application does that starts again
after an error: every start that fails is told, and the next page is asked
for all the same.

    python_sane_batch.py DEVICE PAGES [OPTION=VALUE]...

Sets the options in order (a value of digits is a number), then asks for
PAGES pages.  Writes each page as pN.pnm in the working directory and one
line a page on standard output, "page N: WIDTHxHEIGHT" or "page N: error
TEXT"; then cancels, closes the device, ends SANE and writes "closed".
"""
import sys

import sane


def main():
    device, pages = sys.argv[1], int(sys.argv[2])
    sane.init()
    scanner = sane.open(device)
    for setting in sys.argv[3:]:
        name, value = setting.split("=", 1)
        setattr(scanner, name, int(value) if value.isdigit() else value)
    for n in range(1, pages + 1):
        try:
            scanner.start()
            image = scanner.snap(no_cancel=True)
        except sane._sane.error as e:
            print(f"page {n}: error {e}", flush=True)
            continue
        image.save(f"p{n}.pnm")
        print(f"page {n}: {image.size[0]}x{image.size[1]}", flush=True)
    scanner.cancel()
    scanner.close()
    sane.exit()
    print("closed", flush=True)


main()
