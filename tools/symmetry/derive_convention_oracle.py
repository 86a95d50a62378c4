#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Dumps cctbx's change of basis of every standard space group (the operators of
lib/symmetry/tests/data/standard_groups.txt) by each transformation of the
convention table (lib/symmetry/src/convention_table_data.cpp), the oracle of the
table-convention tests.

A transformation text x' = P x + p is taken as the cctbx change-of-basis operator
c = (P, p); the converted group is {c s c^-1}, cctbx's group.change_basis(c).
cctbx adds the integer translations of the new cell whatever they are, so a new
cell whose basis vectors are not translations of the group (checked here with
group.contains) is marked "refused": no space group exists in that cell.

Run by hand with Debian's python3-cctbx, from the top of the repository:
    /usr/bin/python3 tools/symmetry/derive_convention_oracle.py \
        > lib/symmetry/tests/data/table_conventions_oracle.txt
"""
import re
import sys
from fractions import Fraction

from cctbx import sgtbx

from oracle_common import library_version

GROUPS = "lib/symmetry/tests/data/standard_groups.txt"
TABLE = "lib/symmetry/src/convention_table_data.cpp"
CODES = ("ML", "KO", "BC", "ZA")


def table_rows():
    text = open(TABLE).read()
    rows = re.findall(r'/\*\s*(\d+) [^*]*\*/ convention_row\("[^"]*", "([^"]*)", "([^"]*)", '
                      r'"([^"]*)", "([^"]*)"\)', text)
    assert len(rows) == 230, len(rows)
    return {int(r[0]): [t.strip() for t in r[1:]] for r in rows}


def group_of(ops):
    g = sgtbx.space_group()
    for text in ops:
        g.expand_smx(sgtbx.rt_mx(text))
    return g


def determinant(r):
    m = [Fraction(v, r.den()) for v in r.num()]
    return (m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6])
            + m[2] * (m[3] * m[7] - m[4] * m[6]))


def main():
    out = sys.stdout
    out.write("# cctbx's change of basis of each standard group by each transformation of the\n")
    out.write("# convention table (groups read from %s, texts from %s).\n" % (GROUPS, TABLE))
    out.write("# Written by: /usr/bin/python3 tools/symmetry/derive_convention_oracle.py\n")
    out.write("# Library: cctbx %s (c = sgtbx.change_of_basis_op(sgtbx.rt_mx(text, r_den=12, t_den=144));\n"
              % library_version())
    out.write("#   g.change_basis(c).all_ops(), each op.mod_positive(); the new basis vectors\n")
    out.write("#   c.c_inv().r() columns tested with g.contains; refused when one is missing)\n")
    out.write("# Columns: number<TAB>code<TAB>determinant of P<TAB>ok|refused<TAB>order"
              "<TAB>operators separated by ';'<TAB>lattice translations as x+t1,y+t2,z+t3\n")
    rows = table_rows()
    with open(GROUPS) as groups:
        for line in groups:
            if line.startswith("#") or not line.strip():
                continue
            number, _, ops = line.rstrip("\n").split("\t")
            g = group_of(ops.split(";"))
            for code, text in zip(CODES, rows[int(number)]):
                cb = sgtbx.change_of_basis_op(sgtbx.rt_mx(text, r_den=12, t_den=144))
                det = determinant(cb.c().r())
                inv = cb.c_inv().r()
                basis_ok = True
                for j in range(3):
                    v = [Fraction(inv.num()[3 * i + j], inv.den()) for i in range(3)]
                    shift = sgtbx.rt_mx(sgtbx.rot_mx(),
                                        sgtbx.tr_vec([int(x * 144) for x in v], 144))
                    basis_ok = basis_ok and all(x * 144 == int(x * 144) for x in v) \
                        and g.contains(shift.new_denominators(g.r_den(), g.t_den()))
                if not basis_ok:
                    out.write("%s\t%s\t%s\trefused\t\t\t\n" % (number, code, det))
                    continue
                h = g.change_basis(cb)
                assert h.order_z() * abs(det) == g.order_z(), (number, code)
                new_ops = [str(op.mod_positive()) for op in h.all_ops()]
                centrings = [o for o, op in zip(new_ops, h.all_ops()) if op.r().is_unit_mx()]
                out.write("%s\t%s\t%s\tok\t%d\t%s\t%s\n" % (number, code, det, h.order_z(),
                                                             ";".join(new_ops), ";".join(centrings)))


if __name__ == "__main__":
    main()
