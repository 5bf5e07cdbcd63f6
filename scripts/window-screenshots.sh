#!/usr/bin/env bash
# Screenshots of the desktop window on a virtual display: the frame in the light and the dark
# theme, the agent pages 0 to 4 in both, and the light frame with the approval dialog of a phone
# that asks to pair. The pairing page shows its code only where the PC has a network adapter with
# an address; run it as root in a network of its own with one, for example:
#   unshare -n sh -c 'ip link set lo up; ip link add tq0 type veth peer name tq1;
#     ip addr add 10.77.0.2/24 dev tq0; ip link set tq1 up; ip link set tq0 up;
#     scripts/window-screenshots.sh'
# Usage: scripts/window-screenshots.sh [build folder] [output folder]
set -euo pipefail
build="$(cd "${1:-build/debug}" && pwd)"
out="${2:-docs}"
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/virtual-display.sh"
export ASAN_OPTIONS=detect_leaks=0

shot() { import -window root -crop 1360x820+40+30 +repage "$out/$1.png"; echo "$out/$1.png"; }
# The sidebar's items for the pages 0 to 4, in window coordinates (the window sits at 40,30).
page_names=(overview apps collections pairing settings)
page_rows=(142 192 242 292 342)

for theme in light dark; do
  mkdir -p "$XDG_CONFIG_HOME/quillarno"
  printf '[General]\nappearanceMode=%s\n' "$theme" >"$XDG_CONFIG_HOME/quillarno/quillarno.conf"
  "$build/tessaran_control" 2>"$work/window.err" &
  window=$!
  id=""
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name '^quillarno$' 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.2
  done
  [ -n "$id" ] || { cat "$work/window.err" >&2; exit 1; }
  sleep "${SETTLE_SECONDS:-8}"  # start-up reaches its status line
  shot "window-$theme"
  for i in "${!page_names[@]}"; do
    xdotool mousemove --sync 130 $((30 + page_rows[i])) click 1
    sleep 1
    shot "page-${page_names[i]}-$theme"
  done
  xdotool mousemove --sync 130 $((30 + page_rows[0])) click 1
  sleep 1
  xdotool windowfocus --sync "$id"
  if [ "$theme" = light ]; then
    offer=$("$build/tessaran_remote" host --show-offer --address 127.0.0.1)
    "$build/tessaran_remote" pair "$offer" --name "Pixel 8" --model "Google Pixel 8" \
      >"$work/pair.out" 2>&1 &
    phone=$!
    sleep 6  # the window's next poll opens the dialog
    xdotool type --delay 50 "12"
    shot "window-$theme-approval"
    xdotool key Escape  # deny
    kill "$phone" 2>/dev/null || true
  fi
  kill "$window" 2>/dev/null || true
  wait "$window" || true
done
