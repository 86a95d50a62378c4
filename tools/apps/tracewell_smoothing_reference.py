#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of the plotter's two smoothings, computed with numpy and
scipy, for the tests (run by hand; the output is committed):

    /usr/bin/python3 tools/apps/tracewell_smoothing_reference.py \
        apps/tracewell/tests/data/smoothing

revavuz_reference.txt: for each (n, pts) a line "case n pts", then n lines
"input output": the input a seeded float32 profile (a Gaussian peak on a
constant, with noise); the output the Revavuz low-pass filter written from
its definition with numpy.fft.rfft / irfft: the profile zero-padded to L
points (L = m/2, m the smallest power of two >= 2 not below 2n + 2 pts),
component k (1 <= k < L/2) times max(0, 1 - (pts k/m)^2) until the first k
where that factor over L is at most 1e-8 and 0 from then on, the highest
component times max(0, 1 - pts^2/4), the mean kept; interior points take
the filtered values, the two ends copy their neighbours.

savgol_reference.txt: for each n a line "case n", then n lines "input
output": scipy.signal.savgol_filter(y, 5, 2) on the interior points 3..n-2,
the first and last two points unchanged; a first line "coeffs" with
scipy.signal.savgol_coeffs(5, 2) * 35.
"""
import os
import sys

import numpy as np
import scipy.signal

CASES = [(100, 5), (37, 1), (300, 12), (513, 3), (64, 250)]


def profile(n, seed):
    rng = np.random.default_rng(seed)
    i = np.arange(n, dtype=np.float64)
    y = 0.2 + np.exp(-(((i - 0.4 * n) / (0.08 * n + 1.0)) ** 2)) + rng.normal(0.0, 0.05, n)
    return y.astype(np.float32)


def revavuz(y, pts):
    n = len(y)
    t = int(np.float32(2 * n + 2 * pts))
    m = 2
    while m < t:
        m *= 2
    L = m // 2
    w = np.zeros(L)
    w[:n] = y.astype(np.float64)
    F = np.fft.rfft(w)
    c = (pts / m) ** 2
    g = np.zeros(L // 2 + 1)
    g[0] = 1.0
    f = 1.0
    for k in range(1, L // 2):
        if abs(f) <= 1e-8:
            break
        f = max(0.0, (1.0 - c * k * k) / L)
        g[k] = f * L
    g[L // 2] = max(0.0, 1.0 - 0.25 * pts * pts)
    out = np.fft.irfft(F * g, L)
    res = y.astype(np.float64).copy()
    res[1:n - 1] = out[1:n - 1]
    res[0] = res[1]
    res[n - 1] = res[n - 2]
    return res


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else "."
    with open(os.path.join(outdir, "revavuz_reference.txt"), "w") as f:
        f.write("# tools/apps/tracewell_smoothing_reference.py, numpy %s\n" % np.__version__)
        for seed, (n, pts) in enumerate(CASES):
            y = profile(n, 79 + seed)
            r = revavuz(y, pts)
            f.write("case %d %d\n" % (n, pts))
            for a, b in zip(y, r):
                f.write("%.9g %.12g\n" % (a, b))
    with open(os.path.join(outdir, "savgol_reference.txt"), "w") as f:
        f.write("# tools/apps/tracewell_smoothing_reference.py, scipy %s\n" % scipy.__version__)
        f.write("coeffs %s\n" % " ".join("%.12g" % c for c in scipy.signal.savgol_coeffs(5, 2) * 35))
        for seed, n in enumerate([5, 6, 23]):
            y = profile(n, 179 + seed)
            s = scipy.signal.savgol_filter(y.astype(np.float64), 5, 2)
            r = y.astype(np.float64).copy()
            r[2:n - 2] = s[2:n - 2]
            f.write("case %d\n" % n)
            for a, b in zip(y, r):
                f.write("%.9g %.12g\n" % (a, b))


if __name__ == "__main__":
    main()
