#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and runs the programs from
# PREFIX/bin with no KESTREL set, on copies of the bundled examples, in a
# folder outside both trees: every program is installed, every data file
# beside it, and the programs find their data without the variable.
#
# Usage: scripts/install-check.sh BUILD_DIR SOURCE_DIR
# Exits 1 naming the first thing missing or the first run that failed.
set -uo pipefail
build=$1
src=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-install.XXXXXX")
trap 'rm -rf "$root"' EXIT
prefix=$root/prefix
fail() { echo "install check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1 ||
  { cat "$root/install.log" >&2; fail "cmake --install failed"; }

programs=(kesref wkesref bisectix06 bodyform coolsearch ctlcraft gmergix gsymmodes kestool latticeview
          mapforge mergix opcalc propseek radialsum rawpull spinsym spotscope stackfit symcon symsift tracewell)
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "$p is not installed in $prefix/bin"
done
for f in share/kestrel/data.sfc share/kestrel/Docs/magnetic_data.txt; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done

unset KESTREL
export HOME=$root/home
mkdir -p "$HOME"
bin=$prefix/bin
work=$root/work

# run NAME DIR COMMAND...: runs COMMAND in DIR with standard input from
# /dev/null unless given, and fails naming NAME when the status is not 0.
run() {
  local name=$1 dir=$2
  shift 2
  (cd "$dir" && "$@") >"$root/$name.log" 2>&1 </dev/null ||
    { tail -20 "$root/$name.log" >&2; fail "$name failed from $bin"; }
}
example() {
  rm -rf "$work/$1"
  mkdir -p "$work/$1"
  cp -r "$src/examples/$1/." "$work/$1/"
  echo "$work/$1"
}

d=$(example kesref)
run kesref "$d" "$bin/kesref" pbso4 pbso4
[ -s "$d/pbso4.sum" ] || fail "kesref wrote no pbso4.sum"

d=$(example bisectix06)
run bisectix06 "$d" "$bin/bisectix06" silicon.bsx
[ -s "$d/silicon.ind" ] || fail "bisectix06 wrote no silicon.ind"

# stackfit reads data.sfc from the installed suite folder.
d=$(example stackfit)
run stackfit "$d" env STACKFIT_SEED=7 "$bin/stackfit" cobalt_faults.skf
[ -s "$d/cobalt_faults.dat" ] || fail "stackfit wrote no cobalt_faults.dat"

d=$(example mergix)
run mergix "$d" "$bin/mergix" fepso
[ -s "$d/fepso.int" ] || fail "mergix wrote no fepso.int"

d=$(example coolsearch)
run coolsearch "$d" "$bin/coolsearch" rutile
d=$(example radialsum)
run radialsum "$d" "$bin/radialsum" nacl

# spinsym reads its database from the installed suite folder.
printf '1\n5\n45.237\n\n\n0\n\n' >"$root/spinsym.in"
(cd "$root" && "$bin/spinsym" <"$root/spinsym.in") >"$root/spinsym.log" 2>&1 ||
  { tail -20 "$root/spinsym.log" >&2; fail "spinsym failed from $bin"; }
grep -q "BNS:45.237" "$root/spinsym.log" || fail "spinsym did not find group 45.237 in the installed database"

printf '1\n6\nP 4/m m m\n\n\n0\n\n\n' >"$root/symcon.in"
(cd "$root" && "$bin/symcon" <"$root/symcon.in") >"$root/symcon.log" 2>&1 || fail "symcon failed from $bin"

# The windowed programs start from the installed folder under the headless
# backend and end on a close of their main window.
printf 'close 0\nbox 1\nbox 1\n' >"$root/close.script"
for p in wkesref ctlcraft gmergix gsymmodes kestool mapforge opcalc spotscope symsift tracewell; do
  (cd "$root" && KESTREL_GUI=headless KESTREL_GUI_SCRIPT="$root/close.script" "$bin/$p") \
    >"$root/$p.log" 2>&1 || { tail -5 "$root/$p.log" >&2; fail "$p did not start and close from $bin"; }
done
echo "install check: ${#programs[@]} programs installed in a temporary prefix and run from its bin"
