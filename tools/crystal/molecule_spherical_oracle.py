#!/usr/bin/python3
# Writes lib/crystal/tests/data/molecule_spherical_cartesian.txt: for a table
# of molecules in spherical coordinates (distance, Theta from +z, Phi from +x
# towards +y, degrees), numpy's Cartesian coordinates (double precision) and
# every interatomic distance from them.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/molecule_spherical_oracle.py > lib/crystal/tests/data/molecule_spherical_cartesian.txt
import itertools
import numpy as np

MOLECULES = [
    # tetrahedral CH4 about C at the origin: C-H 1.09, Theta 109.4712206 = acos(-1/3)
    [(0.0, 0.0, 0.0), (1.09, 0.0, 0.0), (1.09, 109.4712206, 0.0),
     (1.09, 109.4712206, 120.0), (1.09, 109.4712206, 240.0)],
    # a planar ring of six atoms at 1.39 in the xy plane
    [(1.39, 90.0, 60.0 * k) for k in range(6)],
    # angles outside 0..180 and 0..360, a negative distance
    [(2.5, 33.3, -47.0), (1.7, 215.0, 400.0), (-1.2, 71.0, 123.0), (3.1, 179.9, 359.9)],
    # an irregular cluster
    [(0.95, 12.5, 277.0), (1.52, 88.0, 15.0), (2.41, 131.7, 199.5), (1.11, 61.2, 143.3),
     (2.02, 155.0, 64.0), (0.48, 97.0, 312.0)],
]

def fmt(xs):
    return " ".join("%.10g" % x for x in xs)

print("# numpy %s; command: /usr/bin/python3 tools/crystal/molecule_spherical_oracle.py" % np.__version__)
print("# per molecule: 'mol' n; 'sph' d theta phi per atom; 'cart' x y z per atom;")
print("# 'dist' i j |cart_i - cart_j| for every pair i < j, atoms from 1")
for mol in MOLECULES:
    s = np.array(mol, dtype=float)
    d, t, p = s[:, 0], np.radians(s[:, 1]), np.radians(s[:, 2])
    cart = np.stack([d * np.sin(t) * np.cos(p), d * np.sin(t) * np.sin(p), d * np.cos(t)], axis=1)
    print("mol %d" % len(mol))
    print("sph " + fmt(s.ravel()))
    print("cart " + fmt(cart.ravel()))
    pairs = []
    for i, j in itertools.combinations(range(len(mol)), 2):
        pairs += [i + 1, j + 1, np.linalg.norm(cart[i] - cart[j])]
    print("dist " + fmt(pairs))
