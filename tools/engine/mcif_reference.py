#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent reference and check of the engine's magnetic CIF file.

Builds, with numpy and cctbx, the magnetic cell of a test phase (the one of
engine/tests/structure_files1_mcif_test.cpp): C 1 2/m 1 with its inversion
added, k = (1/2, 0, 1/2), two atoms with moments and magnetic matrices given by
their numbers in the standard table of rotations (the proper rotations of
P m -3 m in the order of the International Tables, taken here as cctbx
rt_mx matrices of their Jones symbols), and writes every site of the cell
with its position and moment to tests/data/structure_files1/mcif_reference.txt.

With --any and the path of any magnetic CIF of the engine it checks that
gemmi and strict iotbx read it, that its block is named, its labels unique
and its site and moment loops name the same sites; the verdict goes beside
the file as <name>_verdict.txt.

With the path of a magnetic CIF written by the engine for that phase it also
checks the file: gemmi and iotbx (strict) read it without error, its block is
named, its labels are unique, the site and moment loops name the same sites,
the number of sites equals cctbx's expand_to_p1 times the cell multipliers,
and every position and moment equals the reference within 1e-4. The verdict
goes to tests/data/structure_files1/mcif_verdict.txt.

  /usr/bin/python3 tools/engine/mcif_reference.py [engine/tests/data/structure_files1/example.mcif]
  /usr/bin/python3 tools/engine/mcif_reference.py --any engine/tests/data/structure_files1/fe_afm_job2.mcif
"""
import math
import os
import sys

import numpy as np
import gemmi
import iotbx.cif
from cctbx import crystal, sgtbx, uctbx, xray
from cctbx.array_family import flex

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "engine", "tests", "data", "structure_files1")

# The 24 proper rotations of P m -3 m, numbered as the International Tables
# list the general position (numbers 1 to 24 of the standard table).
ITA_CUBIC = ["x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "z,x,y", "z,-x,-y", "-z,-x,y", "-z,x,-y",
             "y,z,x", "-y,z,-x", "y,-z,-x", "-y,-z,x", "y,x,-z", "-y,-x,-z", "y,-x,z", "-y,x,z",
             "x,z,-y", "-x,z,y", "-x,-z,-y", "x,-z,y", "z,y,-x", "z,-y,x", "-z,y,x", "-z,-y,-x"]


def ita_matrix(n):
    return np.array(sgtbx.rt_mx(ITA_CUBIC[n - 1]).r().num(), dtype=float).reshape(3, 3)


# The test phase (the same values as the C++ test).
CELL = (5.0, 6.0, 7.0, 90.0, 100.0, 90.0)
SIGMA = (0.001, 0.002, 0.003, 0.0, 0.01, 0.0)
SYMBOL = "C 1 2/m 1"
K = np.array([0.5, 0.0, 0.5])
# The reduced operators of the group (without centre and centring), the
# magnetic matrix numbers (signed) and phase shifts of set 1 per operator.
OPS = [("x,y,z", 1, 0.0), ("-x,y,-z", -5, 0.25)]
CENTRE_REVERSES = True   # time reversal: +1 for operator 1, -1 for the centre
ATOMS = [  # label, type, position, real part, imaginary part, MagPh
    ("Fe1", "MFE3", (0.0, 0.0, 0.0), (1.0, 0.0, 2.0), (0.0, 0.5, 0.0), 0.0),
    ("Fe12ab", "MFE3", (0.1, 0.15, 0.2), (0.0, 3.0, 0.0), (1.0, 0.0, 0.0), 0.1),
]


def reference():
    mult = []
    for c in K:
        mult.append(next(i for i in range(1, 9) if abs(i * c - round(i * c)) < 1e-5))
    na, nb, nc = mult
    centring = [np.array([0.5, 0.5, 0.0])]
    T = []
    for ia in range(na):
        for ib in range(nb):
            for ic in range(nc):
                base = np.array([ia, ib, ic], dtype=float)
                T.append(base)
                T.extend(base + c for c in centring)
    entries = []
    for label, typ, x, re, im, magph in ATOMS:
        for text, w, shift in OPS:
            op = sgtbx.rt_mx(text)
            R = np.array(op.r().num(), dtype=float).reshape(3, 3)
            X = R @ np.array(x) + np.array(op.t().as_double())
            M = math.copysign(1, w) * ita_matrix(abs(w))
            r, i = M @ np.array(re), M @ np.array(im)
            phi = magph + shift
            for t in T:
                f = phi + K @ t
                m = r * math.cos(2 * math.pi * f) + i * math.sin(2 * math.pi * f)
                entries.append([X + t, m, label, typ])
                entries.append([-X + t, -m if CENTRE_REVERSES else m, label, typ])
    for e in entries:
        p = e[0] / np.array(mult, dtype=float)
        e[0] = p + 10 - np.floor(p + 10)
    kept = [True] * len(entries)
    for a in range(len(entries)):
        if not kept[a]:
            continue
        for b in range(a + 1, len(entries)):
            if kept[b] and np.abs(entries[a][0] - entries[b][0]).sum() <= 0.001:
                kept[b] = False
    out, counter, previous = [], 0, None
    for e, k in zip(entries, kept):
        if not k:
            continue
        counter = counter + 1 if e[2] == previous else 1
        previous = e[2]
        out.append((f"{e[2]}_{counter}", e[3], e[0], e[1]))
    return mult, out


def cctbx_count(mult):
    xs = crystal.symmetry(unit_cell=uctbx.unit_cell(CELL), space_group_symbol=SYMBOL)
    sites = [xray.scatterer(label=a[0], site=a[2], scattering_type="Fe") for a in ATOMS]
    s = xray.structure(crystal_symmetry=xs, scatterers=flex.xray_scatterer(sites))
    return s.expand_to_p1().scatterers().size() * mult[0] * mult[1] * mult[2]


def check(path, mult, ref):
    problems = []
    doc = gemmi.cif.read(path)
    block = doc.sole_block()
    if not block.name:
        problems.append("block without a name")
    reader = iotbx.cif.reader(file_path=path, strict=True)
    if reader.error_count():
        problems.append(f"iotbx: {reader.error_count()} errors")
    labels = list(block.find_loop("_atom_site_label"))
    moment_labels = list(block.find_loop("_atom_site_moment_label"))
    if len(set(labels)) != len(labels):
        problems.append("labels not unique")
    if labels != moment_labels:
        problems.append("site and moment loops differ")
    if len(labels) != cctbx_count(mult):
        problems.append(f"{len(labels)} sites, cctbx expand_to_p1 x cell gives {cctbx_count(mult)}")
    a = float(block.find_value("_cell_length_a").split("(")[0])
    c = float(block.find_value("_cell_length_c").split("(")[0])
    if abs(a - mult[0] * CELL[0]) > 1e-4 or abs(c - mult[2] * CELL[2]) > 1e-4:
        problems.append("magnetic cell lengths")
    xyz = [list(block.find_loop(f"_atom_site_fract_{q}")) for q in "xyz"]
    mom = [list(block.find_loop(f"_atom_site_moment_crystalaxis_{q}")) for q in "xyz"]
    by_label = {r[0]: r for r in ref}
    worst = 0.0
    for n, label in enumerate(labels):
        if label not in by_label:
            problems.append(f"{label} not in the reference")
            continue
        _, _, p, m = by_label[label]
        for q in range(3):
            worst = max(worst, abs(float(xyz[q][n]) - p[q]), abs(float(mom[q][n]) - m[q]))
    if worst > 1e-4:
        problems.append(f"largest difference {worst:.2e}")
    return problems, worst


def check_any(path):
    problems = []
    try:
        block = gemmi.cif.read(path).sole_block()
    except Exception as e:  # a parse error is the verdict
        return [f"gemmi: {e}"]
    if not block.name:
        problems.append("block without a name")
    reader = iotbx.cif.reader(file_path=path, strict=True)
    if reader.error_count():
        problems.append(f"iotbx: {reader.error_count()} errors")
    labels = list(block.find_loop("_atom_site_label"))
    if not labels or len(set(labels)) != len(labels):
        problems.append("labels missing or not unique")
    if labels != list(block.find_loop("_atom_site_moment_label")):
        problems.append("site and moment loops differ")
    return problems


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--any":
        path = sys.argv[2]
        problems = check_any(path)
        with open(os.path.splitext(path)[0] + "_verdict.txt", "w") as f:
            f.write(f"# /usr/bin/python3 tools/engine/mcif_reference.py --any {os.path.basename(path)}\n")
            f.write(f"# gemmi {gemmi.__version__}, iotbx.cif strict\n")
            f.write("verdict " + ("valid" if not problems else "; ".join(problems)) + "\n")
        print("; ".join(problems) if problems else "valid")
        return
    mult, ref = reference()
    with open(os.path.join(DATA, "mcif_reference.txt"), "w") as f:
        f.write(f"# /usr/bin/python3 tools/engine/mcif_reference.py; cctbx, numpy {np.__version__}\n")
        f.write(f"# label x y z mx my mz (cell multipliers {mult[0]} {mult[1]} {mult[2]})\n")
        f.write(f"sites {len(ref)}\n")
        for label, typ, p, m in ref:
            f.write(f"{label} {p[0]:.6f} {p[1]:.6f} {p[2]:.6f} {m[0]:.6f} {m[1]:.6f} {m[2]:.6f}\n")
    if len(sys.argv) > 1:
        problems, worst = check(sys.argv[1], mult, ref)
        with open(os.path.join(DATA, "mcif_verdict.txt"), "w") as f:
            f.write(f"# /usr/bin/python3 tools/engine/mcif_reference.py {os.path.basename(sys.argv[1])}\n")
            f.write(f"# gemmi {gemmi.__version__}, iotbx.cif strict, cctbx expand_to_p1\n")
            f.write(f"largest difference {worst:.2e}\n")
            f.write("verdict " + ("valid" if not problems else "; ".join(problems)) + "\n")
        print("; ".join(problems) if problems else "valid")


if __name__ == "__main__":
    main()
