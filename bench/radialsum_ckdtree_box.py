#!/usr/bin/python3
# The scipy reference of the P 1 boxes of bench/radialsum_bench.cpp: G(r) of
# the box that the gni job file JOB holds (its Cell line and Atom lines:
# label, element Na or Cl, x, y, z, Biso; X-ray weights Z = 11 and 17), from
# 0.5 to RMAX in steps of 0.01 A. The box's atoms are repeated by every
# lattice vector that brings one within RMAX + 0.5 of the box, a cKDTree is
# built on those images, and sparse_distance_matrix finds every pair of a
# box atom and an image up to RMAX + 0.5:
#   G(r) = 1/(N r) sum_{i, j} Z_i Z_j / <Z>^2 g(r - r_ij, s_ij) - 4 pi rho0 r,
#   s_ij^2 = (B_i + B_j) / (8 pi^2), rho0 = N / V.
# The distances of each kind of pair are binned at 0.001 A and the bins
# smoothed by the Gaussian of the kind (an FFT convolution, shared with
# bench/radialsum_ckdtree.py). Prints the
# seconds of the calculation (images to G), the peak resident memory and the
# number of pairs; writes G, one value a line, to OUT.
#   /usr/bin/python3 bench/radialsum_ckdtree_box.py JOB OUT RMAX
import sys
import time

import numpy as np
from scipy.spatial import cKDTree

from radialsum_ckdtree import report, smoothed_g  # shared with the NaCl reference


def read_box(name):
    cell, xyz, element, biso = None, [], [], []
    with open(name) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0].lower() == "cell":
                cell = [float(v) for v in w[1:7]]
            elif w[0].lower() == "atom":
                element.append(w[2])
                xyz.append([float(v) for v in w[3:6]])
                biso.append(float(w[6]))
    if cell is None or cell[3:] != [90.0, 90.0, 90.0]:
        raise SystemExit("the box must be orthogonal")
    return np.array(cell[:3]), np.array(xyz), element, np.array(biso)


def main():
    job, out, rmax = sys.argv[1], sys.argv[2], float(sys.argv[3])
    edges, frac, element, biso = read_box(job)
    z = np.array([{"Na": 11.0, "Cl": 17.0}[e] for e in element])
    rmin, step = 0.5, 0.01
    cut = rmax + 0.5
    n_atoms = len(frac)

    t0 = time.perf_counter()
    xyz = frac * edges
    reach = np.ceil(cut / edges).astype(int)
    shifts = np.array(np.meshgrid(*[np.arange(-k, k + 1) for k in reach], indexing="ij")).reshape(3, -1).T
    images = (xyz[None, :, :] + (shifts * edges)[:, None, :]).reshape(-1, 3)
    owner = np.tile(np.arange(n_atoms), len(shifts))
    lo, hi = xyz.min(0) - cut, xyz.max(0) + cut
    keep = np.all((images >= lo) & (images <= hi), axis=1)
    images, owner = images[keep], owner[keep]
    pairs = cKDTree(xyz).sparse_distance_matrix(cKDTree(images), cut, output_type="ndarray")
    r = pairs["v"]
    i, j = pairs["i"], owner[pairs["j"]]
    sel = r >= 0.1
    r, i, j = r[sel], i[sel], j[sel]
    species = np.array([0 if e == "Na" else 1 for e in element])
    kind = species[i] + species[j]  # 0 Na-Na, 1 Na-Cl, 2 Cl-Cl
    bs = np.array([biso[species == 0][0], biso[species == 1][0]])
    gr = smoothed_g(r, kind, np.array([11.0, 17.0]), bs, z.mean(), cut, rmin, step, rmax, n_atoms,
                    n_atoms / np.prod(edges))
    seconds = time.perf_counter() - t0

    report(out, gr, seconds, len(r))


if __name__ == "__main__":
    main()
