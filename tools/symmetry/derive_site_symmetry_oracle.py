#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Dumps cctbx's multiplicity and site symmetry of the general position and of
one representative of every special Wyckoff position, in a spread of groups
(centred, trigonal and hexagonal, cubic, non-standard settings and shifted
origins), the oracle of the orbit and site-symmetry tests.

Run by hand with Debian's python3-cctbx, from the top of the repository:
    /usr/bin/python3 tools/symmetry/derive_site_symmetry_oracle.py \
        > lib/symmetry/tests/data/orbits_site_symmetry.txt

Each group is written with all its operators in the order the library keeps
them: the coset representatives of the centrings (the identity first, then the
other rotations, then for a centric group their products with the inversion),
then one block per centring translation. Every translation is reduced to [0, 1).
A position is cctbx's special operator of the Wyckoff position applied to a
generic point, reduced to [0, 1), so it holds concrete numbers.
"""
import sys
from fractions import Fraction

from cctbx import sgtbx

from oracle_common import library_version

# Settings named by a Hermann-Mauguin symbol (with a setting suffix where the
# group has several) or, with "Hall:", by a Hall symbol, shifted origins
# included ("(a b c)": an origin shift in twelfths).
GROUPS = [
    "P 1", "P -1", "P 1 2 1", "P 1 21/c 1", "P 1 21/n 1", "P 1 1 21/b",
    "C 1 2/m 1", "C 1 2/c 1", "A 1 2/a 1", "I 1 2/a 1", "B 1 1 2/m",
    "P 2 2 2", "P n m a", "P b n m", "C m c m", "C m c e", "A b m 2",
    "F d d d :1", "F d d d :2", "I m m a", "P m m m",
    "P 4/m", "I 4/m", "I 41/a :1", "I 41/a :2", "P 4/n m m :1", "P 4/n m m :2",
    "P 42/m n m", "I 41/a m d :2", "I -4 2 d",
    "P 3", "P 31 2 1", "R 3 :H", "R 3 :R", "P -3 m 1", "P -3 1 m",
    "R -3 m :H", "R -3 m :R", "R -3 c :H",
    "P 6", "P 63/m", "P 63/m m c", "P -6 m 2", "P 6/m m m", "P 61 2 2",
    "P 2 3", "P m -3 n", "P n -3 n :1", "I 4 3 2", "F -4 3 m", "F m -3 m",
    "F d -3 m :1", "F d -3 m :2", "I a -3 d",
    "Hall:-P 2ybc (1 1 1)", "Hall:P 2yb (0 0 3)", "Hall:-P 4 2 (1 2 3)",
    "Hall:-C 2yc (0 3 0)", "Hall:P 3* (1 1 1)", "Hall:-I 4 (0 0 3)",
    "Hall:-F 4 2 3 (1 1 1)",
]

# The generic point the special operators are applied to.
GENERIC = (Fraction(1372, 10000), Fraction(2913, 10000), Fraction(4231, 10000))


def group_of(name):
    if name.startswith("Hall:"):
        return sgtbx.space_group_info(group=sgtbx.space_group(name[5:]))
    return sgtbx.space_group_info(name)


def reduced(op):
    """The operator with every translation component in [0, 1)."""
    t = op.t()
    den = t.den()
    num = [n % den for n in t.num()]
    return sgtbx.rt_mx(op.r(), sgtbx.tr_vec(num, den))


def ordered_ops(group):
    """group(i_ltr, i_inv, i_smx): centring outermost, then inversion, then rotation."""
    ops = []
    for i_ltr in range(group.n_ltr()):
        for i_inv in range(group.f_inv()):
            for i_smx in range(group.n_smx()):
                ops.append(reduced(group(i_ltr, i_inv, i_smx)))
    return ops


def apply(op, x):
    r = op.r().as_rational().elems
    t = op.t().as_rational().elems
    y = []
    for i in range(3):
        s = Fraction(t[i].numerator(), t[i].denominator())
        for j in range(3):
            e = r[3 * i + j]
            s += Fraction(e.numerator(), e.denominator()) * x[j]
        y.append(s % 1)
    return y


def main():
    out = sys.stdout
    out.write("# cctbx's multiplicities and site symmetries of the general and special positions\n")
    out.write("# of a spread of space groups.\n")
    out.write("# Written by: /usr/bin/python3 tools/symmetry/derive_site_symmetry_oracle.py\n")
    out.write("# Library: cctbx %s (sgtbx.space_group_info, wyckoff_table(), position(i)"
              ".special_op(); sgtbx.site_symmetry(any_compatible_unit_cell(volume=1000), group,\n"
              % library_version())
    out.write("# site, min_distance_sym_equiv=0.01): multiplicity(), matrices())\n")
    out.write("# G<TAB>name<TAB>Hall symbol<TAB>lattice letter<TAB>centring vectors (;)<TAB>"
              "all operators (;)\n")
    out.write("# S<TAB>Wyckoff letter<TAB>multiplicity<TAB>site operator count<TAB>x y z<TAB>"
              "site operators (;)\n")
    for name in GROUPS:
        info = group_of(name)
        group = info.group()
        cell = info.any_compatible_unit_cell(volume=1000)
        letter = group.conventional_centring_type_symbol()
        centrings = ";".join(str(t) for t in group.ltr())
        ops = ";".join(str(op) for op in ordered_ops(group))
        out.write("G\t%s\t%s\t%s\t%s\t%s\n"
                  % (name, group.type().hall_symbol().strip(), letter, centrings, ops))
        table = info.wyckoff_table()
        for i in range(table.size() - 1, -1, -1):
            position = table.position(i)
            site = apply(position.special_op(), GENERIC)
            floats = tuple(float(c) for c in site)
            symmetry = sgtbx.site_symmetry(cell, group, floats, 0.01, True)
            site_ops = ";".join(str(m) for m in symmetry.matrices())
            out.write("S\t%s\t%d\t%d\t%s\t%s\n"
                      % (position.letter(), symmetry.multiplicity(), len(symmetry.matrices()),
                         " ".join("%.9f" % c for c in floats), site_ops))


if __name__ == "__main__":
    main()
