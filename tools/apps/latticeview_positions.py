#!/usr/bin/python3
"""Truth table of latticeview's atom positions: for fixtures on general and
special positions (the origin included) in P-1, P21/c, Pm-3m, Fm-3m, R-3m
(hexagonal axes) and P63/mmc, the images of gemmi's operations (centring
included) reduced mod 1 and freed of duplicates mod 1, checked against
cctbx's site-symmetry multiplicity.

  /usr/bin/python3 tools/apps/latticeview_positions.py > apps/latticeview/tests/data/positions_oracle.txt
writes the table that the positions tests read; with --check it derives
the table again and compares it with the committed one (exit 77 without
gemmi or cctbx)."""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

try:
    import gemmi
    import cctbx
    from cctbx import crystal
except ImportError:
    print("gemmi or cctbx not available")
    sys.exit(77)

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "latticeview", "tests",
                     "data", "positions_oracle.txt")

# (the symbol latticeview is given, gemmi's and cctbx's symbol, a cell, sites)
GENERAL = (0.1234, 0.2345, 0.3456)
CASES = [
    ("P -1", "P -1", (5.1, 6.2, 7.3, 81, 95, 103), [GENERAL, (0, 0, 0), (0.5, 0.5, 0.5), (0.5, 0, 0.5)]),
    ("P 21/c", "P 1 21/c 1", (5.1, 6.2, 7.3, 90, 103, 90), [GENERAL, (0, 0, 0), (0.5, 0, 0.5), (0, 0.5, 0)]),
    ("P m -3 m", "P m -3 m", (4.0,) * 3 + (90,) * 3,
     [GENERAL, (0, 0, 0), (0.5, 0.5, 0.5), (0, 0.5, 0.5), (0.2, 0.2, 0.2), (0.3, 0, 0), (1.0, -1.0, 2.0)]),
    ("F m -3 m", "F m -3 m", (5.64,) * 3 + (90,) * 3,
     [GENERAL, (0, 0, 0), (0.5, 0.5, 0.5), (0.25, 0.25, 0.25), (0.2, 0.2, 0.2), (0, 0.25, 0.25)]),
    ("R -3 m", "R -3 m:H", (4.9, 4.9, 12.8, 90, 90, 120),
     [GENERAL, (0, 0, 0), (0, 0, 0.5), (0, 0, 0.3), (0.5, 0, 0), (0.1, -0.1, 0.25)]),
    ("P 63/m m c", "P 63/m m c", (3.2, 3.2, 5.2, 90, 90, 120),
     [GENERAL, (0, 0, 0), (1 / 3, 2 / 3, 0.25), (1 / 3, 2 / 3, 0.0625), (0, 0, 0.25), (0.5, 0, 0)]),
]


def cctbx_version():
    try:
        from importlib.metadata import version
        return version("cctbx")
    except Exception:
        return getattr(cctbx, "__version__", "unknown")


def reduce(v):
    r = v - int(v // 1)
    return 0.0 if r >= 1.0 else r


def periodic(p, q):
    return sum(abs((a - b) - round(a - b)) for a, b in zip(p, q))


def orbit(symbol, site):
    kept = []
    for op in gemmi.SpaceGroup(symbol).operations():
        q = [reduce(v) for v in op.apply_to_xyz(list(site))]
        if all(periodic(q, k) > 1e-6 for k in kept):
            kept.append(q)
    return kept


def table():
    lines = ["# latticeview positions: symbol | site | multiplicity, then the positions mod 1 (gemmi, cctbx)"]
    bad = []
    for ours, theirs, cell, sites in CASES:
        # The distance under which cctbx merges images (0.5 A by default) kept
        # well below the fixtures' nearest distinct images.
        sps = crystal.symmetry(unit_cell=cell, space_group_symbol=theirs).special_position_settings(
            min_distance_sym_equiv=0.01)
        for site in sites:
            images = orbit(theirs, site)
            m = sps.site_symmetry(tuple(reduce(v) for v in site)).multiplicity()
            if m != len(images):
                bad.append(f"{theirs} {site}: gemmi gives {len(images)} images, cctbx multiplicity {m}")
            lines.append("CASE %s | %.10f %.10f %.10f | %d" % ((ours,) + tuple(site) + (m,)))
            lines.extend("%.10f %.10f %.10f" % tuple(q) for q in images)
    return lines, bad


def main():
    lines, bad = table()
    for b in bad:
        print("FAIL:", b, file=sys.stderr)
    if "--check" not in sys.argv:
        print("# gemmi %s, cctbx %s" % (gemmi.__version__, cctbx_version()))
        print("\n".join(lines))
        return 1 if bad else 0
    with open(TABLE) as f:
        committed = [l.rstrip("\n") for l in f if not l.startswith("#")]
    # numbers within 1e-12 relative: their last digits depend on the BLAS and the processor
    if text_difference("\n".join(committed), "\n".join(l for l in lines if not l.startswith("#")), rel=1e-12):
        print("FAIL: the committed table differs from the one derived now; regenerate it")
        return 1
    print(f"positions: {sum(1 for l in lines if l.startswith('CASE'))} sites agree (gemmi, cctbx, table)")
    return 1 if bad else 0


sys.exit(main())
