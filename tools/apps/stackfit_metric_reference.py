#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The reciprocal metric and the stacking-uncertainty damping of layer cells
by cctbx and gemmi, for the engine's metric and stacking-matrix tests.

    /usr/bin/python3 tools/apps/stackfit_metric_reference.py           # writes the table
    /usr/bin/python3 tools/apps/stackfit_metric_reference.py --check   # compares with it

metric a b c gamma h k l  gemmi_1/d^2  cctbx_d_star_sq
    gemmi.UnitCell(a, b, c, 90, 90, gamma).calculate_1_d2([h, k, l]) and
    cctbx uctbx.unit_cell(...).d_star_sq((h, k, l)).
damping a b c gamma C11 C22 C33 C12 C23 C31 h k l  factor
    cctbx adptbx.debye_waller_factor_u_cif(cell, (h, k, l), u_cif) with
    u_cif = (C11, C22, C33, C12, C31, C23) / (8 pi^2): the tensor C acts as
    a B-like tensor, exp(-1/4 sum C_ij h_i h_j a*_i a*_j).
Exit 1 on a difference, 77 (skipped) without cctbx or gemmi.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

try:
    import gemmi
    from cctbx import adptbx, uctbx
except ImportError:
    gemmi = None

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "stackfit", "engine",
                   "tests", "data", "metric_reference.txt")

CELLS = [(1.0, 1.0, 2.0, 90.0), (2.46, 2.46, 6.7, 120.0), (5.1, 8.9, 7.2, 100.0), (3.0, 4.0, 5.0, 75.0)]
POINTS = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (2, -1, 3), (-3, 2, 5), (4, 3, -2)]
TENSORS = [(0.02, 0.03, 0.05, 0.01, 0.004, 0.006), (0.1, 0.1, 0.0, -0.05, 0.0, 0.0),
           (0.0, 0.0, 0.08, 0.0, 0.02, -0.01)]


def table():
    lines = [f"# Reciprocal metric and damping by gemmi {gemmi.__version__} and cctbx (see the script):",
             "#   /usr/bin/python3 tools/apps/stackfit_metric_reference.py"]
    for (a, b, c, g) in CELLS:
        uc = uctbx.unit_cell((a, b, c, 90, 90, g))
        gc = gemmi.UnitCell(a, b, c, 90, 90, g)
        for hkl in POINTS:
            lines.append(f"metric {a!r} {b!r} {c!r} {g!r} {hkl[0]} {hkl[1]} {hkl[2]} "
                         f"{gc.calculate_1_d2(list(hkl))!r} {uc.d_star_sq(hkl)!r}")
    for (a, b, c, g) in CELLS[1:]:
        uc = uctbx.unit_cell((a, b, c, 90, 90, g))
        for C in TENSORS:
            c11, c22, c33, c12, c23, c31 = C
            u = tuple(v / (8 * math.pi ** 2) for v in (c11, c22, c33, c12, c31, c23))
            for hkl in POINTS:
                f = adptbx.debye_waller_factor_u_cif(uc, hkl, u)
                lines.append(f"damping {a!r} {b!r} {c!r} {g!r} " + " ".join(repr(v) for v in C)
                             + f" {hkl[0]} {hkl[1]} {hkl[2]} {f!r}")
    return "\n".join(lines) + "\n"


def main():
    if gemmi is None:
        print("cctbx or gemmi is not available")
        return 77
    text = table()
    if "--check" in sys.argv:
        with open(OUT) as f:
            # Numbers within 1e-12 relative: their last digits depend on
            # the processor and the libraries' arithmetic.
            problem = text_difference(f.read(), text, rel=1e-12)
            if problem:
                print("metric_reference.txt differs from what cctbx and gemmi give: " + problem)
                return 1
        return 0
    with open(OUT, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
