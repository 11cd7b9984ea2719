#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, then builds and runs a
# small consumer project that finds the package with find_package.
set -euo pipefail
build=$1
consumer=$2
compiler=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
cmake -S "$consumer" -B "$tmp/build" -DCMAKE_PREFIX_PATH="$tmp/prefix" -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
cmake --build "$tmp/build" >/dev/null
"$tmp/build/consumer"
