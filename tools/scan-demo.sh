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
#   --mode MODE        Color (default), Gray, "Black & White",
#                      "Error Diffusion" or Vardex
#   --resolution DPI   100, 150 (default), 200, 300, ...; the scanner takes
#                      the nearest it offers, which the scan's first line
#                      names
#   --sides SIDES      duplex (default) or simplex
#   --ScanMode SIDES   the same under the backend's own name: Duplex or
#                      Simplex
#   --Deskew yes|no    ask the scanner to straighten skewed sheets (done
#                      by the scanner, not the driver; the third emulated
#                      sheet is fed turned by 3 degrees)
#   --Size SIZE        the page size: "Auto Size" (the scanner finds each
#                      sheet's size), a named size such as A4, or
#                      "User Defined" with the area options below
#   -l X, -t Y         top-left corner of the scan area (mm)
#   -x W, -y H         width and height of the scan area (mm)
#   --format FORMAT    png (default) or tiff
#   --images DIR       your own images (PNM or JPEG) as the sheets, in name
#                      order, whatever their names hold; in duplex two
#                      images make one sheet; each
#                      sheet has its front image's own size (see README);
#                      other files are named and passed over, and an image
#                      the emulator cannot take (one smaller than 2 x 2 in
#                      at its resolution, say) ends the run before the scan
#   --sheets N         how many of the emulated sheets (default 4; past four
#                      they repeat)
#   --out DIR          where the pages go; it must hold no pages yet,
#                      and its path no line end (default: a new folder
#                      scans/<date-time>, with -2, -3, ... when another
#                      run took that name)
#   --build DIR        scan with the driver already built in DIR (bin/, lib/)
#                      instead of building it
#   --emulator FILE    the scanner emulator program to use instead of
#                      building it
#
# A relative path is taken from the folder the command is run from.
#
# Every page goes through the driver's image processing, as an application
# would get it.  Edge emphasis (level 3) and blank-page skipping are driver
# settings that this backend offers no SANE option for: edge emphasis is on
# at its default level, blank pages are kept.  Deskew is done by the
# scanner, not the driver.  Patch codes are not detected.
#
# It fails unless every page arrives as a complete image of the size
# scanimage announced for it.
#
# While it builds it shows the build's steps done of all.  Stopped by a
# signal (Ctrl-C, kill), it says how many complete pages it kept, and where.
set -euo pipefail
# The checkout; the options' paths are taken from where the command runs,
# and made full before the script changes into the checkout.
ROOT=$(cd "$(dirname "$0")/.." && pwd)
self=$ROOT/tools/$(basename "$0")

mode=Color
resolution=150
sides=duplex
format=png
images=""
sheets=4
out=""
build=""
emulator=""
deskew=""
size=""
area=()
# The usage text: on standard output when asked for, else on standard error.
usage() {
  local text
  text=$(sed -n '2,/^set -euo/p' "$self" | sed '$d; s/^# \{0,1\}//')
  if [ "${1:-0}" = 0 ]; then echo "$text"; else echo "$text" >&2; fi
  exit "${1:-0}"
}
# need "$@": the option in $1 has its value in $2.  A value that looks like
# an option (a dash and a letter) is the next option, the value left out.
need() {
  if [ $# -lt 2 ]; then echo "$1 needs a value" >&2; usage 2; fi
  if [[ $2 == -[A-Za-z-]* ]]; then echo "$1 needs a value before $2" >&2; usage 2; fi
}
# counted N THING: "1 THING", else "N THINGs".
counted() {
  if [ "$1" = 1 ]; then echo "1 $2"; else echo "$1 $2s"; fi
}
# full_path [-m] PATH: PATH as a full path in $full, line ends at the end
# of a name kept (a command substitution drops them).
full=""
full_path() {
  full=$(realpath "$@" && echo .)
  full=${full%$'\n.'}
}
# locate OPTION folder|file PATH: the folder or file an option names, as a
# full path in $located; one that is not there, or not of its kind, ends
# the run.
located=""
locate() {
  if { [ "$2" = folder ] && [ ! -d "$3" ]; } || { [ "$2" = file ] && [ ! -f "$3" ]; }; then
    if [ -e "$3" ]; then echo "$1: $3 is not a $2" >&2; else echo "$1: no $2 $3" >&2; fi
    exit 2
  fi
  full_path -- "$3"
  located=$full
}
while [ $# -gt 0 ]; do
  case $1 in
    --mode) need "$@"; mode=$2; shift 2 ;;
    --resolution) need "$@"; resolution=$2; shift 2 ;;
    --sides) need "$@"; sides=$2; shift 2 ;;
    --ScanMode)
      need "$@"
      case $2 in Duplex) sides=duplex ;; Simplex) sides=simplex ;;
        *) echo "--ScanMode is Duplex or Simplex" >&2; exit 2 ;; esac
      shift 2 ;;
    --Deskew)
      need "$@"
      case $2 in yes|no) deskew=$2 ;; *) echo "--Deskew is yes or no" >&2; exit 2 ;; esac
      shift 2 ;;
    --Size) need "$@"; size=$2; shift 2 ;;
    -l|-t|-x|-y) need "$@"; area+=("$1" "$2"); shift 2 ;;
    --format) need "$@"; format=$2; shift 2 ;;
    --images) need "$@"; locate --images folder "$2"; images=$located; shift 2 ;;
    --sheets) need "$@"; sheets=$2; shift 2 ;;
    --out) need "$@"; full_path -m -- "$2"; out=$full; shift 2 ;;
    --build) need "$@"; locate --build folder "$2"; build=$located; shift 2 ;;
    --emulator) need "$@"; locate --emulator file "$2"; emulator=$located; shift 2 ;;
    -h|--help) usage 0 ;;
    *) echo "unknown option: $1" >&2; usage 2 ;;
  esac
done
case $mode in Color|Gray|"Black & White"|"Error Diffusion"|Vardex) ;;
  *) echo "--mode is Color, Gray, \"Black & White\", \"Error Diffusion\" or Vardex" >&2; exit 2 ;; esac
case $sides in duplex) scan_mode=Duplex ;; simplex) scan_mode=Simplex ;;
  *) echo "--sides is duplex or simplex" >&2; exit 2 ;; esac
case $format in png) ext=png ;; tiff) ext=tif ;;
  *) echo "--format is png or tiff" >&2; exit 2 ;; esac
case $sheets in ''|*[!0-9]*|0) echo "--sheets is a number of sheets, at least 1" >&2; exit 2 ;; esac
# scanimage names each page it has written on a line of its own: a line end
# in the pages' folder would split the names.
if [[ ${out:-$ROOT} == *$'\n'* ]]; then
  if [ -n "$out" ]; then
    echo "--out: $(printf '%q' "$out") has a line end in its path; give a folder without one" >&2
  else
    echo "the pages' folder would be in $(printf '%q' "$ROOT/scans"), which has a line end in its path;" \
      "give --out a folder without one" >&2
  fi
  exit 2
fi
cd "$ROOT"
source tools/lib/setup.sh
source tools/lib/scan-common.sh
refuse_simulation_marker
started=$(date +%s)

# The pages' folder, claimed before anything is built, so that pages of two
# runs never mix and none is overwritten: without --out a new folder of the
# run's own (mkdir makes it or fails, so two runs started in the same second
# take two), with --out a folder that holds no pages yet.  A marker keeps a
# second run out while this one writes.
#
# The folders made for --out go again when the run ends refused or failed
# with nothing in them; stopped by a signal, the run names the folder it
# was told to write into, which stays.
#
# However the run ends (also by a signal), the build or the scan stops
# first: ninja stops its steps, the relay stops everything it started
# (scanimage, the emulator, the backend) and waits for them, so nothing
# reads the work folder or writes a page once they are removed.  scanimage
# writes each page as page-NN.EXT.part and renames it page-NN.EXT once
# complete: the page it had not finished is removed, and the pages left are
# complete pages of the batch, in order.  Stopped by a signal, the run says
# how many it kept, and where.
work=""
made_out=""
made_for_out=""
# On a terminal the build's steps show on one line that updates: it is
# ended before anything else is said.
progress_open=""
marker=""
building=""
scanning=""
stopped=""
end_progress() {
  if [ -n "$progress_open" ]; then echo; fi
  progress_open=""
}
cleanup() {
  trap '' HUP INT TERM
  end_progress
  if [ -n "$building" ]; then
    kill -TERM "$building" 2>/dev/null || true
    wait "$building" 2>/dev/null || true
  fi
  if [ -n "$scanning" ]; then
    stop_relay "$scanning"
    rm -f "$out"/page-*."$ext".part
  fi
  if [ -n "$marker" ]; then rm -f "$marker"; fi
  if [ -n "$made_out" ]; then rmdir "$made_out" 2>/dev/null || true; fi
  if [ -n "$made_for_out" ] && [ -z "$stopped" ]; then
    local folder=$out
    while rmdir -- "$folder" 2>/dev/null && [ "$folder" != "$made_for_out" ]; do folder=${folder%/*}; done
  fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
  if [ -n "$stopped" ]; then
    local kept=0
    if [ -n "$out" ] && [ -d "$out" ]; then
      kept=$(find "$out" -maxdepth 1 -type f -name "page-*.$ext" -printf . | wc -c)
    fi
    if [ "$kept" = 1 ]; then
      echo "stopped: 1 complete page kept in $out" >&2
    elif [ "$kept" -gt 1 ]; then
      echo "stopped: $kept complete pages kept in $out" >&2
    elif [ -n "$out" ] && [ -d "$out" ]; then
      echo "stopped: no page kept in $out" >&2
    else
      echo "stopped: no page kept" >&2
    fi
  fi
}
trap cleanup EXIT
trap 'stopped=1; exit 129' HUP
trap 'stopped=1; exit 130' INT
trap 'stopped=1; exit 143' TERM
if [ -z "$out" ]; then
  stamp=scans/$(date +%Y-%m-%d_%H%M%S)
  mkdir -p scans
  out=$stamp
  for ((k = 2; ; k++)); do
    if mkdir "$out" 2>/dev/null; then break; fi
    if [ ! -e "$out" ] || [ "$k" -gt 999 ]; then echo "cannot make a folder for the pages in scans/" >&2; exit 1; fi
    out=$stamp-$k
  done
  made_out=$out
else
  # The outermost of the folders mkdir makes.
  folder=$out
  while [ -n "$folder" ] && [ ! -e "$folder" ] && [ ! -L "$folder" ]; do
    made_for_out=$folder
    folder=${folder%/*}
  done
  mkdir -p "$out"
fi
if ! (set -C; : >"$out/.scanning") 2>/dev/null; then
  echo "another scan is writing into $out (if none is, remove $out/.scanning)" >&2
  exit 2
fi
marker=$out/.scanning
if [ -n "$(find "$out" -maxdepth 1 -name 'page-*' -print -quit)" ]; then
  echo "$out already holds pages of an earlier scan; give --out a new or empty folder" >&2
  exit 2
fi
out=$(realpath "$out")
marker=$out/.scanning

# 1. What a fresh Debian machine lacks.
install_packages "${VELTIS_PACKAGES[@]}"

# 2. The driver as it ships, and the emulator (a test program, so from a
#    build with the tests configured; only the emulator is built there).
#    Each build runs in the background, so that a stop ends it at once,
#    its output into the log; ninja's "[done/total]" status shows how far
#    it is: on a terminal one line that updates, else a line at every
#    tenth.  Nothing is said of building when there is nothing to build,
#    and only what has steps to do is named.  The log is the last build's:
#    a run that builds nothing leaves it.
work=$(mktemp -d)
use_ccache
log=$ROOT/build/demo.log
demo_build=$ROOT/build/demo
emubuild=$ROOT/build/demo-emulator
# first_build DIR: whether DIR's first build is still to be done: it has
# no build file yet, or its first build was stopped before it was done
# (also in its configure step, which may have written the build file by
# then), as the mark that build put in DIR says until it is done.
first_mark=.first-build-not-done
first_build() { [ ! -f "$1/build.ninja" ] || [ -e "$1/$first_mark" ]; }
# mark_first DIR: marks DIR's first build as begun, when it is the first.
mark_first() {
  if first_build "$1"; then
    mkdir -p "$1"
    : >"$1/$first_mark"
  fi
}
first=()
if [ -z "$build" ] && first_build "$demo_build"; then first+=("the driver"); fi
if [ -z "$emulator" ] && first_build "$emubuild"; then first+=("the emulator"); fi
if [ -z "$build" ] || [ -z "$emulator" ]; then
  mkdir -p "$ROOT/build"
  : >"$log"
fi
# announce PART...: says that those of PART... not named yet are being
# built; the first time (see first_build) it takes minutes.
announced=()
announce() {
  local part said new=()
  for part in "$@"; do
    for said in "${announced[@]}"; do
      if [ "$said" = "$part" ]; then continue 2; fi
    done
    new+=("$part")
    announced+=("$part")
  done
  if [ ${#new[@]} = 0 ]; then return; fi
  local note=""
  if [ "${new[*]}" = "${first[*]}" ]; then note="the first time takes a few minutes; "; fi
  echo "== building ${new[0]}${new[1]:+ and ${new[1]}} (${note}log: $log)"
}
# logged NAME COMMAND...: runs COMMAND in the background, its output into
# the log, and shows its build steps as NAME's.  A step counts once done:
# "[0/N]" starts the check of the sources' folders, run at every build.
logged() {
  local name=$1 line tenth=-1 rc=0
  shift
  rm -f "$work/build-output"
  mkfifo "$work/build-output"
  NINJA_STATUS='[%f/%t] ' "$@" >"$work/build-output" 2>&1 &
  building=$!
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]] && [ "${BASH_REMATCH[1]}" -gt 0 ]; then
      announce "$name"
      local finished=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
      if [ -t 1 ]; then
        printf '\r\033[K   %s: %d/%d steps' "$name" "$finished" "$total"
        progress_open=yes
      elif [ $((finished * 10 / total)) -gt "$tenth" ] || [ "$finished" = "$total" ]; then
        tenth=$((finished * 10 / total))
        echo "   $name: $finished/$total steps"
      fi
    fi
  done <"$work/build-output"
  wait "$building" || rc=$?
  building=""
  end_progress
  if [ "$rc" != 0 ]; then
    tail -30 "$log"
    echo "build failed (log: $log)" >&2
    exit 1
  fi
}
# announce_first PART: a first build shows no steps while it is
# configured, so it is named before it starts, with the first builds
# that follow it (the driver is built before the emulator); another is
# named at its first step.
announce_first() {
  local i
  for i in "${!first[@]}"; do
    if [ "${first[i]}" = "$1" ]; then
      announce "${first[@]:i}"
      return
    fi
  done
}
if [ -z "$build" ]; then
  announce_first "the driver"
  build=$demo_build
  mark_first "$build"
  logged "the driver" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTIS_TEST_SEAM=OFF \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
  logged "the driver" ninja -C "$build" veltis_backend PmxCore QorVSLinux veltis_sane_relay
  rm -f "$build/$first_mark"
fi
if [ -z "$emulator" ]; then
  announce_first "the emulator"
  mark_first "$emubuild"
  logged "the emulator" cmake -S . -B "$emubuild" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTIS_BUILD_TESTS=ON \
    -DVELTIS_TEST_SEAM=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
  logged "the emulator" ninja -C "$emubuild" scanner_emulator
  rm -f "$emubuild/$first_mark"
  emulator=$emubuild/bin/scanner_emulator
fi

# 3. The sheets.
sheet_args=()
if [ -n "$images" ]; then
  # The emulator decides which files are images, by their content as it
  # reads them; every other file is named and passed over.  The names go
  # NUL-separated, and each image to the emulator as an argument of its
  # own, so that any name scans (a comma, a line end, a leading dash...).
  mapfile -d '' -t found < <(find "$images" -maxdepth 1 -type f -print0 | sort -z)
  files=()
  if [ ${#found[@]} -gt 0 ]; then mapfile -d '' -t files < <("$emulator" --which-images0 "${found[@]}"); fi
  declare -A is_image=()
  for f in "${files[@]}"; do is_image[$f]=1; done
  for f in "${found[@]}"; do
    if [ -z "${is_image[$f]:-}" ]; then
      echo "passing over $f: not a PNM or JPEG image (only those are read, known by their content)" >&2
    fi
  done
  if [ ${#files[@]} -eq 0 ]; then echo "no PNM or JPEG images in $images" >&2; exit 2; fi
  per_sheet=1
  if [ "$sides" = duplex ]; then per_sheet=2; fi
  sheets=$(( (${#files[@]} + per_sheet - 1) / per_sheet ))
  for ((s = 0; s < sheets; s++)); do
    sheet_args+=(--front-file "$((s + 1)):${files[$((s * per_sheet))]}")
    if [ "$per_sheet" = 2 ] && [ $((s * 2 + 1)) -lt ${#files[@]} ]; then
      sheet_args+=(--back-file "$((s + 1)):${files[$((s * 2 + 1))]}")
    else
      sheet_args+=(--sheet "$((s + 1)):back=blank")
    fi
  done
  what="$(counted "${#files[@]}" image) from $images"
else
  python3 tools/lib/make-photo.py "$work/photo.ppm"
  # The photo is printed over a whole A4 sheet; the third sheet is fed
  # turned by 3 degrees: --Deskew yes straightens it.  The photo's file
  # goes as an argument of its own (the work folder's path may hold
  # anything).
  looks=("front=document,back=document" "back=blank,size=a4" "front=document,slant=3" "front=blank,back=document")
  # What each sheet's front and back are, to name the kinds of page scanned.
  fronts=(document photo document blank)
  backs=(document blank photo document)
  declare -A seen=()
  for ((s = 1; s <= sheets; s++)); do
    look=$(( (s - 1) % 4 ))
    sheet_args+=(--sheet "$s:${looks[look]}")
    if [ "$look" = 1 ]; then sheet_args+=(--front-file "$s:$work/photo.ppm"); fi
    if [ "$look" = 2 ]; then sheet_args+=(--back-file "$s:$work/photo.ppm"); fi
    seen[${fronts[look]}]=1
    if [ "$sides" = duplex ]; then seen[${backs[look]}]=1; fi
  done
  what=""
  for kind in document photo blank; do
    if [ -n "${seen[$kind]:-}" ]; then
      case $kind in blank) word=blank ;; *) word=$kind-like ;; esac
      if [ -z "$what" ]; then what=$word; else what="$what, $word"; fi
    fi
  done
  # "a, b, c" reads "a, b and c".
  if [[ $what == *", "* ]]; then what="${what%, *} and ${what##*, }"; fi
  what="$what pages"
fi
pages=$sheets
if [ "$sides" = duplex ]; then pages=$((sheets * 2)); fi
# The image options pass on to scanimage under their own names.
image_args=()
if [ -n "$deskew" ]; then image_args+=("--Deskew=$deskew"); fi
if [ -n "$size" ]; then image_args+=(--Size "$size"); fi
image_args+=("${area[@]}")

# unfed WHAT WORDS ADVICE: the run ends with what happened, in words: WHAT
# failed ("the scanner could not be opened"), WORDS, and no sheet was fed,
# so there is no page and no sheet to put back, only ADVICE ("to go on,
# ADVICE").  What scanimage and the relay said besides that and their
# progress (the backend's and the device library's reasons) comes first,
# as they said it.
unfed() {
  rm -f "$out"/page-*."$ext".part
  scan_untold "$work/err" | tail -20 >&2
  echo "$1: $2; no sheet was fed" >&2
  echo "no page kept" >&2
  echo "to go on, $3" >&2
  exit 1
}
# open_failed: when scanimage could not open the scanner (in either of
# the steps below), the run ends telling so (unfed).  When the driver's
# binaries told that a library of the driver's could not be loaded or
# used, the scanner is not the trouble: the library is, and a copy of it
# in the driver's lib folder that was passed over is named, with why.
# Nothing is done when the open did not fail.
open_failed() {
  local words library advice="check that the scanner is on and connected, then run the command again"
  words=$(scan_open_trouble "$work/err")
  if [ -z "$words" ]; then return 0; fi
  library=$(scan_library_trouble "$work/err")
  if [ -n "$library" ]; then
    words="a library of the driver's could not be loaded or used ($words)"
    advice="check the driver's libraries in $build/lib (the lines above say what failed), not the scanner"
    if [[ $library =~ ^library\ (.*)\ in\ the\ working\ folder\ passed\ over:\ (.*)$ ]]; then
      local file=${BASH_REMATCH[1]}
      if [[ $file == ./* ]]; then file=$build/lib/${file#./}; fi
      advice="check the driver's libraries, not the scanner: $file was passed over (${BASH_REMATCH[2]}) and no"
      advice+=" other copy could be loaded; make it a copy of its own that only you can change"
    fi
    advice+=", then run the command again"
  fi
  unfed "the scanner could not be opened" "$words" "$advice"
}
# start_failed: when the backend told that the scan could not start (its
# start failed before the batch ran, so before the scanner drew a sheet),
# the run ends telling so (unfed): the sheets are still in the feeder.
# Only the batch's first start starts the scanner ("auto scan" on), and
# scanimage ends its batch at the first error, so no page came before it.
# Nothing is done when the backend did not say so.
start_failed() {
  local words advice="check the scanner (the lines above say what failed)"
  words=$(scan_start_trouble "$work/err" "$rc")
  if [ -z "$words" ]; then return 0; fi
  if grep -qE -- "$SCAN_START_LINK_LOST" "$work/err"; then advice="check the scanner's cable and connection"; fi
  unfed "the scan could not start" "$words" "leave the sheets in the feeder, $advice, then run the command again"
}

# 4. The resolution the scan takes: the backend offers a list of them, and
#    a value off the list becomes the nearest one on it.  scanimage -A sets
#    the options as the scan will and lists what they hold (the emulator's
#    plain sheets will do: no sheet is fed).
write_sane_config "$work/sane"
scan_options=(--mode "$mode" --resolution "$resolution" --ScanMode "$scan_mode" "${image_args[@]}")
if ! relay_scanimage "$build" "$emulator" "$work/sane" --timeout 120 -- -A --format="$format" "${scan_options[@]}" -- \
  --sheets 1 >"$work/options" 2>"$work/err"; then
  open_failed
  tail -20 "$work/err" >&2
  echo "cannot read the scanner's options" >&2
  exit 1
fi
taken=$(sed -n 's/^ *--resolution .*\[\([0-9]\{1,\}\)\]$/\1/p' "$work/options" | head -1)
if [ -z "$taken" ]; then
  echo "the scanner's options name no resolution" >&2
  exit 1
fi
dpi="$taken dpi"
if [ "$taken" != "$resolution" ]; then dpi="$dpi (asked for $resolution)"; fi
# The emulator reads every image before anything is scanned: one it
# refuses (unreadable, damaged, too large, or a sheet smaller than the
# scanner takes at the resolution taken) ends the run with its reason.
if ! "$emulator" --sheets "$sheets" "${sheet_args[@]}" --resolution "$taken" --check 2>"$work/check"; then
  cat "$work/check" >&2
  exit 2
fi

# 5. Scan.
echo "== scanning $(counted "$sheets" sheet) ($what): $mode, $dpi, $sides"
mkfifo "$work/pages"
relay_command "$build" "$emulator" "$work/sane" --timeout 1800 -- \
  -v --format="$format" --batch="${out//%/%%}/page-%02d.$ext" --batch-print \
  "${scan_options[@]}" "--auto scan=yes" -- \
  --sheets "$sheets" "${sheet_args[@]}"
"${RELAY_COMMAND[@]}" >"$work/pages" 2>"$work/err" &
scanning=$!
n=0
while IFS= read -r file; do
  n=$((n + 1))
  size=$(grep -o 'scanning image of size [0-9]*x[0-9]*' "$work/err" | sed -n "${n}p" | awk '{print $5}')
  printf '[%2d/%2d] %s  %s pixels\n' "$n" "$pages" "$file" "${size:-?}"
done <"$work/pages"
rc=0
wait "$scanning" || rc=$?
scanning=""
# A scan that ended before its last page, or badly: what happened, in
# words, the pages kept and where, and the sheet to feed again.
# scanimage ends its batch at the first error, so that is the first sheet
# without all its pages (in duplex a sheet has two, front and back).
# What scanimage and the relay said besides their progress and what is
# told in words is shown as they said it.  A scanner that could not be
# opened, or a scan that could not start, fed no sheet: open_failed and
# start_failed tell that.
if [ "$rc" != 0 ] || [ "$n" != "$pages" ]; then
  if [ "$n" = 0 ]; then
    open_failed
    start_failed
  fi
  rm -f "$out"/page-*."$ext".part
  scan_untold "$work/err" | tail -20 >&2
  words=$(scan_trouble "$work/err" "$rc")
  if [ -z "$words" ] && [ "$rc" != 0 ]; then words="scanimage ended with exit code $rc"; fi
  per_sheet=1
  if [ "$sides" = duplex ]; then per_sheet=2; fi
  sheet=$((n / per_sheet + 1))
  if [ "$n" -ge "$pages" ]; then
    echo "scanning ended badly after its last page: ${words:-$(counted "$n" page) came for the $pages sides}" >&2
  else
    case $per_sheet/$((n % 2)) in
      2/0) at="the front of sheet $sheet" ;;
      2/1) at="the back of sheet $sheet" ;;
      *) at="sheet $sheet" ;;
    esac
    echo "scanning stopped at page $((n + 1)) of $pages ($at): ${words:-the scan ended there}" >&2
  fi
  if [ "$n" = 0 ]; then echo "no page kept" >&2; else echo "$(counted "$n" page) kept in $out" >&2; fi
  if [ "$n" -lt "$pages" ]; then
    echo "to go on, feed again from sheet $sheet: put it and the sheets after it that came out back in front of" \
      "those left in the feeder" >&2
  fi
  exit 1
fi
mapfile -t written < <(printf '%s\n' "$out"/page-*."$ext" | sort)
if ! python3 tools/lib/check-pages.py "$work/err" "${written[@]}" >&2; then
  echo "the pages in $out are not all complete images of the announced size" >&2
  exit 1
fi
echo "== $(counted "$n" page) in $out ($(date -d@$(( $(date +%s) - started )) -u +%M:%S) in all)"
