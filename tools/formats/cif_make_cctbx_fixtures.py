#!/usr/bin/python3
# Writes small CIFs of random structures with cctbx's as_cif_simple, for the
# CIF structure reader's agreement test. cctbx writes DDLm tags
# ("_cell.length_a"); they are respelled in the CIF 1 form ("_cell_length_a")
# that the reader looks for. Run by hand from the repository root:
#   /usr/bin/python3 tools/formats/cif_make_cctbx_fixtures.py
# then tools/formats/cif_structure_expected.py (see its header).
import io
import random
import re
from cctbx.development import random_structure
from cctbx import sgtbx
from scitbx.array_family import flex

GROUPS = ["P -1", "P 1 21/c 1", "C 1 2/c 1", "F m -3 m", "R -3 :H", "P n m a",
          "P 4/n m m :2", "F d -3 m :1", "P 63/m m c", "I 41/a m d :2",
          "P 1", "P 21 21 21", "C m c m", "P 42/m n m", "I 4/m m m", "R -3 m :R",
          "P -3 m 1", "I a -3 d", "P m -3 m", "P n n n :2"]

random.seed(23)
flex.set_random_seed(23)
for i, g in enumerate(GROUPS):
    xs = random_structure.xray_structure(
        sgtbx.space_group_info(g), elements=["Si", "O", "O", "Fe"],
        use_u_aniso=(i % 2 == 0), random_u_iso=True, random_occupancy=True,
        min_distance=1.2)
    s = io.StringIO()
    xs.as_cif_simple(out=s)
    text = re.sub(r"^(\s*_[a-z_]+)\.", r"\1_", s.getvalue(), flags=re.M)
    with open("lib/formats/tests/data/cif/cctbx_%02d.cif" % i, "w") as f:
        f.write("# written by cctbx as_cif_simple (%s), tags respelled by\n" % g)
        f.write("# /usr/bin/python3 tools/formats/cif_make_cctbx_fixtures.py\n")
        f.write(text)
