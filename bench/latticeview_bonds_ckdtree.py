#!/usr/bin/python3
# The peer of bench/latticeview_bonds_bench.cpp: reads the benchmark's atom
# positions (a symbol index, 0 for Si and 1 for O, and x y z fractional per
# line; the cubic cell's edge and dmax on the first line after "#"), finds
# the Si-O and O-O pairs within dmax with scipy's periodic cKDTree on the
# Cartesian positions, and prints the wall time of the trees and queries,
# and the number of bonds, one "key value" per line. dmax lies far below
# half the edge, so the minimum image of each pair is its only one in range.
#   /usr/bin/python3 bench/latticeview_bonds_ckdtree.py positions.txt
import sys
import time

import numpy as np
from scipy.spatial import cKDTree


def main(path):
    with open(path) as f:
        head = f.readline()[1:].split()
    edge, dmax = float(head[1]), float(head[3])
    data = np.loadtxt(path, comments="#")
    kind = data[:, 0].astype(int)
    cart = np.mod(data[:, 1:4] * edge, edge)
    si, o = cart[kind == 0], cart[kind == 1]
    t0 = time.perf_counter()
    tree_si = cKDTree(si, boxsize=edge)
    tree_o = cKDTree(o, boxsize=edge)
    # Si-O: every ordered (Si, O) pair; O-O: every unordered pair once, as
    # a rule from a symbol to itself examines it. r > 0.01 as the viewer asks.
    si_o = tree_si.sparse_distance_matrix(tree_o, dmax, output_type="ndarray")
    n_si_o = int(np.count_nonzero(si_o["v"] > 0.01))
    o_o = tree_o.query_pairs(dmax, output_type="ndarray")
    d = np.linalg.norm((o[o_o[:, 0]] - o[o_o[:, 1]] + edge / 2) % edge - edge / 2, axis=1)
    n_o_o = int(np.count_nonzero(d > 0.01))
    seconds = time.perf_counter() - t0
    print("seconds", seconds)
    print("bonds", n_si_o + n_o_o)


if __name__ == "__main__":
    main(sys.argv[1])
