#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build (-DTAVRIN_FUZZ=ON, clang) for a bounded
# time, side by side, each from its committed seed corpus (copied, so the
# committed seeds stay as they are). Fails on any crash, sanitizer report,
# leak or hang; prints the executions of each target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fuzzers=("$build"/tests/fuzz/fuzz_*)
pids=()
for f in "${fuzzers[@]}"; do
  name=$(basename "$f")
  mkdir -p "$work/$name"
  if [ -d "$root/tests/fuzz/corpus/$name" ]; then cp -r "$root/tests/fuzz/corpus/$name/." "$work/$name/"; fi
  (cd "$work" && "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
      "$work/$name" >"$work/$name.log" 2>&1) &
  pids+=($!)
done

failed=0
for k in "${!fuzzers[@]}"; do
  name=$(basename "${fuzzers[$k]}")
  if wait "${pids[$k]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$' || echo '?')
    echo "fuzz: $name passed, $runs executions in ${seconds}s"
  else
    echo "fuzz: $name FAILED"
    tail -40 "$work/$name.log"
    failed=1
  fi
done
exit $failed
