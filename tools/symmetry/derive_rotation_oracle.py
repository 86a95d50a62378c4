#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Dumps cctbx's rotation type, sense and axis direction for every point
operation of P m -3 m and P 6/m m m, the oracle of the standard-rotation tests.

Run by hand with Debian's python3-cctbx:
    /usr/bin/python3 tools/symmetry/derive_rotation_oracle.py \
        > lib/symmetry/tests/data/rotation_oracle.txt
"""
import sys

from cctbx import sgtbx

from oracle_common import library_version


def main():
    out = sys.stdout
    out.write("# Rotation type, sense and axis direction of the point operations of\n")
    out.write("# P m -3 m and P 6/m m m.\n")
    out.write("# Written by: /usr/bin/python3 tools/symmetry/derive_rotation_oracle.py\n")
    out.write("# Library: cctbx %s (sgtbx.rt_mx(op).r().info(): type(), sense(), ev())\n"
              % library_version())
    out.write("# Columns: family<TAB>rotation<TAB>type<TAB>sense<TAB>ev (three integers)\n")
    for family, symbol in (("cubic", "P m -3 m"), ("hexagonal", "P 6/m m m")):
        group = sgtbx.space_group_info(symbol).group()
        for op in group.all_ops():
            r = op.r()
            info = r.info()
            text = sgtbx.rt_mx(r, sgtbx.tr_vec((0, 0, 0), r.den())).as_xyz()
            ev = " ".join(str(v) for v in info.ev())
            out.write("%s\t%s\t%d\t%d\t%s\n" % (family, text, info.type(), info.sense(), ev))


if __name__ == "__main__":
    main()
