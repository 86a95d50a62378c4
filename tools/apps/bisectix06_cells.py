#!/usr/bin/python3
# Truth rows for the bisectix06 cell checks: per case the true cell, its Niggli
# cell and the crystal system of its highest metric symmetry from cctbx
# (sgtbx.lattice_symmetry.metric_subgroups), and the zero shift put on the
# lines (the program should find the opposite shift). Run by hand; without
# arguments it writes the rows of CASES (the committed file):
#   /usr/bin/python3 tools/apps/bisectix06_cells.py [CASE=a,b,c,al,be,ga=ZERO ...] \
#       > apps/bisectix06/tests/data/cells.txt
# The line lists of the cases are written by tools/apps/bisectix06_lines.py
# (the command is in each .bsx file's header).
import sys

import cctbx
from cctbx import crystal, sgtbx, uctbx
import cctbx.sgtbx.lattice_symmetry

WORDS = {"Cubic": "Cubic", "Tetragonal": "Tetrag.", "Hexagonal": "Hexag.", "Trigonal": "Hexag.",
         "Orthorhombic": "Orthorh.", "Monoclinic": "Monocl.", "Triclinic": "Tricl."}

RUTILE, ZNO, PNMA = "4.5937,4.5937,2.9587,90,90,90", "3.24982,3.24982,5.20661,90,90,120", "7.9671,5.7404,4.9614,90,90,90"
P21C_105, P21C_120 = "7.80,6.10,5.60,90,105,90", "9.20,5.70,6.40,90,120,90"
CASES = ["rutile=%s=0" % RUTILE, "zno=%s=0" % ZNO, "rutile_zp=%s=0.04" % RUTILE, "zno_zm=%s=-0.04" % ZNO,
         "pnma=%s=0" % PNMA, "pnma_zp=%s=0.04" % PNMA, "pnma_zm=%s=-0.04" % PNMA,
         "p21c_105=%s=0" % P21C_105, "p21c_105_zp=%s=0.04" % P21C_105, "p21c_105_zm=%s=-0.04" % P21C_105,
         "p21c_105_ext=%s=0" % P21C_105,
         "p21c_120=%s=0" % P21C_120, "p21c_120_zm=%s=-0.04" % P21C_120, "p21c_120_zp=%s=0.04" % P21C_120]


def system_word(uc):
    """The listing word of the highest metric symmetry of a cell."""
    cs = crystal.symmetry(unit_cell=uc, space_group_symbol="P 1")
    top = sgtbx.lattice_symmetry.metric_subgroups(cs, max_delta=0.1).result_groups[0]
    return WORDS[top["ref_subsym"].space_group().crystal_system()]


def truth_row(arg):
    """One row "case word cell(6) niggli(6) zero" from CASE=a,b,c,al,be,ga=ZERO."""
    case, cell, zero = arg.split("=")
    uc = uctbx.unit_cell(tuple(float(x) for x in cell.split(",")))
    nig = uc.niggli_cell().parameters()
    return "%s %s %s %s %s" % (case, system_word(uc), " ".join("%.5f" % x for x in uc.parameters()),
                               " ".join("%.5f" % x for x in nig), zero)


def main(args):
    print("# bisectix06 cells: case system a b c alpha beta gamma niggli(6) line_zero")
    print("# /usr/bin/python3 tools/apps/bisectix06_cells.py " + " ".join(args))
    print("# cctbx %s (sgtbx.lattice_symmetry.metric_subgroups, uctbx.niggli_cell)"
          % getattr(cctbx, "__version__", "python3-cctbx"))
    for arg in args:
        print(truth_row(arg))


if __name__ == "__main__":
    main(sys.argv[1:] or CASES)
