#!/usr/bin/env bash
# Installs everything the build, the tests and the tools need, from Debian's packages.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "Run this as root (it installs Debian packages)." >&2
  exit 1
fi

packages=(
  build-essential cmake ninja-build ccache pkg-config git curl clang-format procps
  libboost1.81-dev libboost-filesystem1.81-dev libboost-url1.81-dev
  libssl-dev nlohmann-json3-dev libre2-dev libicu-dev libqrcodegencpp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix wine wine64
  # The desktop window (Qt 6 Quick with Quick Controls) and its Qt Quick tests.
  qt6-base-dev qt6-declarative-dev libgl-dev fonts-roboto
  qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qttest
  # The window's end-to-end tests: a virtual display, keys, screenshots, QR and authenticator codes.
  xvfb xdotool imagemagick zbar-tools oathtool
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Firebase Authentication emulator for the Firebase client tests, pinned by its lock file and
# installed with the machine's Node.js (20 or later). Skipped while the installed copy matches the
# lock file, since a fresh install takes minutes.
firebase_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/firebase"
if ! command -v npm >/dev/null 2>&1; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends nodejs npm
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
