# Shared by the install and run scripts: the sets of what is installed, each safe to run again.
# shellcheck source=install-packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh"

# What building the product needs.
install_build_packages() {
  install_packages \
    build-essential cmake ninja-build ccache pkg-config git procps util-linux openssl \
    libboost1.81-dev libboost-filesystem1.81-dev libboost-url1.81-dev \
    libssl-dev nlohmann-json3-dev libre2-dev libicu-dev libqrcodegencpp-dev libsqlite3-dev \
    qt6-base-dev qt6-declarative-dev libgl-dev fonts-roboto \
    qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls \
    qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-window \
    qml6-module-qtqml-workerscript
}

# What building the tests and the benchmarks needs on top.
install_test_build_packages() {
  install_packages libgtest-dev libgmock-dev libbenchmark-dev qml6-module-qttest
}

# What running the tests needs on top: MinGW-w64 and Wine for the Windows checks, clang with
# libFuzzer for the fuzz preset, clang-format, and the virtual display and tools of the window's
# end-to-end tests, with the session bus, the accessibility bus and the Python AT-SPI binding they
# read the window through as a screen reader does, and ip(8) for the networks of their own.
install_test_run_packages() {
  install_packages \
    curl clang-format clang libclang-rt-14-dev \
    g++-mingw-w64-x86-64-posix wine wine64 \
    xvfb xdotool xclip imagemagick zbar-tools oathtool \
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi iproute2
}

# Node.js (20 or later) and the Firebase Authentication emulator pinned by tests/firebase's lock
# file, for the local account service and the tests that sign in.
install_emulator() {
  # Node.js with npm, unless a copy is already there (a Node.js from another source carries its
  # own npm and conflicts with Debian's npm package).
  if ! command -v npm >/dev/null 2>&1; then
    install_packages nodejs npm
  fi
  # Debian 12's Node.js is 18; the emulator needs 20. npm's own build of Node.js 20 then goes to
  # /usr/local/bin, ahead of Debian's on the path.
  if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
    npm install --global --no-audit --no-fund node@20.20.2
    hash -r
  fi
  # Skipped while the installed copy matches the lock file, since a fresh install takes minutes.
  local firebase_dir
  firebase_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/firebase"
  if ! cmp -s "$firebase_dir/package-lock.json" "$firebase_dir/node_modules/.installed-lock.json"; then
    (cd "$firebase_dir" && npm ci --no-audit --no-fund)
    cp "$firebase_dir/package-lock.json" "$firebase_dir/node_modules/.installed-lock.json"
  fi
}

# Runs a set in the background while the caller builds, its output kept in a file;
# finish_in_background waits for it and shows that output if it failed. A set is never
# interrupted (a package manager stopped half way leaves a broken system), so the caller's exit
# waits for it too.
start_in_background() {
  background_log="$(mktemp)"
  ("$@") >"$background_log" 2>&1 &
  background_pid=$!
  trap 'wait "$background_pid" 2>/dev/null || true' EXIT
}

finish_in_background() {
  if ! wait "$background_pid"; then
    cat "$background_log" >&2
    echo "Installing in the background failed (above)." >&2
    return 1
  fi
  rm -f "$background_log"
  trap - EXIT
}
