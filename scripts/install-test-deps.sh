#!/usr/bin/env bash
# Installs everything the tests, the benchmarks and the Windows checks need on top of what the
# build needs: GoogleTest and Google Benchmark, MinGW-w64 and Wine, the virtual display and tools
# of the window's end-to-end tests, and the Firebase Authentication emulator. Safe to run again.
set -euo pipefail
scripts="$(dirname "${BASH_SOURCE[0]}")"
"$scripts/install-deps.sh"
source "$scripts/install-packages.sh"

install_packages \
  curl clang-format libgtest-dev libgmock-dev libbenchmark-dev \
  g++-mingw-w64-x86-64-posix wine wine64 \
  qml6-module-qttest \
  xvfb xdotool xclip imagemagick zbar-tools oathtool

# The Firebase Authentication emulator for the Firebase client tests, pinned by its lock file and
# installed with Node.js (20 or later). Skipped while the installed copy matches the lock file,
# since a fresh install takes minutes.
firebase_dir="$(cd "$scripts/.." && pwd)/tests/firebase"
if ! command -v npm >/dev/null 2>&1; then
  install_packages nodejs npm
fi
node_major="$(node -p 'process.versions.node.split(".")[0]')"
if [ "$node_major" -lt 20 ]; then
  echo "The Firebase emulator of the tests needs Node.js 20 or later; this machine has $(node --version)." >&2
  exit 1
fi
if ! cmp -s "$firebase_dir/package-lock.json" "$firebase_dir/node_modules/.installed-lock.json"; then
  (cd "$firebase_dir" && npm ci --no-audit --no-fund)
  cp "$firebase_dir/package-lock.json" "$firebase_dir/node_modules/.installed-lock.json"
fi
