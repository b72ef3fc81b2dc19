#!/bin/bash
# A stand-in for veltis_sane_relay that plays the whole scan for the main
# command's test: it takes the relay's command line (scanimage's arguments,
# then the emulator's) and, as scanimage's batch mode would, writes one
# small gray TIFF page for each side in the feeder, announces each page's
# size on standard error (as -v does) and prints each file name (as
# --batch-print does).  Each page's pixels are random, so a page written
# over another one shows.
#
# With scanimage's -A it lists the options instead, as a scanner that offers
# the resolutions below: one asked for off the list holds the nearest one.
set -euo pipefail
batch="" sheets=1 sides=1 list_options="" resolution=150
offered=(100 150 200 240 300 400 600)
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    --batch=*) batch=${args[i]#--batch=} ;;
    --sheets) sheets=${args[i + 1]} ;;
    --ScanMode) if [ "${args[i + 1]}" = Duplex ]; then sides=2; fi ;;
    --resolution) resolution=${args[i + 1]} ;;
    -A) list_options=yes ;;
  esac
done
if [ -n "$list_options" ]; then
  held=${offered[0]}
  for dpi in "${offered[@]}"; do
    d=$((dpi - resolution)) e=$((held - resolution))
    if [ $((d * d)) -lt $((e * e)) ]; then held=$dpi; fi
  done
  echo
  echo "All options specific to device \`net:127.0.0.1:veltis':"
  echo "    --mode Gray|Color [Color]"
  echo "        Selects the scan mode."
  echo "    --resolution $(IFS='|'; echo "${offered[*]}")dpi [$held]"
  echo "        Scan resolution"
  exit 0
fi
if [ -z "$batch" ]; then echo "standin_relay: no --batch=PATTERN" >&2; exit 2; fi

# Little-endian 16- and 32-bit words.
# shellcheck disable=SC2059 # the format is the byte's octal escape
byte() { printf "\\$(printf %03o "$(($1 & 255))")"; }
le16() { byte "$1"; byte "$(($1 >> 8))"; }
le32() { le16 "$(($1 & 65535))"; le16 "$(($1 >> 16))"; }
# One directory entry: tag, type (3 short, 4 long), one value.
entry() { le16 "$1"; le16 "$2"; le32 1; if [ "$2" = 3 ]; then le16 "$3"; le16 0; else le32 "$3"; fi; }
width=8 height=4
pixels=$((width * height))
data=$((8 + 2 + 6 * 12 + 4)) # the header, then the directory of six entries
for ((n = 1; n <= sheets * sides; n++)); do
  echo "scanimage: scanning image of size ${width}x${height} pixels at 8 bits/pixel" >&2
  # shellcheck disable=SC2059 # the pattern is scanimage's batch pattern
  name=$(printf "$batch" "$n")
  {
    printf 'II*\0'
    le32 8
    le16 6
    entry 256 3 "$width"
    entry 257 3 "$height"
    entry 258 3 8       # bits per sample
    entry 262 3 1       # black is zero
    entry 273 4 "$data" # where the pixels start
    entry 279 4 "$pixels"
    le32 0
    head -c "$pixels" /dev/urandom
  } >"$name"
  echo "$name"
done
