#!/bin/bash
# Writes the seed corpus of the jpeg_pieces fuzz target with libjpeg-turbo
# (jpeg_seeds.cpp).  Run from anywhere: fuzz/make_jpeg_seeds.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
${CXX:-c++} -std=c++17 -O1 -Wall -Wextra -I"$here/../tests" "$here/jpeg_seeds.cpp" -ljpeg -o "$tmp/jpeg_seeds"
mkdir -p "$here/corpus/jpeg_pieces"
"$tmp/jpeg_seeds" "$here/corpus/jpeg_pieces"
