#!/usr/bin/python3
# Writes lib/crystal/tests/data/molecule_zmatrix_molecules.txt: a table of
# molecules (linear, bent, planar, chiral, with a dummy atom) in Cartesian
# coordinates of arbitrary orientation, with numpy's answers for
#   zmatrix  (distance, bond angle, torsion) per atom under the given links;
#   frame    the positions in the Z-matrix frame (atom 1 at the origin, atom 2
#            on +x, atom 3 in the xy plane with y >= 0);
#   pair     every atom pair (1-based i, j, distance, bonded), bonded meaning
#            0.6 <= d <= 3.0, d > 0 and not both hydrogen (brute force).
# The library's torsion of X about P1-P2 from P3 is the negative of the IUPAC
# dihedral X-P1-P2-P3 (the four points (0,0,1), 0, (1,0,0), (1,1,0) give +90,
# asserted below); -180 is written as 180, and an atom on the P1-P2 line (or
# collinear references) has torsion 0.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/molecule_zmatrix_oracle.py > lib/crystal/tests/data/molecule_zmatrix_molecules.txt
import numpy as np
import scipy
from scipy.spatial.transform import Rotation


def dihedral_iupac(p0, p1, p2, p3):
    b1, b2, b3 = p1 - p0, p2 - p1, p3 - p2
    n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
    y = np.dot(np.cross(n1, n2), b2 / np.linalg.norm(b2))
    return np.degrees(np.arctan2(y, np.dot(n1, n2)))


def torsion(x, p1, p2, p3):
    n1, n2 = np.cross(p1 - x, p2 - p1), np.cross(p2 - p1, p3 - p2)
    if np.linalg.norm(n1) < 1e-6 or np.linalg.norm(n2) < 1e-6:
        return 0.0
    t = -dihedral_iupac(x, p1, p2, p3)
    return 180.0 if abs(t + 180.0) < 1e-6 else t


assert abs(torsion(*map(np.array, [(0., 0, 1), (0., 0, 0), (1., 0, 0), (1., 1, 0)])) - 90) < 1e-12


def angle(v, p, q):
    a, b = p - v, q - v
    c = np.dot(a, b) / np.linalg.norm(a) / np.linalg.norm(b)
    return np.degrees(np.arccos(np.clip(c, -1.0, 1.0)))


def zmatrix(xyz, links):
    rows = [(0.0, 0.0, 0.0), (np.linalg.norm(xyz[1] - xyz[0]), 0.0, 0.0)]
    if links[2][0] == 1:
        rows.append((np.linalg.norm(xyz[2] - xyz[0]), angle(xyz[0], xyz[2], xyz[1]), 0.0))
    else:
        rows.append((np.linalg.norm(xyz[2] - xyz[1]), angle(xyz[1], xyz[2], xyz[0]), 0.0))
    for i in range(3, len(xyz)):
        n1, n2, n3 = (k - 1 for k in links[i])
        rows.append((np.linalg.norm(xyz[i] - xyz[n1]), angle(xyz[n1], xyz[i], xyz[n2]),
                     torsion(xyz[i], xyz[n1], xyz[n2], xyz[n3])))
    return rows


def frame(xyz):
    ex = (xyz[1] - xyz[0]) / np.linalg.norm(xyz[1] - xyz[0])
    w = np.cross(ex, xyz[2] - xyz[0])
    if np.linalg.norm(w) < 1e-9:  # every atom on one line
        return [(np.dot(ex, p - xyz[0]), 0.0, 0.0) for p in xyz]
    ez = w / np.linalg.norm(w)
    ey = np.cross(ez, ex)
    r = np.column_stack([ex, ey, ez])
    return [tuple(r.T @ (p - xyz[0])) for p in xyz]


def on_sphere(d, theta, phi):
    t, p = np.radians(theta), np.radians(phi)
    return d * np.array([np.cos(t), np.sin(t) * np.cos(p), np.sin(t) * np.sin(p)])


# name, atoms (species, position in a natural frame), links (N1, N2, N3) per atom
tet = np.degrees(np.arccos(-1.0 / 3.0))
MOLECULES = []

MOLECULES.append(("water", [("O", (0, 0, 0)), ("H", (0.9572, 0, 0)),
                            ("H", on_sphere(0.9572, 104.52, 0))],
                  [(0, 0, 0), (1, 0, 0), (1, 2, 0)]))

MOLECULES.append(("carbon_dioxide", [("O", (0, 0, 0)), ("C", (1.16, 0, 0)), ("O", (2.32, 0, 0))],
                  [(0, 0, 0), (1, 0, 0), (2, 1, 0)]))

MOLECULES.append(("acetylene_dummy",
                  [("C", (0, 0, 0)), ("C", (1.20, 0, 0)), ("X", (1.20, 1.0, 0)),
                   ("H", (-1.06, 0, 0)), ("H", (2.26, 0, 0))],
                  [(0, 0, 0), (1, 0, 0), (2, 1, 0), (1, 2, 3), (2, 1, 3)]))

ring = [("C", 1.39 * np.array([np.cos(np.radians(60 * k)), np.sin(np.radians(60 * k)), 0]))
        for k in range(6)]
hyd = [("H", 2.48 * np.array([np.cos(np.radians(60 * k)), np.sin(np.radians(60 * k)), 0]))
       for k in range(6)]
MOLECULES.append(("benzene", ring + hyd,
                  [(0, 0, 0), (1, 0, 0), (2, 1, 0), (3, 2, 1), (4, 3, 2), (5, 4, 3),
                   (1, 2, 3), (2, 3, 4), (3, 4, 5), (4, 5, 6), (5, 6, 1), (6, 1, 2)]))

dirs = np.array([(1, 1, 1), (1, -1, -1), (-1, 1, -1), (-1, -1, 1)]) / np.sqrt(3.0)
MOLECULES.append(("bromochlorofluoromethane",
                  [("C", (0, 0, 0)), ("Br", 1.93 * dirs[0]), ("Cl", 1.76 * dirs[1]),
                   ("F", 1.35 * dirs[2]), ("H", 1.09 * dirs[3])],
                  [(0, 0, 0), (1, 0, 0), (1, 2, 0), (1, 2, 3), (1, 2, 3)]))

c2 = np.array([1.54, 0, 0])
MOLECULES.append(("ethane_staggered",
                  [("C", (0, 0, 0)), ("C", c2)] +
                  [("H", on_sphere(1.09, tet, phi)) for phi in (0, 120, 240)] +
                  [("H", c2 - on_sphere(1.09, tet, phi) * np.array([1, -1, -1]))
                   for phi in (60, 180, 300)],
                  [(0, 0, 0), (1, 0, 0), (1, 2, 0), (1, 2, 3), (1, 2, 3),
                   (2, 1, 3), (2, 1, 3), (2, 1, 3)]))

o2 = np.array([1.475, 0, 0])
MOLECULES.append(("hydrogen_peroxide",
                  [("O", (0, 0, 0)), ("O", o2), ("H", on_sphere(0.95, 94.8, 0)),
                   ("H", o2 + on_sphere(0.95, 94.8, 111.5) * np.array([-1, 1, 1]))],
                  [(0, 0, 0), (1, 0, 0), (1, 2, 0), (2, 1, 3)]))

print("# numpy %s, scipy %s; command: /usr/bin/python3 tools/crystal/molecule_zmatrix_oracle.py" % (
    np.__version__, scipy.__version__))
print("# per molecule: 'molecule' index, atom count; 'hydrogen' 1 per hydrogen atom, 2 per dummy"
      " atom, else 0; 'xyz' 3 per atom; 'links' 3 per atom; 'zmatrix' 3 per atom;"
      " 'frame' 3 per atom; 'pair' i j distance bonded (repeated)")
print("# rotation of the natural frame: scipy Rotation.from_euler('zyx', (23 + 41 m, -37 + 17 m,"
      " 61 - 29 m), degrees=True), then a shift (1.3 - 0.2 m, -0.7, 2.1 + 0.1 m), m the index")
for m, (name, atoms, links) in enumerate(MOLECULES):
    rot = Rotation.from_euler("zyx", (23 + 41 * m, -37 + 17 * m, 61 - 29 * m), degrees=True)
    shift = np.array([1.3 - 0.2 * m, -0.7, 2.1 + 0.1 * m])
    xyz = [np.round(rot.apply(np.array(p, dtype=float)) + shift, 7) for _, p in atoms]
    species = [s for s, _ in atoms]
    print("# %s" % name)
    print("molecule %d %d" % (m, len(atoms)))
    print("hydrogen " + " ".join("1" if s == "H" else "2" if s == "X" else "0" for s in species))
    print("xyz " + " ".join("%.7f" % v for p in xyz for v in p))
    print("links " + " ".join("%d" % v for l in links for v in l))
    print("zmatrix " + " ".join("%.7f" % v for row in zmatrix(xyz, links) for v in row))
    print("frame " + " ".join("%.7f" % v for p in frame(xyz) for v in p))
    for i in range(len(xyz)):
        for j in range(i + 1, len(xyz)):
            d = np.linalg.norm(xyz[j] - xyz[i])
            bonded = 0.6 <= d <= 3.0 and d > 0 and not (species[i] == "H" and species[j] == "H")
            print("pair %d %d %.7f %d" % (i + 1, j + 1, d, bonded))
