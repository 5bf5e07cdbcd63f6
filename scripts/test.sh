#!/usr/bin/env bash
# Installs what the build and the tests need, builds the debug preset (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test. What only running the tests needs is installed
# while the build runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/install-sets.sh
install_build_packages
install_test_build_packages
start_in_background bash -euo pipefail -c 'source scripts/install-sets.sh && install_test_run_packages && install_emulator'
./scripts/build.sh debug
finish_in_background
# Configured again now that Wine and the rest are there, so the tests that need them are in.
./scripts/build.sh debug
# One test more than cores: the window tests spend part of their time waiting on the display and
# their peers, so with one per core the cores sit partly idle.
ctest --preset debug -j "$(($(nproc) + 1))"
