#!/usr/bin/python3
# A two-peak grid and the total contour length of each level by skimage's
# marching squares, for the contour-line test.
# Run by hand: /usr/bin/python3 tools/instrument/map_contours_reference.py > lib/instrument/tests/data/maps/map_contours_reference.txt
import numpy as np
import skimage
from skimage import measure

ni, nj, hx, hy = 21, 15, 0.5, 0.7
x = hx * np.arange(ni)
y = hy * np.arange(nj)
X, Y = np.meshgrid(x, y, indexing="ij")
d = (np.exp(-((X - 4) ** 2 + (Y - 3) ** 2) / 4) + 0.6 * np.exp(-((X - 7) ** 2 + (Y - 6) ** 2) / 2)).astype(np.float32)
levels = [0.2, 0.5, 0.8]
print("# grid d(i, j), x = 0.5 i, y = 0.7 j; skimage.measure.find_contours total length per level")
print("# command: /usr/bin/python3 tools/instrument/map_contours_reference.py; numpy %s skimage %s" %
      (np.__version__, skimage.__version__))
print("grid", ni, nj, hx, hy)
print(" ".join("%.9g" % v for v in d.flatten(order="F")))
for lev in levels:
    total = 0.0
    for c in measure.find_contours(d.astype(np.float64), lev):
        p = c * np.array([hx, hy])
        total += np.sum(np.hypot(np.diff(p[:, 0]), np.diff(p[:, 1])))
    print("level %.9g %.9g" % (lev, total))
