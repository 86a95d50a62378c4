#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference ties of the six reciprocal-metric terms of a cell by Laue class.

For one space-group setting per Laue class (and the other monoclinic unique
axes), cctbx's tensor_rank_2_constraints(reciprocal_space=True) gives the
number of independent terms of G*. Two draws of the independent terms show
which terms vanish and which move together: each term gets a group label in
the order of the cell codes (a b c alpha beta gamma -> G11 G22 G33 G23 G13
G12), 0 for a term fixed at zero, else the 1-based position of the first
term of its group.

Columns: symbol | Laue number (hand, from the class table) | independent terms | six labels

Run by hand:
    /usr/bin/python3 tools/engine/cell_ties_reference.py > engine/tests/data/cell_ties.txt
"""
import subprocess

from cctbx import sgtbx

SETTINGS = [
    ("P -1", 1),
    ("P 1 2/m 1", 2),
    ("P 1 1 2/m", 2),
    ("P 2/m 1 1", 2),
    ("A 1 2/a 1", 2),
    ("P m m m", 3),
    ("P 4/m", 4),
    ("P 4/m m m", 5),
    ("R -3:R", 6),
    ("R -3 m:R", 7),
    ("P -3", 8),
    ("P -3 m 1", 9),
    ("P -3 1 m", 10),
    ("P 6/m", 11),
    ("P 6/m m m", 12),
    ("P m -3", 13),
    ("P m -3 m", 14),
]
# cctbx's order of the symmetric tensor is (11, 22, 33, 12, 13, 23); the cell
# codes govern G11, G22, G33, G23, G13, G12.
ORDER = [0, 1, 2, 5, 4, 3]

print("# Ties of the reciprocal-metric terms by Laue class: symbol | Laue | independent | labels (a b c alpha beta gamma)")
VERSION = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"],
                         capture_output=True, text=True).stdout or "(version unknown)"
print("# by /usr/bin/python3 tools/engine/cell_ties_reference.py, python3-cctbx %s" % VERSION)
for symbol, laue in SETTINGS:
    group = sgtbx.space_group_info(symbol).group()
    c = sgtbx.tensor_rank_2_constraints(space_group=group, reciprocal_space=True)
    n = c.n_independent_params()
    draws = [c.all_params(independent_params=[1.0 + 0.37 * i + 0.11 * d * i * i for i in range(n)])
             for d in (0, 1)]
    terms = [[draw[j] for j in ORDER] for draw in draws]
    labels = []
    for i in range(6):
        if all(abs(t[i]) < 1e-12 for t in terms):
            labels.append(0)
            continue
        label = i + 1
        for j in range(i):
            if labels[j] and all(abs(t[i] * terms[1][j] - t[j] * terms[1][i]) < 1e-9 for t in terms):
                label = labels[j]
                break
        labels.append(label)
    print("%-10s | %2d | %d | %s" % (symbol, laue, n, " ".join(str(x) for x in labels)))
