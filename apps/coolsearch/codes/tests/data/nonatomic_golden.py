#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the expected report of the non-atomic parameters of the fixture
# below (nonatomic_report.txt beside this script), independently of the
# program's format layer: every field is put into a line buffer at its
# column, numbers by Python's % formatting of the single-precision values
# (asterisks when too wide).
#
#   /usr/bin/python3 apps/coolsearch/codes/tests/data/nonatomic_golden.py
#
# The fixture is built by hand in nonatomic_report_tests.cpp
# (nonatomic_fixture): ten items, five parameters, the lengths a and b
# sharing one parameter, an item with a negative code left out.
import pathlib


from golden_columns import Line, f, i

HERE = pathlib.Path(__file__).resolve().parent

# (name, code, multiplier) of the items, in list order.
ITEMS = [
    ("Scalef", 1, 1.0),
    ("Cell-a", 2, 1.0),
    ("Cell-b", 2, 1.0),
    ("Cell-c", 3, 1.0),
    ("C-alpha", 0, 0.0),
    ("C-beta", 0, 0.0),
    ("C-gamma", -1, 1.0),
    ("Up", 4, -0.5),
    ("Background_point_123", 5, 2.0),
    ("Zero", 0, 0.0),
]
# (name, value, low, high, step, condition, owner) of parameters 1..5.
PARAMS = [
    ("Scalef", 1.25, 0.5, 2.0, 0.01, 1, 1),
    ("Cell-a", 5.4307, 5.3, 5.6, 0.001, 0, 2),
    ("Cell-c", 7.1234, 7.0, 7.3, 0.002, 0, 4),
    ("Up", 0.0123, -0.1, 0.1, 0.001, 0, 8),
    ("Background_point_123", 12345.6, 100.0, 200.0, 1.5, 12, 9),
]


def report():
    out = [" ", " => Non-atomic refinable Parameters: " + i(len(ITEMS), 5), " ",
           "    Name      N.Param   Code-Name       Value        L.Bound       "
           "U.Bound         Step    Condition   Multiplier   Order in Model",
           " " + "=" * 66 + "=" * 59]
    for name, code, mult in ITEMS:
        if code <= 0:
            continue
        pname, value, low, high, step, cond, owner = PARAMS[code - 1]
        # t5 name, t16 i3, t27 name, t33 then 4 x (tr6, f8.4), tr8 i2, tr6 f8.3, i9
        l = Line().put(5, name[:20]).put(16, i(code, 3)).put(27, pname)
        l.put(39, f(value, 8, 4)).put(53, f(low, 8, 4)).put(67, f(high, 8, 4)).put(81, f(step, 8, 4))
        l.put(97, i(cond, 2)).put(105, f(mult, 8, 3)).put(113, i(owner, 9))
        out.append(l.text())
    return out


if __name__ == "__main__":
    (HERE / "nonatomic_report.txt").write_text("\n".join(report()) + "\n")
