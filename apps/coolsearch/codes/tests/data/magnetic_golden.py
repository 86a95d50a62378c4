#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the expected magnetic parameter reports of one fixture, in the
# crystal frame (magnetic_report.txt) and in the spherical frame
# (magnetic_report_spherical.txt), independently of the program's format
# layer: every field is put into a line buffer at its column, numbers by
# Python's % formatting (asterisks when too wide).
#
#   /usr/bin/python3 apps/coolsearch/codes/tests/data/magnetic_golden.py
#
# The fixture, built by hand in magnetic_report_tests.cpp (magnetic_job):
#   parameters (name, value, low, high, step, condition, owner) below;
#   Fe1, two moment sets, last set: Rx 1 (x1), Ry 2 (x1), Rz 1 (x-1),
#       MagPh 3 (x1), C1 4 (x1), C3 4 (x0.5); its first set Ix 5 (never
#       listed: only the last set is);
#   Mnlongname, one set: Iz 5 (x1), MagPh 3 (x-1), C12 7 (x2);
#   domains with chirality: (1,1) dom1 6 (x1), (2,1) dom1c 6 (x-1),
#       (1,2) dom2 not refined, (2,2) dom2c code -1 (x1).
import pathlib


from golden_columns import Line, f, i

HERE = pathlib.Path(__file__).resolve().parent


PARAMS = [
    ("Rx_Fe1", 1.5, -5.0, 5.0, 0.1, 0, 1),
    ("Ry_Fe1", -0.75, -5.0, 5.0, 0.1, 0, 1),
    ("MagPh_Fe1", 0.125, 0.0, 1.0, 0.01, 1, 1),
    ("C1_Fe1", 0.5, -1.0, 1.0, 0.05, 0, 1),
    ("Iz_Mnlongname", 2.25, -3.0, 3.0, 0.2, 0, 2),
    ("dom1", 0.6, 0.0, 1.0, 0.01, 1, 0),
    ("C12_Mnlongname", -12.5, -100.0, 100.0, 1.5, 0, 2),
]

CARTESIAN = ["Rx_", "Ry_", "Rz_", "Ix_", "Iy_", "Iz_"]
SPHERICAL = ["Rm_", "Rphi_", "Rth_", "Im_", "Iphi_", "Ith_"]

# Per atom: label, {moment component 0-5 or "ph" or coefficient 1-12: (code, multiplier)}
ATOMS = [
    ("Fe1", {0: (1, 1.0), 1: (2, 1.0), 2: (1, -1.0), "ph": (3, 1.0), 1001: (4, 1.0), 1003: (4, 0.5)}),
    ("Mnlongname", {5: (5, 1.0), "ph": (3, -1.0), 1012: (7, 2.0)}),
]
DOMAINS = [("dom1", 6, 1.0), ("dom1c", 6, -1.0), ("dom2", 0, 1.0), ("dom2c", -1, 1.0)]


def row(name, code, mult):
    l = Line().put(5, name[:20]).put(16, i(code, 3))
    if 1 <= code <= len(PARAMS):
        pname, value, low, high, step, cond, owner = PARAMS[code - 1]
        l.put(27, pname).put(39, f(value, 8, 4)).put(53, f(low, 8, 4)).put(67, f(high, 8, 4))
        l.put(81, f(step, 8, 4)).put(97, i(cond, 2)).put(105, f(mult, 8, 3)).put(113, i(owner, 9))
    else:
        l.put(105, f(mult, 8, 3))
    return l.text()


def report(names):
    out = [" ", " => Refinable Parameters: " + i(len(PARAMS), 5), " ",
           "    Name      N.Param   Code-Name       Value        L.Bound       "
           "U.Bound         Step    Condition   Multiplier    N.Atom",
           " " + "=" * 66 + "=" * 57]
    for label, slots in ATOMS:
        for k in range(6):
            if k in slots:
                out.append(row(names[k] + label, *slots[k]))
        if "ph" in slots:
            out.append(row("MagPh_" + label, *slots["ph"]))
    for label, slots in ATOMS:
        for j in range(1, 13):
            if 1000 + j in slots:
                out.append(row("C%d_" % j + label, *slots[1000 + j]))
    for label, code, mult in DOMAINS:
        if code != 0:
            out.append(row(label, code, mult))
    return out


(HERE / "magnetic_report.txt").write_text("\n".join(report(CARTESIAN)) + "\n")
(HERE / "magnetic_report_spherical.txt").write_text("\n".join(report(SPHERICAL)) + "\n")
