#!/usr/bin/env bash
# Tests the Python package tavrin with pytest (python/tests), for the
# interpreter PYTHON (default /usr/bin/python3: Debian's, with NumPy, SciPy
# and pytest).
#
#   scripts/python_test.sh [pytest arguments]
#     Installs the package with pip, as a user would (pip install . from the
#     source folder, offline, with the setuptools and pybind11 already
#     installed), into a virtual environment BUILD_DIR/python-venv that
#     sees the system's packages, then runs the tests against that install,
#     the comparisons with the Octave plug-ins in BUILD_DIR/mex included
#     (required: missing plug-ins fail the run). A virtual environment
#     because Debian's pip refuses to install into the system's Python
#     (PEP 668), and nothing outside BUILD_DIR is touched.
#
#   SANITIZED=1 scripts/python_test.sh
#     Runs the tests against the module that CMake built in
#     BUILD_DIR/python with AddressSanitizer and UndefinedBehaviorSanitizer
#     (a -DTAVRIN_SANITIZE=ON or -DTAVRIN_FUZZ=ON build), the sanitizer
#     runtime preloaded into the interpreter. The Octave comparisons are
#     skipped there (a sanitized build has no plug-ins).
#
# Ends with the line "python: N passed".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
python=${PYTHON:-/usr/bin/python3}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

if [ ! -x "$python" ] && ! command -v "$python" >/dev/null 2>&1; then
  echo "python: interpreter $python not found (set PYTHON)" >&2
  exit 1
fi
echo "python: interpreter $python ($("$python" -c 'import sys; print(sys.version.split()[0])'))"

cd "$root/python/tests"
if [ "${SANITIZED:-0}" = 1 ]; then
  if ! ls "$build"/python/tavrin/_core*.so >/dev/null 2>&1; then
    echo "python: no module in $build/python (configure with TAVRIN_PYTHON=ON)" >&2
    exit 1
  fi
  # The sanitizer runtime of the compiler that built the module: clang's,
  # or GCC's libasan.
  runtime=$("${CXX:-clang++}" -print-file-name="libclang_rt.asan-$(uname -m).so")
  if [ ! -e "$runtime" ]; then runtime=$("${CXX:-clang++}" -print-file-name=libasan.so); fi
  if [ ! -e "$runtime" ]; then
    echo "python: no AddressSanitizer runtime found for ${CXX:-clang++}" >&2
    exit 1
  fi
  echo "python: the sanitized module of $build/python, with $runtime"
  # Leaks are not checked: the interpreter keeps its objects until exit.
  # allocator_may_return_null: a huge allocation fails as MemoryError.
  # --capture=sys leaves file descriptor 2 alone, so that a sanitizer's
  # report reaches the output before the process ends.
  env PYTHONPATH="$build/python" LD_PRELOAD="$runtime" LD_BIND_NOW=1 \
      ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
      "$python" -m pytest -q -p no:cacheprovider --capture=sys "$@" 2>&1 | tee "$log"
else
  venv=$build/python-venv
  echo "python: pip install into $venv"
  # --without-pip: the system's pip, visible through the system packages,
  # installs into the environment.
  "$python" -m venv --clear --system-site-packages --without-pip "$venv"
  TAVRIN_SETUP_BUILD_DIR=$build/python-setuptools \
    "$venv/bin/python" -m pip install --quiet --no-build-isolation --no-index \
    --disable-pip-version-check "$root"
  (cd / && "$venv/bin/python" -c 'import tavrin; print("python: testing", tavrin.__file__)')
  TAVRIN_MEX_DIR=$build/mex TAVRIN_REQUIRE_OCTAVE=1 \
    "$venv/bin/python" -m pytest -q -p no:cacheprovider "$@" 2>&1 | tee "$log"
fi
echo "python: $(grep -Eo '[0-9]+ passed' "$log" | tail -1 | grep -Eo '[0-9]+' || echo 0) passed"
