#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of the soft distance and angle restraints.

The 36 rotations of the restraints' symmetry numbers are parsed by cctbx from
their texts; 1..24 must be exactly the rotation parts of sgtbx "P 4 3 2" and
25..36 those of "P 6 2 2" (each once, det +1), which the script asserts.
For each case the second (and third) position is moved by x' = s R x + t and
cctbx's uctbx.unit_cell(...).distance / angle give the distance and the angle
(at the second atom). For the angles the gradient terms are also given as the
normal equations use them (numpy; not the exact derivative of the angle):
    f = -1/sqrt(1 - cos^2), qU = -cos/(2|U|^2), qV = -cos/(2|V|^2),
    hU = f (P pG(V) + qU G(U)), hV = f (P pG(U) + qV G(V)), P = 1/(|U||V|),
scaled by the cell lengths; atom 1 takes hU, atom 3 s3 R3^T hV, atom 2
-s2 R2^T (hU + hV).

Lines:
    ROT k  r11 r12 r13 r21 r22 r23 r31 r32 r33
    DIST a b c alpha beta gamma | x1 | x2 | itnum | t | d
    ANGLE a b c alpha beta gamma | x1 | x2 | x3 | it2 it3 | t2 | t3 | angle | g1 | g2 | g3

Run by hand:
    /usr/bin/python3 tools/engine/restraints_reference.py > engine/tests/data/restraints_reference.txt
"""
import subprocess

import numpy as np
from cctbx import sgtbx, uctbx

TEXTS = [
    "x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "z,x,y", "z,-x,-y", "-z,-x,y", "-z,x,-y",
    "y,z,x", "-y,z,-x", "y,-z,-x", "-y,-z,x", "y,x,-z", "-y,-x,-z", "y,-x,z", "-y,x,z",
    "x,z,-y", "-x,z,y", "-x,-z,-y", "x,-z,y", "z,y,-x", "z,-y,x", "-z,y,x", "-z,-y,-x",
    "x,y,z", "-y,x-y,z", "-x+y,-x,z", "-x,-y,z", "y,-x+y,z", "x-y,x,z", "y,x,-z", "x-y,-y,-z",
    "-x,-x+y,-z", "-y,-x,-z", "-x+y,y,-z", "x,x-y,-z",
]


def rotation(k):
    return np.array(sgtbx.rt_mx(TEXTS[k - 1]).r().as_double(), dtype=float).reshape(3, 3)


def signed(itnum):
    return (1 if itnum > 0 else -1) * rotation(abs(itnum))


def group_rotations(symbol):
    g = sgtbx.space_group_info(symbol).group()
    return {tuple(int(round(v)) for v in op.r().as_double()) for op in g.all_ops()}


def check_table():
    for first, last, symbol in ((1, 24, "P 4 3 2"), (25, 36, "P 6 2 2")):
        mine = [tuple(int(v) for v in rotation(k).flatten()) for k in range(first, last + 1)]
        assert len(set(mine)) == len(mine), symbol
        assert set(mine) == group_rotations(symbol), symbol
        for k in range(first, last + 1):
            assert round(np.linalg.det(rotation(k))) == 1


def metric(cell):
    cs = [np.cos(np.radians(a)) for a in cell[3:]]
    return np.array(cell[:3], dtype=float), cs


def G(e, cs):
    ca, cb, cg = cs
    return np.array([e[0] + e[1] * cg + e[2] * cb, e[1] + e[0] * cg + e[2] * ca, e[2] + e[1] * ca + e[0] * cb])


def pG(e, cs):
    ca, cb, cg = cs
    return np.array([e[0] + e[1] * cg, e[1] + e[2] * ca, e[2] + e[0] * cb])


def fmt(v):
    return " ".join("%.10g" % x for x in v)


DIST = [
    ((5.1, 6.3, 7.4, 83.0, 97.0, 110.0), (0.11, 0.23, 0.37), (0.41, 0.12, 0.29), 1, (0, 0, 0)),
    ((5.1, 6.3, 7.4, 83.0, 97.0, 110.0), (0.11, 0.23, 0.37), (0.41, 0.12, 0.29), -1, (1, 0, 0)),
    ((5.1, 6.3, 7.4, 83.0, 97.0, 110.0), (0.05, 0.31, 0.42), (0.18, 0.27, 0.09), 7, (0, 1, 0)),
    ((5.1, 6.3, 7.4, 83.0, 97.0, 110.0), (0.05, 0.31, 0.42), (0.18, 0.27, 0.09), -22, (0.5, 0, 0.5)),
    ((4.9, 4.9, 5.4, 90.0, 90.0, 120.0), (0.33, 0.12, 0.25), (0.47, 0.21, 0.08), 26, (0, 0, 0)),
    ((4.9, 4.9, 5.4, 90.0, 90.0, 120.0), (0.33, 0.12, 0.25), (0.47, 0.21, 0.08), -33, (0, 1, 1)),
    ((4.9, 4.9, 5.4, 90.0, 90.0, 120.0), (0.33, 0.12, 0.25), (0.47, 0.21, 0.08), 36, (1, 0, 0)),
    ((8.48, 5.40, 6.96, 90.0, 90.0, 90.0), (0.188, 0.25, 0.167), (0.065, 0.25, 0.684), 1, (0, 0, -1)),
]

ANGLE = [
    ((5.1, 6.3, 7.4, 83.0, 97.0, 110.0), (0.11, 0.23, 0.37), (0.21, 0.12, 0.29), (0.31, 0.35, 0.18),
     (1, 1), (0, 0, 0, 0, 0, 0)),
    ((5.1, 6.3, 7.4, 83.0, 97.0, 110.0), (0.11, 0.23, 0.37), (0.21, 0.12, 0.29), (0.31, 0.35, 0.18),
     (-5, 14), (0, 0, 0, 1, 0, 0)),
    ((4.9, 4.9, 5.4, 90.0, 90.0, 120.0), (0.33, 0.12, 0.25), (0.47, 0.21, 0.08), (0.12, 0.44, 0.31),
     (30, -27), (0, 0, 0, 0, 0, 1)),
    ((8.48, 5.40, 6.96, 90.0, 90.0, 90.0), (0.908, 0.25, 0.595), (0.065, 0.25, 0.684), (0.081, 0.027, 0.809),
     (1, -1), (1, 0, 0, 0, 0, 1.5)),
]


def main():
    check_table()
    version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"],
                             capture_output=True, text=True).stdout.strip()
    print("# Soft-restraint geometry: rotations of the symmetry numbers, distances and angles with gradient terms")
    print("# by /usr/bin/python3 tools/engine/restraints_reference.py, python3-cctbx %s, numpy %s"
          % (version, np.__version__))
    for k in range(1, 37):
        print("ROT %d  %s" % (k, " ".join("%d" % v for v in rotation(k).flatten())))
    for cell, x1, x2, it, t in DIST:
        uc = uctbx.unit_cell(cell)
        x2p = signed(it) @ np.array(x2) + np.array(t)
        d = uc.distance(tuple(x1), tuple(x2p))
        print("DIST %s | %s | %s | %d | %s | %.10g" % (fmt(cell), fmt(x1), fmt(x2), it, fmt(t), d))
    for cell, x1, x2, x3, its, t in ANGLE:
        uc = uctbx.unit_cell(cell)
        r2, r3 = signed(its[0]), signed(its[1])
        x2p = r2 @ np.array(x2) + np.array(t[:3])
        x3p = r3 @ np.array(x3) + np.array(t[3:])
        ang = uc.angle(tuple(x1), tuple(x2p), tuple(x3p))
        lens, cs = metric(cell)
        U = (np.array(x1) - x2p) * lens
        V = (x3p - x2p) * lens
        uu, vv = U @ G(U, cs), V @ G(V, cs)
        P = 1.0 / np.sqrt(uu * vv)
        c = (U @ G(V, cs)) * P
        f = -1.0 / np.sqrt(1.0 - c * c)
        hU = f * (P * pG(V, cs) - c / (2 * uu) * G(U, cs)) * lens
        hV = f * (P * pG(U, cs) - c / (2 * vv) * G(V, cs)) * lens
        g1, g3, g2 = hU, r3.T @ hV, -(r2.T @ (hU + hV))
        print("ANGLE %s | %s | %s | %s | %d %d | %s | %s | %.10g | %s | %s | %s"
              % (fmt(cell), fmt(x1), fmt(x2), fmt(x3), its[0], its[1], fmt(t[:3]), fmt(t[3:]), ang,
                 fmt(g1), fmt(g2), fmt(g3)))


if __name__ == "__main__":
    main()
