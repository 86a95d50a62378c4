#!/usr/bin/python3
# Marching-cubes references for the iso-surface test: the distinct vertices of
# skimage's Lorensen surface of a binarised periodic grid (0/1 at level 0.5,
# wrapped two points on every side, so vertices are edge midpoints), and the
# area of the surface of a smooth periodic Gaussian blob.
# Run by hand: /usr/bin/python3 tools/instrument/map_isosurface_reference.py > lib/instrument/tests/data/maps/map_isosurface_reference.txt
import numpy as np
import skimage
from skimage import measure

print("# command: /usr/bin/python3 tools/instrument/map_isosurface_reference.py; numpy %s skimage %s" %
      (np.__version__, skimage.__version__))
print("# marching_cubes(np.pad((rho >= lev).astype(np.float32), 2, mode='wrap'), level=0.5, method='lorensen')")
print("# vertices as 2 (v - 2), integers in half grid steps; area by mesh_surface_area in grid steps")
rng = np.random.default_rng(118)
nx, ny, nz = 7, 6, 5
rho = rng.random((nx, ny, nz)).astype(np.float32)
lev = 0.55
b = np.pad((rho >= lev).astype(np.float32), 2, mode="wrap")
verts, faces, _, _ = measure.marching_cubes(b, level=0.5, method="lorensen")
v = np.unique(np.rint(2 * (verts - 2)).astype(int), axis=0)
print("grid", nx, ny, nz, "level %.9g" % lev)
print(" ".join("%.9g" % x for x in rho.flatten(order="F")))
print("vertices", len(v))
for p in v:
    print(p[0], p[1], p[2])

# Smooth blob on a 32^3 cubic grid; centre off the grid points.
n = 32
g = np.arange(n) / n
X, Y, Z = np.meshgrid(g, g, g, indexing="ij")
c = (0.47, 0.52, 0.44)
r2 = sum(np.minimum(abs(A - a), 1 - abs(A - a)) ** 2 for A, a in zip((X, Y, Z), c))
blob = np.exp(-r2 / (2 * 0.12 ** 2)).astype(np.float32)
blev = 0.3
vs, fs, _, _ = measure.marching_cubes(np.pad(blob, 2, mode="wrap"), level=blev, method="lorensen")
print("blob", n, "centre %.9g %.9g %.9g sigma 0.12 level %.9g" % (c + (blev,)))
print("area %.9g" % measure.mesh_surface_area(vs, fs))
# The same blob binarised: midpoint vertices, the mesh this library makes.
vb, fb, _, _ = measure.marching_cubes(np.pad((blob >= blev).astype(np.float32), 2, mode="wrap"), level=0.5,
                                      method="lorensen")
print("binarised_area %.9g" % measure.mesh_surface_area(vb, fb))
