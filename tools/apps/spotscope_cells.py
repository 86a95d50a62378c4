#!/usr/bin/python3
# Tilt series of electron-diffraction planes for the cell-search tests, with
# the expected cells from cctbx. Each series holds the planes of one crystal
# that all contain one reciprocal row r, as a TEM user measures them tilting
# about r: for each plane the moduli of its two basis vectors (r and the
# shortest vector completing a basis of the plane's lattice), their angle,
# and the tilt angle of the plane about r from the first plane (the plane's
# reference angle). The expectations are cctbx's Niggli cell, the Bravais
# class of sgtbx.lattice_symmetry.group(niggli, max_delta=3) and the volume
# of its conventional cell.
#   /usr/bin/python3 tools/apps/spotscope_cells.py --write   (the fixtures)
#   /usr/bin/python3 tools/apps/spotscope_cells.py --check   (they agree)
import itertools
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "apps", "spotscope", "tests", "data")

# name: cell, row r, d_min, number of planes.
SERIES = {
    "triclinic": ((5.1, 6.3, 7.2, 78.0, 83.0, 71.0), (1, 0, 0), 0.55, 7),
    "monoclinic": ((5.5, 7.1, 8.3, 90.0, 104.0, 90.0), (0, 1, 0), 0.6, 7),
    "monoclinic_c": ((11.8, 6.1, 7.4, 90.0, 108.0, 90.0), (0, 0, 1), 0.6, 7),
    "orthorhombic": ((4.9, 6.2, 8.4, 90.0, 90.0, 90.0), (0, 0, 1), 0.6, 7),
    "orthorhombic_c": ((5.0, 12.0, 7.0, 90.0, 90.0, 90.0), (0, 0, 1), 0.6, 7),
}
# Lattice points of the conventional cells (indices of the primitive planes
# are taken in the conventional cell: only the allowed h k l are nodes).
CENTRING = {"monoclinic_c": "C", "orthorhombic_c": "C"}


def allowed(h, centring):
    if centring == "C":
        return (h[0] + h[1]) % 2 == 0
    return True


def reciprocal_basis(cell):
    from cctbx import uctbx

    f = np.array(uctbx.unit_cell(cell).fractionalization_matrix()).reshape(3, 3)
    return f.T  # columns a*, b*, c* in Cartesian coordinates


def plane_basis(r, uvw, b, centring):
    """The shortest node q of the zone plane uvw that with r spans its nodes."""
    nodes = []
    for h in itertools.product(range(-4, 5), repeat=3):
        if h == (0, 0, 0) or np.dot(h, uvw) != 0 or not allowed(h, centring):
            continue
        if np.linalg.norm(np.cross(h, r)) == 0:
            continue
        nodes.append(np.array(h))
    # The plane's nodes form a 2-D lattice containing r; q completes a basis
    # when the area r x q is the smallest of all nodes.
    area = min(abs(np.linalg.norm(np.cross(b @ r, b @ h))) for h in nodes)
    best = None
    for h in nodes:
        if abs(np.linalg.norm(np.cross(b @ r, b @ h)) - area) > 1e-9 * area:
            continue
        if best is None or np.linalg.norm(b @ h) < np.linalg.norm(b @ best) - 1e-12:
            best = h
    return best


def series(name):
    cell, r, d_min, count = SERIES[name]
    centring = CENTRING.get(name, "P")
    r = np.array(r)
    b = reciprocal_basis(cell)
    zones = []
    for uvw in itertools.product(range(-2, 3), repeat=3):
        if uvw == (0, 0, 0) or np.dot(uvw, r) != 0 or math.gcd(*[abs(x) for x in uvw]) != 1:
            continue
        if any(np.array_equal(-np.array(uvw), z) for z in zones):
            continue
        zones.append(np.array(uvw))
    planes = []
    for uvw in zones:
        q = plane_basis(r, uvw, b, centring)
        planes.append((uvw, q))
    # The shortest q first; its zone (then the zone indices) breaks a tie,
    # so the first plane does not depend on rounding.
    planes.sort(key=lambda p: (round(float(np.linalg.norm(b @ p[1])), 9), tuple(p[0])))
    R = b @ r
    ex = R / np.linalg.norm(R)
    q1 = b @ planes[0][1]
    ey = q1 - np.dot(q1, ex) * ex
    ey /= np.linalg.norm(ey)
    ez = np.cross(ex, ey)
    rows = []
    for uvw, q in planes:
        Q = b @ q
        g = math.degrees(math.acos(np.dot(R, Q) / np.linalg.norm(R) / np.linalg.norm(Q)))
        a = math.degrees(math.atan2(np.dot(Q, ez), np.dot(Q, ey)))
        rows.append((np.linalg.norm(R), np.linalg.norm(Q), g, a, uvw, q))
    # Planes whose q are equally long (to 1e-9 A^-1; mirror images, whose
    # tilts are a and its supplement, computed lengths differing in the last
    # bits) are ordered explicitly: the tilt nearer the first plane first,
    # of a and -a the positive one. Sorting by the computed length alone let
    # the rounding decide which of a pair was kept at the cut.
    first = rows[0]
    rows = [first] + sorted(rows[1:], key=lambda t: (round(t[1], 9), round(abs(t[3]), 6), -round(t[3], 6)))
    rows = rows[:count]
    return cell, centring, d_min, rows, b, (ex, ey, ez)


def expectations(cell, centring):
    from cctbx import sgtbx, uctbx
    import cctbx.sgtbx.lattice_symmetry  # noqa: F401
    from cctbx.sgtbx import bravais_types

    uc = uctbx.unit_cell(cell)
    if centring != "P":
        # The primitive lattice of the centred cell.
        cb = sgtbx.space_group_info("C 1 2/m 1" if cell[4] != 90 else "C m m m").change_of_basis_op_to_primitive_setting()
        uc = uc.change_basis(cb)
    niggli = uc.niggli_cell()
    group = sgtbx.lattice_symmetry.group(niggli, max_delta=3)
    info = sgtbx.space_group_info(group=group)
    bravais = str(bravais_types.bravais_lattice(group=info.reference_setting().group()))
    conventional = niggli.change_basis(info.change_of_basis_op_to_reference_setting())
    return niggli.parameters(), bravais, conventional.volume(), conventional.parameters()


def fixture_text(name):
    cell, centring, d_min, rows, _, _ = series(name)
    niggli, bravais, volume, conventional = expectations(cell, centring)
    out = [
        "# Tilt series about one reciprocal row (tools/apps/spotscope_cells.py)",
        "# cell %s %s" % (" ".join("%.4f" % x for x in cell), centring),
        "d_min %.4f" % d_min,
        "niggli " + " ".join("%.6f" % x for x in niggli),
        "bravais " + bravais,
        "conventional_volume %.4f" % volume,
        "conventional " + " ".join("%.6f" % x for x in conventional),
    ]
    for u1, u2, g, a, uvw, q in rows:
        out.append("plane %.8f %.8f %.6f %.6f   # zone %s  q %s" % (u1, u2, g, a, list(uvw), list(q)))
    return "\n".join(out) + "\n"


def placed_nodes_are_lattice_points(name):
    """Places every node as the spot builder does and finds it a node of the cell."""
    cell, centring, d_min, rows, b, _ = series(name)
    binv = np.linalg.inv(b)
    rmax = 1.0 / d_min
    bad = 0
    # The builder's frame: x along r, the first plane in x-y; map back with
    # the frame of series().
    _, _, _, _, _, (ex, ey, ez) = series(name)
    frame = np.column_stack([ex, ey, ez])
    for u1, u2, g, a, _, _ in rows:
        gr, ar = math.radians(g), math.radians(a)
        rx = np.array([[1, 0, 0], [0, math.cos(ar), -math.sin(ar)], [0, math.sin(ar), math.cos(ar)]])
        m1, m2 = round(rmax / u1), round(rmax / u2)
        for u in range(-m1, m1 + 1):
            for v in range(-m2, m2 + 1):
                if u == 0 and v == 0:
                    continue
                p = np.array([u * u1 + v * u2 * math.cos(gr), v * u2 * math.sin(gr), 0.0])
                if p @ p > rmax * rmax:
                    continue
                h = binv @ (frame @ (rx @ p))
                if np.max(np.abs(h - np.round(h))) > 1e-5 or not allowed(np.round(h).astype(int), centring):
                    bad += 1
    return bad


def main():
    try:
        import cctbx  # noqa: F401
    except ImportError:
        print("cctbx is missing: skipped")
        return 77
    mode = sys.argv[1] if len(sys.argv) > 1 else "--check"
    failures = 0
    for name in SERIES:
        path = os.path.join(DATA, "cells_%s.txt" % name)
        text = fixture_text(name)
        if mode == "--write":
            with open(path, "w") as f:
                f.write(text)
            continue
        with open(path) as f:
            stored = f.read()
        # numbers within 1e-12 relative: their last digits depend on the BLAS and the processor
        problem = text_difference(stored, text, rel=1e-12)
        if problem:
            print("FAIL %s: the fixture differs from the series cctbx and numpy give: %s" % (path, problem))
            failures += 1
        bad = placed_nodes_are_lattice_points(name)
        if bad:
            print("FAIL %s: %d placed nodes are no lattice points" % (name, bad))
            failures += 1
    if failures:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
