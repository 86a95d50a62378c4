#!/usr/bin/env bash
# Checks the include direction of the library modules: a module's sources and
# headers (lib/<module>/src, lib/<module>/include, gui/src, gui/include)
# include headers of itself and of the modules below it only, in the order
# core -> symmetry -> crystal -> tables -> formats -> instrument/optim, with the
# GUI layer on lib/core alone; no library module uses the GUI layer. Tests and
# programs are not checked.
#
# Usage: scripts/check-includes.sh [SOURCE_DIR]   (default: the repository)
#        scripts/check-includes.sh --self-test   (the check finds a planted fault)
# Prints each offending line as "file:line: ..." and exits 1 when there is one.
set -euo pipefail

# The modules each module may include, itself included.
declare -A allowed=(
  [core]="core"
  [gui]="core gui"
  [symmetry]="core symmetry"
  [crystal]="core symmetry crystal"
  [tables]="core symmetry crystal tables"
  [formats]="core symmetry crystal tables formats"
  [instrument]="core symmetry crystal tables formats instrument"
  [optim]="core symmetry crystal tables formats optim"
)

check_tree() {
  local root=$1 bad=0 module dir file line text used
  for module in "${!allowed[@]}"; do
    if [[ $module == gui ]]; then dir=$root/gui; else dir=$root/lib/$module; fi
    [[ -d $dir ]] || continue
    while IFS=: read -r file line text; do
      used=${text#*\"kestrel/}
      used=${used%%/*}
      if [[ " ${allowed[$module]} " != *" $used "* ]]; then
        echo "${file#"$root"/}:$line: $module includes a header of $used, a module above it: $text"
        bad=1
      fi
    done < <(find "$dir/src" "$dir/include" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) \
               -print0 2>/dev/null | sort -z |
             xargs -0 -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"kestrel/[a-z_]+/' /dev/null || true)
  done
  return $bad
}

self_test() {
  local status=0 out
  SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/check-includes.XXXXXX")
  trap 'rm -rf "$SCRATCH"' EXIT
  mkdir -p "$SCRATCH/lib/tables/src" "$SCRATCH/lib/formats/src" "$SCRATCH/lib/core/include/kestrel/core"
  printf '#include "kestrel/core/a.hpp"\n#include "kestrel/tables/b.hpp"\n' > "$SCRATCH/lib/formats/src/ok.cpp"
  printf '// fine\n#include "kestrel/crystal/c.hpp"\n  #  include "kestrel/formats/grid.hpp"\n' \
    > "$SCRATCH/lib/tables/src/bad.cpp"
  printf '#include "kestrel/symmetry/d.hpp"\n' > "$SCRATCH/lib/core/include/kestrel/core/bad.hpp"
  out=$(check_tree "$SCRATCH") && status=1
  local want1='lib/tables/src/bad.cpp:3: tables includes a header of formats, a module above it'
  local want2='lib/core/include/kestrel/core/bad.hpp:1: core includes a header of symmetry, a module above it'
  [[ $out == *"$want1"* && $out == *"$want2"* ]] || status=1
  [[ $(grep -c 'a module above it' <<<"$out") == 2 ]] || status=1
  if [[ $status != 0 ]]; then echo "self-test failed; the check printed:"; echo "$out"; fi
  return $status
}

if [[ ${1:-} == --self-test ]]; then
  self_test
  exit $?
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
check_tree "$root"
