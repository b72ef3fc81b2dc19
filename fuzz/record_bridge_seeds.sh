#!/bin/bash
# Records the seed corpus of the vs_bridge_scan fuzz target: the replies
# of the scanner emulator's link server to the target's own session, whole
# and cut after a quarter and after half of it.  Needs a test build that
# holds the replay program:
#   fuzz/record_bridge_seeds.sh build/asan
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: $0 BUILD_DIR}
program="$build/fuzz/replay_vs_bridge_scan"
corpus="$here/corpus/vs_bridge_scan"
mkdir -p "$corpus"
VELTIS_FUZZ_RECORD="$corpus/scan" "$program"
size=$(stat -c %s "$corpus/scan")
head -c $((size / 4)) "$corpus/scan" > "$corpus/scan_quarter"
head -c $((size / 2)) "$corpus/scan" > "$corpus/scan_half"
