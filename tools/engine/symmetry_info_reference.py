#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference symmetry of the groups the phase-listing tests use.

For each group: the multiplicity of the general position, whether it is
centrosymmetric and whether its centre lies at the origin, the lattice
centring letter, and the reduced set of operators the listing prints: the
operators of the group without its centring translations and, when the
inversion centre is at the origin, without the inversion (the improper
operators that follow from it), each as its rotation (row by row) and its
translation reduced to [0, 1).  Then, for a few sites, the site
multiplicity and the number of site-symmetry operators (cctbx
site_symmetry), and the orbit (sym_equiv_sites) reduced to [0, 1).

Run by hand:
    /usr/bin/python3 tools/engine/symmetry_info_reference.py > engine/tests/data/phase_listing/symmetry_info.txt
"""
import cctbx
from cctbx import crystal, sgtbx, uctbx

GROUPS = [
    ("P -1", (5.1, 6.3, 7.7, 81.2, 97.4, 112.6), [(0.1, 0.2, 0.3), (0.5, 0.0, 0.5)]),
    ("P 1 21/c 1", (6.2, 8.9, 7.3, 90, 104.5, 90), [(0.1, 0.2, 0.3), (0.0, 0.0, 0.0)]),
    ("P n m a", (5.4, 7.1, 9.3, 90, 90, 90), [(0.1, 0.25, 0.3), (0.0, 0.0, 0.0)]),
    ("I m -3 m", (2.866, 2.866, 2.866, 90, 90, 90), [(0.0, 0.0, 0.0), (0.25, 0.25, 0.25)]),
    ("P 63/m m c", (3.2, 3.2, 5.2, 90, 90, 120), [(1 / 3, 2 / 3, 0.25), (0.1, 0.2, 0.3)]),
    ("P m -3 m", (4.0, 4.0, 4.0, 90, 90, 90), [(0.5, 0.5, 0.0)]),
]


def frac(x):
    x = x - int(x) if x >= 0 else x - int(x) + 1
    return 0.0 if abs(x - 1) < 1e-6 or abs(x) < 1e-6 else x


print("# Symmetry of the phase-listing groups from cctbx sgtbx")
print("# by /usr/bin/python3 tools/engine/symmetry_info_reference.py, cctbx %s" %
      getattr(cctbx, "__version__", "(version unknown)"))
print("# GROUP symbol | order_z centric centre_at_origin centring; OP r11 .. r33 t1 t2 t3;")
print("# SITE x y z multiplicity site_operators; ORBIT x y z")
for symbol, cell, sites in GROUPS:
    info = sgtbx.space_group_info(symbol)
    g = info.group()
    centric = g.is_centric()
    at_origin = g.is_origin_centric()
    print("GROUP %s | %d %d %d %s" % (symbol.replace(" ", "_"), g.order_z(), int(centric), int(at_origin),
                                     g.conventional_centring_type_symbol()))
    f_inv = 1 if at_origin else g.f_inv()
    for i_inv in range(f_inv):
        for i_smx in range(g.n_smx()):
            op = g(0, i_inv, i_smx)
            r = op.r().as_double()
            t = [frac(v) for v in op.t().as_double()]
            print("OP " + " ".join("%d" % v for v in r) + " " + " ".join("%.6f" % v for v in t))
    uc = uctbx.unit_cell(cell)
    for x in sites:
        ss = sgtbx.site_symmetry(uc, g, x)
        print("SITE %.6f %.6f %.6f %d %d" % (x[0], x[1], x[2], ss.multiplicity(), ss.n_matrices()))
        for y in sgtbx.sym_equiv_sites(ss).coordinates():
            print("ORBIT " + " ".join("%.6f" % frac(v) for v in y))
