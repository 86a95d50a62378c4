#!/usr/bin/python3
# Writes lib/crystal/tests/data/change_setting_cases.txt: asymmetric units
# carried to a new setting by cctbx. For each case: the old group, the basis
# change (sgtbx.change_of_basis_op; the rows of "matrix" are the new axes in
# old terms, "origin" the new origin in old fractional coordinates), the new
# group as operator texts (the old group's change_basis, or the subgroup
# named), and for every old site all positions it gives in the new cell
# (sym_equiv_sites of the old group transformed with change_basis), each with
# its multiplicity in the new group (site_symmetry(...).multiplicity()) and
# the number of its new-group orbit within the site (1, 2, ... in the order
# the positions are listed).
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/change_setting_oracle.py > lib/crystal/tests/data/change_setting_cases.txt
import subprocess
from cctbx import sgtbx, uctbx

CUBIC = (5.6, 5.6, 5.6, 90, 90, 90)
MONO = (9.0, 8.0, 7.0, 90, 105, 90)
TRIC = (5.0, 6.0, 7.0, 81, 97, 103)
TETRA = (6.0, 6.0, 5.0, 90, 90, 90)
RHOMB = (6.0, 6.0, 6.0, 80, 80, 80)
ORTHO = (7.0, 8.0, 9.0, 90, 90, 90)


def to_reference(symbol):
    return sgtbx.space_group_info(symbol).change_of_basis_op_to_reference_setting()


# (name, our old symbol, cctbx old symbol, cell, change of basis old -> new,
#  cctbx symbol of the new group in the new cell or None for the old group's
#  change_basis, sites)
CASES = [
    ("F_to_primitive_R", "F m -3 m", "F m -3 m", CUBIC,
     sgtbx.change_of_basis_op("1/2*b+1/2*c,1/2*a+1/2*c,1/2*a+1/2*b"), None,
     [("Na", (0.0, 0.0, 0.0)), ("Cl", (0.5, 0.5, 0.5)), ("O1", (0.23, 0.0, 0.0)),
      ("S1", (0.3, 0.3, 0.3))]),
    ("P21c_to_P21n", "P 1 21/c 1", "P 1 21/c 1", MONO, to_reference("P 1 21/n 1").inverse(), None,
     [("C1", (0.11, 0.23, 0.37)), ("Fe", (0.0, 0.0, 0.0)), ("Ni", (0.5, 0.0, 0.5))]),
    ("C2c_to_I2a", "C 1 2/c 1", "C 1 2/c 1", MONO, to_reference("I 1 2/a 1").inverse(), None,
     [("O1", (0.11, 0.23, 0.37)), ("Si", (0.0, 0.17, 0.25)), ("Mg", (0.25, 0.25, 0.0))]),
    ("Pm1_supercell_2x1x1", "P -1", "P -1", TRIC, sgtbx.change_of_basis_op("2*a,b,c"), "P -1",
     [("O1", (0.1, 0.2, 0.3)), ("Ca", (0.0, 0.0, 0.0)), ("Sr", (0.5, 0.5, 0.5))]),
    ("P1_root5_supercell", "P 1", "P 1", TETRA, sgtbx.change_of_basis_op("a+2*b,-2*a+b,c", "", 60, 720), "P 1",
     [("Fe", (0.1, 0.2, 0.3))]),
    ("R_rhombohedral_to_hexagonal", "R -3 m:R", "R -3 m :R", RHOMB, to_reference("R -3 m :R"), None,
     [("Bi", (0.0, 0.0, 0.0)), ("Te1", (0.3, 0.3, 0.3)), ("Te2", (0.2, 0.2, 0.7)),
      ("X", (0.1, 0.25, 0.6))]),
    ("Pnnn_origin_1_to_2", "P n n n:1", "P n n n :1", ORTHO, to_reference("P n n n :1"), None,
     [("A", (0.0, 0.0, 0.0)), ("B", (0.25, 0.25, 0.25)), ("C", (0.1, 0.2, 0.3))]),
]


def fmt(xs):
    return " ".join("%.10g" % x for x in xs)


def reduced(x):
    return tuple(round(c - int(c // 1), 10) % 1.0 for c in x)


def same(a, b):
    return all(abs((p - q) - round(p - q)) < 1e-6 for p, q in zip(a, b))


version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "python3-cctbx"],
                         capture_output=True, text=True).stdout.strip() or "(unknown)"
print("# cctbx (python3-cctbx %s); command: /usr/bin/python3 tools/crystal/change_setting_oracle.py" % version)
print("# case <name> / old <symbol> / matrix <rows: new axes> / origin / newops <texts> / gm <order>")
print("# site <label> x y z / point <label> x y z multiplicity orbit (new cell)")
for name, ours, theirs, cell, cb, new_symbol, sites in CASES:
    old_sg = sgtbx.space_group_info(theirs).group()
    if name == "P1_root5_supercell":  # fifths of the old cell: a finer translation base
        old_sg = sgtbx.space_group(theirs, t_den=720)
    old_uc = uctbx.unit_cell(cell)
    full = old_sg.change_basis(cb)
    new_uc = old_uc.change_basis(cb)
    new_sg = full if new_symbol is None else sgtbx.space_group_info(new_symbol).group()
    assert new_sg.is_compatible_unit_cell(new_uc)
    p = cb.c_inv().r().as_double()  # columns: the new axes in old terms
    o = cb.c_inv().t().as_double()
    print("case %s" % name)
    print("old %s" % ours)
    print("matrix %s" % fmt([p[3 * j + i] for i in range(3) for j in range(3)]))
    print("origin %s" % fmt(o))
    print("newops %s" % " ".join(op.as_xyz() for op in new_sg.all_ops()))
    print("gm %d" % new_sg.order_z())
    for label, x in sites:
        ss = sgtbx.site_symmetry(old_uc, old_sg, x, min_distance_sym_equiv=0.01)
        assert max(abs(a - b) for a, b in zip(ss.exact_site(), x)) < 1e-9, (name, x)
        print("site %s %s" % (label, fmt(x)))
        x_new = cb.c() * x
        points = []
        for q in sgtbx.sym_equiv_sites(sgtbx.site_symmetry(new_uc, full, x_new, 0.01)).coordinates():
            q = reduced(q)
            if not any(same(q, r) for r in points):
                points.append(q)
        orbits = []  # one representative orbit list per new-group orbit
        for q in points:
            nss = sgtbx.site_symmetry(new_uc, new_sg, q, 0.01)
            k = next((i for i, orb in enumerate(orbits) if any(same(q, r) for r in orb)), None)
            if k is None:
                orbits.append([reduced(r) for r in sgtbx.sym_equiv_sites(nss).coordinates()])
                k = len(orbits) - 1
            print("point %s %s %d %d" % (label, fmt(q), nss.multiplicity(), k + 1))
