#!/bin/sh
# check_exports.sh <binary> <expected list>: the defined dynamic symbols of
# the binary, minus the sanitizer runtime's own, must equal the list.
set -eu
bin=$1
expected=$2
# Symbols carrying a system library's version tag are copy relocations of
# that library's data (std::nothrow, stdout ...), not exports of ours.
actual=$(nm -D --defined-only "$bin" | awk '{print $NF}' \
  | grep -v -E '@@?(GLIBC|GLIBCXX|CXXABI|GCC)_' \
  | grep -v -E '^(__odr_asan[._]|__asan_|__ubsan_|__tsan_|__sanitizer_|_init$|_fini$|_edata$|_end$|__bss_start$|_IO_stdin_used$|__data_start$|data_start$|_start$|__libc_csu_|main$)' \
  | sed 's/@.*//' | sort -u)
want=$(grep -v '^#' "$expected" | sed '/^$/d' | sort -u)
if [ "$actual" != "$want" ]; then
  echo "exports of $bin differ from $expected"
  echo "--- expected"; echo "$want"
  echo "--- actual"; echo "$actual"
  exit 1
fi
