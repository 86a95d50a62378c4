#!/usr/bin/python3
# Satellite positions |H +- k| of known propagation vectors, computed with
# cctbx (reciprocal metric, lattice absences) and numpy, written as propseek
# ".sat" inputs for the tests and the example. Run by hand from the top of the
# tree:
#   /usr/bin/python3 tools/apps/propseek_satellites.py
# It rewrites apps/propseek/tests/data/*.sat and examples/propseek/example.sat.
import itertools
import os

import numpy as np
import cctbx
from cctbx import sgtbx, uctbx

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
WAVELENGTH = 1.540598
TOL_2THETA = 0.02  # degrees; the D* error the program derives from it


def dstar_error(dstar, tol=TOL_2THETA):
    # E = sqrt(4 - (lambda D*)^2) t (pi/360) / lambda, the error of D* for a
    # 2theta tolerance t (differential of D* = 2 sin(theta) / lambda).
    return np.sqrt(4 - (WAVELENGTH * dstar) ** 2) * tol * np.pi / 360 / WAVELENGTH


def satellites(cell, group, k, dmax, hmax=16):
    """Distinct |H + s k| (s = +-1) up to dmax over the allowed parents H, with
    for each the parent (h, k, l) and the sign of the smallest |h|."""
    uc = uctbx.unit_cell(cell)
    g11, g22, g33, g12, g13, g23 = uc.reciprocal_metrical_matrix()
    G = np.array([[g11, g12, g13], [g12, g22, g23], [g13, g23, g33]])
    sg = sgtbx.space_group_info(group).group()
    out = []
    for h in itertools.product(range(-hmax, hmax + 1), repeat=3):
        if sg.is_sys_absent(h):
            continue
        for s in (1, -1):
            q = np.array(h, float) + s * np.array(k)
            d = float(np.sqrt(q @ G @ q))
            if 1e-9 < d <= dmax:
                out.append((d, tuple(q)))
    return uc, G, sg, sorted(out)


def distinct(values, gap):
    kept = []
    for d, q in values:
        if not kept or d - kept[-1][0] > gap:
            kept.append((d, q))
    return kept


def write_sat(path, header, cell, spgr, dstars, k_range, k_div, nsol=10, extra=(), tol=TOL_2THETA):
    lines = ["! " + h for h in header]
    lines += [
        "TITLE " + os.path.basename(path)[:-4],
        "SPGR " + spgr,
        "CELL " + " ".join("%.4f" % x for x in cell),
        "CWTOL %.6f %.4f" % (WAVELENGTH, tol),
        "NSOL %d" % nsol,
        "K_RANGE " + " ".join("%.3f" % x for x in k_range),
        "K_DIV " + " ".join(str(n) for n in k_div),
    ]
    lines += list(extra)
    lines.append("D*_LIST %d" % len(dstars))
    lines += ["%.6f" % d for d in dstars]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def versions():
    return "cctbx %s, numpy %s" % (getattr(cctbx, "__version__", "(Debian python3-cctbx)"), np.__version__)


def simple_case(name, cell, group, spgr, k, n, k_range, k_div, outdir, tol=TOL_2THETA):
    uc, G, sg, sats = satellites(cell, group, k, 0.75)
    kept = distinct(sats, 3e-3)[:n]
    header = [
        "Satellites |H +- k| of k = (%s) in %s, cell %s: the %d lowest distinct"
        % (", ".join(str(x) for x in k), group, cell, len(kept)),
        "(closer than 0.003 1/A merged), D* from cctbx uctbx.unit_cell.reciprocal_metrical_matrix().",
        "Made by: /usr/bin/python3 tools/apps/propseek_satellites.py (%s)" % versions(),
    ]
    write_sat(os.path.join(outdir, name), header, cell, spgr, [d for d, _ in kept], k_range, k_div, tol=tol)


def oblique_case(outdir):
    # beta = 120 degrees and a = 10 A. The top satellite is chosen so that
    # every parent H with | |H +- k| - D* | within its error has |h| above the
    # old limit trunc(S_max a sin(beta)), S_max being that satellite's D*.
    cell = (10.0, 7.0, 6.0, 90.0, 120.0, 90.0)
    k = np.array((0.5, 0.0, 0.5))
    tol = 0.002
    uc, G, sg, sats = satellites(cell, "P 1 2/m 1", tuple(k), 0.45)
    kept = distinct(sats, 3e-3)[:12]
    sinb = np.sin(np.radians(cell[4]))
    parents = np.array(list(itertools.product(range(-16, 17), repeat=3)), float)
    mags = {s: np.sqrt(np.einsum("ij,jk,ik->i", parents + s * k, G, parents + s * k)) for s in (1, -1)}
    chosen = None
    for qh in np.arange(5.5, 9.0, 1.0):
        for ql in np.arange(-6.5, 0.0, 1.0):
            q = np.array([qh, 0.0, ql])
            top = round(float(np.sqrt(q @ G @ q)), 6)
            if top > 0.7:
                continue
            err = dstar_error(top, tol)
            old_h = int(top * cell[0] * sinb)
            need = min(int(abs(parents[i, 0])) for s in (1, -1) for i in np.nonzero(abs(mags[s] - top) <= err)[0])
            if need > old_h and (chosen is None or top < chosen[0]):
                chosen = (top, q, old_h, need)
    top, q, old_h, need = chosen
    dstars = [d for d, _ in kept] + [top]
    old = (old_h, int(top * cell[1]), int(top * cell[2] * sinb))
    header = [
        "Satellites of k = (0.5, 0, 0.5) in P 1 2/m 1, cell %s: the 12 lowest distinct" % (cell,),
        "and (%.1f, 0, %.1f) with D* = %.6f; old limits trunc(S a sin(beta)), trunc(S b)," % (q[0], q[2], top),
        "trunc(S c sin(beta)) = %d %d %d; smallest parent |h| within its error: %d" % (old + (need,)),
        "Made by: /usr/bin/python3 tools/apps/propseek_satellites.py (%s)" % versions(),
    ]
    write_sat(os.path.join(outdir, "k_half_beta120.sat"), header, cell, "P 1 2/m 1", dstars,
              (0, 0.5, 0, 0.5, 0, 0.5), (10, 10, 10), tol=tol)


def main():
    data = os.path.join(ROOT, "apps", "propseek", "tests", "data")
    os.makedirs(data, exist_ok=True)
    simple_case("k_half.sat", (5.4, 6.2, 7.1, 90.0, 104.5, 90.0), "P 1 21/c 1", "P 21/c", (0.5, 0.0, 0.5), 14,
                (0, 0.5, 0, 0.5, 0, 0.5), (10, 10, 10), data)
    simple_case("k_incommensurate.sat", (9.8, 5.6, 7.4, 90.0, 110.0, 90.0), "C 1 2/m 1", "C 2/m",
                (0.1234, 0.0, 0.3), 16, (0, 0.5, 0, 0.5, 0, 0.5), (50, 10, 50), data,
                tol=0.15)  # the error must cover half a grid step of k
    oblique_case(data)
    ex = os.path.join(ROOT, "examples", "propseek")
    os.makedirs(ex, exist_ok=True)
    simple_case("example.sat", (5.7, 7.6, 5.4, 90.0, 90.0, 90.0), "P n m a", "P n m a", (0.0, 0.3, 0.0), 12,
                (0, 0.5, 0, 0.5, 0, 0.5), (50, 50, 50), ex, tol=0.05)


if __name__ == "__main__":
    main()
