#!/usr/bin/python3
"""Truth table of spotscope's display-table builders, from cctbx:

  CELL a b c al be ga | a*^2 b*^2 c*^2 a*.b* a*.c* b*.c* | a* b* c* al* be* ga*
      the reciprocal metric (uctbx.unit_cell.reciprocal_metrical_matrix) and
      the reciprocal parameters of random triclinic cells (fixed seed), of the
      cell (5, 6, 7, 70, 80, 60) whose third axis lies below the plane of the
      first two in the view frame (c23 < c12 c13), and of two others;
  NODES n d_min           the lattice nodes of cell n (0-based, in CELL order)
  NODE h k l d            within d_min follow, each with uctbx's d(hkl); d_min
                          is chosen so that no node lies within 1e-4 of it;
  GROUP hall | h k l ...  the reflections of the sphere h^2 + k^2 + l^2 <= 25
                          that sgtbx.space_group.is_sys_absent marks absent.

  /usr/bin/python3 tools/apps/spotscope_geometry.py > apps/spotscope/tests/data/builders_geometry_oracle.txt
writes the table that the builders' tests read; --check derives it again and
compares it with the committed one (exit 77 without cctbx)."""
import math
import os
import random
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

try:
    import cctbx
    from cctbx import sgtbx, uctbx
except ImportError:
    print("cctbx not available")
    sys.exit(77)

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "spotscope", "tests",
                     "data", "builders_geometry_oracle.txt")

GROUPS = ["-P 2ybc", "-C 2yc", "-P 2ac 2n", "-P 4ac 2b", "-I 4bd 2c 3", "-F 4vw 2vw 3", "-R 3 2\"c", "P 61"]


def random_cells(rng, n):
    out = []
    while len(out) < n:
        p = [rng.uniform(3.0, 15.0) for _ in range(3)] + [rng.uniform(55.0, 125.0) for _ in range(3)]
        ca, cb, cg = (math.cos(math.radians(x)) for x in p[3:])
        if 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg < 0.1:
            continue
        out.append(tuple(round(x, 3) for x in p))
    return out


def cell_line(p):
    uc = uctbx.unit_cell(p)
    g = uc.reciprocal_metrical_matrix()
    r = uc.reciprocal_parameters()
    return ("CELL " + " ".join("%.12g" % v for v in p) + " | " + " ".join("%.12g" % v for v in g) + " | " +
            " ".join("%.12g" % v for v in r))


def nodes(p, d_min):
    uc = uctbx.unit_cell(p)
    r = uc.reciprocal_parameters()
    lim = [int(1.0 / (d_min * r[i])) + 2 for i in range(3)]
    rows = []
    for h in range(-lim[0], lim[0] + 1):
        for k in range(-lim[1], lim[1] + 1):
            for l in range(-lim[2], lim[2] + 1):
                if (h, k, l) == (0, 0, 0):
                    continue
                d = uc.d((h, k, l))
                if abs(d - d_min) < 1e-4 * d_min:
                    raise SystemExit("a node lies on the resolution limit; choose another d_min")
                if d >= d_min:
                    rows.append("NODE %d %d %d %.12g" % (h, k, l, d))
    return rows


def absences():
    out = []
    sphere = [(h, k, l) for h in range(-5, 6) for k in range(-5, 6) for l in range(-5, 6)
              if 0 < h * h + k * k + l * l <= 25]
    for hall in GROUPS:
        g = sgtbx.space_group(hall)
        absent = [hkl for hkl in sphere if g.is_sys_absent(hkl)]
        out.append("GROUP " + hall + " | " + " ".join("%d %d %d" % hkl for hkl in absent))
    return out


def table():
    rng = random.Random(2899)
    cells = random_cells(rng, 10) + [(5, 6, 7, 70, 80, 60), (4.5, 7.25, 9.5, 90, 104.3, 90), (5, 5, 5, 90, 90, 90)]
    lines = ["# spotscope builders: CELL a b c al be ga | reciprocal metric (a*^2 b*^2 c*^2 a*b* a*c* b*c*) |",
             "# reciprocal parameters (uctbx); NODES cell d_min then NODE h k l d (uctbx d); GROUP hall | absent hkl"]
    lines += [cell_line(p) for p in cells]
    for n, d_min in ((10, 1.3), (11, 1.7)):
        lines.append("NODES %d %.12g" % (n, d_min))
        lines += nodes(cells[n], d_min)
    lines += absences()
    return lines


def main():
    lines = table()
    if "--check" not in sys.argv:
        print("# cctbx %s" % getattr(cctbx, "__version__", "(version unknown)"))
        print("\n".join(lines))
        return 0
    with open(TABLE) as f:
        committed = [l.rstrip("\n") for l in f if not l.startswith("#")]
    # numbers within 1e-12 relative: their last digits depend on the BLAS and the processor
    if text_difference("\n".join(committed), "\n".join(l for l in lines if not l.startswith("#")), rel=1e-12):
        print("FAIL: the committed table differs from the one derived now; regenerate it")
        return 1
    print(f"geometry: {len(lines) - 2} rows agree (cctbx, table)")
    return 0


sys.exit(main())
