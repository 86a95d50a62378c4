#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The rotation matrices that cctbx reads from the 36 rotation texts offered
for the symmetry operators of distance and angle restraints in the
control-file editor, with their determinants and the point groups the two
sets close into, written as the reference table of the editor's tests.

    /usr/bin/python3 tools/apps/ctlcraft_restraint_rotations.py           # writes the table
    /usr/bin/python3 tools/apps/ctlcraft_restraint_rotations.py --check   # compares with it

Each text t is read as sgtbx.rt_mx(t.strip("() ").replace(" ", "")); the
24 non-hexagonal ones (operators 1-24) and the 12 hexagonal ones (25-36)
are each expanded into a space group (expand_smx), whose order and point
group type are written. The check exits 1 on any difference and 77
(skipped) when cctbx cannot be imported.
"""
import os
import sys

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "ctlcraft", "tests", "data",
                     "restraint_rotations_cctbx.txt")

NON_HEXAGONAL = ["( x, y, z)", "(-x,-y, z)", "(-x, y,-z)", "( x,-y,-z)", "( z, x, y)", "( z,-x,-y)",
                 "(-z,-x, y)", "(-z, x,-y)", "( y, z, x)", "(-y, z,-x)", "( y,-z,-x)", "(-y,-z, x)",
                 "( y, x,-z)", "(-y,-x,-z)", "( y,-x, z)", "(-y, x, z)", "( x, z,-y)", "(-x, z, y)",
                 "(-x,-z,-y)", "( x,-z, y)", "( z, y,-x)", "( z,-y, x)", "(-z, y, x)", "(-z,-y,-x)"]
HEXAGONAL = ["( x,    y, z)", "(  -y, x-y, z)", "(-x+y,-x  , z)", "(-x   ,   -y, z)", "(   y,-x+y, z)",
             "( x-y, x  , z)", "(    y, x  ,-z)", "( x-y,   -y,-z)", "(-x   ,-x+y,-z)", "(   -y,-x   ,-z)",
             "(-x+y,   y,-z)", "( x   , x-y,-z)"]


def table_text():
    from cctbx import sgtbx
    import libtbx.version
    lines = [
        "# cctbx's reading of the 36 rotation texts of the restraints dialog.",
        "# Written by: /usr/bin/python3 tools/apps/ctlcraft_restraint_rotations.py",
        "# Library: cctbx %s: r = sgtbx.rt_mx(t.strip(\"() \").replace(\" \", \"\")).r(); r.num(), r.determinant();"
        " sets closed by sgtbx.space_group().expand_smx(...)" % libtbx.version.get_version(),
        "# Columns: operator<TAB>9 rotation elements by rows<TAB>determinant",
    ]
    texts = NON_HEXAGONAL + HEXAGONAL
    for m, t in enumerate(texts, start=1):
        r = sgtbx.rt_mx(t.strip("() ").replace(" ", "")).r()
        assert r.den() == 1
        lines.append("%d\t%s\t%d" % (m, " ".join(str(x) for x in r.num()), r.determinant()))
    for name, group in (("non-hexagonal", NON_HEXAGONAL), ("hexagonal", HEXAGONAL)):
        g = sgtbx.space_group()
        for t in group:
            g.expand_smx(sgtbx.rt_mx(t.strip("() ").replace(" ", "")))
        lines.append("# group %s: order %d point group %s" % (name, g.order_z(),
                                                                g.point_group_type()))
    return "\n".join(lines) + "\n"


def main():
    try:
        text = table_text()
    except ImportError:
        print("cctbx is not available: skipped")
        return 77
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        keep = lambda s: [l for l in s.splitlines() if not l.startswith("# Library")]
        with open(TABLE) as f:
            old = f.read()
        if keep(old) != keep(text):
            print("the table differs from cctbx's answer")
            return 1
        return 0
    with open(TABLE, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
