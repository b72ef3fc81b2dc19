# Shared by the scripts that scan with scanimage through the SANE relay
# (tools/scan-demo.sh, tools/e2e-memory.sh).  Source it; it defines:
#
#   scan_stack_gap BUILD      prints what BUILD still lacks to scan pages
#                             (nothing when it can)
#   write_sane_config DIR     a private SANE configuration: the net backend
#                             only, the loopback host only
#   relay_scanimage BUILD EMULATOR CONFIG [RELAY OPTIONS] -- [SCANIMAGE ARGS] -- [EMULATOR ARGS]
#                             runs scanimage against BUILD's veltis_backend
#                             and the emulator, through the relay in a
#                             private network namespace

SCAN_MODEL=${SCAN_MODEL:-Tamor-60}
SCAN_DEVICE_NAME=veltis
SCAN_DEVICE="net:127.0.0.1:${SCAN_DEVICE_NAME}"

scan_stack_gap() {
  local build=$1
  if ! command -v scanimage >/dev/null; then
    echo "scanimage is not installed (Debian package sane-utils)"; return
  fi
  local bin
  for bin in bin/veltis_backend bin/veltis_sane_relay lib/PmxCore.so lib/QorVSLinux.so; do
    if [ ! -e "$build/$bin" ]; then echo "$build/$bin is not built"; return; fi
  done
  if ! nm -D --defined-only "$build/lib/QorVSLinux.so" | grep -q ' CreateVS$'; then
    echo "the device library does not export CreateVS yet (virtual scanner not built)"; return
  fi
  local symbols cls
  symbols=$(nm -C --defined-only "$build/vs/libvs_core.a" 2>/dev/null || true)
  for cls in CBatchScan:: CIPSequence:: CEndSequence::; do
    if ! grep -qF "$cls" <<<"$symbols"; then
      echo "the scan engine is not built yet (no $cls in the device library)"; return
    fi
  done
}

write_sane_config() {
  mkdir -p "$1"
  echo net > "$1/dll.conf"
  # SANE_CONFIG_DIR is set without a trailing colon, so the system's
  # configuration is never read.
  printf 'connect_timeout = 30\n127.0.0.1\n' > "$1/net.conf"
}

relay_scanimage() {
  local build=$1 emulator=$2 config=$3
  shift 3
  local relay_opts=() scan_args=() emu_args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do relay_opts+=("$1"); shift; done
  shift || true
  while [ $# -gt 0 ] && [ "$1" != -- ]; do scan_args+=("$1"); shift; done
  shift || true
  emu_args=("$@")
  "$build/bin/veltis_sane_relay" --private-network --host-fallback \
    --workdir "$build/lib" --device-name "$SCAN_DEVICE_NAME" --model "$SCAN_MODEL" \
    "${relay_opts[@]}" \
    --run env SANE_CONFIG_DIR="$config" scanimage -d "$SCAN_DEVICE" "${scan_args[@]}" -- \
    "$emulator" "${emu_args[@]}" --model "$SCAN_MODEL" --launch "$build/bin/veltis_backend"
}
