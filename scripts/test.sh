#!/usr/bin/env bash
# Installs what the build and the tests need, builds the debug preset (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-test-deps.sh
./scripts/build.sh debug
ctest --preset debug -j "$(nproc)"
