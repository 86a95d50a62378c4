#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The plotter's automatic peak detection on a 100,000-point pattern against
scipy.signal.find_peaks on the same intensities (Release):

    /work/wtbuild.sh release tracewell_detect_bench
    /usr/bin/python3 tools/apps/tracewell_detect_bench.py \
        build/release/apps/tracewell/tests/tracewell_detect_bench [POINTS]

The pattern: 2theta from 5 to 150 degrees, 400 Gaussian peaks (seeded random
positions, heights 100..2000, FWHM 0.05..0.2 degrees) over a sloping
background with seeded Poisson noise, as float32 (the count, then x, then y)
in a temporary file. find_peaks is timed with a prominence of 2 % of the
largest peak (the plotter's default peak_threshold), best and median of 9;
then the plotter's detection on the same file; prints both and the ratio.
The detection does more than find_peaks (a spline resampling to a grid
twice as fine, smoothed derivatives, background points, filters, the
peak.aps file), so the ratio is a scale, not a like-for-like race.
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.signal


def pattern(n, seed=78):
    rng = np.random.default_rng(seed)
    x = np.linspace(5.0, 150.0, n)
    y = 200.0 - 0.5 * (x - 5.0)
    for c, h, w in zip(rng.uniform(8, 147, 400), rng.uniform(100, 2000, 400), rng.uniform(0.05, 0.2, 400)):
        y += h * np.exp(-4 * np.log(2) * ((x - c) / w) ** 2)
    y = rng.poisson(y).astype(np.float64)
    return x.astype(np.float32), y.astype(np.float32)


def main():
    exe = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    x, y = pattern(n)
    times = []
    for _ in range(9):
        t0 = time.perf_counter()
        peaks, _ = scipy.signal.find_peaks(y, prominence=0.02 * (y.max() - y.min()))
        times.append(time.perf_counter() - t0)
    times.sort()
    with tempfile.NamedTemporaryFile(suffix=".bin", delete=False) as f:
        np.array([n], dtype=np.float32).tofile(f)
        x.tofile(f)
        y.tofile(f)
        name = f.name
    try:
        out = subprocess.run([exe, name, "9"], check=True, capture_output=True, text=True).stdout.split()
    finally:
        os.remove(name)
    best = float(out[out.index("best") + 1])
    print(f"points {n}: scipy.signal.find_peaks best {times[0]:.6f} s median {times[4]:.6f} s, {len(peaks)} peaks")
    print(f"points {n}: tracewell detection best {best:.6f} s median {float(out[out.index('median') + 1]):.6f} s, "
          f"{out[out.index('peaks') + 1]} peaks")
    print(f"ratio (detection / find_peaks, best): {best / times[0]:.1f}")


if __name__ == "__main__":
    main()
