#!/usr/bin/env bash
# Installs what building and running need, builds the release preset and starts the product:
# plainly the desktop window (which starts its agent copy); with --agent the agent alone, in the
# foreground.
#
# A build without a service address and Firebase project of its own (every build of this
# repository unless configured with them) is made with -DTESSARAN_LOCAL_SERVICE=ON, and its window
# runs against the local account service of scripts/local-service.sh, which prints the e-mail
# links it would have sent; --confirm-email confirms each address as its link is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
confirm=()
args=()
for arg in "$@"; do
  if [ "$arg" = --confirm-email ]; then
    confirm=(--confirm-email)
  else
    args+=("$arg")
  fi
done
source scripts/install-sets.sh
install_build_packages
# The emulator of the local account service installs while the product builds.
start_in_background bash -euo pipefail -c 'source scripts/install-sets.sh && install_emulator'
# Settings of its own are given when configuring build/release by hand (-DTESSARAN_SERVICE_BASE_URL=…,
# -DTESSARAN_FIREBASE_…=…); such a build never starts or trusts the local service.
local_service=ON
if [ -f build/release/CMakeCache.txt ] &&
  grep -Eq '^TESSARAN_(SERVICE_BASE_URL|FIREBASE_[A-Z_]+):[A-Z]+=.+' build/release/CMakeCache.txt; then
  local_service=OFF
fi
./scripts/build.sh release "-DTESSARAN_LOCAL_SERVICE=$local_service"
finish_in_background
if [ "$local_service" = OFF ] || [ "${args[0]:-}" = --agent ]; then
  exec ./build/release/tessaran_control "${args[@]}"
fi
exec ./scripts/local-service.sh "${confirm[@]}" build/release -- \
  ./build/release/tessaran_control "${args[@]}"
