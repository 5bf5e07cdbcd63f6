#!/usr/bin/env bash
# Installs what building and running the product need: Debian's packages, and the Firebase
# Authentication emulator with Node.js (20 or later) for the local account service that the window
# of a build without a service of its own signs in on (scripts/local-service.sh). The tests need
# more: scripts/install-test-deps.sh adds it. Safe to run again: what is there is skipped.
set -euo pipefail
scripts="$(dirname "${BASH_SOURCE[0]}")"
source "$scripts/install-packages.sh"

install_packages \
  build-essential cmake ninja-build ccache pkg-config git procps util-linux openssl \
  libboost1.81-dev libboost-filesystem1.81-dev libboost-url1.81-dev \
  libssl-dev nlohmann-json3-dev libre2-dev libicu-dev libqrcodegencpp-dev libsqlite3-dev \
  qt6-base-dev qt6-declarative-dev libgl-dev fonts-roboto \
  qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls \
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-window \
  qml6-module-qtqml-workerscript

# Node.js with npm, unless a copy is already there (a Node.js from another source carries its own
# npm and conflicts with Debian's npm package).
if ! command -v npm >/dev/null 2>&1; then
  install_packages nodejs npm
fi

# Debian 12's Node.js is 18; the emulator needs 20. npm's own build of Node.js 20 then goes to
# /usr/local/bin, ahead of Debian's on the path.
if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  npm install --global --no-audit --no-fund node@20.20.2
  hash -r
fi

# The emulator, pinned by its lock file. Skipped while the installed copy matches the lock file,
# since a fresh install takes minutes.
firebase_dir="$(cd "$scripts/.." && pwd)/tests/firebase"
if ! cmp -s "$firebase_dir/package-lock.json" "$firebase_dir/node_modules/.installed-lock.json"; then
  (cd "$firebase_dir" && npm ci --no-audit --no-fund)
  cp "$firebase_dir/package-lock.json" "$firebase_dir/node_modules/.installed-lock.json"
fi
