#!/usr/bin/env bash
# check_layering.sh ROOT: the core folders under ROOT (common, dynamics,
# payoff, dense, sparse, match, files, mesh, deform) include no host
# header: nothing under host/ or octave/, no mex.h, pybind11 or Python.h.
# Lists every offending line as FILE:LINE: TEXT and fails when there is one.
set -euo pipefail
root=$1
cd "$root"
dirs=()
for dir in common dynamics payoff dense sparse match files mesh deform; do
  [ -d "$dir" ] && dirs+=("$dir")
done
[ "${#dirs[@]}" -gt 0 ] || { echo "layering: no core folder under $root"; exit 1; }
host='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^<>"]*/)?(host/|octave/|mex\.h|pybind11|Python\.h)'
if found=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' "$host" "${dirs[@]}"); then
  echo "layering: core sources include host headers:"
  printf '%s\n' "$found"
  exit 1
fi
echo "layering: ${dirs[*]} include no host header"
