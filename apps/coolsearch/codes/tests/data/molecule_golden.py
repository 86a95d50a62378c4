#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the expected reports of refinable parameters of a molecular crystal
# and of one molecule, and the listing of the parameter list
# (molecule_report_molcrys.txt, molecule_report_molecule.txt,
# molecule_param_list.txt beside this script), independently of the
# program's format layer: every field is put into a line buffer at its
# column, numbers by Python's % formatting (asterisks when too wide).
#
#   /usr/bin/python3 apps/coolsearch/codes/tests/data/molecule_golden.py
#
# The job states are those built by hand in molecule_report_tests.cpp
# (molcrys_job, molecule_job); the tables below repeat them.
import pathlib


from golden_columns import Line, f, i

HERE = pathlib.Path(__file__).resolve().parent


HEADING = ("    Name      N.Param   Code-Name       Value        L.Bound       "
           "U.Bound         Step    Condition   Multiplier    N.Atom")
RULE = " " + "=" * 66 + "=" * 57


def slot_name(code_name, label):
    return (code_name + label)[:20]


def param_row(params, name, p, mult):
    # (t5,a,t16,i3,t27,a,t33,4(tr6,f8.4),tr8,i2,tr6,f8.3,i9)
    pname, value, low, high, step, cond, owner = params[p - 1]
    line = Line().put(5, name).put(16, i(p, 3)).put(27, pname)
    for col, x in zip((39, 53, 67, 81), (value, low, high, step)):
        line.put(col, f(x, 8, 4))
    line.put(97, i(cond, 2)).put(105, f(mult, 8, 3)).put(113, i(owner, 9))
    return line.text()


def relation_heading(count):
    return [" ", " => Constraints relations: " + i(count, 5), " ",
            "       N.Constr     Name      Father    Factor", "    " + "=" * 45]


def relation_row(n, name, father, mult):
    # (t10,i3,t21,a,t31,a,t39,f8.4)
    return Line().put(10, i(n, 3)).put(21, name).put(31, father).put(39, f(mult, 8, 4)).text()


# ---- the molecular crystal ----------------------------------------------------
# Parameters: name, value, low, high, step, condition, owner.
MOLCRYS_PARAMS = [
    ("X_Fe1", 0.1234, 0.0, 1.0, 0.05, 1, 1),
    ("B_Fe1", 0.5, 0.1, 2.0, 0.05, 0, 1),
    ("Occ_C1", 1.0, 0.5, 1.0, 0.02, 0, 3),
    ("Xc_entre_Mol1", 0.25, 0.0, 1.0, 0.1, 1, -1),
    ("Theta_Orient_Mol1", 45.0, 0.0, 360.0, 5.0, 0, -1),
    ("Th_L_", 0.01, 0.0, 0.1, 0.005, 0, -1),
    ("LongParameterName_12", 12.5, 0.0, 20.0, 0.5, 0, 2),
]
MOLCRYS_RELATIONS = 5
# Free atoms: label and the coded slots (code-name, code, multiplier) in the
# table order x, y, z, occupancy, B, B11 ... B23.
FREE = [("Fe1", [("X_", 1, 1.0), ("B_", 2, 1.0)]),
        ("Fe2", [("X_", 1, -1.0), ("B_", 2, 1.5), ("B11_", 7, 1.0)])]
# Molecules: atoms (label, coded slots in the order x, y, z, occupancy, B)
# and the coded own slots (report name, code, multiplier) in their order.
MOLECULES = [
    ([("C1", [("X_", 1, 0.5), ("Occ_", 3, 1.0)]), ("O1", [("Occ_", 3, 1.0)])],
     [("Xc_entre", 4, 1.0), ("Yc_entre", 4, -1.0), ("Theta_Orient", 5, 1.0), ("Th_L_", 6, 1.0),
      ("Th_L_", 6, 1.0), ("Th_S_", 5, 2.0)]),
    ([("N1", [])], [("Xc_entre", 4, 1.0)]),
    ([("H1", [])], []),
]


def molcrys_report():
    out = [" ", " =>  Refinable Parameters: " + i(len(MOLCRYS_PARAMS), 5), " ", HEADING, RULE]
    for label, slots in FREE:
        out += [param_row(MOLCRYS_PARAMS, slot_name(cn, label), p, m) for cn, p, m in slots]
    for atoms, own in MOLECULES:
        for label, slots in atoms:
            out += [param_row(MOLCRYS_PARAMS, slot_name(cn, label), p, m) for cn, p, m in slots]
        out.append(" ")
        out += [param_row(MOLCRYS_PARAMS, name, p, m) for name, p, m in own]
    out += relation_heading(MOLCRYS_RELATIONS)
    # Free atoms: X_Fe1 is the father of 1 (the scan goes on), B_Fe1 of 2
    # (the scan of Fe1 stops); C1's share of 1 is not among the free atoms.
    out.append(relation_row(1, "X_Fe2", "X_Fe1", -1.0))
    out.append(relation_row(2, "B_Fe2", "B_Fe1", 1.5))
    # Molecule 1's own slots: 4 (twice, names differ), 5 (twice); 6 is
    # shared by two slots named as the parameter; 4 in molecule 2 once.
    out.append(relation_row(3, "Xc_entre", "Xc_entre_Mol1", 1.0))
    out.append(relation_row(4, "Yc_entre", "Xc_entre_Mol1", -1.0))
    out.append(relation_row(5, "Theta_Orient", "Theta_Orient_Mol1", 1.0))
    out.append(relation_row(6, "Th_S_", "Theta_Orient_Mol1", 2.0))
    return out


# ---- one molecule ---------------------------------------------------------------
MOLECULE_PARAMS = [
    ("X_C1", 0.11, 0.0, 1.0, 0.05, 1, 1),
    ("B_C1", 0.5, 0.1, 2.0, 0.05, 0, 1),
    ("Xc_Mol", 0.1, 0.0, 1.0, 0.1, 1, 0),
    ("Theta_Mol", 10.0, 0.0, 360.0, 5.0, 0, 0),
    ("L11", 0.002, 0.0, 123456789.0, 0.001, 0, 0),
    ("Occ_LongLabelAtom12", 1.0, 0.5, 1.0, 0.02, 0, 4),
]
MOLECULE_RELATIONS = 7
MOLECULE_ATOMS = [
    ("C1", [("X_", 1, 1.0), ("Occ_", 2, 0.5), ("B_", 2, 1.0)]),
    ("C2", [("X_", 1, -1.0), ("Occ_", 2, 0.25), ("B_", 2, 1.0)]),
    ("O1", [("Y_", 1, 1.0)]),
    ("LongLabelAtom12345", [("Occ_", 6, 1.0)]),
]
MOLECULE_OWN = [("Xc_entre", 3, 1.0), ("Zc_entre", 3, -1.0), ("Theta_Orient", 4, 1.0), ("Th_T_", 5, 1.0),
                ("Th_T_", 5, 1.0), ("Th_S_", 5, -1.0)]


def molecule_report():
    out = [" ", " => Refinable Parameters: " + i(len(MOLECULE_PARAMS), 5), " ", " ", HEADING, RULE]
    for label, slots in MOLECULE_ATOMS:
        out += [param_row(MOLECULE_PARAMS, slot_name(cn, label), p, m) for cn, p, m in slots]
    out.append(" ")
    out += [param_row(MOLECULE_PARAMS, name, p, m) for name, p, m in MOLECULE_OWN]
    out += relation_heading(MOLECULE_RELATIONS)
    # Atoms, in the order x, y, z, B, occupancy: 1 is held by C1 (father),
    # C2 and O1; 2 by C1's B (father: C1's occupancy is not looked at) and
    # C2's B and occupancy.
    out.append(relation_row(1, "X_C2", "X_C1", -1.0))
    out.append(relation_row(2, "Y_O1", "X_C1", 1.0))
    out.append(relation_row(3, "B_C2", "B_C1", 1.0))
    out.append(relation_row(4, "Occ_C2", "B_C1", 0.25))
    # Own slots: 3 twice, 4 once, 5 three times (no slot named L11).
    out.append(relation_row(5, "Xc_entre", "Xc_Mol", 1.0))
    out.append(relation_row(6, "Zc_entre", "Xc_Mol", -1.0))
    out.append(relation_row(7, "Th_T_", "L11", 1.0))
    out.append(relation_row(8, "Th_T_", "L11", 1.0))
    out.append(relation_row(9, "Th_S_", "L11", -1.0))
    return out


def param_list():
    # p in 6 columns, 5 blanks, the 20-character name, value, bounds and step
    # in 14 columns with 5 decimals, the condition in 4 and the owner in 6.
    out = [" ", " => Number of Refinable Parameters: " + i(len(MOLECULE_PARAMS), 5), " "]
    for p, (name, value, low, high, step, cond, owner) in enumerate(MOLECULE_PARAMS, start=1):
        text = i(p, 6) + " " * 5 + "%-20s" % name[:20]
        text += "".join(f(x, 14, 5) for x in (value, low, high, step)) + i(cond, 4) + i(owner, 6)
        out.append(text.rstrip())
    return out


for name, lines in (("molecule_report_molcrys.txt", molcrys_report()),
                    ("molecule_report_molecule.txt", molecule_report()),
                    ("molecule_param_list.txt", param_list())):
    (HERE / name).write_text("\n".join(lines) + "\n")
