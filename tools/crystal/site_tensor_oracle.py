#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes lib/crystal/tests/data/site_tensor_wyckoff.txt: for every distinct Hall
symbol of the 612 setting-table rows, one representative site of each Wyckoff
position (general position included) with cctbx's site-symmetry order and the
symmetry-allowed space of a site tensor (beta or u_star, R beta R^T = beta) in
the component order 11 22 33 12 13 23; further points of the same orbit follow
wherever their site symmetry has another orientation (another allowed space).

Run by hand from the top of the repository:
    /usr/bin/python3 tools/crystal/site_tensor_oracle.py \
        > lib/crystal/tests/data/site_tensor_wyckoff.txt

A site is cctbx's special operator of the Wyckoff position applied to a
generic point, reduced to [0, 1), exactly (written as decimals or fractions).
The allowed space is written once per distinct space as a "B" line: its basis,
cctbx's adp_constraints().all_params() of each unit vector of the independent
parameters; the "S" lines name it by number.
"""
import os
import sys
from fractions import Fraction

from cctbx import sgtbx

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "symmetry"))
from oracle_common import library_version, setting_rows  # noqa: E402

GENERIC = (Fraction(1372, 10000), Fraction(2913, 10000), Fraction(4231, 10000))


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


def coordinate_text(c):
    if 100000 % c.denominator == 0:
        return ("%.5f" % float(c)).rstrip("0").rstrip(".") or "0"
    return "%d/%d" % (c.numerator, c.denominator)


def number_text(v):
    f = Fraction(v).limit_denominator(12)
    if abs(float(f) - v) > 1e-9:
        raise SystemExit("basis element %r is not a small fraction" % v)
    return str(f)


def main():
    out = sys.stdout
    groups = {}
    order = []
    for row, hall in setting_rows():
        if hall not in groups:
            groups[hall] = []
            order.append(hall)
        groups[hall].append(row)
    bases = {}
    lines = []
    sites = 0
    for hall in order:
        info = sgtbx.space_group_info(group=sgtbx.space_group(hall))
        group = info.group()
        cell = info.any_compatible_unit_cell(volume=1000)
        lines.append("G\t%s\t%s" % (",".join(str(r) for r in groups[hall]), hall))
        table = info.wyckoff_table()
        for i in range(table.size() - 1, -1, -1):
            position = table.position(i)
            site = apply(position.special_op(), GENERIC)
            # The representative first, then the first point of the orbit for
            # each further orientation of the site symmetry (another allowed
            # space), so every orientation the group holds is met.
            orbit = [site]
            for op in group.all_ops():
                image = apply(op, site)
                if image not in orbit:
                    orbit.append(image)
            written = set()
            for point in orbit:
                symmetry = sgtbx.site_symmetry(cell, group, tuple(float(c) for c in point), 0.01, True)
                constraints = symmetry.adp_constraints()
                n = constraints.n_independent_params()
                basis = []
                for j in range(n):
                    unit = [0.0] * n
                    unit[j] = 1.0
                    basis.append(",".join(number_text(v) for v in constraints.all_params(tuple(unit))))
                key = ";".join(basis)
                if key in written:
                    continue
                written.add(key)
                if key not in bases:
                    bases[key] = len(bases) + 1
                lines.append("S\t%s\t%s\t%d\t%d\t%d"
                             % (position.letter(), " ".join(coordinate_text(c) for c in point),
                                len(symmetry.matrices()), n, bases[key]))
                sites += 1
    out.write("# cctbx's site-symmetry order and allowed site-tensor space of one representative\n")
    out.write("# site (and one per other orientation) of every Wyckoff position of every distinct\n")
    out.write("# Hall symbol of the 612 setting rows.\n")
    out.write("# Written by: /usr/bin/python3 tools/crystal/site_tensor_oracle.py\n")
    out.write("# Library: cctbx %s: sgtbx.space_group_info(group=sgtbx.space_group(<Hall>))"
              ".wyckoff_table(),\n" % library_version())
    out.write("#   position(i).special_op() applied to (0.1372, 0.2913, 0.4231) and reduced to [0,1),\n")
    out.write("#   then the first image under group.all_ops() (reduced) of each further allowed space;\n")
    out.write("#   sgtbx.site_symmetry(any_compatible_unit_cell(volume=1000), group, site, 0.01, True):\n")
    out.write("#   len(matrices()), adp_constraints().n_independent_params(), all_params(unit vectors)\n")
    out.write("# B<TAB>basis number<TAB>basis vectors (11,22,33,12,13,23) separated by ';'\n")
    out.write("# G<TAB>setting rows sharing the Hall symbol<TAB>Hall symbol\n")
    out.write("# S<TAB>Wyckoff letter<TAB>x y z<TAB>site operator count<TAB>free parameters<TAB>basis number\n")
    out.write("# %d groups, %d sites, %d bases\n" % (len(order), sites, len(bases)))
    for key, number in sorted(bases.items(), key=lambda kv: kv[1]):
        out.write("B\t%d\t%s\n" % (number, key))
    for line in lines:
        out.write(line + "\n")


if __name__ == "__main__":
    main()
