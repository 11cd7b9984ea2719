#!/usr/bin/env bash
# Installs what the toolbox needs to build and test, from Debian's packages:
# GNU Octave with its development files, the C++ tool chain and test tools.
# Idempotent: installs only what is missing. Runs apt-get as root or via sudo.
set -euo pipefail

# The Python package: its build (pybind11, the headers, pip's setuptools
# back end), what it imports, its tests and the demo's figure.
python_packages=(
  python3-dev pybind11-dev python3-pybind11 python3-setuptools python3-pip python3-wheel python3-venv
  python3-numpy python3-scipy python3-pytest python3-matplotlib
)
# Optional for users, never imported by the package: Dask maps the
# collection example's registrations over worker processes, and its test
# runs with them.
python_packages+=(python3-dask python3-distributed)
packages=(
  octave octave-dev                      # the host and mkoctfile
  g++ cmake make                         # the build
  libgtest-dev libbenchmark-dev valgrind # tests and benchmarks
  tmux                                   # Ctrl-C in an interactive Octave session (the interrupt test)
  libeigen3-dev libspectra-dev           # the mesh cores' sparse algebra and eigensolver
  libcgal-dev                            # exact geodesics, in the mesh cores' test of accuracy only
  clang libclang-rt-dev                  # sanitizers and fuzzers (the runtime of the default clang)
  gnuplot-nox fonts-freefont-ttf fonts-freefont-otf ghostscript  # headless figures
  "${python_packages[@]}"
)
# `setup.sh bench` installs only what the scan benchmark adds (never needed
# by the toolbox or its tests): Open3D, its peers and the descriptors, and
# glmark2-data, which ships the scanned Stanford bunny (bunny.obj) and the
# horse and cat of the deformable benchmark, and CGAL (its exact geodesics).
if [ "${1:-}" = bench ]; then
  packages=(python3-open3d glmark2-data python3-numpy python3-scipy octave libcgal-dev)
fi
# Lets a caller skip the heavy extras: TAVRIN_SETUP_MINIMAL=1 installs the
# host, the build and the tests only.
if [ "${TAVRIN_SETUP_MINIMAL:-0}" = 1 ] && [ "${1:-}" != bench ]; then
  packages=(octave octave-dev g++ cmake make libgtest-dev valgrind tmux libeigen3-dev libspectra-dev "${python_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package is installed"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "setup: missing packages (${missing[*]}) and neither root nor sudo; install them and retry" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "setup: done"
