#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""spinsym's printouts against pymatgen's magnetic tables.

Runs spinsym (bin/spinsym of the build tree, KESTREL at the source tree) with
a Litvin-number query for every group, then reads the detailed debug file
mag_info_debug.txt: the operator texts of each description must be pymatgen's
("(2x|0,0,1/2)'"), and the coordinate and moment matrices and translations of
every Wyckoff position must be those of pymatgen's position texts, parsed, in
the BNS description and (type 4) in the OG one. Exits 77 when pymatgen or
the program is missing.
"""
import os
import re
import subprocess
import sys
import tempfile
from fractions import Fraction

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def parse_affine(text, symbols):
    """"x+1/2,-y,z" as columns-first matrix (9) and translation (3)."""
    items = text.split(",")
    m = [[0] * 3 for _ in range(3)]
    t = [Fraction(0)] * 3
    for i, item in enumerate(items):
        for sign, coef, sym in re.findall(r"([+-]?)(\d*)(" + "|".join(symbols) + r")", item):
            m[i][symbols.index(sym)] += (-1 if sign == "-" else 1) * (int(coef) if coef else 1)
        rest = re.sub(r"([+-]?)(\d*)(" + "|".join(symbols) + r")", "", item)
        if rest:
            t[i] = Fraction(rest)
    return [m[i][j] for j in range(3) for i in range(3)], t


def expected_positions(wyckoff):
    sites = []
    for site in wyckoff or []:
        positions = []
        for p in re.findall(r"\(([^;]*);([^)]*)\)", site["str"]):
            x, t = parse_affine(p[0], ["x", "y", "z"])
            m, _ = parse_affine(p[1], ["mx", "my", "mz"])
            positions.append((x, m, t))
        sites.append(positions)
    return sites


def read_debug(path):
    """Per group: {section: {"ops": [...], "sites": [[(X, M, t)]]}}."""
    groups = {}
    group = section = None
    for line in open(path):
        m = re.match(r" Group Ordering Number \(BNS\): +(\d+)", line)
        if m:
            group = groups.setdefault(int(m.group(1)), {})
            continue
        m = re.match(r"   Number of (BNS |OG |)operators:", line)
        if m:
            section = {"OG ": "og", "BNS ": "bns", "": "bns"}[m.group(1)]
            group[section] = {"ops": [], "sites": []}
            continue
        if section is None or group is None:
            continue
        if line.startswith("   Wyckoff site #"):
            group[section]["sites"].append([])
            continue
        if "Cryst:" in line:
            cryst = line.split("Cryst:")[1].split("Mag:")[0]
            mag = line.split("Mag:")[1].split("Tr:")[0]
            tr = line.split("Tr:")[1]
            group[section]["sites"][-1].append(([int(v) for v in cryst.split()], [int(v) for v in mag.split()],
                                                [float(v) for v in tr.split()]))
            continue
        for op in re.findall(r"#\s*\d+:\s+(\S+)", line):
            if not group[section]["sites"] and "(" in op and "|" in op:
                group[section]["ops"].append(op)
    return groups


def main():
    try:
        import pymatgen.core  # noqa: F401 (the magnetic groups need it loaded first)
        from pymatgen.symmetry.maggroups import MagneticSpaceGroup
    except ImportError:
        print("pymatgen not installed: skipped")
        return 77
    program = os.path.join(os.getcwd(), "bin", "spinsym")
    if not os.path.exists(program):
        print("no %s: skipped" % program)
        # Run by ctest (tools/run_check.py) the build holds it: missing, it fails.
        return 1 if os.environ.get("KESTREL_CHECK_STRICT") == "1" else 77
    answers = "1\n" + "".join("1\n%d\n\n\n" % n for n in range(1, 1652)) + "0\n"
    with tempfile.TemporaryDirectory() as tmp:
        run = subprocess.run([program], input=answers, capture_output=True, text=True, cwd=tmp,
                             env=dict(os.environ, KESTREL=ROOT))
        if run.returncode != 0:
            print("spinsym failed:", run.stdout[-2000:])
            return 1
        groups = read_debug(os.path.join(tmp, "mag_info_debug.txt"))
    if len(groups) != 1651:
        print("%d groups printed" % len(groups))
        return 1
    bad = 0
    ours_by_litvin = {}
    for serial, g in groups.items():
        ours_by_litvin[serial] = g
    # The Litvin query n printed the group with OG serial n; pymatgen's
    # integer index is that same number.
    order = []
    for n in range(1, 1652):
        order.append(n)
    import sqlite3
    db = sqlite3.connect("/usr/lib/python3/dist-packages/pymatgen/symmetry/symm_data_magnetic.sqlite")
    bns_order = [r[0] for r in db.execute("SELECT OG3 FROM space_groups ORDER BY BNS1, BNS2")]
    og_diff = 0
    for serial, litvin in enumerate(bns_order, 1):
        d = MagneticSpaceGroup(litvin)._data
        g = groups[serial]
        checks = [("bns", d["bns_operators"], d["bns_wyckoff"])]
        if d["magtype"] == 4:
            checks.append(("og", d["og_operators"], d["og_wyckoff"]))
            if expected_positions(d["og_wyckoff"]) and [[(x, m) for x, m, t in s] for s in expected_positions(d["og_wyckoff"])] != \
                    [[(x, m) for x, m, t in s] for s in expected_positions(d["bns_wyckoff"])]:
                og_diff += 1
        for section, ops, wyckoff in checks:
            mine = g.get(section)
            if mine is None:
                print("serial %d: no %s description" % (serial, section))
                bad += 1
                continue
            # pymatgen writes Fraction(float): thirds come out as long
            # binary fractions, brought back to their small denominators.
            theirs = [re.sub(r"(\d+)/(\d+)", lambda f: str(Fraction(int(f.group(1)), int(f.group(2))).limit_denominator(24)),
                             o["str"]) for o in ops]
            if mine["ops"] != theirs:
                print("serial %d %s operators: %s / pymatgen %s" % (serial, section, mine["ops"][:4], theirs[:4]))
                bad += 1
            expected = expected_positions(wyckoff)
            if len(expected) != len(mine["sites"]):
                print("serial %d %s: %d sites, pymatgen %d" % (serial, section, len(mine["sites"]), len(expected)))
                bad += 1
                continue
            for k, (es, ms) in enumerate(zip(expected, mine["sites"])):
                ok = len(es) == len(ms) and all(
                    x == mx and m == mm and all(abs(float(a) - b) < 1e-4 for a, b in zip(t, mt))
                    for (x, m, t), (mx, mm, mt) in zip(es, ms))
                if not ok:
                    print("serial %d %s site %d differs" % (serial, section, k + 1))
                    bad += 1
                    break
    if bad:
        print("%d differences" % bad)
        return 1
    print("operators and Wyckoff positions of 1651 groups equal pymatgen's (%d type-4 groups with OG matrices "
          "of their own)" % og_diff)
    return 0


if __name__ == "__main__":
    sys.exit(main())
