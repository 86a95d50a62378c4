#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# References for the pattern operations, written to
# lib/instrument/tests/data/pattern/ops/: the merge of two overlapping
# patterns (scipy CubicSpline with the end slopes of the end chords,
# extrapolated by the end cubics; variances scaled by the square of the
# intensity factor) and the clipped window background (numpy, float32).
# Run by hand: /usr/bin/python3 tools/instrument/pattern_ops_reference.py
import os
import numpy as np
import scipy
from scipy.interpolate import CubicSpline

OUT = os.path.join(os.path.dirname(__file__), '..', '..', 'lib', 'instrument', 'tests', 'data',
                   'pattern', 'ops')
HEADER = ('# written by /usr/bin/python3 tools/instrument/pattern_ops_reference.py\n'
          f'# numpy {np.__version__}, scipy {scipy.__version__}\n')
f32 = np.float32


def locate(a, x):
    # 0-based i with a[i] < x <= a[i+1]; 0 at or below a[0]; n-1 at or above a[n-1].
    if x >= a[-1]:
        return len(a) - 1
    return int(np.clip(np.searchsorted(a, x, 'left') - 1, 0, len(a) - 1))


def merge():
    rng = np.random.default_rng(28)
    specs = [(10.0, 0.5, 21), (15.0, 0.25, 61)]
    pats = []
    for x0, h, n in specs:
        x = (f32(x0) + np.arange(n, dtype=f32) * f32(h)).astype(f32)
        y = (100 + 400 * np.exp(-0.5 * ((x - 17.0) / 1.2) ** 2) + rng.uniform(0, 5, n)).astype(f32)
        y = np.round(y, 2).astype(f32)
        pats.append((x0, h, x, y))
    x_lo = min(p[2][0] for p in pats)
    x_hi = max(p[2][-1] for p in pats)
    h = f32(min(p[1] for p in pats))
    c = max(p[3].max() for p in pats)
    n = int(np.round((x_hi - x_lo) / h)) + 1
    rows = []
    for j in range(n):
        xj = f32(f32(j) * h + f32(x_lo))
        ys = ss = 0.0
        for x0, hk, x, y in pats:
            s0 = (y[1] - y[0]) / (x[1] - x[0])
            s1 = (y[-1] - y[-2]) / (x[-1] - x[-2])
            cs = CubicSpline(x.astype(float), y.astype(float), bc_type=((1, s0), (1, s1)),
                             extrapolate=True)
            f = c / y.max()
            ys += f * cs(float(xj))
            ss += f * f * y[locate(x, xj)]  # sigma holds the variance y
        rows.append((xj, ys / 2, abs(ss) / 4))
    with open(os.path.join(OUT, 'merge.txt'), 'w') as out:
        out.write(HEADER)
        out.write('# in: x0 step intensities (variances = intensities); out: x y variance\n')
        for x0, hk, x, y in pats:
            out.write('in %g %g ' % (x0, hk) + ' '.join('%.2f' % v for v in y) + '\n')
        for r in rows:
            out.write('out %.6f %.6f %.6f\n' % r)


def window():
    rng = np.random.default_rng(7)
    n = 60
    x = np.arange(1, n + 1, dtype=f32)
    y = (50 + 0.5 * x + 300 * np.exp(-0.5 * ((x - 30) / 2.0) ** 2) + rng.uniform(0, 8, n))
    y = np.round(y, 2).astype(f32)
    y[44] = 900.0  # a spike to clip
    passes, hw, a, b = 5, 4, 3.0, 55.0
    sel = np.nonzero((x >= a) & (x <= b))[0]
    j1, j2 = sel[0], sel[-1]
    np_ = j2 - j1 + 1
    A = np.concatenate([np.full(hw, y[j1]), y[j1:j2 + 1], np.full(hw, y[j2])]).astype(f32)
    seg = y[j1:j2 + 1]
    mean = f32(np.sum(seg, dtype=f32) / f32(np_))
    limit = f32(mean + f32(2) * (mean - seg.min()))
    A = np.minimum(A, limit)
    for _ in range(passes):
        B = np.zeros_like(A)
        for p in range(np_):
            s = np.sum(A[p:p + hw], dtype=f32) + np.sum(A[hw + p + 1:hw + p + 1 + hw], dtype=f32)
            B[hw + p] = min(f32(s / f32(2 * hw)), seg[p])
        B[:hw] = B[hw]
        B[hw + np_:] = B[hw + np_ - 1]
        A = B
    bg = np.zeros(n, dtype=f32)
    bg[j1:j2 + 1] = A[hw:hw + np_]
    with open(os.path.join(OUT, 'window.txt'), 'w') as out:
        out.write(HEADER)
        out.write('# in: passes half_window x_from x_to intensities at x = 1, 2, ...; out: background\n')
        out.write('in %d %d %g %g ' % (passes, hw, a, b) + ' '.join('%.2f' % v for v in y) + '\n')
        out.write('out ' + ' '.join('%.5f' % v for v in bg) + '\n')


os.makedirs(OUT, exist_ok=True)
merge()
window()
