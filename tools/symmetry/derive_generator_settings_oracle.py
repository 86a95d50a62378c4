#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Dumps every operator of twenty space groups in settings that the setting
table does not hold (shifted origins, permuted axes, eighths of a cell): the
oracle of the builder's tests of groups closed from user generators.

Run by hand with Debian's python3-cctbx:
    /usr/bin/python3 tools/symmetry/derive_generator_settings_oracle.py \
        > lib/symmetry/tests/data/generator_settings_oracle.txt
"""
import sys

from cctbx import sgtbx

from oracle_common import library_version

# (symbol of the reference setting, change of basis to the new setting)
SETTINGS = [
    ("F d d 2", "x+1/8,y-1/8,z+1/4"),
    ("F d d 2", "y,z,x"),
    ("I 41/a m d :2", "x+1/8,y+1/8,z"),
    ("I 41/a m d :1", "x,y,z+1/8"),
    ("F d -3 m :2", "x+1/8,y+1/8,z+1/8"),
    ("F d -3 m :1", "x+1/4,y,z"),
    ("R 3 m :H", "x,y,z+1/4"),
    ("R -3 c :H", "x,y,z+1/8"),
    ("I 2 3", "x+1/4,y+1/8,z"),
    ("I a -3 d", "x+1/8,y,z"),
    ("P 21/c", "x+1/8,y,z+1/4"),
    ("P n m a", "z,x,y"),
    ("P 63/m m c", "x,y,z+1/8"),
    ("P 43 21 2", "x+1/8,y+1/8,z"),
    ("C 2/c", "x+1/4,y+1/4,z"),
    ("F m -3 m", "x+1/8,y+1/8,z+1/8"),
    ("I 41/a :2", "x,y+1/8,z+1/8"),
    ("C m c e", "y,z,x"),
    ("P 61 2 2", "x,y,z+1/8"),
    ("F -4 3 c", "x+1/8,y,z"),
]


def main():
    out = sys.stdout
    out.write("# Every operator of twenty groups in settings the setting table lacks.\n")
    out.write("# Written by: /usr/bin/python3 tools/symmetry/derive_generator_settings_oracle.py\n")
    out.write("# Library: cctbx %s: sgtbx.space_group_info(<symbol>).group()\n"
              "#   (as space_group(<its Hall symbol>, t_den=24)).change_basis(sgtbx.change_of_basis_op(<new basis>).inverse()).all_ops(),\n"
              "#   each op.mod_positive().\n" % library_version())
    out.write("# Columns: <index><TAB><symbol> | <new basis><TAB>operators separated by ';'.\n")
    for i, (symbol, basis) in enumerate(SETTINGS, 1):
        hall = sgtbx.space_group_info(symbol).type().hall_symbol()
        g = sgtbx.space_group(hall, t_den=24)
        h = g.change_basis(sgtbx.change_of_basis_op(basis).inverse())
        ops = [op.mod_positive().as_xyz() for op in h.all_ops()]
        out.write("%d\t%s | %s\t%s\n" % (i, symbol, basis, ";".join(ops)))


if __name__ == "__main__":
    main()
