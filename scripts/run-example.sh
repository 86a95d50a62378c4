#!/usr/bin/env bash
# Builds the programs of Kestrel (not the tests or benchmarks) in Release into
# build/release and runs the most complete program of the suite on a bundled
# example.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kestrel_install_packages

# Only the programs: the unit tests and benchmarks have their own build
# (./scripts/test.sh builds and runs the tests in build/asan).
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_BENCH=OFF
cmake --build build/release -j"$(nproc)"

# The programs of the suite, most complete first.
programs=(kesref bisectix06)
found=""
for p in "${programs[@]}"; do
  if [ -x "build/release/bin/$p" ]; then found="$p"; break; fi
done
if [ -z "$found" ]; then
  echo "Built the Lattica library in build/release."
  echo "No program of the suite exists yet; there is nothing to run on examples/."
  exit 0
fi

case "$found" in
  kesref)
    # Rietveld refinement of the bundled anglesite pattern (a simulated
    # neutron pattern of the published structure), run unattended in its own
    # directory: the program rewrites its control file and writes its
    # outputs beside it.
    out="build/release/examples/kesref"
    mkdir -p "$out"
    cp examples/kesref/pbso4.pcr examples/kesref/pbso4.dat "$out/"
    (cd "$out" && "../../bin/kesref" pbso4 pbso4 </dev/null >pbso4.screen)
    echo
    echo "kesref refined examples/kesref/pbso4.pcr on examples/kesref/pbso4.dat; its outputs are in $out:"
    for f in pbso4.out pbso4.sum pbso4.prf pbso41.qsc pbso4.pcr pbso4.screen; do
      echo "  $out/$f"
    done
    echo
    echo "Final reliability factors (R-factors, then the conventional ones, of each point set):"
    grep -E "RELIABILITY FACTORS|^ => Rp:" "$out/pbso4.sum" | tail -6
    ;;
  bisectix06)
    # Powder indexing of the silicon example (cubic search), run unattended in
    # its own directory: the program writes its files beside its input.
    out="build/release/examples/bisectix06"
    mkdir -p "$out"
    cp examples/bisectix06/silicon.bsx "$out/"
    (cd "$out" && "../../bin/bisectix06" silicon.bsx </dev/null)
    echo
    echo "bisectix06 indexed examples/bisectix06/silicon.bsx; its outputs are in $out:"
    for f in silicon.ind silicon.ord silicon.ucp silicon_1.pcr silicon_1.cry silicon_bisectix_cell.sum bisectix04.ini; do
      echo "  $out/$f"
    done
    ;;
esac

# The stacking-fault simulation of the bundled cobalt example, then the
# refinement of a perturbed model against the simulated pattern: the program
# finds its scattering-factor file beside it (build/release/share/kestrel) and writes its results
# beside the input.
if [ -x build/release/bin/stackfit ]; then
  out="build/release/examples/stackfit"
  mkdir -p "$out"
  cp examples/stackfit/cobalt_faults.skf examples/stackfit/cobalt_refine.skf "$out/"
  (cd "$out" && STACKFIT_SEED=7 "../../bin/stackfit" cobalt_faults.skf </dev/null >cobalt_faults.screen)
  echo
  echo "stackfit simulated examples/stackfit/cobalt_faults.skf (hcp cobalt with 10 % stacking faults); its outputs are in $out:"
  for f in cobalt_faults.out cobalt_faults.dat cobalt_faults.screen; do
    echo "  $out/$f"
  done
  (cd "$out" && "../../bin/stackfit" cobalt_refine.skf </dev/null >cobalt_refine.screen)
  echo
  echo "stackfit refined examples/stackfit/cobalt_refine.skf against that pattern; its outputs are in $out:"
  for f in cobalt_refine.out cobalt_refine.prf cobalt_refine_new.skf cobalt_refine.qsc cobalt_refine_skf.cif \
           cobalt_refine_skf.vesta cobalt_refine.screen; do
    echo "  $out/$f"
  done
  echo "Refined values (true values: alpha 0.1, cell_c 2.0345, Biso 0.4, scale 20, background 50):"
  grep -A14 "FINAL LIST OF REFINED PARAMETERS" "$out/cobalt_refine.out" | grep -E "^ +[0-9]+ +[A-Za-z]"
  grep "Final parameters" "$out/cobalt_refine.out" | tail -1
fi

# The structure search of the bundled rutile example: the oxygen position
# of TiO2 found by simulated annealing against neutron structure factors,
# run unattended in its own directory (the program writes its results beside
# the job file).
if [ -x build/release/bin/coolsearch ]; then
  out="build/release/examples/coolsearch"
  mkdir -p "$out"
  cp examples/coolsearch/rutile.gni examples/coolsearch/rutile.hkl "$out/"
  (cd "$out" && "../../bin/coolsearch" rutile </dev/null >rutile.screen)
  echo
  echo "coolsearch searched examples/coolsearch/rutile.gni (rutile, O at x,x,0) against rutile.hkl; its outputs are in $out:"
  for f in rutile.out rutile_sol.gni rutile_gen.cif rutile.vesta rutile.screen; do
    echo "  $out/$f"
  done
  echo "The solution and its cost (the structure of the observations has x = 0.3048):"
  grep -E "^(TITLE|Atom)" "$out/rutile_sol.gni"
fi

# The pair distribution function of the bundled rock-salt example, for
# X-rays with damping and the termination at Qmax, run unattended in its own
# directory (the program writes its files beside the job file).
if [ -x build/release/bin/radialsum ]; then
  out="build/release/examples/radialsum"
  mkdir -p "$out"
  cp examples/radialsum/nacl.gni "$out/"
  (cd "$out" && "../../bin/radialsum" nacl </dev/null >nacl.screen)
  echo
  echo "radialsum calculated G(r) of examples/radialsum/nacl.gni (NaCl, X-rays, 0.5 to 20 A); its outputs are in $out:"
  for f in nacl_pdf.out nacl_pairs.lst nacl.xys nacl.prf nacl.screen; do
    echo "  $out/$f"
  done
  echo "The kinds of atom pairs and the number of distances of each:"
  sed -n 2,6p "$out/nacl_pairs.lst"
fi

echo
echo "kestool, the tool bar (a windowed program, not started here): build/release/bin/kestool [file.pcr]"
echo "  (it finds the programs beside it; its console programs open in a terminal emulator, see README)"
