#!/usr/bin/python3
# The peer of bench/mapforge_contour_bench.cpp: skimage.measure.find_contours
# on the same section at the same levels. Reads the section (raw '<f4',
# nx fastest), its sizes and the levels from the arguments; prints "key
# value" lines: the mean wall time of the 20 levels (best of 3 runs) and the
# number of line segments found.
#   /usr/bin/python3 bench/mapforge_contour_skimage.py section.f4 nx ny level...
import sys
import time

import numpy as np
from skimage import measure


def main(argv):
    nx, ny = int(argv[2]), int(argv[3])
    levels = [float(v) for v in argv[4:]]
    section = np.fromfile(argv[1], "<f4").reshape(ny, nx).astype(np.float64)
    best, segments = None, 0
    for _ in range(3):
        t0 = time.perf_counter()
        found = [measure.find_contours(section, level) for level in levels]
        dt = time.perf_counter() - t0
        best = dt if best is None else min(best, dt)
        segments = sum(len(c) - 1 for lines in found for c in lines)
    print("seconds", best)
    print("segments", segments)


main(sys.argv)
