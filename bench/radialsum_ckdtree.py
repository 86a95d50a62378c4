#!/usr/bin/python3
# The numpy reference of bench/radialsum_bench.cpp: G(r) of the NaCl box of
# n x n x n cells (a = 5.6402 A, F m -3 m, Na at 0 0 0 with B 1.2, Cl at
# 1/2 1/2 1/2 with B 1.0; X-ray weights Z = 11 and 17) from 0.5 to 20 A in
# steps of 0.01 A, every pair of the periodic box up to 20.5 A found by
# scipy's cKDTree:
#   G(r) = 1/(N r) sum_{i != j} b_i b_j / <b>^2 g(r - r_ij, s_ij) - 4 pi rho0 r,
#   s_ij^2 = (B_i + B_j) / (8 pi^2), rho0 = N / V.
# The distances of each kind of pair are binned at 0.001 A and the bins
# smoothed by the Gaussian of the kind (an FFT convolution). Prints the seconds of the calculation (tree to G) and the peak
# resident memory; writes G, one value a line, to OUT.
#   /usr/bin/python3 bench/radialsum_ckdtree.py OUT [n]
import resource
import sys
import time

import numpy as np
from scipy.signal import fftconvolve
from scipy.spatial import cKDTree


def smoothed_g(r, kind, z, biso, zmean, cut, rmin, step, rmax, n_atoms, rho0, count=1.0):
    """G on the grid from the pair distances r of the kinds 0 (species 0
    with 0), 1 (0 with 1) and 2 (1 with 1), z and biso per species: each
    kind's distances binned at 0.001 A (each pair counting count times) and
    convolved with the kind's Gaussian."""
    fine = 1.0e-3
    nbins = int(np.ceil((cut + 1.0) / fine)) + 1
    gsum = np.zeros(nbins)
    for kk, (p, q) in enumerate([(0, 0), (0, 1), (1, 1)]):
        sel = r[kind == kk]
        h = np.bincount(np.rint(sel / fine).astype(np.int64), minlength=nbins)[:nbins] * count
        w = z[p] * z[q] / zmean**2
        s = np.sqrt((biso[p] + biso[q]) / (8.0 * np.pi**2))
        half = int(np.ceil(6.0 * s / fine))
        t = np.arange(-half, half + 1) * fine
        g = np.exp(-0.5 * (t / s) ** 2) / (s * np.sqrt(2.0 * np.pi))
        gsum += w * fftconvolve(h, g, mode="same")
    x = rmin + step * np.arange(int(round((rmax - rmin) / step)) + 1)
    idx = np.rint(x / fine).astype(np.int64)
    return gsum[idx] / (n_atoms * x) - 4.0 * np.pi * rho0 * x


def report(out, gr, seconds, pairs):
    """G to OUT, one value a line; the seconds, the peak resident memory and
    the number of pairs to the screen."""
    np.savetxt(out, gr)
    print("seconds", seconds)
    print("peak_kb", resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
    print("pairs", pairs)


def main():
    out = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    a = 5.6402
    rmin, step, rmax = 0.5, 0.01, 20.0
    cut = rmax + 0.5
    z = np.array([11.0, 17.0])
    biso = np.array([1.2, 1.0])
    centring = np.array([[0, 0, 0], [0, 0.5, 0.5], [0.5, 0, 0.5], [0.5, 0.5, 0]])
    cells = np.indices((n, n, n)).reshape(3, -1).T.astype(float)
    na = (cells[:, None, :] + centring[None, :, :]).reshape(-1, 3)
    cl = np.mod(na + 0.5, n)
    xyz = np.vstack([na, cl]) * a
    kind = np.concatenate([np.zeros(len(na), int), np.ones(len(cl), int)])
    big_n = len(xyz)
    box = n * a

    t0 = time.perf_counter()
    tree = cKDTree(xyz, boxsize=box)
    pairs = tree.query_pairs(cut, output_type="ndarray")
    d = xyz[pairs[:, 1]] - xyz[pairs[:, 0]]
    d -= box * np.round(d / box)
    r = np.sqrt(np.einsum("ij,ij->i", d, d))
    k = kind[pairs[:, 0]] + kind[pairs[:, 1]]  # 0 Na-Na, 1 Na-Cl, 2 Cl-Cl
    # Each unordered pair counts for both of its atoms.
    gr = smoothed_g(r, k, z, biso, z.mean(), cut, rmin, step, rmax, big_n, big_n / box**3, 2.0)
    seconds = time.perf_counter() - t0

    report(out, gr, seconds, len(r))


if __name__ == "__main__":
    main()
