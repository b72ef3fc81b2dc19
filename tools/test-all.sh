#!/bin/bash
# Builds and runs every test on a fresh Debian machine:
#   1. installs the build tools and libraries, checks the C and C++ formatting,
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build of everything, all tests,
#   3. ThreadSanitizer build of the threaded tests only,
#   4. the shipped configuration (optimised, no sanitizers, no test seam),
#      installed as `cmake --install` ships it: the symbol-table check of the
#      installed binaries, the main command (tools/scan-demo.sh) scanning two
#      sheets with it, the benchmarks once, briefly (figures only, never a
#      gate), the end-to-end memory check (the backend's resident memory
#      over a 110-sheet batch through scanimage) and a 100-sheet duplex batch
#      whose pages are checked one by one (under ASan the batch is short).
# Each phase prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

source tools/lib/setup.sh
refuse_simulation_marker

phase_start=$(date +%s)
phase_name="start"
phase() {
  local now; now=$(date +%s)
  echo "=== ${phase_name} took $(( now - phase_start ))s; next: $*"
  phase_start=$now
  phase_name=$*
}

phase "installing packages"
install_packages "${VELTIS_PACKAGES[@]}" "${VELTIS_TEST_PACKAGES[@]}" "${VELTIS_BENCH_PACKAGES[@]}" \
  "${VELTIS_FORMAT_PACKAGES[@]}"

phase "format check"
./tools/format-check.sh

use_ccache
JOBS=$(nproc)
# Many tests wait on pipes and child processes: run a few more than cores.
TEST_JOBS=$((JOBS + 2))
COMMON=(-G Ninja -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Tests reach the fixed paths through the test seam; what ships has none.
TESTED=("${COMMON[@]}" -DVELTIS_TEST_SEAM=ON -DVELTIS_BUILD_TESTS=ON)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

phase "configure + build (ASan/UBSan)"
cmake -S . -B build/ci-asan "${TESTED[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DVELTIS_SANITIZE=address,undefined >/dev/null
cmake --build build/ci-asan -j "$JOBS"
phase "tests (ASan/UBSan)"
(cd build/ci-asan && ctest -j "$TEST_JOBS" --output-on-failure)

phase "configure + build threaded tests (TSan)"
cmake -S . -B build/ci-tsan "${TESTED[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DVELTIS_SANITIZE=thread >/dev/null
cmake --build build/ci-tsan -j "$JOBS" --target threaded_tests
phase "threaded tests (TSan)"
(cd build/ci-tsan && ctest -j "$TEST_JOBS" -L threaded --output-on-failure)

phase "configure + build + install (shipped configuration, benchmarks)"
cmake -S . -B build/ci-release "${COMMON[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DVELTIS_TEST_SEAM=OFF -DVELTIS_BUILD_TESTS=OFF -DVELTIS_BUILD_BENCH=ON >/dev/null
cmake --build build/ci-release -j "$JOBS"
shipped=$ROOT/build/ci-release/shipped
rm -rf build/ci-release/scan-demo
rm -rf "$shipped"
cmake --install build/ci-release --prefix "$shipped" >/dev/null
phase "export check (shipped configuration)"
tests/exports/check_exports.sh "$shipped/bin/veltis_backend" tests/exports/veltis_backend.exports
for lib in PmxCore QorVSLinux; do
  tests/exports/check_exports.sh "$shipped/lib/$lib.so" "tests/exports/$lib.exports"
done
echo "the installed binaries export what their lists name"
phase "main command, two sheets (shipped configuration)"
./tools/scan-demo.sh --sheets 2 --build build/ci-release \
  --emulator build/ci-asan/bin/scanner_emulator --out build/ci-release/scan-demo
phase "benchmarks (figures only)"
for b in build/ci-release/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "--- $(basename "$b")"
  "$b" --benchmark_min_time=0.05 || echo "(benchmark $(basename "$b") failed; figures only)"
done
echo "--- e2e-throughput"
./bench/e2e-throughput.sh build/ci-release 20 ||
  echo "(end-to-end throughput failed; figures only)"
phase "end-to-end memory check (optimised)"
./tools/e2e-memory.sh build/ci-release build/ci-asan/bin/scanner_emulator
phase "100-sheet duplex batch through scanimage (optimised)"
VELTIS_E2E_BUILD=$ROOT/build/ci-release VELTIS_E2E_SHEETS=100 \
  build/ci-asan/tests/sane_relay/e2e/sane_relay_e2e_tests \
  --gtest_filter='ScanimageThroughRelay.LongDuplexBatchDeliversEveryPageOnceInOrder'
phase "done"
