#!/usr/bin/env bash
# Runs a window test on a desktop of its own: a virtual X display of 1366x768 (the smallest
# screen the windows are made for) with the openbox window manager, which frames and places
# windows as a user's desktop does.
#   on-desktop.sh TEST-EXECUTABLE [ARGS...]
set -uo pipefail
xvfb=${XVFB:-Xvfb}
wm=${WINDOW_MANAGER:-openbox}
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
# A free display number: Xvfb writes the one it took (-displayfd).
exec 3>"$tmp/display"
"$xvfb" -displayfd 3 -screen 0 1366x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$tmp/display")
export QT_QPA_PLATFORM=xcb HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
# The window manager says when it has taken over the display.
"$wm" --sm-disable --startup "touch $tmp/wm-ready" >"$tmp/wm.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -e "$tmp/wm-ready" ] && break; sleep 0.05; done
[ -e "$tmp/wm-ready" ] || { echo "$wm did not start" >&2; cat "$tmp/wm.log" >&2; exit 1; }
"$@"
