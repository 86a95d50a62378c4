#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference reflection sets of powder patterns for a table of phases.

For each phase (space-group symbol, cell) and a 2theta range at one
wavelength: cctbx miller.build_set(crystal_symmetry, anomalous_flag=False,
d_min=lambda / (2 sin(2theta_max / 2))) without the systematically absent
reflections, restricted to 2theta >= 2theta_min. One line per set of
equivalents: d (angstroms), multiplicity, then every member h k l of the set
(Friedel mates included), so that a generator choosing any representative
can be matched. Then every space group by number (standard setting) on a
cell of its crystal system between 2theta 10 and 60 degrees: the number of
sets and each set's multiplicity and d.

Run by hand:
    /usr/bin/python3 tools/engine/reflection_generation_reference.py > engine/tests/data/reflection_generation_reference.txt
"""
import math

from cctbx import crystal, miller, sgtbx
from cctbx.array_family import flex  # noqa: F401
import libtbx.load_env  # noqa: F401

LAMBDA = 1.5406
TH_MIN, TH_MAX = 10.0, 80.0

# name (the engine's symbol), cctbx symbol, cell
PHASES = [
    ("F d -3 m", "F d -3 m", (5.4307, 5.4307, 5.4307, 90, 90, 90)),
    ("I m -3 m", "I m -3 m", (3.3, 3.3, 3.3, 90, 90, 90)),
    ("P 63/m m c", "P 63/m m c", (3.209, 3.209, 5.211, 90, 90, 120)),
    ("R -3 c", "R -3 c :H", (4.759, 4.759, 12.99, 90, 90, 120)),
    ("P 21/c", "P 1 21/c 1", (5.1, 7.3, 8.9, 90, 105.0, 90)),
    ("P n m a", "P n m a", (5.5, 7.7, 5.4, 90, 90, 90)),
    ("P -1", "P -1", (5.0, 6.0, 7.0, 80.0, 85.0, 95.0)),
]


def main():
    try:
        from libtbx.version import get_version
        ver = get_version()
    except Exception:  # pragma: no cover
        ver = "unknown"
    print("# cctbx miller.build_set reference, cctbx %s" % ver)
    print("# /usr/bin/python3 tools/engine/reflection_generation_reference.py")
    print("# lambda %.4f 2theta %.2f..%.2f" % (LAMBDA, TH_MIN, TH_MAX))
    d_min = LAMBDA / (2 * math.sin(math.radians(TH_MAX / 2)))
    d_max = LAMBDA / (2 * math.sin(math.radians(TH_MIN / 2)))
    for name, sym, cell in PHASES:
        cs = crystal.symmetry(unit_cell=cell, space_group_symbol=sym)
        ms = miller.build_set(cs, anomalous_flag=False, d_min=d_min)
        ms = ms.remove_systematic_absences()
        ms = ms.resolution_filter(d_max=d_max)
        uc = cs.unit_cell()
        sg = cs.space_group()
        rows = []
        for h, m in zip(ms.indices(), ms.multiplicities().data()):
            members = set()
            for op in sg.smx():
                r = op.r().num()
                g = tuple(sum(h[i] * r[3 * i + j] for i in range(3)) for j in range(3))
                members.add(g)
                members.add(tuple(-x for x in g))
            assert len(members) == m
            rows.append((uc.d(h), m, sorted(members)))
        rows.sort(key=lambda r: (-r[0], r[2]))
        print("phase %s|%s|%d" % (name, " ".join("%g" % v for v in cell), len(rows)))
        for d, m, mem in rows:
            print("%.6f %d %s" % (d, m, " ".join("%d %d %d" % t for t in mem)))


def cell_for(number):
    if number <= 2:
        return (5.0, 6.0, 7.0, 80.0, 85.0, 95.0)
    if number <= 15:
        return (5.0, 6.0, 7.0, 90.0, 100.0, 90.0)
    if number <= 74:
        return (5.0, 6.0, 7.0, 90.0, 90.0, 90.0)
    if number <= 142:
        return (5.0, 5.0, 7.0, 90.0, 90.0, 90.0)
    if number <= 194:
        return (5.0, 5.0, 7.0, 90.0, 90.0, 120.0)
    return (6.0, 6.0, 6.0, 90.0, 90.0, 90.0)


def all_groups():
    """Every space-group number in its standard setting (unique axis b,
    first origin, hexagonal axes): one line per group with the number of
    sets of equivalents between 2theta 10 and 60 degrees and their
    multiplicities and d spacings."""
    d_min = LAMBDA / (2 * math.sin(math.radians(30.0)))
    d_max = LAMBDA / (2 * math.sin(math.radians(5.0)))
    print("# all groups: 2theta 10.00..60.00, one line: number|cell|count|mult:d ...")
    for number in range(1, 231):
        cell = cell_for(number)
        cs = crystal.symmetry(unit_cell=cell, space_group_info=sgtbx.space_group_info(number))
        ms = miller.build_set(cs, anomalous_flag=False, d_min=d_min)
        ms = ms.remove_systematic_absences().resolution_filter(d_max=d_max)
        uc = cs.unit_cell()
        rows = sorted((uc.d(h), m) for h, m in zip(ms.indices(), ms.multiplicities().data()))
        print("group %d|%s|%d|%s" % (number, " ".join("%g" % v for v in cell), len(rows),
                                     " ".join("%d:%.5f" % (m, d) for d, m in rows)))


main()
all_groups()
