#!/usr/bin/python3
# Truth rows for the bisectix06 cell checks: per case the true cell, its Niggli
# cell and the crystal system of its highest metric symmetry from cctbx
# (sgtbx.lattice_symmetry.metric_subgroups), and the zero shift put on the
# lines (the program should find the opposite shift). Run by hand:
#   /usr/bin/python3 tools/apps/bisectix06_cells.py CASE=a,b,c,al,be,ga=ZERO ... \
#       > apps/bisectix06/tests/data/cells.txt
import sys

import cctbx
from cctbx import crystal, sgtbx, uctbx
import cctbx.sgtbx.lattice_symmetry

WORDS = {"Cubic": "Cubic", "Tetragonal": "Tetrag.", "Hexagonal": "Hexag.", "Trigonal": "Hexag.",
         "Orthorhombic": "Orthorh.", "Monoclinic": "Monocl.", "Triclinic": "Tricl."}

print("# bisectix06 cells: case system a b c alpha beta gamma niggli(6) line_zero")
print("# /usr/bin/python3 tools/apps/bisectix06_cells.py " + " ".join(sys.argv[1:]))
print("# cctbx %s (sgtbx.lattice_symmetry.metric_subgroups, uctbx.niggli_cell)"
      % getattr(cctbx, "__version__", "python3-cctbx"))
for arg in sys.argv[1:]:
    case, cell, zero = arg.split("=")
    uc = uctbx.unit_cell(tuple(float(x) for x in cell.split(",")))
    cs = crystal.symmetry(unit_cell=uc, space_group_symbol="P 1")
    top = sgtbx.lattice_symmetry.metric_subgroups(cs, max_delta=0.1).result_groups[0]
    system = top["ref_subsym"].space_group().crystal_system()
    nig = uc.niggli_cell().parameters()
    print("%s %s %s %s %s" % (case, WORDS[system], " ".join("%.5f" % x for x in uc.parameters()),
                              " ".join("%.5f" % x for x in nig), zero))
