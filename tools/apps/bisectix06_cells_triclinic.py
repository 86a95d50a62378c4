#!/usr/bin/python3
# The triclinic cases of the bisectix06 cell checks: the line lists of a P-1
# cell (cctbx, through bisectix06_lines.py) with and without a zero shift of
# +-0.04 deg, and their truth rows (true cell, Niggli cell, system of the
# highest metric symmetry, through bisectix06_cells.py). Run by hand from the
# top of the tree:
#   /usr/bin/python3 tools/apps/bisectix06_cells_triclinic.py
# It writes apps/bisectix06/tests/data/p1*.bsx and cells_triclinic.txt
# (p1_few.bsx: seven lines, too few for the triclinic search).
import contextlib
import io
import os
import runpy
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = "apps/bisectix06/tests/data"
CELL = "5.12,6.37,7.48,82.3,76.8,86.1"
# case -> (zero shift on the lines, zero search, zero refinement, systems JC JT JH JO JM JTR, lines)
CASES = {
    "p1": (0.0, 0, 0, "0 0 0 0 0 1", 25),
    "p1_zp": (0.04, 1, 1, "0 0 0 0 0 1", 25),
    "p1_zm": (-0.04, 1, 1, "0 0 0 0 0 1", 25),
    # every search of the sequence down to orthorhombic before the triclinic one
    "p1_all": (0.0, 0, 0, "1 1 1 1 0 1", 25),
}
# Too few lines for the triclinic search (no truth row: the search is skipped).
FEW = {"p1_few": (0.0, 0, 0, "0 0 0 1 0 1", 7)}


def run_script(name, argv):
    """Runs a sibling script with argv; returns what it printed."""
    out = io.StringIO()
    saved = sys.argv
    sys.argv = [os.path.join("tools/apps", name)] + argv
    try:
        with contextlib.redirect_stdout(out):
            runpy.run_path(os.path.relpath(os.path.join(HERE, name)), run_name="__main__")
    finally:
        sys.argv = saved
    return out.getvalue()


def main():
    truth = []
    for case, (zero, search, refine, systems, lines) in list(CASES.items()) + list(FEW.items()):
        run_script("bisectix06_lines.py",
                   ["--cell", CELL, "--sg", "P -1", "--title", "P-1 cell, lines %+.2f deg" % zero,
                    "--source", "a synthetic triclinic cell", "--systems", systems, "--amax", "15", "--lines", "%d" % lines,
                    "--zero", "%g" % zero, "--zero-search", "%d" % search, "--zero-refinement", "%d" % refine,
                    "--out", os.path.join(DATA, case + ".bsx")])
        if case in CASES:
            truth.append("%s=%s=%g" % (case, CELL, zero))
    rows = run_script("bisectix06_cells.py", truth)
    with open(os.path.join(DATA, "cells_triclinic.txt"), "w") as f:
        f.write("# bisectix06 triclinic cells, compared through the Niggli cell\n")
        f.write("# /usr/bin/python3 tools/apps/bisectix06_cells_triclinic.py\n")
        f.write(rows)


main()
