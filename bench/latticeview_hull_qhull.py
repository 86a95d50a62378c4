#!/usr/bin/python3
# The peer of bench/latticeview_hull_bench.cpp: reads the benchmark's point
# sets (x y z per line, sets separated by a line "# set NAME"), builds
# scipy's ConvexHull (qhull) of each repeatedly and prints, one "key value"
# per line, the mean wall time of one hull and its triangle count per set.
#   /usr/bin/python3 bench/latticeview_hull_qhull.py points.txt
import sys
import time

import numpy as np
from scipy.spatial import ConvexHull


def main(path):
    sets, name = {}, None
    with open(path) as f:
        for line in f:
            if line.startswith("# set"):
                name = line.split()[2]
                sets[name] = []
            elif line.strip():
                sets[name].append([float(v) for v in line.split()])
    for name, points in sets.items():
        p = np.array(points)
        ConvexHull(p)
        runs = 200
        t0 = time.perf_counter()
        for _ in range(runs):
            h = ConvexHull(p)
        print(name + "_seconds", (time.perf_counter() - t0) / runs)
        print(name + "_triangles", len(h.simplices))


if __name__ == "__main__":
    main(sys.argv[1])
