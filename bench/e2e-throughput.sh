#!/bin/bash
# End-to-end throughput, figures only: scanimage scans duplex A4 sheets at
# 300 dpi through the relay, the optimised veltis_backend and the optimised
# scanner emulator of the same build (--cycle 2, so every side is served
# from streams encoded once), with "auto scan" on, in colour, gray and black
# and white, the whole stack pinned to 2 cores and the pages written to a
# RAM disk.  Next to it, in the same run and on the same cores, the bare
# decode of the engine benchmark (bench/scan: plain libjpeg-turbo into one
# page buffer it reuses, program bare_jpeg_decode) decodes the emulator's
# very same JPEG sides as many times as there were pages, two processes at
# once, one a core.
#
# Each mode scans twice: a short batch of 4 sheets, which also gives the
# sides, then the measured batch.  The backend's CPU time is read from
# /proc for both; their difference is the steady state, the cost of each
# further page once the page pool holds the read-ahead's blocks, and the
# rest is the start-up (process, scan and the pool's first blocks).  The
# steady state is what the engine benchmark measures (its first batch
# warms the pool up), so the two compare directly.
#
# Printed per mode: pages a second end to end and for the bare decode (and
# their ratio); the backend's CPU milliseconds a page over the whole batch,
# in the steady state and next to the bare decode's (and that ratio), and
# its start-up; the backend's minor page faults a page in the steady state,
# counted over the second half of the measured batch (the pool keeps
# growing while the read-ahead deepens, for longer than the short batch
# lasts).
#
#   bench/e2e-throughput.sh BUILD [SHEETS]
#     BUILD     an optimised build with the benchmarks (veltis_backend, the
#               libraries, the relay, scanner_emulator, bare_jpeg_decode)
#     SHEETS    sheets of the measured batch a mode (default 50, at least 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
emulator=$build/bin/scanner_emulator
decoder=$build/bin/bare_jpeg_decode
sheets=${2:-50}
short=4
source tools/lib/scan-common.sh

for program in "$emulator" "$decoder"; do
  [ -x "$program" ] || { echo "throughput: not measured: $program is missing (build the benchmarks)"; exit 0; }
done
[ "$sheets" -gt "$short" ] || { echo "throughput: at least $((short + 1)) sheets"; exit 2; }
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

# The backend's "CPU-ticks minor-faults" while it lives (the last reading
# before it ends, at most 10 ms short), then the same once the client had
# written half the batch's pages ($2), or the last reading if it never had.
# It reads with builtins (but for counting the pages), off the pinned cores.
backend_usage() {
  local pid="" last="0 0" mid="" stat f
  while [ -z "$pid" ]; do
    [ -s "$work/backend.pid" ] && pid=$(cat "$work/backend.pid")
    kill -0 "$1" 2>/dev/null || { echo "$last $last"; return; }
    sleep 0.01
  done
  while read -r stat 2>/dev/null <"/proc/$pid/stat"; do
    # Fields after the command name, which may hold blanks: minflt is the
    # 10th field of the line, utime and stime the 14th and 15th.
    read -r -a f <<<"${stat##*) }"
    last="$((f[11] + f[12])) ${f[7]}"
    if [ -z "$mid" ] && [ "$(wc -l <"$work/printed")" -ge "$2" ]; then
      mid=$last
    fi
    sleep 0.01
  done
  echo "$last ${mid:-$last}"
}

# One batch of n sheets into $work/out; prints "ticks faults mid-ticks
# mid-faults seconds" of it (mid: after half its pages), or fails with the
# reason on standard error.
batch() {
  local mode=$1 n=$2 t0 t1 usage rc=0 got
  rm -rf "$work/out" "$work/backend.pid"
  mkdir -p "$work/out"
  t0=$(date +%s.%N)
  scan "$work/out" "$mode" "$n" >"$work/printed" 2>"$work/err" &
  local run=$!
  usage=$(backend_usage "$run" "$n")
  wait "$run" || rc=$?
  t1=$(date +%s.%N)
  got=$(wc -l <"$work/printed")
  rm -rf "$work/out"
  if [ "$rc" != 0 ] || [ "$got" != $((2 * n)) ]; then
    echo "$got of $((2 * n)) pages (exit code $rc)" >&2
    tail -5 "$work/err" | sed 's/^/  | /' >&2
    return 1
  fi
  echo "$usage $(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
}

measure() {
  local mode=$1 label=$2 first second
  rm -rf "$work/sides"
  mkdir -p "$work/sides"
  # The short batch; its sides are the ones that the cycle repeats.
  if ! first=$(VELTIS_EMU_SIDES_DIR="$work/sides" batch "$mode" "$short" 2>"$work/why"); then
    echo "$label: the short batch failed: $(cat "$work/why")"; return
  fi
  local sides=("$work"/sides/side-00[1-4].jpg)
  [ -e "${sides[0]}" ] || { echo "$label: the emulator delivered no JPEG sides"; return; }
  if ! second=$(batch "$mode" "$sheets" 2>"$work/why"); then
    echo "$label: $(cat "$work/why")"; return
  fi

  # The bare decode of the same sides, as many decodes as pages, two
  # processes at once on the same cores.
  local half=$((pages / 2)) bare
  bare=$(
    taskset -cp "$cores" "$BASHPID" >/dev/null
    "$decoder" "$half" "${sides[@]}" &
    "$decoder" "$((pages - half))" "${sides[@]:1}" "${sides[0]}"
    wait
  ) || { echo "$label: the bare decode failed"; return; }

  read -r ticks1 _ <<<"$first"
  read -r ticks2 faults2 _ mid_faults seconds <<<"$second"
  awk -v label="$label" -v pages="$pages" -v short_pages=$((2 * short)) -v seconds="$seconds" -v hz="$ticks" \
      -v t1="$ticks1" -v t2="$ticks2" -v f1="$mid_faults" -v f2="$faults2" -v bare="$bare" 'BEGIN {
    n = split(bare, b, /[ \n]+/)
    bare_cpu = 0; bare_wall = 0
    for (i = 1; i + 2 <= n; i += 3) { bare_cpu += b[i + 1]; if (b[i + 2] > bare_wall) bare_wall = b[i + 2] }
    rate = pages / seconds; bare_rate = pages / bare_wall
    whole = t2 * 1000 / hz / pages
    steady = (t2 - t1) * 1000 / hz / (pages - short_pages)
    startup = t1 * 1000 / hz - steady * short_pages
    bare_ms = bare_cpu * 1000 / pages
    printf "%-16s %6.1f pages/s  bare %6.1f pages/s  (%.2f)   backend CPU %6.1f ms/page, steady %6.1f  bare %5.1f ms/page  (%.2f)   start-up %5.0f ms   %4.0f minor faults/page\n",
      label, rate, bare_rate, rate / bare_rate, whole, steady, bare_ms, steady / bare_ms, startup,
      (f2 - f1) / (pages - pages / 2)
  }'
}

echo "throughput: $sheets duplex A4 sheets at 300 dpi a mode, auto scan on, cores $cores"
measure Color colour
measure Gray gray
measure "Black & White" "black and white"
