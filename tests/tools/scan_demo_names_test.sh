#!/bin/bash
# The main command (tools/scan-demo.sh) scanning the user's own images
# through the relay, the backend and the emulator of this build, when the
# images' names and their folder's path hold characters that mean something
# elsewhere: commas, "=", ":", blanks, quotes, a leading dash, letters
# beyond ASCII, a line end, glob and printf characters.  Every image is
# scanned, one page each, in the images' name order, each page the image
# it was made from: Gray, at the 100 dpi the images are read at, with "Auto
# Size", a page holds its image's pixels one to one.  The pages go to a
# folder whose path holds such characters too.
#
# Usage: scan_demo_names_test.sh REPOSITORY BUILD EMULATOR
#   BUILD  a build with bin/veltis_sane_relay, bin/veltis_backend and lib/
set -euo pipefail
src=$(realpath "$1")
build=$(realpath "$2")
emulator=$(realpath "$3")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$src/tests/tools/demo_fixture.sh"
demo_checkout "$src" "$tmp"
root=$tmp/repo
# Name order is byte order here, whatever the machine's language.
export LC_ALL=C

images=$tmp/'in, "Q" = '\''x'\'': -1 März'
out=$tmp/'out, 100% "done" = -2: ü'
mkdir -p "$images"
# Each name a line; \n stands for a line end inside the name.
names=$(
  cat <<'END'
Invoice, March.pgm
a=b,front=blank.pgm
c:d file:e.pgm
  two  spaces .pgm
"double" and 'single'.pgm
-leading dash.pgm
Ärger über Öl ñ 日本.pgm
new\nline.pgm
back=file:x,size=a4.pgm
100% sure %d %s.pgm
*?[glob] $HOME `x`.pgm
back\\slash.pgm
END
)

# The images: gray ramps, no two alike in size or level, too smooth for
# edge emphasis to touch; each at least 2 x 2 in at 100 dpi.  The page
# check compares each page with the image it should be.
python3 - "$images" "$names" <<'END'
import os
import sys

folder, names = sys.argv[1], sys.argv[2].split("\n")
for k, name in enumerate(names):
    name = name.replace("\\n", "\n").replace("\\\\", "\\")
    width, height = 200 + 7 * k, 210 + 5 * k
    rows = bytes(30 + (x + y + 20 * k) * 150 // 800 for y in range(height) for x in range(width))
    with open(os.path.join(folder, name), "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (width, height) + rows)
END

rc=0
"$root/tools/scan-demo.sh" --build "$build" --emulator "$emulator" --images "$images" --out "$out" \
  --sides simplex --mode Gray --resolution 100 --Size "Auto Size" --format tiff >"$tmp/log" 2>&1 || rc=$?
if [ "$rc" != 0 ]; then
  echo "FAIL: the scan ended with exit code $rc:" >&2
  tail -20 "$tmp/log" >&2
  exit 1
fi

# Page k is the k-th image in byte order of the names, pixel for pixel
# (within two levels).
python3 - "$images" "$out" "$src/tools/lib/check-pages.py" <<'END'
import importlib.util
import os
import sys

folder, out, checker = sys.argv[1:4]
spec = importlib.util.spec_from_file_location("check_pages", checker)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)
TOLERANCE = 2


def pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    head = data.split(b"\n", 3)
    width, height = map(int, head[1].split())
    return width, height, head[3]


names = sorted(os.listdir(os.fsencode(folder)))
pages = sorted(os.listdir(out))
failures = 0
if pages != ["page-%02d.tif" % (k + 1) for k in range(len(names))]:
    print("FAIL: %d images, the pages folder holds %s" % (len(names), pages))
    failures += 1
for name, page in zip(names, pages):
    width, height, pixels = pgm(os.path.join(os.fsencode(folder), name))
    path = os.path.join(out, page)
    got = check.size_of(path)
    if got != (width, height):
        print("FAIL: %s is %dx%d, its image %r %dx%d" % (page, got[0], got[1], name, width, height))
        failures += 1
        continue
    with open(path, "rb") as f:
        data = f.read()
    # One gray byte a pixel, at the end of the file (scanimage's TIFF).
    scanned = data[len(data) - width * height:]
    worst = max(abs(a - b) for a, b in zip(scanned, pixels))
    if worst > TOLERANCE:
        print("FAIL: %s differs from its image %r by up to %d levels" % (page, name, worst))
        failures += 1
if failures:
    sys.exit(1)
END
echo "scan-demo names: every image scanned, in name order, each page its image"
