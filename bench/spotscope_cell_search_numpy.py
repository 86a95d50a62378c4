#!/usr/bin/python3
# The peer of bench/spotscope_cell_search_bench.cpp: the difference-vector
# stage of the cell search in numpy. Reads the length limit (first line
# "limit L") and the spot vectors (x y z per line), then, in single
# precision as the search works: every spot and every difference v_n - v_m
# (n < m) whose length lies in [0.008, L], sorted by length (stable). Prints
# "key value" lines: the mean wall time of the stage and the vector count.
#   /usr/bin/python3 bench/spotscope_cell_search_numpy.py vectors.txt
import sys
import time

import numpy as np


def stage(v, limit):
    n = len(v)
    i, j = np.triu_indices(n, k=1)
    d = v[i] - v[j]
    allv = np.concatenate([v, d])
    x, y, z = allv[:, 0], allv[:, 1], allv[:, 2]
    length = np.sqrt(x * x + y * y + z * z)
    keep = (length >= np.float32(0.008)) & (length <= limit)
    allv, length = allv[keep], length[keep]
    order = np.argsort(length, kind="stable")
    return allv[order], length[order]


def main(path):
    with open(path) as f:
        limit = np.float32(f.readline().split()[1])
        v = np.array([[float(t) for t in line.split()] for line in f if line.strip()], dtype=np.float32)
    stage(v, limit)
    runs = 5
    t0 = time.perf_counter()
    for _ in range(runs):
        vec, _ = stage(v, limit)
    print("seconds", (time.perf_counter() - t0) / runs)
    print("vectors", len(vec))


if __name__ == "__main__":
    main(sys.argv[1])
