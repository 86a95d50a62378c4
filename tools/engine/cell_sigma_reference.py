#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reference cells and standard deviations for the direct cell from the
# reciprocal quadratic form 1/d^2 = A h^2 + B k^2 + C l^2 + D kl + E hl + F hk.
# The coefficients come from cctbx's reciprocal metrical matrix of each cell;
# the cell back from G = inv([[A,F/2,E/2],[F/2,B,D/2],[E/2,D/2,C]]) (checked
# against the cell to 1e-9); the standard deviations from sqrt(diag(J C J^T))
# with J the central-difference Jacobian of coefficients -> cell and C a
# seeded covariance of the free coefficients mapped onto the six.
# Run: /usr/bin/python3 tools/engine/cell_sigma_reference.py > engine/tests/data/cell_sigma_reference.txt
import subprocess
import numpy as np
from cctbx import uctbx


def cell_of(x):
    A, B, C, D, E, F = x
    M = np.array([[A, F / 2, E / 2], [F / 2, B, D / 2], [E / 2, D / 2, C]])
    G = np.linalg.inv(M)
    a, b, c = np.sqrt(np.diag(G))
    al = np.degrees(np.arccos(G[1, 2] / (b * c)))
    be = np.degrees(np.arccos(G[0, 2] / (a * c)))
    ga = np.degrees(np.arccos(G[0, 1] / (a * b)))
    return np.array([a, b, c, al, be, ga])


# name, cell, free coefficient combinations (rows: A B C D E F weights)
cases = [
    ("cubic", (5.431, 5.431, 5.431, 90, 90, 90), [[1, 1, 1, 0, 0, 0]]),
    ("hexagonal", (3.21, 3.21, 5.21, 90, 90, 120), [[1, 1, 0, 0, 0, 1], [0, 0, 1, 0, 0, 0]]),
    ("tetragonal", (4.0, 4.0, 6.5, 90, 90, 90), [[1, 1, 0, 0, 0, 0], [0, 0, 1, 0, 0, 0]]),
    ("orthorhombic", (8.48, 5.40, 6.96, 90, 90, 90), [[1, 0, 0, 0, 0, 0], [0, 1, 0, 0, 0, 0], [0, 0, 1, 0, 0, 0]]),
    ("monoclinic", (7.1, 9.3, 5.2, 90, 104.5, 90),
     [[1, 0, 0, 0, 0, 0], [0, 1, 0, 0, 0, 0], [0, 0, 1, 0, 0, 0], [0, 0, 0, 0, 1, 0]]),
    ("triclinic", (6.2, 7.3, 8.4, 78.5, 84.0, 71.2), list(np.eye(6, dtype=int))),
    ("triclinic_obtuse", (5.5, 6.1, 7.7, 101.3, 95.2, 109.8), list(np.eye(6, dtype=int))),
    ("triclinic_fixed_DEF", (6.2, 7.3, 8.4, 78.5, 84.0, 71.2),
     [[1, 0, 0, 0, 0, 0], [0, 1, 0, 0, 0, 0], [0, 0, 1, 0, 0, 0]]),
    # Right angles that a refined term moves: a monoclinic cell refined with
    # all six terms (D and F move alpha and gamma), the same cell with D fixed
    # (F alone moves alpha through E F, D alone would move gamma), and a
    # triclinic cell with one right angle.
    ("monoclinic_all_free", (7.1, 9.3, 5.2, 90, 104.5, 90), list(np.eye(6, dtype=int))),
    ("monoclinic_F_free", (7.1, 9.3, 5.2, 90, 104.5, 90),
     [[1, 0, 0, 0, 0, 0], [0, 1, 0, 0, 0, 0], [0, 0, 1, 0, 0, 0], [0, 0, 0, 0, 1, 0], [0, 0, 0, 0, 0, 1]]),
    ("triclinic_right_alpha", (6.2, 7.3, 8.4, 90, 84.0, 71.2), list(np.eye(6, dtype=int))),
]

rng = np.random.default_rng(20261228)
print("# Direct cell and sigmas from the reciprocal form: name | A B C D E F | upper triangle of the 6x6"
      " covariance (row by row, 21 values) | a b c alpha beta gamma | sigmas | cctbx volume")
print("# by /usr/bin/python3 tools/engine/cell_sigma_reference.py, cctbx %s, numpy %s"
      % (subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"], capture_output=True,
                        text=True).stdout or "python3-cctbx", np.__version__))
for name, p, free in cases:
    uc = uctbx.unit_cell(p)
    g = uc.reciprocal_metrical_matrix()  # a*^2, b*^2, c*^2, a*b*, a*c*, b*c*
    x = np.array([g[0], g[1], g[2], 2 * g[5], 2 * g[4], 2 * g[3]])
    back = cell_of(x)
    assert np.allclose(back, np.array(p, dtype=float), rtol=1e-9, atol=1e-9), (name, back)
    T = np.array(free, dtype=float).T  # 6 x nfree
    n = T.shape[1]
    R = rng.normal(size=(n, n))
    # free-parameter covariance: relative sigma about 1e-4 of the coefficients' size
    s = 1e-4 * np.mean(np.abs(x[:3]))
    Cf = (R @ R.T + n * np.eye(n)) * s * s / n
    Cov = T @ Cf @ T.T
    J = np.zeros((6, 6))
    for j in range(6):
        h = 1e-6 * max(abs(x[j]), np.mean(np.abs(x[:3])))
        e = np.zeros(6)
        e[j] = h
        J[:, j] = (cell_of(x + e) - cell_of(x - e)) / (2 * h)
    sig = np.sqrt(np.maximum(np.diag(J @ Cov @ J.T), 0))
    tri = [Cov[i, j] for i in range(6) for j in range(i, 6)]
    fmt = lambda v: " ".join("%.17g" % t for t in v)
    print("%s | %s | %s | %s | %s | %.17g" % (name, fmt(x), fmt(tri), fmt(back), fmt(sig), uc.volume()))
