#!/usr/bin/env bash
# Installs what building and running the product need, from Debian's packages. The tests need
# more: scripts/install-test-deps.sh adds it. Safe to run again: what is there is skipped.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh"

install_packages \
  build-essential cmake ninja-build ccache pkg-config git procps \
  libboost1.81-dev libboost-filesystem1.81-dev libboost-url1.81-dev \
  libssl-dev nlohmann-json3-dev libre2-dev libicu-dev libqrcodegencpp-dev \
  qt6-base-dev qt6-declarative-dev libgl-dev fonts-roboto \
  qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls \
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-window \
  qml6-module-qtqml-workerscript
