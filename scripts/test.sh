#!/usr/bin/env bash
# Sets up, builds and runs every test:
#   1. the main build: core and entry tests, the Octave tests (also under
#      valgrind), the packages;
#   2. a clang build with AddressSanitizer and UndefinedBehaviorSanitizer:
#      the core and entry tests again, then every fuzzer for FUZZ_SECONDS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
fuzz_build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${JOBS:-$(nproc)}

"$root/scripts/setup.sh"

BUILD_DIR=$build "$root/scripts/build.sh"
echo "test: the test suite"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

echo "test: the sanitizer build"
CXX=clang++ BUILD_DIR=$fuzz_build "$root/scripts/build.sh" -DTAVRIN_FUZZ=ON -DTAVRIN_BUILD_BENCH=OFF
ctest --test-dir "$fuzz_build" --output-on-failure -j "$jobs" -L "core|entry"

echo "test: the fuzzers"
FUZZ_BUILD_DIR=$fuzz_build "$root/scripts/fuzz.sh"
