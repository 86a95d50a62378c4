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

# The same merging reached through the Revavuz lines of a run: single-crystal
# observations F^2 on the data scale (scale g, each with its own correction
# CORR) against calculated F^2 values FF. On the common scale of |F|calc an
# observation is I / (g CORR) with sigma / (g CORR); cctbx turns these into
# |F| and sigma(|F|) = sigma(F^2) / (2 |F|) (f_sq_as_f, algorithm
# "crystals") and merges the moduli with weights 1/sigma(|F|)^2. The merged
# sigma of the merging routine is its own rule, taken here with numpy from
# cctbx's sigmas: max(sum of the members' sigmas / max(1, n - 1),
# sqrt(weighted spread)).
rng = np.random.default_rng(29)
g = 2.0
fou = []
for h in [(1, 2, 3), (2, 0, 1), (0, 0, 2), (3, 1, 1), (1, 1, 0), (2, 2, 2), (4, 1, 2)]:
    ff = rng.uniform(20, 400)
    true = ff * rng.uniform(0.85, 1.15)
    for m in range(int(rng.integers(2, 5))):
        sg = [1 if rng.random() < 0.5 else -1 for _ in range(3)]
        hh = tuple(int(s * v) for s, v in zip(sg, h))
        corr = round(rng.uniform(0.6, 1.4), 5)
        i_data = g * corr * true
        s = round(rng.uniform(0.01, 0.08) * i_data, 4)
        fou.append((hh, round(i_data + rng.normal(0, 1) * s, 4), s, round(ff, 4), corr))
idx = [e[0] for e in fou]
I_c = [e[1] / (g * e[4]) for e in fou]
s_c = [e[2] / (g * e[4]) for e in fou]
ms = miller.set(cs, flex.miller_index(idx), anomalous_flag=False)
amp = miller.array(ms, data=flex.double(I_c), sigmas=flex.double(s_c)).set_observation_type_xray_intensity() \
    .f_sq_as_f(algorithm="crystals")
mf = amp.merge_equivalents()
print("# Revavuz route: scale, then h k l F2obs sigma FF CORR sin(theta)/lambda | cctbx |F|obs sigma(|F|obs)")
print("scale %.1f" % g)
print("fou_observations %d" % len(fou))
for e, f, sf in zip(fou, amp.data(), amp.sigmas()):
    h = e[0]
    print("%d %d %d %.4f %.4f %.4f %.5f %.8f | %.6f %.6f" % (h[0], h[1], h[2], e[1], e[2], e[3], e[4],
                                                           0.5 * np.sqrt(cs.unit_cell().d_star_sq(h)), f, sf))
# The members of each merged set, by the asymmetric-unit index of cctbx.
asu = amp.map_to_asu()
groups = {}
for h, f, sf in zip(asu.indices(), asu.data(), asu.sigmas()):
    groups.setdefault(tuple(abs(v) for v in h), []).append((f, sf))
arr = mf.array()
print("# merged: h k l <|F|> (cctbx) | sigma of the merging routine (numpy, from cctbx's sigmas)")
print("fou_merged %d" % arr.size())
for h, f in zip(arr.indices(), arr.data()):
    key = tuple(abs(v) for v in h)
    fs = np.array([x[0] for x in groups[key]])
    ss = np.array([x[1] for x in groups[key]])
    w = (1 / ss ** 2) / np.sum(1 / ss ** 2)
    M = np.sum(w * fs)
    assert abs(M - f) < 1e-9 * f
    V = np.sum(w * (M - fs) ** 2)
    S = np.sum(ss) / max(1, len(fs) - 1)
    print("%d %d %d %.8f | %.8f" % (key[0], key[1], key[2], f, max(S, np.sqrt(V))))
print("fou_r_int %.9g" % mf.r_int())
