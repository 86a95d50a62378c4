#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""spinsym's Wyckoff positions in a new setting against cctbx.

Runs spinsym (bin/spinsym of the build tree, KESTREL at the source tree)
with BNS-label queries and typed settings, direct and inverse, and reads the
detailed debug file: every position (X, t) of the new-setting listing must be
c W c^-1 for W the standard position and c cctbx's change_of_basis_op of the
setting (its inverse for an inverse setting), t modulo 1. Exits 77 when cctbx
or the program is missing.
"""
import os
import re
import subprocess
import sys
import tempfile
from fractions import Fraction

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# (BNS label, setting axes, origin, direct)
CASES = [
    ("62.441", "b,c,a", (0, 0, Fraction(1, 2)), True),
    ("62.441", "-b,a,c", (Fraction(1, 4), 0, 0), False),
    ("45.237", "a,b,a+c", (0, Fraction(1, 2), 0), True),
    ("221.92", "c,a,b", (Fraction(1, 2), Fraction(1, 2), Fraction(1, 2)), True),
]


def listings(path):
    """The Wyckoff positions (X columns-first, t) of every listing, in order."""
    result = []
    for line in open(path):
        if re.match(r"  Number of (BNS |OG |)Wyckoff positions:", line):
            result.append([])
        elif line.startswith("   Wyckoff site #"):
            result[-1].append([])
        elif "Cryst:" in line:
            cryst = [int(v) for v in line.split("Cryst:")[1].split("Mag:")[0].split()]
            tr = [float(v) for v in line.split("Tr:")[1].split()]
            result[-1][-1].append((cryst, tr))
    return result


def main():
    try:
        from cctbx import sgtbx
    except ImportError:
        print("cctbx not installed: skipped")
        return 77
    program = os.path.join(os.getcwd(), "bin", "spinsym")
    if not os.path.exists(program):
        print("no %s: skipped" % program)
        # Run by ctest (tools/run_check.py) the build holds it: missing, it fails.
        return 1 if os.environ.get("KESTREL_CHECK_STRICT") == "1" else 77
    answers = "1\n"
    for label, axes, origin, direct in CASES:
        answers += "5\n%s\n%s;%s\n%s\n\n" % (label, axes, ",".join(str(v) for v in origin), "d" if direct else "i")
    answers += "0\n"
    with tempfile.TemporaryDirectory() as tmp:
        run = subprocess.run([program], input=answers, capture_output=True, text=True, cwd=tmp,
                             env=dict(os.environ, KESTREL=ROOT))
        if run.returncode != 0:
            print("spinsym failed:", run.stdout[-2000:])
            return 1
        found = listings(os.path.join(tmp, "mag_info_debug.txt"))
    if len(found) != 2 * len(CASES):
        print("%d listings, %d expected" % (len(found), 2 * len(CASES)))
        return 1
    bad = 0
    checked = 0
    for i, (label, axes, origin, direct) in enumerate(CASES):
        standard, new = found[2 * i], found[2 * i + 1]
        # c = P^-1 (x - p): the axes part, then the shift of the origin.
        shift = sgtbx.rt_mx("x-%s,y-%s,z-%s" % tuple(str(v) for v in origin))
        c = sgtbx.change_of_basis_op(axes).c().multiply(shift)
        cb = sgtbx.change_of_basis_op(c)
        if not direct:
            cb = cb.inverse()
        for site_std, site_new in zip(standard, new):
            for (x, t), (xn, tn) in zip(site_std, site_new):
                rot = [x[3 * j + i2] for i2 in range(3) for j in range(3)]  # row by row
                den = 144
                w = sgtbx.rt_mx(sgtbx.rot_mx(rot), sgtbx.tr_vec([int(round(v * den)) for v in t], den))
                e = cb.c().multiply(w).multiply(cb.c_inv())
                er = e.r().as_double()
                et = [float(v) % 1.0 for v in e.t().as_double()]
                ours_r = [xn[3 * j + i2] for i2 in range(3) for j in range(3)]
                ours_t = [v % 1.0 for v in tn]
                checked += 1
                if [int(round(v)) for v in er] != ours_r or any(
                        min(abs(a - b), 1 - abs(a - b)) > 2e-4 for a, b in zip(et, ours_t)):
                    print("%s %s: %s %s -> ours %s %s, cctbx %s" % (label, axes, rot, t, ours_r, tn, e.as_xyz()))
                    bad += 1
    if bad or checked == 0:
        print("%d of %d positions differ" % (bad, checked))
        return 1
    print("%d positions in new settings equal cctbx's" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
