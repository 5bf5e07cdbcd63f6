#!/usr/bin/env bash
# Cross-compiles the Windows platform layer and host with MinGW-w64 and runs their checks under
# Wine, in a Wine prefix of its own under the build folder; checks that the window's sources
# compile for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows
cmake -S tests/windows -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-posix.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)"
status=0
# The window's sources as a Windows build compiles them, checked for syntax only (no Qt for
# Windows here); a source that does not compile fails the check without holding up the rest.
started=$(date +%s)
cmake --build "$build" --target windows_syntax -j "$(nproc)" -- -k 0 || status=1
echo "window sources checked for Windows in $(($(date +%s) - started)) s"
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
fi
# A new prefix is still being set up in the background when wineboot returns; a process started
# before that settles can fail with ERROR_INTERNAL_ERROR. Wait until the prefix's wineserver is idle.
wineserver -w
# No display here: Wine's null graphics driver lets the checks create real (invisible) windows.
if ! grep -q '"Graphics"="null"' "$WINEPREFIX/user.reg" 2>/dev/null; then
  wine reg.exe add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wineserver -w
fi
# Programs the checks start through `start` (and Wine's explorer desktop they bring up) would keep
# the prefix's wineserver, and with it the test's output pipe, alive: end them all on the way out.
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine "$build/platform_checks.exe" || status=1
wine "$build/launch_quoting_check.exe" || status=1
wine "$build/file_replace_check.exe" || status=1
wine "$build/installer_hold_check.exe" || status=1
wine "$build/secret_protector_check.exe" || status=1
wine "$build/host_entry_check.exe" || status=1
wine "$build/host_resources_check.exe" || status=1
wine "$build/system_theme_check.exe" || status=1
wine "$build/window_icon_check.exe" || status=1
# The GUI entry's console attachment needs a terminal: `script` runs the check in one, and the
# check writes its report to a file.
report="$build/host_console_report.txt"
rm -f "$report"
script -qec "wine '$build/host_console_check.exe' '$report'" /dev/null </dev/null >/dev/null 2>&1 ||
  status=1
cat "$report" 2>/dev/null || { echo "FAILED the console check wrote no report"; status=1; }
exit $status
