#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference numbers for the detector-frame viewer's cuts, omega scan and
reciprocal-space volume, written as the fixture the C++ tests read:

    /usr/bin/python3 tools/apps/tracewell_frames_reference.py \
        > apps/tracewell/tests/data/frames/frames_reference.txt

- cuts: scipy.interpolate.RegularGridInterpolator((xa, ya), m, "linear") at
  points strictly inside cells, on unit pixel axes and on non-unit axes;
- omega scan: numpy sums over the pixels of each frame, and their ln and
  square root;
- UB: B = cctbx uctbx.unit_cell(p).fractionalization_matrix() transposed, U
  = scipy Rotation.random(random_state=1); |UB h| = 1 / uc.d(h) and
  inv(UB) @ z for a few vectors;
- the volume: every pixel-frame of a mock numor whose pixel (row, column,
  frame) has the scattering vector UB @ hkl_lin(row, column, frame) (a
  linear map, the same in the test), binned with cell index
  sign(t) floor(|t| + 0.5) + 1 (not numpy.rint), numpy.add.at sums of the
  counts cut to whole numbers, means, the six-neighbour fill on a copy, and
  the projections vol.sum(axis). The counts are laid out horizontal index
  fastest (pixel p = row * n_h + column), as the library's frames are.
"""
import math

import numpy as np
from cctbx import uctbx
from scipy.interpolate import RegularGridInterpolator
from scipy.spatial.transform import Rotation

out = []


def emit(*vals):
    out.append(" ".join(v if isinstance(v, str) else repr(float(v)) if isinstance(v, float) else str(v)
                        for v in vals))


# ----- cuts ----------------------------------------------------------------
def map_value(c, r):  # c, r from 1
    return ((c * 7 + r * 3) % 11) * 1.25 + 0.5 * c - 0.25 * r


def cut_case(name, xa, ya, points):
    m = np.array([[map_value(c + 1, r + 1) for r in range(len(ya))] for c in range(len(xa))])
    f = RegularGridInterpolator((np.array(xa), np.array(ya)), m, method="linear")
    emit("cut", name, len(xa), len(ya))
    emit("xa", *[float(v) for v in xa])
    emit("ya", *[float(v) for v in ya])
    emit("points", len(points))
    for (x, y), v in zip(points, f(np.array(points))):
        emit(float(x), float(y), float(v))


cut_case("pixels", [float(i) for i in range(1, 8)], [float(i) for i in range(1, 6)],
         [(1.5, 1.5), (2.25, 3.5), (6.9, 4.1), (3.3, 1.05), (4.75, 2.6), (1.01, 4.99), (5.5, 3.25)])
cut_case("rlu", [-1.2 + 0.3 * i for i in range(7)], [0.4 + 0.15 * i for i in range(5)],
         [(-1.1, 0.5), (-0.35, 0.77), (0.5, 0.95), (0.12, 0.41), (-0.61, 0.99)])

# ----- omega scan ----------------------------------------------------------
n_pix, n_fr = 24, 9
counts = np.array([[(p * 13 + f * 7) % 17 for f in range(n_fr)] for p in range(n_pix)], dtype=np.float64)
counts[:, 4] = 0.0  # an empty frame
sums = counts.sum(axis=0)
emit("omega", n_fr, n_pix)
emit("sums", *[float(v) for v in sums])
emit("ln", *[float(math.log(v)) if v > 0 else 0.0 for v in sums])
emit("sqrt", *[float(math.sqrt(v)) if v > 0 else 0.0 for v in sums])

# ----- UB --------------------------------------------------------------------
p = (5.13, 6.27, 7.71, 88.5, 95.2, 101.3)
uc = uctbx.unit_cell(p)
B = np.array(uc.fractionalization_matrix()).reshape(3, 3).T
U = Rotation.random(random_state=1).as_matrix()
UB = (U @ B).astype(np.float32).astype(np.float64)
M = np.linalg.inv(UB).astype(np.float32).astype(np.float64)
emit("ub", *[float(v) for v in UB.reshape(-1)])
emit("minv", *[float(v) for v in M.reshape(-1)])
hkls = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 2, 3), (-2, 1, 4), (3, -1, -2)]
emit("dcheck", len(hkls))
for h in hkls:
    emit(*h, float(1.0 / uc.d(h)))
zs = [(0.1, 0.2, 0.3), (-0.25, 0.05, 0.4), (0.33, -0.12, -0.07)]
emit("readout", len(zs))
for z in zs:
    emit(*z, *[float(v) for v in np.linalg.inv(UB) @ np.array(z)])


# ----- reciprocal volume ---------------------------------------------------
def hkl_lin(row, col, f):  # the same expressions as the test's source
    return (1.0 + 0.11 * (col - 5) + 0.013 * (row - 3),
            -1.0 + 0.09 * (row - 3) + 0.021 * (col - 5),
            2.0 + 0.17 * (f - 2) + 0.007 * (col - 5))


def vec(row, col, f):
    h = hkl_lin(row, col, f)
    return [np.float32(UB[a, 0] * h[0] + UB[a, 1] * h[1] + UB[a, 2] * h[2]) for a in range(3)]


def hkl_of(j, i, f):  # j vertical, i horizontal, both from 1
    v = vec(j - 1, i - 1, f)
    return [M[a, 0] * float(v[0]) + M[a, 1] * float(v[1]) + M[a, 2] * float(v[2]) for a in range(3)]


def nint(t):
    return int(math.copysign(math.floor(abs(t) + 0.5), t)) if t != 0 else 0


def pixel_count(p, f):  # pixel p from 0, frame from 1
    return ((p * 37 + f * 101) % 97) + (0.75 if p % 3 == 0 else 0.0) - (49.5 if p % 29 == 5 else 0.0)


PEAK = (3, 5, 2)  # row, column (from 0), frame: hkl (1, -1, 2)


def volume_case(name, n_h, n_v, n_f, hmin, hmax):
    cnt = np.zeros((n_h * n_v, n_f))
    for f in range(1, n_f + 1):
        for p in range(n_h * n_v):
            cnt[p, f - 1] = pixel_count(p, f)
    if n_f >= PEAK[2]:
        cnt[PEAK[0] * n_h + PEAK[1], PEAK[2] - 1] = 50000.0
    j0, i0, f0 = max(1, n_v // 2), max(1, n_h // 2), max(1, n_f // 2)
    centre = hkl_of(j0, i0, f0)
    lo, hi = list(hmin), list(hmax)
    for j in (1, n_v):
        for i in (1, n_h):
            for f in (1, n_f):
                h = hkl_of(j, i, f)
                lo = [min(a, b) for a, b in zip(lo, h)]
                hi = [max(a, b) for a, b in zip(hi, h)]
    step = [0.0, 0.0, 0.0]
    nbrs = []
    if j0 + 1 <= n_v: nbrs.append((j0 + 1, i0, f0))
    if i0 + 1 <= n_h: nbrs.append((j0, i0 + 1, f0))
    if f0 + 1 <= n_f: nbrs.append((j0, i0, f0 + 1))
    for nb in nbrs:
        h = hkl_of(*nb)
        step = [max(s, abs(a - b)) for s, a, b in zip(step, h, centre)]
    rng = [b - a for a, b in zip(lo, hi)]
    measured = float(n_f * n_h * n_v)
    assert all(s > 0 for s in step)
    n0 = [max(1, nint(r / s)) for r, s in zip(rng, step)]
    g = np.cbrt(n0[0] * n0[1] * n0[2] / measured)
    step = [s * g for s in step]
    n = [max(1, nint(r / s)) for r, s in zip(rng, step)]
    sums = np.zeros(n, dtype=np.int64)
    num = np.zeros(n, dtype=np.int64)
    idx, vals = [], []
    for f in range(1, n_f + 1):
        for j in range(1, n_v + 1):
            for i in range(1, n_h + 1):
                h = hkl_of(j, i, f)
                c = [nint((h[a] - lo[a]) * (1.0 / step[a])) + 1 for a in range(3)]
                if all(1 <= c[a] <= n[a] for a in range(3)):
                    idx.append([c[a] - 1 for a in range(3)])
                    vals.append(int(cnt[(j - 1) * n_h + (i - 1), f - 1]))  # cut toward zero
    idx = np.array(idx).T
    np.add.at(sums, tuple(idx), np.array(vals, dtype=np.int64))
    np.add.at(num, tuple(idx), 1)
    mean = np.where(num > 0, sums / np.maximum(num, 1), 0.0).astype(np.float32).astype(np.float64)
    vol = mean.copy()
    cp = mean.copy()
    for a in range(1, n[0] - 1):
        for b in range(1, n[1] - 1):
            for c in range(1, n[2] - 1):
                if cp[a, b, c] < 0.001:
                    vol[a, b, c] = (cp[a - 1, b, c] + cp[a + 1, b, c] + cp[a, b - 1, c] + cp[a, b + 1, c] +
                                    cp[a, b, c - 1] + cp[a, b, c + 1]) / 6.0
    emit("volume", name, n_h, n_v, n_f)
    emit("hkl_range", *hmin, *hmax)
    emit("n", *n)
    emit("low", *[float(v) for v in lo])
    emit("step", *[float(v) for v in step])
    emit("values", *[repr(float(v)) for v in vol.reshape(-1, order="F")])
    for axis, tag in ((2, "L"), (1, "K"), (0, "H")):
        emit("projection", tag, *[repr(float(v)) for v in vol.sum(axis=axis).reshape(-1, order="F")])
    if n_f >= PEAK[2]:
        h = hkl_lin(*PEAK)
        emit("peak", *[nint((h[a] - lo[a]) / step[a]) + 1 for a in range(3)])


volume_case("frames", 12, 8, 6, (0.5, -0.5, 1.5), (0.6, -0.4, 1.6))
volume_case("single_frame", 12, 8, 1, (1.0, -1.0, 2.0), (1.0, -1.0, 2.0))

print("\n".join(out))
