# Shared by the top-level scripts (tools/scan-demo.sh, tools/test-all.sh).
# Source it from the repository's root; it defines:
#
#   VELTIS_PACKAGES           what building the driver, the emulator and the
#                             tests needs, and scanimage
#   VELTIS_TEST_PACKAGES      what the tests add: the other SANE client the
#                             end-to-end tests scan with (python3-sane)
#   VELTIS_BENCH_PACKAGES     what the benchmarks add (their peer libraries)
#   VELTIS_FORMAT_PACKAGES    what the format check (tools/format-check.sh) needs
#   refuse_simulation_marker  exits when /tmp/simulation.log exists and would
#                             be honoured (ours, see the function)
#   install_packages PKG...   installs those of PKG not installed yet
#   use_ccache                exports the compiler cache's settings

VELTIS_PACKAGES=(cmake ninja-build g++ ccache libgtest-dev libgmock-dev libjpeg62-turbo-dev
                 binutils python3 sane-utils)
VELTIS_TEST_PACKAGES=(python3-sane)
VELTIS_BENCH_PACKAGES=(libbenchmark-dev libleptonica-dev libopencv-imgproc-dev libjpeg-turbo-progs)
VELTIS_FORMAT_PACKAGES=(clang-format)

# The device library honours the marker only when it is ours (see the
# README's troubleshooting section): a regular file, not a link, one link,
# owned by this user or root, not writable by group or others.  Only such a
# marker would turn the scans into simulation; another is ignored by the
# driver and only noted here.
refuse_simulation_marker() {
  local marker=/tmp/simulation.log owner mode links
  [ -e "$marker" ] || [ -L "$marker" ] || return 0
  if [ -f "$marker" ] && [ ! -L "$marker" ] &&
     read -r owner mode links < <(stat -c '%u %a %h' "$marker") &&
     { [ "$owner" = "$(id -u)" ] || [ "$owner" = 0 ]; } &&
     (( (8#$mode & 8#022) == 0 && links == 1 )); then
    echo "error: $marker exists; it switches the device library into simulation" >&2
    echo "       and every scan would give false results. Remove it and run again." >&2
    exit 1
  fi
  echo "note: $marker is not ours; the driver ignores it" >&2
}

install_packages() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "== installing ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" != 0 ]; then sudo=sudo; fi
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

use_ccache() {
  export CCACHE_BASEDIR=$PWD
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/veltis-ccache}
  export CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
}
