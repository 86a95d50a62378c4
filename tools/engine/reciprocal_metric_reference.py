#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference reciprocal-metric coefficients of cells of every crystal family.

For each cell, cctbx's reciprocal_metrical_matrix() gives (G11, G22, G33,
G12, G13, G23); the file holds the coefficients of 1/d^2 in the order the
profile stores them, A..F = G11, G22, G33, 2 G23, 2 G13, 2 G12, and for one
reflection (h k l) cctbx's d_star_sq, which A..F must reproduce.

Run by hand:
    /usr/bin/python3 tools/engine/reciprocal_metric_reference.py > engine/tests/data/reciprocal_metric.txt
"""
import cctbx
from cctbx import uctbx

CELLS = [
    (5.0, 5.0, 5.0, 90.0, 90.0, 90.0),
    (4.0, 4.0, 6.0, 90.0, 90.0, 120.0),
    (3.8, 3.8, 11.7, 90.0, 90.0, 90.0),
    (5.4, 7.1, 9.3, 90.0, 90.0, 90.0),
    (6.2, 8.9, 7.3, 90.0, 104.5, 90.0),
    (5.1, 6.3, 7.7, 81.2, 97.4, 112.6),
    (7.3, 7.3, 7.3, 58.4, 58.4, 58.4),
    (10.9, 12.4, 6.05, 92.5, 88.1, 119.3),
]
HKL = (1, 2, 3)

print("# Reciprocal-metric coefficients A..F (G11 G22 G33 2G23 2G13 2G12) and d*^2(%d %d %d)" % HKL)
print("# by /usr/bin/python3 tools/engine/reciprocal_metric_reference.py, cctbx %s" %
      getattr(cctbx, "__version__", "(version unknown)"))
print("# a b c alpha beta gamma | A B C D E F | d*^2")
for cell in CELLS:
    uc = uctbx.unit_cell(cell)
    g11, g22, g33, g12, g13, g23 = uc.reciprocal_metrical_matrix()
    terms = (g11, g22, g33, 2 * g23, 2 * g13, 2 * g12)
    print(" ".join("%.6f" % x for x in cell) + " | " + " ".join("%.10e" % x for x in terms) +
          " | %.10e" % uc.d_star_sq(HKL))
