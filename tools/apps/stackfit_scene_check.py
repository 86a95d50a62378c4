#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent check of Stackfit's stacked-crystal files.

    /usr/bin/python3 tools/apps/stackfit_scene_check.py --check

For each model apps/stackfit/tests/data/scene_<name>.skf this script reads
the model's numbers from the input file itself (cell, layers and their atoms,
the stacking probabilities and vectors, the QSC_CMD lines), stacks the layers
again with numpy and compares the result with the golden files that the
C++ tests (apps/stackfit/tests/scene_files_tests.cpp) require the program to
write byte for byte:

  * scene_<name>_skf.cif through gemmi.read_small_structure: the cell
    (a, b, v c, 90, 90, gamma), the group P 1, the number of atoms, their
    labels, elements and fractional coordinates;
  * scene_<name>.qsc: the CELL line and every Atom line.

The re-stacking: the sequence of the SEQ lines (looked for in the first 16
characters), an entry dropped after a transition of probability below 1e-4
(scan again after each drop), the origin starting at r0 (the STACK_VECT
vector, else (0, 0, 0.25)) and moved by r(s_k-1 -> s_k) before layer k, each
atom at origin + x (and origin - x in a centrosymmetric layer), v the z of
the last origin plus r0, x and y reduced to [0, 1), z divided by v.

Exit 0 when everything agrees, 1 on a difference, 77 (skipped) without numpy
or gemmi.
"""
import os
import re
import sys
from fractions import Fraction

try:
    import gemmi
    import numpy as np
except ImportError:  # pragma: no cover - the check is skipped
    gemmi = None
    np = None

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "stackfit", "tests", "data")
MODELS = ("scene_default", "scene_commands")
TOLERANCE = 6e-6  # the files carry five decimals


def number(word):
    return float(Fraction(word))


def read_model(path):
    """The numbers of a scene model, straight from the .skf file."""
    model = {"layers": {}, "equal": {}, "lt": [], "qsc": []}
    layer = None
    with open(path) as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith("!") or line.startswith("{"):
                continue
            words = line.split()
            key = words[0].upper()
            if key == "CELL":
                model["cell"] = [float(w) for w in words[1:5]]
            elif key == "NLAYERS":
                model["n"] = int(words[1])
            elif key == "QSC_CMD":
                model["qsc"].append(line[len("QSC_CMD"):].strip())
            elif key == "LAYER" and len(words) >= 2:
                layer = int(words[1])
                if len(words) >= 4 and words[2] == "=":
                    model["equal"][layer] = int(words[3])
                else:
                    model["layers"][layer] = {"centro": False, "atoms": []}
            elif key == "LSYM":
                model["layers"][layer]["centro"] = words[1].upper().startswith("CENTRO")
            elif key == "ATOM":
                name = words[1]
                xyz = [number(w) for w in words[3:6]]
                model["layers"][layer]["atoms"].append((name, np.array(xyz)))
            elif key == "LT":
                model["lt"].append((float(words[1]), np.array([number(w) for w in words[2:5]])))
    n = model["n"]
    # LT lines row by row: row i holds the transitions from i to 1..n.
    model["alpha"] = {}
    model["r"] = {}
    for index, (alpha, r) in enumerate(model["lt"]):
        i, j = index // n + 1, index % n + 1
        model["alpha"][(i, j)] = alpha
        model["r"][(i, j)] = r
    return model


def restack(model):
    """Labels, elements, fractional positions and the height of the stack."""
    sequence = []
    r0 = np.array([0.0, 0.0, 0.25])
    for cmd in model["qsc"]:
        head = cmd.upper()[:16]
        if "SEQ" in head:
            values = [int(w) for w in cmd[cmd.upper().index("SEQ") + 3:].split()]
            sequence += values[1:1 + values[0]]
        if "STACK_VECT" in head:
            r0 = np.array([float(w) for w in cmd[cmd.upper().index("STACK_VECT") + 10:].split()[:3]])
    changed = True
    while changed:
        changed = False
        for k in range(len(sequence) - 1):
            if model["alpha"][(sequence[k], sequence[k + 1])] < 1e-4:
                del sequence[k + 1]
                changed = True
                break
    atoms = []
    origin = r0.copy()
    for k, s in enumerate(sequence, start=1):
        if k > 1:
            origin = origin + model["r"][(sequence[k - 2], s)]
        layer = model["layers"][model["equal"].get(s, s)]
        for j, (name, x) in enumerate(layer["atoms"], start=1):
            element = name[:2] if len(name) > 1 and not name[1].isdigit() else name[:1]
            label = "%s%d_%d_%d" % (element, j, s, k)
            atoms.append((label, element, origin + x))
            if layer["centro"]:
                atoms.append((label + "c", element, origin - x))
    v = (origin + r0)[2]
    positions = np.array([p for _, _, p in atoms]).reshape(-1, 3)
    positions[:, :2] = np.mod(positions[:, :2], 1.0)
    positions[:, 2] /= v
    return sequence, [(l, e) for l, e, _ in atoms], positions, v


def close_fractions(a, b):
    d = np.asarray(a, float) - np.asarray(b, float)
    d[..., :2] -= np.round(d[..., :2])  # x and y are periodic
    return np.all(np.abs(d) <= TOLERANCE)


def check(name):
    model = read_model(os.path.join(DATA, name + ".skf"))
    sequence, labels, positions, v = restack(model)
    a, b, c, gamma = model["cell"]
    cell = (a, b, v * c, 90.0, 90.0, gamma)
    bad = []

    st = gemmi.read_small_structure(os.path.join(DATA, name + "_skf.cif"))
    got = st.cell.parameters if hasattr(st.cell, "parameters") else (st.cell.a, st.cell.b, st.cell.c,
                                                                      st.cell.alpha, st.cell.beta, st.cell.gamma)
    if not np.allclose(got, cell, atol=1e-4):
        bad.append("CIF cell %s, expected %s" % (got, cell))
    if st.spacegroup_hm.strip() != "P 1":
        bad.append("CIF group %r" % st.spacegroup_hm)
    if len(st.sites) != len(labels):
        bad.append("CIF holds %d atoms, the stack %d" % (len(st.sites), len(labels)))
    else:
        for site, (label, element), p in zip(st.sites, labels, positions):
            if site.label.upper() != label.upper() or site.element.name.upper() != element.upper():
                bad.append("CIF atom %s (%s), expected %s (%s)" % (site.label, site.element.name, label, element))
            if not close_fractions(site.fract.tolist(), p):
                bad.append("CIF atom %s at %s, expected %s" % (site.label, site.fract.tolist(), p.tolist()))

    with open(os.path.join(DATA, name + ".qsc")) as f:
        lines = f.read().splitlines()
    cell_lines = [l for l in lines if l.startswith("CELL ")]
    if len(cell_lines) != 1 or not np.allclose([float(w) for w in cell_lines[0].split()[1:]], cell, atol=1e-5):
        bad.append("scene CELL line %s, expected %s" % (cell_lines, cell))
    atom_lines = [l for l in lines if l.startswith("Atom ")]
    if len(atom_lines) != len(labels):
        bad.append("scene holds %d atoms, the stack %d" % (len(atom_lines), len(labels)))
    else:
        for line, (label, element), p in zip(atom_lines, labels, positions):
            words = line.split()
            if words[1].upper() != label.upper() or words[2].upper() != element.upper():
                bad.append("scene atom %s, expected %s %s" % (line, label, element))
            if not close_fractions([float(w) for w in words[3:6]], p):
                bad.append("scene atom %s, expected %s" % (line, p.tolist()))
    print("%s: sequence %s, %d atoms, height %.6g cells: %s" % (name, sequence, len(labels), v,
                                                               "agrees" if not bad else "DIFFERS"))
    for b in bad:
        print("  " + b)
    return not bad


def main():
    if gemmi is None or np is None:
        print("numpy or gemmi missing: skipped")
        return 77
    ok = all([check(name) for name in MODELS])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
