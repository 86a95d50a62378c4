#!/usr/bin/python3
# Times cctbx's Niggli reduction, uctbx.unit_cell(p).niggli_cell(), on the
# cells that bench/niggli_bench writes, for the ratio against the library:
#   build/release/bench/niggli_bench --write-cells=/tmp/niggli_cells.txt
#   /usr/bin/python3 tools/crystal/niggli_bench_cctbx.py /tmp/niggli_cells.txt
# Prints the best of five passes over all cells, per cell, with and without
# the construction of the input unit_cell (which Niggli_Cell_Params also does
# in its own way), and the time of building the unit cells alone.
import sys
import time

import cctbx
from cctbx import uctbx


def best(fn, repeats=5):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def main():
    cells = [tuple(float(x) for x in line.split()) for line in open(sys.argv[1])]
    n = len(cells)
    ucs = [uctbx.unit_cell(p) for p in cells]
    full = best(lambda: [uctbx.unit_cell(p).niggli_cell() for p in cells])
    reduce_only = best(lambda: [uc.niggli_cell() for uc in ucs])
    build_only = best(lambda: [uctbx.unit_cell(p) for p in cells])
    print("cctbx %s, %d cells" % (getattr(cctbx, "__version__", "(Debian)"), n))
    print("unit_cell(p).niggli_cell()   %.3f us per cell" % (1e6 * full / n))
    print("uc.niggli_cell() alone       %.3f us per cell" % (1e6 * reduce_only / n))
    print("unit_cell(p) alone           %.3f us per cell" % (1e6 * build_only / n))


main()
