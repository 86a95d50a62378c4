#!/usr/bin/python3
# The peer of bench/mergix_bench.cpp: reads the benchmark's reflection set
# (h k l I sigma per line, the group symbol and the cell on the first line
# after "#"), merges it with cctbx's merge_equivalents() (1/sigma^2 weighted
# means, Friedel pairs merged) and prints the wall time of the merge alone,
# the number of unique reflections and R-int, one "key value" per line.
#   /usr/bin/python3 bench/mergix_cctbx_merge.py set.txt
import sys
import time

import numpy as np
from cctbx import crystal, miller
from cctbx.array_family import flex


def main(path):
    with open(path) as f:
        head = f.readline()[1:].split(";")
    symbol = head[0].strip()
    cell = tuple(float(x) for x in head[1].split())
    data = np.loadtxt(path, comments="#")
    intensities = np.ascontiguousarray(data[:, 3])
    sigmas = np.ascontiguousarray(data[:, 4])
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    idx = flex.miller_index([tuple(int(v) for v in row) for row in data[:, :3]])
    ms = miller.set(cs, idx, anomalous_flag=False)
    arr = miller.array(ms, data=flex.double(intensities), sigmas=flex.double(sigmas))
    t0 = time.perf_counter()
    merged = arr.merge_equivalents()
    seconds = time.perf_counter() - t0
    print("seconds", seconds)
    print("unique", merged.array().size())
    print("r_int", merged.r_int() * 100.0)


if __name__ == "__main__":
    main(sys.argv[1])
