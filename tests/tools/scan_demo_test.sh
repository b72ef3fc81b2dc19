#!/bin/bash
# The main command (tools/scan-demo.sh) with a stand-in for the scan
# (standin_relay.sh in the relay's place): where its pages go, how it
# answers an option without its value, which resolution and which kinds
# of page of its own sheets it names, and what it says about the images it
# is given (read by the real emulator, which takes no part in the
# stand-in's scan).  It runs a copy of the scripts in a
# temporary tree, so the repository's scans/ stays untouched, with a clock
# that stands still, so that every run starts in the same second.
#
# Usage: scan_demo_test.sh REPOSITORY EMULATOR
set -euo pipefail
src=$(realpath "$1")
emulator=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/repo
build=$tmp/build
mkdir -p "$root/tools/lib" "$build/bin" "$build/lib" "$tmp/clock" "$tmp/images"
cp "$src/tools/scan-demo.sh" "$root/tools/"
cp "$src/tools/lib/"* "$root/tools/lib/"
ln -s "$src/tests/tools/standin_relay.sh" "$build/bin/veltis_sane_relay"
real_date=$(command -v date)
cat >"$tmp/clock/date" <<END
#!/bin/sh
# Every reading of the clock gives one second; date -d works as ever.
case "\$*" in *-d*) exec "$real_date" "\$@" ;; esac
exec "$real_date" -d @1900000000 "\$@"
END
chmod +x "$tmp/clock/date"
# The packages are there (the build needed them): asking dpkg for each one
# would take most of the time of a run.
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$tmp/clock/dpkg-query"
chmod +x "$tmp/clock/dpkg-query"
export PATH=$tmp/clock:$PATH
# Two small bitmaps: two sheets, simplex, two pages a run.  At the 150 dpi
# the scans take they are the smallest sheet the scanner takes, 2 x 2 in.
for name in a b; do
  { printf 'P4\n300 300\n'; head -c 11400 /dev/zero; } >"$tmp/images/$name.pbm"
done

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
demo() {
  "$root/tools/scan-demo.sh" --build "$build" --emulator "$emulator" --images "$tmp/images" --sides simplex --format tiff "$@"
}
# The pages of a folder with their checksums, one a line.
pages() { (cd "$1" && find . -type f | sort | xargs -r cksum); }
folders() { find "$root/scans" -mindepth 1 -maxdepth 1 -type d | sort; }

# 1. Every option without its value: a message that names it and the usage,
#    exit code 2.  The options are those the usage text lists.
mapfile -t options < <(sed -n '/^# Usage/,/^set -euo/p' "$root/tools/scan-demo.sh" |
  grep -oE '(^#   |, )-{1,2}[A-Za-z]+ ' | sed 's/^#   //; s/^, //; s/ $//')
case " ${options[*]} " in *" --mode "*" --out "*) ;; *) fail "no options read from the usage text: ${options[*]}" ;; esac
# Each one at the end of the line, and followed at once by another option
# (long or short) with its value, so that the value is missing too.
followers=("--mode Gray" "-x 10")
for o in "${options[@]}"; do
  cases=("")
  for f in "${followers[@]}"; do
    if [ "${f%% *}" != "$o" ]; then cases+=("$f"); fi
  done
  for f in "${cases[@]}"; do
    rc=0
    # shellcheck disable=SC2086 # the follower is an option and its value
    if [ -z "$f" ]; then
      said=$("$root/tools/scan-demo.sh" --sheets 1 "$o" 2>&1) || rc=$?
    else
      said=$("$root/tools/scan-demo.sh" "$o" $f 2>&1) || rc=$?
    fi
    if [ "$rc" != 2 ] || ! grep -qF -- "$o needs a value" <<<"$said" || ! grep -q '^Usage:' <<<"$said" ||
       grep -q 'unbound variable\|unrecognized option\|unknown option' <<<"$said"; then
      fail "$o ${f:-at the end} without a value: exit code $rc, said: $(head -3 <<<"$said")"
    fi
  done
done

# 2. Runs in the same second without --out, one after the other and two at
#    the same time: a folder each, with its own pages; the first run's
#    pages are untouched by the later ones.  With --build and --emulator
#    nothing is built: the log of the checkout's last build stays as it was.
mkdir -p "$root/build"
echo "the last build's log" >"$root/build/demo.log"
demo >/dev/null || fail "first run failed"
mapfile -t made < <(folders)
[ ${#made[@]} = 1 ] || fail "the first run made ${#made[@]} folders"
first=${made[0]}
before=$(pages "$first")
[ "$(wc -l <<<"$before")" = 2 ] || fail "the first run wrote: $before"
rc_a=0 rc_b=0
demo >/dev/null 2>&1 &
a=$!
demo >/dev/null 2>&1 &
b=$!
wait "$a" || rc_a=$?
wait "$b" || rc_b=$?
[ "$rc_a$rc_b" = 00 ] || fail "runs at the same time ended with $rc_a and $rc_b"
mapfile -t made < <(folders)
[ ${#made[@]} = 3 ] || fail "three runs in one second made ${#made[@]} folders: ${made[*]}"
for f in "${made[@]}"; do
  [ "$(pages "$f" | wc -l)" = 2 ] || fail "$f holds: $(pages "$f")"
done
[ "$(pages "$first")" = "$before" ] || fail "a later run changed the first run's pages"
[ "$(cat "$root/build/demo.log")" = "the last build's log" ] ||
  fail "runs that built nothing changed the build log to: $(head -3 "$root/build/demo.log")"

# 3. --out with pages in it: refused, the pages kept.
rc=0
said=$(demo --out "$first" 2>&1 >/dev/null) || rc=$?
[ "$rc" = 2 ] || fail "--out with pages in it: exit code $rc"
grep -q "already holds pages" <<<"$said" || fail "--out with pages in it said: $said"
[ "$(pages "$first")" = "$before" ] || fail "a refused --out changed the pages in it"

# 4. Two runs at the same time into one new --out: one writes its pages
#    (and leaves no marker), the other is refused, nothing mixes.
rc_a=0 rc_b=0
demo --out "$tmp/shared" >/dev/null 2>&1 &
a=$!
demo --out "$tmp/shared" >/dev/null 2>&1 &
b=$!
wait "$a" || rc_a=$?
wait "$b" || rc_b=$?
case "$rc_a$rc_b" in 02 | 20) ;; *) fail "two runs into one --out ended with $rc_a and $rc_b" ;; esac
[ "$(ls -A "$tmp/shared" | tr '\n' ' ')" = "page-01.tif page-02.tif " ] ||
  fail "the shared --out holds: $(ls -A "$tmp/shared")"

# 5. The resolution the first line names is the one the scanner took (the
#    stand-in holds the nearest of 100, 150, 200, 240, 300, 400, 600 dpi),
#    with the one asked for beside it when they differ.
#    One image, one page a run: 2 x 2 in at the finest of them, 600 dpi;
#    the first and the last line count them in the singular.
mkdir "$tmp/one"
{ printf 'P4\n1200 1200\n'; head -c 180000 /dev/zero; } >"$tmp/one/a.pbm"
while read -r asked named; do
  said=$(demo --images "$tmp/one" --out "$tmp/dpi-$asked" --resolution "$asked" 2>&1) || fail "--resolution $asked failed: $said"
  first=$(grep '^== scanning' <<<"$said" || true)
  want="== scanning 1 sheet (1 image from $tmp/one): Color, $named, simplex"
  [ "$first" = "$want" ] || fail "--resolution $asked: the first line is: ${first:-missing}, not $want"
  grep -q "^== 1 page in $tmp/dpi-$asked (" <<<"$said" || fail "--resolution $asked: the last line is: $(tail -1 <<<"$said")"
done <<'END'
0 100 dpi (asked for 0)
1000 600 dpi (asked for 1000)
230 240 dpi (asked for 230)
150 150 dpi
END

# 6. What it says about the images: a file that is no image is named and
#    passed over before the scan; an image the emulator refuses, and a
#    folder that is not there, end the run before the scan (exit code 2)
#    with a reason the user can act on and nothing after it, no page
#    written, and the folders it made for --out (two levels) removed; an
#    --out folder that was there before stays.  The 12000 x 12000 image
#    is a header alone: its size is refused from the header, before its
#    missing pixels would be.  A 1 x 1 image at the 150 dpi taken is a
#    sheet smaller than the scanner takes.
#    Each row: folder, exit code, what standard error says (grep -E), then
#    its files as NAME=CONTENT, a printf format or jpeg:KIND, a 300 x 300
#    JPEG file of make_jpeg.py; no files: no folder at all.
bits='P4\n300\040300\n%011400d'
while IFS='|' read -r name want said files; do
  if [ -n "$files" ]; then mkdir "$tmp/$name"; fi
  for f in $files; do
    case ${f#*=} in
      jpeg:*) python3 "$src/tests/tools/make_jpeg.py" "${f#*=jpeg:}" 300 300 "$tmp/$name/${f%%=*}" ;;
      *)
        # shellcheck disable=SC2059 # the content is a printf format
        printf "${f#*=}" 0 >"$tmp/$name/${f%%=*}"
        ;;
    esac
  done
  rc=0
  out=$(demo --images "$tmp/$name" --out "$tmp/out-$name/pages" 2>"$tmp/err-$name") || rc=$?
  err=$(cat "$tmp/err-$name")
  [ "$rc" = "$want" ] || fail "$name: exit code $rc, said: $err"
  grep -qE "$said" <<<"$err" || fail "$name: standard error lacks /$said/: $err"
  if [ "$want" != 0 ]; then
    grep -q '^== scanning' <<<"$out" && fail "$name: scanned although refused: $out"
    grep -qE "no INIT reply|open of device|cannot read the scanner's options|scanning failed" <<<"$err" &&
      fail "$name: follow-on lines after the reason: $err"
    [ "$(grep -c . <<<"$err")" = 1 ] || fail "$name: more than the reason: $err"
    if [ -e "$tmp/out-$name" ]; then fail "$name: refused, yet left: $(find "$tmp/out-$name")"; fi
  elif ! grep -q "^== scanning 2 sheets (2 images from" <<<"$out"; then
    fail "$name: the first line is: $(head -1 <<<"$out")"
  fi
done <<END
png|0|^passing over $tmp/png/b.png: not a PNM or JPEG image|a.pbm=$bits b.png=\\211PNG\\r\\n\\032\\n c.pbm=$bits
huge|2|^scanner_emulator: $tmp/huge/big.pgm: 12000 x 12000 pixels, more than the 100 megapixels the emulator takes\$|a.pbm=$bits big.pgm=P5\\n12000\\04012000\\n255\\n
short|2|^scanner_emulator: $tmp/short/a.pgm: truncated PNM data\$|a.pgm=P5\\n8\\0404\\n255\\n%04d
tiny|2|^scanner_emulator: $tmp/tiny/a.pgm: 1 x 1 pixels at 150 dpi, a sheet of 0\.01 x 0\.01 in \(0\.2 x 0\.2 mm\), smaller than the smallest the scanner takes, 2 x 2 in \(50\.8 x 50\.8 mm\)\$|a.pgm=P5\\n1\\0401\\n255\\n%01d b.pbm=$bits
wide|2|^scanner_emulator: $tmp/wide/b.pgm: 16-bit samples are not taken \(maxval 65535\); save the image with 8-bit samples\$|a.pbm=$bits b.pgm=P5\\n300\\040300\\n65535\\n%0180000d
cmyk|2|^scanner_emulator: $tmp/cmyk/b.jpg: CMYK JPEG is not taken; save the image as RGB or grayscale\$|a.jpg=jpeg:gray b.jpg=jpeg:cmyk
cut|2|^scanner_emulator: $tmp/cut/b.jpg: the JPEG image ends early \(the file is cut short\)\$|a.jpg=jpeg:gray b.jpg=jpeg:cut
missing|2|^--images: no folder $tmp/missing\$|
END
mkdir "$tmp/there"
rc=0
demo --images "$tmp/tiny" --out "$tmp/there" >/dev/null 2>&1 || rc=$?
[ "$rc" = 2 ] || fail "an image refused, into an --out folder that was there: exit code $rc"
if [ ! -d "$tmp/there" ] || [ -n "$(ls -A "$tmp/there")" ]; then
  fail "a refused run changed an --out folder that was there: $(ls -A "$tmp/there" 2>&1)"
fi

# 7. --images naming a file: it says the file is not a folder (exit code 2).
rc=0
said=$(demo --images "$tmp/images/a.pbm" --out "$tmp/out-file" 2>&1 >/dev/null) || rc=$?
[ "$rc" = 2 ] || fail "--images naming a file: exit code $rc"
[ "$said" = "--images: $tmp/images/a.pbm is not a folder" ] || fail "--images naming a file said: $said"

# 8. Relative paths are taken from the folder the command runs from, not
#    from the checkout: run from a folder beside it, with the images, the
#    pages' folder, the build and the emulator named relative to it.
#    The checkout has an empty in/ of its own.
mkdir -p "$tmp/user/in" "$tmp/user/drv" "$root/in"
cp "$tmp/images/"* "$tmp/user/in/"
cp -r "$build/"* "$tmp/user/drv/"
ln -s "$emulator" "$tmp/user/emu"
rc=0
said=$(cd "$tmp/user" && ../repo/tools/scan-demo.sh --images in --out relout --build drv --emulator emu \
  --sides simplex --format tiff 2>&1) || rc=$?
[ "$rc" = 0 ] || fail "run from beside the checkout: exit code $rc, said: $said"
[ "$(ls -A "$tmp/user/relout" 2>&1 | tr '\n' ' ')" = "page-01.tif page-02.tif " ] ||
  fail "run from beside the checkout: its --out holds: $(ls -A "$tmp/user/relout" 2>&1)"
[ ! -e "$root/relout" ] || fail "run from beside the checkout: pages written into the checkout's relout/"
grep -q "^== 2 pages in $tmp/user/relout " <<<"$said" || fail "run from beside the checkout said: $said"

# 9. A pages' folder with a line end in its path (in --out's name, at its
#    end, or in the checkout's path for the default folder): the pages'
#    names come from the scan a line each, so it is refused before
#    anything is made or scanned, in one line, exit code 2.  Each row: the
#    checkout, --out (- for none), what must not be there after, all from
#    $tmp, where it runs; \n stands for a line end.
mkdir -p "$tmp/"$'check\nout'
cp -r "$root/tools" "$tmp/"$'check\nout/'
while IFS='|' read -r checkout pages gone; do
  checkout=${checkout//'\n'/$'\n'} pages=${pages//'\n'/$'\n'}
  args=()
  if [ "$pages" != - ]; then args=(--out "$pages"); fi
  rc=0
  said=$(cd "$tmp" && "$checkout/tools/scan-demo.sh" --build "$build" --emulator "$emulator" --images "$tmp/images" \
    --sides simplex --format tiff "${args[@]}" 2>&1) || rc=$?
  run=$(printf '%q ' "$checkout" "${args[@]}")
  [ "$rc" = 2 ] || fail "$run: exit code $rc, said: $said"
  if [ "$(wc -l <<<"$said")" != 1 ] || ! grep -q 'line end' <<<"$said"; then fail "$run said: $said"; fi
  for f in $gone; do
    f=${f//'\n'/$'\n'}
    if [ -e "$tmp/$f" ]; then fail "$run: refused, yet made $(printf '%q' "$f")"; fi
  done
done <<END
$root|out\nnl|out\nnl out
$root|end\n|end\n end
$tmp/check\nout|-|check\nout/scans
END

# 10. Its own emulated sheets: the first line names the kinds of page the
#     sheets loaded give on the sides scanned.  The sheets, repeating from
#     the fifth: a document on both sides; a photo with a blank back; a
#     document with a photo on the back; a blank front with a document on
#     the back.  Each row: sheets, sides, the kinds named.
while read -r sheets sides kinds; do
  said=$("$root/tools/scan-demo.sh" --build "$build" --emulator "$emulator" --sheets "$sheets" --sides "$sides" \
    --format tiff --out "$tmp/kinds-$sheets-$sides" 2>&1) || fail "--sheets $sheets --sides $sides failed: $said"
  first=$(grep '^== scanning' <<<"$said" || true)
  want="== scanning $sheets sheet$([ "$sheets" = 1 ] || echo s) ($kinds): Color, 150 dpi, $sides"
  [ "$first" = "$want" ] || fail "--sheets $sheets --sides $sides: the first line is: ${first:-missing}, not $want"
done <<'END'
1 duplex document-like pages
1 simplex document-like pages
3 simplex document-like and photo-like pages
2 duplex document-like, photo-like and blank pages
4 simplex document-like, photo-like and blank pages
END

if [ "$failures" != 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "scan-demo: folders and options as expected"
