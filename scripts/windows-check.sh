#!/usr/bin/env bash
# Cross-compiles the Windows platform layer and host with MinGW-w64 and runs their checks under
# Wine, in a Wine prefix of its own under the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows
cmake -S tests/windows -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-posix.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)"
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
fi
# A new prefix is still being set up in the background when wineboot returns; a process started
# before that settles can fail with ERROR_INTERNAL_ERROR. Wait until the prefix's wineserver is idle.
wineserver -w
# Programs the checks start through `start` (and Wine's explorer desktop they bring up) would keep
# the prefix's wineserver, and with it the test's output pipe, alive: end them all on the way out.
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
status=0
wine "$build/platform_checks.exe" || status=1
wine "$build/launch_quoting_check.exe" || status=1
exit $status
