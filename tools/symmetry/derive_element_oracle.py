#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Dumps cctbx's symmetry-element analysis of every operator of every standard
space group (the operators of lib/symmetry/tests/data/standard_groups.txt),
the oracle of the symmetry-element symbol tests.

Run by hand with Debian's python3-cctbx, from the top of the repository:
    /usr/bin/python3 tools/symmetry/derive_element_oracle.py \
        > lib/symmetry/tests/data/element_oracle.txt
"""
import sys

from cctbx import sgtbx

from oracle_common import library_version

GROUPS = "lib/symmetry/tests/data/standard_groups.txt"


def main():
    out = sys.stdout
    out.write("# cctbx's symmetry-element analysis of every operator of the standard groups\n")
    out.write("# (operators read from %s).\n" % GROUPS)
    out.write("# Written by: /usr/bin/python3 tools/symmetry/derive_element_oracle.py\n")
    out.write("# Library: cctbx %s (op = sgtbx.rt_mx(text); op.r().info(): type(), sense(),\n"
              % library_version())
    out.write("# ev(); sgtbx.translation_part_info(op): intrinsic_part(), origin_shift())\n")
    out.write("# Columns: number<TAB>operator<TAB>type<TAB>sense<TAB>ev (three integers)"
              "<TAB>intrinsic part<TAB>origin shift (a point on the element)\n")
    with open(GROUPS) as groups:
        for line in groups:
            if line.startswith("#") or not line.strip():
                continue
            number, _, ops = line.rstrip("\n").split("\t")
            for text in ops.split(";"):
                op = sgtbx.rt_mx(text)
                info = op.r().info()
                parts = sgtbx.translation_part_info(op)
                ev = " ".join(str(v) for v in info.ev())
                out.write("%s\t%s\t%d\t%d\t%s\t%s\t%s\n"
                          % (number, text, info.type(), info.sense(), ev,
                             parts.intrinsic_part(), parts.origin_shift()))


if __name__ == "__main__":
    main()
