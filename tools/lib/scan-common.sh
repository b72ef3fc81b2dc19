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
#   scan_trouble ERR RC       what ended a scan of scanimage's through the
#                             relay, in words, from its standard error ERR
#                             and its exit code RC: the status the driver
#                             told, and how the backend ended when that
#                             was not as it should (a lost link); empty
#                             when neither says anything
#   scan_open_trouble ERR     when scanimage could not open the scanner
#                             (its "open of device ... failed: ..." line
#                             in ERR), what happened in words: the status
#                             it told, and how the backend ended when that
#                             was not as it should; empty when the open
#                             did not fail
#   scan_start_trouble ERR RC when the backend told in ERR that the scan
#                             could not start (its start failed before the
#                             batch ran, so before any sheet was fed), what
#                             happened in words, as scan_open_trouble
#                             tells it; empty when it did not say so
#   scan_library_trouble ERR  when the driver's binaries told in ERR that a
#                             library of the driver's could not be loaded
#                             or used, the first line that says so (a copy
#                             in the working folder passed over comes
#                             first), without the program's name; empty
#                             when none did
#   scan_untold ERR           the lines of ERR that are neither scanimage's
#                             progress nor told by scan_trouble,
#                             scan_open_trouble or scan_start_trouble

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

# The SANE statuses: code, scanimage's words for it (libsane's,
# untranslated), a short name and what it means to the person at the
# scanner.  The backend tells the driver's codes as a cancel, busy, an
# invalid argument, a jam (every feed fault the scanner stops on: a jam,
# a double feed, a skewed or stapled sheet), out of documents, cover
# open, an input/output error (every fault of the scanner, of the link or
# of a page's data) or out of memory.
SCAN_STATUS_WORDS=(
  "1|Operation not supported|an unsupported request|the backend does not support a request of scanimage's"
  "2|Operation was canceled|a cancel|the scan was cancelled"
  "3|Device busy|busy|the scanner is busy (another program may be scanning with it)"
  "4|Invalid argument|an invalid argument|the driver refused a request as invalid (invalid argument)"
  "6|Document feeder jammed|a feeder jam|the feeder jammed or misfed a sheet (a paper jam, two sheets at once, a skewed or stapled sheet); clear the paper path"
  "7|Document feeder out of documents|out of documents|the scanner found its feeder empty (out of documents)"
  "8|Scanner cover is open|cover open|the scanner's cover is open; close it"
  "9|Error during device I/O|an input/output error|a page's data did not come whole from the scanner, or the scanner told a fault (input/output error)"
  "10|Out of memory|out of memory|the driver ran out of memory"
  "11|Access to resource has been denied|access denied|access to the scanner was denied"
)
# The backend's end as the relay reports it for a session that did not end
# well ("sane_relay: session 1: ...; 2 page(s); backend exit code 2").  A
# backend that has lost its link to the scanner ends with exit code 2 once
# it has told its client.
SCAN_LINK_LOST_END="exit code 2"

scan_trouble() {
  local err=$1 rc=$2 said status="" words="" entry code text name meaning
  said=$(sed -n 's/^scanimage: sane_\(start\|read\): //p' "$err" | tail -1)
  for entry in "${SCAN_STATUS_WORDS[@]}"; do
    IFS='|' read -r code text name meaning <<<"$entry"
    # A status scanimage did not name is told by its exit code, which is
    # the status of the call that failed.
    if [ "$said" = "$text" ] || { [ -z "$said" ] && [ "$rc" = "$code" ] && [ "$code" != 1 ]; }; then
      status=$name words=$meaning
    fi
  done
  if [ -n "$said" ] && [ -z "$status" ]; then words="scanimage said: $said"; fi
  scan_with_end "$err" "$status" "$words"
}

# scanimage names the device and the status when sane_open fails: "scanimage:
# open of device net:127.0.0.1:veltis failed: Error during device I/O".
# No sheet has moved then: the status is told by its short name
# (SCAN_STATUS_WORDS's meanings speak of a scan under way).
SCAN_OPEN_FAILED='^scanimage: open of device .* failed: '
scan_open_trouble() {
  local said
  said=$(sed -n "s/${SCAN_OPEN_FAILED}//p" "$1" | tail -1)
  if [ -z "$said" ]; then return 0; fi
  scan_unfed_words "$1" "$said" ""
}

# The backend's line when a start failed before its batch ran, so before
# the scanner drew a sheet: "veltis_backend: the scan could not start (I/O
# error, PmxStartScanA error 17); no sheet was fed", or, the link lost
# then, "veltis_backend: the link to the scanner was lost at the start of
# a scan (PmxStartScanA error 27); no sheet was fed; check ...".
SCAN_START_LINK_LOST='^veltis_backend: the link to the scanner was lost at the start of a scan \(.*\); no sheet was fed'
SCAN_START_FAILED="^veltis_backend: the scan could not start \\(.*\\); no sheet was fed|${SCAN_START_LINK_LOST}"
scan_start_trouble() {
  if ! grep -qE -- "$SCAN_START_FAILED" "$1"; then return 0; fi
  scan_unfed_words "$1" "$(sed -n 's/^scanimage: sane_start: //p' "$1" | tail -1)" "$2"
}

# scan_unfed_words ERR SAID RC: a call that failed before any sheet moved,
# in words: the status scanimage SAID (or, when it named none, its exit
# code RC) by its short name, as SCAN_STATUS_WORDS's meanings speak of a
# scan under way, with how the backend ended.
scan_unfed_words() {
  local err=$1 said=$2 rc=$3 status="" words="" entry code text name meaning
  if [ -n "$said" ]; then words="scanimage said: $said"; fi
  for entry in "${SCAN_STATUS_WORDS[@]}"; do
    IFS='|' read -r code text name meaning <<<"$entry"
    if [ "$said" = "$text" ] || { [ -z "$said" ] && [ "$rc" = "$code" ] && [ "$code" != 1 ]; }; then
      status=$name words=$name
    fi
  done
  scan_with_end "$err" "$status" "$words"
}

# What the backend and the driver API library say when a library of the
# driver's could not be loaded or used: a copy in the working folder
# passed over and why ("library ./QorVSLinux.so in the working folder
# passed over: has other hard links"), the file tried in its place or
# alone, a device library whose entries did not bind, or none loaded for
# the model.
SCAN_LIBRARY_TROUBLE='^(veltis_backend|PmxCore): ((library .* in the working folder passed over|(in its place, )?cannot load .*|cannot use the device library): |no device library could be loaded )'
scan_library_trouble() {
  local line
  line=$(grep -m 1 -E -- "$SCAN_LIBRARY_TROUBLE" "$1") || true
  if [ -n "$line" ]; then echo "${line#*: }"; fi
}

# scan_with_end ERR STATUS WORDS: WORDS, said of the status named STATUS
# (empty when none was), with how the backend ended when the relay
# reported in ERR that it did not end well.
scan_with_end() {
  local err=$1 status=$2 words=$3 end
  end=$(sed -n 's/^sane_relay: session [0-9]*: .*; backend //p' "$err" | tail -1)
  case $end in
    "") ;;
    "$SCAN_LINK_LOST_END")
      words="the link to the scanner was lost (the backend ended with $end${status:+ after telling $status})" ;;
    "killed by signal "*) words="the backend crashed (${end})${words:+; before that, $words}" ;;
    *) words="${words:+$words; }the backend ended badly ($end)" ;;
  esac
  echo "$words"
}

scan_untold() {
  grep -v -E -e '^Scanning (infinity|-?[0-9]+) pages?, ' -e '^Scanning page [0-9]+$' -e '^Scanned page [0-9]+\.' \
    -e '^Batch terminated, ' -e '^scanimage: (scanning image|acquiring|min/max|read [0-9]+ bytes|sane_(start|read): )' \
    -e '^sane_relay: (the backend ended \(|session [0-9]+: )' -e "$SCAN_OPEN_FAILED" "$1" || true
}
