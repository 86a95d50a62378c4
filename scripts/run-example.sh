#!/usr/bin/env bash
# Builds Kestrel in Release into build/release and runs the most complete
# program of the suite on a bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kestrel_install_packages

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$(nproc)"

# The programs of the suite, most complete first; none is built yet.
programs=()
found=""
for p in "${programs[@]}"; do
  if [ -x "build/release/bin/$p" ]; then found="$p"; break; fi
done
if [ -z "$found" ]; then
  echo "Built the Lattica library (lib/core, lib/symmetry, lib/crystal, lib/tables) and its benchmarks in build/release."
  echo "No program of the suite exists yet; there is nothing to run on examples/."
  exit 0
fi
