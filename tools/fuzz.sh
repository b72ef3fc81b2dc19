#!/bin/bash
# Builds one fuzz target of fuzz/ with clang and libFuzzer (and ASan/UBSan)
# and runs it:
#   tools/fuzz.sh                     lists the targets
#   tools/fuzz.sh TARGET [SECONDS]    fuzzes TARGET for SECONDS (default 60)
# The run starts from the target's seed corpus (fuzz/corpus/TARGET, only
# read); inputs it finds go to build/fuzz/found/TARGET, and an input that
# breaks the target is saved in fuzz/crashers/TARGET, where the test
# command's replay picks it up once it is committed.  Extra libFuzzer
# options may follow in FUZZ_OPTIONS (e.g. FUZZ_OPTIONS="-jobs=4"); FUZZ_JOBS
# sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

targets=$(sed -n 's/^qor_fuzz_target(\([a-z_0-9]*\).*/\1/p' fuzz/CMakeLists.txt)
if [ $# -lt 1 ]; then
  echo "usage: $0 TARGET [SECONDS]; targets:" $targets >&2
  exit 2
fi
TARGET=$1
SECONDS_TO_RUN=${2:-60}
if ! grep -qx "$TARGET" <<<"$targets"; then
  echo "error: no fuzz target '$TARGET'; targets:" $targets >&2
  exit 2
fi

# clang and what the build needs, installed when missing.
PACKAGES=(clang cmake ninja-build libgtest-dev libgmock-dev libjpeg62-turbo-dev)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ! command -v clang++ >/dev/null && [ ${#missing[@]} -eq 0 ]; then missing=(clang); fi
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

export CCACHE_BASEDIR=$ROOT
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/veltis-ccache}
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
BUILD=build/fuzz
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DVELTIS_TEST_SEAM=ON -DVELTIS_BUILD_TESTS=ON -DVELTIS_FUZZ=ON \
  -DVELTIS_SANITIZE=address,undefined "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD" -j "${FUZZ_JOBS:-$(nproc)}" --target "fuzz_$TARGET"

# Absolute paths, so that reports name files wherever they are read.
found="$ROOT/$BUILD/found/$TARGET"
crashers="$ROOT/fuzz/crashers/$TARGET"
mkdir -p "$found" "$crashers"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# shellcheck disable=SC2086
exec "$ROOT/$BUILD/fuzz/fuzz_$TARGET" -max_total_time="$SECONDS_TO_RUN" -print_final_stats=1 \
  -artifact_prefix="$crashers/" ${FUZZ_OPTIONS:-} "$found" "$ROOT/fuzz/corpus/$TARGET"
