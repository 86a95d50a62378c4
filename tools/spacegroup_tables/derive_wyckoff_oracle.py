#!/usr/bin/python3
"""Independent Wyckoff letters and multiplicities of every orbit text of the Wyckoff table.

Run by hand with Debian's /usr/bin/python3 (python3-cctbx, python3-spglib):
    /usr/bin/python3 tools/spacegroup_tables/derive_wyckoff_oracle.py
Reads lib/symmetry/tests/data/wyckoff_document.txt (written by make_wyckoff_table.py,
run that first) and writes lib/symmetry/tests/data/wyckoff_oracle.txt.

For each text, five random instances of its free parameters are classified and the
majority taken:
- cctbx: sgtbx.site_symmetry(unit cell, group, site, 0.01, True), then
  wyckoff_table().mapping(ss).position().letter() and ss.multiplicity(). The setting is
  the one spglib names by hall number. cctbx derives a setting's letters from its reference
  setting by its own change of basis, which for cell choices 2 and 3 and for origin choice 1
  is not always International Tables' one, so those points are first carried to cell
  choice 1 (x,y,z -> z-x,y,-x from cell choice 2, -z,y,x-z from 3) or moved by the origin
  shift of International Tables to origin choice 2 and classified there.
- xrayutilities: the Wyckoff positions of International Tables in
  xrayutilities.materials.wyckpos.wp; the letter whose listed triplets hold the text
  (compared as affine maps, constants modulo 1), "-" for the cell choices 2 and 3,
  which it does not list.
- spglib: get_symmetry_dataset of a structure made of a generic general-position orbit
  (one type) and the orbit of the point (another type) in the setting's hall number;
  the letter of the point's atoms, used only when spglib keeps the given setting (identity
  transformation, zero origin shift), otherwise "-".
"""
import os
import random
import subprocess
import sys

from fractions import Fraction

import numpy as np
import spglib
import xrayutilities
from cctbx import sgtbx
from xrayutilities.materials import wyckpos

# The Debian package's version (cctbx itself reports no release number).
CCTBX_PACKAGE = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "python3-cctbx"],
                               capture_output=True, text=True).stdout.strip()

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
DATA = os.path.join(ROOT, "lib", "symmetry", "tests", "data")

# Origin shift of International Tables, added to origin-choice-1 coordinates.
ORIGIN_SHIFT = {
    48: (1/4, 1/4, 1/4), 50: (1/4, 1/4, 0), 59: (1/4, 1/4, 0), 68: (0, 1/4, 1/4),
    70: (-1/8, -1/8, -1/8), 85: (1/4, -1/4, 0), 86: (-1/4, -1/4, -1/4), 88: (0, -1/4, -1/8),
    125: (1/4, 1/4, 0), 126: (1/4, 1/4, 1/4), 129: (-1/4, 1/4, 0), 130: (-1/4, 1/4, 0),
    133: (-1/4, 1/4, -1/4), 134: (-1/4, 1/4, -1/4), 137: (-1/4, 1/4, -1/4),
    138: (-1/4, 1/4, -1/4), 141: (0, 1/4, -1/8), 142: (0, 1/4, -1/8),
    201: (-1/4,) * 3, 222: (-1/4,) * 3, 224: (-1/4,) * 3, 203: (-1/8,) * 3,
    227: (-1/8,) * 3, 228: (-3/8,) * 3,
}
CELL_CHOICE_GROUPS = {5, 8, 12, 13, 14, 15}


def hall_numbers():
    table = {}
    for h in range(1, 531):
        t = spglib.get_spacegroup_type(h)
        table.setdefault((t["number"], t["choice"]), h)
    return table


def setting_choice(row, group, key, seen):
    if 3 <= group <= 15:
        if group in CELL_CHOICE_GROUPS:
            k = seen.count(group)
            return f"b{k + 1}", k + 1
        return ("b1" if group in (7, 9) else "b"), 1
    if group in ORIGIN_SHIFT:
        return ("1" if key.endswith(":1") else "2"), 1
    if key[0] == "R":
        return ("R" if key.endswith(":R") else "H"), 1
    return "", 1


def value(text, params):
    x, y, z = params
    env = {"x": x, "y": y, "z": z}
    # The texts are the table's own data; "2x" is the only implicit product.
    return [eval(c.replace("2x", "2*x"), env) for c in text.split(",")]


def cctbx_classify(hall, point):
    sgi = sgtbx.space_group_info(group=sgtbx.space_group(hall))
    uc = sgi.any_compatible_unit_cell(volume=1000)
    ss = sgtbx.site_symmetry(uc, sgi.group(), tuple(point), 0.01, True)
    return sgi.wyckoff_table().mapping(ss).position().letter(), ss.multiplicity()


def spglib_classify(hall_number, hall, point, rng):
    g = sgtbx.space_group(hall)
    sgi = sgtbx.space_group_info(group=g)
    uc = sgi.any_compatible_unit_cell(volume=1000)
    lattice = np.array(uc.orthogonalization_matrix()).reshape(3, 3).T

    def orbit(p):
        pts = []
        for op in g.all_ops():
            q = np.array(op * tuple(p)) % 1.0
            if not any(np.allclose((q - r + 0.5) % 1.0 - 0.5, 0, atol=1e-6) for r in pts):
                pts.append(q)
        return pts

    general = orbit([rng.uniform(0.05, 0.95) for _ in range(3)])
    special = orbit(point)
    cell = (lattice, np.array(general + special), [1] * len(general) + [2] * len(special))
    ds = spglib.get_symmetry_dataset(cell, symprec=1e-4, hall_number=hall_number)
    if ds is None:
        return "-"
    tm = np.array(ds["transformation_matrix"])
    shift = np.array(ds["origin_shift"])
    if not np.allclose(tm, np.eye(3), atol=1e-6) or \
            not np.allclose((shift + 0.5) % 1.0 - 0.5, 0, atol=1e-6):
        return "-"
    return ds["wyckoffs"][len(general)]


def affine(text):
    """A triplet as ((coefficients of x, y, z), constant modulo 1) per component."""
    out = []
    for comp in text.replace(" ", "").strip("()").split(","):
        coef = {"x": 0, "y": 0, "z": 0}
        const = Fraction(0)
        for term in comp.replace("*", "").replace("-", "+-").split("+"):
            if not term:
                continue
            if term[-1] in coef:
                c = term[:-1]
                coef[term[-1]] += -1 if c == "-" else int(c) if c not in ("", "+") else 1
            else:
                const += Fraction(term)
        out.append((coef["x"], coef["y"], coef["z"], const % 1))
    return tuple(out)


def xrayutilities_letter(key, text):
    if key is None or key not in wyckpos.wp:
        return "-"
    want = affine(text)
    for label, (_n, triplets, *_rest) in wyckpos.wp[key].items():
        if any(affine(t) == want for t in triplets):
            return label.lstrip("0123456789")
    return "?"


def xrayutilities_key(group, choice):
    if choice in ("b2", "b3"):
        return None
    if choice in ("b", "b1"):
        return f"{group}:b"
    if choice:
        return f"{group}:{choice}"
    return str(group)


def majority(values):
    return max(set(values), key=values.count)


def main():
    rng = random.Random(20240611)
    halls = hall_numbers()
    rows = []
    with open(os.path.join(DATA, "wyckoff_document.txt")) as f:
        for line in f:
            if line.startswith("#"):
                continue
            row, group, key, count, orbits = line.rstrip("\n").split("\t")
            rows.append((int(row), int(group), key, int(count),
                         [o.split(" ", 1) for o in orbits.split(";")] if orbits else []))
    out = [
        "# Independent Wyckoff letter and multiplicity of every orbit text of the Wyckoff table.",
        "# Written by: /usr/bin/python3 tools/spacegroup_tables/derive_wyckoff_oracle.py",
        "# Libraries: cctbx (Debian python3-cctbx " + CCTBX_PACKAGE + "; sgtbx site_symmetry,"
        " wyckoff_table().mapping), spglib"
        f" {spglib.__version__} (get_symmetry_dataset wyckoffs; '-' where spglib changed the"
        f" setting), xrayutilities {xrayutilities.__version__} (materials.wyckpos.wp; '-' for the"
        " cell choices it does not list)",
        "# Columns: row<TAB>key<TAB>hall number<TAB><text> <cctbx multiplicity><cctbx letter>"
        " <spglib letter> <xrayutilities letter>;...",
    ]
    seen = []
    for row, group, key, count, orbits in rows:
        choice, cell_choice = setting_choice(row, group, key, seen)
        seen.append(group)
        h = halls[(group, choice)]
        hall = spglib.get_spacegroup_type(h)["hall_symbol"]
        ref_hall = hall
        if choice in ("b2", "b3"):
            ref_hall = spglib.get_spacegroup_type(halls[(group, "b1")])["hall_symbol"]
        if choice == "1":
            ref_hall = spglib.get_spacegroup_type(halls[(group, "2")])["hall_symbol"]
        items = []
        for _mult_letter, text in orbits:
            cl, cm, sl = [], [], []
            for _ in range(5):
                p = value(text, [rng.uniform(0.05, 0.45) for _ in range(3)])
                q = list(p)
                if choice == "b2":
                    q = [p[2] - p[0], p[1], -p[0]]
                elif choice == "b3":
                    q = [-p[2], p[1], p[0] - p[2]]
                elif choice == "1":
                    q = [a + b for a, b in zip(p, ORIGIN_SHIFT[group])]
                letter, mult = cctbx_classify(ref_hall, q)
                cl.append(letter)
                cm.append(mult)
                sl.append(spglib_classify(h, hall, p, rng))
            xl = xrayutilities_letter(xrayutilities_key(group, choice), text)
            items.append(f"{text} {majority(cm)}{majority(cl)} {majority(sl)} {xl}")
        out.append(f"{row}\t{key}\t{h}\t" + ";".join(items))
        print(row, key, file=sys.stderr)
    with open(os.path.join(DATA, "wyckoff_oracle.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
