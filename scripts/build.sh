#!/usr/bin/env bash
# Configures and builds one preset (debug by default), with any further cache settings:
# scripts/build.sh [debug|release|bench] [-DNAME=VALUE...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
cmake --preset "$preset" "${@:2}" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
