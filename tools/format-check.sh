#!/bin/bash
# Fails when a C or C++ file of the repository is not formatted as
# .clang-format says, and lists those files.  Format one with
#   clang-format -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed (Debian package clang-format)" >&2
  exit 1
fi
total=$(git ls-files '*.c' '*.cpp' '*.h' | wc -l)
mapfile -t unformatted < <(git ls-files -z '*.c' '*.cpp' '*.h' |
  xargs -0 -P "$(nproc)" -n 8 sh -c \
    'for f; do clang-format --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh |
  sort)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not formatted (clang-format -i FILE):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "all $total C and C++ files are formatted"
