#!/usr/bin/env bash
# Installs everything the tests, the benchmarks and the Windows checks need on top of what the
# build and the local account service need (scripts/install-deps.sh): GoogleTest and Google
# Benchmark, MinGW-w64 and Wine, clang with libFuzzer for the fuzz preset, and the virtual display
# and tools of the window's end-to-end tests. Safe to run again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/install-sets.sh"
install_build_packages
install_test_build_packages
install_test_run_packages
install_emulator
