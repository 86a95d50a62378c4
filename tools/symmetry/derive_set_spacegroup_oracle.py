#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Dumps cctbx's description of the group of every setting-table row's Hall
symbol: the oracle of the space-group builder's whole-table tests.

Run by hand with Debian's python3-cctbx:
    /usr/bin/python3 tools/symmetry/derive_set_spacegroup_oracle.py \
        > lib/symmetry/tests/data/set_spacegroup_oracle.txt

The rows and their Hall symbols are read from the committed
lib/symmetry/tests/data/setting_groups.txt (which also holds every operator of
each row's group); cctbx builds each group from the Hall symbol again.
"""
import sys
from fractions import Fraction

from cctbx import sgtbx

from oracle_common import library_version, setting_rows


def lookup(group):
    """cctbx's symbol of a derived group in the group's own basis; '?' when none."""
    try:
        return sgtbx.space_group_info(group=group).type().lookup_symbol()
    except RuntimeError:
        return "?"


def fraction(x):
    f = Fraction(x).limit_denominator(24) % 1
    return "0" if f == 0 else str(f)


def centrings(group):
    vectors = []
    for i in range(group.n_ltr()):
        t = group(i, 0, 0).t()
        vectors.append(",".join(fraction(Fraction(v, t.den())) for v in t.num()))
    return ";".join(vectors)


def wyckoff(info):
    table = info.wyckoff_table()
    # Position 0 is the general position; the others are the special ones.
    special = [table.position(k) for k in range(1, table.size())]
    return " ".join("%s%d" % (p.letter(), p.multiplicity()) for p in reversed(special))


def main():
    out = sys.stdout
    out.write("# cctbx's description of the group of every setting-table row's Hall symbol.\n")
    out.write("# Written by: /usr/bin/python3 tools/symmetry/derive_set_spacegroup_oracle.py\n")
    out.write("# Library: cctbx %s: g = sgtbx.space_group(<Hall symbol>); g.order_z(),\n"
              % library_version())
    out.write("#   g.n_ltr(), g.conventional_centring_type_symbol(), g.is_centric(),\n")
    out.write("#   g.is_origin_centric(), g.crystal_system(), g.laue_group_type(),\n")
    out.write("#   g.point_group_type(), lookup_symbol() of g.build_derived_laue_group() and\n")
    out.write("#   of g.build_derived_point_group() (in the group's own basis; ? when cctbx\n")
    out.write("#   names none), the lattice translations g(i,0,0).t() for i < n_ltr(), and\n")
    out.write("#   space_group_info(group=g).wyckoff_table() special positions as\n")
    out.write("#   <letter><multiplicity> in letter order (the general position left out).\n")
    out.write("# Columns: row<TAB>Hall<TAB>order<TAB>centrings<TAB>lattice<TAB>centric<TAB>"
              "origin_centric<TAB>system<TAB>laue<TAB>point_group<TAB>laue_symbol<TAB>"
              "point_group_symbol<TAB>lattice translations<TAB>wyckoff\n")
    for row, hall in setting_rows():
        g = sgtbx.space_group(hall)
        info = sgtbx.space_group_info(group=g)
        fields = [
            str(row), hall, str(g.order_z()), str(g.n_ltr()),
            g.conventional_centring_type_symbol(),
            "1" if g.is_centric() else "0",
            "1" if g.is_origin_centric() else "0",
            g.crystal_system(), g.laue_group_type(), g.point_group_type(),
            lookup(g.build_derived_laue_group()), lookup(g.build_derived_point_group()),
            centrings(g), wyckoff(info),
        ]
        out.write("\t".join(fields) + "\n")


if __name__ == "__main__":
    main()
