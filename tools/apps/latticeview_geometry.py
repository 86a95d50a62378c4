#!/usr/bin/python3
"""Truth table of latticeview's geometry: the crystal-to-Cartesian matrix of
random triclinic cells (gemmi UnitCell.orth.mat, x along a), rotation
matrices of random quaternions and of their products (scipy Rotation:
from_quat takes x, y, z, w; the product p r is Rp * Rr), and the element
symbols 1 to 86 (gemmi Element(z).name).

  /usr/bin/python3 tools/apps/latticeview_geometry.py > apps/latticeview/tests/data/geometry_oracle.txt
writes the table that the tests read; --check derives it again (fixed seed)
and compares it with the committed one (exit 77 without gemmi or scipy)."""
import math
import os
import random
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

try:
    import gemmi
    import numpy as np
    import scipy
    from scipy.spatial.transform import Rotation
except ImportError:
    print("gemmi, numpy or scipy not available")
    sys.exit(77)

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "latticeview", "tests",
                     "data", "geometry_oracle.txt")


def cells(rng, n):
    out = []
    while len(out) < n:
        a, b, c = (rng.uniform(2.0, 20.0) for _ in range(3))
        al, be, ga = (rng.uniform(40.0, 140.0) for _ in range(3))
        ca, cb, cg = (math.cos(math.radians(x)) for x in (al, be, ga))
        if 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg < 0.05:
            continue
        m = np.array(gemmi.UnitCell(a, b, c, al, be, ga).orth.mat)
        out.append("CELL " + " ".join("%.12g" % v for v in (a, b, c, al, be, ga)) + " | " +
                   " ".join("%.12g" % v for v in m.flatten()))
    return out


def quaternion(rng):
    q = [rng.gauss(0, 1) for _ in range(4)]  # w, x, y, z
    n = math.sqrt(sum(v * v for v in q))
    return [v / n for v in q]


def rotation(q):
    return Rotation.from_quat([q[1], q[2], q[3], q[0]])


def quaternions(rng, n):
    out = []
    for _ in range(n):
        q = quaternion(rng)
        out.append("QUAT " + " ".join("%.15g" % v for v in q) + " | " +
                   " ".join("%.15g" % v for v in rotation(q).as_matrix().flatten()))
    for _ in range(n):
        p, r = quaternion(rng), quaternion(rng)
        m = (rotation(p) * rotation(r)).as_matrix()
        out.append("PROD " + " ".join("%.15g" % v for v in p + r) + " | " +
                   " ".join("%.15g" % v for v in m.flatten()))
    return out


def table():
    rng = random.Random(97)
    lines = ["# latticeview geometry: CELL a b c al be ga | M row by row (gemmi); QUAT w x y z | R row by row;",
             "# PROD p(w x y z) r(w x y z) | R(p) R(r) row by row (scipy); ELEMENTS symbols 1..86 (gemmi)"]
    lines += cells(rng, 12)
    lines += quaternions(rng, 12)
    lines.append("ELEMENTS " + " ".join(gemmi.Element(z).name for z in range(1, 87)))
    return lines


def main():
    lines = table()
    if "--check" not in sys.argv:
        print("# gemmi %s, scipy %s" % (gemmi.__version__, scipy.__version__))
        print("\n".join(lines))
        return 0
    with open(TABLE) as f:
        committed = [l.rstrip("\n") for l in f if not l.startswith("#")]
    # numbers within 1e-12 relative: their last digits depend on the BLAS and the processor
    if text_difference("\n".join(committed), "\n".join(l for l in lines if not l.startswith("#")), rel=1e-12):
        print("FAIL: the committed table differs from the one derived now; regenerate it")
        return 1
    print(f"geometry: {len(lines) - 2} rows agree (gemmi, scipy, table)")
    return 0


sys.exit(main())
