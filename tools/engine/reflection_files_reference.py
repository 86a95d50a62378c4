#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""d-spacings and Bragg angles of the anglesite-like test phase (Pnma,
a b c = 8.485 5.397 6.964, lambda 1.5) from cctbx, for the reflection-file
test: every reflection up to 2theta = 120 degrees, one line
"h k l d two_theta".

    /usr/bin/python3 tools/engine/reflection_files_reference.py \
        > engine/tests/data/outputs/pbso4_hkl_reference.txt
"""
import sys

from cctbx import crystal, miller, uctbx
from libtbx import version

cell = (8.485, 5.397, 6.964, 90.0, 90.0, 90.0)
wavelength = 1.5
symmetry = crystal.symmetry(unit_cell=cell, space_group_symbol="P n m a")
uc = uctbx.unit_cell(cell)
d_min = wavelength / (2.0 * 0.8660254)  # sin(60 degrees): 2theta 120
ms = miller.build_set(symmetry, anomalous_flag=False, d_min=d_min * 0.999)
print("# cctbx %s: %s, cell %s, lambda %g" % (version.get_version(), "P n m a", " ".join("%g" % c for c in cell), wavelength))
print("# h k l d(A) 2theta(deg)")
rows = []
for h in ms.indices():
    d = uc.d(h)
    tt = uc.two_theta(h, wavelength, deg=True)
    if tt <= 120.0:
        rows.append((d, h, tt))
rows.sort(key=lambda r: -r[0])
for d, h, tt in rows:
    print("%d %d %d %.8f %.8f" % (h[0], h[1], h[2], d, tt))
