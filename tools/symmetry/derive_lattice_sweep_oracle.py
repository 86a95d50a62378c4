#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Dumps cctbx's answer for every Hall symbol body of the setting table with
each lattice letter: the group's order and a fingerprint of its operators,
or "refused" when cctbx builds no group.

The fingerprint of a group is the sum modulo 2^64 of FNV-1a (64 bits) over
the twelve integers of each operator taken modulo whole cells: the rotation
row by row, then the translation in 24ths (0..23), each integer fed as its
four little-endian bytes of a 32-bit two's complement value.

Run by hand with Debian's python3-cctbx:
    /usr/bin/python3 tools/symmetry/derive_lattice_sweep_oracle.py \
        > lib/symmetry/tests/data/lattice_sweep_oracle.txt
"""
import sys

from cctbx import sgtbx

from oracle_common import library_version, setting_rows


def bodies():
    seen = []
    for _row, hall in setting_rows():
        sign = "-" if hall.startswith("-") else ""
        body = hall.lstrip("-")[1:]
        if (sign, body) not in seen:
            seen.append((sign, body))
    return seen


MASK = (1 << 64) - 1


def fnv(values):
    h = 0xcbf29ce484222325
    for v in values:
        for byte in (v & 0xffffffff).to_bytes(4, "little"):
            h = ((h ^ byte) * 0x100000001b3) & MASK
    return h


def fingerprint(g):
    total = 0
    for op in g.all_ops():
        op = op.mod_positive()
        r = op.r().num()
        rd = op.r().den()
        t = op.t()
        values = [v // rd for v in r] + [(24 * v // t.den()) % 24 for v in t.num()]
        total = (total + fnv(values)) & MASK
    return total


def main():
    out = sys.stdout
    out.write("# cctbx's group of every setting-table Hall symbol body with each lattice letter.\n")
    out.write("# Written by: /usr/bin/python3 tools/symmetry/derive_lattice_sweep_oracle.py\n")
    out.write("# Library: cctbx %s: sgtbx.space_group(<symbol>).all_ops(), each op.mod_positive();\n"
              "#   \"refused\" when space_group() raises. Fingerprint: see the script.\n" % library_version())
    out.write("# Columns: <symbol><TAB><order or refused><TAB><fingerprint, 16 hex digits>.\n")
    for sign, body in bodies():
        for letter in "PABCIRF":
            symbol = sign + letter + body
            try:
                g = sgtbx.space_group(symbol)
            except RuntimeError:
                out.write("%s\trefused\t\n" % symbol)
                continue
            out.write("%s\t%d\t%016x\n" % (symbol, g.order_z(), fingerprint(g)))


if __name__ == "__main__":
    main()
