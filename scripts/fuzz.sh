#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ (the fuzz preset, built here when needed): one target, or
# all of them one after another, each for SECONDS (default 60). New inputs go to a work corpus
# in build/fuzz/kept/TARGET, never to fuzz/corpus; crashes, leaks and time-outs are kept in
# build/fuzz/findings/TARGET. At the end every target's executions, executions per second,
# features (ft:) and corpus size are printed as one line each.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS]
#   scripts/fuzz.sh --merge TARGET   # adds the work corpus's inputs that bring new coverage,
#                                    # minimised, to fuzz/corpus/TARGET
#
# More libFuzzer options can be given in FUZZ_OPTIONS, e.g. FUZZ_OPTIONS=-runs=10000000.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz
merge=false
if [[ "${1:-}" == "--merge" ]]; then
  merge=true
  shift
fi
target="${1:-all}"
seconds="${2:-60}"

if [[ ! -f "$build/build.ninja" ]]; then
  cmake --preset fuzz >/dev/null
fi
if [[ "$target" == "all" ]]; then
  nice -n 19 cmake --build "$build" -j "$(nproc)"
  targets=$(sed -n '/^set(fuzz_targets/,/^)/p' fuzz/CMakeLists.txt | sed '1d;$d' | tr -s ' \n' '\n' | sed '/^$/d')
else
  nice -n 19 cmake --build "$build" --target "fuzz_$target" -j "$(nproc)"
  targets="$target"
fi

summary=()
for name in $targets; do
  program="$build/fuzz/fuzz_$name"
  work="$build/kept/$name"
  findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  dict=()
  if [[ -f "fuzz/dict/$name.dict" ]]; then
    dict=(-dict="fuzz/dict/$name.dict")
  fi
  if $merge; then
    tmp=$(mktemp -d)
    "$program" -merge=1 -rss_limit_mb=512 -timeout=2 "$tmp" "fuzz/corpus/$name" "$work" 2>/dev/null || true
    # The committed corpus keeps its own files; what the merge kept beyond them is added.
    for file in "$tmp"/*; do
      [[ -e "$file" ]] || continue
      if ! cmp -s "$file" "fuzz/corpus/$name/$(basename "$file")" 2>/dev/null; then
        cp "$file" "fuzz/corpus/$name/"
      fi
    done
    rm -rf "$tmp"
    echo "$name: fuzz/corpus/$name now holds $(ls "fuzz/corpus/$name" | wc -l) inputs"
    continue
  fi
  log="$build/findings/$name.log"
  status=0
  # The work corpus comes first, so new inputs land there; the committed corpus seeds it.
  # shellcheck disable=SC2086
  nice -n 19 "$program" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=2 \
    -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" ${FUZZ_OPTIONS:-} \
    "$work" "fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  features=$( (grep -o 'ft: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
  corpus=$( (grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" || true) | tail -1 | cut -d' ' -f2)
  verdict=ok
  if [[ $status -ne 0 ]]; then
    verdict="FAULT (exit $status, see $log and $findings)"
  fi
  summary+=("$(printf '%-22s executions %-10s exec/s %-7s ft %-7s corpus %-12s %s' \
    "$name" "${runs:-?}" "${speed:-?}" "${features:-?}" "${corpus:-?}" "$verdict")")
done
if ! $merge; then
  printf '%s\n' "${summary[@]}"
fi
