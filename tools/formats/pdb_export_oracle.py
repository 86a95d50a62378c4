#!/usr/bin/python3
# Writes lib/formats/tests/data/pdb_export_gemmi.txt: for a few structures,
# the fractional-to-Cartesian matrix rows of the PDB frame (x along a, y in
# the ab-plane) that gemmi reads from CRYST1 (UnitCell.frac), and for each
# atom the distinct images in the unit cell [0, 1) under gemmi's operations
# of the space group, orthogonalised by gemmi (UnitCell.orthogonalize),
# sorted by x, y, z.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/formats/pdb_export_oracle.py > lib/formats/tests/data/pdb_export_gemmi.txt
import math
import gemmi

CASES = [
    ("monoclinic", "P 1 21/c 1", (5.0, 6.0, 7.0, 90.0, 100.0, 90.0),
     [("Fe", (0.1, 0.2, 0.3)),     # 4e general
      ("O", (0.0, 0.0, 0.0)),      # 2a, inversion centre
      ("S", (1.0, 0.5, 0.5))]),    # 2a again, from x = 1.0
    ("hexagonal", "P 63/m m c", (3.0, 3.0, 5.0, 90.0, 90.0, 120.0),
     [("C", (1.0 / 3.0, 2.0 / 3.0, 0.25)),  # 2c
      ("N", (0.0, 0.0, 0.0))]),             # 2a
    ("triclinic", "P -1", (5.0, 6.0, 7.0, 80.0, 95.0, 105.0),
     [("Si", (0.2, 0.3, 0.4)),     # 2i general
      ("O", (0.5, 0.5, 0.5))]),    # 1h
    ("cubic", "F m -3 m", (4.0, 4.0, 4.0, 90.0, 90.0, 90.0),
     [("Na", (0.0, 0.0, 0.0)),     # 4a
      ("F", (0.25, 0.25, 0.25))]), # 8c
    ("p1", "P 1", (4.0, 5.0, 6.0, 90.0, 90.0, 90.0),
     [("K", (-0.25, 1.0, 2.5))]),  # reduced to 0.75 0 0.5
]


def wrap(v):
    return [c - math.floor(c) for c in v]


def images(sg, x):
    kept = []
    for op in sg.operations():
        y = wrap(op.apply_to_xyz(list(x)))
        if not any(sum(abs(a - b) for a, b in zip(p, y)) < 1e-6 for p in kept):
            kept.append(y)
    return kept


print("# gemmi %s; command: /usr/bin/python3 tools/formats/pdb_export_oracle.py" % gemmi.__version__)
print("# case <name> | <HM symbol> | a b c alpha beta gamma")
print("# frac: UnitCell.frac rows | atom <symbol> | x y z | image count | Cartesian x y z per image")
for name, hm, cell, atoms in CASES:
    uc = gemmi.UnitCell(*cell)
    sg = gemmi.SpaceGroup(hm)
    print("case %s | %s | %s" % (name, hm, " ".join("%.6f" % v for v in cell)))
    m = uc.frac.mat.tolist()
    print("frac " + " ".join("%.9f" % m[i][j] for i in range(3) for j in range(3)))
    for sym, x in atoms:
        pts = sorted(uc.orthogonalize(gemmi.Fractional(*p)).tolist() for p in images(sg, x))
        print("atom %s | %s | %d | %s" % (sym, " ".join("%.9f" % v for v in x), len(pts),
                                         " ".join("%.6f" % v for p in pts for v in p)))
