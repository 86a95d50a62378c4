#!/usr/bin/python3
# Reference values of the map statistics, sections and box resampling.
# Run by hand: /usr/bin/python3 tools/instrument/map_stats_reference.py > lib/instrument/tests/data/maps/map_stats_reference.txt
import numpy as np
import scipy
import scipy.ndimage as ndi

rng = np.random.default_rng(2028)
nx, ny, nz = 6, 5, 4
# A float32 grid on a large offset: single-precision s2/N - mean^2 cancels there.
rho = (1000.0 + rng.normal(0.0, 2.0, (nx, ny, nz))).astype(np.float32)

print("# map statistics, sections and resampling of a 6x5x4 grid")
print("# command: /usr/bin/python3 tools/instrument/map_stats_reference.py")
print("# numpy %s scipy %s; mean/std in float64 (ddof 0); map_coordinates order=1 mode=grid-wrap" %
      (np.__version__, scipy.__version__))
print("grid", nx, ny, nz)
print(" ".join("%.9g" % v for v in rho.flatten(order="F")))
r = rho.astype(np.float64)
print("stats %.9g %.9g %.12g %.12g" % (rho.max(), rho.min(), rho.mean(dtype=np.float64), rho.std(dtype=np.float64)))

def frac(a):
    return (a + 10) - np.floor(a + 10)

def section(axis, plane, box, nu, nv):
    ua, va, ub, vb = box
    dims = {1: (0, 1, 2), 2: (1, 2, 0), 3: (2, 0, 1)}[axis]
    n = rho.shape
    p0 = (plane - 1) % n[dims[2]]
    out = np.zeros((nu, nv))
    for i in range(nu):
        u = frac(ua + (ub - ua) * i / (nu - 1))
        for j in range(nv):
            v = frac(va + (vb - va) * j / (nv - 1))
            c = [0.0, 0.0, 0.0]
            c[dims[0]] = u * n[dims[0]]
            c[dims[1]] = v * n[dims[1]]
            c[dims[2]] = p0
            out[i, j] = ndi.map_coordinates(r, np.array(c).reshape(3, 1), order=1, mode="grid-wrap")[0]
    return out

for axis, plane, box, nu, nv in [(1, 2, (0.1, 0.2, 0.9, 1.3), 7, 5), (2, 6, (-0.3, 0.05, 0.6, 0.8), 4, 6),
                                 (3, 3, (0.0, 0.0, 1.0, 1.0), 5, 7)]:
    out = section(axis, plane, box, nu, nv)
    print("section", axis, plane, " ".join("%.9g" % b for b in box), nu, nv)
    print(" ".join("%.9g" % v for v in out.flatten(order="F")))

box = (0.1, 0.7, -0.2, 0.45, 0.3, 1.15)
x1, x2, y1, y2, z1, z2 = box
h = (abs(x2 - x1) / nx, abs(y2 - y1) / ny, abs(z2 - z1) / nz)
out = np.zeros((nx + 1, ny + 1, nz + 1))
for i in range(nx + 1):
    for j in range(ny + 1):
        for k in range(nz + 1):
            p = [x1 + i * h[0], y1 + j * h[1], z1 + k * h[2]]
            p = [c + 1 if c < 0 else c for c in p]
            p = [c - 1 if c > 1 else c for c in p]
            c = np.array([p[0] * nx, p[1] * ny, p[2] * nz]).reshape(3, 1)
            out[i, j, k] = ndi.map_coordinates(r, c, order=1, mode="grid-wrap")[0]
print("box", " ".join("%.9g" % b for b in box))
print(" ".join("%.9g" % v for v in out.flatten(order="F")))
