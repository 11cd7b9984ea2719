#!/usr/bin/env bash
# Sets up, builds and runs the demo (examples/demo_matching.m): a wavy
# surface and a moved, noisy, partial copy of it; candidate matches from the
# nearest neighbours of a local-shape descriptor (tavrin_candidates) plus
# outliers and duplicates; tavrin_match chooses the consistent matches and
# the rigid pose, dense and sparse. It prints the groups, precision, recall,
# pose error and timings, and writes BUILD_DIR/demo_matching.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
BUILD_DIR=$build "$root/scripts/build.sh" -DTAVRIN_BUILD_BENCH=OFF
echo "demo: examples/demo_matching.m: candidates from tavrin_candidates, then tavrin_match chooses the consistent matches and the pose, dense and sparse"
cd "$root/examples"
octave-cli --no-gui --norc --no-history --quiet \
  --eval "addpath('$build/mex'); demo_matching('$build/demo_matching.png');"
