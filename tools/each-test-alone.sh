#!/bin/bash
# Runs every test of every GoogleTest program of a build alone, each in a
# process of its own (--gtest_filter=Suite.Test, once), so that a test that
# passes only after the tests before it shows up:
#   tools/each-test-alone.sh BUILD [REGEX]
# The programs are those the test command runs (ctest in BUILD), each test
# in the working folder and with the environment ctest gives it; REGEX
# (an extended regular expression) keeps only the tests whose "program Suite.Test" matches.  JOBS
# sets how many tests run at once (default 4), TEST_TIMEOUT the seconds a
# test may take (default 600).  The output of a failing test is kept in
# BUILD/each-test-alone/; the exit code is 1 when any test failed.
set -euo pipefail
BUILD=${1:?usage: $0 BUILD [REGEX]}
FILTER=${2:-}
BUILD=$(cd "$BUILD" && pwd)
JOBS=${JOBS:-4}
TEST_TIMEOUT=${TEST_TIMEOUT:-600}
OUT="$BUILD/each-test-alone"
rm -rf "$OUT"
mkdir -p "$OUT"

# One line per GoogleTest program: working folder, program, then the
# environment ctest sets for it (NAME=VALUE words), tab-separated.
(cd "$BUILD" && ctest --show-only=json-v1) | python3 -c '
import json, sys
build = sys.argv[1]
seen = set()
for test in json.load(sys.stdin).get("tests", []):
    cmd = test.get("command") or []
    if test.get("name", "").endswith(".cannot_be_listed"):
        print(test["name"], file=sys.stderr)
        continue
    if len(cmd) < 2 or not cmd[1].startswith("--gtest_filter="):
        continue
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = props.get("ENVIRONMENT", [])
    key = (cmd[0], props.get("WORKING_DIRECTORY") or build, tuple(env))
    if key in seen:
        continue
    seen.add(key)
    print("\t".join([key[1], cmd[0]] + list(env)))
' "$BUILD" >"$OUT/programs" 2>"$OUT/unlisted"
# A program ctest could not list (not built, or broken) fails the run.
while read -r test; do
  echo "FAILED to list ${test%.cannot_be_listed}" >&2
  echo "${test%.cannot_be_listed} (cannot be listed)" >>"$OUT/failed"
done <"$OUT/unlisted"

# One line per test: the program's line, then the test's filter.
: >"$OUT/tests"
while IFS=$'\t' read -r -a prog; do
  exe=${prog[1]}
  base=$(basename "$exe")
  if ! listed=$(cd "${prog[0]}" && "$exe" --gtest_list_tests 2>&1); then
    echo "FAILED to list $exe: $listed" >&2
    echo "$exe --gtest_list_tests" >>"$OUT/failed"
    continue
  fi
  suite=""
  while IFS= read -r line; do
    if [[ $line =~ ^([^\ #]+)\.(\ .*)?$ ]]; then
      suite=${BASH_REMATCH[1]}
    elif [[ $line =~ ^\ \ ([^\ #]+) ]]; then
      name="$suite.${BASH_REMATCH[1]}"
      if [ -z "$FILTER" ] || [[ "$base $name" =~ $FILTER ]]; then
        (IFS=$'\t'; echo "${prog[*]}"$'\t'"--gtest_filter=$name") >>"$OUT/tests"
      fi
    fi
  done <<<"$listed"
done <"$OUT/programs"

run_one() {
  local line=$1 out=$2 timeout=$3
  local -a f
  IFS=$'\t' read -r -a f <<<"$line"
  local dir=${f[0]} exe=${f[1]} filter=${f[-1]}
  local env=("${f[@]:2:${#f[@]}-3}")
  local name
  name="$(basename "$exe").${filter#--gtest_filter=}"
  local log="$out/${name//\//_}.log"
  if (cd "$dir" && env "${env[@]}" timeout "$timeout" "$exe" "$filter") >"$log" 2>&1; then
    rm -f "$log"
  else
    echo "FAILED $(basename "$exe") ${filter#--gtest_filter=} (log: $log)"
    echo "$(basename "$exe") ${filter#--gtest_filter=}" >>"$out/failed"
  fi
}
export -f run_one

count=$(wc -l <"$OUT/tests")
echo "running $count tests alone, $JOBS at a time"
# shellcheck disable=SC2016
tr '\n' '\0' <"$OUT/tests" | xargs -0 -r -P "$JOBS" -I{} bash -c 'run_one "$1" "$2" "$3"' _ {} "$OUT" "$TEST_TIMEOUT"

if [ -s "$OUT/failed" ]; then
  echo "$(wc -l <"$OUT/failed") of $count failed alone:"
  sort "$OUT/failed"
  exit 1
fi
echo "all $count passed alone"
