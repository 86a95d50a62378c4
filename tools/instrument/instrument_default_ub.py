#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes lib/instrument/tests/data/instrument/default_ub_cell.txt: the
# determinant of the built-in UB (numpy) and the direct cell of
# G = inv(UB^T UB) (cctbx uctbx), for the default-instrument tests.
# Run by hand: /usr/bin/python3 tools/instrument/instrument_default_ub.py
import numpy as np
import pathlib
from cctbx import uctbx
import cctbx

UB = np.array([[-0.0989455, 0.0045075, -0.1588914],
               [0.0671905, -0.1487497, -0.0460609],
               [-0.1005396, -0.0642365, 0.0607861]])
G = np.linalg.inv(UB.T @ UB)
uc = uctbx.unit_cell(metrical_matrix=(G[0, 0], G[1, 1], G[2, 2], G[0, 1], G[0, 2], G[1, 2]))
out = pathlib.Path(__file__).resolve().parents[2] / 'lib/instrument/tests/data/instrument/default_ub_cell.txt'
with open(out, 'w') as f:
    f.write('# /usr/bin/python3 tools/instrument/instrument_default_ub.py, numpy %s, cctbx %s\n'
            % (np.__version__, getattr(cctbx, '__version__', 'debian')))
    f.write('# det(UB), volume, then a b c alpha beta gamma\n')
    f.write('%.9g %.9g\n' % (np.linalg.det(UB), uc.volume()))
    f.write(' '.join('%.9g' % x for x in uc.parameters()) + '\n')
