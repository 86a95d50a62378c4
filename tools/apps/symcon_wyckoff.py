#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fixtures of Symcon's Wyckoff positions check, from cctbx.

    /usr/bin/python3 tools/apps/symcon_wyckoff.py [--check]

Writes into apps/symcon/tests/data/wyckoff/:
- itgen.spg: one line per space group 1 to 230, "SPGR" in columns 1-4 and
  cctbx's Hermann-Mauguin symbol of the group's default setting
  (space_group_info(n)) from column 12, the layout the scan reads;
- wyckoff_counts.txt: per group its number, the number of special Wyckoff
  positions (wyckoff_table().size() - 1: every position but the general
  one, which cctbx lists first), their multiplicities in ascending order
  ("-" when none) and the symbol.
The Wyckoff test of symcon_tests compares both counts of the program (the
library's table and the derived one) with the second file, and scans the
first. With --check the files are compared with a fresh run (exit 1 on a
difference); 77 (skipped) without cctbx.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "apps", "symcon", "tests", "data", "wyckoff")
sys.path.insert(0, HERE)

from fixture_files import write_or_check  # noqa: E402

try:
    import cctbx
    from cctbx import sgtbx
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)


def version():
    return getattr(cctbx, "__version__", None) or "(version not given)"


def main():
    head = ("# Written by tools/apps/symcon_wyckoff.py from cctbx %s\n"
            "# (sgtbx.space_group_info(n) for n = 1..230); regenerate with\n"
            "# /usr/bin/python3 tools/apps/symcon_wyckoff.py\n") % version()
    spg = [head]
    counts = [head, "# number, special positions, their multiplicities (ascending), symbol\n"]
    for n in range(1, 231):
        info = sgtbx.space_group_info(n)
        symbol = str(info)
        assert len(symbol) <= 29, symbol
        spg.append("SPGR" + " " * 7 + symbol + "\n")
        table = info.wyckoff_table()
        special = sorted(table.position(i).multiplicity() for i in range(1, table.size()))
        counts.append("%3d %3d %s  %s\n" % (n, table.size() - 1, ",".join(map(str, special)) or "-", symbol))
    return write_or_check("symcon_wyckoff", [
        (os.path.join(OUT, "itgen.spg"), "".join(spg)),
        (os.path.join(OUT, "wyckoff_counts.txt"), "".join(counts)),
    ])


if __name__ == "__main__":
    sys.exit(main())
