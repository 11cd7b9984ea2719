#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build (-DTAVRIN_FUZZ=ON, clang), each from its
# committed seed corpus (copied, so the committed seeds stay as they are),
# FUZZ_JOBS of them at a time. Fails on any crash, sanitizer report, leak or
# hang, keeping the input that caused it; prints the executions of each
# target.
#
#   scripts/fuzz.sh
#     The fuzzing stage of scripts/test.sh (CI): a wall budget of
#     FUZZ_BUDGET seconds (default 1500) for the whole stage, split over the
#     targets run FUZZ_JOBS at a time (default JOBS, else nproc): each target
#     gets FUZZ_BUDGET / ceil(targets / FUZZ_JOBS) seconds, and never less
#     than FUZZ_FLOOR (default 120), a few minutes being what some faults
#     take to find. 18 targets get 750 s each on 15 cores (2 rounds) and
#     166 s on 2 (9 rounds); on 1 core the floor holds, and the stage takes
#     longer than its budget.
#
#   FUZZ_SECONDS=3600 scripts/fuzz.sh
#     The long run outside CI: every target for FUZZ_SECONDS seconds (in
#     place of its share of the budget), FUZZ_JOBS at a time.
#
# The inputs that fail are kept in FUZZ_ARTIFACTS (default
# FUZZ_BUILD_DIR/fuzz-artifacts), named after their target, and listed when
# the run fails; `FUZZER INPUT` runs one again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
budget=${FUZZ_BUDGET:-1500}
floor=${FUZZ_FLOOR:-120}
jobs=${FUZZ_JOBS:-${JOBS:-$(nproc)}}
artifacts=${FUZZ_ARTIFACTS:-$build/fuzz-artifacts}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fuzzers=("$build"/tests/fuzz/fuzz_*)
if [ ! -x "${fuzzers[0]}" ]; then
  echo "fuzz: FAILED: no fuzzer in $build/tests/fuzz (configure with -DTAVRIN_FUZZ=ON)"
  exit 1
fi
count=${#fuzzers[@]}
[ "$jobs" -ge 1 ] || jobs=1
[ "$jobs" -le "$count" ] || jobs=$count
rounds=$(( (count + jobs - 1) / jobs ))
if [ -n "${FUZZ_SECONDS:-}" ]; then
  seconds=$FUZZ_SECONDS
  echo "fuzz: $count targets, $jobs at a time, ${seconds}s each (FUZZ_SECONDS)"
else
  seconds=$(( budget / rounds ))
  [ "$seconds" -ge "$floor" ] || seconds=$floor
  echo "fuzz: $count targets, $jobs at a time, ${seconds}s each (budget ${budget}s over $rounds rounds, floor ${floor}s)"
fi
mkdir -p "$artifacts"

# One target: its corpus copied, its log and exit status kept by name.
run_target() {
  local f=$1 name; name=$(basename "$f")
  rm -f "$artifacts/$name"-*
  mkdir -p "$work/$name"
  if [ -d "$root/tests/fuzz/corpus/$name" ]; then cp -r "$root/tests/fuzz/corpus/$name/." "$work/$name/"; fi
  local status=0
  (cd "$work" && "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$work/$name" >"$work/$name.log" 2>&1) || status=$?
  echo "$status" >"$work/$name.status"
}

running=0
for f in "${fuzzers[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$f" &
  running=$((running + 1))
done
wait

failed=0
for f in "${fuzzers[@]}"; do
  name=$(basename "$f")
  if [ "$(cat "$work/$name.status" 2>/dev/null || echo 1)" = 0 ]; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$' || echo '?')
    echo "fuzz: $name passed, $runs executions in ${seconds}s"
  else
    echo "fuzz: $name FAILED"
    tail -40 "$work/$name.log"
    for a in "$artifacts/$name"-*; do
      [ -e "$a" ] && echo "fuzz: $name: the failing input is kept in $a (run it again: $f $a)"
    done
    failed=1
  fi
done
if [ "$failed" != 0 ]; then
  echo "fuzz: FAILED: a fuzzer found a fault (above)"
fi
exit $failed
