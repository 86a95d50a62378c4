#!/usr/bin/python3
# Writes lib/crystal/tests/data/atoms_in_cell_orbits.txt: for a table of
# special and general positions in centred, trigonal (hexagonal and
# rhombohedral axes), cubic and origin-choice-1 centrosymmetric groups, the
# site multiplicity (sgtbx.site_symmetry(uc, sg, x).multiplicity()) and the
# orbit in the conventional cell (sgtbx.sym_equiv_sites(site_symmetry)
# .coordinates()), from cctbx.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/atoms_in_cell_oracle.py > lib/crystal/tests/data/atoms_in_cell_orbits.txt
import subprocess
from cctbx import sgtbx, uctbx

CUBIC = (10, 10, 10, 90, 90, 90)
HEX = (6, 6, 9, 90, 90, 120)
RHOMB = (6, 6, 6, 80, 80, 80)
MONO = (9, 8, 7, 90, 105, 90)
ORTHO = (7, 8, 9, 90, 90, 90)

# (symbol for Set_SpaceGroup, symbol for cctbx, cell, site)
CASES = [
    ("C 1 2/c 1", "C 1 2/c 1", MONO, (0.11, 0.23, 0.37)),      # 8f general
    ("C 1 2/c 1", "C 1 2/c 1", MONO, (0.0, 0.17, 0.25)),       # 4e on the 2-fold
    ("C 1 2/c 1", "C 1 2/c 1", MONO, (0.25, 0.25, 0.0)),       # 4c, -1 through a centring
    ("C 1 2/c 1", "C 1 2/c 1", MONO, (0.0, 0.0, 0.0)),         # 4a
    ("I a -3 d", "I a -3 d", CUBIC, (0.0, 0.0, 0.0)),          # 16a
    ("I a -3 d", "I a -3 d", CUBIC, (0.125, 0.0, 0.25)),       # 24c
    ("I a -3 d", "I a -3 d", CUBIC, (0.03, 0.11, 0.19)),       # 96h general
    ("F m -3 m", "F m -3 m", CUBIC, (0.0, 0.0, 0.0)),          # 4a
    ("F m -3 m", "F m -3 m", CUBIC, (0.25, 0.25, 0.25)),       # 8c
    ("F m -3 m", "F m -3 m", CUBIC, (0.23, 0.0, 0.0)),         # 24e
    ("F m -3 m", "F m -3 m", CUBIC, (0.05, 0.13, 0.31)),       # 192l general
    ("R -3 m", "R -3 m :H", HEX, (0.0, 0.0, 0.0)),             # 3a
    ("R -3 m", "R -3 m :H", HEX, (0.0, 0.0, 0.3)),             # 6c
    ("R -3 m", "R -3 m :H", HEX, (0.1, 0.9, 0.25)),            # 18h (x, -x, z)
    ("R -3 m", "R -3 m :H", HEX, (0.07, 0.19, 0.41)),          # 36i general
    ("P 31 2 1", "P 31 2 1", HEX, (0.41, 0.0, 1.0 / 3.0)),     # 3a
    ("P 31 2 1", "P 31 2 1", HEX, (0.12, 0.34, 0.56)),         # 6c general
    ("P 63/m m c", "P 63/m m c", HEX, (1.0 / 3.0, 2.0 / 3.0, 0.25)),  # 2c
    ("P 63/m m c", "P 63/m m c", HEX, (0.17, 0.34, 0.25)),     # 6h
    ("P 63/m m c", "P 63/m m c", HEX, (0.09, 0.21, 0.03)),     # 24l general
    ("R -3 m:R", "R -3 m :R", RHOMB, (0.0, 0.0, 0.0)),         # 1a
    ("R -3 m:R", "R -3 m :R", RHOMB, (0.3, 0.3, 0.3)),         # 2c
    ("R -3 m:R", "R -3 m :R", RHOMB, (0.2, 0.2, 0.7)),         # 6h (x, x, z)
    ("R -3 m:R", "R -3 m :R", RHOMB, (0.1, 0.25, 0.6)),        # 12i general
    ("R 3:R", "R 3 :R", RHOMB, (0.15, 0.15, 0.15)),            # 1a
    ("R 3:R", "R 3 :R", RHOMB, (0.1, 0.25, 0.6)),              # 3b general
    ("P 21 3", "P 21 3", CUBIC, (0.1, 0.1, 0.1)),              # 4a
    ("P 21 3", "P 21 3", CUBIC, (0.1, 0.2, 0.3)),              # 12b general
    ("P n n n:1", "P n n n :1", ORTHO, (0.0, 0.0, 0.0)),       # 2a 222
    ("P n n n:1", "P n n n :1", ORTHO, (0.25, 0.25, 0.25)),    # 4c, the centre -1
    ("P n n n:1", "P n n n :1", ORTHO, (0.0, 0.0, 0.3)),       # 4g
    ("P n n n:1", "P n n n :1", ORTHO, (0.1, 0.2, 0.3)),       # 8m general
    ("F d -3 m:1", "F d -3 m :1", CUBIC, (0.0, 0.0, 0.0)),     # 8a
    ("F d -3 m:1", "F d -3 m :1", CUBIC, (0.125, 0.125, 0.125)),  # 16c, the centre -3m
    ("F d -3 m:1", "F d -3 m :1", CUBIC, (0.3, 0.3, 0.3)),     # 32e
    ("F d -3 m:1", "F d -3 m :1", CUBIC, (0.05, 0.13, 0.31)),  # 192i general
]


def fmt(xs):
    return " ".join("%.10g" % x for x in xs)


version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "python3-cctbx"],
                         capture_output=True, text=True).stdout.strip() or "(unknown)"
print("# cctbx (python3-cctbx %s); command: /usr/bin/python3 tools/crystal/atoms_in_cell_oracle.py" % version)
print("# site <symbol> | x y z | multiplicity | order_z n_ltr | orbit coordinates (conventional cell, 3 per position)")
for ours, theirs, cell, x in CASES:
    info = sgtbx.space_group_info(theirs)
    sg = info.group()
    uc = uctbx.unit_cell(cell)
    # A small snapping distance: general sites stay where they are, and the
    # special ones must already be exact.
    ss = sgtbx.site_symmetry(uc, sg, x, min_distance_sym_equiv=0.01)
    exact = ss.exact_site()
    assert max(abs(a - b) for a, b in zip(exact, x)) < 1e-9, (ours, x, exact)
    orbit = sgtbx.sym_equiv_sites(ss).coordinates()
    assert len(orbit) == ss.multiplicity()
    flat = [c for site in orbit for c in site]
    print("site %s | %s | %d | %d %d | %s" % (ours, fmt(x), ss.multiplicity(), sg.order_z(), sg.n_ltr(), fmt(flat)))
