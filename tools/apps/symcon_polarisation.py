#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent checks of Symcon's atomistic and chemical menus.

    /usr/bin/python3 tools/apps/symcon_polarisation.py [--check] [--program PATH]

The program (build*/bin/symcon, $SYMCON_PROGRAM or --program) is run with
its answers piped in, and its screens are read back.

- Multiplicities (atomistic option 1): for every Wyckoff position of a set of
  groups (cctbx wyckoff_table(), the special operator applied to a seeded
  random point, mod 1) and a general position, the printed multiplicity is
  sgtbx.site_symmetry(uc, g, site).multiplicity() and the occupancy factor
  that over g.order_z().
- Polarisation (options 2 and 4): gni files written here from the case table
  are read and the polarisation asked for. The reference, from nothing of
  the program: the orbit of each atom from cctbx sym_equiv_sites(site)
  .coordinates() mod 1 (each image once, in [0, 1)), the copies of the
  points on faces, edges and corners that the listing shows (q/2, q/4, q/8
  on each of 2, 4, 8 points), the charge-weighted centres C+ and C- of the
  whole ions (each orbit image once with its charge), p = Q+ (C+ - C-) with
  Q+ the sum of site multiplicity x charge over the cations, which for a
  neutral cell is the point charges' sum q r; P = the orthogonalised p
  (uctbx, x // a as the gni reader's frame), the polarisation e |P| / V with
  e = scipy.constants.e, and the quantum g e |a_i| / V along each axis, g
  the greatest common divisor of the charges. A second source: pymatgen's
  get_total_ionic_dipole of the structure that pymatgen's own
  Structure.from_spacegroup makes (the sum of q |a_i| x_i over its sites),
  which must equal |a_i| p_i modulo the quantum g |a_i|. Rock salt gives 0;
  CsCl half a quantum on each axis; the P 4 m m toy a dipole along c that
  changes little when O1 moves off the face z = 0 and by whole quanta when
  the origin moves by c/2.
- Elements (chemical option 1): the weights of a few stable elements, found
  by number and by symbol, within 0.05 of gemmi's Element(z).weight (the
  table keeps older IUPAC values), and "Carbon" finding no element (it is
  no symbol; not calcium, the symbol of its first two letters) with a word.

Exit 0 when everything agrees, 1 on a difference or when numpy, scipy,
cctbx, gemmi or pymatgen is missing (the Debian packages python3-numpy,
python3-scipy, python3-cctbx, python3-gemmi, python3-pymatgen), 77 (skipped)
only when the program has not been built.
"""
import os
import random
import re
import subprocess
import sys
import tempfile

import math

try:
    import numpy as np
    import scipy.constants
    import gemmi
    from cctbx import crystal, sgtbx, uctbx
    from pymatgen.core import Lattice, Structure
    from pymatgen.analysis.ferroelectricity.polarization import get_total_ionic_dipole
    MISSING = None
except ImportError as e:
    np = None
    MISSING = str(e)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from program_finder import find_program  # noqa: E402

# Groups of the multiplicity check, as cctbx symbols; the program is given
# the Hall symbol cctbx derives, so both sides mean the same setting.
MULTIPLICITY_GROUPS = ["P 1", "P -1", "P 1 21/c 1", "C 1 2/c 1", "P m m m", "F d d d :2", "I 41/a m d :2",
                       "P 4/m m m", "R -3 m :H", "P 6/m m m", "P 63/m m c", "P m -3 m", "F m -3 m",
                       "I a -3 d", "F d -3 m :2", "P 4 m m"]

# Polarisation cases: name, cell, group, atoms (label, species, x, y, z,
# charge; the charge column or, with None, the species word).
P4MM_CELL = (3.99, 3.99, 4.03, 90, 90, 90)


def p4mm(z_ti, z_o1, z_o2, shift=0.0):
    return [("Ba1", "Ba2+", 0.0, 0.0, round(0.0 + shift, 6), None),
            ("Ti1", "Ti4+", 0.5, 0.5, round(z_ti + shift, 6), None),
            ("O1", "O2-", 0.5, 0.5, round(z_o1 + shift, 6), None),
            ("O2", "O2-", 0.5, 0.0, round(z_o2 + shift, 6), None)]


# Polarisation cases: name, cell, group (cctbx symbol), pymatgen's symbol,
# atoms (label, species, x, y, z, charge; the charge column or, with None,
# the species word).
CASES = [
    ("rock salt", (5.6402, 5.6402, 5.6402, 90, 90, 90), "F m -3 m", "Fm-3m",
     [("Na1", "Na", 0.0, 0.0, 0.0, 1.0), ("Cl1", "Cl", 0.5, 0.5, 0.5, -1.0)]),
    ("CsCl", (4.123, 4.123, 4.123, 90, 90, 90), "P m -3 m", "Pm-3m",
     [("Cs1", "Cs", 0.0, 0.0, 0.0, 1.0), ("Cl1", "Cl", 0.5, 0.5, 0.5, -1.0)]),
    ("P 4 m m toy", P4MM_CELL, "P 4 m m", "P4mm", p4mm(0.52, 0.03, 0.48)),
    ("P 4 m m, O1 on the face", P4MM_CELL, "P 4 m m", "P4mm", p4mm(0.52, 0.0, 0.48)),
    ("P 4 m m, O1 off the face", P4MM_CELL, "P 4 m m", "P4mm", p4mm(0.52, 0.001, 0.48)),
    ("P 4 m m, origin moved by c/2", P4MM_CELL, "P 4 m m", "P4mm", p4mm(0.52, 0.03, 0.48, 0.5)),
    ("monoclinic", (5.1, 6.2, 7.3, 90, 104.5, 90), "P 1 21 1", "P2_1",
     [("K1", "K", 0.11, 0.0, 0.27, 1.0), ("Mg1", "Mg", 0.0, 0.4, 0.5, 2.0),
      ("F1", "F", 0.31, 0.22, 0.0, -1.0), ("O1", "O", 0.62, 0.71, 0.83, -2.0)]),
]
ELEMENTS = ["H", "C", "N", "O", "Na", "Cl", "Ca", "Fe", "Cu", "Ag", "Au", "Pb", "U"]

failures = []


def fail(msg):
    failures.append(msg)
    print("DIFFERS: " + msg)


def run(program, answers, cwd):
    r = subprocess.run([program], input=answers, cwd=cwd, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        fail("symcon ended with status %d for the answers %r" % (r.returncode, answers[:80]))
    return r.stdout


def numbers(text):
    return [float(v) for v in re.findall(r"-?\d+\.\d*(?:E[-+]\d+)?", text)]


def check_multiplicities(program, work):
    rng = random.Random(20261230)
    total = 0
    for symbol in MULTIPLICITY_GROUPS:
        sgi = sgtbx.space_group_info(symbol)
        g = sgi.group()
        uc = sgi.any_compatible_unit_cell(volume=1000)
        sites = []
        table = sgi.wyckoff_table()
        for i in range(table.size()):
            op = table.position(i).special_op()
            point = [rng.uniform(0.05, 0.95) for _ in range(3)]
            sites.append([c % 1.0 for c in op * point])
        answers = "3\n1\n%s\n" % sgi.type().hall_symbol()
        for s in sites:
            answers += "%.6f %.6f %.6f\n\n" % tuple(s)
        answers += "\n\n0\n0\n\n"
        out = run(program, answers, work)
        got = [(int(m), float(o)) for m, o in re.findall(
            r" Multiplicity: +(\d+)     Occupancy\(SHELX/Kestrel\) proportional to: +([0-9.]+)", out)]
        if len(got) != len(sites):
            fail("%s: %d results for %d positions" % (symbol, len(got), len(sites)))
            continue
        for s, (m, o) in zip(sites, got):
            rounded = [float("%.6f" % c) for c in s]
            ref = sgtbx.site_symmetry(uc, g, rounded, min_distance_sym_equiv=0.01).multiplicity()
            total += 1
            if m != ref or abs(o - ref / g.order_z()) > 5.1e-5:
                fail("%s at %s: multiplicity %d, occupancy %.4f; cctbx %d, %.4f"
                     % (symbol, rounded, m, o, ref, ref / g.order_z()))
    print("multiplicities: %d positions in %d groups compared" % (total, len(MULTIPLICITY_GROUPS)))


def species_charge(species):
    m = re.match(r"[A-Za-z]+(\d)([+-])$", species)
    return (1 if m.group(2) == "+" else -1) * int(m.group(1))


def copies(p):
    """The points p + t, t in {0,1}^3, that lie in the closed cell: a
    translation along an axis only where that coordinate is zero."""
    return [p + np.array(t) for t in np.ndindex(2, 2, 2)
            if all(t[k] == 0 or abs(p[k]) < 1e-5 for k in range(3))]


def reference(case):
    name, cell, group, pmg_group, atoms = case
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=group)
    sps = cs.special_position_settings(min_distance_sym_equiv=0.001)
    uc = cs.unit_cell()
    result = {"atoms": []}
    sums = {True: np.zeros(3), False: np.zeros(3)}
    weights = {True: 0.0, False: 0.0}
    q_plus = 0.0
    charges = []
    for label, species, x, y, z, q in atoms:
        if q is None:
            q = species_charge(species)
        charges.append(q)
        orbit = []
        for c in sps.sym_equiv_sites((x, y, z)).coordinates():
            p = np.mod(np.array(c), 1.0)
            p[np.abs(p - 1.0) < 1e-9] = 0.0
            if not any(np.allclose(p, o, atol=1e-6) for o in orbit):
                orbit.append(p)
        images = []
        for p in orbit:
            pts = copies(p)
            images += [(pt, q / len(pts)) for pt in pts]
        mult = sgtbx.site_symmetry(uc, cs.space_group(), (x, y, z), min_distance_sym_equiv=0.001).multiplicity()
        if q > 0.01:
            q_plus += mult * q
        # The whole ions: each orbit image once, in [0, 1), with its charge.
        for p in orbit:
            sums[q > 1e-5] += abs(q) * p
            weights[q > 1e-5] += abs(q)
        result["atoms"].append((label, q, len(orbit), images))
    cp, cn = sums[True] / weights[True], sums[False] / weights[False]
    orth = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
    frac_dipole = q_plus * (cp - cn)
    dipole = orth @ frac_dipole
    length = np.linalg.norm(dipole)
    e = scipy.constants.e
    lengths = np.array(cell[:3], dtype=float)
    g = 0
    integer = all(abs(q - round(q)) <= 1e-3 and round(abs(q)) >= 1 for q in charges)
    if integer:
        for q in charges:
            g = math.gcd(g, int(round(abs(q))))
    quantum_charge = g if integer else 1
    result.update(cp=cp, cn=cn, distance=np.linalg.norm(orth @ (cp - cn)), dipole=dipole, length=length,
                  frac_dipole=frac_dipole, coulomb_metre=length * e * 1e-10, c_m2=e / 1e-20 * length / uc.volume(),
                  uc_cm2=e / 1e-20 * 100 * length / uc.volume(), integer=integer, quantum_charge=quantum_charge,
                  quantum=e / 1e-20 * 100 * quantum_charge * lengths / uc.volume())
    axes = [orth @ v for v in np.eye(3)]
    result["angles"] = [np.degrees(np.arccos(np.clip(a @ dipole / (np.linalg.norm(a) * length), -1, 1)))
                        for a in axes] if length > 1e-5 else []
    # pymatgen's own orbit and its ionic dipole: the sum of -zval |a_i| x_i
    # over the sites, so zval = -q gives |a_i| times the sum of q x_i.
    lattice = Lattice.from_parameters(*cell)
    elements = [re.match(r"[A-Z][a-z]?", a[1]).group(0) for a in atoms]
    structure = Structure.from_spacegroup(pmg_group, lattice, elements, [a[2:5] for a in atoms],
                                          tol=1e-3)
    zval = {el: -q for el, q in zip(elements, charges)}
    result["pymatgen"] = np.asarray(get_total_ionic_dipole(structure, zval), dtype=float)
    result["neutral"] = abs(sum(q * m for q, m in ((a[1], a[2]) for a in result["atoms"]))) < 1e-6
    return result


def write_gni(path, case):
    name, cell, group, _, atoms = case
    with open(path, "w") as f:
        f.write("Title %s\nCell %s\nSpgr %s\n" % (name, " ".join(str(v) for v in cell), group))
        for label, species, x, y, z, q in atoms:
            f.write("Atom %s %s %s %s %s 0.5 1.0 0.0%s\n" % (label, species, x, y, z, "" if q is None else " %s" % q))


def close(a, b, tol):
    return np.all(np.abs(np.asarray(a, dtype=float) - np.asarray(b, dtype=float)) <= tol)


def check_polarisation(program, work):
    for k, case in enumerate(CASES):
        name = case[0]
        path = os.path.join(work, "case%d.gni" % k)
        write_gni(path, case)
        out = run(program, "3\n2\n%s\n\n4\n\n0\n0\n\n" % path, work)
        ref = reference(case)
        # The atoms with their images.
        blocks = re.findall(r" => Atom: (.{15})(.{8})     Modified Multiplicity:(.{3})\n((?: => \(x,y,z\): .*\n)+)", out)
        if len(blocks) != len(ref["atoms"]):
            fail("%s: %d atom blocks, reference %d" % (name, len(blocks), len(ref["atoms"])))
            continue
        for (head, q, m, lines), (label, rq, n, images) in zip(blocks, ref["atoms"]):
            got = sorted(tuple(numbers(l)) for l in lines.splitlines())
            want = sorted(tuple(np.round(list(p) + [s], 5)) for p, s in images)
            if int(m) != len(images) or len(got) != len(want) or not close(got, want, 1.1e-5):
                fail("%s, %s: images %s; reference %s" % (name, label, got, want))
        line = {}
        for key in ("Charge-weighted centre of the whole ions of Q+", "Charge-weighted centre of the whole ions of Q-",
                    "Distance between", "(electron.Angstrom)", "(Coulomb.Metre)", "Cartesian Dipolar",
                    "(Coulomb/m^2)", "Ionic Polarisation (uCoulomb", "Polarisation quantum"):
            found = [l for l in out.splitlines() if key in l]
            line[key] = numbers(found[0].split(":", 1)[1]) if found else None
        quantum_line = [l for l in out.splitlines() if "Polarisation quantum" in l]
        angles = [numbers(l)[0] for l in out.splitlines() if "Angle of Polarisation" in l]
        checks = [("C+", line["Charge-weighted centre of the whole ions of Q+"], ref["cp"], 1e-4),
                  ("C-", line["Charge-weighted centre of the whole ions of Q-"], ref["cn"], 1e-4),
                  ("distance", line["Distance between"], [ref["distance"]], 1e-4),
                  ("|P|", line["(electron.Angstrom)"], [ref["length"]], 1e-4),
                  ("P", line["Cartesian Dipolar"], ref["dipole"], 1e-4),
                  ("P in C/m^2", line["(Coulomb/m^2)"], [ref["c_m2"]], 1e-4),
                  ("P in uC/cm^2", line["Ionic Polarisation (uCoulomb"], [ref["uc_cm2"]], 1e-3),
                  ("quantum", line["Polarisation quantum"], ref["quantum"], 1e-3),
                  ("angles", angles, ref["angles"], 2e-3)]
        for what, got, want, tol in checks:
            if got is None or len(got) != len(want) or not close(got, want, tol + 1e-4 * np.max(np.abs(want), initial=0)):
                fail("%s: %s %s; reference %s" % (name, what, got, list(want)))
        if not quantum_line or ("per unit charge" in quantum_line[0]) == ref["integer"] \
                or not quantum_line[0].rstrip().endswith("P holds modulo it"):
            fail("%s: the quantum line %r" % (name, quantum_line))
        # E12.4 shows four significant digits: half a unit of the last one.
        cm = line["(Coulomb.Metre)"]
        if cm is None or abs(cm[0] - ref["coulomb_metre"]) > 5e-4 * max(ref["coulomb_metre"], 1e-32) + 1e-33:
            fail("%s: dipole in C m %s; e |P| 1e-10 = %g" % (name, cm, ref["coulomb_metre"]))
        # pymatgen's dipole along the axes against the program's, modulo the
        # quantum g |a_i| (e A) along each axis.
        lengths = np.array(case[1][:3], dtype=float)
        if line["Cartesian Dipolar"] is not None and ref["neutral"]:
            cs = crystal.symmetry(unit_cell=case[1], space_group_symbol=case[2])
            frac = np.array(cs.unit_cell().fractionalization_matrix()).reshape(3, 3)
            along = lengths * (frac @ np.array(line["Cartesian Dipolar"]))
            steps = (along - ref["pymatgen"]) / (ref["quantum_charge"] * lengths)
            if np.max(np.abs(steps - np.round(steps))) > 2e-4:
                fail("%s: dipole along the axes %s e A; pymatgen %s, not a whole number of quanta %s apart"
                     % (name, np.round(along, 4), np.round(ref["pymatgen"], 4), ref["quantum_charge"] * lengths))
        print("%s: images %s; C+ %s C- %s |P| %.4f e A, %.4f uC/cm^2, quantum %s uC/cm^2; pymatgen %s e A"
              % (name, [len(a[3]) for a in ref["atoms"]], np.round(ref["cp"], 4), np.round(ref["cn"], 4), ref["length"],
                 ref["uc_cm2"], np.round(ref["quantum"], 4), np.round(ref["pymatgen"], 4)))
    if not failures:
        print("polarisation: %d cases agree" % len(CASES))


def check_elements(program, work):
    answers = "4\n1\n"
    for s in ELEMENTS:
        answers += "%d\n\n%s\n\n" % (gemmi.Element(s).atomic_number, s)
    answers += "Carbon\n\n\n0\n\n\n"
    out = run(program, answers, work)
    weights = [numbers(w)[0] for w in re.findall(r"Atomic Weight: (.*)\n", out)]
    names = re.findall(r"            Name: (.*)\n", out)
    if len(weights) != 2 * len(ELEMENTS):
        fail("elements: %d results for %d answers" % (len(weights), 2 * len(ELEMENTS)))
        return
    for i, s in enumerate(ELEMENTS):
        ref = gemmi.Element(s).weight
        for w in weights[2 * i:2 * i + 2]:
            if abs(w - ref) > 0.05:
                fail("element %s: weight %.5f; gemmi %.5f" % (s, w, ref))
    if " => No element has the symbol or atomic number: Carbon" not in out:
        fail("Carbon is not said to be no element")
    print("elements: %d weights within 0.05 of gemmi" % (2 * len(ELEMENTS)))


def main():
    if np is None:
        # The oracles are Debian packages any machine can have: their absence
        # is a failure of the set-up, not a reason to skip.
        print("numpy, scipy, cctbx, gemmi or pymatgen missing (%s): the check cannot run" % MISSING)
        return 1
    program = find_program("symcon", ROOT)
    if program is None:
        print("symcon not built: skipped")
        return 77
    with tempfile.TemporaryDirectory(prefix="symcon_polarisation_") as work:
        check_multiplicities(program, work)
        check_polarisation(program, work)
        check_elements(program, work)
    if failures:
        print("%d differences" % len(failures))
        return 1
    print("all agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
