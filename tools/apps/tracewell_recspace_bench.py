#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The frame viewer's reciprocal-space volume of a 100-frame numor of the
640 x 256 detector against a numpy reference of the same binning (Release):

    KJOBS=3 /work/wtbuild.sh release tracewell_recspace_bench
    /usr/bin/python3 tools/apps/tracewell_recspace_bench.py \
        build/release/apps/tracewell/tests/tracewell_recspace_bench [N_F]

Counts: seeded Poisson values, float32, frame by frame with the horizontal
index fastest. Pixel vectors: the linear mock hkl map the C++ program uses
(identity UB). numpy builds the box and steps from the corners and the
centre's neighbours, the cell index sign(t) floor(|t| + 0.5) + 1, whole-
number sums with numpy.bincount (numpy.add.at is exact too but slower), the
means and the six-neighbour fill on a copy, frame chunk by frame chunk; it
is timed once (best of 2), then the C++ program (its mock build and its
build through the library's Z1_From_Pixel); the grids' checksums are
compared and the ratio printed. The C++ program's peak resident size is
inherited from this driver across exec; for its own figure run it alone
under /usr/bin/time -v on a counts file.
"""
import math
import os
import subprocess
import sys
import tempfile
import time

import numpy as np


def nint(t):
    return np.where(t < 0, -np.floor(-t + 0.5), np.floor(t + 0.5))


def hkl(row, col, f, n_h, n_v, n_f):
    ch, cv, cf = n_h // 2, n_v // 2, n_f // 2
    h = (1.0 + 0.002 * (col - ch) + 0.0003 * (row - cv)).astype(np.float32).astype(np.float64)
    k = (-1.0 + 0.002 * (row - cv) + 0.0004 * (col - ch)).astype(np.float32).astype(np.float64)
    l = (2.0 + 0.01 * (f - cf) + 0.0001 * (col - ch)).astype(np.float32).astype(np.float64)
    return h, k, l


def reference(counts, n_h, n_v, n_f):
    def one(j, i, f):
        return [float(x) for x in hkl(np.array(j - 1.0), np.array(i - 1.0), np.array(float(f)), n_h, n_v, n_f)]
    j0, i0, f0 = max(1, n_v // 2), max(1, n_h // 2), max(1, n_f // 2)
    c = one(j0, i0, f0)
    lo, hi = [0.0] * 3, [0.0] * 3  # the numor's hkl range is zero in the bench
    for j in (1, n_v):
        for i in (1, n_h):
            for f in (1, n_f):
                h = one(j, i, f)
                lo = [min(a, b) for a, b in zip(lo, h)]
                hi = [max(a, b) for a, b in zip(hi, h)]
    step = [0.0] * 3
    for nb in ((j0 + 1, i0, f0), (j0, i0 + 1, f0), (j0, i0, f0 + 1)):
        h = one(*nb)
        step = [max(s, abs(a - b)) for s, a, b in zip(step, h, c)]
    rng = [b - a for a, b in zip(lo, hi)]
    n0 = [max(1, int(nint(np.array(r / s)))) for r, s in zip(rng, step)]
    g = np.cbrt(n0[0] * n0[1] * n0[2] / float(n_f * n_h * n_v))
    step = [s * g for s in step]
    n = [max(1, int(nint(np.array(r / s)))) for r, s in zip(rng, step)]
    total = n[0] * n[1] * n[2]
    sums = np.zeros(total)
    num = np.zeros(total)
    row, col = np.mgrid[0:n_v, 0:n_h].astype(np.float64)
    for f in range(1, n_f + 1):
        h, k, l = hkl(row, col, np.float64(f), n_h, n_v, n_f)
        ci = [nint((x - lo[a]) * (1.0 / step[a])).astype(np.int64) for a, x in enumerate((h, k, l))]
        ok = (ci[0] >= 0) & (ci[0] < n[0]) & (ci[1] >= 0) & (ci[1] < n[1]) & (ci[2] >= 0) & (ci[2] < n[2])
        cell = (ci[0] + n[0] * (ci[1] + n[1] * ci[2]))[ok]
        w = np.trunc(counts[f - 1].reshape(n_v, n_h))[ok]
        sums += np.bincount(cell, weights=w, minlength=total)
        num += np.bincount(cell, minlength=total)
    mean = np.where(num > 0, sums / np.maximum(num, 1), 0.0).astype(np.float32).reshape(n, order="F")
    vol = mean.copy()
    inner = mean[1:-1, 1:-1, 1:-1]
    fill = (mean[:-2, 1:-1, 1:-1] + mean[2:, 1:-1, 1:-1] + mean[1:-1, :-2, 1:-1] + mean[1:-1, 2:, 1:-1] +
            mean[1:-1, 1:-1, :-2] + mean[1:-1, 1:-1, 2:]) / np.float32(6)
    vol[1:-1, 1:-1, 1:-1] = np.where(inner < 0.001, fill, inner)
    return n, vol


def main():
    exe = sys.argv[1]
    n_h, n_v = 640, 256
    n_f = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    rng = np.random.default_rng(80)
    counts = rng.poisson(3.0, size=(n_f, n_v * n_h)).astype(np.float32)
    with tempfile.NamedTemporaryFile(suffix=".bin", delete=False) as fh:
        counts.tofile(fh)
        name = fh.name
    times = []
    for _ in range(2):
        t0 = time.perf_counter()
        n, vol = reference(counts, n_h, n_v, n_f)
        times.append(time.perf_counter() - t0)
    try:
        out = subprocess.run([exe, name, str(n_h), str(n_v), str(n_f), "3"], check=True, capture_output=True,
                             text=True).stdout
    finally:
        os.remove(name)
    print(out.strip())
    words = out.split()
    mock = float(words[words.index("mock") + 2])
    lib = float(words[words.index("library") + 2])
    cn = [int(words[words.index("n") + 1 + a]) for a in range(3)]
    s1 = float(words[words.index("sum") + 1])
    v64 = vol.astype(np.float64)
    print(f"pixel-frames {n_f * n_h * n_v}: grid numpy {n} C++ {cn}; sums numpy {v64.sum():.9g} C++ {s1:.9g}")
    print(f"numpy best {min(times):.3f} s; C++ mock {mock:.3f} s (ratio {min(times) / mock:.1f}), "
          f"C++ through Z1_From_Pixel {lib:.3f} s (ratio {min(times) / lib:.1f})")


if __name__ == "__main__":
    main()
