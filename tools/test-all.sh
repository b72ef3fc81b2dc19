#!/bin/bash
# Builds and runs every test on a fresh Debian machine:
#   1. installs the build tools and libraries,
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build of everything, all tests,
#   3. ThreadSanitizer build of the threaded tests only,
#   4. optimised build without sanitizers: benchmarks once, briefly (figures
#      only, never a gate), and the end-to-end memory check (the backend's
#      resident memory over a 101-sheet batch through scanimage).
# Each phase prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

if [ -e /tmp/simulation.log ]; then
  echo "error: /tmp/simulation.log exists; it switches the device library into simulation" >&2
  echo "       and every scanner test would give false results. Remove it and run again." >&2
  exit 1
fi

phase_start=$(date +%s)
phase_name="start"
phase() {
  local now; now=$(date +%s)
  echo "=== ${phase_name} took $(( now - phase_start ))s; next: $*"
  phase_start=$now
  phase_name=$*
}

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
phase "installing packages"
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  cmake ninja-build g++ ccache libgtest-dev libgmock-dev libbenchmark-dev \
  libjpeg62-turbo-dev binutils python3 sane-utils \
  libleptonica-dev libopencv-imgproc-dev libjpeg-turbo-progs >/dev/null

export CCACHE_BASEDIR=$ROOT
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/veltis-ccache}
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
JOBS=$(nproc)
# Many tests wait on pipes and child processes: run a few more than cores.
TEST_JOBS=$((JOBS + 2))
COMMON=(-G Ninja -DVELTIS_TEST_SEAM=ON -DCMAKE_C_COMPILER_LAUNCHER=ccache
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

phase "configure + build (ASan/UBSan)"
cmake -S . -B build/ci-asan "${COMMON[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DVELTIS_SANITIZE=address,undefined -DVELTIS_BUILD_TESTS=ON >/dev/null
cmake --build build/ci-asan -j "$JOBS"
phase "tests (ASan/UBSan)"
(cd build/ci-asan && ctest -j "$TEST_JOBS" --output-on-failure)

phase "configure + build threaded tests (TSan)"
cmake -S . -B build/ci-tsan "${COMMON[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DVELTIS_SANITIZE=thread -DVELTIS_BUILD_TESTS=ON >/dev/null
cmake --build build/ci-tsan -j "$JOBS" --target threaded_tests
phase "threaded tests (TSan)"
(cd build/ci-tsan && ctest -j "$TEST_JOBS" -L threaded --output-on-failure)

phase "configure + build (optimised, benchmarks)"
cmake -S . -B build/ci-release "${COMMON[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DVELTIS_BUILD_BENCH=ON >/dev/null
cmake --build build/ci-release -j "$JOBS"
phase "benchmarks (figures only)"
for b in build/ci-release/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "--- $(basename "$b")"
  "$b" --benchmark_min_time=0.05 || echo "(benchmark $(basename "$b") failed; figures only)"
done
echo "--- e2e-throughput"
./bench/e2e-throughput.sh build/ci-release build/ci-asan/bin/scanner_emulator 10 ||
  echo "(end-to-end throughput failed; figures only)"
phase "end-to-end memory check (optimised)"
./tools/e2e-memory.sh build/ci-release build/ci-asan/bin/scanner_emulator
phase "done"
