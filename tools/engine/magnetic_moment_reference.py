#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reference values for the derived magnetic moments of the cycle results:
#  - the length M of a moment given by components along the unit vectors of
#    the cell axes and its standard deviation, by first-order propagation of
#    a covariance matrix with a numerical (central-difference) Jacobian;
#  - the crystal-axis components of a spherical moment (modulus, azimuth and
#    polar angle in degrees in the Cartesian frame x // a, z // c*) and their
#    standard deviations, the same way.
# The Cartesian frame is cctbx's orthogonalization matrix; the covariances are
# random symmetric positive matrices from a seeded generator.
# Run: /usr/bin/python3 tools/engine/magnetic_moment_reference.py > engine/tests/data/magnetic_moment_reference.txt
import subprocess

import numpy as np
from cctbx import uctbx

CELLS = [
    ("cubic", (5.0, 5.0, 5.0, 90.0, 90.0, 90.0)),
    ("hexagonal", (5.1, 5.1, 13.7, 90.0, 90.0, 120.0)),
    ("monoclinic", (7.1, 9.3, 5.2, 90.0, 104.5, 90.0)),
    ("triclinic", (6.2, 7.3, 8.4, 78.5, 84.0, 71.2)),
]
MOMENTS = [(2.5, 0.0, 0.0), (1.2, -0.7, 3.1), (0.0, 0.0, -4.2)]
SPHERICAL = [(3.5, 30.0, 60.0), (2.0, 200.0, 125.0), (4.1, -45.0, 10.0)]


def cctbx_version():
    # The Debian package's version (the module's own string is not one).
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"], capture_output=True, text=True)
    return out.stdout.strip() or "unknown"


def covariance(rng):
    a = rng.normal(size=(3, 3)) * 0.02
    c = a @ a.T + np.diag(rng.uniform(1e-4, 4e-4, size=3))
    return c


def jacobian(f, x, h):
    x = np.asarray(x, float)
    y0 = np.atleast_1d(f(x))
    j = np.zeros((y0.size, x.size))
    for i in range(x.size):
        d = np.zeros(x.size)
        d[i] = h
        j[:, i] = (np.atleast_1d(f(x + d)) - np.atleast_1d(f(x - d))) / (2 * h)
    return j


def fmt(v):
    return " ".join(repr(float(x)) for x in np.ravel(v))


def main():
    rng = np.random.default_rng(20261228)
    print("# Derived moments: kind | cell a b c alpha beta gamma | parameters (3) | covariance (9, row by row) | "
          "result (1 or 3) | sigmas (1 or 3)")
    print("# by /usr/bin/python3 tools/engine/magnetic_moment_reference.py, numpy %s, cctbx %s" %
          (np.__version__, cctbx_version()))
    for name, p in CELLS:
        uc = uctbx.unit_cell(p)
        o = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
        abc = np.array(p[:3])
        for m in MOMENTS:
            c = covariance(rng)
            length = lambda x: np.linalg.norm(o @ (x / abc))
            j = jacobian(length, m, 1e-6)
            s = np.sqrt((j @ c @ j.T)[0, 0])
            print("cartesian %s | %s | %s | %s | %s | %s" % (name, fmt(p), fmt(m), fmt(c), repr(length(np.array(m))), repr(s)))
        oi = np.linalg.inv(o)
        for sp in SPHERICAL:
            c = covariance(rng) * np.array([[1, 50, 50], [50, 2500, 2500], [50, 2500, 2500]])  # angles in degrees
            def axes(x):
                mom, ph, th = x[0], np.radians(x[1]), np.radians(x[2])
                u = np.array([np.sin(th) * np.cos(ph), np.sin(th) * np.sin(ph), np.cos(th)])
                return abc * (oi @ (mom * u))
            j = jacobian(axes, sp, 1e-5)
            s = np.sqrt(np.abs(np.diag(j @ c @ j.T)))
            print("spherical %s | %s | %s | %s | %s | %s" % (name, fmt(p), fmt(sp), fmt(c), fmt(axes(np.array(sp, float))), fmt(s)))


main()
