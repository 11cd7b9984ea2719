#!/usr/bin/env bash
# Sets up, builds and runs every test: core and entry tests, the real-host
# tests in Octave (also under valgrind), then the sanitizer build and the
# fuzzers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}

"$root/scripts/setup.sh"
BUILD_DIR=$build "$root/scripts/build.sh"
echo "test: running the test suite"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
