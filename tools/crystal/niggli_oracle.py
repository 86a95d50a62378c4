#!/usr/bin/python3
# Writes lib/crystal/tests/data/niggli_cells.txt: cells and their Niggli cells
# from cctbx (uctbx.unit_cell(p).niggli_cell()), gemmi
# (GruberVector(UnitCell(p), 'P', True).niggli_reduce()) and spglib
# (niggli_reduce of the lattice rows), which must agree; with cctbx's integer
# transformation to the reduced basis.
# With --primitive it writes lib/crystal/tests/data/niggli_primitive.txt
# instead: centred cells, the volume of their primitive cell and the Niggli
# cell of cctbx's primitive cell (space_group_info('Hall: X 1').group()
# .z2p_op()), which any primitive basis of the lattice must reduce to.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/niggli_oracle.py > lib/crystal/tests/data/niggli_cells.txt
#   /usr/bin/python3 tools/crystal/niggli_oracle.py --primitive > lib/crystal/tests/data/niggli_primitive.txt
#
# Kinds of cells: 0 random; 1 boundary (equal lengths, 90/60/120 angles and
# reduced forms that sit on the equalities of the Niggli conditions, each also
# given in other settings by small unimodular matrices); 2 skewed (random
# reduced cells times random unimodular matrices); 3 far (reduced cells times
# matrices of determinant +1 with elements up to 4, whose way back needs an
# element beyond 2). Parameters are rounded to
# single precision before the oracles see them, as the library takes them.
import sys

import numpy as np
import gemmi
import spglib
import cctbx
from cctbx import sgtbx, uctbx

rng = np.random.default_rng(20261227)


def params_of_metric(g):
    a, b, c = np.sqrt(np.diag(g))
    return [a, b, c,
            np.degrees(np.arccos(g[1, 2] / (b * c))),
            np.degrees(np.arccos(g[0, 2] / (a * c))),
            np.degrees(np.arccos(g[0, 1] / (a * b)))]


def metric_of_params(p):
    a, b, c = p[:3]
    ca, cb, cg = np.cos(np.radians(p[3:]))
    return np.array([[a * a, a * b * cg, a * c * cb],
                     [a * b * cg, b * b, b * c * ca],
                     [a * c * cb, b * c * ca, c * c]])


def single(p):
    return [float(np.float32(x)) for x in p]


def unimodular(steps, largest):
    """Product of elementary operations row_i += k row_j and signed permutations; det +1."""
    m = np.eye(3, dtype=int)
    for _ in range(steps):
        i, j = rng.choice(3, 2, replace=False)
        k = int(rng.integers(1, largest + 1)) * (1 if rng.random() < 0.5 else -1)
        e = np.eye(3, dtype=int)
        e[i, j] = k
        m = e @ m
    perm = rng.permutation(3)
    p = np.eye(3, dtype=int)[perm]
    if round(np.linalg.det(p)) < 0:
        p[0] *= -1
    return p @ m


def transformed(p, m):
    g = metric_of_params(p)
    return params_of_metric(m @ g @ m.T)


def cells():
    out = []
    # Random cells with a volume of at least a third of abc.
    while len(out) < 150:
        p = list(rng.uniform(3, 15, 3)) + list(rng.uniform(50, 130, 3))
        g = metric_of_params(p)
        if np.linalg.det(g) > (p[0] * p[1] * p[2]) ** 2 / 9:
            out.append((0, single(p)))
    # Boundary cells: each given as is and in four other settings.
    base = [
        (5, 5, 5, 90, 90, 90),
        (7, 6, 5, 90, 90, 90),
        (5, 6, 7, 90, 90, 90),
        (3.5355339, 3.5355339, 3.5355339, 60, 60, 60),            # fcc primitive: xi = B, eta = zeta = A
        (4.3301270, 4.3301270, 4.3301270, 109.47122, 109.47122, 109.47122),  # bcc primitive: S = 0
        (4, 4, 6, 90, 90, 120),                                   # hexagonal: zeta = -A
        (4, 4, 6, 90, 90, 60),
        (5, 5, 5, 80, 80, 80),
        (5, 5, 5, 100, 100, 100),
        (4, 4, 7, 90, 90, 90),
        (4, 7, 7, 90, 90, 90),
        (4, 6, 6, 70, 90, 90),                                    # B = C
        (4, 4, 6, 90, 80, 90),                                    # A = B
        (4, 5, 6, 90, 109.47122, 90),                             # eta = -A (cos beta = -a/2c)
        (4, 5, 6, 90, 70.528779, 90),                             # eta = A
        (4, 5, 7, 69.075153, 90, 90),                             # xi = B (cos alpha = b/2c)
        (4, 5, 7, 110.92485, 90, 90),                             # xi = -B
        (4, 5, 6, 90, 90, 60),                                    # zeta = A (cos gamma = a/2b)
        (4, 5, 6, 90, 90, 113.57818),                             # zeta = -A (cos gamma = -a/2b)
        (5, 5, 8, 60, 60, 90),
        (6, 6, 6, 60, 90, 90),
        (3, 4, 5, 120, 120, 90),
        (5, 5, 5, 60, 60, 90),
        (5, 5, 5, 120, 120, 60),
    ]
    for p in base:
        out.append((1, single(p)))
        for _ in range(4):
            q = transformed(np.array(p, float), unimodular(2, 1))
            out.append((1, single(q)))
    # Skewed bases of random reduced cells.
    while len(out) < 150 + 5 * len(base) + 100:
        p = list(rng.uniform(3, 12, 3)) + list(rng.uniform(60, 120, 3))
        g = metric_of_params(p)
        if np.linalg.det(g) < (p[0] * p[1] * p[2]) ** 2 / 4:
            continue
        red = uctbx.unit_cell(p).niggli_cell().parameters()
        q = transformed(np.array(red), unimodular(int(rng.integers(2, 6)), 2))
        if max(q[:3]) < 60:
            out.append((2, single(q)))
    # Far bases: random reduced cells times matrices of determinant +1 with
    # elements -4..4, kept where cctbx's way back to the reduced cell needs
    # an element beyond 2; first a cell of that kind met in practice.
    far = 40
    out.append((3, single([20.28394, 3.39588, 23.46691, 66.14501, 78.6835, 102.29449])))
    while len(out) < 150 + 5 * len(base) + 100 + far:
        p = list(rng.uniform(3, 12, 3)) + list(rng.uniform(60, 120, 3))
        g = metric_of_params(p)
        if np.linalg.det(g) < (p[0] * p[1] * p[2]) ** 2 / 4:
            continue
        m = rng.integers(-4, 5, (3, 3))
        if round(np.linalg.det(m)) != 1:
            continue
        red = uctbx.unit_cell(p).niggli_cell().parameters()
        q = single(transformed(np.array(red), m))
        if max(q[:3]) >= 60 or not all(np.isfinite(q)):
            continue
        back = uctbx.unit_cell(q).niggli_reduction(relative_epsilon=1e-5).r_inv().elems
        if max(abs(x) for x in back) > 2:
            out.append((3, q))
    return out


def fmt(xs):
    return " ".join("%.9g" % x for x in xs)


def main():
    print("# cctbx %s, gemmi %s, spglib %s; command: /usr/bin/python3 tools/crystal/niggli_oracle.py"
          % (getattr(cctbx, "__version__", "(Debian)"), gemmi.__version__, spglib.__version__))
    print("# per cell: 'cell' a b c alpha beta gamma (single precision); 'kind' 0 random, 1 boundary,")
    print("# 2 skewed, 3 far; 'cctbx', 'gemmi', 'spglib' the Niggli cell of each; 'matrix' cctbx's integer")
    print("# transformation M row by row (reduced axes a'_i = sum_j M_ij a_j, so G' = M G M^T)")
    skipped = 0
    for kind, p in cells():
        uc = uctbx.unit_cell(p)
        eps = 1e-5 * uc.volume() ** (1 / 3)
        red = uctbx.unit_cell(p).niggli_reduction(relative_epsilon=1e-5)
        c = red.as_unit_cell().parameters()
        gv = gemmi.GruberVector(gemmi.UnitCell(*p), 'P', True)
        gv.niggli_reduce(epsilon=eps)
        ge = gv.cell_parameters()
        lat = np.array(uc.orthogonalization_matrix()).reshape(3, 3).T
        sl = spglib.niggli_reduce(lat, eps=1e-5)
        sp = params_of_metric(sl @ sl.T)
        ok = all(abs(x - y) < 1e-6 * max(1, abs(x)) and abs(x - z) < 1e-6 * max(1, abs(x))
                 for x, y, z in zip(c, ge, sp))
        if not ok:
            print("oracles disagree on", p, c, ge, sp, file=sys.stderr)
            skipped += 1
            continue
        g = metric_of_params(p)
        gr = metric_of_params(c)
        r = np.array(red.r_inv().elems, dtype=int).reshape(3, 3)
        m = None
        for cand in (r, r.T):
            if np.allclose(cand @ g @ cand.T, gr, atol=1e-6 * gr.max()):
                m = cand
        assert m is not None and round(np.linalg.det(m)) == 1, (p, r)
        print("cell", fmt(p))
        print("kind", kind)
        print("cctbx", fmt(c))
        print("gemmi", fmt(ge))
        print("spglib", fmt(sp))
        print("matrix", " ".join(str(x) for x in m.ravel()))
    print("skipped", skipped, file=sys.stderr)


def primitive():
    print("# cctbx %s; command: /usr/bin/python3 tools/crystal/niggli_oracle.py --primitive"
          % getattr(cctbx, "__version__", "(Debian)"))
    print("# per cell: 'cell' a b c alpha beta gamma; 'centring' 0..5 for A B C I R F; 'volume' of the")
    print("# primitive cell; 'niggli' the Niggli cell of cctbx's primitive cell (z2p_op of Hall 'X 1')")
    general = [(4, 4, 4, 90, 90, 90), (5.1, 6.3, 7.7, 90, 101, 90), (6.2, 7.4, 8.9, 84, 97, 103)]
    rhombohedral = [(5, 5, 12, 90, 90, 120), (3.2, 3.2, 20, 90, 90, 120), (6.2, 7.4, 8.9, 84, 97, 103)]
    for index, letter in enumerate("ABCIRF"):
        cb = sgtbx.space_group_info("Hall: %s 1" % letter).group().z2p_op()
        for p in rhombohedral if letter == "R" else general:
            uc = uctbx.unit_cell(p)
            prim = uc.change_basis(cb)
            print("cell", fmt(p))
            print("centring", index)
            print("volume", "%.9g" % prim.volume())
            print("niggli", fmt(prim.niggli_cell().parameters()))


if __name__ == "__main__":
    if sys.argv[1:] == ["--primitive"]:
        primitive()
    else:
        main()
