#!/usr/bin/env bash
# Configures the suite as a subproject of another CMake project
# (add_subdirectory), as a project that takes it in with FetchContent does:
# every path of its CMake files must be its own tree's, not the top
# project's. Generates the build files only; nothing is compiled.
#
# Usage: scripts/subproject-check.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
root=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-subproject.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/outer"
cat >"$root/outer/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.25)
project(Outer LANGUAGES CXX)
add_subdirectory("$src" kestrel)
CM
if ! cmake -S "$root/outer" -B "$root/build" -G Ninja -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_BENCH=OFF \
     >"$root/configure.log" 2>&1; then
  cat "$root/configure.log" >&2
  echo "subproject check: the suite does not configure under another top project" >&2
  exit 1
fi
# The programs land in the suite's own bin, beside its share/kestrel.
grep -q "kestrel/bin/kesref" "$root/build/build.ninja" ||
  { echo "subproject check: kesref is not built into the suite's own bin" >&2; exit 1; }
[ -s "$root/build/kestrel/share/kestrel/data.sfc" ] ||
  { echo "subproject check: the suite's data files are not beside its bin" >&2; exit 1; }
echo "subproject check: the suite configures as a subproject"
