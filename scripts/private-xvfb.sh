# Sourced by the scripts and script tests that need a private X server.
#
# start_private_xvfb WORK [SCREEN]: starts Xvfb on a display number it picks
# itself (-displayfd), not on the network, with one screen of SCREEN
# (1280x1024x24); a server that does not come up (another one took the
# display it tried at the same moment) is started again, up to five times.
# Sets xvfb_pid and xvfb_display (":N"); the server's messages go to
# WORK/xvfb.log.  Returns 1 when no server came up.
# stop_private_xvfb: ends the server started (if any).
start_private_xvfb() {
  local work=$1 screen=${2:-1280x1024x24} attempt number
  xvfb_pid="" xvfb_display=""
  for attempt in 1 2 3 4 5; do
    : >"$work/xvfb.display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" 3>"$work/xvfb.display" \
      >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
      [ -s "$work/xvfb.display" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    number=$(head -n1 "$work/xvfb.display")
    if [ -n "$number" ] && kill -0 "$xvfb_pid" 2>/dev/null && [ -S "/tmp/.X11-unix/X$number" ]; then
      xvfb_display=":$number"
      return 0
    fi
    stop_private_xvfb
  done
  return 1
}

stop_private_xvfb() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=""
}
