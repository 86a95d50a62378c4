#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent reference of mergix's final twin-domain matrices, the UB
product and the axis rotations, computed in float64 with numpy and scipy.

    /usr/bin/python3 tools/apps/mergix_twin_matrices.py          # (re)write
    /usr/bin/python3 tools/apps/mergix_twin_matrices.py --check  # regenerate, diff

Writes apps/mergix/tests/data/head/twin_matrices.txt, which the test
binary (TwinMatrixReference.*) reads: for each twin law its input matrices
P(n) and the expected final direct matrices D(n) with their inverses, for
each UB case UB, T, UB T and its inverse, for each axis rotation the
matrix. The definitions, written out here independently of the program:

    type 1:  D(n) = P(n)
    type 2:  D(n) = P(n) P(1)^-1
    type 3:  A(n) row j = (row j of P(n)) / |row j| * (cell length j),
             D(n) = G (A(n)^-1)^T A(1)^T G*,  G the direct metric tensor
             G_ij = a_i a_j cos(angle_ij) from the six parameters, G* = G^-1
    inverse: D(n)^-1, all zero when D(n) is singular (|det| < 1e-12)
    UB:      UB T and (UB T)^-1 (UB^-1 without T)
    axis:    scipy Rotation.from_rotvec(angle_radians * axis / |axis|),
             an axis of zero length taken as (0, 0, 1)

--check regenerates the text in memory and compares its records (the
comment header, which names the versions, aside) with the committed
file: exit 0 when equal, 1 when they differ, 77 (skipped) without numpy or
scipy.
"""
import os
import sys

from fixture_files import write_or_check

try:
    import numpy as np
    import scipy
    from scipy.spatial.transform import Rotation
except ImportError:
    np = None

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "apps", "mergix", "tests", "data", "head", "twin_matrices.txt")

C100 = float(np.cos(np.radians(100.0))) if np is not None else 0.0
S100 = float(np.sin(np.radians(100.0))) if np is not None else 0.0

# (name, type, cell or None, [P(1), P(2), ...]); matrices by rows.
LAWS = [
    ("type1_singular_second", 1, None,
     [[[0, 1, 0], [-1, 0, 0], [0, 0, 1]], [[1, 0, 0], [0, 1, 0], [0, 0, 0]]]),
    ("type1_hexagonal_turns", 1, None,
     [[[1, 0, 0], [0, 1, 0], [0, 0, 1]], [[1, -1, 0], [1, 0, 0], [0, 0, 1]],
      [[0, -1, 0], [1, -1, 0], [0, 0, 1]]]),
    ("type2_diagonal", 2, None,
     [[[2, 0, 0], [0, 1, 0], [0, 0, 1]], [[1, 0, 0], [0, 2, 0], [0, 0, 1]]]),
    ("type2_root2_superlattice", 2, None,
     [[[1, 1, 0], [-1, 1, 0], [0, 0, 1]], [[1, -1, 0], [1, 1, 0], [0, 0, 1]],
      [[2, 0, 0], [0, 1, 0], [0, 0, 3]]]),
    ("type3_tetragonal_swap", 3, (4.0, 4.0, 6.0, 90.0, 90.0, 90.0),
     [[[1, 0, 0], [0, 1, 0], [0, 0, 1]], [[0, 1, 0], [1, 0, 0], [0, 0, 1]]]),
    # Domain 1 agrees with the monoclinic angles (c in the xz plane); domain
    # 2 is domain 1 turned by 180 degrees about z, directions not normalised.
    ("type3_monoclinic_twofold", 3, (5.0, 6.0, 7.0, 90.0, 100.0, 90.0),
     [[[2, 0, 0], [0, 1, 0], [C100, 0, S100]], [[-2, 0, 0], [0, -3, 0], [-C100, 0, S100]]]),
    # Directions that do not follow the cell's angles: the formula, not the
    # A(n) A(1)^-1 shortcut, is what the program uses.
    ("type3_general", 3, (4.0, 5.0, 6.0, 80.0, 95.0, 110.0),
     [[[1, 0, 0], [0.1, 1, 0], [0.2, -0.1, 1]], [[0, 1, 0.2], [1, 0.3, 0], [0, 0.1, -1]],
      [[1, 1, 0], [-1, 1, 0], [0, 0, 2]]]),
]

UBS = [
    ("ub_with_t", [[0.2, 0.1, 0.0], [0.0, 0.25, 0.0], [0.0, 0.0, 0.125]], [[0, 1, 0], [1, 0, 0], [0, 0, 1]]),
    ("ub_general_t", [[0.11, -0.03, 0.02], [0.04, 0.09, -0.05], [-0.01, 0.06, 0.13]],
     [[1, 1, 0], [-1, 1, 0], [0, 0, 1]]),
    ("ub_alone", [[0.11, -0.03, 0.02], [0.04, 0.09, -0.05], [-0.01, 0.06, 0.13]], None),
]

ROTATIONS = [
    ("z90", (0.0, 0.0, 1.0), 90.0),
    ("z90_long_axis", (0.0, 0.0, 2.0), 90.0),
    ("body_diagonal_120", (1.0, 1.0, 1.0), 120.0),
    ("general", (1.0, 2.0, 3.0), 37.5),
    ("negative_angle", (0.0, 1.0, -1.0), -60.0),
    ("zero_axis", (0.0, 0.0, 0.0), 45.0),
]


def metric(cell):
    a, b, c, al, be, ga = cell
    lengths = np.array([a, b, c])
    cosines = np.cos(np.radians([al, be, ga]))
    g = np.outer(lengths, lengths)
    g[1, 2] *= cosines[0]
    g[2, 1] *= cosines[0]
    g[0, 2] *= cosines[1]
    g[2, 0] *= cosines[1]
    g[0, 1] *= cosines[2]
    g[1, 0] *= cosines[2]
    return g


def inverse(m):
    if abs(np.linalg.det(m)) < 1e-12:
        return np.zeros((3, 3))
    return np.linalg.inv(m)


def final_matrices(kind, cell, ps):
    ps = [np.array(p, dtype=np.float64) for p in ps]
    if kind == 1:
        return ps
    if kind == 2:
        p1_inverse = np.linalg.inv(ps[0])
        return [p @ p1_inverse for p in ps]
    g = metric(cell)
    g_star = np.linalg.inv(g)
    lengths = np.array(cell[:3])

    def axes(p):
        return p / np.linalg.norm(p, axis=1)[:, None] * lengths[:, None]

    factor = axes(ps[0]).T @ g_star
    return [g @ np.linalg.inv(axes(p)).T @ factor for p in ps]


def numbers(m):
    return " ".join("%.9g" % (0.0 if abs(x) < 5e-16 else x) for x in np.asarray(m, dtype=np.float64).ravel())


def text():
    lines = [
        "# Final twin-domain matrices, UB products and axis rotations of mergix, by",
        "#   /usr/bin/python3 tools/apps/mergix_twin_matrices.py   (numpy %s, scipy %s)" % (
            np.__version__, scipy.__version__),
        "# Matrices are nine numbers, first row first. Records:",
        "#   law <name> <type> <domains> <a b c alpha beta gamma | none>, then per domain n",
        "#   P <n> <input>, D <n> <final direct>, I <n> <inverse of D>; end",
        "#   ub <name> <T given 0/1> <UB> [<T>] <UB T> <inverse>",
        "#   rot <name> <u v w> <angle> <matrix>",
    ]
    for name, kind, cell, ps in LAWS:
        cell_text = "none" if cell is None else " ".join("%g" % x for x in cell)
        lines.append("law %s %d %d %s" % (name, kind, len(ps), cell_text))
        for n, (p, d) in enumerate(zip(ps, final_matrices(kind, cell, ps)), start=1):
            lines.append("P %d %s" % (n, numbers(p)))
            lines.append("D %d %s" % (n, numbers(d)))
            lines.append("I %d %s" % (n, numbers(inverse(d))))
        lines.append("end")
    for name, ub, t in UBS:
        ub = np.array(ub, dtype=np.float64)
        if t is None:
            lines.append("ub %s 0 %s %s %s" % (name, numbers(ub), numbers(ub), numbers(np.linalg.inv(ub))))
        else:
            product = ub @ np.array(t, dtype=np.float64)
            lines.append("ub %s 1 %s %s %s %s" % (name, numbers(ub), numbers(t), numbers(product),
                                                  numbers(np.linalg.inv(product))))
    for name, axis, angle in ROTATIONS:
        u = np.array(axis, dtype=np.float64)
        length = np.linalg.norm(u)
        u = np.array([0.0, 0.0, 1.0]) if length == 0 else u / length
        r = Rotation.from_rotvec(np.radians(angle) * u).as_matrix()
        lines.append("rot %s %s %g %s" % (name, " ".join("%g" % x for x in axis), angle, numbers(r)))
    return "\n".join(lines) + "\n"


def main():
    if np is None:
        print("numpy or scipy missing: skipped")
        return 77
    return write_or_check("mergix_twin_matrices", [(OUT, text())])


if __name__ == "__main__":
    sys.exit(main())
