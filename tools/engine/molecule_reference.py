#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reference data of the engine molecule record tests, from independent peers:
#  - zmatrix_nerf.txt: Z-matrices and their Cartesian positions built by the
#    NeRF construction (Parsons et al., J. Comput. Chem. 26 (2005) 1063) in
#    numpy, in the frame atom 1 at the origin, atom 2 on +x, atom 3 in the xy
#    plane on the side of +y. The record's torsion of atom i against (N1, N2,
#    N3) is minus the IUPAC dihedral of (i, N1, N2, N3), so NeRF places atom i
#    from (N3, N2, N1) with the IUPAC torsion -t.
#  - connectivity.txt: random atoms, the pairs that scipy.spatial.distance
#    .pdist finds within [0.6, 3.0] angstroms (pairs of two atoms labelled
#    exactly "H" excluded), and N1 of every atom (its nearest bonded earlier
#    atom, the lowest index on a tie, 1 when none).
#  - fractional.txt: atoms of a molecule placed in a monoclinic cell,
#    centre + cctbx uctbx.unit_cell.fractionalize(R x) with R =
#    scipy Rotation.from_euler('ZYZ', [phi, theta, chi], degrees=True).
# Run: /usr/bin/python3 tools/engine/molecule_reference.py engine/tests/data/molecule
import sys
import numpy as np
import scipy
from scipy.spatial.distance import pdist, squareform
from scipy.spatial.transform import Rotation
from cctbx import uctbx
import libtbx.version

out_dir = sys.argv[1]
rng = np.random.default_rng(20261228)
versions = "numpy %s, scipy %s, cctbx %s" % (np.__version__, scipy.__version__, libtbx.version.get_version())
command = "/usr/bin/python3 tools/engine/molecule_reference.py engine/tests/data/molecule"


def iupac_dihedral(p0, p1, p2, p3):
    b1, b2, b3 = p1 - p0, p2 - p1, p3 - p2
    n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
    return np.degrees(np.arctan2(np.linalg.norm(b2) * np.dot(b1, n2), np.dot(n1, n2)))


def nerf(a, b, c, bond, angle, torsion):
    """D with |D - c| = bond, angle b-c-D, IUPAC torsion a-b-c-D (degrees)."""
    th, ph = np.radians(angle), np.radians(torsion)
    d2 = np.array([-bond * np.cos(th), bond * np.cos(ph) * np.sin(th), bond * np.sin(ph) * np.sin(th)])
    bc = (c - b) / np.linalg.norm(c - b)
    n = np.cross(b - a, bc)
    n /= np.linalg.norm(n)
    m = np.column_stack([bc, np.cross(n, bc), n])
    return m @ d2 + c


def build(zmat):
    """zmat: rows (d, angle, torsion, n1, n2, n3), references 1-based."""
    x = [np.zeros(3), np.array([zmat[1][0], 0.0, 0.0])]
    d, a, _, n1, n2, _ = zmat[2]
    p1, p2 = x[n1 - 1], x[n2 - 1]
    sx = np.sign(p2[0] - p1[0])  # N2 lies on +x or -x of N1
    x.append(p1 + d * np.array([sx * np.cos(np.radians(a)), np.sin(np.radians(a)), 0.0]))
    for row in zmat[3:]:
        d, a, t, n1, n2, n3 = row
        p = nerf(x[n3 - 1], x[n2 - 1], x[n1 - 1], d, a, -t)
        # Self-checks of the construction.
        assert abs(np.linalg.norm(p - x[n1 - 1]) - d) < 1e-12
        u, v = p - x[n1 - 1], x[n2 - 1] - x[n1 - 1]
        assert abs(np.degrees(np.arccos(np.dot(u, v) / np.linalg.norm(u) / np.linalg.norm(v))) - a) < 1e-9
        assert abs(((-iupac_dihedral(p, x[n1 - 1], x[n2 - 1], x[n3 - 1]) - t + 180) % 360) - 180) < 1e-9
        x.append(p)
    return np.array(x)


# Values with few digits, so that the single-precision record reads them exactly enough.
def r2(v):
    return float(np.round(v, 2))


chain = [(0.0, 0.0, 0.0, 0, 0, 0), (1.53, 0.0, 0.0, 1, 0, 0), (1.47, 111.2, 0.0, 2, 1, 0)]
for i in range(4, 9):
    chain.append((r2(rng.uniform(1.3, 1.6)), r2(rng.uniform(100, 125)), r2(rng.uniform(-179, 179)), i - 1, i - 2, i - 3))
branched = [(0.0, 0.0, 0.0, 0, 0, 0), (1.40, 0.0, 0.0, 1, 0, 0), (1.10, 109.47, 0.0, 1, 2, 0),
            (1.10, 109.47, 120.0, 1, 2, 3), (1.10, 109.47, -120.0, 1, 2, 3), (1.20, 118.3, 61.5, 2, 1, 3),
            (1.35, 121.7, -178.2, 2, 1, 6), (0.97, 104.5, 35.25, 7, 2, 1)]
with open(out_dir + "/zmatrix_nerf.txt", "w") as f:
    f.write("# Z-matrices (d, angle, torsion in degrees, N1 N2 N3) and NeRF Cartesian positions\n")
    f.write("# %s\n# %s\n" % (command, versions))
    for name, z in (("chain", chain), ("branched", branched)):
        x = build(z)
        f.write("molecule %s %d\n" % (name, len(z)))
        for row, p in zip(z, x):
            f.write("%.6f %.6f %.6f %d %d %d   %.15f %.15f %.15f\n" % (row + tuple(p)))

# Connectivity: 16 atoms in a box of 5 angstroms, two of them "H" 0.74 apart
# and two others labelled "H1", "H2" as close.
labels = ["C1", "H", "H", "O1", "C2", "H1", "H2", "N1", "C3", "H", "C4", "O2", "C5", "H3", "N2", "C6"]
pts = rng.uniform(0.0, 5.0, size=(len(labels), 3)).round(4)
pts[2] = pts[1] + np.array([0.74, 0.0, 0.0])
pts[6] = pts[5] + np.array([0.0, 0.74, 0.0])
dist = squareform(pdist(pts))
pairs = []
n = len(labels)
for i in range(n):
    for j in range(i + 1, n):
        if 0.6 <= dist[i, j] <= 3.0 and not (labels[i] == "H" and labels[j] == "H"):
            pairs.append((i + 1, j + 1, dist[i, j]))
bonded = {(i, j) for i, j, _ in pairs}
n1 = [0]
for i in range(2, n + 1):
    cands = [(dist[i - 1, k - 1], k) for k in range(1, i) if (k, i) in bonded]
    n1.append(min(cands)[1] if cands else 1)
with open(out_dir + "/connectivity.txt", "w") as f:
    f.write("# atoms (label x y z N1), then the pdist pairs within [0.6, 3.0] (i j d)\n")
    f.write("# %s\n# %s\n" % (command, versions))
    f.write("atoms %d\n" % n)
    for k in range(n):
        f.write("%-6s %.4f %.4f %.4f %d\n" % (labels[k], pts[k][0], pts[k][1], pts[k][2], n1[k]))
    f.write("pairs %d\n" % len(pairs))
    for i, j, d in pairs:
        f.write("%d %d %.10f\n" % (i, j, d))

# Fractional coordinates in a monoclinic cell.
cell = (7.12, 8.31, 9.74, 90.0, 107.3, 90.0)
uc = uctbx.unit_cell(cell)
angles = (37.5, 63.2, -121.4)  # phi, theta, chi
centre = (0.2134, 0.4321, 0.1111)
rot = Rotation.from_euler("ZYZ", angles, degrees=True).as_matrix()
cart = build(branched)
with open(out_dir + "/fractional.txt", "w") as f:
    f.write("# cell, centre, phi theta chi (degrees), then Cartesian atoms and centre + fractionalize(R x)\n")
    f.write("# %s\n# %s\n" % (command, versions))
    f.write("cell %s\n" % " ".join("%.4f" % v for v in cell))
    f.write("centre %s\n" % " ".join("%.4f" % v for v in centre))
    f.write("angles %s\n" % " ".join("%.4f" % v for v in angles))
    f.write("atoms %d\n" % len(cart))
    for p in cart:
        fr = np.array(uc.fractionalize(tuple(rot @ p))) + np.array(centre)
        f.write("%.10f %.10f %.10f   %.12f %.12f %.12f\n" % (tuple(p) + tuple(fr)))
