#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Dumps cctbx's change of basis of a few space groups by a set of basis matrices
and origin shifts, the oracle of the setting-change tests.

A case gives a matrix M and an origin shift p. In the row convention (kind "rows")
row i of M holds the old-basis components of the i-th new basis vector and
P = M^T; in the column convention (kind "IT") P = M. Coordinates change as
x' = P^-1 (x - p), so the cctbx change-of-basis operator is c = (Q, -Q p) with
Q = P^-1 (exact fractions), and the group in the new setting is
group.change_basis(c): {c s c^-1} with the lattice translations of the new cell.

Run by hand with Debian's python3-cctbx, from the top of the repository:
    /usr/bin/python3 tools/symmetry/derive_setting_change_oracle.py \
        > lib/symmetry/tests/data/setting_change_oracle.txt
"""
import sys
from fractions import Fraction as F

from cctbx import sgtbx

from oracle_common import library_version

# name, Hall symbol of the group, kind, matrix rows, origin shift
CASES = [
    ("identity", "-P 2ac 2n", "rows", ((1, 0, 0), (0, 1, 0), (0, 0, 1)), (0, 0, 0)),
    ("identity shift", "-P 2ac 2n", "rows", ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
     (F(1, 4), 0, F(1, 2))),
    ("cyclic axes", "-P 2ac 2n", "rows", ((0, 1, 0), (0, 0, 1), (1, 0, 0)), (0, 0, 0)),
    ("cyclic axes columns", "-P 2ac 2n", "IT", ((0, 0, 1), (1, 0, 0), (0, 1, 0)), (0, 0, 0)),
    ("swap a b", "P 2c 2ac", "rows", ((0, 1, 0), (1, 0, 0), (0, 0, -1)), (0, 0, 0)),
    ("a+b a-b", "-P 4 2", "rows", ((1, 1, 0), (1, -1, 0), (0, 0, 1)), (0, 0, 0)),
    ("a-b a+b", "-P 4 2", "rows", ((1, -1, 0), (1, 1, 0), (0, 0, 1)), (0, 0, 0)),
    ("double a", "-P 2ybc", "rows", ((2, 0, 0), (0, 1, 0), (0, 0, 1)), (0, 0, 0)),
    ("double a P1", "P 1", "rows", ((2, 0, 0), (0, 1, 0), (0, 0, 1)), (0, 0, 0)),
    ("triple c", "P 3", "rows", ((1, 0, 0), (0, 1, 0), (0, 0, 3)), (0, 0, 0)),
    ("onto centre", "P 2 2 -1n", "rows", ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
     (F(1, 4), F(1, 4), F(1, 4))),
    ("off centre", "-P 2ybc", "rows", ((1, 0, 0), (0, 1, 0), (0, 0, 1)), (F(1, 4), 0, 0)),
    ("C to primitive", "-C 2y", "rows", ((F(1, 2), F(1, 2), 0), (F(-1, 2), F(1, 2), 0), (0, 0, 1)),
     (0, 0, 0)),
    ("F to primitive", "-F 4 2 3", "rows",
     ((0, F(1, 2), F(1, 2)), (F(1, 2), 0, F(1, 2)), (F(1, 2), F(1, 2), 0)), (0, 0, 0)),
    ("I to primitive", "I 4", "rows",
     ((F(-1, 2), F(1, 2), F(1, 2)), (F(1, 2), F(-1, 2), F(1, 2)), (F(1, 2), F(1, 2), F(-1, 2))),
     (0, 0, 0)),
    ("hexagonal to rhombohedral", "-R 3", "rows",
     ((F(2, 3), F(1, 3), F(1, 3)), (F(-1, 3), F(1, 3), F(1, 3)), (F(-1, 3), F(-2, 3), F(1, 3))),
     (0, 0, 0)),
    ("rhombohedral to hexagonal", "-P 3*", "rows", ((1, -1, 0), (0, 1, -1), (1, 1, 1)), (0, 0, 0)),
    ("change of hand", "P 4w", "rows", ((-1, 0, 0), (0, -1, 0), (0, 0, -1)), (0, 0, 0)),
    ("hand and shift", "P 2ac 2ab", "rows", ((0, 1, 0), (1, 0, 0), (0, 0, 1)),
     (F(1, 8), F(1, 8), F(1, 8))),
]


def inverse(m):
    d = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
         - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
         + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))
    a = [[None] * 3 for _ in range(3)]
    for i in range(3):
        for j in range(3):
            r0, r1, c0, c1 = (j + 1) % 3, (j + 2) % 3, (i + 1) % 3, (i + 2) % 3
            a[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / d
    return a


def text(x):
    return str(F(x))


def main():
    out = sys.stdout
    out.write("# cctbx's change of basis of a few groups by basis matrices and origin shifts.\n")
    out.write("# Written by: /usr/bin/python3 tools/symmetry/derive_setting_change_oracle.py\n")
    out.write("# Library: cctbx %s (g = sgtbx.space_group(Hall); c = sgtbx.change_of_basis_op(\n"
              % library_version())
    out.write("#   rt_mx(rot_mx(Q, 144), tr_vec(-Q p, 144))) with Q = P^-1 in exact fractions;\n")
    out.write("#   g.change_basis(c).all_ops(), each op.mod_positive())\n")
    out.write("# Columns: name<TAB>Hall<TAB>kind (rows|IT)<TAB>matrix, 9 entries by rows<TAB>origin"
              "<TAB>input operators<TAB>output operators<TAB>output lattice translations"
              "<TAB>output order\n")
    for name, hall, kind, rows, origin in CASES:
        m = [[F(v) for v in row] for row in rows]
        p = m if kind == "IT" else [[m[j][i] for j in range(3)] for i in range(3)]
        q = inverse(p)
        shift = [-sum(q[i][k] * F(origin[k]) for k in range(3)) for i in range(3)]
        r = sgtbx.rot_mx([int(q[i][j] * 144) for i in range(3) for j in range(3)], 144)
        t = sgtbx.tr_vec([int(v * 144) for v in shift], 144)
        assert all(q[i][j] * 144 == int(q[i][j] * 144) for i in range(3) for j in range(3))
        cb = sgtbx.change_of_basis_op(sgtbx.rt_mx(r, t))
        g = sgtbx.space_group(hall)
        h = g.change_basis(cb)
        inputs = [str(op.mod_positive()) for op in g.all_ops()]
        outputs = [str(op.mod_positive()) for op in h.all_ops()]
        centrings = [o for o, op in zip(outputs, h.all_ops()) if op.r().is_unit_mx()]
        out.write("\t".join([name, hall, kind,
                             ",".join(text(v) for row in m for v in row),
                             ",".join(text(v) for v in origin),
                             ";".join(inputs), ";".join(outputs), ";".join(centrings),
                             str(h.order_z())]) + "\n")


if __name__ == "__main__":
    main()
