#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The buffer-file load benchmark: the plotter loading 2000 pattern files of
5,000 points listed in one buffer file, against numpy.loadtxt of the same
files, timed in the same run.

    /work/wtbuild.sh release tracewell_load_bench
    /usr/bin/python3 tools/apps/tracewell_load_bench.py build/release/apps/tracewell/tests/tracewell_load_bench

Writes the files (a title line, then x y sigma of a simulated pattern: a
sloping background, Gaussian peaks and Poisson noise, seed 20261229) and the
buffer file into a temporary directory, reads every file with numpy.loadtxt
(skiprows=1) and the buffer file with the plotter's loader (format
XYSIGMA), best and median of 3 runs each, and prints the ratio loader / numpy.
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

N_FILES = 2000
N_POINTS = 5000
REPEATS = 3


def write_files(tmp):
    rng = np.random.default_rng(20261229)
    x = np.linspace(5.0, 155.0, N_POINTS)
    names = []
    for k in range(N_FILES):
        centres = rng.uniform(10.0, 150.0, 40)
        heights = rng.uniform(50.0, 5000.0, 40)
        y = 200.0 - 0.5 * x
        for c, h in zip(centres, heights):
            y = y + h * np.exp(-0.5 * ((x - c) / 0.08) ** 2)
        y = rng.poisson(y).astype(float)
        s = np.sqrt(np.maximum(y, 1.0))
        name = f"scan{k:04d}.xy"
        with open(os.path.join(tmp, name), "w") as f:
            f.write(f"simulated scan {k}\n")
            for a, b, c in zip(x, y, s):
                f.write(f"{a:10.4f} {b:12.2f} {c:10.4f}\n")
        names.append(name)
    buf = os.path.join(tmp, "bench.buf")
    with open(buf, "w") as f:
        f.write("COMMENT load benchmark\n")
        for name in names:
            f.write(name + "\n")
    return buf, names


def main(bench):
    with tempfile.TemporaryDirectory() as tmp:
        buf, names = write_files(tmp)
        times = []
        for _ in range(REPEATS):
            t0 = time.perf_counter()
            total = 0
            for name in names:
                total += np.loadtxt(os.path.join(tmp, name), skiprows=1).shape[0]
            times.append(time.perf_counter() - t0)
        times.sort()
        assert total == N_FILES * N_POINTS
        out = subprocess.run([bench, buf, str(REPEATS)], check=True, capture_output=True, text=True).stdout.split()
        profiles, points, best, median = int(out[1]), int(out[3]), float(out[5]), float(out[7])
        assert profiles == N_FILES and points == N_FILES * N_POINTS, out
        m = REPEATS // 2
        print(f"numpy {np.__version__} loadtxt: best {times[0]:.3f} s, median {times[m]:.3f} s "
              f"({N_FILES} files of {N_POINTS} points)")
        print(f"Load_Buffer_File: best {best:.3f} s, median {median:.3f} s ({profiles} profiles, {points} points)")
        print(f"ratio loader / numpy: best {best / times[0]:.3f}, median {median / times[m]:.3f}")


if __name__ == "__main__":
    main(sys.argv[1])
