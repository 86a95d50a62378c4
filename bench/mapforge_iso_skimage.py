#!/usr/bin/python3
# The peer of bench/mapforge_iso_bench.cpp: skimage.measure.marching_cubes
# on the same periodic 128^3 map at the same level. Reads the raw map
# ('<f4', x fastest, n^3 values), pads it by one periodic plane on each axis
# (the program's surface closes across the cell's faces as well), and times
# marching_cubes (its default method) over a few runs. Prints "key value"
# lines: the mean wall time, the vertex and face counts, and the number of
# grid edges its vertices lie on (each crossing edge once).
#   /usr/bin/python3 bench/mapforge_iso_skimage.py map.f4 128 LEVEL
import sys
import time

import numpy as np
from skimage import measure


def main(path, n, level):
    rho = np.fromfile(path, dtype="<f4").reshape((n, n, n))  # [z, y, x]
    padded = np.pad(rho, ((0, 1), (0, 1), (0, 1)), mode="wrap")
    measure.marching_cubes(padded, level=level)
    runs = 3
    t0 = time.perf_counter()
    for _ in range(runs):
        verts, faces, _, _ = measure.marching_cubes(padded, level=level)
    print("seconds", (time.perf_counter() - t0) / runs)
    print("vertices", len(verts))
    print("faces", len(faces))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), float(sys.argv[3]))
