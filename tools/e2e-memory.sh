#!/bin/bash
# The backend's resident memory over a long duplex batch, in an optimised
# build without sanitizers (they keep freed memory resident): scanimage
# scans 110 duplex sheets through the relay; the backend's resident set
# after sheet 100 must be within 10% (and one page block of the pool) of
# its value after sheet 10, its minor page faults from sheet 10 to sheet
# 100 at most 100 a page, its peak resident set below the read-ahead's
# pages plus 64 MB, and all 220 pages must arrive.
#
# The backend is sampled through /proc while the batch runs, so the hopper
# holds ten sheets more than the last sample needs: an optimised build
# scans a sheet in a few tens of milliseconds, and with a single sheet to
# go the backend could end before its sample after sheet 100 was read.
#
#   tools/e2e-memory.sh BUILD EMULATOR
#     BUILD     an optimised build folder (veltis_backend, the libraries, the relay)
#     EMULATOR  the scanner_emulator program (from any build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
emulator=$(realpath "$2")
source tools/lib/scan-common.sh

work=$(mktemp -d)
# However it ends (also by a signal), the scan stops before its folder goes.
relay=""
finish() {
  trap '' HUP INT TERM
  if [ -n "$relay" ]; then stop_relay "$relay"; fi
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
write_sane_config "$work/sane"
sheets=110
pages=$((2 * sheets))

relay_command "$build" "$emulator" "$work/sane" \
  --timeout 900 --pid-file "$work/backend.pid" -- \
  --format=pnm --batch="$work/p%d.pnm" --batch-print --mode Gray --resolution 100 --ScanMode Duplex -- \
  --sheets "$sheets" --duplex
"${RELAY_COMMAND[@]}" >"$work/printed" 2>"$work/err" &
relay=$!

# The backend's resident set (kB) once `1` pages have been written; its
# minor page faults so far and its peak resident set (kB) go to the files
# faults.$1 and peak.$1.
rss_after_page() {
  while [ "$(wc -l <"$work/printed")" -lt "$1" ]; do
    if ! kill -0 "$relay" 2>/dev/null; then
      # The batch may have printed its last pages just before it ended.
      [ "$(wc -l <"$work/printed")" -ge "$1" ] && break
      echo "the batch ended before page $1" >&2
      return 1
    fi
    sleep 0.02
  done
  local pid stat status
  pid=$(cat "$work/backend.pid")
  if ! stat=$(cat "/proc/$pid/stat" 2>/dev/null) ||
    ! status=$(cat "/proc/$pid/status" 2>/dev/null) || [ -z "$status" ]; then
    echo "the backend had ended before its sample after page $1" >&2
    return 1
  fi
  # The command name (field 2) is in parentheses and may hold spaces.
  awk '{ sub(/^.*\) /, ""); print $8 }' <<<"$stat" >"$work/faults.$1"
  awk '/^VmHWM:/ { print $2 }' <<<"$status" >"$work/peak.$1"
  awk '/^VmRSS:/ { print $2 }' <<<"$status"
}

fail() {
  echo "FAILED: $*"
  sed 's/^/  | /' "$work/err" | tail -40
  exit 1
}

rss10=$(rss_after_page 20) || { wait "$relay" || true; relay=""; fail "no page 20"; }
rss100=$(rss_after_page 200) || { wait "$relay" || true; relay=""; fail "no page 200"; }
rc=0
wait "$relay" || rc=$?
relay=""
if [ "$rc" = "$RELAY_NO_NETWORK" ]; then
  echo "SKIPPED: backend memory over a 110-sheet batch: this machine gives no private network"
  echo "         namespace and the SANE port 6566 is taken: $(tail -1 "$work/err")"
  exit 0
fi
[ "$rc" = 0 ] || fail "scanimage through the relay ended with $rc"
got=$(wc -l <"$work/printed")
[ "$got" = "$pages" ] || fail "$got pages instead of $pages"
growth=$(awk -v a="$rss10" -v b="$rss100" 'BEGIN { printf "%+.1f", (b - a) * 100 / a }')
echo "backend resident memory: ${rss10} kB after sheet 10, ${rss100} kB after sheet 100 (${growth}%), $got pages"
# The page pool keeps the blocks of the most pages the engine ever held at
# once, and when that peak comes depends on how the reading side keeps up:
# on a busy machine a second page block (here a tenth of the backend) may
# first be needed after sheet 10, and then stays.  So one page's block is
# allowed on top of the 10%; a leak grows with every page.
page_kb=$(( $(stat -c %s "$work/p1.pnm") / 1024 ))
if [ $(((rss100 - page_kb) * 10)) -gt $((rss10 * 11)) ]; then
  fail "the backend's resident memory grew by more than 10% and a page (${page_kb} kB) between sheets 10 and 100"
fi

# Page faults are a resource too: a page buffer handed round by the page
# pool costs none, a fresh mapping one per memory page.
faults=$(( $(cat "$work/faults.200") - $(cat "$work/faults.20") ))
per_page=$((faults / 180))
echo "backend minor page faults: $faults from sheet 10 to sheet 100 ($per_page a page)"
if [ "$per_page" -gt 100 ]; then
  fail "the backend took more than 100 minor page faults a page between sheets 10 and 100"
fi
# The peak: the pages the read-ahead may hold (three sheets, both sides)
# plus 64 MB.
peak=$(cat "$work/peak.200")
bound=$((6 * page_kb + 65536))
echo "backend peak resident memory: ${peak} kB (bound ${bound} kB)"
if [ "$peak" -gt "$bound" ]; then
  fail "the backend's peak resident memory is above the read-ahead's pages plus 64 MB"
fi
