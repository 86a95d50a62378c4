#!/usr/bin/python3
"""Derives the setting table's columns that the source document gives by rules only.

Run by hand with Debian's /usr/bin/python3 (python3-cctbx, python3-spglib):

    /usr/bin/python3 tools/spacegroup_tables/derive_setting_table.py [--search DIR]

Writes
- lib/symmetry/tests/data/setting_groups.txt: for every row, every operator
  (centring translations included, conventional cell) of the group that cctbx
  builds from the row's Hall symbol;
- tools/spacegroup_tables/derived/setting_columns.tsv: Laue index, point-group
  index, asymmetric-unit box (24ths) and setting code of every row.

Sources: the row keys (number, HM and Hall symbol) of the source document;
setting codes of the 530 settings of International Tables Volume B from
spglib's get_spacegroup_type(hall_number), whose Hall text must equal the
row's; the 82 extra rows by the table's own rules; Laue class and point group
from the rotation matrices; boxes derived and accepted only when every point
of the cell has an image in the box.
"""
import argparse
import importlib.metadata as md
import os
import subprocess
import sys
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import make_setting_table as mst  # noqa: E402
import source  # noqa: E402

GROUPS_OUT = os.path.join(ROOT, "lib", "symmetry", "tests", "data", "setting_groups.txt")
COLUMNS_OUT = os.path.join(HERE, "derived", "setting_columns.tsv")


def debian_version(package):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def lib_version(name, package):
    try:
        v = md.version(name)
    except md.PackageNotFoundError:
        v = "unknown"
    return f"{v} (Debian {package} {debian_version(package)})"


def op_text(op):
    """Triplet of a cctbx rt_mx with translations reduced into [0, 1)."""
    return str(op.mod_positive())


def cctbx_groups(keys):
    from cctbx import sgtbx
    groups = []
    for i, (_fam, number, _hm, hall) in enumerate(keys, start=1):
        g = sgtbx.space_group(hall)
        n = g.type().number()
        if n != number:
            raise SystemExit(f"row {i}: cctbx builds number {n} from {hall!r}, the row has {number}")
        groups.append(g)
    return groups


def write_groups(keys, groups):
    lines = [
        "# Every operator (centring translations included, conventional cell) of the group of each",
        "# setting-table row's Hall symbol.",
        "# Written by: /usr/bin/python3 tools/spacegroup_tables/derive_setting_table.py",
        f"# Library: cctbx {lib_version('cctbx', 'python3-cctbx')} "
        "(sgtbx.space_group(<Hall symbol>).all_ops(), each op.mod_positive())",
        "# Columns: row<TAB><number> <HM symbol> | <Hall symbol><TAB>operators separated by ';'.",
    ]
    for i, ((_fam, number, hm, hall), g) in enumerate(zip(keys, groups), start=1):
        ops = [op_text(op) for op in g.all_ops()]
        for t in ops:
            for part in t.replace("+", " ").replace("-", " ").replace(",", " ").split():
                if "/" in part and 24 % int(part.split("/")[1]) != 0:
                    raise SystemExit(f"row {i}: translation {part} not in 24ths")
        lines.append(f"{i}\t{number} {hm} | {hall}\t{';'.join(ops)}")
    with open(GROUPS_OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


# ---------------------------------------------------------------- setting codes

TRICLINIC_EXTRA = set(range(2, 8)) | set(range(9, 15))
MONOCLINIC_EXTRA_CELLS = {"B 1 21/M 1", "F 1 2/M 1", "C 1 1 2/A", "B 1 21/C 1"}
ORTHO_EXTRA = {"P M N B:1", "P B N M:1", "P M C N:1", "B M M B:1", "C C M B:1", "I C M A:1"}
TETRA_EXTRA = {"C 4 2 21", "C -4 B 2", "F -4 D 2", "F 4/M M M"}
CUBIC_NO_BAR = {"P M 3", "P N 3", "F M 3", "F D 3", "I M 3", "P A 3", "I A 3", "P M 3 M",
                "P N 3 N", "P M 3 N", "P N 3 M", "F M 3 M", "F M 3 C", "F D 3 M", "F D 3 C",
                "I M 3 M", "I A 3 D"}
REPEATED_ROW = {113: 111}
CELL_CHOICE_NUMBERS = {5, 7, 8, 9, 12, 13, 14, 15}


def is_short_monoclinic(i, hm):
    return 15 <= i <= 162 and len(hm.split()) == 2


def extra_kind(i, hm):
    """Why row i is not one of Volume B's 530 settings, or None."""
    if i in TRICLINIC_EXTRA:
        return "triclinic"
    if is_short_monoclinic(i, hm):
        return "short"
    if i in REPEATED_ROW:
        return "repeat"
    if hm in MONOCLINIC_EXTRA_CELLS:
        return "cell"
    if hm in ORTHO_EXTRA or hm in TETRA_EXTRA:
        return "blank"
    if hm in CUBIC_NO_BAR:
        return "nobar"
    return None


def setting_codes(keys):
    import spglib
    codes = [None] * len(keys)
    h = 0
    for i, (_fam, number, hm, hall) in enumerate(keys, start=1):
        kind = extra_kind(i, hm)
        if kind is None:
            h += 1
            t = spglib.get_spacegroup_type(h)
            if t["hall_symbol"] != hall or t["number"] != number:
                raise SystemExit(f"row {i}: spglib hall_number {h} is {t['hall_symbol']!r} "
                                 f"({t['number']}), the row has {hall!r} ({number})")
            codes[i - 1] = t["choice"]
        elif kind in ("triclinic", "blank"):
            codes[i - 1] = ""
        elif kind in ("short", "nobar"):
            codes[i - 1] = codes[i - 2]  # equals the row before it
        elif kind == "repeat":
            codes[i - 1] = codes[REPEATED_ROW[i] - 1]
        elif kind == "cell":
            # unique axis from the full symbol, cell choice 1 where the number has cell choices
            parts = hm.split()[1:]
            axis = "abc"[[j for j, p in enumerate(parts) if p != "1"][0]]
            codes[i - 1] = axis + ("1" if number in CELL_CHOICE_NUMBERS else "")
    if h != 530:
        raise SystemExit(f"{h} Volume B settings, expected 530")
    return codes


# ------------------------------------------------------- Laue class and point group

def axis_of(r):
    """Integer direction fixed by the proper rotation r (3x3 nested tuples), or None."""
    import numpy as np
    m = np.array(r, dtype=float) - np.eye(3)
    _u, s, vt = np.linalg.svd(m)
    v = vt[-1]
    if s[-1] > 1e-9 or (len(s) > 1 and s[-2] < 1e-9):
        return None
    v = v / v[np.argmax(np.abs(v))]
    for scale in (1, 2, 3):
        w = v * scale
        if np.allclose(w, np.round(w), atol=1e-9):
            w = tuple(int(round(c)) for c in w)
            # a sign convention: first non-zero component positive
            if next(c for c in w if c != 0) < 0:
                w = tuple(-c for c in w)
            return w
    return None


def twofold_directions(g):
    """(axes of proper twofold rotations, normals of mirrors) as sets of directions."""
    proper, mirror = set(), set()
    for s in g.smx():
        r = list(s.r().num())
        r = (r[0:3], r[3:6], r[6:9])
        det = s.r().determinant()
        tr = r[0][0] + r[1][1] + r[2][2]
        if det == 1 and tr == -1:
            proper.add(axis_of(r))
        elif det == -1 and tr == 1:
            mirror.add(axis_of(tuple(tuple(-c for c in row) for row in r)))
    return proper, mirror


A, B, C, AB = (1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0)

PG_INDEX = {"1": 1, "-1": 2, "2": 3, "m": 4, "2/m": 5, "222": 6, "mmm": 10, "4": 11, "-4": 12,
            "4/m": 13, "422": 14, "4mm": 15, "4/mmm": 18, "3": 19, "-3": 20, "6": 27, "-6": 28,
            "6/m": 29, "622": 30, "6mm": 31, "6/mmm": 34, "23": 35, "m-3": 36, "432": 37,
            "-43m": 38, "m-3m": 39}
LAUE_OF_PG = {"1": 1, "-1": 1, "2": 2, "m": 2, "2/m": 2, "222": 3, "mm2": 3, "mmm": 3,
              "4": 4, "-4": 4, "4/m": 4, "422": 5, "4mm": 5, "-42m": 5, "4/mmm": 5,
              "6": 11, "-6": 11, "6/m": 11, "622": 12, "6mm": 12, "-62m": 12, "6/mmm": 12,
              "23": 13, "m-3": 13, "432": 14, "-43m": 14, "m-3m": 14}
POINT_GROUP_EXCEPTIONS = {457: 17, 463: 16}  # the number's first row's point group


def laue_and_point_group(i, g, code):
    pg = g.point_group_type()  # cctbx names the -6m2 class "-62m"
    proper, mirror = twofold_directions(g)
    along = proper | mirror
    if pg == "mm2":
        return 3, {C: 7, B: 8, A: 9}[next(iter(proper))]
    if pg == "-42m":
        return 5, 16 if A in proper and B in proper else 17
    if pg in ("-62m", "-6m2"):
        return 12, 32 if A in proper else 33
    if pg in ("3", "-3", "32", "3m", "-3m"):
        if code == "R":
            laue = 6 if pg in ("3", "-3") else 7
            return laue, {"3": 19, "-3": 20, "32": 21, "3m": 22, "-3m": 23}[pg]
        if pg in ("3", "-3"):
            return 8, PG_INDEX[pg]
        if A in along or B in along or AB in along:
            return 9, {"32": 21, "3m": 22, "-3m": 23}[pg]
        return 10, {"32": 24, "3m": 25, "-3m": 26}[pg]
    return LAUE_OF_PG[pg], PG_INDEX[pg]


# ------------------------------------------------------------------------ boxes

GRID = 48  # exact coverage check on the points k/48 of the cell
RANDOM_POINTS = 4000
RANDOM_DEN = 48 << 14
WHOLE_CELL = (0, 0, 0, 24, 24, 24)


def op_arrays(g):
    """Rotations (n,3,3) and translations in 48ths (n,3) of every operator of g."""
    import numpy as np
    rs, ts = [], []
    for op in g.all_ops():
        r = list(op.r().num())
        t = op.t()
        den = t.den()
        if 48 % den:
            raise SystemExit(f"translation denominator {den}")
        rs.append(np.array(r).reshape(3, 3))
        ts.append(np.array(t.num()) * (48 // den))
    return np.array(rs), np.array(ts)


def covers(ops, box, points, den):
    """True when every point (integers over den) has an image in the closed box (24ths)."""
    import numpy as np
    rs, ts = ops
    lo = np.array(box[:3]) * (den // 24)
    hi = np.array(box[3:]) * (den // 24)
    todo = points
    for r, t in zip(rs, ts):
        q = todo @ r.T + t * (den // 48)
        # an integer shift n with lo <= q + den n <= hi exists per component
        ok = ((hi - q) // den >= -((q - lo) // den)).all(axis=1)
        todo = todo[~ok]
        if len(todo) == 0:
            return True
    return False


def random_points(rng):
    import numpy as np
    # random points as integers over RANDOM_DEN: exact arithmetic
    return rng.integers(0, RANDOM_DEN, size=(RANDOM_POINTS, 3), dtype=np.int64)


def grid_points():
    import numpy as np
    k = np.arange(GRID, dtype=np.int64)
    return np.stack(np.meshgrid(k, k, k, indexing="ij"), axis=-1).reshape(-1, 3)


def box_24(lo, hi):
    """Box (24ths) of rational bounds, rounded outwards; the rounding keeps coverage."""
    import math
    out = [math.floor(Fraction(v) * 24) for v in lo] + [math.ceil(Fraction(v) * 24) for v in hi]
    return tuple(out)


def volume(box):
    return (box[3] - box[0]) * (box[4] - box[1]) * (box[5] - box[2])


def transformed_box(box, cb):
    """Bounding box of the corners of box (24ths) under the change of basis cb (cctbx)."""
    from itertools import product
    c = cb.c()
    r = [Fraction(str(v)) for v in c.r().as_rational()]
    t = [Fraction(str(v)) for v in c.t().as_rational()]
    corners = []
    for p in product((box[0], box[3]), (box[1], box[4]), (box[2], box[5])):
        p = [Fraction(v, 24) for v in p]
        corners.append([sum(r[3 * k + j] * p[j] for j in range(3)) + t[k] for k in range(3)])
    lo = [min(q[k] for q in corners) for k in range(3)]
    hi = [max(q[k] for q in corners) for k in range(3)]
    return box_24(lo, hi)


EDGES = (3, 4, 6, 8, 12, 16, 18, 24)  # edges (24ths) tried for an exact asymmetric unit
SOURCE_RANK = {"transformed": 0, "related": 1, "cctbx": 2, "search": 3, "cell": 4}


def shifted_into_cell(box):
    """The box moved by a lattice vector into 0..24 on each axis, or as near as it goes
    (least overhang, then the lower bound nearest 0)."""
    out = list(box)
    for k in range(3):
        lo, hi = box[k], box[k + 3]
        best = None
        for n in range(-(lo // 24) - 2, -(lo // 24) + 3):
            l2, h2 = lo + 24 * n, hi + 24 * n
            key = (max(0, -l2) + max(0, h2 - 24), abs(l2))
            if best is None or key < best[0]:
                best = (key, l2, h2)
        out[k], out[k + 3] = best[1], best[2]
    return tuple(out)


def outside(box):
    return min(box) < 0 or max(box) > 24


def derive_boxes(keys, groups, codes, full):
    """Box per row (24ths), counts of the boxes' sources, agreement with the document.

    A box copied by the table's rules (short symbols, symbols without the bar, the repeated
    row, the centred triclinic rows) or given by the document is taken as it stands; any other
    is the smallest box that covers the cell among: the box of the number's standard row or of
    an earlier row of the number carried over by the change of basis, cctbx's bounding box,
    boxes at the origin with an exact asymmetric unit's volume, the whole cell. A box is moved
    by a lattice vector into the cell where it fits there.
    """
    import numpy as np
    from cctbx import sgtbx
    from itertools import product
    rng = np.random.default_rng(20240611)
    grid = grid_points()
    boxes = [None] * len(keys)
    cbs = [None] * len(keys)
    stats = {"document": 0, "copied": 0, "transformed": 0, "related": 0, "cctbx": 0,
             "search": 0, "cell": 0}
    agree = 0
    compared = 0
    first_row = {}
    for i, ((_fam, number, hm, _hall), g) in enumerate(zip(keys, groups), start=1):
        first_row.setdefault(number, i)
        kind = extra_kind(i, hm)
        ops = op_arrays(g)
        sgi = sgtbx.space_group_info(group=g)
        cb_here = sgi.change_of_basis_op_to_reference_setting()
        cbs[i - 1] = cb_here
        order = g.order_z()
        pts = random_points(rng)

        def passes(box, exact=True):
            return covers(ops, box, pts, RANDOM_DEN) and (not exact or covers(ops, box, grid, GRID))

        copied = None
        if kind == "triclinic":
            copied = boxes[0] if number == 1 else boxes[7]
        elif kind in ("short", "nobar"):
            copied = boxes[i - 2]
        elif kind == "repeat":
            copied = boxes[REPEATED_ROW[i] - 1]

        def derived_box():
            cands = []
            for j in range(first_row[number], i):
                if boxes[j - 1] is None:
                    continue
                cb = cb_here.inverse() * cbs[j - 1]
                src = "transformed" if j == first_row[number] else "related"
                cands.append((src, shifted_into_cell(transformed_box(boxes[j - 1], cb))))
            asu = sgi.direct_space_asu()
            cands.append(("cctbx", shifted_into_cell(box_24(
                [Fraction(str(v)) for v in asu.box_min()],
                [Fraction(str(v)) for v in asu.box_max()]))))
            cands.append(("cell", WHOLE_CELL))
            best = None
            for c in sorted(cands, key=lambda c: (volume(c[1]), outside(c[1]),
                                                  SOURCE_RANK[c[0]])):
                if passes(c[1]):
                    best = c
                    break
            if volume(best[1]) * order > 24 ** 3 or outside(best[1]):
                for e in product(EDGES, repeat=3):
                    if e[0] * e[1] * e[2] * order != 24 ** 3:
                        continue
                    box = (0, 0, 0) + e
                    if volume(box) <= volume(best[1]) and passes(box):
                        best = ("search", box)
                        break
            return best

        if copied is not None:
            chosen = ("copied", copied)
        elif i in full and full[i][5] is not None:
            chosen = ("document", full[i][5])
        else:
            chosen = derived_box()
        if not passes(chosen[1]):
            raise SystemExit(f"row {i} ({hm}): box {chosen[1]} ({chosen[0]}) misses points")
        if i in full and full[i][5] is not None and copied is None:
            compared += 1
            agree += derived_box()[1] == full[i][5]
        boxes[i - 1] = chosen[1]
        stats[chosen[0]] += 1
    return boxes, stats, (agree, compared)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--search", default=os.path.join(os.path.dirname(ROOT), "shared"))
    ap.add_argument("--groups-only", action="store_true",
                    help="write setting_groups.txt and stop")
    args = ap.parse_args()
    text = source.read_source(args.search)
    keys = mst.parse_keys(text)
    groups = cctbx_groups(keys)
    write_groups(keys, groups)
    if args.groups_only:
        return 0
    full = mst.parse_full_rows(text)
    codes = setting_codes(keys)
    lp = []
    for i, (g, code) in enumerate(zip(groups, codes), start=1):
        laue, pg = laue_and_point_group(i, g, code)
        lp.append((laue, POINT_GROUP_EXCEPTIONS.get(i, pg)))
    boxes, stats, (agree, compared) = derive_boxes(keys, groups, codes, full)
    exact = sum(1 for b, g in zip(boxes, groups) if volume(b) * g.order_z() == 24 ** 3)
    lines = [
        "# Derived columns of the setting table: row, HM symbol, Laue index, point-group index,",
        "# box xmin ymin zmin xmax ymax zmax (24ths), setting code.",
        "# Written by: /usr/bin/python3 tools/spacegroup_tables/derive_setting_table.py",
        f"# Libraries: spglib {lib_version('spglib', 'python3-spglib')} "
        "(get_spacegroup_type(hall_number)['choice'] for the 530 Volume B settings), "
        f"cctbx {lib_version('cctbx', 'python3-cctbx')} (groups of the Hall symbols, "
        "direct_space_asu() bounding boxes).",
        f"# Boxes: {stats['document']} as the source document gives them, {stats['copied']} copied by "
        f"the table's rules, {stats['transformed']} carried over from the number's first row, "
        f"{stats['related']} from a later row of the number, {stats['cctbx']} cctbx bounding boxes, "
        f"{stats['search']} found by search, {stats['cell']} whole cells; each covers the cell "
        f"({RANDOM_POINTS} random points and the grid k/{GRID}); {exact} are exact asymmetric units, "
        f"{sum(1 for b in boxes if outside(b))} reach outside 0 to 24.",
        f"# The derivation alone (without the document's box) gives the document's box in "
        f"{agree} of {compared} full rows.",
    ]
    for i, ((_fam, _n, hm, _hall), (laue, pg), box, code) in enumerate(
            zip(keys, lp, boxes, codes), start=1):
        lines.append(f"{i}\t{hm}\t{laue}\t{pg}\t{' '.join(str(v) for v in box)}\t{code}")
    with open(COLUMNS_OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines[3:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
