#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference eigenvalues, singular values and ranks for the maths module's
eigen-solver, singular value decomposition and rank tests.

Each case is one line:
    SYM  name n   a(col-major, n*n)            eigenvalues (decreasing)
    HERM name n   re im pairs (col-major, n*n)  eigenvalues (decreasing)
    SVD  name m n a(col-major, m*n)            singular values (min(m,n), decreasing) tol rank
The symmetric and Hermitian matrices are rounded to single precision first so
that the single-precision solver sees exactly the matrix numpy solved (in
double). rank is numpy.linalg.matrix_rank at tolerance tol: its default
S.max() * max(m, n) * eps, or 1e-9 * S.max() where a singular value lies
within a factor 100 of the default; rank is -1 where that holds for both, so
that no count is decided by rounding.

Regenerate and compare:
    /usr/bin/python3 tools/eigen_svd_reference.py > /tmp/eigen_svd.txt
    diff /tmp/eigen_svd.txt lib/core/tests/data/maths/eigen_svd_reference.txt
"""
import sys

import numpy as np

rng = np.random.default_rng(20240611)


def f32(a):
    return np.asarray(a, dtype=np.float32).astype(np.float64)


def hilbert(n):
    return np.array([[1.0 / (i + j + 1) for j in range(n)] for i in range(n)])


def sym(a):
    return (a + a.T) / 2


def wilkinson(n):
    m = (n - 1) / 2
    return np.diag(np.abs(np.arange(n) - m)) + np.diag(np.ones(n - 1), 1) + np.diag(np.ones(n - 1), -1)


def orthogonal(n):
    q, r = np.linalg.qr(rng.standard_normal((n, n)))
    return q * np.sign(np.diag(r))


def with_spectrum(vals):
    q = orthogonal(len(vals))
    return q @ np.diag(vals) @ q.T


def unitary(n):
    q, r = np.linalg.qr(rng.standard_normal((n, n)) + 1j * rng.standard_normal((n, n)))
    return q * (np.diag(r) / np.abs(np.diag(r)))


def num(x):
    return "%.17g" % x


def main():
    w = sys.stdout.write
    w("# Eigenvalue, singular value and rank references; see tools/eigen_svd_reference.py\n")
    w("# Generated with numpy %s\n" % np.__version__)

    symmetric = [
        ("random4", sym(rng.standard_normal((4, 4)))),
        ("random7", sym(rng.uniform(-3, 3, (7, 7)))),
        ("random12", sym(rng.standard_normal((12, 12)))),
        ("spd_hilbert6", hilbert(6)),
        ("wilkinson7", wilkinson(7)),
        ("wilkinson21", wilkinson(21)),
        ("close_pair", with_spectrum([5.0, 1.0, 1.0 + 1e-4, -2.0, 0.5])),
        ("triple", with_spectrum([3.0, 3.0, 3.0, -1.0, 0.25, 7.0])),
        ("graded", with_spectrum([1e4, 1e2, 1.0, 1e-2])),
        ("tridiag_ones", np.diag(np.full(8, 2.0)) + np.diag(np.ones(7), 1) + np.diag(np.ones(7), -1)),
        ("rank_one", np.outer([1.0, 2.0, -1.0, 0.5], [1.0, 2.0, -1.0, 0.5])),
        ("zero3", np.zeros((3, 3))),
        ("negative_definite", -with_spectrum([1.0, 2.0, 3.0, 4.0, 5.0])),
    ]
    for name, a in symmetric:
        a = f32(sym(a))
        n = a.shape[0]
        ev = np.sort(np.linalg.eigvalsh(a))[::-1]
        w("SYM %s %d %s %s\n" % (name, n, " ".join(num(x) for x in a.flatten(order="F")),
                                 " ".join(num(x) for x in ev)))

    def herm(a):
        return (a + a.conj().T) / 2

    hermitian = [
        ("random3", herm(rng.standard_normal((3, 3)) + 1j * rng.standard_normal((3, 3)))),
        ("random6", herm(rng.standard_normal((6, 6)) + 1j * rng.standard_normal((6, 6)))),
        ("pauli_y", np.array([[0, -1j], [1j, 0]])),
        ("repeated", (lambda u: u @ np.diag([2.0, 2.0, -1.0, 4.0]) @ u.conj().T)(unitary(4))),
        ("identity3", np.eye(3, dtype=complex)),
    ]
    for name, a in hermitian:
        a = herm(a)
        a = f32(a.real) + 1j * f32(a.imag)
        n = a.shape[0]
        ev = np.sort(np.linalg.eigvalsh(a))[::-1]
        parts = []
        for z in a.flatten(order="F"):
            parts += [num(z.real), num(z.imag)]
        w("HERM %s %d %s %s\n" % (name, n, " ".join(parts), " ".join(num(x) for x in ev)))

    def low_rank(m, n, r):
        return rng.standard_normal((m, r)) @ rng.standard_normal((r, n))

    def with_singular(m, n, s):
        u = orthogonal(m)[:, : len(s)]
        v = orthogonal(n)[:, : len(s)]
        return u @ np.diag(s) @ v.T

    general = [
        ("square5", rng.standard_normal((5, 5))),
        ("square30", rng.standard_normal((30, 30))),
        ("tall8x3", rng.standard_normal((8, 3))),
        ("wide3x7", rng.standard_normal((3, 7))),
        ("hilbert8", hilbert(8)),
        ("hilbert12", hilbert(12)),
        ("rank2_6x5", low_rank(6, 5, 2)),
        ("rank3_4x9", low_rank(4, 9, 3)),
        ("rank4_10x10", low_rank(10, 10, 4)),
        ("graded_1e12", with_singular(6, 6, [1.0, 1e-3, 1e-6, 1e-9, 1e-12, 1e-14])),
        ("spd9", with_spectrum(np.linspace(1.0, 9.0, 9))),
        ("huge_scale", rng.standard_normal((4, 4)) * 1e150),
        ("tiny_scale", rng.standard_normal((4, 3)) * 1e-150),
        ("column_zero", np.hstack([rng.standard_normal((5, 2)), np.zeros((5, 1)), rng.standard_normal((5, 2))])),
        ("one_by_four", rng.standard_normal((1, 4))),
        ("four_by_one", rng.standard_normal((4, 1))),
        ("zero2x3", np.zeros((2, 3))),
        ("kahan8", (lambda n, c, s: np.diag(s ** np.arange(n)) @ (np.eye(n) - c * np.triu(np.ones((n, n)), 1)))(8, 0.6, 0.8)),
    ]
    for name, a in general:
        m, n = a.shape
        s = np.linalg.svd(a, compute_uv=False)
        smax = s.max() if s.size else 0.0

        def ambiguous(t):
            return any(x > 0 and t / 100 < x < t * 100 for x in s)

        tol = smax * max(m, n) * np.finfo(float).eps
        if ambiguous(tol):
            # Rounding-level singular values of a rank-deficient product:
            # count at a tolerance in the gap instead.
            tol = 1e-9 * smax
        rank = int(np.linalg.matrix_rank(a, tol=tol)) if smax > 0 else 0
        if ambiguous(tol):
            rank = -1
        w("SVD %s %d %d %s %s %s %d\n" % (name, m, n, " ".join(num(x) for x in a.flatten(order="F")),
                                          " ".join(num(x) for x in s), num(tol), rank))


main()
