#!/usr/bin/env bash
# Installs what the toolbox needs to build and test, from Debian's packages:
# GNU Octave with its development files, the C++ tool chain and test tools.
# Idempotent: installs only what is missing. Runs apt-get as root or via sudo.
set -euo pipefail

packages=(
  octave octave-dev                      # the host and mkoctfile
  g++ cmake make                         # the build
  libgtest-dev libbenchmark-dev valgrind # tests and benchmarks
  clang libclang-rt-14-dev               # sanitizers and fuzzers
  gnuplot-nox fonts-freefont-ttf fonts-freefont-otf ghostscript  # headless figures
)
# Lets a caller skip the heavy extras: TAVRIN_SETUP_MINIMAL=1 installs the
# host, the build and the tests only.
if [ "${TAVRIN_SETUP_MINIMAL:-0}" = 1 ]; then
  packages=(octave octave-dev g++ cmake make libgtest-dev valgrind)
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
