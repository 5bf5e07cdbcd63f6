#!/usr/bin/env bash
# Resident memory of an idle agent after start-up, in MiB. Usage: bench/idle_memory.sh [build folder]
set -euo pipefail
build="${1:-build/release}"
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
APPDATA="$work/appdata" HOME="$work/home" XDG_RUNTIME_DIR="$work" "$build/tessaran_control" --agent >"$work/out" &
pid=$!
for _ in $(seq 100); do
  grep -q listening "$work/out" 2>/dev/null && break
  sleep 0.1
done
sleep 2
awk '/VmRSS/ { printf "idle agent resident memory: %.1f MiB\n", $2 / 1024 }' "/proc/$pid/status"
