#!/usr/bin/env bash
# Installs what building and running the product need: Debian's packages, and the Firebase
# Authentication emulator with Node.js (20 or later) for the local account service that the window
# of a build without a service of its own signs in on (scripts/local-service.sh). The tests need
# more: scripts/install-test-deps.sh adds it. Safe to run again: what is there is skipped.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/install-sets.sh"
install_build_packages
install_emulator
