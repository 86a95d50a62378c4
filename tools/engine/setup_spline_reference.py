#!/usr/bin/python3
# The natural cubic spline background of a pattern through its background
# points, continued at the last height to the end of the range, by scipy.
# Writes engine/tests/data/setup/spline_reference.txt:
#   /usr/bin/python3 tools/engine/setup_spline_reference.py > engine/tests/data/setup/spline_reference.txt
import numpy as np
import scipy
from scipy.interpolate import CubicSpline

positions = [12.0, 20.0, 35.0, 50.0, 70.0, 90.0]
heights = [100.0, 80.0, 95.0, 60.0, 70.0, 65.0]
xmin, xmax, step = 10.0, 100.0, 1.0
knots_x = positions + [xmax]
knots_y = heights + [heights[-1]]
spline = CubicSpline(knots_x, knots_y, bc_type="natural")
x = np.arange(xmin, xmax + step / 2, step)
y = spline(x)
y[x <= positions[0]] = heights[0]
print("# natural cubic spline background, scipy %s numpy %s" % (scipy.__version__, np.__version__))
print("# command: /usr/bin/python3 tools/engine/setup_spline_reference.py")
print("# points " + " ".join("%g,%g" % p for p in zip(positions, heights)))
print("# range %g %g %g" % (xmin, xmax, step))
for xi, yi in zip(x, y):
    print("%.1f %.6f" % (xi, yi))
