#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The peer of bench/pattern_import_bench.cpp: numpy.loadtxt on the same XY
# file, best of several runs, printed as "numpy.loadtxt <ns per point> ns/point
# <points>". Run by the benchmark program itself:
#   /usr/bin/python3 tools/instrument/pattern_import_bench_numpy.py FILE [RUNS]
import sys
import time

import numpy as np

path = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
best = float("inf")
n = 0
for _ in range(runs):
    t0 = time.perf_counter()
    a = np.loadtxt(path, skiprows=1, dtype=np.float32)
    best = min(best, time.perf_counter() - t0)
    n = a.shape[0]
print(f"numpy.loadtxt {best / n * 1e9:.1f} ns/point {n} (numpy {np.__version__})")
