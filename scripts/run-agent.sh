#!/usr/bin/env bash
# Installs what the build needs, builds the release preset and runs the agent in the foreground.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh release
exec ./build/release/tessaran_control --agent
