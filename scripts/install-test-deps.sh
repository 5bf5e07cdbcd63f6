#!/usr/bin/env bash
# Installs everything the tests, the benchmarks and the Windows checks need on top of what the
# build and the local account service need (scripts/install-deps.sh, the Firebase Authentication
# emulator included): GoogleTest and Google Benchmark, MinGW-w64 and Wine, clang with libFuzzer for
# the fuzz preset, and the virtual display and tools of the window's end-to-end tests, with the
# session bus, the accessibility bus and the Python AT-SPI binding they read the window through as
# a screen reader does. Safe to run again.
set -euo pipefail
scripts="$(dirname "${BASH_SOURCE[0]}")"
"$scripts/install-deps.sh"
source "$scripts/install-packages.sh"

install_packages \
  curl clang-format clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev \
  g++-mingw-w64-x86-64-posix wine wine64 \
  qml6-module-qttest \
  xvfb xdotool xclip imagemagick zbar-tools oathtool \
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi
