#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The reference values of the starting magnetic form factor of an Fe3+ ion:
# the <j0> expansion A exp(-a s^2) + B exp(-b s^2) + C exp(-c s^2) + D at
# s = sin(theta)/lambda = 0.01 .. 1.00, evaluated by numpy in double
# precision from the published coefficients (International Tables for
# Crystallography, Vol. C, Table 4.4.5.1, Fe3+ <j0>), and the local-axis
# frame of a hand-built monoclinic case (cctbx's cell matrix, numpy's own
# orthonormalisation).
# Writes engine/tests/data/phase_listing_ff/fe3_j0.txt and local_axes.txt.
# Usage: tools/engine/phase_listing_form_factors.py  (from the source root)
import numpy as np
from cctbx import uctbx

out_dir = "engine/tests/data/phase_listing_ff"

A, a, B, b, C, c, D = 0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044
s = 0.01 * np.arange(1, 101)
s2 = s * s
j0 = A * np.exp(-a * s2) + B * np.exp(-b * s2) + C * np.exp(-c * s2) + D
with open(out_dir + "/fe3_j0.txt", "w") as f:
    f.write("# tools/engine/phase_listing_form_factors.py, numpy %s\n" % np.__version__)
    f.write("# Fe3+ <j0> at sin(theta)/lambda = 0.01 .. 1.00, one value a line\n")
    for v in j0:
        f.write("%.8f\n" % v)

# Local axes: cell a=5, b=6, c=7, alpha=gamma=90, beta=100 (frame: a along
# x, c* along z: cctbx's orthogonalisation matrix). A1 (0.1,0.2,0.3) -> A2
# (0.4,0.25,0.35) fixes the first local axis; A3 (0,0,0) -> A4 (0,0.5,0.5)
# the plane of the second.
M = np.array(uctbx.unit_cell((5.0, 6.0, 7.0, 90.0, 100.0, 90.0)).orthogonalization_matrix()).reshape(3, 3)
A1, A2 = np.array([0.1, 0.2, 0.3]), np.array([0.4, 0.25, 0.35])
A3, A4 = np.array([0.0, 0.0, 0.0]), np.array([0.0, 0.5, 0.5])
v1 = M @ (A2 - A1)
v2 = M @ (A4 - A3)
# The first axis along v1; the second the part of v2 normal to it (Gram-
# Schmidt, a different route from the cross products); the third their
# cross product.
e1 = v1 / np.linalg.norm(v1)
w = v2 - np.dot(v2, e1) * e1
e2 = w / np.linalg.norm(w)
e3 = np.cross(e1, e2)
with open(out_dir + "/local_axes.txt", "w") as f:
    f.write("# tools/engine/phase_listing_form_factors.py, numpy %s, cctbx uctbx\n" % np.__version__)
    f.write("# unit vectors of the local axes e1 e2 e3 (Cartesian), one a line\n")
    for e in (e1, e2, e3):
        f.write("%.8f %.8f %.8f\n" % tuple(e))
