#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Peer of bench/bv_map_bench.cpp: the same bond-valence sum map computed by
a vectorised numpy brute force (every image of every O in the 27 cells around
the home cell, which covers the cut-off here). Prints the compute time in
seconds, the number of terms within the cut-off and the sum of the map.

Structure: SrTiO3, a = 3.905, as a 5 x 5 x 5 supercell in P1 (625 atoms,
a = 19.525 A); test ion Sr (its sites are not in the environment); the
counter-ions are the 375 O, d0 2.118 and B0 0.37 of the SR+2 / O-2 pair (as
the bond-valence table holds them; the bench program passes the values it
uses on the command line). Grid 64^3, cut-off 6 A.

Run:  /usr/bin/python3 tools/tables/bv_map_bench_numpy.py [d0 b0]
"""
import sys
import time

import numpy as np


def main():
    d0 = float(sys.argv[1]) if len(sys.argv) > 1 else 2.118
    b0 = float(sys.argv[2]) if len(sys.argv) > 2 else 0.37
    n_cells, a0, n, cutoff = 5, 3.905, 64, 6.0
    a = n_cells * a0
    base = np.array([[0.5, 0.5, 0.0], [0.5, 0.0, 0.5], [0.0, 0.5, 0.5]])
    cells = np.array(np.meshgrid(*[np.arange(n_cells)] * 3, indexing="ij")).reshape(3, -1).T
    oxygen = ((cells[:, None, :] + base[None, :, :]) / n_cells).reshape(-1, 3)
    t = np.arange(-1, 2)
    shifts = np.array(np.meshgrid(t, t, t, indexing="ij")).reshape(3, -1).T
    images = (oxygen[:, None, :] + shifts[None, :, :]).reshape(-1, 3).astype(np.float32) * np.float32(a)
    g = np.arange(n, dtype=np.float32) / np.float32(n) * np.float32(a)
    # Points with i fastest, as the map stores them.
    pz, py, px = np.meshgrid(g, g, g, indexing="ij")
    points = np.stack([px.ravel(), py.ravel(), pz.ravel()], axis=1)

    start = time.perf_counter()
    out = np.empty(len(points), dtype=np.float32)
    terms = 0
    c2 = np.float32(cutoff * cutoff)
    chunk = 64
    for s in range(0, len(points), chunk):
        p = points[s:s + chunk]
        r = images[None, :, :] - p[:, None, :]
        d2 = np.einsum("ijk,ijk->ij", r, r)
        inside = d2 <= c2
        d = np.sqrt(np.maximum(d2, np.float32(1e-8)))
        e = np.where(inside, np.exp((np.float32(d0) - d) / np.float32(b0)), np.float32(0))
        out[s:s + chunk] = e.sum(axis=1)
        terms += int(inside.sum())
    seconds = time.perf_counter() - start
    print(f"seconds {seconds:.4f} terms {terms} sum {float(out.astype(np.float64).sum()):.6e} "
          f"numpy {np.__version__}")


if __name__ == "__main__":
    sys.exit(main())
