#!/usr/bin/env bash
# Builds Kestrel with AddressSanitizer and UndefinedBehaviorSanitizer into
# build/asan and runs every test; exits with ctest's status.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kestrel_install_packages

san="-O1 -g -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build/asan -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DKESTREL_BUILD_BENCH=OFF
cmake --build build/asan -j"$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
set +e
ctest --test-dir build/asan --output-on-failure -j"$(nproc)"
status=$?
exit $status
