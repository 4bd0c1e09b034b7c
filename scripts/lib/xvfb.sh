# SPDX-License-Identifier: BSD-2-Clause
# shellcheck shell=bash
# A private Xvfb for the scripts that show real windows (the dialog stages, the Windows stage,
# the screenshots). Source it, then:
#   xvfb_start SCREEN FIRST LAST [LOG]
# starts Xvfb with one screen of SCREEN (e.g. 1024x768x24) on the first free display number
# from FIRST to LAST, waits until it answers, exports DISPLAY and sets xvfb_pid and
# xvfb_display. LOG takes the server's output (default /dev/null). Fails with a message when no
# display in the range gives a working server.
#   xvfb_stop [PID]        ends one server (default: the last started) and waits for it
#   xvfb_stop_all          ends every server started here
# Sourcing sets xvfb_stop_all as the EXIT trap; a script with an EXIT trap of its own calls
# xvfb_stop_all from it, after whatever still talks to the servers has ended.

xvfb_pid=
xvfb_display=
xvfb_pids=()

xvfb_start() {
  local screen=$1 first=$2 last=$3 log=${4:-/dev/null}
  local n pid owner
  for ((n = first; n <= last; n++)); do
    # A lock or socket of that number: another server has it (or had it and did not clean up).
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 "$screen" -nolisten tcp -noreset >"$log" 2>&1 &
    pid=$!
    xvfb_pids+=("$pid")
    for _ in $(seq 1 100); do
      # The answer counts only when the lock names our server: another one that took the same
      # number a moment earlier answers too, and ours then ends.
      if DISPLAY=":$n" timeout 2 xdotool getdisplaygeometry >/dev/null 2>&1 &&
        read -r owner 2>/dev/null <"/tmp/.X$n-lock" && [[ $owner == "$pid" ]]; then
        xvfb_pid=$pid
        xvfb_display=":$n"
        export DISPLAY=$xvfb_display
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    xvfb_stop "$pid"
  done
  echo "cannot start Xvfb on any display from :$first to :$last" >&2
  [[ $log == /dev/null ]] || cat "$log" >&2
  return 1
}

xvfb_stop() {
  local pid=${1:-$xvfb_pid} p kept=()
  [[ -n $pid ]] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for p in "${xvfb_pids[@]}"; do [[ $p == "$pid" ]] || kept+=("$p"); done
  xvfb_pids=("${kept[@]}")
  [[ $pid == "$xvfb_pid" ]] && xvfb_pid='' xvfb_display=''
  return 0
}

xvfb_stop_all() {
  local p
  for p in "${xvfb_pids[@]}"; do xvfb_stop "$p"; done
}

trap xvfb_stop_all EXIT
