#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent check of coolsearch on the rutile example.

    /usr/bin/python3 tools/apps/coolsearch_rutile_recovery.py --check [--program PATH]

Runs the built program (tools/apps/program_finder.py) on
examples/coolsearch/rutile.gni in a scratch directory with standard input
from /dev/null, once with one configuration and once with four
configurations and LOCAL_OPT, and checks with cctbx and gemmi:

  * rutile_gen.cif parses in gemmi (one block, named "rutile") and in iotbx;
  * cctbx.euclidean_model_matching pairs both atoms of the CIF structure
    with the structure the observations were made from (Ti 0,0,0; O at
    0.3048,0.3048,0) within tolerance 0.1, with an rms below 0.01 A;
  * the R factor C1 = 100 sum|Fo - k Fc| / sum Fo (k = sum Fo / sum Fc) of
    cctbx's neutron Fc of the CIF structure against rutile.hkl is below 3
    and equals the cost in the title of rutile_sol.gni (printed with two
    decimals);
  * the four-configuration run writes rutile_sol01.gni to rutile_sol04.gni
    and its best configuration is the single run's solution (x within
    0.002).

Exit 0 when everything agrees, 1 on a difference, 77 (skipped) without
cctbx, gemmi or the program.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from program_finder import find_program  # noqa: E402

try:
    import gemmi
    import iotbx.cif
    from cctbx import crystal, euclidean_model_matching as emma, miller
    from cctbx.array_family import flex
except ImportError:  # pragma: no cover - the check is skipped
    gemmi = None

TRUE_X = 0.3048
EXAMPLE = os.path.join(ROOT, "examples", "coolsearch")


def run(program, directory):
    with open(os.devnull) as null:
        done = subprocess.run([program, "rutile"], cwd=directory, stdin=null, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=600)
    return done.returncode, done.stdout


def title_cost(path):
    with open(path) as f:
        m = re.search(r"cost=\s*(\S+)", f.readline())
    return float(m.group(1)) if m else None


def o1_x(path):
    with open(path) as f:
        for line in f:
            w = line.split()
            if len(w) >= 6 and w[0] == "Atom" and w[1] == "O1":
                return float(w[3])
    return None


def observations():
    idx, fo = flex.miller_index(), flex.double()
    with open(os.path.join(EXAMPLE, "rutile.hkl")) as f:
        for line in f:
            w = line.split()
            idx.append((int(w[0]), int(w[1]), int(w[2])))
            fo.append(float(w[3]))
    return idx, fo


def check_single(program, directory, failures):
    code, screen = run(program, directory)
    if code != 0:
        failures.append("the single run ended with status %d:\n%s" % (code, screen))
        return None
    cif = os.path.join(directory, "rutile_gen.cif")
    doc = gemmi.cif.read(cif)
    if [b.name for b in doc] != ["rutile"]:
        failures.append("gemmi reads the blocks %s" % [b.name for b in doc])
    gemmi.read_small_structure(cif)
    structures = iotbx.cif.reader(file_path=cif).build_crystal_structures()
    if len(structures) != 1:
        failures.append("iotbx builds %d structures" % len(structures))
        return None
    sol = list(structures.values())[0]

    symmetry = crystal.symmetry(unit_cell=(4.594, 4.594, 2.959, 90, 90, 90), space_group_symbol="P 42/m n m")
    ref = emma.model(symmetry.special_position_settings(),
                     [emma.position("Ti1", (0, 0, 0)), emma.position("O1", (TRUE_X, TRUE_X, 0))])
    matches = emma.model_matches(ref, sol.as_emma_model(), tolerance=0.1).refined_matches
    if not matches or len(matches[0].pairs) != 2 or matches[0].rms >= 0.01:
        failures.append("emma: %s" % ([(m.pairs, m.rms) for m in matches[:1]]))

    sol.scattering_type_registry(table="neutron")
    idx, fo = observations()
    ms = miller.set(crystal_symmetry=sol, indices=idx, anomalous_flag=False)
    fc = ms.structure_factors_from_scatterers(sol, algorithm="direct").f_calc().amplitudes().data()
    k = flex.sum(fo) / flex.sum(fc)
    c1 = 100.0 * flex.sum(flex.abs(fo - k * fc)) / flex.sum(fo)
    listed = title_cost(os.path.join(directory, "rutile_sol.gni"))
    if c1 >= 3.0:
        failures.append("cctbx's C1 of the CIF structure is %.3f" % c1)
    if listed is None or abs(listed - c1) > 0.006:
        failures.append("the solution's cost %s differs from cctbx's C1 %.4f" % (listed, c1))
    return o1_x(os.path.join(directory, "rutile_sol.gni"))


def check_multi(program, directory, single_x, failures):
    with open(os.path.join(directory, "rutile.gni")) as f:
        job = f.read()
    job = re.sub(r"(?m)^ALGOR_T.*$", "ALGOR_T  0  4  40  5  0.01", job).replace("SIM_ANN", "LOCAL_OPT\nSIM_ANN", 1)
    with open(os.path.join(directory, "rutile.gni"), "w") as f:
        f.write(job)
    for name in os.listdir(directory):
        if name.startswith("rutile_sol"):
            os.remove(os.path.join(directory, name))
    code, screen = run(program, directory)
    if code != 0:
        failures.append("the four-configuration run ended with status %d:\n%s" % (code, screen))
        return
    solutions = []
    for i in range(1, 5):
        path = os.path.join(directory, "rutile_sol%02d.gni" % i)
        if not os.path.exists(path):
            failures.append("no rutile_sol%02d.gni" % i)
            return
        solutions.append((title_cost(path), o1_x(path)))
    best = min(solutions)
    if single_x is None or best[1] is None or abs(best[1] - single_x) > 0.002:
        failures.append("the best of four configurations %s is not the single run's x %s" % (best, single_x))


def main():
    if gemmi is None:
        print("skipped: cctbx or gemmi missing")
        return 77
    program = find_program("coolsearch", ROOT)
    if program is None:
        print("skipped: the coolsearch program is not built")
        return 77
    failures = []
    directory = tempfile.mkdtemp(prefix="kestrel_coolsearch_rutile_")
    try:
        for name in ("rutile.gni", "rutile.hkl"):
            shutil.copy(os.path.join(EXAMPLE, name), directory)
        x = check_single(program, directory, failures)
        check_multi(program, directory, x, failures)
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("rutile recovered: emma pairs both atoms, cctbx's R equals the listed cost")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
