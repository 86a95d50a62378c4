#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Number of independent quadratic and quartic forms in h, k, l invariant
under each Laue class of the microstructure and peak-shift models.

For a group G of rotations acting on reciprocal vectors (h' = h R, R from
cctbx's rotation parts), the invariant forms of degree n are the image of
the Reynolds operator f -> (1/|G|) sum_g f(g x) on the space of all
monomials h^H k^K l^L with H + K + L = n. Evaluating the averaged monomials
at 80 seeded random points gives a matrix whose rank (numpy.linalg
.matrix_rank) is the dimension of that image: the number of coefficients a
model of the class can refine independently. The trigonal classes on
rhombohedral axes use the :R settings (the dimension does not depend on
the axes).

Run by hand:
    /usr/bin/python3 tools/engine/laue_invariant_forms.py > engine/tests/data/laue_invariant_forms.txt
Row: index (the Laue-class index of the models; -2 is 2/m with unique axis c)
quadratic-count quartic-count group-symbol
"""
import itertools

import cctbx
import numpy as np
from cctbx import sgtbx

CLASSES = [(1, 'P -1'), (2, 'P 1 2/m 1'), (-2, 'P 1 1 2/m'), (3, 'P m m m'), (4, 'P 4/m'),
           (5, 'P 4/m m m'), (6, 'R -3 :R'), (7, 'R -3 m :R'), (8, 'P -3'), (9, 'P -3 m 1'),
           (10, 'P -3 1 m'), (11, 'P 6/m'), (12, 'P 6/m m m'), (13, 'P m -3'), (14, 'P m -3 m')]


def monomials(n):
    return [e for e in itertools.product(range(n + 1), repeat=3) if sum(e) == n]


def invariant_count(rotations, n, points):
    exps = np.array(monomials(n))
    avg = np.zeros((len(points), len(exps)))
    for r in rotations:
        y = points @ r  # row vectors h times R
        avg += np.prod(y[:, None, :] ** exps[None, :, :], axis=2)
    avg /= len(rotations)
    return int(np.linalg.matrix_rank(avg, tol=1e-9 * np.abs(avg).max()))


def main():
    rng = np.random.default_rng(20261228)
    points = rng.uniform(-1.0, 1.0, size=(80, 3))
    print('# Invariant quadratic and quartic forms per Laue class, by '
          'tools/engine/laue_invariant_forms.py')
    print('# cctbx %s, numpy %s' % (getattr(cctbx, '__version__', 'python3-cctbx (Debian)'), np.__version__))
    print('# index quadratic quartic group')
    for index, symbol in CLASSES:
        group = sgtbx.space_group_info(symbol).group()
        rotations = [np.array(op.r().as_double(), dtype=float).reshape(3, 3) for op in group]
        print('%3d %2d %2d %s' % (index, invariant_count(rotations, 2, points),
                                  invariant_count(rotations, 4, points), symbol))


if __name__ == '__main__':
    main()
