#!/usr/bin/python3
# Writes the diffractometer-geometry fixtures under lib/instrument/tests/data/geometry:
#   scattering_vectors.txt  z1 of (lambda, chi, phi, gamma, omega, nu) from
#                           xrayutilities QConversion(['z-','y+','z-'], ['z-','x+'], [0,1,0])
#                           .point(omega, chi, phi, gamma, nu, wl) / (2 pi)
#   cells.txt               per cell: the Busing-Levy B (cctbx reciprocal cell's
#                           orthogonalisation matrix, checked against gemmi), a UB = U B with
#                           U a seeded scipy rotation, the cell and reciprocal cell cctbx
#                           finds from UB^T UB, and d and theta of a few reflections
#   orientations.txt        per orientation: lambda, UB and z1 = UB h (numpy) of reflections
#   laue.txt                lambda, gamma, nu and z4 = xrayutilities .point(0,0,0,gamma,nu)/(2 pi)
# Run by hand from the repository root:
#   /usr/bin/python3 tools/instrument/geometry_oracle.py
import os
import subprocess
import numpy as np
import scipy
from scipy.spatial.transform import Rotation
import xrayutilities as xu
import gemmi
from cctbx import uctbx

OUT = os.path.join("lib", "instrument", "tests", "data", "geometry")
CCTBX = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"],
                       capture_output=True, text=True).stdout or "(unknown)"
HEADER = ("# xrayutilities %s, cctbx (Debian python3-cctbx %s), gemmi %s, scipy %s, numpy %s\n"
          "# command: /usr/bin/python3 tools/instrument/geometry_oracle.py\n" % (
              xu.__version__, CCTBX, gemmi.__version__, scipy.__version__, np.__version__))

def fmt(xs):
    return " ".join("%.10g" % x for x in xs)

qc = xu.experiment.QConversion(['z-', 'y+', 'z-'], ['z-', 'x+'], [0, 1, 0])

def z1_of(lam, chi, phi, gamma, omega, nu):
    return np.array(qc.point(omega, chi, phi, gamma, nu, wl=lam)) / (2 * np.pi)

rng = np.random.default_rng(20261227)

def scattering_vectors():
    rows = [
        # lam   chi    phi    gamma  omega  nu
        (1.0, 0, 0, 30, 15, 0),          # bisecting, in the plane
        (1.0, 0, 0, 30, 0, 0),
        (1.5, 90, 0, 60, 30, 0),
        (0.8, 0, 90, 40, 20, 0),
        (2.36, -45, 135, 100, 50, 0),
        (1.2, 30, -60, 50, 10, 20),
        (0.9, 170, 200, 120, -30, -15),
        (1.1, -120, 33, -40, -20, 0),    # detector on the -x side
        (1.3, 10, 20, -70, 5, 35),
        (0.7, 0, 0, 0, 0, 60),           # detector straight up
        (1.0, 0, 0, 180, 90, 0),         # back-scattering
    ]
    for _ in range(30):
        rows.append((rng.uniform(0.5, 3.0), rng.uniform(-180, 180), rng.uniform(-180, 180),
                     rng.uniform(-160, 160), rng.uniform(-180, 180),
                     0.0 if rng.uniform() < 0.3 else rng.uniform(-60, 60)))
    with open(os.path.join(OUT, "scattering_vectors.txt"), "w") as f:
        f.write(HEADER)
        f.write("# z1 lam chi phi gamma omega nu z1x z1y z1z\n")
        for r in rows:
            f.write("z1 %s %s\n" % (fmt(r), fmt(z1_of(*r))))

CELLS = [
    (4.0, 4.0, 4.0, 90, 90, 90),
    (5.4, 6.1, 7.3, 90, 90, 90),
    (4.9134, 4.9134, 5.4052, 90, 90, 120),
    (5.2, 9.1, 6.7, 90, 104.5, 90),
    (5.1, 6.3, 7.7, 78.4, 85.2, 69.9),
    (11.2, 13.7, 4.3, 101.2, 95.6, 113.4),
    (6.6983, 6.2927, 5.8823, 96.901, 104.642, 79.549),
]
HKLS = [(1, 0, 0), (0, 1, 0), (1, 1, 1), (2, -1, 3), (-3, 2, 1)]

def cells():
    with open(os.path.join(OUT, "cells.txt"), "w") as f:
        f.write(HEADER)
        f.write("# cell 6 params; b 9 (row by row); u 9 (a proper rotation); ub 9 = U B;\n"
                "# fromub 6 = cctbx unit_cell(metrical_matrix of inv(UB^T UB)).parameters();\n"
                "# recipub 6 = its reciprocal_parameters(); dt lam h k l d theta (uc.d, two_theta/2)\n")
        for p in CELLS:
            uc = uctbx.unit_cell(p)
            B = np.array(uc.reciprocal().orthogonalization_matrix()).reshape(3, 3)
            G = np.array(gemmi.UnitCell(*p).reciprocal().orth.mat.tolist())
            assert np.allclose(B, G, atol=1e-12), (p, B, G)
            U = Rotation.from_rotvec(rng.normal(size=3)).as_matrix()
            assert abs(np.linalg.det(U) - 1) < 1e-12
            UB = U @ B
            g = np.linalg.inv(UB.T @ UB)
            uc2 = uctbx.unit_cell(metrical_matrix=(g[0, 0], g[1, 1], g[2, 2],
                                                   g[0, 1], g[0, 2], g[1, 2]))
            f.write("cell %s\n" % fmt(p))
            f.write("b %s\n" % fmt(B.ravel()))
            f.write("u %s\n" % fmt(U.ravel()))
            f.write("ub %s\n" % fmt(UB.ravel()))
            f.write("fromub %s\n" % fmt(uc2.parameters()))
            f.write("recipub %s\n" % fmt(uc2.reciprocal_parameters()))
            for lam, h in zip((1.0, 1.54, 0.7, 2.4, 1.2), HKLS):
                if lam / (2 * uc.d(h)) > 1:
                    continue
                f.write("dt %s %s %s\n" % (fmt([lam]), fmt(h), fmt(
                    [uc.d(h), uc.two_theta(h, lam, deg=True) / 2])))

def orientations():
    with open(os.path.join(OUT, "orientations.txt"), "w") as f:
        f.write(HEADER)
        f.write("# ub: lambda then UB (9, row by row) = U B, B from cctbx, U a seeded scipy\n"
                "# rotation; ref: h k l z1x z1y z1z with z1 = UB h (numpy)\n")
        for p, lam in zip(CELLS, (1.0, 1.2, 0.84, 1.54, 2.36, 0.9, 1.1)):
            uc = uctbx.unit_cell(p)
            B = np.array(uc.reciprocal().orthogonalization_matrix()).reshape(3, 3)
            U = Rotation.random(random_state=np.random.RandomState(int(rng.integers(1 << 30)))).as_matrix()
            UB = U @ B
            f.write("ub %s %s\n" % (fmt([lam]), fmt(UB.ravel())))
            n = 0
            for h in ((1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (1, -1, 2), (2, 1, -1),
                      (-1, 2, 3), (3, 0, -2), (0, -2, 1), (1, 1, 1)):
                z1 = UB @ np.array(h, float)
                if 0.5 * lam * np.linalg.norm(z1) < 0.98:
                    f.write("ref %s %s\n" % (fmt(h), fmt(z1)))
                    n += 1
            assert n >= 6

def laue():
    with open(os.path.join(OUT, "laue.txt"), "w") as f:
        f.write(HEADER)
        f.write("# laue lam gamma nu z4x z4y z4z, z4 from xrayutilities at zero sample angles\n")
        rows = [(1.0, 90, 0), (2.0, 180, 0), (0.8, -60, 20), (1.7, 45, -30), (1.0, 0.5, 70)]
        for _ in range(12):
            rows.append((rng.uniform(0.5, 4.0), rng.uniform(-170, 170), rng.uniform(-80, 80)))
        for lam, g, n in rows:
            f.write("laue %s %s\n" % (fmt([lam, g, n]), fmt(z1_of(lam, 0, 0, g, 0, n))))

os.makedirs(OUT, exist_ok=True)
scattering_vectors()
cells()
orientations()
laue()
