#!/usr/bin/python3
# Writes lib/crystal/tests/data/molecule_fractional_cases.txt: molecules placed
# in triclinic, monoclinic and hexagonal cells. For each case numpy/scipy give
# the fractional coordinates Centre + inv(O) (R x) of the Cartesian atoms x,
# O the cell's z // c orthogonalisation matrix (inv(B)^T, B = cholesky(G*)^T)
# and R the rotation of the orientation angles (scipy, as in
# molecule_oracle.py); the coordinates of the atoms in the frame of atoms 1, 2,
# 3 by a QR (Gram-Schmidt) factorisation of their bond vectors; and every
# interatomic distance of the Cartesian atoms.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/molecule_fractional_oracle.py > lib/crystal/tests/data/molecule_fractional_cases.txt
import itertools
import numpy as np
import scipy
from scipy.spatial.transform import Rotation

CELLS = [
    (5.1, 6.3, 7.7, 78.4, 85.2, 69.9),      # triclinic
    (5.2, 9.1, 6.7, 90, 104.5, 90),         # monoclinic
    (4.9134, 4.9134, 5.4052, 90, 90, 120),  # hexagonal
]

MOLECULES = [
    # water
    [(0.0, 0.0, 0.0), (0.9572, 0.0, 0.0), (-0.2400, 0.9266, 0.0)],
    # methane, C at the centre
    [(0.0, 0.0, 0.0), (0.629, 0.629, 0.629), (-0.629, -0.629, 0.629),
     (-0.629, 0.629, -0.629), (0.629, -0.629, -0.629)],
    # a chiral chain, nothing on a special place
    [(0.31, -0.42, 0.17), (1.72, -0.35, 0.66), (2.21, 1.05, 0.93),
     (3.64, 1.12, 1.41), (1.43, 1.80, 2.04), (-0.36, 0.51, -0.71)],
]

# (kind, angles, centre): kind 0 polar (letter P), 1 Euler (letter E).
PLACEMENTS = [
    (0, (30.0, 40.0, 50.0), (0.25, 0.5, 0.75)),
    (1, (-120.0, 135.0, 75.0), (0.1, 0.9, 0.35)),
    (0, (12.5, 87.25, -163.75), (0.6, 0.2, 0.45)),
]


def orth_c(p):
    a, b, c = p[:3]
    ca, cb, cg = (np.cos(np.radians(t)) for t in p[3:])
    G = np.array([[a * a, a * b * cg, a * c * cb],
                  [a * b * cg, b * b, b * c * ca],
                  [a * c * cb, b * c * ca, c * c]])
    B = np.linalg.cholesky(np.linalg.inv(G)).T
    return np.linalg.inv(B).T


def rotation(kind, a):
    if kind == 0:
        return Rotation.from_euler("ZYZ", a, degrees=True).as_matrix()
    return Rotation.from_euler("ZXZ", [a[0], -a[1], a[2]], degrees=True).as_matrix()


def oriented(x):
    t = x - x[0]
    q, r = np.linalg.qr(t[1:3].T)
    q = q * np.sign(np.diag(r))  # columns with positive diagonal of r
    axes = np.column_stack([q[:, 0], q[:, 1], np.cross(q[:, 0], q[:, 1])])
    return t @ axes, axes


def fmt(xs):
    return " ".join("%.10g" % v for v in np.ravel(xs))


print("# scipy %s, numpy %s; command: /usr/bin/python3 tools/crystal/molecule_fractional_oracle.py" % (
    scipy.__version__, np.__version__))
print("# per case: 'cell' 6 params; 'kind' 0 polar (P) or 1 Euler (E); 'angles' 3; 'centre' 3;")
print("# 'cart' atoms in the molecule's frame; 'frac' Centre + inv(O) R x; 'oriented' in the frame of")
print("# atoms 1, 2, 3; 'axes' that frame's unit axes as columns, row by row; 'dist' |xi - xj|, i < j")
for (ci, cell), (mi, mol) in itertools.product(enumerate(CELLS), enumerate(MOLECULES)):
    kind, angles, centre = PLACEMENTS[(ci + mi) % len(PLACEMENTS)]
    x = np.array(mol)
    O = orth_c(cell)
    frac = np.array(centre) + (np.linalg.inv(O) @ rotation(kind, angles) @ x.T).T
    ori, axes = oriented(x)
    dist = [np.linalg.norm(x[i] - x[j]) for i, j in itertools.combinations(range(len(x)), 2)]
    assert np.allclose([np.linalg.norm(ori[i] - ori[j]) for i, j in
                        itertools.combinations(range(len(x)), 2)], dist)
    print("cell", fmt(cell))
    print("kind", kind)
    print("angles", fmt(angles))
    print("centre", fmt(centre))
    print("cart", fmt(x))
    print("frac", fmt(frac))
    print("oriented", fmt(ori))
    print("axes", fmt(axes))
    print("dist", fmt(dist))
