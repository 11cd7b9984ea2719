#!/usr/bin/env bash
# Sets up, builds and runs the demo: pairloom builds the payoff of candidate
# matches between a scene and a model, tavrin selects the consistent ones.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
BUILD_DIR=$build "$root/scripts/build.sh" -DTAVRIN_BUILD_BENCH=OFF
echo "demo: running examples/demo_matching.m"
cd "$root/examples"
octave-cli --no-gui --norc --no-history --quiet \
  --eval "addpath('$build/mex'); demo_matching('$build/demo_matching.png');"
