#!/usr/bin/env bash
# Sets up, builds and runs every test:
#   1. the main build: core and entry tests, the Octave tests (also under
#      valgrind), the packages and the demo; then the Python package,
#      installed with pip, and its tests (scripts/python_test.sh);
#   2. a clang build with AddressSanitizer and UndefinedBehaviorSanitizer:
#      the core and entry tests and the Python tests again, then every
#      fuzzer for its share of FUZZ_BUDGET, nproc at a time (scripts/fuzz.sh);
#   3. a clang build with ThreadSanitizer of the threaded cores' tests (the
#      payoff builders and the layout conversion, on small problems split
#      over threads; a few seconds).
# Ends with one line counting what passed and failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
fuzz_build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${JOBS:-$(nproc)}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$root/scripts/setup.sh"

BUILD_DIR=$build "$root/scripts/build.sh"
echo "test: the test suite"
# Every label but bench (the scan benchmark's smoke run, which needs Open3D:
# scripts/bench.sh installs it and runs it).
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE bench | tee -a "$log"
echo "test: the Python package"
BUILD_DIR=$build "$root/scripts/python_test.sh" | tee -a "$log"

echo "test: the sanitizer build"
CXX=clang++ BUILD_DIR=$fuzz_build "$root/scripts/build.sh" -DTAVRIN_FUZZ=ON -DTAVRIN_BUILD_BENCH=OFF
ctest --test-dir "$fuzz_build" --output-on-failure -j "$jobs" -L "core|entry" | tee -a "$log"
CXX=clang++ SANITIZED=1 BUILD_DIR=$fuzz_build "$root/scripts/python_test.sh" | tee -a "$log"

echo "test: the fuzzers"
FUZZ_BUILD_DIR=$fuzz_build FUZZ_JOBS=${FUZZ_JOBS:-$jobs} "$root/scripts/fuzz.sh" | tee -a "$log"

echo "test: the threaded cores under ThreadSanitizer"
tsan_build=${TSAN_BUILD_DIR:-$root/build-tsan}
CXX=clang++ cmake -S "$root" -B "$tsan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_TSAN=ON \
  -DTAVRIN_BUILD_BENCH=OFF -DTAVRIN_PYTHON=OFF >/dev/null
# The tests labelled threads where they are declared (tests/*.cmake), less
# those labelled large.
cmake --build "$tsan_build" -j "$jobs" --target threads_tests >/dev/null
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$tsan_build" --output-on-failure -j "$jobs" -L threads -LE large \
  | tee -a "$log"

# Every stage above stops the script on a failure, so all counted passed.
tests=$(grep -Eo 'tests failed out of [0-9]+' "$log" | awk '{ s += $NF } END { print s + 0 }')
fuzzers=$(grep -c '^fuzz: .* passed' "$log" || true)
pytests=$(grep -Eo '^python: [0-9]+ passed' "$log" | awk '{ s += $2 } END { print s + 0 }')
echo "summary: $((tests + fuzzers + pytests)) passed, 0 failed"
