#!/bin/sh
# Runs a command in a network of its own: loopback plus one veth pair whose end tq0 has
# 10.77.0.2/24, so a program finds one wired-looking adapter. Needs root and ip(8); without them
# the command runs as it is and a test that needs the network skips.
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null 2>&1 && command -v ip >/dev/null 2>&1; then
  exec unshare -n sh -c '
    set -e
    ip link set lo up
    ip link add tq0 type veth peer name tq1
    ip addr add 10.77.0.2/24 dev tq0
    ip link set tq1 up
    ip link set tq0 up
    export TESSARAN_TEST_OWN_NETWORK=1
    exec "$@"' sh "$@"
fi
exec "$@"
