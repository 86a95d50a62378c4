#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Expected abscissae of the plotter's scattering-variable conversions,
computed with numpy from the textbook formulas, not from the plotter's:

    /usr/bin/python3 tools/apps/tracewell_xspace_reference.py > apps/tracewell/tests/data/xspace/reference.txt

2theta rows: d = lambda / (2 sin(theta)), Q = 4 pi sin(theta) / lambda and
s = 2 sin(theta) / lambda, each from 2theta directly. Time-of-flight rows: d
is the smallest positive root of dtt2 d^2 + dtt1 d - t = 0 by numpy.roots
(for dtt2 < 0 the quadratic has two positive roots), or t / dtt1 for a dtt2
the plotter takes as zero; Q = 2 pi / d, s = 1 / d. Inputs are the single
precision values the plotter holds (numpy.float32), widened to double.

The d-space conversion benchmark (Release):

    /work/wtbuild.sh release tracewell_xspace_bench
    /usr/bin/python3 tools/apps/tracewell_xspace_reference.py --bench 2000 5000 \
        build/release/apps/tracewell/tests/tracewell_xspace_bench

writes N profiles of M points (2theta from 5 to 150 degrees, seeded random
lambda1 between 0.5 and 2.5) as float32 binary (lambda1 then the M angles per
profile) into a temporary file, times numpy's conversion of all of them to d
(d, the reversal of the abscissae and intensities, the ranges) in float32 and
in float64, best and median of 9 each, then the plotter's on the same arrays,
and prints the ratios.
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

f32 = np.float32


def tth_rows(lam, angles):
    lam = float(f32(lam))
    for a in angles:
        x = float(f32(a))
        th = np.radians(x / 2.0)
        d = lam / (2.0 * np.sin(th))
        q = 4.0 * np.pi * np.sin(th) / lam
        s = 2.0 * np.sin(th) / lam
        print(f"tth {lam:.9g} 0 {x:.9g} {d:.12g} {q:.12g} {s:.12g}")


def tof_rows(dtt1, dtt2, times, linear=False):
    c1, c2 = float(f32(dtt1)), float(f32(dtt2))
    for t in times:
        x = float(f32(t))
        if linear:
            d = x / c1
        else:
            r = np.roots([c2, c1, -x])
            r = r[np.isreal(r)].real
            d = min(v for v in r if v > 0)
        print(f"tof {c1:.9g} {c2:.9g} {x:.9g} {d:.12g} {2 * np.pi / d:.12g} {1 / d:.12g}")


def reference():
    print("# " + __doc__.strip().splitlines()[3].strip())
    print(f"# numpy {np.__version__}")
    print("# kind c1 c2 x d q s   (c1, c2: lambda1, 0 or dtt1, dtt2)")
    tth_rows(1.5406, [5.0, 10.55, 20.0, 33.3, 45.25, 60.0, 90.0, 120.0, 150.5, 175.0])
    tth_rows(0.7093, [2.0, 15.0, 40.0, 80.0, 130.0])
    # dtt2 < 0: the smaller of the two positive roots (dtt1 = 1000, dtt2 = -5,
    # t = 5000 gives 5.13167, not 194.868).
    tof_rows(1000.0, -5.0, [500.0, 1500.0, 5000.0, 12000.0, 30000.0, 49000.0])
    # dtt2 > 0: one positive root.
    tof_rows(1000.0, 5.0, [500.0, 5000.0, 20000.0, 80000.0])
    tof_rows(7000.0, 60.0, [3000.0, 15000.0, 40000.0, 90000.0])
    # |dtt2| <= 1e-6: t / dtt1.
    tof_rows(5000.0, 5.0e-7, [2000.0, 10000.0, 45000.0], linear=True)


def bench(n, m, exe):
    rng = np.random.default_rng(2026)
    lam = rng.uniform(0.5, 2.5, n).astype(f32)
    tth = np.linspace(5.0, 150.0, m, dtype=f32)
    data = np.empty((n, m + 1), dtype=f32)
    data[:, 0] = lam
    data[:, 1:] = tth + rng.uniform(0.0, 0.01, (n, m)).astype(f32)
    def numpy_times(dtype):
        times = []
        for _ in range(9):
            x = data[:, 1:].astype(dtype)
            lam = data[:, :1].astype(dtype)
            y = np.tile(np.arange(m, dtype=dtype), (n, 1))
            t0 = time.perf_counter()
            d = lam / (2.0 * np.sin(np.radians(0.5 * x)))
            d = d[:, ::-1].copy()
            y = y[:, ::-1].copy()
            xmin, xmax = d.min(axis=1), d.max(axis=1)
            ymin, ymax = y.min(axis=1), y.max(axis=1)
            times.append(time.perf_counter() - t0)
        times.sort()
        print(f"numpy {np.dtype(dtype).name}: best {times[0]:.6f} median {times[4]:.6f}  last xmax {xmax[-1]:.6f}")
        return times

    # float32 is what the plotter stores; the plotter's sine is evaluated in
    # double, as numpy's float64 one is.
    t32 = numpy_times(np.float32)
    t64 = numpy_times(np.float64)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "profiles.f32")
        data.tofile(path)
        out = subprocess.run([exe, path, str(n), str(m), "9"], check=True, capture_output=True,
                             text=True).stdout
    print(out.strip())
    w = out.split()
    best, median = float(w[5]), float(w[7])
    for name, t in (("float32", t32), ("float64", t64)):
        print(f"ratio plotter / numpy {name}: best {best / t[0]:.3f} median {median / t[4]:.3f}")


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--bench":
        bench(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
    else:
        reference()
