#!/bin/bash
# End-to-end throughput, figures only: scanimage scans duplex A4 sheets at
# 300 dpi through the relay, the optimised veltis_backend and the scanner
# emulator (--cycle 2, so every side is served from streams encoded once),
# with "auto scan" on, in colour, gray and black and white, the whole stack
# pinned to 2 cores and the pages written to a RAM disk.  Next to it, in the
# same run and on the same cores, djpeg decodes the emulator's very same
# JPEG sides as many times as there were pages (two decoders at once, one a
# core).
#
# Printed per mode: pages a second end to end and for djpeg (and their
# ratio), the backend's CPU milliseconds a page next to djpeg's, and the
# backend's minor page faults a page.
#
#   bench/e2e-throughput.sh BUILD EMULATOR [SHEETS]
#     BUILD     an optimised build folder (veltis_backend, the libraries, the relay)
#     EMULATOR  the scanner_emulator program (from any build)
#     SHEETS    sheets a mode (default 50)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
emulator=$(realpath "$2")
sheets=${3:-50}
source tools/lib/scan-common.sh

if ! command -v djpeg >/dev/null; then
  echo "throughput: not measured: djpeg is not installed (Debian package libjpeg-turbo-progs)"
  exit 0
fi
cores=0,1
[ "$(nproc)" -ge 2 ] || cores=0
ram=/dev/shm
[ -d "$ram" ] && [ -w "$ram" ] || ram=${TMPDIR:-/tmp}
work=$(mktemp -d "$ram/veltis-throughput.XXXXXX")
trap 'rm -rf "$work"' EXIT
write_sane_config "$work/sane"
ticks=$(getconf CLK_TCK)
pages=$((2 * sheets))

# scanimage through the relay, pinned; extra emulator environment first.
scan() {
  local out=$1 mode=$2 n=$3
  shift 3
  (
    taskset -cp "$cores" "$BASHPID" >/dev/null
    relay_scanimage "$build" "$emulator" "$work/sane" --timeout 900 --pid-file "$work/backend.pid" -- \
      --format=pnm --batch="$out/p%d.pnm" --batch-print --mode "$mode" --resolution 300 \
      --ScanMode Duplex "--auto scan=yes" -- \
      --sheets "$n" --duplex --cycle 2 --size a4 --mode color
  )
}

# The backend's "utime stime minflt" while it lives (the last reading
# before it ends).
backend_usage() {
  local pid="" last="0 0 0" now
  while [ -z "$pid" ]; do
    [ -s "$work/backend.pid" ] && pid=$(cat "$work/backend.pid")
    kill -0 "$1" 2>/dev/null || { echo "$last"; return; }
    sleep 0.02
  done
  while now=$(awk '{ print $14, $15, $10 }' "/proc/$pid/stat" 2>/dev/null); do
    last=$now
    sleep 0.05
  done
  echo "$last"
}

measure() {
  local mode=$1 label=$2
  rm -rf "$work/sides" "$work/out" "$work/backend.pid"
  mkdir -p "$work/sides" "$work/out"
  # The sides the emulator delivers: the two sheets that the cycle repeats.
  if ! VELTIS_EMU_SIDES_DIR="$work/sides" scan "$work/out" "$mode" 2 >/dev/null 2>"$work/err"; then
    echo "$label: the sides could not be had"; tail -5 "$work/err" | sed 's/^/  | /'; return
  fi
  rm -f "$work/out"/* "$work/backend.pid"
  local sides=("$work"/sides/side-*.jpg)
  [ -e "${sides[0]}" ] || { echo "$label: the emulator delivered no JPEG sides"; return; }

  local t0 t1 usage rc=0
  t0=$(date +%s.%N)
  scan "$work/out" "$mode" "$sheets" >"$work/printed" 2>"$work/err" &
  local run=$!
  usage=$(backend_usage "$run")
  wait "$run" || rc=$?
  t1=$(date +%s.%N)
  local got
  got=$(wc -l <"$work/printed")
  rm -f "$work/out"/*
  if [ "$rc" != 0 ] || [ "$got" != "$pages" ]; then
    echo "$label: $got of $pages pages (exit code $rc)"; tail -5 "$work/err" | sed 's/^/  | /'; return
  fi

  # djpeg on the same sides, as many decodes as pages, two at once.
  local list=() i
  for ((i = 0; i < pages; ++i)); do list+=("${sides[i % ${#sides[@]}]}"); done
  local d0 d1 c0 c1
  c0=$(awk '{ print $16 + $17 }' /proc/$$/stat)
  d0=$(date +%s.%N)
  (
    taskset -cp "$cores" "$BASHPID" >/dev/null
    printf '%s\0' "${list[@]}" | xargs -0 -n 1 -P 2 sh -c 'djpeg "$0" >/dev/null'
  )
  d1=$(date +%s.%N)
  c1=$(awk '{ print $16 + $17 }' /proc/$$/stat)

  read -r utime stime minflt <<<"$usage"
  awk -v label="$label" -v pages="$pages" -v t0="$t0" -v t1="$t1" -v d0="$d0" -v d1="$d1" \
      -v cpu="$((utime + stime))" -v bcpu="$((c1 - c0))" -v faults="$minflt" -v hz="$ticks" 'BEGIN {
    er = pages / (t1 - t0); br = pages / (d1 - d0)
    ec = cpu * 1000 / hz / pages; bc = bcpu * 1000 / hz / pages
    printf "%-16s %6.1f pages/s  djpeg %6.1f pages/s  (%.2f)   backend CPU %6.1f ms/page  djpeg %6.1f ms/page  (%.2f)   %6.0f minor faults/page\n",
      label, er, br, er / br, ec, bc, (bc > 0 ? ec / bc : 0), faults / pages
  }'
}

echo "throughput: $sheets duplex A4 sheets at 300 dpi a mode, auto scan on, cores $cores"
measure Color colour
measure Gray gray
measure "Black & White" "black and white"
