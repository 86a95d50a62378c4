#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference metric limits of limited cell parameters.

The six cell slots of a phase refine G11, G22, G33, 2 G12, 2 G13, 2 G23 of
the reciprocal metric (slots a, b, c, alpha, beta, gamma in that order).
For each case the cell's current values, the limits given for some slots
(the others keep the current value in both bounding cells), and for every
limited slot the expected internal limits: the smaller and the larger of the
element from the cell of lower bounds and from the cell of upper bounds,
both from cctbx's reciprocal_metrical_matrix() (G11, G22, G33, G12, G13, G23).

Run by hand:
    /usr/bin/python3 tools/engine/cell_limits_reference.py > engine/tests/data/cell_limits_reference.txt
"""
import cctbx
from cctbx import uctbx

# name, current cell, {slot: (lower, upper)} (slots 0..5 = a b c alpha beta gamma)
CASES = [
    ("cubic_angles", (5.09, 5.09, 5.09, 90.0, 90.0, 90.0),
     {0: (5.0, 5.2), 3: (89.0, 91.0), 4: (89.0, 91.0), 5: (89.0, 91.0)}),
    ("monoclinic_beta", (6.2, 8.9, 7.3, 90.0, 104.5, 90.0), {0: (6.1, 6.3), 4: (104.0, 105.0)}),
    ("triclinic", (5.1, 6.3, 7.7, 81.2, 97.4, 112.6),
     {1: (6.2, 6.4), 2: (7.6, 7.9), 3: (80.0, 82.0), 5: (111.0, 114.0)}),
]


def element(g, s):
    return [g[0], g[1], g[2], 2 * g[3], 2 * g[4], 2 * g[5]][s]


print("# Internal limits of limited cell slots (0 a .. 5 gamma) from cctbx reciprocal_metrical_matrix()")
print("# by /usr/bin/python3 tools/engine/cell_limits_reference.py, cctbx %s" %
      getattr(cctbx, "__version__", "(version unknown)"))
print("# CASE name a b c alpha beta gamma; LIMIT slot lower upper internal_min internal_max")
for name, cell, limits in CASES:
    lo = list(cell)
    hi = list(cell)
    for s, (l, u) in limits.items():
        lo[s], hi[s] = l, u
    glo = uctbx.unit_cell(lo).reciprocal_metrical_matrix()
    ghi = uctbx.unit_cell(hi).reciprocal_metrical_matrix()
    print("CASE %s %s" % (name, " ".join("%.6f" % v for v in cell)))
    for s in sorted(limits):
        a, b = element(glo, s), element(ghi, s)
        print("LIMIT %d %.6f %.6f %.10e %.10e" % (s, limits[s][0], limits[s][1], min(a, b), max(a, b)))
