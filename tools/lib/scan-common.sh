# Shared by the scripts that scan with scanimage through the SANE relay
# (tools/scan-demo.sh, tools/e2e-memory.sh).  Source it; it defines:
#
#   write_sane_config DIR     a private SANE configuration: the net backend
#                             only, the loopback host only
#   relay_scanimage BUILD EMULATOR CONFIG [RELAY OPTIONS] -- [SCANIMAGE ARGS] -- [EMULATOR ARGS]
#                             runs scanimage against BUILD's veltis_backend
#                             and the emulator, through the relay in a
#                             private network namespace; it ends with
#                             RELAY_NO_NETWORK when the machine gives neither
#                             a private network nor the SANE port
#   relay_command BUILD EMULATOR CONFIG [RELAY OPTIONS] -- [SCANIMAGE ARGS] -- [EMULATOR ARGS]
#                             the same command, put in the array
#                             RELAY_COMMAND: run in the background, its
#                             process is the relay itself
#   stop_relay PID            stops the relay run in the background as PID:
#                             it stops everything it started (scanimage,
#                             the emulator, the backend) and waits for them;
#                             so does this for the relay

SCAN_MODEL=${SCAN_MODEL:-Tamor-60}
SCAN_DEVICE_NAME=veltis
SCAN_DEVICE="net:127.0.0.1:${SCAN_DEVICE_NAME}"
RELAY_NO_NETWORK=77

write_sane_config() {
  mkdir -p "$1"
  echo net > "$1/dll.conf"
  # SANE_CONFIG_DIR is set without a trailing colon, so the system's
  # configuration is never read.
  printf 'connect_timeout = 30\n127.0.0.1\n' > "$1/net.conf"
}

RELAY_COMMAND=()
relay_command() {
  local build=$1 emulator=$2 config=$3
  shift 3
  local relay_opts=() scan_args=() emu_args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do relay_opts+=("$1"); shift; done
  shift || true
  while [ $# -gt 0 ] && [ "$1" != -- ]; do scan_args+=("$1"); shift; done
  shift || true
  emu_args=("$@")
  RELAY_COMMAND=("$build/bin/veltis_sane_relay" --private-network --host-fallback
    --workdir "$build/lib" --device-name "$SCAN_DEVICE_NAME" --model "$SCAN_MODEL"
    "${relay_opts[@]}"
    --run env SANE_CONFIG_DIR="$config" scanimage -d "$SCAN_DEVICE" "${scan_args[@]}" --
    "$emulator" "${emu_args[@]}" --model "$SCAN_MODEL" --launch "$build/bin/veltis_backend")
}

stop_relay() {
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

relay_scanimage() {
  relay_command "$@"
  "${RELAY_COMMAND[@]}"
}
