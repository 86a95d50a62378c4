#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Latticeview's bond rules against a numpy brute force and ase.

    /usr/bin/python3 tools/apps/latticeview_bonds.py --check [--program PROBE]

For NaCl (Fm-3m), alpha-quartz (P 32 2 1, Levien, Prewitt and Weidner,
Am. Mineral. 65 (1980) 920: a 4.9134, c 5.4052, Si 0.4697 0 0, O 0.4135
0.2669 0.1191, origin on the two-fold through Si), a general triclinic cell and a strongly oblique one
(gamma 160, where bonds shorter than every cell edge reach two cells along
a), the atoms' positions are generated with gemmi (the group's operations,
reduced modulo 1, without duplicates) and handed with BOND and CONN rules
to the probe latticeview_bonds_probe, which adds the rules as the viewer
does and prints their pair sets. Every rule's sets must equal

1. a numpy brute force over the translations -4..4 along each axis, in the
   viewer's order (first atom i, second atom j <= i when both lists are one
   set; position k of the first atom, translation with a outermost, position
   l of the second atom, l <= k for the same atom), keeping
   dmin <= r <= dmax and r > 0.01 -- bonds and order, to 1e-12;
2. ase.neighborlist.neighbor_list('ijdS', ...) of the same positions, as
   sets of (k, l, S) per pair set.

Before that the quartz fixture is checked against a second source: cctbx's
site multiplicities (Si 3, O 6) and the four Si-O distances of each Si,
two pairs within 0.003 A of 1.605 and 1.614 A (the tetrahedron the paper
describes; a wrong origin gives six Si and a 1.29 A contact instead).

The maximum distances stay below the cell edges, the range in which the
viewer promises every bond. The script also says how many bonds a search
restricted to the 27 translations -1, 0, 1 would give in the oblique cell
(it misses some: the reason the search reaches further there).

The probe is found as tools/apps/program_finder.py says
($LATTICEVIEW_BONDS_PROBE_PROGRAM, bin/ of the build tree, build/asan or
build/release). Exit 0 when everything agrees, 1 on a disagreement, 77
(skipped) without numpy, gemmi, ase or the probe.
"""
import itertools
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)

from program_finder import find_program  # noqa: E402

try:
    import numpy as np
    import gemmi
    from ase import Atoms
    from ase.neighborlist import neighbor_list
    from cctbx import crystal
    IMPORT_ERROR = None
except ImportError as e:  # pragma: no cover
    IMPORT_ERROR = str(e)

# (name, cell, space group, atoms (label, symbol, x y z), rules (kind, dmin,
# dmax, name1, name2)); every dmax below the smallest cell edge. The quartz
# coordinates of the paper put the origin on the two-fold axis through Si;
# in the International Tables' origin of P 32 2 1 (gemmi's and cctbx's
# operators) the same structure has z + 2/3: Si on 3a (x, 0, 2/3). Taken at
# z as printed, (x, 0, 0) is a general position there (six Si, and an Si-O
# distance of 1.29 A), which the second-source check below rules out.
FIXTURES = [
    ("NaCl", (5.64, 5.64, 5.64, 90, 90, 90), "F m -3 m",
     [("Na1", "Na", (0, 0, 0)), ("Cl1", "Cl", (0.5, 0.5, 0.5))],
     [("conn", 0.0, 3.0, "Na", "Cl"), ("bond", 0.0, 4.0, "Na1", "Na1"), ("conn", 3.9, 4.1, "Cl", "Cl"),
      ("bond", 2.7, 5.5, "Cl1", "Na1")]),
    ("quartz", (4.9134, 4.9134, 5.4052, 90, 90, 120), "P 32 2 1",
     [("Si1", "Si", (0.4697, 0, 2 / 3)), ("O1", "O", (0.4135, 0.2669, 0.1191 + 2 / 3))],
     [("conn", 0.0, 1.7, "Si", "O"), ("conn", 2.5, 2.7, "O", "O"), ("bond", 0.0, 3.2, "Si1", "Si1"),
      ("bond", 3.0, 4.8, "O1", "Si1"), ("conn", 0.0, 4.5, "O", "O")]),
    ("triclinic", (5.1, 6.2, 7.3, 75, 82, 103), "P -1",
     [("A1", "Fe", (0.12, 0.34, 0.56)), ("B1", "O", (0.71, 0.18, 0.93)), ("B2", "O", (0.45, 0.82, 0.27)),
      ("C1", "Fe", (0.5, 0.5, 0.5))],
     [("conn", 0.0, 4.0, "Fe", "O"), ("conn", 1.0, 5.0, "O", "O"), ("bond", 2.0, 5.0, "A1", "A1"),
      ("conn", 3.5, 5.05, "Fe", "Fe"), ("bond", 0.0, 4.9, "B2", "C1")]),
    ("oblique", (4.0, 4.0, 10.0, 90, 90, 160), "P 1",
     [("A", "Na", (0.1, 0.1, 0.0)), ("B", "Cl", (0.6, 0.1, 0.0)), ("C", "Cl", (0.35, 0.8, 0.4))],
     [("bond", 0.0, 3.0, "A", "B"), ("conn", 0.0, 3.9, "Na", "Cl"), ("conn", 0.5, 3.9, "Cl", "Cl")]),
]

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def cell_matrix(cell):
    # Columns a, b, c with x along a and y in the a-b plane (the viewer's
    # convention; gemmi's orth matrix is the same, checked below).
    return np.array(gemmi.UnitCell(*cell).orth.mat.tolist())


def positions(sg, xyz):
    ops = gemmi.SpaceGroup(sg).operations()
    kept = []
    for op in ops:
        p = np.mod(np.array(op.apply_to_xyz(list(xyz))), 1.0)
        p[p >= 1.0 - 1e-12] = 0.0
        if not any(np.abs((p - q + 0.5) % 1.0 - 0.5).max() < 1e-6 for q in kept):
            kept.append(p)
    return kept


def same_text(a, b):
    return a.rstrip() == b.rstrip()


def rule_lists(atoms, kind, n1, n2):
    key = 1 if kind == "conn" else 0
    first = [i for i, a in enumerate(atoms) if same_text(a[key], n1)]
    second = [i for i, a in enumerate(atoms) if same_text(a[key], n2)]
    return first, second


def pairs_examined(atoms, kind, first, second):
    key = 1 if kind == "conn" else 0
    one_set = bool(first) and bool(second) and same_text(atoms[first[0]][key], atoms[second[0]][key])
    out = []
    for ii, i in enumerate(first):
        for jj, j in enumerate(second):
            if one_set and jj > ii:
                break
            same = np.linalg.norm(np.array(atoms[i][2], float) - np.array(atoms[j][2], float)) <= 0.01
            out.append((i, j, same))
    return out


def brute_force(m, pa, pb, same, dmin, dmax, reach=4):
    bonds = []
    for k, a in enumerate(pa):
        for t in itertools.product(range(-reach, reach + 1), repeat=3):
            for l, b in enumerate(pb):
                if same and l > k:
                    continue
                r = np.linalg.norm(m @ (a - b - np.array(t, float)))
                if dmin <= r <= dmax and r > 0.01:
                    bonds.append((k, l, t, np.concatenate([a, b + np.array(t, float)])))
    return bonds


def run_probe(probe, fixture, pos):
    name, cell, sg, atoms, rules = fixture
    lines = ["cell " + " ".join(repr(float(v)) for v in cell)]
    for (label, symbol, xyz), p in zip(atoms, pos):
        lines.append("atom %s %s %r %r %r %d" % (label, symbol, *map(float, xyz), len(p)))
        lines += [" ".join(repr(float(v)) for v in q) for q in p]
    lines += ["%s %r %r %s %s" % r for r in rules]
    out = subprocess.run([probe], input="\n".join(lines) + "\n", capture_output=True, text=True, check=False)
    if out.returncode != 0:
        fail("%s: probe exit %d: %s" % (name, out.returncode, out.stderr))
        return []
    result, rule, cur = [], None, None
    for line in out.stdout.splitlines():
        w = line.split()
        if w[0] == "rule":
            rule = None if w[1] == "none" else []
            result.append(rule)
        elif w[0] == "set":
            cur = []
            rule.append(cur)
        else:
            cur.append(np.array([float(v) for v in w]))
    return result


def ase_triples(fixture, pos, m, i, j, same, dmin, dmax):
    # Every position of the structure in one ase Atoms; (k, l, S) of the
    # pairs from atom i's position k to atom j's position l + S.
    flat, owner = [], []
    for a, p in enumerate(pos):
        for k, q in enumerate(p):
            flat.append(q)
            owner.append((a, k))
    cell = fixture[1]
    atoms = Atoms(numbers=[1] * len(flat), cell=m.T,
                  scaled_positions=np.array(flat), pbc=True)
    ii, jj, dd, ss = neighbor_list("ijdS", atoms, dmax + 1e-6)
    out = set()
    for p, q, d, s in zip(ii, jj, dd, ss):
        (ap, k), (aq, l) = owner[p], owner[q]
        if ap != i or aq != j or not (dmin <= d <= dmax and d > 0.01):
            continue
        if same and l > k:
            continue
        out.add((k, l, tuple(int(v) for v in s)))
    return out


def probe_triples(bonds, pa, pb):
    out = set()
    for x in bonds:
        if not x.any():
            continue
        k = min(range(len(pa)), key=lambda n: np.abs(pa[n] - x[:3]).max())
        diffs = [x[3:] - b for b in pb]
        l = min(range(len(pb)), key=lambda n: np.abs(diffs[n] - np.round(diffs[n])).max())
        out.add((k, l, tuple(int(v) for v in np.round(diffs[l]))))
    return out


def check_quartz_source():
    cell, sg = FIXTURES[1][1], FIXTURES[1][2]
    sym = crystal.symmetry(unit_cell=cell, space_group_symbol="P 32 2 1")
    sps = sym.special_position_settings()
    mult = [sps.site_symmetry(a[2]).multiplicity() for a in FIXTURES[1][3]]
    if mult != [3, 6]:
        fail("quartz: cctbx multiplicities %s, not [3, 6]" % mult)
    gem = [len(positions(sg, a[2])) for a in FIXTURES[1][3]]
    if gem != mult:
        fail("quartz: gemmi gives %s positions, cctbx %s" % (gem, mult))
    m = cell_matrix(cell)
    si = np.array(FIXTURES[1][3][0][2], float)
    d = sorted(np.linalg.norm(m @ (si - o - np.array(t)))
               for o in positions(sg, FIXTURES[1][3][1][2]) for t in itertools.product((-1, 0, 1), repeat=3))[:4]
    if not (all(abs(x - 1.605) < 0.003 for x in d[:2]) and all(abs(x - 1.614) < 0.003 for x in d[2:])):
        fail("quartz: Si-O distances %s, not 1.605 x2, 1.614 x2" % d)


def main():
    if "--check" not in sys.argv:
        print(__doc__)
        return 2
    if IMPORT_ERROR:
        print("skipped: " + IMPORT_ERROR)
        return 77
    probe = find_program("latticeview_bonds_probe", ROOT)
    if probe is None:
        print("skipped: latticeview_bonds_probe not built")
        return 77
    check_quartz_source()
    for fixture in FIXTURES:
        name, cell, sg, atoms, rules = fixture
        m = cell_matrix(cell)
        pos = [positions(sg, a[2]) for a in atoms]
        got = run_probe(probe, fixture, pos)
        if len(got) != len(rules):
            fail("%s: %d rules printed for %d" % (name, len(got), len(rules)))
            continue
        total = short = 0
        for rule, sets in zip(rules, got):
            kind, dmin, dmax, n1, n2 = rule
            assert dmax < min(cell[:3])
            first, second = rule_lists(atoms, kind, n1, n2)
            pairs = pairs_examined(atoms, kind, first, second)
            if sets is None or len(sets) != len(pairs):
                fail("%s %s: %s sets, %d pairs" % (name, rule, None if sets is None else len(sets), len(pairs)))
                continue
            for (i, j, same), bonds in zip(pairs, sets):
                want = brute_force(m, pos[i], pos[j], same, dmin, dmax)
                total += len(want)
                short += sum(1 for w in want if max(abs(v) for v in w[2]) <= 1)
                expect = [w[3] for w in want] or [np.zeros(6)]
                if len(expect) != len(bonds) or any(np.abs(e - b).max() > 1e-12 for e, b in zip(expect, bonds)):
                    fail("%s %s pair (%d, %d): %d bonds, brute force %d (or order differs)"
                         % (name, rule, i, j, len(bonds), len(want)))
                ase_set = ase_triples(fixture, pos, m, i, j, same, dmin, dmax)
                if ase_set != probe_triples(bonds, pos[i], pos[j]):
                    fail("%s %s pair (%d, %d): ase %d bonds, probe %d"
                         % (name, rule, i, j, len(ase_set), len(bonds)))
        print("%s: %d rules, %d bonds by the brute force; of them, the 27 translations -1..1 alone reach %d"
              % (name, len(rules), total, short))
    if failures:
        return 1
    print("all pair sets agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
