#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Brute-force bond-valence sum maps of small P1 cells, the check of the map
routine's translation box: every image of every ion within the cut-off is
found from a translation range far wider than the cut-off needs, so a box too
narrow along any axis (as d_max/a is in an oblique cell) shows as a missing
term. Sums in double precision with numpy.

Run by hand:  /usr/bin/python3 tools/tables/bv_map_bruteforce.py \
                  > lib/tables/tests/data/bv_map_bruteforce.txt
"""
import sys

import numpy as np


def cart_matrix(a, b, c, al, be, ga):
    """Crystal-to-Cartesian matrix (columns: the cell vectors)."""
    al, be, ga = np.radians([al, be, ga])
    ca, cb, cg = np.cos([al, be, ga])
    sg = np.sin(ga)
    v = np.sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)
    # Columns a, b, c in a Cartesian frame with a // x: any orthonormal frame
    # gives the same distances.
    A = np.array([a, 0.0, 0.0])
    B = np.array([b * cg, b * sg, 0.0])
    C = np.array([c * cb, c * (ca - cb * cg) / sg, c * v / sg])
    return np.column_stack([A, B, C])


def bvs_map(cell, ions, n, cutoff):
    """ions: (x, y, z, weight, d0, b0) of the counter-ions of the test ion."""
    m = cart_matrix(*cell)
    reach = 4  # translations -reach..reach on every axis: far past the cut-off
    t = np.arange(-reach, reach + 1)
    shifts = np.array(np.meshgrid(t, t, t, indexing="ij")).reshape(3, -1).T
    nx, ny, nz = n
    out = []
    for k in range(nz):
        for j in range(ny):
            for i in range(nx):
                p = np.array([i / nx, j / ny, k / nz])
                s = 0.0
                for x, y, z, w, d0, b0 in ions:
                    r = (np.array([x, y, z]) + shifts - p) @ m.T
                    d = np.maximum(np.sqrt((r * r).sum(axis=1)), 1e-4)
                    d = d[d <= cutoff]
                    s += w * np.exp((d0 - d) / b0).sum()
                out.append((i, j, k, s))
    return out


# Pair values of the built-in bond-valence table: NA+1 with CL-1 d0 2.15,
# LI+1 with O-2 d0 1.466, B0 0.37 in both.
CASES = [
    # Orthorhombic: Na at 0 0 0 (the test ion, not in the environment), Cl
    # at 1/2 1/2 1/2 and 1/2 0 0.2.
    ("orthorhombic", (4.2, 4.6, 5.1, 90.0, 90.0, 90.0), (3, 4, 5), 4.5,
     [(0.5, 0.5, 0.5, 1.0, 2.15, 0.37), (0.5, 0.0, 0.2, 1.0, 2.15, 0.37)]),
    # Hexagonal: Li at 0 0 0 (test ion), O at 0.05 1/2 1/4 and 1/2 0.05 3/4.
    # |a*| = 1/(a sin 120) is 15 % above 1/a: ions whose images lie between
    # 0.866 d_max and d_max of a point, just past a box of half-width
    # d_max/a, are in the sum (up to 1 % of it at 9 of the 48 points).
    ("hexagonal", (2.5, 2.5, 3.5, 90.0, 90.0, 120.0), (4, 4, 3), 3.0,
     [(0.05, 0.5, 0.25, 1.0, 1.466, 0.37), (0.5, 0.05, 0.75, 1.0, 1.466, 0.37)]),
]


def main():
    print("# Brute-force bond-valence sum maps (all images within the cut-off).")
    print("# Command: /usr/bin/python3 tools/tables/bv_map_bruteforce.py"
          " > lib/tables/tests/data/bv_map_bruteforce.txt")
    print(f"# numpy {np.__version__}")
    print("# case name a b c alpha beta gamma nx ny nz cutoff; then i j k sum (from 0)")
    for name, cell, n, cutoff, ions in CASES:
        print("case", name, *cell, *n, cutoff)
        for i, j, k, s in bvs_map(cell, ions, n, cutoff):
            print(i, j, k, f"{s:.9g}")
    print("end")


if __name__ == "__main__":
    sys.exit(main())
