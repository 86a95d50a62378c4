# SPDX-License-Identifier: GPL-3.0-or-later
"""opcalc's display and orbits against cctbx and gemmi, over groups of every
crystal system, centring and setting kind.

    /usr/bin/python3 tools/apps/opcalc_groups.py --check [--program PATH]

For each group the real program runs under the headless backend with a
script: the symbol into field 1008, "Go!", a general position into field
1042 and "Orbit of an Atom", after "Wyckoff positions". From the record: the
general multiplicity (field 1025), the Laue class (1029), the
centrosymmetry text (1028), the operator grid (1034), the Wyckoff letters
and multiplicities and the orbit text (1036). They are compared with
cctbx's order_z, is_centric, laue_group_type, wyckoff_table and operators (each parsed by
cctbx from the grid's text, compared modulo 1), and with the orbit of gemmi's
SpaceGroup(...).operations() modulo 1. Then a few groups in a new setting:
each special orbit listed by "Wyckoff positions" against the standard
table's orbit of the same letter carried by cctbx's change_of_basis_op
(multiplicity, site symmetry, one point per position). Exit status 0 when all agree, 1 with
the differences printed, 77 (skipped) without cctbx, gemmi or the program.
"""
import itertools
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_finder import find_program  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Hermann-Mauguin symbols as the program takes them, and the same group for
# cctbx and gemmi.
GROUPS = [
    ("P 1", "P 1"), ("P -1", "P -1"), ("P 21/c", "P 1 21/c 1"), ("C 2/c", "C 1 2/c 1"),
    ("P n m a", "P n m a"), ("F d d d", "F d d d :2"), ("I m m a", "I m m a"), ("P 41 21 2", "P 41 21 2"),
    ("I 41/a m d", "I 41/a m d :2"), ("P 4/n c c", "P 4/n c c :2"), ("R -3 m", "R -3 m :H"),
    ("P 31 2 1", "P 31 2 1"), ("P -3 1 m", "P -3 1 m"), ("P 63/m m c", "P 63/m m c"), ("P 6 2 2", "P 6 2 2"),
    ("F m -3 m", "F m -3 m"), ("F d -3 m", "F d -3 m :2"), ("I a -3 d", "I a -3 d"), ("P a -3", "P a -3"),
    ("P 43 3 2", "P 43 3 2"), ("I -4 3 d", "I -4 3 d"), ("A b a 2", "A e a 2"), ("P c a 21", "P c a 21"),
]
POSITION = (0.0123, 0.1357, 0.3011)

# Groups in a new setting ("axes;origin" as the setting field takes it), the
# same group for cctbx, and a cell of the standard setting for the site
# symmetry. cctbx's change_of_basis_op of the axes, applied after the origin
# shift "a+p1,b+p2,c+p3", is the transformation x' = P^-1 (x - p).
SETTINGS = [
    ("P n m a", "P n m a", "b,c,a;1/4,0,0", "b,c,a", (0.25, 0, 0), (5, 6, 7, 90, 90, 90)),
    ("P 4/m m m", "P 4/m m m", "a-b,a+b,c;0,0,0", "a-b,a+b,c", (0, 0, 0), (5, 5, 7, 90, 90, 90)),
    ("F m -3 m", "F m -3 m", "b/2+c/2,a/2+c/2,a/2+b/2;0,0,0", "b/2+c/2,a/2+c/2,a/2+b/2", (0, 0, 0),
     (8, 8, 8, 90, 90, 90)),
    ("C 2/c", "C 1 2/c 1", "c,b,-a-c;0,1/4,0", "c,b,-a-c", (0, 0.25, 0), (9, 5, 7, 90, 105, 90)),
    ("P 63/m m c", "P 63/m m c", "a,b,c;1/3,2/3,1/4", "a,b,c", (1 / 3.0, 2 / 3.0, 0.25), (4, 4, 6, 90, 90, 120)),
]
PARAMETERS = (0.0731, 0.1913, 0.2677)


def run_group(program, symbol, work, setting=None):
    script = os.path.join(work, "script.txt")
    log = os.path.join(work, "record.txt")
    with open(script, "w") as f:
        if setting:
            f.write("set 1043 %s\n" % setting)
        f.write("set 1008 %s\nbutton 1009\nbutton 1002\nset 1042 %g %g %g\nbutton 1040\nclose 0\n"
                % ((symbol,) + POSITION))
    if os.path.exists(log):
        os.remove(log)
    env = {"KESTREL_GUI": "headless", "KESTREL_GUI_SCRIPT": script, "KESTREL_GUI_LOG": log,
           "PATH": "/usr/bin:/bin"}
    p = subprocess.run([program], cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    if p.returncode != 0:
        raise RuntimeError("status %d: %s" % (p.returncode, p.stderr.decode(errors="replace")))
    record = [json.loads(line) for line in open(log)]
    out = {"ops": [], "texts": {}, "ints": {}, "reports": []}
    for r in record:
        if r.get("call") == "WDialogPutString" and r.get("field") == 1036:
            out["reports"].append(r["text"])
        if r.get("call") == "WGridPutCellString" and r.get("field") == 1034:
            out["ops"].append(r["text"])
        elif r.get("call") == "WDialogPutString":
            out["texts"][r["field"]] = r["text"]
        elif r.get("call") == "WDialogPutInteger":
            out["ints"][r["field"]] = r["value"]
    return out


def key(rt):
    r = rt.r().num()
    t = tuple(round((float(x) % 1.0) * 24) % 24 for x in rt.t().as_double())
    return tuple(r), t


def check(program):
    from cctbx import sgtbx
    import gemmi
    problems = []
    with tempfile.TemporaryDirectory() as work:
        for symbol, reference in GROUPS:
            got = run_group(program, symbol, work)
            info = sgtbx.space_group_info(reference)
            g = info.group()
            name = symbol
            if got["ints"].get(1025) != g.order_z():
                problems.append("%s: multiplicity %s, cctbx %d" % (name, got["ints"].get(1025), g.order_z()))
            # The program tells the two trigonal classes -3m1 and -31m apart,
            # which cctbx names -3m alike.
            laue = got["texts"].get(1029, "").replace(" ", "")
            if laue in ("-3m1", "-31m"):
                laue = "-3m"
            if laue != g.laue_group_type().replace(" ", ""):
                problems.append("%s: Laue class %r, cctbx %r" % (name, got["texts"].get(1029), g.laue_group_type()))
            centric = got["texts"].get(1028, "").startswith("Centric")
            if centric != g.is_centric():
                problems.append("%s: centrosymmetry %r, cctbx centric %s" % (name, got["texts"].get(1028), g.is_centric()))
            mine = set(key(sgtbx.rt_mx(t, "", 1, 24)) for t in got["ops"] if t.strip())
            theirs = set(key(op) for op in g)
            if mine != theirs:
                problems.append("%s: %d operators differ from cctbx's" % (name, len(mine ^ theirs)))
            # Wyckoff letters and multiplicities, the last letter first,
            # against cctbx's table without its general position.
            table = info.wyckoff_table()
            # (position 0 is the general position, then the last letter down to "a")
            theirs_w = [(table.position(k).letter(), table.position(k).multiplicity())
                        for k in range(1, table.size())]
            mine_w = []
            for line in got["reports"][1].split("\r\n")[2:] if got["reports"][1] else []:
                if line[4:7].strip():
                    mine_w.append((line[14], int(line[4:7])))
            if mine_w != theirs_w:
                problems.append("%s: Wyckoff %s, cctbx %s" % (name, mine_w, theirs_w))
            orbit_text = got["reports"][2].split("\r\n")[3:]
            mine_orbit = set()
            for line in orbit_text:
                v = [float(line[5 + 10 * c:15 + 10 * c]) for c in range(3)]
                mine_orbit.add(tuple(round(x % 1.0, 4) % 1.0 for x in v))
            sg = gemmi.SpaceGroup(reference.replace(" :2", ":2").replace(" :H", ":H"))
            gemmi_orbit = set()
            for op in sg.operations():
                y = op.apply_to_xyz(list(POSITION))
                gemmi_orbit.add(tuple(round(x % 1.0, 4) % 1.0 for x in y))
            if mine_orbit != gemmi_orbit:
                problems.append("%s: orbit of %d points, gemmi %d" % (name, len(mine_orbit), len(gemmi_orbit)))
    return problems


def evaluate(text, u):
    """The point of a coordinate text ("x,-x+1/2,2y") for the parameters u."""
    import re
    values = {"x": u[0], "y": u[1], "z": u[2]}
    point = []
    for part in text.split(","):
        expression = re.sub(r"(\d)([xyz])", r"\1*\2", part)
        point.append(float(eval(expression, {"__builtins__": {}}, values)))
    return point


def wyckoff_listing(report):
    """(letter, multiplicity, [texts]) per orbit of the report: the texts
    start in columns 30, 50 and 70 and may run into the next one, so each is
    read as the longest prefix of its 20 columns and what follows up to the
    next start."""
    orbits = []
    for line in report.split("\r\n")[2:]:
        if line[4:7].strip():
            orbits.append((line[14], int(line[4:7]), []))
        for c in (29, 49, 69):
            piece = line[c:c + 20].strip() if c + 20 < len(line) else line[c:].strip()
            if piece:
                orbits[-1][2].append(piece)
    return orbits


def check_settings(program):
    """Each special orbit listed in a new setting against cctbx: the
    multiplicity of its letter in the changed group's Wyckoff table, and
    every listed text, at generic parameters, a point of that letter whose
    orbit holds the points of the other texts, all distinct modulo the
    lattice (so the texts name the orbit's images, one per position)."""
    import numpy
    from cctbx import crystal, sgtbx, uctbx
    problems = []
    with tempfile.TemporaryDirectory() as work:
        for symbol, reference, setting, axes, shift, cell in SETTINGS:
            name = "%s in %s" % (symbol, setting)
            got = run_group(program, symbol, work, setting)
            cb = sgtbx.change_of_basis_op(axes) * sgtbx.change_of_basis_op(
                "a%+.6f,b%+.6f,c%+.6f" % shift if any(shift) else "a,b,c")
            info = sgtbx.space_group_info(reference).change_basis(cb)
            group = info.group()
            unit_cell = uctbx.unit_cell(cell).change_basis(cb)
            # The letters of the standard table: in a setting with another
            # origin cctbx's own table of the changed group may letter the
            # orbits through another origin (one differing by a normaliser
            # element), so each letter's set of points is the standard one
            # carried by cb: its special operator c W c^-1.
            table = sgtbx.space_group_info(reference).wyckoff_table()
            volume = abs(numpy.linalg.det(numpy.array(cb.c_inv().r().as_double()).reshape(3, 3)))
            letters = {table.position(k).letter(): int(round(table.position(k).multiplicity() * volume))
                       for k in range(table.size())}
            carried = {table.position(k).letter(): cb.apply(table.position(k).special_op())
                       for k in range(table.size())}
            listing = wyckoff_listing(got["reports"][1]) if got["reports"][1] else []
            if len(listing) != table.size() - 1:
                problems.append("%s: %d special orbits, cctbx %d" % (name, len(listing), table.size() - 1))
            for letter, multiplicity, texts in listing:
                if letters.get(letter) != multiplicity:
                    problems.append("%s %s: multiplicity %d, cctbx %s" % (name, letter, multiplicity, letters.get(letter)))
                # Long texts are overwritten by the next column; only whole ones are checked.
                points = []
                for text in texts:
                    try:
                        points.append(evaluate(text, PARAMETERS))
                    except Exception:
                        continue
                if not points:
                    problems.append("%s %s: no readable position" % (name, letter))
                    continue
                special = crystal.special_position_settings(crystal.symmetry(unit_cell, space_group=group),
                                                            min_distance_sym_equiv=0.01)
                def on_set(x, op):
                    # op x, moved by a lattice vector, lies on the set: W y + t = y.
                    y0 = [v % 1.0 for v in op * x]
                    for shift_vector in itertools.product((-1, 0, 1), repeat=3):
                        y = [v + s for v, s in zip(y0, shift_vector)]
                        z = carried[letter] * y
                        if all(abs(a - b) < 1e-4 for a, b in zip(y, z)):
                            return True
                    return False

                for x in points:
                    site = special.site_symmetry(x)
                    if site.multiplicity() != multiplicity or not any(on_set(x, op) for op in group):
                        problems.append("%s %s: %s is no image of a point %s of multiplicity %s (site %d)"
                                        % (name, letter, x, carried[letter], letters.get(letter),
                                           site.multiplicity()))
                def reduced(x):
                    return tuple(round(v % 1.0, 4) % 1.0 for v in x)

                def modulo_lattice(x):
                    return min(reduced([v + float(s) for v, s in zip(x, group(k, 0, 0).t().as_double())])
                               for k in range(group.n_ltr()))

                orbit = set(reduced(op * points[0]) for op in group)
                classes = set()
                for x in points:
                    if reduced(x) not in orbit:
                        problems.append("%s %s: %s not in the orbit of %s" % (name, letter, x, points[0]))
                    classes.add(modulo_lattice(x))
                if len(classes) != len(points):
                    problems.append("%s %s: %d texts name %d distinct points" % (name, letter, len(points), len(classes)))
                centrings = group.n_ltr()
                if len(texts) * centrings != multiplicity:
                    problems.append("%s %s: %d texts for a multiplicity %d with %d centrings"
                                    % (name, letter, len(texts), multiplicity, centrings))
    return problems


def main():
    if "--check" not in sys.argv:
        print(__doc__)
        return 2
    try:
        import cctbx.sgtbx  # noqa: F401
        import gemmi  # noqa: F401
    except ImportError:
        print("cctbx or gemmi missing: skipped")
        return 77
    program = find_program("opcalc", ROOT)
    if program is None:
        print("opcalc not built: skipped")
        return 77
    problems = check(program) + check_settings(program)
    for p in problems:
        print(p)
    print("%d groups, %d settings, %d differences" % (len(GROUPS), len(SETTINGS), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
