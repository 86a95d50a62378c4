#!/usr/bin/python3
# Writes lib/crystal/tests/data/niggli_ties.txt: cells whose Niggli cell has
# two nearly equal axes or angles near 90, 60 or 120 degrees (where a wrong
# axis order or sign is close to the right one), with the Niggli cell of
# gemmi (GruberVector(UnitCell(p), 'P', True).niggli_reduce()) and of cctbx
# (uctbx.unit_cell(p).niggli_cell()), kept only where the two agree.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/niggli_tie_oracle.py > lib/crystal/tests/data/niggli_ties.txt
#
# The near ties are far above the reduction's tolerance (1e-4 of the mean
# length): lengths differ by 0.01 to 0.15 angstroms and angles lie 0.01 to
# 0.2 degrees from 90, 60 or 120. Each reduced cell is given in another
# setting by a small unimodular matrix (elements -1..1 before the product),
# and kept when cctbx's transformation to the Niggli cell has elements within
# -2..2. Parameters are rounded to single precision before the oracles see
# them.
import sys

import numpy as np
import gemmi
import cctbx
from cctbx import uctbx

# The conversions between cell parameters and metric, shared with the
# oracle of random cells.
sys.path.insert(0, __import__("os").path.dirname(__file__))
from niggli_oracle import metric_of_params, params_of_metric, single  # noqa: E402

rng = np.random.default_rng(391227)


def unimodular(steps):
    m = np.eye(3, dtype=int)
    for _ in range(steps):
        i, j = rng.choice(3, 2, replace=False)
        e = np.eye(3, dtype=int)
        e[i, j] = 1 if rng.random() < 0.5 else -1
        m = e @ m
    p = np.eye(3, dtype=int)[rng.permutation(3)]
    if round(np.linalg.det(p)) < 0:
        p[0] *= -1
    return p @ m


def near(x):
    return x + rng.choice([-1, 1]) * rng.uniform(0.01, 0.2)


def cells():
    # The two cells of the reported failures, as given.
    out = [[11.96534574, 12.01911622, 7.362397182, 66.45099351, 66.34900783, 97.03458772],
           [13.74611988, 13.60920573, 5.931168522, 89.9999, 90.0, 87.1]]
    out = [single(p) for p in out]
    while len(out) < 122:
        a = rng.uniform(4, 14)
        lengths = sorted([a, a + rng.uniform(0.01, 0.15), rng.uniform(4, 16)])
        rng.shuffle(lengths)
        kind = rng.integers(3)
        if kind == 0:
            angles = [near(90), near(90), rng.uniform(80, 100)]
        elif kind == 1:
            angles = [near(90), near(90), near(120)]
        else:
            angles = [rng.uniform(60, 110), rng.uniform(60, 110), rng.uniform(60, 110)]
        rng.shuffle(angles)
        p = np.array(lengths + angles)
        g = metric_of_params(p)
        if np.linalg.det(g) < (p[0] * p[1] * p[2]) ** 2 / 4:
            continue
        m = unimodular(int(rng.integers(0, 3)))
        q = params_of_metric(m @ g @ m.T)
        if max(q[:3]) < 40:
            out.append(single(q))
    return out


def fmt(xs):
    return " ".join("%.9g" % x for x in xs)


def main():
    print("# cctbx %s, gemmi %s; command: /usr/bin/python3 tools/crystal/niggli_tie_oracle.py"
          % (getattr(cctbx, "__version__", "(Debian)"), gemmi.__version__))
    print("# per cell: 'cell' a b c alpha beta gamma (single precision); 'gemmi', 'cctbx' its")
    print("# Niggli cell (tolerance 1e-5 of the cube root of the volume)")
    skipped = 0
    too_large = 0
    for p in cells():
        uc = uctbx.unit_cell(p)
        eps = 1e-5 * uc.volume() ** (1 / 3)
        red = uc.niggli_reduction(relative_epsilon=1e-5)
        c = red.as_unit_cell().parameters()
        if max(abs(x) for x in red.r_inv().elems) > 2:
            too_large += 1
            continue
        gv = gemmi.GruberVector(gemmi.UnitCell(*p), 'P', True)
        gv.niggli_reduce(epsilon=eps)
        ge = gv.cell_parameters()
        if not all(abs(x - y) < 1e-6 * max(1, abs(x)) for x, y in zip(c, ge)):
            print("oracles disagree on", p, c, ge, file=sys.stderr)
            skipped += 1
            continue
        print("cell", fmt(p))
        print("gemmi", fmt(ge))
        print("cctbx", fmt(c))
    print("skipped", skipped, "needing elements beyond 2:", too_large, file=sys.stderr)


if __name__ == "__main__":
    main()
