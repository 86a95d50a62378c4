#!/usr/bin/python3
# Independent n_calc, M(N) and F(N) of the bisectix06 solutions of the
# tetragonal, hexagonal, orthorhombic, monoclinic and triclinic cases, from the
# first solution block of the case's system in the .ind listing the program
# wrote (its refined cell, zero, observed two-theta and candidate triples):
#  - n_calc: every triple of the Laue class's asymmetric unit with
#    Q <= Qf(L) + dQf(L), L the last indexed line, coincident triples counted
#    separately: len(miller.build_set(crystal.symmetry(listed cell, LAUE),
#    anomalous_flag=False, d_min=1/sqrt(Qf(L)+dQf(L))).indices()) with
#    LAUE P 4/m m m, P 6/m m m, P m m m, P 1 2/m 1 or P -1;
#  - M = Qf(L)/(2 n_calc <|dQ|>), F = N/(<|d2theta|> n_calc), dQ and d2theta
#    against the listed observed two-theta (no zero correction), the calculated
#    Q from uctbx.unit_cell(cell).d(hkl), each line represented by its
#    candidate with the smallest |dQ|.
# The cell: the printed parameters (4 or 5 decimals) move M and F by up to 5 %
# at high angles, so the cell is the one whose d(hkl) fit the listed d_calc
# of all candidates (numpy.linalg.lstsq on the system's quadratic form in hkl,
# rows weighted by d^3 against the 5-decimal rounding of d_calc); it must give
# back every listed d_calc within 8e-6 A and the printed parameters within
# their last digit, else the script stops.
# Run by hand after the program has written the .ind files into DIR
# (each case run as "bisectix06 CASE.bsx < /dev/null" in DIR):
#   /usr/bin/python3 tools/apps/bisectix06_fom_oracles.py DIR [CASE ...] \
#       > apps/bisectix06/tests/data/fom_oracles.txt
import math
import os
import re
import sys

import cctbx
import numpy as np
import scipy
import scipy.optimize
from cctbx import crystal, miller, uctbx

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bisectix06_oracles import HL, line_q, listed_rows, read_bsx, sum_discrepancies  # noqa: E402

# system word -> (title of the listing block, Laue group, cell from the listed parameters)
SYSTEMS = {
    "Tetrag.": ("T E T R A G O N A L", "P 4/m m m", lambda p: (p["A"], p["A"], p["C"], 90, 90, 90)),
    "Hexag.": ("H E X A G O N A L", "P 6/m m m", lambda p: (p["A"], p["A"], p["C"], 90, 90, 120)),
    "Orthorh.": ("O R T H O R H O M B I C", "P m m m", lambda p: (p["A"], p["B"], p["C"], 90, 90, 90)),
    "Monocl.": ("M O N O C L I N I C", "P 1 2/m 1", lambda p: (p["A"], p["B"], p["C"], 90, p["BETA"], 90)),
    "Tricl.": ("T R I C L I N I C", "P -1", lambda p: (p["A"], p["B"], p["C"], p["ALP"], p["BET"], p["GAM"])),
}
# case -> system word: the plain line lists and one shifted variant of each
CASES = {"rutile": "Tetrag.", "rutile_zp": "Tetrag.", "zno": "Hexag.", "zno_zm": "Hexag.",
         "pnma": "Orthorh.", "pnma_zp": "Orthorh.", "p21c_105": "Monocl.", "p21c_105_zp": "Monocl.",
         "p21c_120": "Monocl.", "p21c_120_zm": "Monocl.", "p1": "Tricl.", "p1_zp": "Tricl."}
# system word -> the terms of Q = 1/d^2 in hkl, and the reciprocal metric
# (g11, g22, g33, g12, g13, g23) from their coefficients
FORMS = {
    "Tetrag.": (lambda h, k, l: (h * h + k * k, l * l), lambda x: (x[0], x[0], x[1], 0, 0, 0)),
    "Hexag.": (lambda h, k, l: (h * h + k * k + h * k, l * l), lambda x: (x[0], x[0], x[1], x[0] / 2, 0, 0)),
    "Orthorh.": (lambda h, k, l: (h * h, k * k, l * l), lambda x: (x[0], x[1], x[2], 0, 0, 0)),
    "Monocl.": (lambda h, k, l: (h * h, k * k, l * l, 2 * h * l), lambda x: (x[0], x[1], x[2], 0, x[3], 0)),
    "Tricl.": (lambda h, k, l: (h * h, k * k, l * l, 2 * h * k, 2 * h * l, 2 * k * l), lambda x: tuple(x)),
}
PASS_SHIFT = re.compile(r"ZERO ERROR ON INPUT DATA =\s*(-?[0-9.]+)")
PARAM = re.compile(r"(?<![A-Z])(A|B|C|BETA|ALP|BET|GAM)=\s*(-?[0-9.]+)")


def first_block(text, title):
    """The first solution block of a system: from its title to its F(N) line."""
    block = text[text.index(title):]
    return block[: block.index("2.- F(")]


def shifted_d(q, zero):
    """d at the calculated two-theta of Q less the zero (the listed d_calc)."""
    t = 2 * np.degrees(np.arcsin(np.sqrt(q) * HL)) - zero
    return HL / np.sin(np.radians(t / 2))


def fitted_cell(rows, word, printed, zero):
    """The cell of the system, and the refined zero (None: no zero refined),
    whose d(hkl) fit the listed d_calc (those of the two-theta less the zero)."""
    terms, metric = FORMS[word]
    pairs = [(c, d) for r in rows for c, d in zip(r["cands"], r["dcal"])]
    T = np.array([terms(*c) for c, d in pairs], dtype=float)
    dl = np.array([d for c, d in pairs])
    # start from the printed cell: its reciprocal metric in the terms of the form
    g = uctbx.unit_cell(printed).reciprocal_metrical_matrix()
    start = {"Tetrag.": [g[0], g[2]], "Hexag.": [g[0], g[2]], "Orthorh.": list(g[:3]),
             "Monocl.": list(g[:3]) + [g[4]], "Tricl.": list(g[:3]) + [g[3], g[4], g[5]]}[word]
    free = zero is not None
    fit = scipy.optimize.least_squares(
        lambda x: (shifted_d(T @ x[: len(start)], x[-1] if free else 0.0) - dl) * 1e5,
        start + ([zero] if free else []), x_scale="jac", xtol=1e-15, ftol=1e-15, gtol=1e-15)
    x, z = fit.x[: len(start)], fit.x[-1] if free else 0.0
    zero = zero or 0.0
    uc = uctbx.unit_cell(metrical_matrix=metric(x)).reciprocal()
    worst = float(np.max(np.abs(shifted_d(T @ x, z) - dl)))
    # half a unit of the 5th decimal, plus the single-precision error of d_calc (about 1e-6 A at 7 A)
    if worst > 8e-6:
        sys.exit("%s: the listed d_calc are not those of one cell (off by %.1e A)" % (word, worst))
    # edges printed with 4 decimals (monoclinic, triclinic) or 5, angles with 3, the zero with 4
    tol = [6e-5 if word in ("Monocl.", "Tricl.") else 6e-6] * 3 + [6e-4] * 3
    off = [abs(v - w) - t for v, w, t in zip(uc.parameters(), printed, tol)] + [abs(z - zero) - 6e-5]
    if max(off) > 0:
        sys.exit("%s: fitted cell %s zero %.5f, printed %s %.4f" % (word, uc.parameters(), z, printed, zero))
    return uc, z


def observed(rows, bsx, shift):
    """The observed two-theta of the listed lines: the input two-theta plus the
    shift of the search pass. The pass shift is printed with 3 decimals only;
    it is taken from the listed d_obs (5 decimals), weighted by their
    precision in two-theta (d/tan(theta))^2."""
    if shift == 0.0:
        return
    s = w = 0.0
    for r in rows:
        t_in = min(bsx, key=lambda t: abs(t + shift - r["tobs"]))
        th = math.asin(HL / r["dobs"])
        wt = (r["dobs"] / math.tan(th)) ** 2
        s += wt * (2 * math.degrees(th) - t_in)
        w += wt
        r["t_in"] = t_in
    exact = s / w
    if abs(exact - shift) > 6e-4:
        sys.exit("pass shift %.5f from d_obs, printed %.3f" % (exact, shift))
    for r in rows:
        r["tobs"] = r["t_in"] + exact


def fom(path, word, bsx):
    eps, tt = bsx[0], bsx[3]
    title, laue, cell_of = SYSTEMS[word]
    text = open(path).read()
    at = text.index(title)
    shifts = PASS_SHIFT.findall(text[:at])
    block = first_block(text, title)
    # the direct parameters come before the reduced cell; the first match of each name counts
    params = {}
    for name, value in PARAM.findall(block[: block.index("    H   K   L")]):
        params.setdefault(name, float(value))
    m = re.search(r"REFINED ZERO-POINT SHIFT :\s*(-?[0-9.]+)", block)
    rows = listed_rows(block[: block.index("* NUMBER OF LINES")])
    observed(rows, tt, float(shifts[-1]) if shifts else 0.0)
    uc, zero = fitted_cell(rows, word, cell_of(params), float(m.group(1)) if m else None)
    n = len(rows)
    sdq, sdt = sum_discrepancies(rows, lambda c: 1 / uc.d(c) ** 2, zero)
    qf, dqf = line_q(max(r["tobs"] for r in rows), eps)
    cs = crystal.symmetry(unit_cell=uc, space_group_symbol=laue)
    ncalc = len(miller.build_set(cs, anomalous_flag=False, d_min=1 / math.sqrt(qf + dqf)).indices())
    return n, ncalc, qf / (2 * ncalc * sdq / n), n / (sdt / n * ncalc)


def main(args):
    d, cases = args[0], args[1:] or list(CASES)
    print("# bisectix06 figures of merit: case system N n_calc M F")
    print("# /usr/bin/python3 tools/apps/bisectix06_fom_oracles.py " + " ".join(args))
    print("# DIR: the cases' .bsx of apps/bisectix06/tests/data and the .ind that bisectix06 CASE.bsx wrote")
    print("# cctbx %s (miller.build_set, uctbx.unit_cell.d), numpy %s, scipy %s"
          % (getattr(cctbx, "__version__", "python3-cctbx"), np.__version__, scipy.__version__))
    for case in cases:
        bsx = read_bsx(os.path.join(d, case + ".bsx"))
        n, ncalc, M, F = fom(os.path.join(d, case + ".ind"), CASES[case], bsx)
        print("%s %s %d %d %.2f %.2f" % (case, CASES[case], n, ncalc, M, F))


if __name__ == "__main__":
    main(sys.argv[1:])
