#!/usr/bin/env bash
# Installs what building and running need, builds the release preset and starts the product:
# plainly the desktop window (which starts its agent copy); with --agent the agent alone, in the
# foreground.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh release
exec ./build/release/tessaran_control "$@"
