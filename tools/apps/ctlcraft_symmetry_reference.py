#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Laue class, centrosymmetry and operator count that cctbx gives for
every space-group symbol of its symbol iterator (530 settings), written as
the reference table of the editor's symmetry dialog tests.

    /usr/bin/python3 tools/apps/ctlcraft_symmetry_reference.py           # writes the table
    /usr/bin/python3 tools/apps/ctlcraft_symmetry_reference.py --check   # compares with it

The check compares the rows (not the header naming the version) and exits
1 on any difference, 77 (skipped) when cctbx cannot be imported. For each
symbol s: g = sgtbx.space_group_info(s).group();
g.laue_group_type(), g.is_centric(), g.order_z().
"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "ctlcraft", "tests", "data",
                     "symmetry_cctbx.txt")


def table_text():
    from cctbx import sgtbx
    import libtbx.version
    import subprocess
    try:
        debian = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"], capture_output=True,
                                text=True, check=False).stdout.strip()
    except OSError:
        debian = ""
    version = libtbx.version.get_version() + (" (Debian python3-cctbx %s)" % debian if debian else "")
    lines = [
        "# cctbx's Laue class, centrosymmetry and operator count of every symbol of its symbol iterator.",
        "# Written by: /usr/bin/python3 tools/apps/ctlcraft_symmetry_reference.py",
        "# Library: cctbx %s: g = sgtbx.space_group_info(<symbol>).group(); g.laue_group_type(), "
        "g.is_centric(), g.order_z()" % version,
        "# Columns: symbol<TAB>laue<TAB>centric (0/1)<TAB>order_z",
    ]
    for s in sgtbx.space_group_symbol_iterator():
        symbol = s.universal_hermann_mauguin()
        g = sgtbx.space_group_info(symbol).group()
        lines.append("%s\t%s\t%d\t%d" % (symbol, g.laue_group_type(), 1 if g.is_centric() else 0, g.order_z()))
    return "\n".join(lines) + "\n"


def main():
    try:
        text = table_text()
    except ImportError as e:
        print("cctbx is not available (%s): skipped" % e)
        return 77
    if "--check" in sys.argv[1:]:
        with open(TABLE) as f:
            old = f.read()
        # The rows, not the header (which names the library's version).
        def rows(t):
            return [l for l in t.splitlines() if l and not l.startswith("#")]
        # The rows' numbers within 1e-12 relative: their last digits depend on the BLAS and the processor.
        problem = text_difference("\n".join(rows(old)), "\n".join(rows(text)), rel=1e-12)
        if problem:
            print("%s differs from what cctbx gives: %s" % (TABLE, problem))
            return 1
        print("%s: %d symbols as cctbx gives them" % (TABLE, text.count("\n") - 4))
        return 0
    with open(TABLE, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
