#!/bin/bash
# The main command (tools/scan-demo.sh), scanning its own emulated sheets
# through the relay, the backend and the emulator, killed as a user would
# kill it (`kill PID` of the script alone, with SIGTERM, SIGHUP or SIGINT)
# while it scans: once a page has arrived, at a later page each run.  Once
# the script has ended, no process of its scan runs, its work folder is
# gone, and the pages left are complete pages of the batch, in order, each
# the side it should be, and its last line says how many it kept where: the
# sheets are a document on both sides, a photo with a blank back, a
# document with a photo on the back, a blank front with a document on the
# back (the photo is a file in the script's work folder).
#
# The processes of a run are known by a variable in their environment, set
# for the script alone.  It runs a copy of the scripts in a temporary tree.
#
# Usage: scan_demo_kill_test.sh REPOSITORY BUILD EMULATOR
#   BUILD  a build with bin/veltis_sane_relay, bin/veltis_backend and lib/
set -euo pipefail
src=$(realpath "$1")
build=$(realpath "$2")
emulator=$(realpath "$3")
tmp=$(mktemp -d)
# The processes of a run carry this variable.
tag="SCAN_DEMO_KILL_TEST=$tmp"
source "$src/tests/tools/demo_fixture.sh"
trap 'end_survivors; rm -rf "$tmp"' EXIT
demo_checkout "$src" "$tmp"
root=$tmp/repo
mkdir -p "$tmp/work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# The side each page of the four sheets, duplex, should be.
expected=(document document photo blank document photo blank document)

# What each page is, one a line: "NAME KIND", KIND blank, document or
# photo, or "NAME unreadable: WHY" for a file that is no complete page.
# A page is known by the share of its pixels darker than mid-gray: none on
# a blank side, a few on a document (its text), most on the photo.
kinds() {
  python3 - "$src/tools/lib/check-pages.py" "$@" <<'END'
import importlib.util
import struct
import sys

spec = importlib.util.spec_from_file_location("check_pages", sys.argv[1])
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)
for path in sys.argv[2:]:
    name = path.rsplit("/", 1)[-1]
    try:
        width, height = check.size_of(path)
    except (ValueError, KeyError, IndexError, struct.error, OSError) as e:
        print(name, "unreadable:", e)
        continue
    with open(path, "rb") as f:
        data = f.read()
    # One gray byte a pixel, at the end of the file (scanimage's TIFF).
    pixels = data[len(data) - width * height:]
    dark = sum(pixels.count(bytes([v])) for v in range(128)) / len(pixels)
    print(name, "blank" if dark < 0.005 else "document" if dark < 0.3 else "photo")
END
}

run=0
# Each run: the page after which it is stopped, and the signal.
for stop in "1 TERM" "2 HUP" "3 INT"; do
  read -r page signal <<<"$stop"
  run=$((run + 1))
  out=$tmp/out-$run
  # A command started in the background ignores SIGINT unless told not to.
  env --default-signal=INT "$tag" TMPDIR="$tmp/work" "$root/tools/scan-demo.sh" --build "$build" \
    --emulator "$emulator" --out "$out" --sheets 4 --mode Gray --resolution 100 --format tiff >"$tmp/log-$run" 2>&1 &
  script=$!
  # Stopped once page N has arrived, while the next is on its way.
  while [ ! -e "$out/page-0$page.tif" ] && kill -0 "$script" 2>/dev/null; do sleep 0.05; done
  kill -s "$signal" "$script" 2>/dev/null || fail "run $run: the script ended before page $page: $(cat "$tmp/log-$run")"
  rc=0
  wait "$script" || rc=$?
  [ "$rc" = $((128 + $(kill -l "$signal"))) ] || fail "run $run, SIG$signal: exit code $rc"
  left=$(survivors | tr '\n' ' ')
  if [ -n "$left" ]; then
    fail "run $run, killed at page $page: still running after the script ended: $(
      for pid in $left; do tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-80; echo; done)"
    # What they go on to write is checked too, once they end (a minute at
    # most; the rest are killed).
    for ((i = 0; i < 600; i++)); do
      [ -n "$(survivors)" ] || break
      sleep 0.1
    done
    end_survivors
  fi
  [ -z "$(ls -A "$tmp/work")" ] || fail "run $run: work folder left: $(ls -A "$tmp/work")"
  rm -rf "${tmp:?}/work/"*
  mapfile -t files < <(ls -A "$out")
  n=0
  for f in "${files[@]}"; do
    n=$((n + 1))
    [ "$f" = "$(printf 'page-%02d.tif' "$n")" ] || fail "run $run: file $n is $f: ${files[*]}"
  done
  [ "$n" -ge "$page" ] || fail "run $run, killed at page $page: $n pages left"
  kept="$n complete pages"
  if [ "$n" = 1 ]; then kept="1 complete page"; fi
  last=$(tail -1 "$tmp/log-$run")
  [ "$last" = "stopped: $kept kept in $out" ] || fail "run $run, SIG$signal: the last line is: $last"
  if [ "$n" -gt 0 ]; then
    mapfile -t got < <(kinds "${files[@]/#/$out/}")
    for ((i = 0; i < n; i++)); do
      [ "${got[i]}" = "${files[i]} ${expected[i]}" ] ||
        fail "run $run, killed at page $page: ${got[i]}, not ${expected[i]}"
    done
  fi
done

if [ "$failures" != 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "scan-demo killed: nothing left running, complete pages of the batch left"
