#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference inverses, solutions and condition numbers of normal matrices.

Writes engine/tests/data/solver_reference.txt: single-precision matrices
(symmetric positive definite, ill-conditioned and general) from a seeded
generator, with numpy's linalg.inv, linalg.solve and linalg.cond(A, inf)
computed in double precision from the single-precision values. The values
are written with 17 digits, so that a double read of them is exactly the
single-precision value (9 digits would differ from it by about 1e-10, which
a condition number of 1e8 turns into 1e-3 in the inverse). As a second
source, numpy is checked against the exact inverse (rational arithmetic,
rounded once); the differences stand in the line before each case.

    /usr/bin/python3 tools/engine/solver_reference.py > engine/tests/data/solver_reference.txt
"""
from fractions import Fraction

import numpy as np


def spd(rng, n):
    j = rng.standard_normal((3 * n, n))
    return j.T @ j + 0.1 * np.eye(n)


def ill(rng, n, cond):
    # Eigenvalues spread over the given ratio, random orthogonal vectors, the
    # rows of very different sizes as a normal matrix of mixed parameters.
    q, _ = np.linalg.qr(rng.standard_normal((n, n)))
    a = q @ np.diag(np.logspace(0, -np.log10(cond), n)) @ q.T
    d = np.diag(np.logspace(-1, 1, n))
    return d @ a @ d


def general(rng, n):
    return rng.standard_normal((n, n)) + 2.0 * np.eye(n)


def exact_solution(a, b):
    # Gauss-Jordan in rational arithmetic on [A | I | b].
    n = a.shape[0]
    m = [[Fraction(float(v)) for v in a[i]] + [Fraction(int(i == j)) for j in range(n)] + [Fraction(float(b[i]))]
         for i in range(n)]
    for k in range(n):
        p = next(r for r in range(k, n) if m[r][k] != 0)
        m[k], m[p] = m[p], m[k]
        piv = m[k][k]
        m[k] = [v / piv for v in m[k]]
        for r in range(n):
            if r != k and m[r][k] != 0:
                f = m[r][k]
                m[r] = [x - f * y for x, y in zip(m[r], m[k])]
    inv = np.array([[float(v) for v in row[n:2 * n]] for row in m])
    x = np.array([float(row[2 * n]) for row in m])
    norm_a = max(sum(abs(Fraction(float(v))) for v in row) for row in a)
    norm_inv = max(sum(abs(v) for v in row[n:2 * n]) for row in m)
    return inv, x, float(norm_a * norm_inv)


def rel(got, want):
    return float(np.abs(got - want).max() / np.abs(want).max())


def case(name, a, b):
    a32 = a.astype(np.float32)
    b32 = b.astype(np.float32)
    a64 = a32.astype(np.float64)
    b64 = b32.astype(np.float64)
    n = a.shape[0]
    inv = np.linalg.inv(a64)
    x = np.linalg.solve(a64, b64)
    cond = np.linalg.cond(a64, np.inf)
    ex_inv, ex_x, ex_cond = exact_solution(a64, b64)
    errors = (rel(inv, ex_inv), rel(x, ex_x), abs(cond - ex_cond) / ex_cond)
    assert max(errors) < 1e-8, (name, errors)
    print(f"# {name}: numpy against exact: inv {errors[0]:.1e}, solve {errors[1]:.1e}, cond {errors[2]:.1e}")
    print(f"case {name} {n}")
    print("A")
    for row in a64:
        print(" ".join(f"{v:.17g}" for v in row))
    print("b")
    print(" ".join(f"{v:.17g}" for v in b64))
    print("inv")
    for row in inv:
        print(" ".join(f"{v:.17e}" for v in row))
    print("x")
    print(" ".join(f"{v:.17e}" for v in x))
    print(f"cond {cond:.17e}")


def main():
    rng = np.random.default_rng(20261228)
    print("# Inverses, solutions and infinity-norm condition numbers of single-precision matrices")
    print(f"# by /usr/bin/python3 tools/engine/solver_reference.py, numpy {np.__version__}")
    print("# values exactly the single-precision ones; numpy checked against exact inverses (line before each case)")
    print("# case name n / A (n rows) / b / inv (n rows) / x / cond")
    for n in (2, 5, 12, 40):
        case(f"spd{n}", spd(rng, n), rng.standard_normal(n))
    for n, c in ((6, 1e6), (10, 1e8)):
        case(f"ill{n}", ill(rng, n, c), rng.standard_normal(n))
    for n in (4, 9):
        case(f"general{n}", general(rng, n), rng.standard_normal(n))


if __name__ == "__main__":
    main()
