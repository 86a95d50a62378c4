#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Intensities of small layered models at chosen reciprocal points, computed
independently of the engine with numpy, for the engine's intensity tests.

    /usr/bin/python3 tools/apps/stackfit_intensity_reference.py           # writes the table
    /usr/bin/python3 tools/apps/stackfit_intensity_reference.py --check   # compares with it

Every model is written in full to the table, so the test builds the same
model in code. Neutron scattering (no polarisation factor), lengths b per
atom. For a point (h, k, l) with s^2 = (1/d^2)/4:
  layer form factor  f_u = sum occ b exp(-B s^2) exp(2 pi i (h x + k y + l z)),
                     twice its real part for a centrosymmetric layer;
  stacking matrix    M(i, j) = scale alpha(j <- i) exp(2 pi i h.R(j <- i)) D,
                     D = exp(-1/4 (C11 a*^2 h^2 + C22 b*^2 k^2 + C33 c*^2 l^2
                              + 2 C12 a* b* h k + 2 C23 b* c* k l + 2 C31 c* a* h l));
  a-priori g         the eigenvector of eigenvalue 1 of the column-stochastic
                     transition matrix A(j, i) = alpha(j <- i), summing to 1;
  infinite crystal   s = solve(I - M, f);
  finite crystal     s = (1/L) sum_{m<L} (L - m) M^m f (whole L);
  intensity          I = sum g (2 Re(conj(f) s) - |f|^2);
  explicit sequence  I = |sum_p f(t_p) exp(i phi_p)|^2 / L, phi_1 = 0,
                     phi_{p+1} = phi_p + 2 pi (h, k, l).R(t_{p+1} <- t_p);
  Monte Carlo        the mean of that over Markov sequences (first layer from
                     g, then alpha(. <- previous)), with its standard error,
                     which the finite-crystal intensity with scale 1 must meet.
Exit 1 on a difference, 77 (skipped) without numpy.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

try:
    import numpy as np
except ImportError:
    np = None

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "stackfit", "engine",
                   "tests", "data", "intensity_reference.txt")


def metric(cell):
    a, b, c, gamma = cell
    g = np.radians(gamma)
    s, co = np.sin(g), np.cos(g)
    a0 = 1 / (a * s) ** 2
    b0 = 1 / (b * s) ** 2
    c0 = 1 / c ** 2
    d0 = -2 * co / (a * b * s * s)
    return a0, b0, c0, d0


def form_factors(model, h, k, l):
    a0, b0, c0, d0 = metric(model["cell"])
    s2 = (h * h * a0 + k * k * b0 + l * l * c0 + h * k * d0) / 4
    fu = []
    for layer in model["layers"]:
        f = 0j
        for (x, y, z, B, occ, bl) in layer["atoms"]:
            f += occ * bl * np.exp(-B * s2) * np.exp(2j * np.pi * (h * x + k * y + l * z))
        fu.append(2 * f.real + 0j if layer["centro"] else f)
    return np.array([fu[u - 1] for u in model["unique_of"]])


def damping(model, C, h, k, l):
    a0, b0, c0, _ = metric(model["cell"])
    ra, rb, rc = np.sqrt(a0), np.sqrt(b0), np.sqrt(c0)
    c11, c22, c33, c12, c23, c31 = C
    return np.exp(-0.25 * (c11 * a0 * h * h + c22 * b0 * k * k + c33 * c0 * l * l + 2 * c12 * ra * rb * h * k
                           + 2 * c23 * rb * rc * k * l + 2 * c31 * rc * ra * h * l))


def matrix(model, h, k, l, scale):
    n = len(model["unique_of"])
    M = np.zeros((n, n), complex)
    for (i, j, alpha, R, C) in model["transitions"]:
        if alpha < 1e-7:
            continue
        phase = np.exp(2j * np.pi * (h * R[0] + k * R[1] + l * R[2]))
        M[i - 1, j - 1] = scale * alpha * phase * damping(model, C, h, k, l)
    return M


def a_priori(model):
    n = len(model["unique_of"])
    A = np.zeros((n, n))
    for (i, j, alpha, R, C) in model["transitions"]:
        A[j - 1, i - 1] = alpha
    w, v = np.linalg.eig(A)
    g = np.real(v[:, np.argmin(abs(w - 1))])
    return g / g.sum()


def intensity(model, h, k, l):
    f = form_factors(model, h, k, l)
    g = a_priori(model)
    n = len(f)
    if model.get("sequence"):
        seq = model["sequence"]
        R = {(i, j): R for (i, j, alpha, R, C) in model["transitions"]}
        wave, phi = 0j, 0.0
        for p, t in enumerate(seq):
            if p > 0:
                r = R[(seq[p - 1], t)]
                phi += 2 * np.pi * (h * r[0] + k * r[1] + l * r[2])
            wave += f[t - 1] * np.exp(1j * phi)
        return abs(wave) ** 2 / len(seq)
    M = matrix(model, h, k, l, model.get("scale", 0.999))
    if model["infinite"]:
        s = np.linalg.solve(np.eye(n) - M, f)
    else:
        L = model["l_cnt"]
        s = sum((L - m) * np.linalg.matrix_power(M, m) @ f for m in range(L)) / L
    return float(np.sum(g * (2 * np.real(np.conj(f) * s) - abs(f) ** 2)))


def monte_carlo(model, h, k, l, count, rng):
    """Mean of |sum f exp(i phi)|^2 / L over Markov sequences, and its standard error."""
    f = form_factors(model, h, k, l)
    g = a_priori(model)
    n = len(f)
    L = model["l_cnt"]
    A = np.zeros((n, n))
    Rt = np.zeros((n, n, 3))
    for (i, j, alpha, R, C) in model["transitions"]:
        A[j - 1, i - 1] = alpha
        Rt[j - 1, i - 1] = R
    hkl = np.array([h, k, l])
    seqs = np.empty((count, L), int)
    seqs[:, 0] = rng.choice(n, size=count, p=g)
    cum = np.cumsum(A, axis=0)
    for p in range(1, L):
        u = rng.random(count)
        prev = seqs[:, p - 1]
        seqs[:, p] = np.minimum((u[:, None] > cum[:, prev].T).sum(axis=1), n - 1)
    phase = np.zeros(count)
    wave = f[seqs[:, 0]].astype(complex)
    for p in range(1, L):
        r = Rt[seqs[:, p], seqs[:, p - 1]]
        phase = phase + 2 * np.pi * (r @ hkl)
        wave = wave + f[seqs[:, p]] * np.exp(1j * phase)
    values = abs(wave) ** 2 / L
    return float(values.mean()), float(values.std(ddof=1) / np.sqrt(count))


def models():
    hexagonal = (2.5, 2.5, 2.04, 120.0)
    Z = (0, 0, 0, 0, 0, 0)
    out = []
    # One layer type that always follows itself: the no-fault limit.
    out.append(dict(name="single", cell=hexagonal, infinite=True, unique_of=[1],
                    layers=[dict(centro=False, atoms=[(0, 0, 0, 0, 1, 1.0)])],
                    transitions=[(1, 1, 1.0, (0, 0, 1), Z)],
                    points=[(0, 0, 0.0), (0, 0, 0.25), (1, 0, 0.5), (1, 1, 1.0003), (0, 0, 0.0002)]))
    # Two types with faults, in-plane shifts, Debye-Waller factors and per-transition tensors.
    two = dict(name="two", cell=(2.46, 2.46, 3.35, 120.0), infinite=True, unique_of=[1, 2],
               layers=[dict(centro=False, atoms=[(0, 0, 0, 0.5, 1, 6.646), (1 / 3, 2 / 3, 0.1, 0.8, 0.9, 5.803)]),
                       dict(centro=False, atoms=[(2 / 3, 1 / 3, 0, 0.3, 1, 6.646), (0.2, 0.1, -0.05, 0.3, 0.5, 9.36)])],
               transitions=[(1, 1, 0.7, (0, 0, 1), (0.02, 0.02, 0.01, 0.0, 0.0, 0.0)),
                            (1, 2, 0.3, (1 / 3, 2 / 3, 1), (0.03, 0.03, 0.0, 0.01, 0.0, 0.0)),
                            (2, 1, 0.6, (2 / 3, 1 / 3, 1), Z),
                            (2, 2, 0.4, (0, 0, 1.02), (0.0, 0.0, 0.05, 0.0, 0.01, 0.02))],
               points=[(0, 0, 0.3), (1, 0, 0.5), (1, 0, 1.0), (-1, 2, 2.7), (2, 1, 0.1333), (0, 1, 3.0)])
    out.append(two)
    # Three types, a forbidden transition, a centrosymmetric layer and one shared tensor.
    C = (0.04, 0.04, 0.02, 0.01, 0.0, 0.0)
    out.append(dict(name="three", cell=(3.1, 3.1, 4.8, 120.0), infinite=True, unique_of=[1, 2, 1],
                    layers=[dict(centro=True, atoms=[(1 / 3, 2 / 3, 0.12, 0.4, 1, 5.803)]),
                            dict(centro=False, atoms=[(0, 0, 0, 0.4, 1, 3.63), (0.5, 0, 0.2, 0.4, 1, 5.803)])],
                    transitions=[(1, 1, 0.5, (0, 0, 1), C), (1, 2, 0.5, (1 / 3, 2 / 3, 1), C),
                                 (2, 1, 0.2, (0, 0, 1), C), (2, 2, 0.0, (0, 0, 1), C), (2, 3, 0.8, (2 / 3, 1 / 3, 1), C),
                                 (3, 1, 0.3, (0, 0, 1), C), (3, 2, 0.4, (1 / 3, 2 / 3, 1.1), C), (3, 3, 0.3, (0, 0, 0.9), C)],
                    points=[(0, 0, 0.41), (1, 0, 0.5), (1, 1, 1.7), (-2, 1, 0.9), (0, 2, 2.2)]))
    # Five types with random probabilities and stacking vectors.
    rng = np.random.default_rng(84110)
    n = 5
    A = rng.random((n, n)) + 0.05
    A /= A.sum(axis=0)
    trans = []
    for i in range(1, n + 1):
        for j in range(1, n + 1):
            R = (round(float(rng.random()), 6), round(float(rng.random()), 6), round(float(0.8 + 0.4 * rng.random()), 6))
            trans.append((i, j, float(A[j - 1, i - 1]), R, Z))
    out.append(dict(name="five", cell=(4.0, 5.0, 6.0, 100.0), infinite=True, unique_of=[1, 2, 3, 1, 2],
                    layers=[dict(centro=False, atoms=[(0.1, 0.2, 0.0, 0.2, 1, 4.0)]),
                            dict(centro=False, atoms=[(0.3, 0.1, 0.05, 0.6, 1, 2.0), (0.7, 0.6, -0.1, 0.6, 1, 3.0)]),
                            dict(centro=False, atoms=[(0.5, 0.5, 0.1, 1.0, 0.7, 5.0)])],
                    transitions=trans,
                    points=[(0, 0, 0.37), (1, 0, 0.5), (1, 2, 1.1), (-1, 1, 2.45), (2, -1, 0.05)]))
    # Finite crystals of the two-type model.
    for L in (1, 2, 7, 30):
        m = dict(two)
        m.update(name=f"two_finite_{L}", infinite=False, l_cnt=L, points=[(0, 0, 0.3), (1, 0, 0.5), (-1, 2, 2.7)])
        out.append(m)
    # An explicit sequence of twenty layers of the two-type model.
    seq = [1, 2, 2, 1, 1, 1, 2, 1, 2, 2, 2, 1, 1, 2, 1, 1, 1, 1, 2, 1]
    m = dict(two)
    m.update(name="two_sequence", infinite=False, l_cnt=len(seq), sequence=seq,
             points=[(0, 0, 0.3), (1, 0, 0.5), (1, 0, 1.0), (-1, 2, 2.7)])
    out.append(m)
    return out


def monte_carlo_model():
    Z = (0, 0, 0, 0, 0, 0)
    return dict(name="two_monte_carlo", cell=(2.46, 2.46, 3.35, 120.0), infinite=False, l_cnt=12, scale=1.0,
                unique_of=[1, 2],
                layers=[dict(centro=False, atoms=[(0, 0, 0, 0, 1, 1.0)]),
                        dict(centro=False, atoms=[(0, 0, 0, 0, 1, 0.6)])],
                transitions=[(1, 1, 0.7, (0, 0, 1), Z), (1, 2, 0.3, (1 / 3, 2 / 3, 1), Z),
                             (2, 1, 0.6, (2 / 3, 1 / 3, 1), Z), (2, 2, 0.4, (0, 0, 1), Z)],
                points=[(0, 0, 0.37), (1, 0, 0.21), (1, 1, 0.55)])


def write_model(lines, m, point_lines):
    a, b, c, g = m["cell"]
    lines.append(f"model {m['name']} types {len(m['unique_of'])} infinite {int(m['infinite'])} "
                 f"l_cnt {m.get('l_cnt', 0)} scale {m.get('scale', 0.999)!r}")
    lines.append(f"cell {a!r} {b!r} {c!r} {g!r}")
    lines.append("unique_of " + " ".join(str(u) for u in m["unique_of"]))
    for u, layer in enumerate(m["layers"], 1):
        lines.append(f"layer {u} centro {int(layer['centro'])} atoms {len(layer['atoms'])}")
        for atom in layer["atoms"]:
            lines.append("atom " + " ".join(repr(float(v)) for v in atom))
    for (i, j, alpha, R, C) in m["transitions"]:
        lines.append(f"transition {i} {j} {float(alpha)!r} " + " ".join(repr(float(v)) for v in R) + " "
                     + " ".join(repr(float(v)) for v in C))
    if m.get("sequence"):
        lines.append("sequence " + " ".join(str(t) for t in m["sequence"]))
    lines.extend(point_lines)
    lines.append("end")


def table():
    lines = ["# Intensities of layered models by numpy " + np.__version__ + " (see the script's doc string):",
             "#   /usr/bin/python3 tools/apps/stackfit_intensity_reference.py",
             "# point h k l intensity | monte_carlo h k l mean standard_error"]
    for m in models():
        pts = [f"point {h} {k} {l!r} {intensity(m, h, k, l)!r}" for (h, k, l) in m["points"]]
        write_model(lines, m, pts)
    rng = np.random.default_rng(84111)
    m = monte_carlo_model()
    pts = []
    for (h, k, l) in m["points"]:
        mean, se = monte_carlo(m, h, k, l, 40000, rng)
        pts.append(f"monte_carlo {h} {k} {l!r} {mean!r} {se!r}")
    write_model(lines, m, pts)
    return "\n".join(lines) + "\n"


def main():
    if np is None:
        print("numpy is not available")
        return 77
    text = table()
    if "--check" in sys.argv:
        with open(OUT) as f:
            old = f.read()
        # Numbers within 1e-12 relative: their last digits depend on the
        # BLAS and the processor.
        problem = text_difference(old, text, rel=1e-12)
        if problem:
            print("intensity_reference.txt differs from what numpy gives: " + problem)
            return 1
        return 0
    with open(OUT, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
