#!/bin/bash
# What the main command (tools/scan-demo.sh) says while it builds: it runs
# in a copy of the scripts beside a small CMake project of its own (real
# CMake and Ninja, a few steps that each write a file) that makes the
# targets the command builds: the relay is the scan's stand-in
# (standin_relay.sh), the emulator the real one.
#
# - The first run says that the first time takes a few minutes, and how far
#   each build is, in steps done of its steps: plain lines in a pipe, the
#   last one all steps done.
# - A run with nothing to build says nothing of building.
# - A run with something to build again shows the steps, without the
#   first-time line; on a terminal on one line that updates.  It names
#   only what has steps to do, each as its build starts, in the order
#   they are built.
# - Stopped while it builds (SIGTERM, SIGHUP, SIGINT), it ends at once with
#   one line of its own, that no page was kept, and nothing of the build
#   runs on.
# - A first build stopped in its configure step is still the first build
#   at the next run, which says so.
#
# Usage: scan_demo_build_test.sh REPOSITORY EMULATOR
set -euo pipefail
src=$(realpath "$1")
emulator=$(realpath "$2")
tmp=$(mktemp -d)
# The processes of a run carry this variable.
tag="SCAN_DEMO_BUILD_TEST=$tmp"
source "$src/tests/tools/demo_fixture.sh"
# Whether a step of this test's build is waiting.
waiting() {
  local pid
  for pid in $(survivors); do
    if [ "$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")" = "sleep 600 " ]; then return 0; fi
  done
  return 1
}
# Whether a step is waiting within 30 s.
comes_to_wait() {
  local i
  for ((i = 0; i < 600; i++)); do
    if waiting; then return 0; fi
    sleep 0.05
  done
  return 1
}
trap 'end_survivors; rm -rf "$tmp"' EXIT
demo_checkout "$src" "$tmp"
root=$tmp/repo
mkdir -p "$tmp/images"
{ printf 'P4\n300 300\n'; head -c 11400 /dev/zero; } >"$tmp/images/a.pbm"

# The project: every step writes its file from source.txt, one after the
# other; while the file "slow" is there, the third step waits (until it is
# stopped) before it does, the steps before it done.  Its sources are found
# by a glob that ninja checks again at every build, as the driver's tests
# are.
touch "$root/source.txt"
cat >"$root/step.sh" <<'END'
#!/bin/sh
if [ "$1" = step-3 ] && [ -e "$(dirname "$0")/slow" ]; then sleep 600; fi
cp "$(dirname "$0")/source.txt" "$1"
END
# What it makes as the relay and the emulator (copies, so that each is
# newer than what it was made from).
printf '#!/bin/sh\nexec %q "$@"\n' "$src/tests/tools/standin_relay.sh" >"$root/relay"
printf '#!/bin/sh\nexec %q "$@"\n' "$emulator" >"$root/emulator"
chmod +x "$root/relay" "$root/emulator"
cat >"$root/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.13)
project(standin NONE)
file(GLOB sources CONFIGURE_DEPENDS \${CMAKE_SOURCE_DIR}/*.txt)
set(made)
foreach(n RANGE 1 4)
  add_custom_command(OUTPUT step-\${n} COMMAND sh \${CMAKE_SOURCE_DIR}/step.sh step-\${n} DEPENDS \${sources} \${made})
  list(APPEND made step-\${n})
endforeach()
add_custom_command(OUTPUT \${CMAKE_BINARY_DIR}/bin/veltis_sane_relay COMMAND \${CMAKE_COMMAND} -E make_directory bin lib
                   COMMAND cp \${CMAKE_SOURCE_DIR}/relay bin/veltis_sane_relay
                   DEPENDS \${made})
add_custom_command(OUTPUT \${CMAKE_BINARY_DIR}/bin/scanner_emulator COMMAND \${CMAKE_COMMAND} -E make_directory bin
                   COMMAND cp \${CMAKE_SOURCE_DIR}/emulator bin/scanner_emulator
                   DEPENDS step-1)
foreach(t veltis_backend PmxCore QorVSLinux)
  add_custom_target(\${t} DEPENDS \${made})
endforeach()
add_custom_target(veltis_sane_relay DEPENDS \${CMAKE_BINARY_DIR}/bin/veltis_sane_relay)
add_custom_target(scanner_emulator DEPENDS \${CMAKE_BINARY_DIR}/bin/scanner_emulator)
END

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
demo() {
  env "$tag" "$root/tools/scan-demo.sh" --images "$tmp/images" --sides simplex --format tiff "$@"
}
progress='^   the (driver|emulator): [0-9]+/[0-9]+ steps$'
first_time="== building the driver and the emulator (the first time takes a few minutes; log: $root/build/demo.log)"

# 1. The first run, its output in a pipe.
said=$(demo --out "$tmp/out-1" 2>&1) || fail "the first run failed: $said"
grep -qxF "$first_time" <<<"$said" || fail "the first run lacks the first-time line: $said"
for what in driver emulator; do
  steps=$(grep -E "$progress" <<<"$said" | grep " the $what: " || true)
  [ -n "$steps" ] || fail "the first run shows no steps of the $what: $said"
  read -r finished total < <(tail -1 <<<"$steps" | sed -E 's|.*: ([0-9]+)/([0-9]+) steps|\1 \2|')
  [ "${finished:-0}" = "${total:-}" ] || fail "the $what's last steps line is not all done: $steps"
done
if [[ $said == *$'\r'* ]]; then fail "the first run wrote carriage returns into a pipe"; fi

# 2. Nothing to build: nothing said of building.
said=$(demo --out "$tmp/out-2" 2>&1) || fail "the second run failed: $said"
if grep -qE 'building|first time|steps' <<<"$said"; then fail "nothing to build, yet it said: $said"; fi

# 3. Something to build again: the steps, no first-time line.
echo again >"$root/source.txt"
said=$(demo --out "$tmp/out-3" 2>&1) || fail "the third run failed: $said"
grep -qF "first time" <<<"$said" && fail "a later build says the first time takes minutes: $said"
grep -qE "$progress" <<<"$said" || fail "a later build shows no steps: $said"

# 4. The same on a terminal: one line that updates, steps after carriage
#    returns, ending with all done.
echo once more >"$root/source.txt"
said=$(script -qec "$(printf '%q ' env "$tag" "$root/tools/scan-demo.sh" --images "$tmp/images" --sides simplex \
  --format tiff --out "$tmp/out-4")" /dev/null 2>&1) || fail "the run on a terminal failed: $said"
# (The terminal ends each line with a carriage return and a line end.)
line=$(grep -a ' the driver: ' <<<"$said" | head -1 || true)
[ "$(grep -o 'steps' <<<"$line" | wc -l)" -ge 2 ] ||
  fail "on a terminal the driver's steps are not on one line: $(od -c <<<"$line" | head -5)"

# 4b. Only one of the two with steps to do: the line says that one alone,
#     the first time with the first-time note.  Both, the emulator's first
#     build after a first build stopped once the driver's was configured:
#     each named as its build starts, in the order they are built.  Each
#     row: what is removed from the checkout's build folder (comma-
#     separated), the lines (separated by " | ").
while read -r removed said; do
  IFS=, read -r -a paths <<<"$removed"
  for path in "${paths[@]}"; do rm -rf "${root:?}/build/$path"; done
  said=${said//ROOT/$root}
  out=$(demo --out "$tmp/out-${removed//[\/,]/-}" 2>&1) || fail "with $removed removed, the run failed: $out"
  building=$(grep '^== building' <<<"$out" | sed -z 's/\n$//; s/\n/ | /g' || true)
  [ "$building" = "$said" ] || fail "with $removed removed, the run said: ${building:-nothing of building}, not $said"
done <<'END'
demo/bin/veltis_sane_relay == building the driver (log: ROOT/build/demo.log)
demo-emulator/bin/scanner_emulator == building the emulator (log: ROOT/build/demo.log)
demo-emulator == building the emulator (the first time takes a few minutes; log: ROOT/build/demo.log)
demo/bin/veltis_sane_relay,demo-emulator == building the driver (log: ROOT/build/demo.log) | == building the emulator (the first time takes a few minutes; log: ROOT/build/demo.log)
END

# 5. Stopped while it builds: exit code 128 + the signal, one line, nothing
#    left running.  Without --out its own folder goes; with --out that
#    folder stays, and the line names it.  On a terminal (tty) the line is
#    a line of its own, not the end of the steps' line.
touch "$root/slow"
while read -r signal out where want; do
  # Every step to do again: the first two are done before the stop.
  echo "slow, $signal $where" >"$root/source.txt"
  args=()
  if [ "$out" != - ]; then args=(--out "$tmp/$out"); fi
  run=("$root/tools/scan-demo.sh" --images "$tmp/images" --sides simplex --format tiff "${args[@]}")
  if [ "$where" = tty ]; then
    # The command's own process is the one stopped, not the terminal's.
    rm -f "$tmp/pid"
    # shellcheck disable=SC2016 # the inner shell expands them
    script -qec "$(printf '%q ' sh -c 'echo $$ >"$0"; exec "$@"' "$tmp/pid" env "$tag" "${run[@]}")" /dev/null \
      >"$tmp/log" 2>&1 &
  else
    # A command started in the background ignores SIGINT unless told not to.
    env --default-signal=INT "$tag" "${run[@]}" >"$tmp/log" 2>&1 &
  fi
  script=$!
  comes_to_wait || fail "SIG$signal: the build never reached its slow step: $(cat "$tmp/log")"
  if [ "$where" = tty ]; then kill -s "$signal" "$(cat "$tmp/pid")"; else kill -s "$signal" "$script"; fi
  # At once: within 20 s, not once the step is done.
  for ((i = 0; i < 200; i++)); do
    if ! kill -0 "$script" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if kill -0 "$script" 2>/dev/null; then
    fail "SIG$signal while building: still running 20 s later"
    end_survivors
  fi
  rc=0
  wait "$script" || rc=$?
  [ "$rc" = $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal while building: exit code $rc"
  want=${want//TMP/$tmp}
  # (A terminal ends each line with a carriage return and a line end.)
  if [ "$(grep -c '^stopped' "$tmp/log")" != 1 ] || [ "$(tail -1 "$tmp/log" | tr -d '\r')" != "$want" ]; then
    fail "SIG$signal while building ($where): the output ends: $(tail -3 "$tmp/log" | cat -v)"
  fi
  left=$(survivors | tr '\n' ' ')
  [ -z "$left" ] || fail "SIG$signal while building: still running: $(
    for pid in $left; do tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-80; echo; done)"
  end_survivors
  [ -z "$(ls -A "$root/scans" 2>/dev/null)" ] || fail "SIG$signal while building: left in scans/: $(ls -A "$root/scans")"
done <<'END'
TERM - pipe stopped: no page kept
HUP out-hup pipe stopped: no page kept in TMP/out-hup
INT - pipe stopped: no page kept
TERM - tty stopped: no page kept
END

# 6. A first build stopped in its configure step, once that has written
#    the build file: the next run is still the first build, and says so.
#    In place of cmake a program that runs it, then waits (until it is
#    stopped) while the file "slowconf" is there.
rm -rf "$root/build/demo" "$root/build/demo-emulator" "$root/slow"
mkdir -p "$tmp/conf"
printf '#!/bin/sh
%q "$@" || exit
if [ -e %q ]; then exec sleep 600; fi
' "$(command -v cmake)" "$root/slowconf" \
  >"$tmp/conf/cmake"
chmod +x "$tmp/conf/cmake"
touch "$root/slowconf"
PATH=$tmp/conf:$PATH env --default-signal=INT "$tag" "$root/tools/scan-demo.sh" --images "$tmp/images" \
  --sides simplex --format tiff --out "$tmp/out-conf-1" >"$tmp/log" 2>&1 &
script=$!
comes_to_wait || fail "the configure step never waited: $(cat "$tmp/log")"
[ -f "$root/build/demo/build.ninja" ] || fail "the stopped configure step wrote no build file"
kill -s INT "$script"
wait "$script" || true
end_survivors
rm "$root/slowconf"
said=$(PATH=$tmp/conf:$PATH demo --out "$tmp/out-conf-2" 2>&1) || fail "the run after the stopped configure failed: $said"
building=$(grep '^== building' <<<"$said" || true)
[ "$building" = "$first_time" ] ||
  fail "after a stopped configure step, the run said: ${building:-nothing of building}, not $first_time"

if [ "$failures" != 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "scan-demo build: steps shown, first-time line on the first build only, a stop says what it kept"
