#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Symmetry-equivalent reflections of one group of each Laue class.

For each Laue-class index of the microstructure models, a group of that
class (hexagonal axes for the trigonal ones), a cell of its system and 24
seeded random reflections with |h|, |k|, |l| <= 6, each with every
equivalent from cctbx (miller.sym_equiv_indices, Friedel mates included).
Every broadening and shift model of the class must give all of them the same
value.

Run by hand:
    /usr/bin/python3 tools/engine/laue_equivalents_reference.py > engine/tests/data/laue_equivalents.txt
Row: index a b c alpha beta gamma h k l n (h' k' l')*n
"""
import random

import cctbx
from cctbx import miller, sgtbx

CLASSES = [(1, 'P -1', (5.0, 6.0, 7.0, 80, 95, 105)), (2, 'P 1 2/m 1', (5.1, 6.3, 7.2, 90, 103.5, 90)),
           (-2, 'P 1 1 2/m', (5.5, 6.5, 4.0, 90, 90, 110)), (3, 'P m m m', (4.1, 5.7, 8.3, 90, 90, 90)),
           (4, 'P 4/m', (4.4, 4.4, 6.1, 90, 90, 90)), (5, 'P 4/m m m', (4.4, 4.4, 6.1, 90, 90, 90)),
           (6, 'R -3 :H', (4.9, 4.9, 13.4, 90, 90, 120)), (7, 'R -3 m :H', (4.9, 4.9, 13.4, 90, 90, 120)),
           (8, 'P -3', (4.9, 4.9, 5.4, 90, 90, 120)), (9, 'P -3 m 1', (4.9, 4.9, 5.4, 90, 90, 120)),
           (10, 'P -3 1 m', (4.9, 4.9, 5.4, 90, 90, 120)), (11, 'P 6/m', (4.9, 4.9, 5.4, 90, 90, 120)),
           (12, 'P 6/m m m', (4.9, 4.9, 5.4, 90, 90, 120)), (13, 'P m -3', (4.2, 4.2, 4.2, 90, 90, 90)),
           (14, 'P m -3 m', (4.2, 4.2, 4.2, 90, 90, 90))]

rng = random.Random(20261228)
print('# Equivalent reflections by Laue class (cctbx %s, miller.sym_equiv_indices).'
      % getattr(cctbx, '__version__', 'Debian python3-cctbx'))
print('# /usr/bin/python3 tools/engine/laue_equivalents_reference.py > engine/tests/data/laue_equivalents.txt')
for index, symbol, cell in CLASSES:
    group = sgtbx.space_group_info(symbol).group()
    done = 0
    while done < 24:
        h = tuple(rng.randint(-6, 6) for _ in range(3))
        if h == (0, 0, 0) or not group.is_sys_absent(h) is False:
            continue
        eq = miller.sym_equiv_indices(group, h)
        mates = sorted({tuple(e.h()) for e in eq.indices()} | {tuple(-x for x in e.h()) for e in eq.indices()})
        print(index, *cell, *h, len(mates), *[x for m in mates for x in m])
        done += 1
