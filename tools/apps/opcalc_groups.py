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
SpaceGroup(...).operations() modulo 1. Exit status 0 when all agree, 1 with
the differences printed, 77 (skipped) without cctbx, gemmi or the program.
"""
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


def run_group(program, symbol, work):
    script = os.path.join(work, "script.txt")
    log = os.path.join(work, "record.txt")
    with open(script, "w") as f:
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
    problems = check(program)
    for p in problems:
        print(p)
    print("%d groups, %d differences" % (len(GROUPS), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
