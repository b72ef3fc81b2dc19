#!/bin/bash
# Fails when a C or C++ file of the repository is not formatted as
# .clang-format says, and lists those files.  Format one with
#   clang-format -i FILE
# clang-format checks files in batches: starting it costs far more than
# checking a file, so one process a file made this check take a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed (Debian package clang-format)" >&2
  exit 1
fi
total=$(git ls-files '*.c' '*.cpp' '*.h' | wc -l)
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
git ls-files -z '*.c' '*.cpp' '*.h' |
  xargs -0 -P "$(nproc)" -n 100 clang-format --style=file --dry-run --Werror 2>"$report" >/dev/null || status=$?
# Each finding begins "FILE:LINE:COLUMN: error: ...".
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' "$report" | sort -u)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not formatted (clang-format -i FILE):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
if [ "$status" != 0 ]; then
  echo "clang-format failed:" >&2
  cat "$report" >&2
  exit 1
fi
echo "all $total C and C++ files are formatted"
