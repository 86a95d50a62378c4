#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""numpy references of the stacking-fault engine's linear solvers, written as
the table apps/stackfit/engine/tests/data/solvers_reference.txt that the
engine's solver tests read.

    /usr/bin/python3 tools/apps/stackfit_solvers_reference.py           # writes the table
    /usr/bin/python3 tools/apps/stackfit_solvers_reference.py --check   # recomputes and compares

The check exits 1 when the table and the recomputed values differ (inputs
exactly, results beyond 1e-13 relative), 77 (skipped) without numpy.

What is computed, independently of the engine's algorithms:

- a-priori probabilities ("gcase"): the eigenvector of eigenvalue 1 of the
  column-stochastic transition matrix T[j, i] = alpha(i -> j)
  (numpy.linalg.eig), normalised to sum 1;
- infinite-crystal wavefunctions ("scase"): M[i, j] = 0.999 alpha(i -> j)
  exp(2 pi i (h Rx + k Ry + l Rz)) damp(i -> j), the damping factor of the
  transition drawn at random in [0.4, 1] in place of the FW tensor's; then
  s = numpy.linalg.solve(I - M, f), improved by one step of iterative
  refinement with the residual in extended precision (numpy.clongdouble),
  and the intensity sum over i of g_i (2 Re(conj(f_i) s_i) - |f_i|^2) with g
  the eigenvector above; the cases with a matrix given directly ("M" lines
  only) have ties in the pivot column of M - I;
- finite-crystal wavefunctions ("fcase"), in extended precision: for a
  layer count c with N = trunc(c + 1) (formed in single precision, as the
  engine forms it), s = [sum over q = 0..N-2 of (N-1-q) M^q f
  + (N - (c+1)) (M - I)^-1 f] / c, which for a whole count L is
  (1/L) sum over m < L of (L - m) M^m f (numpy.linalg.matrix_power on
  clongdouble matrices); the double-precision formula of matrix_power on
  complex128 is checked against it while writing.

Lines (indices 1-based, "i j" a transition from type i to type j):
  gcase <name> <n>                         a-priori probability case
  scase <name> <n> <h> <k> <l>             infinite-crystal case
  fcase <name> <n> <count> <h> <k> <l>     finite-crystal case (count as a float32 value)
  alpha <i> <j> <value>
  R <i> <j> <Rx> <Ry> <Rz>
  damp <i> <j> <value>
  M <i> <j> <re> <im>                      stacking matrix element (i, j), before the identity is subtracted
  f <i> <re> <im>                          layer form factor
  g <i> <value>                            a-priori probability
  s <i> <re> <im>                          wavefunction (the solver's result)
  intensity <value>                        (cases built from a model only)
  end
"""
import os
import sys

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "stackfit", "engine", "tests",
                     "data", "solvers_reference.txt")
SEED = 84


def r17(x):
    return repr(float(x))


def stationary(np, alpha):
    """alpha[j, i] = probability of i -> j; the eigenvector of eigenvalue 1."""
    w, v = np.linalg.eig(alpha)
    k = int(np.argmin(abs(w - 1.0)))
    g = np.real(v[:, k])
    return g / g.sum()


def refined_solve(np, a, b):
    """solve(a, b) with one refinement step, the residual in clongdouble."""
    x = np.linalg.solve(a, b)
    r = b.astype(np.clongdouble) - a.astype(np.clongdouble) @ x.astype(np.clongdouble)
    dx = np.linalg.solve(a, r.astype(np.complex128))
    return x.astype(np.clongdouble) + dx.astype(np.clongdouble)


def random_model(np, rng, n):
    alpha = rng.random((n, n)) + 0.05
    alpha /= alpha.sum(axis=0)  # columns: the probabilities of leaving type i
    R = np.column_stack([rng.random(n * n), rng.random(n * n), 0.9 + 0.2 * rng.random(n * n)]).reshape(n, n, 3)
    damp = 0.4 + 0.6 * rng.random((n, n))
    f = (rng.random(n) - 0.5) * 4 + 1j * (rng.random(n) - 0.5) * 4
    return alpha, R, damp, f


def stack_matrix(np, alpha, R, damp, h, k, l):
    """M[i, j] for the transition i -> j; alpha, R, damp indexed [j, i]."""
    n = alpha.shape[0]
    M = np.zeros((n, n), dtype=np.complex128)
    for i in range(n):
        for j in range(n):
            Rx, Ry, Rz = R[j, i]
            M[i, j] = 0.999 * alpha[j, i] * damp[j, i] * np.exp(2j * np.pi * (h * Rx + k * Ry + l * Rz))
    return M


def intensity(np, g, f, s):
    return float(np.sum(g * (2.0 * np.real(np.conj(f) * s) - np.abs(f) ** 2)))


def model_lines(alpha, R, damp):
    out = []
    n = alpha.shape[0]
    for i in range(n):
        for j in range(n):
            out.append("alpha %d %d %s" % (i + 1, j + 1, r17(alpha[j, i])))
    if R is not None:
        for i in range(n):
            for j in range(n):
                out.append("R %d %d %s %s %s" % ((i + 1, j + 1) + tuple(r17(x) for x in R[j, i])))
    if damp is not None:
        for i in range(n):
            for j in range(n):
                out.append("damp %d %d %s" % (i + 1, j + 1, r17(damp[j, i])))
    return out


def vector_lines(tag, v):
    return ["%s %d %s %s" % (tag, i + 1, r17(z.real), r17(z.imag)) for i, z in enumerate(v)]


def matrix_lines(M):
    n = M.shape[0]
    return ["M %d %d %s %s" % (i + 1, j + 1, r17(M[i, j].real), r17(M[i, j].imag)) for i in range(n) for j in range(n)]


def finite_sum(np, M, f, count):
    """Extended-precision finite-crystal wavefunctions for a float32 count."""
    c = np.float32(count)
    c1 = np.float32(c + np.float32(1.0))  # single precision, as the engine forms it
    N = int(c1)
    Ml = M.astype(np.clongdouble)
    fl = f.astype(np.clongdouble)
    total = np.zeros(M.shape[0], dtype=np.clongdouble)
    for q in range(N - 1):
        total += (N - 1 - q) * (np.linalg.matrix_power(Ml, q) @ fl)
    corr = np.longdouble(N) - np.longdouble(c1)
    if corr != 0:
        total += corr * refined_solve(np, M - np.eye(M.shape[0]), f)
    s = total / np.longdouble(c)
    if corr == 0:
        # The double-precision formula of the issue, as a second reading.
        L = N - 1
        d = sum((L - m) * (np.linalg.matrix_power(M, m) @ f) for m in range(L)) / L
        assert np.max(abs(d - s.astype(np.complex128))) <= 1e-11 * max(1.0, np.max(abs(d))), (count, d, s)
    return s.astype(np.complex128), c


def table_text():
    import numpy as np

    rng = np.random.default_rng(SEED)
    lines = [
        "# numpy references of the layer-probability and wavefunction solvers.",
        "# Written by: /usr/bin/python3 tools/apps/stackfit_solvers_reference.py (seed %d)" % SEED,
        "# Library: numpy %s: eig for the a-priori probabilities, solve (refined in clongdouble) for the "
        "infinite crystal, clongdouble matrix_power sums for the finite crystal" % np.__version__,
        "# Line formats: see the script's description.",
    ]

    # ---- a-priori probabilities ----
    g_cases = []
    a2 = np.array([[0.7, 0.6], [0.3, 0.4]])  # alpha(1->1)=0.7, (1->2)=0.3, (2->1)=0.6, (2->2)=0.4
    g_cases.append(("two_types_0.7_0.3", a2))
    for n in (3, 3, 4, 4, 5, 5):
        a = rng.random((n, n)) + 0.02
        a /= a.sum(axis=0)
        g_cases.append(("random_%d_types" % n, a))
    a3 = np.array([[0.0, 0.5, 1.0], [1.0, 0.0, 0.0], [0.0, 0.5, 0.0]])  # a cycle with a branch, zero self-steps
    g_cases.append(("three_types_no_self_steps", a3))
    for name, a in g_cases:
        n = a.shape[0]
        g = stationary(np, a)
        lines.append("gcase %s %d" % (name, n))
        lines += model_lines(a, None, None)
        lines += ["g %d %s" % (i + 1, r17(x)) for i, x in enumerate(g)]
        lines.append("end")

    # ---- infinite crystal ----
    s_cases = []
    for n in (1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5):
        alpha, R, damp, f = random_model(np, rng, n)
        h, k = (int(x) for x in rng.integers(-3, 4, size=2))
        l = float(rng.uniform(-4.0, 4.0))
        s_cases.append(("random_%d_types" % n, alpha, R, damp, f, h, k, l, None))
    # No faults: one type followed by itself, R = (0, 0, 1), at the Bragg
    # point l = 2, where I = |f|^2 (1 + 0.999) / (1 - 0.999) = 1999 |f|^2.
    s_cases.append(("one_type_bragg", np.array([[1.0]]), np.array([[[0.0, 0.0, 1.0]]]), np.array([[1.0]]),
                    np.array([0.75 - 0.5j]), 0, 0, 2.0, None))
    # Two types close to ordered ABAB stacking near l = 1 (a well-developed peak).
    alpha = np.array([[0.02, 0.97], [0.98, 0.03]])
    R = np.array([[[0.0, 0.0, 1.0], [2 / 3, 1 / 3, 1.0]], [[1 / 3, 2 / 3, 1.0], [0.0, 0.0, 1.0]]])
    s_cases.append(("two_types_near_peak", alpha, R, np.ones((2, 2)), np.array([1.2 + 0.1j, -0.4 + 0.9j]), 1, 0,
                    1.0004, None))
    # Ties of |Re| + |Im| in the first column of M - I (M given directly;
    # dyadic values, so the ties are exact).
    tie_matrices = [
        # column 1 of M - I: 0.5, 0.75, 0.75 -> rows 2 and 3 tie, row 2 is taken
        ("tie_rows_2_3", [[1.25 + 0.25j, 0.5 - 0.25j, 0.125 + 0.5j],
                          [0.5 + 0.25j, 0.75 + 0.5j, -0.25 + 0.25j],
                          [-0.25 + 0.5j, 0.375 - 0.125j, 1.5 + 0.25j]]),
        # column 1 of M - I: 0.75, 0.5, 0.75 -> row 1 ties row 3 and stays
        ("tie_rows_1_3", [[1.5 - 0.25j, 0.25 + 0.25j, -0.5 + 0.125j, 0.25j],
                          [0.25 + 0.25j, 1.25 - 0.5j, 0.5, 0.125 - 0.25j],
                          [-0.75j, 0.125 + 0.375j, 0.75 + 0.5j, 0.5 + 0.5j],
                          [0.125 - 0.125j, -0.25, 0.375 + 0.25j, 1.75 - 0.25j]]),
        # column 1 of M - I: 0.125, 1.0 (0.5 + 0.5i), 0.8 -> |.|_1 takes row 2,
        # the modulus would take row 3
        ("abs1_not_modulus", [[1.125, 0.25 - 0.5j, 0.5 + 0.25j],
                              [0.5 + 0.5j, 1.25 + 0.25j, -0.375j],
                              [0.8, 0.125 + 0.125j, 0.625 - 0.25j]]),
    ]
    for name, Mrows in tie_matrices:
        M = np.array(Mrows, dtype=np.complex128)
        n = M.shape[0]
        f = (rng.random(n) - 0.5) * 4 + 1j * (rng.random(n) - 0.5) * 4
        s_cases.append((name, None, None, None, f, 0, 0, 0.0, M))
    for name, alpha, R, damp, f, h, k, l, Mgiven in s_cases:
        n = f.shape[0]
        M = Mgiven if Mgiven is not None else stack_matrix(np, alpha, R, damp, h, k, l)
        s = refined_solve(np, np.eye(n) - M, f).astype(np.complex128)
        lines.append("scase %s %d %d %d %s" % (name, n, h, k, r17(l)))
        if alpha is not None:
            lines += model_lines(alpha, R, damp)
        lines += matrix_lines(M) + vector_lines("f", f)
        if alpha is not None:
            g = stationary(np, alpha)
            lines += ["g %d %s" % (i + 1, r17(x)) for i, x in enumerate(g)]
        lines += vector_lines("s", s)
        if alpha is not None:
            lines.append("intensity %s" % r17(intensity(np, g, f, s)))
        lines.append("end")

    # ---- finite crystal ----
    f_cases = []
    base3 = random_model(np, rng, 3)
    for count in (1.0, 2.0, 7.0, 30.0, 1022.0, 10.6):
        f_cases.append(("three_types", base3, count, 1, -1, float(rng.uniform(-3.0, 3.0))))
    for n, count in ((1, 7.0), (2, 30.0), (4, 1022.0), (5, 10.6), (2, 2.0)):
        f_cases.append(("random_%d_types" % n, random_model(np, rng, n), count, int(rng.integers(-2, 3)),
                        int(rng.integers(-2, 3)), float(rng.uniform(-3.0, 3.0))))
    f_cases.append(("one_type_bragg", (np.array([[1.0]]), np.array([[[0.0, 0.0, 1.0]]]), np.array([[1.0]]),
                                        np.array([0.75 - 0.5j])), 1022.0, 0, 0, 2.0))
    for name, (alpha, R, damp, f), count, h, k, l in f_cases:
        n = f.shape[0]
        M = stack_matrix(np, alpha, R, damp, h, k, l)
        s, c = finite_sum(np, M, f, count)
        g = stationary(np, alpha)
        lines.append("fcase %s %d %s %d %d %s" % (name, n, r17(c), h, k, r17(l)))
        lines += model_lines(alpha, R, damp) + matrix_lines(M) + vector_lines("f", f)
        lines += ["g %d %s" % (i + 1, r17(x)) for i, x in enumerate(g)]
        lines += vector_lines("s", s)
        lines.append("intensity %s" % r17(intensity(np, g, f, s)))
        lines.append("end")
    return "\n".join(lines) + "\n"


def compare(old, new):
    """Inputs exactly, results (g, s, intensity) within 1e-13 relative."""
    a = [l.split() for l in old.splitlines() if l and not l.startswith("#")]
    b = [l.split() for l in new.splitlines() if l and not l.startswith("#")]
    if len(a) != len(b):
        return "the tables have %d and %d lines" % (len(a), len(b))
    for n, (x, y) in enumerate(zip(a, b)):
        if x[0] != y[0] or len(x) != len(y):
            return "line %d: %s against %s" % (n + 1, " ".join(x), " ".join(y))
        if x[0] in ("g", "s", "intensity"):
            first = 1 if x[0] == "intensity" else 2
            if x[:first] != y[:first]:
                return "line %d: %s against %s" % (n + 1, " ".join(x), " ".join(y))
            u = [float(v) for v in x[first:]]
            w = [float(v) for v in y[first:]]
            scale = max(1.0, max(abs(v) for v in u))
            if any(abs(p - q) > 1e-13 * scale for p, q in zip(u, w)):
                return "line %d: %s against %s" % (n + 1, " ".join(x), " ".join(y))
        elif x != y:
            return "line %d: %s against %s" % (n + 1, " ".join(x), " ".join(y))
    return None


def main():
    try:
        text = table_text()
    except ImportError as e:
        print("numpy is not available (%s): skipped" % e)
        return 77
    if "--check" in sys.argv[1:]:
        with open(TABLE) as f:
            old = f.read()
        problem = compare(old, text)
        if problem:
            print("%s differs from what numpy gives: %s" % (TABLE, problem))
            return 1
        print("%s agrees with numpy" % TABLE)
        return 0
    os.makedirs(os.path.dirname(TABLE), exist_ok=True)
    with open(TABLE, "w") as f:
        f.write(text)
    print("wrote %s" % TABLE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
