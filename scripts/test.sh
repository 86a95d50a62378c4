#!/usr/bin/env bash
# Builds Kestrel with AddressSanitizer and UndefinedBehaviorSanitizer into
# build/asan and runs every test; then builds the libFuzzer targets with
# clang into build/fuzz (the README's Fuzzing build) and runs each once over
# its seed corpus. Exits with ctest's status, or 1 when ctest passed but the
# fuzz tree did not build or a target failed.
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

# The fuzz tree holds the instrumented libraries and the targets only (no
# tests, no programs). Each target runs every file of its corpus once
# (-runs=0); a crash, a sanitizer report or a target without a corpus fails.
fuzz_status=0
if ! { cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
         -DKESTREL_BUILD_FUZZ=ON -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_BENCH=OFF &&
       cmake --build build/fuzz -j"$(nproc)"; }; then
  echo "The fuzz targets did not build"
  fuzz_status=1
else
  log=$(mktemp -d)
  for source in fuzz/fuzz_*.cpp; do
    target=$(basename "$source" .cpp)
    target=${target#fuzz_}
    program=build/fuzz/fuzz/fuzz_$target
    corpus=fuzz/corpus/$target
    if [ ! -x "$program" ]; then
      echo "FAIL fuzz_$target: not built"
      fuzz_status=1
      continue
    fi
    if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
      echo "FAIL fuzz_$target: no seed corpus in $corpus"
      fuzz_status=1
      continue
    fi
    # An input that fails is written beside the log, not into the clone.
    if "$program" -runs=0 -rss_limit_mb=2048 -timeout=60 -artifact_prefix="$log/$target-" "$corpus" \
         >"$log/$target.txt" 2>&1 &&
       ! grep -qE "ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:|==ERROR: libFuzzer" "$log/$target.txt"; then
      echo "ok   fuzz_$target ($(ls -A "$corpus" | wc -l) inputs)"
    else
      echo "FAIL fuzz_$target:"
      tail -n 40 "$log/$target.txt"
      fuzz_status=1
    fi
  done
  rm -rf "$log"
fi
if [ "$status" -eq 0 ] && [ "$fuzz_status" -ne 0 ]; then status=1; fi
exit $status
