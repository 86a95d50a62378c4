#!/usr/bin/python3
# Independent values for the bisectix06 cubic checks, from cctbx and numpy:
#  - the weighted least-squares edge: the lines that the true cell indexes with
#    exactly one triple h>=k>=l>=0 within the accepted error, Q_obs = 1/d^2 of
#    the (zero-corrected) two-theta, weights 1/dQf (dQf = 2 dd/d^3,
#    dd = d (pi/180)(EPS/2)/tan(theta)), numpy.linalg.lstsq on Q = (h^2+k^2+l^2) a*^2;
#    with the zero refined, scipy.optimize.least_squares on (a*^2, zero);
#  - the figures of merit recomputed from the first solution block of the .ind
#    listing the program wrote: M = Qf(L)/(2 n_calc <|dQ|>), F = N/(<|d2theta|> n_calc),
#    n_calc = len(miller.build_set(P m -3 m cell, d_min = 1/sqrt(Qf(L)+dQf(L)))),
#    dQ and d2theta against the listed observed two-theta and the listed edge.
# Run by hand after the program has written the .ind files:
#   /usr/bin/python3 tools/apps/bisectix06_oracles.py DIR CASE:TRUE_A ... > apps/bisectix06/tests/data/oracles.txt
import math
import re
import sys

import numpy as np
import scipy
import scipy.optimize
from cctbx import crystal, miller

LAM = 1.540598
HL = LAM / 2


def read_bsx(path):
    lines = open(path).read().splitlines()
    body = [l for l in lines if not l.startswith("#")]
    # body: data file, INSTRM, WAVE, title, rec5, rec6, rec7, rec8, lines...
    rec8 = body[7].split("!")[0].split()
    eps, zero_search, zero_ref = float(rec8[0]), float(rec8[3]), int(rec8[4])
    tt = [float(x.split()[0]) for x in body[8:] if x.strip()]
    return eps, zero_search, zero_ref, tt


def lstsq_edge(a_true, eps, shift, zero_ref, tt):
    err_max = eps + 0.015
    rows, rhs, wts, ns, tts = [], [], [], [], []
    for t in tt:
        t = t + shift
        cands = []
        for h in range(1, 40):
            for k in range(0, h + 1):
                for l in range(0, k + 1):
                    n = h * h + k * k + l * l
                    s = math.sqrt(n) / a_true * HL
                    if s >= 1:
                        continue
                    tc = 2 * math.degrees(math.asin(s))
                    if abs(tc - t) <= err_max + (0.06 if zero_ref else 0):
                        cands.append(n)
        if len(cands) != 1:
            continue
        th = math.radians(t / 2)
        d = HL / math.sin(th)
        dd = d * math.radians(eps / 2) / math.tan(th)
        w = 1 / (2 * dd / d ** 3)
        q = 1 / d ** 2
        rows.append([w * cands[0]])
        rhs.append(w * q)
        wts.append(w)
        ns.append(cands[0])
        tts.append(t)
    A = np.linalg.lstsq(np.array(rows), np.array(rhs), rcond=None)[0][0]
    if not zero_ref:
        return 1 / math.sqrt(A), 0.0, len(rows)

    def res(x):
        out = []
        for w, n, t in zip(wts, ns, tts):
            s = math.sin((math.radians(t) + 2 * x[1]) / 2) / HL
            out.append(w * (s * s - n * x[0]))
        return out

    r = scipy.optimize.least_squares(res, [A, 0.0], xtol=1e-15, ftol=1e-15, gtol=1e-15)
    return 1 / math.sqrt(r.x[0]), 2 * math.degrees(r.x[1]), len(rows)


def listed_rows(block):
    """The indexed lines of a listed line table: observed two-theta and d, the
    candidate triples (first row and further-candidate rows) and their listed
    d_calc."""
    rows = []
    cur = None
    for line in block.splitlines():
        f = line.replace("*", " ").split()
        if len(f) == 9 and re.match(r"^\s*\*?\s*-?\d+\s+-?\d+\s+-?\d+\s+\d", line):
            cur = {"tobs": float(f[6]), "dobs": float(f[3]), "cands": [tuple(int(x) for x in f[:3])],
                   "dcal": [float(f[4])]}
            rows.append(cur)
        elif len(f) == 7 and cur is not None and "(" not in line:
            cur["cands"].append(tuple(int(x) for x in f[:3]))
            cur["dcal"].append(float(f[3]))
    return rows


def sum_discrepancies(rows, qcalc, zero):
    """Sums of |dQ| and |d2theta| over the lines, each line represented by its
    candidate with the smallest |dQ|; qcalc maps a triple to 1/d^2."""
    sdq = sdt = 0.0
    for r in rows:
        qo = (math.sin(math.radians(r["tobs"] / 2)) / HL) ** 2
        best = None
        for c in r["cands"]:
            tc = 2 * math.degrees(math.asin(math.sqrt(qcalc(c)) * HL)) - zero
            dcal = HL / math.sin(math.radians(tc / 2))
            dq = abs(qo - 1 / dcal ** 2)
            if best is None or dq < best[0]:
                best = (dq, r["tobs"] - tc)
        sdq += best[0]
        sdt += abs(best[1])
    return sdq, sdt


def line_q(tobs, eps):
    """Qf = 1/d^2 of a two-theta and its margin dQf = 2 dd/d^3."""
    th = math.radians(tobs / 2)
    d = HL / math.sin(th)
    dd = d * math.radians(eps / 2) / math.tan(th)
    return 1 / d ** 2, 2 * dd / d ** 3


def fom_from_ind(path, eps):
    text = open(path).read()
    block = text[text.index("C U B I C    S Y S T E M"):]
    block = block[: block.index("* NUMBER OF LINES")]
    a = float(re.search(r"A=\s*([0-9.]+)", block).group(1))
    zero = 0.0
    m = re.search(r"REFINED ZERO-POINT SHIFT :\s*(-?[0-9.]+)", block)
    if m:
        zero = float(m.group(1))
    rows = listed_rows(block)
    n = len(rows)
    sdq, sdt = sum_discrepancies(rows, lambda c: (c[0] ** 2 + c[1] ** 2 + c[2] ** 2) / a ** 2, zero)
    qf, dqf = line_q(rows[-1]["tobs"], eps)
    cs = crystal.symmetry(unit_cell=(a, a, a, 90, 90, 90), space_group_symbol="P m -3 m")
    ncalc = len(miller.build_set(cs, anomalous_flag=False, d_min=1 / math.sqrt(qf + dqf)).indices())
    M = qf / (2 * ncalc * sdq / n)
    F = n / (sdt / n * ncalc)
    return n, ncalc, M, F


def main():
    d = sys.argv[1]
    print("# bisectix06 cubic oracles: case true_a lstsq_a lstsq_zero n_unique N n_calc M F")
    print("# /usr/bin/python3 tools/apps/bisectix06_oracles.py " + " ".join(sys.argv[1:]))
    print("# numpy %s, scipy %s, cctbx (python3-cctbx 2022.9)" % (np.__version__, scipy.__version__))
    for arg in sys.argv[2:]:
        case, a_true = arg.split(":")
        eps, zs, zr, tt = read_bsx("%s/%s.bsx" % (d, case))
        shift = zs if abs(zs) > 5e-6 and abs(zs) < 0.99999 else 0.0
        a, z, nu = lstsq_edge(float(a_true), eps, shift, zr, tt)
        n, ncalc, M, F = fom_from_ind("%s/%s.ind" % (d, case), eps)
        print("%s %s %.6f %.4f %d %d %d %.2f %.2f" % (case, a_true, a, z, nu, n, ncalc, M, F))


if __name__ == "__main__":
    main()
