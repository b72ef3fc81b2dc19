#!/bin/bash
# Scans a handful of emulated sheets with scanimage, the standard SANE front
# end, through veltis_backend, and writes every page as an image file.
#
# On a fresh Debian machine it installs what it needs, builds the driver
# (optimised, without sanitizers or the test seam) and the scanner emulator,
# loads the emulator's feeder with sheets (document-like, photo-like and
# blank pages, front and back) or with your own images, and scans them
# through the SANE relay (tools/sane_relay), which lets scanimage's network
# backend talk to veltis_backend, in a private network namespace.
#
# Usage: tools/scan-demo.sh [options]
#   --mode MODE        Color (default), Gray or "Black & White"
#   --resolution DPI   100, 150 (default), 200, 300, ...
#   --sides SIDES      duplex (default) or simplex
#   --format FORMAT    png (default) or tiff
#   --images DIR       your own images (PNM or JPEG) as the sheets, in name
#                      order; in duplex two images make one sheet
#   --out DIR          where the pages go (default: scans/<date-time>)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

mode=Color
resolution=150
sides=duplex
format=png
images=""
out=""
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit "${1:-0}"; }
while [ $# -gt 0 ]; do
  case $1 in
    --mode) mode=$2; shift 2 ;;
    --resolution) resolution=$2; shift 2 ;;
    --sides) sides=$2; shift 2 ;;
    --format) format=$2; shift 2 ;;
    --images) images=$(realpath "$2"); shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h|--help) usage 0 ;;
    *) echo "unknown option: $1" >&2; usage 2 ;;
  esac
done
case $sides in duplex) scan_mode=Duplex ;; simplex) scan_mode=Simplex ;;
  *) echo "--sides is duplex or simplex" >&2; exit 2 ;; esac
case $format in png) ext=png ;; tiff) ext=tif ;;
  *) echo "--format is png or tiff" >&2; exit 2 ;; esac
if [ -e /tmp/simulation.log ]; then
  echo "error: /tmp/simulation.log exists; it switches the device library into simulation." >&2
  echo "       Remove it and run again." >&2
  exit 1
fi
out=${out:-scans/$(date +%Y-%m-%d_%H%M%S)}
started=$(date +%s)

# 1. What a fresh Debian machine lacks.
packages=(cmake ninja-build g++ ccache libgtest-dev libgmock-dev libjpeg62-turbo-dev binutils
          python3 sane-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# 2. The driver as it ships, and the emulator (a test program, so from a
#    build with the tests configured; only the emulator is built there).
export CCACHE_BASEDIR=$ROOT
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/veltis-ccache}
build=$ROOT/build/demo
emubuild=$ROOT/build/demo-emulator
log=$build.log
echo "== building the driver and the emulator (the first time takes a few minutes; log: $log)"
{
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER_LAUNCHER=ccache &&
  cmake --build "$build" --target veltis_backend PmxCore QorVSLinux veltis_sane_relay &&
  cmake -S . -B "$emubuild" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTIS_BUILD_TESTS=ON \
        -DVELTIS_TEST_SEAM=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache &&
  cmake --build "$emubuild" --target scanner_emulator
} >"$log" 2>&1 || { tail -30 "$log"; echo "build failed (log: $log)" >&2; exit 1; }
emulator=$emubuild/bin/scanner_emulator

source tools/lib/scan-common.sh
gap=$(scan_stack_gap "$build")
if [ -n "$gap" ]; then
  echo "cannot scan yet: $gap" >&2
  exit 1
fi

# 3. The sheets.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sheet_args=()
if [ -n "$images" ]; then
  mapfile -t files < <(find "$images" -maxdepth 1 -type f \
    \( -iname '*.pnm' -o -iname '*.ppm' -o -iname '*.pgm' -o -iname '*.pbm' -o -iname '*.jpg' -o -iname '*.jpeg' \) | sort)
  if [ ${#files[@]} -eq 0 ]; then echo "no PNM or JPEG images in $images" >&2; exit 2; fi
  per_sheet=1
  if [ "$sides" = duplex ]; then per_sheet=2; fi
  sheets=$(( (${#files[@]} + per_sheet - 1) / per_sheet ))
  for ((s = 0; s < sheets; s++)); do
    front=${files[$((s * per_sheet))]}
    back=blank
    if [ "$per_sheet" = 2 ] && [ $((s * 2 + 1)) -lt ${#files[@]} ]; then back=file:${files[$((s * 2 + 1))]}; fi
    sheet_args+=(--sheet "$((s + 1)):front=file:$front,back=$back")
  done
  what="${#files[@]} images from $images"
else
  python3 tools/lib/make-photo.py "$work/photo.ppm"
  photo=file:$work/photo.ppm
  sheets=4
  sheet_args=(--sheet "1:front=document,back=document" --sheet "2:front=$photo,back=blank"
              --sheet "3:front=document,back=$photo" --sheet "4:front=blank,back=document")
  what="document-like, photo-like and blank pages"
fi
pages=$sheets
if [ "$sides" = duplex ]; then pages=$((sheets * 2)); fi

# 4. Scan.
mkdir -p "$out"
out=$(realpath "$out")
echo "== scanning $sheets sheets ($what): $mode, $resolution dpi, $sides"
write_sane_config "$work/sane"
mkfifo "$work/pages"
relay_scanimage "$build" "$emulator" "$work/sane" --timeout 1800 -- \
  -v --format="$format" --batch="$out/page-%02d.$ext" --batch-print \
  --mode "$mode" --resolution "$resolution" --ScanMode "$scan_mode" "--auto scan=yes" -- \
  --sheets "$sheets" "${sheet_args[@]}" >"$work/pages" 2>"$work/err" &
scanning=$!
n=0
while IFS= read -r file; do
  n=$((n + 1))
  size=$(grep -o 'scanning image of size [0-9]*x[0-9]*' "$work/err" | sed -n "${n}p" | awk '{print $5}')
  printf '[%2d/%2d] %s  %s pixels\n' "$n" "$pages" "$file" "${size:-?}"
done <"$work/pages"
rc=0
wait "$scanning" || rc=$?
if [ "$rc" != 0 ] || [ "$n" = 0 ]; then
  grep -v -e '^scanimage: \(scanning\|acquiring\|Scanning\|Scanned\|read\)' "$work/err" | tail -20 >&2
  echo "scanning failed after $n of $pages pages (exit code $rc)" >&2
  exit 1
fi
echo "== $n pages in $out ($(date -d@$(( $(date +%s) - started )) -u +%M:%S) in all)"
if [ "$n" != "$pages" ]; then echo "   ($pages sides were in the feeder)"; fi
