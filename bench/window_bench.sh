#!/usr/bin/env bash
# The desktop window against the smallest Qt Quick Controls window, side by side on one virtual
# display: time from start to the first frame, resident memory, and frames and CPU while idle.
# Usage: bench/window_bench.sh [build folder] [idle seconds] [rounds]   (the bench preset's build)
set -euo pipefail
build="${1:-build/bench}"
idle="${2:-30}"
rounds="${3:-1}"
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/virtual-display.sh"

for round in $(seq "$rounds"); do
  echo "== round $round: minimal Qt Quick Controls window"
  "$build/bench/window_bench" --idle "$idle" "$build/bench/minimal_quick_window"
  echo "== round $round: quillarno window"
  "$build/bench/window_bench" --idle "$idle" "$build/tessaran_control"
done
