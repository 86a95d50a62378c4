#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The plotter's Revavuz smoothing of a 100,000-point profile against the
same filter written with numpy.fft.rfft / irfft, on the same data in the
same run (Release):

    /work/wtbuild.sh release tracewell_revavuz_bench
    /usr/bin/python3 tools/apps/tracewell_revavuz_bench.py \
        build/release/apps/tracewell/tests/tracewell_revavuz_bench [POINTS [PTS]]

The profile: 400 seeded Gaussian peaks over a sloping background with
Poisson noise, float32. numpy's form (padding to L points, the rfft, the
gains, the irfft, the two ends) is timed, best and median of 21; then the
plotter's filter on the same file; prints both, the largest difference
between the two results relative to the profile's maximum, and the ratio.
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np


def profile(n, seed=79):
    rng = np.random.default_rng(seed)
    x = np.linspace(5.0, 150.0, n)
    y = 200.0 - 0.5 * (x - 5.0)
    for c, h, w in zip(rng.uniform(8, 147, 400), rng.uniform(100, 2000, 400), rng.uniform(0.05, 0.2, 400)):
        y += h * np.exp(-4 * np.log(2) * ((x - c) / w) ** 2)
    return rng.poisson(y).astype(np.float32)


def revavuz(y, pts):
    n = len(y)
    t = int(np.float32(2 * n + 2 * pts))
    m = 2
    while m < t:
        m *= 2
    L = m // 2
    w = np.zeros(L)
    w[:n] = y
    F = np.fft.rfft(w)
    k = np.arange(L // 2 + 1, dtype=np.float64)
    f = np.maximum(0.0, (1.0 - (pts / m) ** 2 * k * k) / L)
    small = np.nonzero(f[1:L // 2] <= 1e-8)[0]
    g = f * L
    g[0] = 1.0
    if small.size:
        g[small[0] + 2:L // 2] = 0.0  # beyond the first factor at most 1e-8
    g[L // 2] = max(0.0, 1.0 - 0.25 * pts * pts)
    out = np.fft.irfft(F * g, L)
    res = y.astype(np.float64)
    res[1:n - 1] = out[1:n - 1]
    res[0] = res[1]
    res[n - 1] = res[n - 2]
    return res


def main():
    exe = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    pts = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
    y = profile(n)
    times = []
    for _ in range(21):
        t0 = time.perf_counter()
        ref = revavuz(y, pts)
        times.append(time.perf_counter() - t0)
    times.sort()
    with tempfile.TemporaryDirectory() as d:
        name = os.path.join(d, "profile.bin")
        result = os.path.join(d, "smoothed.bin")
        with open(name, "wb") as f:
            np.array([n], dtype=np.float32).tofile(f)
            y.tofile(f)
        out = subprocess.run([exe, name, str(pts), "21", result], check=True, capture_output=True,
                             text=True).stdout.split()
        mine = np.fromfile(result, dtype=np.float32)
    best = float(out[out.index("best") + 1])
    diff = np.max(np.abs(mine - ref)) / np.max(np.abs(ref))
    print(f"points {n} pts {pts:g}: numpy rfft/irfft best {times[0]:.6f} s median {times[10]:.6f} s")
    print(f"points {n} pts {pts:g}: tracewell Revavuz_Smooth best {best:.6f} s "
          f"median {float(out[out.index('median') + 1]):.6f} s")
    print(f"largest difference / largest value: {diff:.2e}")
    print(f"ratio (tracewell / numpy, best): {best / times[0]:.2f}")


if __name__ == "__main__":
    main()
