#!/usr/bin/env bash
# Resident memory of an idle agent after a first start that protected a clear pairing secret, in
# MiB, and how often it woke up in the following minute.
# Usage: bench/idle_memory.sh [build folder] [seconds to count wake-ups, 0 for none; 60]
set -euo pipefail
build="${1:-build/release}"
seconds="${2:-60}"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
# An older layout's clear secret, which the first start replaces by its protected form.
mkdir -p "$work/appdata/Tessaran"
printf '{"secret":"%s"}' "$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')" \
  >"$work/appdata/Tessaran/agent.json"
APPDATA="$work/appdata" HOME="$work/home" XDG_RUNTIME_DIR="$work" "$build/tessaran_control" --agent >"$work/out" &
pid=$!
for _ in $(seq 100); do
  grep -q listening "$work/out" 2>/dev/null && break
  sleep 0.1
done
sleep 2
grep -q secretProtected "$work/appdata/Tessaran/agent.json" || { echo "the secret was not protected" >&2; exit 1; }
awk '/VmRSS/ { rss = $2 } /RssAnon/ { anon = $2 } /RssFile/ { file = $2 }
     END { printf "idle agent resident memory: %.1f MiB (%.1f anonymous, %.1f file)\n", rss / 1024, anon / 1024, file / 1024 }' \
  "/proc/$pid/status"
if [ "$seconds" -gt 0 ]; then
  # Every wake-up of the idle agent's one thread is a voluntary switch; its schedule timer
  # accounts for one every 20 seconds.
  switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$pid/status"; }
  before=$(switches)
  sleep "$seconds"
  echo "wake-ups in $seconds s: $(($(switches) - before)) (schedule timer: $((seconds / 20)))"
fi
