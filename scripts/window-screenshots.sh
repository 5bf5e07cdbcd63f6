#!/usr/bin/env bash
# Screenshots of the desktop window in the light and the dark theme, taken by the window's
# end-to-end tests as they go: every gate screen (gate-*), the agent pages (page-*) and the frame
# with a phone waiting for approval (window-approval-*). Each run starts its own Xvfb, Firebase
# Authentication emulator and reference service; as root the tests run in a network of their own
# with one adapter, so the pages have an address and the pairing page its code.
# Usage: scripts/window-screenshots.sh [build folder] [output folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-build/debug}" && pwd)"
out="$(mkdir -p "${2:-docs}" && cd "${2:-docs}" && pwd)"

for theme in light dark; do
  TESSARAN_WINDOW_SHOTS="$out" TESSARAN_WINDOW_THEME="$theme" \
    sh "$root/tests/desktop/own_network.sh" "$build/tests/desktop/window_end_to_end_tests" \
    --gtest_brief=1
done
ls "$out"/*.png
