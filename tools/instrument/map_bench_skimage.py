#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The peers of bench/map_bench.cpp on the same raw float32 grids (x fastest):
# skimage marching_cubes (Lorensen, grid wrapped two points on every side as
# the library's walk does) on the 128^3 grid, and the candidate step of a peak
# search (scipy maximum_filter, 18-neighbour footprint, wrapped) on the 64^3
# grid; best of several runs. Run by the benchmark program itself:
#   /usr/bin/python3 tools/instrument/map_bench_skimage.py ISO_FILE N LEVEL PEAK_FILE M [RUNS]
import sys
import time

import numpy as np
import scipy
import scipy.ndimage as ndi
import skimage
from skimage import measure

iso_file, n, level, peak_file, m = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4], int(sys.argv[5])
runs = int(sys.argv[6]) if len(sys.argv) > 6 else 5
rho = np.fromfile(iso_file, dtype=np.float32).reshape((n, n, n), order="F")
best = float("inf")
for _ in range(runs):
    t0 = time.perf_counter()
    v, f, _, _ = measure.marching_cubes(np.pad(rho, 2, mode="wrap"), level=level, method="lorensen")
    best = min(best, time.perf_counter() - t0)
print(f"skimage.marching_cubes {best * 1e3:.1f} ms {n}^3 vertices {len(v)} (skimage {skimage.__version__})")
w = np.fromfile(peak_file, dtype=np.float32).reshape((m, m, m), order="F")
fp = ndi.generate_binary_structure(3, 2)
best = float("inf")
for _ in range(runs):
    t0 = time.perf_counter()
    mx = ndi.maximum_filter(w, footprint=fp, mode="wrap")
    cand = np.argwhere((w == mx) & (w > 0))
    best = min(best, time.perf_counter() - t0)
print(f"scipy.maximum_filter candidates {best * 1e3:.2f} ms {m}^3 candidates {len(cand)} (scipy {scipy.__version__})")
