#!/bin/bash
# What the main command (tools/scan-demo.sh) says when its scan fails, run
# as a user runs it, through the relay and the backend of this build, with
# an emulator that plays a fault: given as --emulator, a small program
# that runs the real emulator with the fault.  Its output ends with three
# lines of its own and nothing of scanimage's or the relay's: the page the
# scan stopped at and what happened, in words; the pages kept and where;
# the sheet to feed again, the first without all its pages (scanimage ends
# its batch at the first error; in duplex a sheet gives two pages).  The
# pages kept are the complete pages before it; with none, the folder it
# made for them is gone.  When the scanner cannot be opened, or the scan
# cannot start, no sheet was fed: its three lines say so, with no sheet to
# feed again, after the driver's own reason, and the advice follows the
# cause (the scanner, its cable, or the driver's libraries).
#
# Usage: scan_demo_fault_test.sh REPOSITORY BUILD EMULATOR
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

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Each row: the emulator's fault, sides, sheets, pages kept, where the scan
# stopped, what it says happened (grep -E), the sheet to feed again.
#   - A jam at sheet 2 and the link lost at sheet 2's front (the third
#     image READ): two pages kept.
#   - A damaged back of sheet 2: the back is lost, sheet 2 fed again.
#   - A jam at the first sheet: nothing kept.
#   - The feeder found empty at sheet 2 in simplex (scanimage ends well).
row=0
# wrap_emulator FAULT [FROM]: the emulator that plays FAULT (none when
# empty), as
# $tmp/emulator-$row; with FROM 2 only from its second launch by the relay
# on (the first is the command's scanimage -A, the second its scan).
wrap_emulator() {
  local fault_args
  read -r -a fault_args <<<"$1"
  {
    printf '#!/bin/sh\n'
    if [ "${2:-1}" = 2 ]; then
      printf 'case " $* " in *" --launch "*)\n'
      printf '  if [ ! -e %q ]; then : >%q; exec %q "$@"; fi ;;\nesac\n' \
        "$tmp/launched-$row" "$tmp/launched-$row" "$emulator"
    fi
    printf 'exec %q' "$emulator"
    if [ ${#fault_args[@]} -gt 0 ]; then printf ' %q' "${fault_args[@]}"; fi
    printf ' "$@"\n'
  } >"$tmp/emulator-$row"
  chmod +x "$tmp/emulator-$row"
}
# run_demo SIDES SHEETS: the main command, gray at 100 dpi, with the row's
# emulator; its output in $tmp/stdout and $tmp/stderr, its exit code in rc,
# its folder for the pages $out.
run_demo() {
  out=$tmp/out-$row
  rc=0
  "$root/tools/scan-demo.sh" --build "$build" --emulator "$tmp/emulator-$row" --out "$out" --sides "$1" \
    --sheets "$2" --mode Gray --resolution 100 >"$tmp/stdout" 2>"$tmp/stderr" || rc=$?
}
while IFS='|' read -r fault sides sheets kept stopped said again; do
  row=$((row + 1))
  wrap_emulator "$fault"
  run_demo "$sides" "$sheets"
  run="$fault, $sheets sheets $sides"
  [ "$rc" = 1 ] || fail "$run: exit code $rc"
  mapfile -t lines <"$tmp/stderr"
  if [ ${#lines[@]} != 3 ]; then fail "$run: standard error is not three lines: $(cat "$tmp/stderr")"; fi
  case ${lines[0]:-} in
    "scanning stopped at page $stopped: "*) ;;
    *) fail "$run: the first line is not the page it stopped at, $stopped: ${lines[0]:-}" ;;
  esac
  grep -qE -- "$said" <<<"${lines[0]:-}" || fail "$run: /$said/ not said: ${lines[0]:-}"
  case $kept in
    0) want="no page kept" ;;
    1) want="1 page kept in $out" ;;
    *) want="$kept pages kept in $out" ;;
  esac
  [ "${lines[1]:-}" = "$want" ] || fail "$run: the second line is not '$want': ${lines[1]:-}"
  case ${lines[2]:-} in
    "to go on, feed again from sheet $again: "*) ;;
    *) fail "$run: the third line does not feed again from sheet $again: ${lines[2]:-}" ;;
  esac
  if grep -qE '^(scanimage: |sane_relay)|Scanning|Scanned|Batch terminated|graylevel' "$tmp/stdout" "$tmp/stderr"; then
    fail "$run: scanimage's or the relay's own lines: $(cat "$tmp/stdout" "$tmp/stderr")"
  fi
  want=""
  for ((p = 1; p <= kept; p++)); do want+=$(printf 'page-%02d.png ' "$p"); done
  if [ "$kept" = 0 ]; then
    [ ! -e "$out" ] || fail "$run: no page kept, yet its folder holds: $(ls -A "$out")"
  else
    got=$(ls -A "$out" | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "$run: the folder holds $got, not $want"
  fi
done <<'END'
--fault jam@2|duplex|2|2|3 of 4 (the front of sheet 2)|feeder jammed|2
--link close@0x28/0x00^3*1|duplex|2|2|3 of 4 (the front of sheet 2)|link to the scanner was lost|2
--damage truncate@2:back|duplex|2|3|4 of 4 (the back of sheet 2)|did not come whole|2
--fault jam@1|duplex|1|0|1 of 2 (the front of sheet 1)|feeder jammed|1
--fault nopaper@2|simplex|2|1|2 of 2 (sheet 2)|feeder empty|2
END

# No sheet fed: the scanner's open failing, or the scan's start.  Its three
# lines say what failed and that no sheet was fed, with no sheet to feed
# again, after the backend's own reason; the advice follows the cause.
#   - Every vendor-page INQUIRY (the scanner's description of itself)
#     answered with noise, at the command's scanimage -A (launch 1) or at
#     its scan (launch 2, scanimage -A having gone well): the open fails.
#   - The same from the fifth on, the reads the scan's start makes (the
#     open makes them before), the mode page from its second read on (the
#     open reads it once), or the link closed at the start's read: the
#     start fails before any sheet moves, the sheets stay in the feeder.
#   - A build whose lib folder holds a copy of one of the driver's
#     libraries with a hard link beside it, and no other copy to load (an
#     empty root for the fixed folder): the copy is passed over and the
#     open fails, the driver's libraries to check, not the scanner.
# Each row: the emulator's fault (- none), the launch it plays from, sides,
# sheets, the library with a hard link beside it (- none), the first of
# the three lines and the start of the third (grep -E, the words below
# put in; LIB stands for the build's lib folder).
opened="the scanner could not be opened"
io="an input/output error"
unfed="; no sheet was fed$"
scanner_on="^to go on, check that the scanner is on and connected, then run "
in_feeder="^to go on, leave the sheets in the feeder, check the scanner"
library="^$opened: a library of the driver's could not be loaded or used \\($io\\)$unfed"
passed_over="^to go on, check the driver's libraries, not the scanner: LIB/"
# The fixed folders under a root of the test's own (the test build's seam),
# with no driver installed in them.
noroot=$tmp/no-driver-installed
for dir in tmp usr/local/etc usr/local/lib etc/qor/qordriver opt/Orvane/lib/veltis; do mkdir -p "$noroot/$dir"; done
ln -s /proc "$noroot/proc"
while IFS='|' read -r fault from sides sheets linked said advice; do
  row=$((row + 1))
  run_build=$build test_root=""
  if [ "$linked" != - ]; then
    # The build's programs, and copies of its libraries of their own.
    run_build=$tmp/build-$row
    mkdir -p "$run_build/bin" "$run_build/lib" "$tmp/aside-$row"
    ln -s "$build/bin/veltis_backend" "$build/bin/veltis_sane_relay" "$run_build/bin/"
    cp "$build/lib/PmxCore.so" "$build/lib/QorVSLinux.so" "$run_build/lib/"
    ln "$run_build/lib/$linked" "$tmp/aside-$row/$linked"
    test_root=$noroot
  fi
  advice=${advice//LIB/$run_build/lib}
  if [ "$fault" = - ]; then wrap_emulator ""; else wrap_emulator "$fault" "$from"; fi
  if [ -n "$test_root" ]; then
    build=$run_build VELTIS_TEST_ROOT=$test_root run_demo "$sides" "$sheets"
  else
    run_demo "$sides" "$sheets"
  fi
  run="$fault from launch $from, $sheets sheets $sides, $linked linked"
  [ "$rc" = 1 ] || fail "$run: exit code $rc"
  # The step it failed in: the scan is announced once scanimage -A is done.
  if [ "$from" = 2 ] && ! grep -q '^== scanning ' "$tmp/stdout"; then fail "$run: the scan did not start"; fi
  if [ "$from" = 1 ] && grep -q '^== scanning ' "$tmp/stdout"; then fail "$run: the scan started"; fi
  mapfile -t lines <"$tmp/stderr"
  count=${#lines[@]}
  if [ "$count" -lt 4 ]; then fail "$run: standard error is not the backend's reason and three lines: $(cat "$tmp/stderr")"; fi
  grep -qE -- "$said" <<<"${lines[count - 3]:-}" || fail "$run: the first of the three lines is not /$said/: ${lines[count - 3]:-}"
  [ "${lines[count - 2]:-}" = "no page kept" ] || fail "$run: the second line is not 'no page kept': ${lines[count - 2]:-}"
  grep -qE -- "$advice" <<<"${lines[count - 1]:-}" || fail "$run: the third line is not /$advice/: ${lines[count - 1]:-}"
  if grep -qiE 'feed again|back in front|sheets? after|stopped at page' "$tmp/stderr"; then
    fail "$run: sheets to put back, though none was fed: $(cat "$tmp/stderr")"
  fi
  printf '%s\n' "${lines[@]:0:count-3}" | grep -qE '^(veltis_backend|PmxCore): ' ||
    fail "$run: the driver's reason is not shown before the three lines: $(cat "$tmp/stderr")"
  if grep -qE '^(scanimage: |sane_relay)|Scanning|Scanned|Batch terminated|cannot read the scanner' "$tmp/stdout" "$tmp/stderr"; then
    fail "$run: scanimage's or the relay's own lines: $(cat "$tmp/stdout" "$tmp/stderr")"
  fi
  [ ! -e "$out" ] || fail "$run: no page kept, yet its folder is left: $(ls -A "$out")"
done <<END
--reply garbage@0x12/0xF0^1*0|1|duplex|2|-|^$opened: $io$unfed|$scanner_on
--reply garbage@0x12/0xF0^1*0|2|duplex|2|-|^$opened: $io$unfed|$scanner_on
--reply garbage@0x12/0xF0^1*0|2|simplex|1|-|^$opened: $io$unfed|$scanner_on
--reply garbage@0x12/0xF0^5*0|2|duplex|2|-|^the scan could not start: $io$unfed|$in_feeder \(
--reply garbage@0x1A^3*0|2|simplex|3|-|^the scan could not start: $io$unfed|$in_feeder \(
--link close@0x12/0xF0^5*1|2|duplex|2|-|^the scan could not start: the link to the scanner was lost .*$unfed|$in_feeder's cable and connection, then
-|1|simplex|1|QorVSLinux.so|$library|${passed_over}QorVSLinux\.so was passed over \(has other hard links\)
-|1|simplex|1|PmxCore.so|$library|${passed_over}PmxCore\.so was passed over \(has other hard links\)
END

if [ "$failures" != 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "scan-demo faults: told in words, the pages kept and the sheet to feed again, or none fed and why"
