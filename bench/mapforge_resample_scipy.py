#!/usr/bin/python3
# The peer of bench/mapforge_resample_bench.cpp: scipy.ndimage.map_coordinates
# (order=1, mode='grid-wrap') on the points mapforge resamples. Arguments:
# the density (raw '<f4', x fastest), the grid size n (n^3), the Cartesian
# box (h_min h_step h_max v_min v_step v_max), the Cartesian-to-fractional
# matrix (9 values by rows) and the box limits of the shifted map (6
# values). Times (best of 3), in numpy and scipy, the coordinates and the
# interpolation of every xy layer's section on the box (2 n + 1 points each
# way, layers 1..n+1, layer n+1 being layer 1) and of the shifted box
# ((n+1)^3 points); prints "key value" lines with the times and the sums of
# the values.
#   /usr/bin/python3 bench/mapforge_resample_scipy.py density.f4 n box... matrix... limits...
import sys
import time

import numpy as np
from scipy import ndimage


def main(argv):
    n = int(argv[2])
    rho = np.fromfile(argv[1], "<f4").reshape(n, n, n).transpose(2, 1, 0)  # rho[i, j, k]
    box = [float(v) for v in argv[3:9]]
    frac = np.array([float(v) for v in argv[9:18]]).reshape(3, 3)
    lim = [float(v) for v in argv[18:24]]
    m = 2 * n + 1
    h = box[0] + np.arange(m) * box[1]
    v = box[3] + np.arange(m) * box[4]
    H, V = np.meshgrid(h, v, indexing="xy")  # [j, i]

    def oblique():
        total = 0.0
        # With alpha = beta = 90 the in-plane fractions are the same in every
        # layer; they are formed per layer as the program forms them.
        for layer in range(n + 1):
            fx = frac[0, 0] * H + frac[0, 1] * V
            fy = frac[1, 0] * H + frac[1, 1] * V
            plane = rho[:, :, layer % n]
            vals = ndimage.map_coordinates(plane, [fx * n, fy * n], order=1, mode="grid-wrap")
            total += float(vals.sum(dtype=np.float64))
        return total

    def shifted():
        axes = [lim[2 * a] + np.arange(n + 1) / n for a in range(3)]
        X, Y, Z = np.meshgrid(*axes, indexing="ij")
        vals = ndimage.map_coordinates(rho, [X * n, Y * n, Z * n], order=1, mode="grid-wrap")
        return float(vals.sum(dtype=np.float64))

    results = {}
    for name, fn in (("oblique", oblique), ("box", shifted)):
        best = None
        for _ in range(3):
            t0 = time.perf_counter()
            s = fn()
            dt = time.perf_counter() - t0
            best = dt if best is None else min(best, dt)
        results[name] = (best, s)
    print("oblique_seconds", results["oblique"][0])
    print("oblique_sum", results["oblique"][1])
    print("box_seconds", results["box"][0])
    print("box_sum", results["box"][1])


main(sys.argv)
