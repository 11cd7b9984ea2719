#!/usr/bin/env bash
# Sets up, builds and runs the demos:
#   1. examples/first_registration.m, the README's ten lines: two PLY scans
#      (examples/data) registered from the points alone; prints the pose,
#      its error against the motion the scans were made with, and writes
#      BUILD_DIR/first_registration.png;
#   2. python/examples/first_registration.py: the same in Python, with the
#      package CMake built in BUILD_DIR/python and /usr/bin/python3 (PYTHON
#      overrides it); writes BUILD_DIR/first_registration_python.png;
#   3. examples/demo_matching.m: a wavy surface and a moved, noisy, partial
#      copy of it; candidate matches from the nearest neighbours of a
#      local-shape descriptor plus outliers and duplicates; tavrin_match
#      chooses the consistent matches and the rigid pose, dense and sparse.
#      It prints the groups, precision, recall, pose error and timings, and
#      writes BUILD_DIR/demo_matching.png.
# The build is the one scripts/build.sh makes (RelWithDebInfo), the build
# the registration figures of doc/performance.md were measured on; it says
# so as it starts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
BUILD_DIR=$build "$root/scripts/build.sh" -DTAVRIN_BUILD_BENCH=OFF
echo "demo: build type $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")"
echo "demo: examples/first_registration.m: two scans read from PLY files, registered from the points alone"
cd "$build"
octave-cli --no-gui --norc --no-history --quiet \
  --eval "addpath('$build/mex'); source('$root/examples/first_registration.m');"
echo "demo: python/examples/first_registration.py: the same in Python"
PYTHONPATH="$build/python" "${PYTHON:-/usr/bin/python3}" "$root/python/examples/first_registration.py" \
  "$build/first_registration_python.png"
echo "demo: examples/demo_matching.m: candidates from tavrin_candidates, then tavrin_match chooses the consistent matches and the pose, dense and sparse"
cd "$root/examples"
octave-cli --no-gui --norc --no-history --quiet \
  --eval "addpath('$build/mex'); demo_matching('$build/demo_matching.png');"
