#!/usr/bin/python3
# Merging reference: a small orthorhombic data set (P 2 2 2, Friedel pairs
# equivalent: point group mmm) with sigmas, merged by cctbx's
# miller.array.merge_equivalents() (weighted means with 1/sigma^2 and
# R_int = sum |I - <I>| / sum I over the sets of two or more members).
# Usage: tools/engine/merge_reference.py > engine/tests/data/intensities/merge_reference.txt
import numpy as np
from cctbx import crystal, miller
from cctbx.array_family import flex
import libtbx.version

cs = crystal.symmetry(unit_cell=(5.1, 6.3, 7.7, 90, 90, 90), space_group_symbol="P 2 2 2")
rng = np.random.default_rng(11)
base = [(1, 2, 3), (2, 0, 1), (0, 0, 2), (3, 1, 1), (1, 1, 0), (2, 2, 2)]
idx, I, sig = [], [], []
for h in base:
    true = rng.uniform(50, 800)
    for m in range(int(rng.integers(1, 5))):
        sg = [1 if rng.random() < 0.5 else -1 for _ in range(3)]
        hh = tuple(int(s * v) for s, v in zip(sg, h))
        s = rng.uniform(2, 20)
        idx.append(hh)
        I.append(true + rng.normal(0, 1) * s)
        sig.append(s)
ms = miller.set(cs, flex.miller_index(idx), anomalous_flag=False)
stl = [0.5 * np.sqrt(cs.unit_cell().d_star_sq(h)) for h in idx]
ma = miller.array(ms, data=flex.double(I), sigmas=flex.double(sig))
m = ma.merge_equivalents()
print("# cctbx %s merge_equivalents of P 2 2 2, anomalous_flag False" % libtbx.version.get_version())
print("# command: tools/engine/merge_reference.py")
print("observations %d" % len(idx))
for h, i, s, t in zip(idx, I, sig, stl):
    print("%d %d %d %.6f %.6f %.8f" % (h[0], h[1], h[2], i, s, t))
arr = m.array()
print("merged %d" % arr.size())
for h, i in zip(arr.indices(), arr.data()):
    print("%d %d %d %.6f" % (abs(h[0]), abs(h[1]), abs(h[2]), i))
print("r_int %.9g" % m.r_int())
