# shellcheck shell=bash
# Sourced by the main command's tests (tools/scan-demo.sh) that run it for
# real.  It defines:
#
#   demo_checkout SRC TMP  a copy of SRC's scripts in TMP/repo, and a
#                          stand-in for dpkg-query first in PATH (TMP/bin):
#                          the packages are there, the build needed them
#   survivors              the processes that carry "$tag" in their
#                          environment: what a run left running (a process
#                          that has ended shows an empty environment)
#   end_survivors          kills them

demo_checkout() {
  mkdir -p "$2/repo/tools/lib" "$2/bin"
  cp "$1/tools/scan-demo.sh" "$2/repo/tools/"
  cp "$1/tools/lib/"* "$2/repo/tools/lib/"
  printf '#!/bin/sh\nprintf "install ok installed"\n' >"$2/bin/dpkg-query"
  chmod +x "$2/bin/dpkg-query"
  export PATH=$2/bin:$PATH
}

# shellcheck disable=SC2154 # the sourcing test sets $tag
survivors() {
  grep -lzxF "$tag" /proc/[0-9]*/environ 2>/dev/null | sed 's|^/proc/||; s|/environ$||' || true
}

end_survivors() {
  local pid
  for pid in $(survivors); do kill -KILL "$pid" 2>/dev/null || true; done
}
