#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference eigenvalues of symmetric and Hermitian matrices at scales from
1e-12 to 1e30, for the scale tests of the eigen-solvers (Diagonalize_SYMM,
Diagonalize_HERM and the 3x3 Jacobi solver Matrix_Diag_Eigen).

Each case is one line:
    SYM  name scale n  a(col-major, n*n)            eigenvalues (decreasing)
    HERM name scale n  re im pairs (col-major, n*n)  eigenvalues (decreasing)
    JAC  name scale 3  a(col-major, 9)              eigenvalues (decreasing)
Every matrix is a fixed base matrix times the scale, rounded to single
precision, and numpy.linalg.eigvalsh (double) solves the rounded matrix.

Regenerate and compare:
    /usr/bin/python3 tools/eigen_scale_reference.py > /tmp/eigen_scale.txt
    diff /tmp/eigen_scale.txt lib/core/tests/data/maths/eigen_scale_reference.txt
"""
import numpy as np

rng = np.random.default_rng(20261227)

SCALES = [1e-12, 1e-8, 1e-4, 1e-2, 1.0, 1e4, 1e8, 1e12, 1e16, 1e20, 1e30]


def f32(a):
    return np.asarray(a, dtype=np.float32).astype(np.float64)


def c64(a):
    return np.asarray(a, dtype=np.complex64).astype(np.complex128)


def num(x):
    return repr(float(x))


r4 = rng.standard_normal((4, 4))
j5 = rng.standard_normal((5, 5))
h3 = rng.standard_normal((3, 3)) + 1j * rng.standard_normal((3, 3))
s3 = rng.standard_normal((3, 3))

SYM = {
    "ones2": np.ones((2, 2)),                                   # eigenvalues 2, 0
    "jacobi3": np.array([[1, 0.1, 0], [0.1, 2, 0], [0, 0, 3.0]]),
    "random4": (r4 + r4.T) / 2,
    "spd5": j5.T @ j5 + 5 * np.eye(5),
}
HERM = {"random3": (h3 + h3.conj().T) / 2}
JAC = {"jacobi3": SYM["jacobi3"], "random3": (s3 + s3.T) / 2}

print("# Eigenvalues of scaled matrices; see tools/eigen_scale_reference.py")
print("# Generated with numpy " + np.__version__)
for s in SCALES:
    for kind, table in (("SYM", SYM), ("JAC", JAC)):
        for name, base in table.items():
            a = f32(base * s)
            ev = np.sort(np.linalg.eigvalsh(a))[::-1]
            n = a.shape[0]
            print(" ".join([kind, name, num(s), str(n)] + [num(x) for x in a.T.ravel()] +
                           [num(x) for x in ev]))
    for name, base in HERM.items():
        a = c64(base * s)
        ev = np.sort(np.linalg.eigvalsh(a))[::-1]
        n = a.shape[0]
        parts = []
        for z in a.T.ravel():
            parts += [num(z.real), num(z.imag)]
        print(" ".join(["HERM", name, num(s), str(n)] + parts + [num(x) for x in ev]))
