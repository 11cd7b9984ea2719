#!/usr/bin/env bash
# Benchmarks, in Release mode, in BENCH_BUILD_DIR (default build-bench/):
#   1. the cores against their physical floors (Google Benchmark, then a
#      table of ratios and targets), REPS repetitions each (default 3, the
#      median is taken);
#   2. the plug-ins against their Octave peers and replicator dynamics, in
#      one octave-cli run (bench/peers.m; PEERS=quick for the small sizes,
#      PEERS=off to skip);
#   3. the large-problem pipeline, pairloom_sparse then tavrin_sparse, and
#      the payoff builders' times and peak memory against their targets,
#      each case in a fresh octave-cli (bench/large.m, about five minutes and
#      up to 10 GB; LARGE=quick for the N = 3500 and 14000 cases, off to skip);
#   4. the Python package against NumPy/SciPy peers and against the cores
#      alone (bench/python_bench.py, interpreter PYTHON, default
#      /usr/bin/python3; PYTHON_BENCH=quick for the small sizes, off to skip);
#   5. tavrin beside Open3D's registrations on candidates from partial,
#      independently sampled scans (bench/scan_bench.py with Debian's
#      /usr/bin/python3; SCAN_BENCH=quick for a smoke run, large for about
#      10^4 candidates per problem, off to skip); `scripts/setup.sh bench`
#      installs Open3D and the scanned bunny first.
#   6. find_candidates at nS = nM = 10^5, D = 33: time and peak memory
#      against their targets (bench/candidates_bench.cpp; CANDIDATES=off to
#      skip).
#   7. tavrin.match on whole scans, 10^5 points and 10^6 candidates,
#      beside Open3D's checked RANSAC (bench/whole_scan.py; WHOLE_SCAN=quick
#      for 10^4 points, off to skip).
#   8. normals and FPFH descriptors beside Open3D's: agreement on the same
#      points and normals, and the time at 10^4 and 10^5 points
#      (bench/fpfh_compare.py; FPFH_BENCH=quick for 10^4 points, off to skip).
#   9. registration from the points alone beside Open3D's standard pipeline
#      on the same keypoints: the scan benchmark's problems, whole scans
#      given (bench/points_bench.py, held-out seeds; POINTS_BENCH=quick for a
#      smoke run, off to skip), and two 10^5-point scans
#      (bench/whole_scan.py --points).
#  10. deformable matching: tavrin.correspond beside functional maps +
#      ZoomOut and the nearest-descriptor map on two poses of real bodies
#      remeshed independently, held-out seeds, then pairs of 10^4 and 10^5
#      vertices and the geodesics against CGAL's exact ones
#      (bench/deform_bench.py, bench/deform_geodesics.cpp; DEFORM_BENCH=quick
#      for a smoke run, off to skip).
#  11. Ctrl-C: how soon each long call of the Python package stops, at
#      moments spread over the whole call, against 0.2 s
#      (bench/interrupt_bench.py; INTERRUPT_BENCH=off to skip).
# Extra arguments go to the benchmark binary (e.g. --benchmark_filter=step).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
jobs=${JOBS:-$(nproc)}
echo "bench: configuring $build (Release)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BUILD_BENCH=ON >/dev/null
echo "bench: compiling"
cmake --build "$build" -j "$jobs" --target core_bench candidates_bench pairloom_octave tavrin_octave tavrin_sparse_octave \
  pairloom_sparse_octave dense_payoff_layout_octave pairloom_oct pairloom_sparse_oct dense_payoff_layout_oct >/dev/null
echo "bench: the cores against their floors"
"$build/bench/core_bench" --benchmark_repetitions="${REPS:-3}" --benchmark_display_aggregates_only=true "$@"
if [ "${PEERS:-full}" != off ]; then
  echo "bench: the plug-ins against their Octave peers"
  octave-cli --no-gui --norc --no-history --quiet --eval \
    "addpath('$build/mex'); addpath('$root/bench'); peers('${PEERS:-full}');"
fi
if [ "${LARGE:-full}" != off ]; then
  echo "bench: the large-problem pipeline and the payoff builders in Octave (each case a fresh process)"
  octave-cli --no-gui --norc --no-history --quiet --eval \
    "addpath('$build/mex'); addpath('$root/bench'); large('${LARGE:-all}');"
fi
if [ "${PYTHON_BENCH:-full}" != off ]; then
  echo "bench: the Python package against NumPy/SciPy and the cores alone"
  if cmake --build "$build" -j "$jobs" --target tavrin_python core_timing >/dev/null; then
    quick=()
    if [ "${PYTHON_BENCH:-full}" = quick ]; then quick=(--quick); fi
    PYTHONPATH="$build/python" "${PYTHON:-/usr/bin/python3}" "$root/bench/python_bench.py" --build "$build" "${quick[@]}"
  else
    echo "bench: the Python module was not built (see the configure output): skipped"
  fi
fi
if [ "${SCAN_BENCH:-full}" != off ]; then
  echo "bench: tavrin beside Open3D on partial scans"
  "$root/scripts/setup.sh" bench
  cmake --build "$build" -j "$jobs" --target pairloom_octave tavrin_octave tavrin_sparse_octave \
    pairloom_sparse_octave dense_payoff_layout_octave pairloom_oct pairloom_sparse_oct dense_payoff_layout_oct >/dev/null
  scan=()
  case "${SCAN_BENCH:-full}" in quick) scan=(--quick) ;; large) scan=(--large) ;; esac
  /usr/bin/python3 "$root/bench/scan_bench.py" --build "$build" "${scan[@]}"
fi
if [ "${CANDIDATES:-full}" != off ]; then
  echo "bench: candidate matches at 10^5 descriptors"
  "$build/bench/candidates_bench"
fi
if [ "${WHOLE_SCAN:-full}" != off ]; then
  echo "bench: whole scans, 10^6 candidates"
  "$root/scripts/setup.sh" bench
  samples=100000
  if [ "${WHOLE_SCAN:-full}" = quick ]; then samples=10000; fi
  /usr/bin/python3 "$root/bench/whole_scan.py" --build "$build" --samples "$samples"
fi
if [ "${FPFH_BENCH:-full}" != off ]; then
  echo "bench: FPFH descriptors beside Open3D's: agreement and time"
  "$root/scripts/setup.sh" bench
  if cmake --build "$build" -j "$jobs" --target tavrin_python >/dev/null; then
    fpfh=()
    if [ "${FPFH_BENCH:-full}" = quick ]; then fpfh=(--quick); fi
    /usr/bin/python3 "$root/bench/fpfh_compare.py" --build "$build" "${fpfh[@]}"
  else
    echo "bench: the Python module was not built (see the configure output): skipped"
  fi
fi
if [ "${POINTS_BENCH:-full}" != off ]; then
  echo "bench: registration from the points alone beside Open3D's standard pipeline"
  "$root/scripts/setup.sh" bench
  if cmake --build "$build" -j "$jobs" --target tavrin_python >/dev/null; then
    if [ "${POINTS_BENCH:-full}" = quick ]; then
      /usr/bin/python3 "$root/bench/points_bench.py" --build "$build" --quick
    else
      /usr/bin/python3 "$root/bench/points_bench.py" --build "$build" --seeds held-out
      /usr/bin/python3 "$root/bench/whole_scan.py" --build "$build" --points --samples 100000
    fi
  else
    echo "bench: the Python module was not built (see the configure output): skipped"
  fi
fi
if [ "${DEFORM_BENCH:-full}" != off ]; then
  echo "bench: deformable matching beside functional maps + ZoomOut"
  "$root/scripts/setup.sh" bench
  if cmake --build "$build" -j "$jobs" --target tavrin_python >/dev/null; then
    cmake --build "$build" -j "$jobs" --target deform_geodesics >/dev/null 2>&1 ||
      echo "bench: deform_geodesics not built (needs CGAL): the geodesics are not measured"
    deform=()
    if [ "${DEFORM_BENCH:-full}" = quick ]; then deform=(--quick); fi
    /usr/bin/python3 "$root/bench/deform_bench.py" --build "$build" "${deform[@]}"
  else
    echo "bench: the Python module was not built (see the configure output): skipped"
  fi
fi
if [ "${INTERRUPT_BENCH:-full}" != off ]; then
  echo "bench: Ctrl-C in every phase of the long calls"
  if cmake --build "$build" -j "$jobs" --target tavrin_python >/dev/null; then
    /usr/bin/python3 "$root/bench/interrupt_bench.py" --build "$build"
  else
    echo "bench: the Python module was not built (see the configure output): skipped"
  fi
fi
