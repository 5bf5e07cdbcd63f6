#!/usr/bin/env bash
# The desktop window against the smallest Qt Quick Controls window, side by side on one virtual
# display: time from start to the first frame, resident memory, and frames and CPU while idle.
# Usage: bench/window_bench.sh [build folder] [idle seconds] [rounds]   (the bench preset's build)
set -euo pipefail
build="${1:-build/bench}"
idle="${2:-30}"
rounds="${3:-1}"
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" APPDATA="$work/appdata"
export XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
cleanup() {
  # The window's agent copy runs detached; it is known by this run's APPDATA.
  for environ in /proc/[0-9]*/environ; do
    if grep -qz "^APPDATA=$work/appdata\$" "$environ" 2>/dev/null; then
      pid="${environ#/proc/}"; kill "${pid%/environ}" 2>/dev/null || true
    fi
  done
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

for round in $(seq "$rounds"); do
  echo "== round $round: minimal Qt Quick Controls window"
  "$build/bench/window_bench" --idle "$idle" "$build/bench/minimal_quick_window"
  echo "== round $round: quillarno window (its start includes the 350 ms head start of the agent copy)"
  "$build/bench/window_bench" --idle "$idle" "$build/tessaran_control"
done
