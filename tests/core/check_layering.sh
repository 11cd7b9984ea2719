#!/usr/bin/env bash
# check_layering.sh ROOT: the core folders under ROOT, in their order
# (common, dynamics, payoff, dense, sparse, geometry, mesh, match, deform,
# files), include no host header (nothing under host/ or octave/, no
# mex.h, pybind11 or Python.h), and each includes only from itself and
# the core folders before it. Lists every offending line as FILE:LINE:
# TEXT and fails when there is one.
set -euo pipefail
root=$1
cd "$root"
order=(common dynamics payoff dense sparse geometry mesh match deform files)
dirs=()
for dir in "${order[@]}"; do
  [ -d "$dir" ] && dirs+=("$dir")
done
[ "${#dirs[@]}" -gt 0 ] || { echo "layering: no core folder under $root"; exit 1; }
sources=(--include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc')
host='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^<>"]*/)?(host/|octave/|mex\.h|pybind11|Python\.h)'
if found=$(grep -rnE "${sources[@]}" "$host" "${dirs[@]}"); then
  echo "layering: core sources include host headers:"
  printf '%s\n' "$found"
  exit 1
fi
# A folder's includes of the core folders after it in the order.
backward=""
for ((i = 0; i < ${#order[@]}; ++i)); do
  [ -d "${order[i]}" ] || continue
  later=("${order[@]:i+1}")
  [ "${#later[@]}" -gt 0 ] || continue
  pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($(IFS='|'; echo "${later[*]}"))/"
  if found=$(grep -rnE "${sources[@]}" "$pattern" "${order[i]}"); then backward+="$found"$'\n'; fi
done
if [ -n "$backward" ]; then
  echo "layering: core sources include a core folder after their own:"
  printf '%s' "$backward"
  exit 1
fi
echo "layering: ${dirs[*]} include no host header, each only from the folders before it"
