#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the expected parameter reports of the rutile and quartz jobs
# (report_rutile.txt, report_quartz.txt beside this script), independently
# of the program's format layer: every field is put into a line buffer at
# its column, numbers by Python's % formatting (asterisks when too wide),
# operator triplets by cctbx (rt_mx.as_xyz of the operator plus the lattice
# shift of the restraint's code).
#
#   /usr/bin/python3 apps/coolsearch/codes/tests/data/report_golden.py
#
# The job state is the one the lines below give, built by hand in
# param_report_tests.cpp (rutile_job, quartz_job):
#   rutile P4_2/mnm: Ti1 2a 0,0,0; O1 4f x,x,0 with x = 0.3048
#   quartz P3_221:   Si1 3a x,0,2/3 with x = 0.4697; O1 6c 0.4135,0.2669,0.7858
#   vary xyz 0 1 0.05 1
#   vary occ 0.5 1 0.02
#   vary biso 0.1 2 0.05
#   equal B_Ti1 B_O1 1.5           (quartz: equal B_Si1 B_O1 1.8)
#   restraint lines as in the tables below.
import pathlib

from cctbx import sgtbx

from golden_columns import Line, f, i

HERE = pathlib.Path(__file__).resolve().parent


def triplet(op, shift):
    """': ' and the triplet of operator op shifted by the lattice vector,
    cut to 25 characters; ':' for an atom at its stored position."""
    if op is None:
        return ":"
    m = sgtbx.rt_mx(op) + sgtbx.tr_vec([12 * s for s in shift], 12)
    return (": " + m.as_xyz())[:25].rstrip()


SLOT_TABLE = ["X_", "Y_", "Z_", "Occ_", "B_", "B11_", "B22_", "B33_", "B12_", "B13_", "B23_"]
SLOT_RELATION = ["X_", "Y_", "Z_", "B_", "Occ_", "B11_", "B22_", "B33_", "B12_", "B13_", "B23_"]


def report(job):
    out = []
    P = len(job["params"])
    if P:
        out += [" ", " => Refinable Parameters: " + i(P, 5), " ",
                "    Name      N.Param   Code-Name       Value        L.Bound       "
                "U.Bound         Step    Condition   Multiplier    N.Atom",
                " " + "=" * 66 + "=" * 57]
        for label, slots in job["atoms"]:
            for s in SLOT_TABLE:
                if s not in slots:
                    continue
                p, mult = slots[s]
                name, value, low, high, step, cond, owner = job["params"][p - 1]
                l = Line().put(5, (s + label)[:20]).put(16, i(p, 3)).put(27, name)
                l.put(39, f(value, 8, 4)).put(53, f(low, 8, 4)).put(67, f(high, 8, 4)).put(81, f(step, 8, 4))
                l.put(97, i(cond, 2)).put(105, f(mult, 8, 3)).put(113, i(owner, 9))
                out.append(l.text())
    C = job["constraints"]
    if C:
        out += [" ", " => Constraints relations: " + i(C, 5), " ",
                "       N.Constr     Name      Father    Factor", "    " + "=" * 45]
        n = 0
        for j in range(1, P + 1):
            sharing = sum(1 for _, slots in job["atoms"] for s in slots.values() if s[0] == j)
            if sharing < 2:
                continue
            father = job["params"][j - 1][0]
            for label, slots in job["atoms"]:
                for s in SLOT_RELATION:
                    if s not in slots or slots[s][0] != j:
                        continue
                    name = (s + label)[:20]
                    if name != father:
                        n += 1
                        out.append(Line().put(10, i(n, 3)).put(21, name).put(31, father)
                                   .put(39, f(slots[s][1], 8, 4)).text())
                    elif s in ("B_", "Occ_"):
                        break
    if job["dfix"]:
        out += [" ", " => Distance Restraints relations: " + i(len(job["dfix"]), 5), " ",
                "   N.Rest  Distance    Sigma    Atom1     Atom2: Symmetry_Op", " " + "=" * 63]
        for k, (d, sig, a1, a2, op, shift) in enumerate(job["dfix"], 1):
            out.append(Line().put(1, i(k, 7)).put(11, f(d, 8, 4)).put(23, f(sig, 6, 3)).put(34, a1)
                       .put(43, a2 + triplet(op, shift)).text())
    if job["afix"]:
        out += [" ", " => Angle Restraints relations: " + i(len(job["afix"]), 5), " ",
                "   N.Rest   Atom1        Atom2: Symmetry_Op      Atom3: Symmetry_Op              Angle   Sigma",
                " " + "=" * 94]
        for k, (ang, sig, a1, a2, op2, sh2, a3, op3, sh3) in enumerate(job["afix"], 1):
            out.append(Line().put(1, i(k, 7)).put(13, a1.ljust(20)).put(22, a2 + triplet(op2, sh2))
                       .put(50, a3 + triplet(op3, sh3)).put(75, f(ang, 12, 4)).put(90, f(sig, 7, 4)).text())
    if job["tfix"]:
        out += [" ", " => Torsion Angle Restraints relations: " + i(len(job["tfix"]), 5), " ",
                "   N.Rest   Atom1        Atom2: Symmetry_Op      Atom3: Symmetry_Op      Atom4: Symmetry_Op"
                "              Angle   Sigma",
                " " + "=" * 118]
        for k, (ang, sig, a1, a2, op2, sh2, a3, op3, sh3, a4, op4, sh4) in enumerate(job["tfix"], 1):
            l = Line().after(1, i(k, 7)).after(13, a1).after(26, a2 + triplet(op2, sh2))
            l.after(50, a3 + triplet(op3, sh3)).after(74, a4 + triplet(op4, sh4))
            out.append(l.after(99, f(ang, 12, 4)).after(112, f(sig, 7, 4)).text())
    return out


# params: name, value, low, high, step, condition, owner (atom number).
# atoms: label and its refined slots {code-name: (parameter, multiplier)}.
RUTILE = {
    "params": [
        ("X_O1", 0.3048, 0.0, 1.0, 0.05, 1, 2),
        ("Occ_Ti1", 1.0, 0.5, 1.0, 0.02, 0, 1),
        ("Occ_O1", 1.0, 0.5, 1.0, 0.02, 0, 2),
        ("B_Ti1", 0.42, 0.1, 2.0, 0.05, 0, 1),
    ],
    "atoms": [
        ("Ti1", {"Occ_": (2, 1.0), "B_": (4, 1.0)}),
        ("O1", {"X_": (1, 1.0), "Y_": (1, 1.0), "Occ_": (3, 1.0), "B_": (4, 1.5)}),
    ],
    "constraints": 1,
    # dfix 1.9487 0.01 Ti1 O1_m.545, m the operator -y+1/2,x+1/2,z+1/2
    "dfix": [(1.9487, 0.01, "Ti1", "O1", "-y+1/2,x+1/2,z+1/2", (0, -1, 0))],
    "afix": [],
    "tfix": [],
}

QUARTZ = {
    "params": [
        ("X_Si1", 0.4697, 0.0, 1.0, 0.05, 1, 1),
        ("X_O1", 0.4135, 0.0, 1.0, 0.05, 1, 2),
        ("Y_O1", 0.2669, 0.0, 1.0, 0.05, 1, 2),
        ("Z_O1", 0.7858, 0.0, 1.0, 0.05, 1, 2),
        ("Occ_Si1", 1.0, 0.5, 1.0, 0.02, 0, 1),
        ("Occ_O1", 1.0, 0.5, 1.0, 0.02, 0, 2),
        ("B_Si1", 0.5, 0.1, 2.0, 0.05, 0, 1),
    ],
    "atoms": [
        ("Si1", {"X_": (1, 1.0), "Occ_": (5, 1.0), "B_": (7, 1.0)}),
        ("O1", {"X_": (2, 1.0), "Y_": (3, 1.0), "Z_": (4, 1.0), "Occ_": (6, 1.0), "B_": (7, 1.8)}),
    ],
    "constraints": 1,
    # dfix 1.6040 0.01 Si1 O1_m.556   (m: x-y,-y,-z+1/3)
    # dfix 1.6131 0.01 Si1 O1_m.654   (m: -y,x-y,z+2/3)
    # dfix 1.6040 0.01 O1 Si1
    "dfix": [
        (1.6040, 0.01, "Si1", "O1", "x-y,-y,-z+1/3", (0, 0, 1)),
        (1.6131, 0.01, "Si1", "O1", "-y,x-y,z+2/3", (1, 0, -1)),
        (1.6040, 0.01, "O1", "Si1", None, None),
    ],
    # afix 109.0 0.5 O1 Si1 O1_m.556  (m: x-y,-y,-z+1/3)
    "afix": [(109.0, 0.5, "O1", "Si1", None, None, "O1", "x-y,-y,-z+1/3", (0, 0, 1))],
    # tfix -150.0 5.0 Si1 O1 Si1_m.665 O1_n  (m: -x+y,-x,z+1/3; n: y,x,-z)
    "tfix": [(-150.0, 5.0, "Si1", "O1", None, None, "Si1", "-x+y,-x,z+1/3", (1, 1, 0),
              "O1", "y,x,-z", (0, 0, 0))],
}

if __name__ == "__main__":
    for name, job in (("report_rutile.txt", RUTILE), ("report_quartz.txt", QUARTZ)):
        (HERE / name).write_text("\n".join(report(job)) + "\n")
