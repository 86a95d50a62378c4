#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes lib/instrument/tests/data/numor_sum/reference.txt: powder numors, the
# options of the summing entry and the expected pattern, computed here from an
# independent reading of the summing rules: scipy.interpolate.CubicSpline with
# both end slopes clamped to the end chords' slopes for the curves, numpy for
# means, variances and contributions. Run by hand:
#     /usr/bin/python3 tools/instrument/numor_sum_reference.py
import os
import sys

import numpy as np
import scipy
from scipy.interpolate import CubicSpline

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "lib", "instrument", "tests", "data",
                   "numor_sum", "reference.txt")
F32 = np.float32


class Numor:
    def __init__(self, numor, inst, npix, nfr, monitor, time, wave, scans, cond, title, header,
                 pfv, counts, active=True):
        self.numor, self.inst, self.npix, self.nfr = numor, inst, npix, nfr
        self.monitor, self.time, self.wave, self.scans, self.cond = monitor, time, wave, scans, cond
        self.title, self.header = title, header
        self.pfv = np.asarray(pfv, dtype=float)        # (rows, nfr)
        self.counts = np.asarray(counts, dtype=float)  # (npix, nfr)
        self.active = active


def title_text(n):
    return (n.title.rstrip() + ", Instr: " + n.inst.rstrip() + ", Header:" + n.header.rstrip())[:180]


def spline(x, y):
    x = np.asarray(x, float)
    y = np.asarray(y, float)
    if len(x) == 1:
        return lambda t: y[0]
    s0 = (y[1] - y[0]) / (x[1] - x[0])
    s1 = (y[-1] - y[-2]) / (x[-1] - x[-2])
    return CubicSpline(x, y, bc_type=((1, s0), (1, s1)))


def located(a, x):
    """Index i (0-based) with a[i] <= x < a[i+1]; 0 at or before a[0], n-1 at or beyond the end."""
    i = int(np.searchsorted(a, x, side="right")) - 1
    return min(max(i, 0), len(a) - 1)


def grid_sum(curves, lo, hi, step):
    npts = int(np.floor((hi - lo) / step + 0.5)) + 1
    xs, ys, vs, cs = [], [], [], []
    for p in range(npts):
        x = lo + p * step
        vals, wsum = [], 0.0
        for c in curves:
            if not (c["lo"] <= x <= c["hi"]):
                continue
            w = c["weight"]
            if "cells" in c:
                k = located(c["cells"], x)
                if not c["usable"][k]:
                    continue
                if c["div"] is not None:
                    w = w / abs(c["div"][k])
            s = float(c["f"](x))
            vals.append(s)
            wsum += w * s
        l = len(vals)
        xs.append(x)
        if l:
            ys.append(float(np.mean(vals)))
            vs.append(abs(wsum) / l ** 2)
        else:
            ys.append(0.0)
            vs.append(1.0)
        cs.append(l)
    return xs, ys, vs, cs


def sum_k7r(numors, norm, cal):
    act = [n for n in numors if n.active]
    D = numors[0].npix
    V = norm if norm is not None else act[0].pfv[1, 0]
    curves, lo, hi, t = [], 1e10, -1e10, 0.0
    for n in act:
        t += n.time
        nf = n.nfr
        base = n.pfv[2, :nf] + (cal["positions"][0] if cal else 0.0)
        for d in range(D):
            if cal:
                a = base + (cal["positions"][d] if d > 0 else 0.0)
            else:
                a = base - 6.0 * d
            c = n.counts[D - 1 - d, :nf].copy()
            if cal:
                c = V * c / (cal["eff"][0, D - 1 - d] * n.pfv[1, :nf])
            if cal and not cal["active"][0, d]:
                continue
            lo, hi = min(lo, a.min()), max(hi, a.max())
            w = 1.0 / abs(cal["eff"][0, D - 1 - d]) if cal else 1.0
            curves.append(dict(lo=a.min(), hi=a.max(), f=spline(a, c), weight=w))
    st = abs(act[0].pfv[2, 1] - act[0].pfv[2, 0])
    xs, ys, vs, cs = grid_sum(curves, lo, hi, st)
    return dict(x=xs, y=ys, v=vs, c=cs, xmin=lo, xmax=hi, step=st, monitor=V, norm_monitor=0.0,
                time=t, first=act[0])


def sum_l6(numors, norm, detector, cal):
    act = [n for n in numors if n.active]
    V = norm if norm is not None else act[0].monitor
    curves, lo, hi, t = [], 1e10, -1e10, 0.0
    for n in act:
        t += n.time
        a0 = n.pfv[2, 0]
        f = V / n.monitor
        for d in range(9):
            p = cal["positions"][d] if cal else 0.0
            a = np.array([(15.0 * d + a0 + p) + 0.125 * c for c in range(64)])
            c = n.counts[:, d] * f
            if cal:
                c = c / np.abs(cal["eff"][:, d])
            use = cal["active"][:, d].astype(bool) if cal else np.ones(64, bool)
            pa, pc = a[use], c[use]
            if len(pa):
                lo, hi = min(lo, pa.min()), max(hi, pa.max())
            if len(pa) == 0 or (detector is not None and detector != d + 1):
                continue
            curves.append(dict(lo=pa.min(), hi=pa.max(), f=spline(pa, pc), weight=f, cells=a, usable=use,
                               div=cal["eff"][:, d] if cal else None))
    xs, ys, vs, cs = grid_sum(curves, lo, hi, 0.125)
    return dict(x=xs, y=ys, v=vs, c=cs, xmin=lo, xmax=hi, step=0.125, monitor=V, norm_monitor=0.0,
                time=t, first=act[0])


def add_counts(numors, norm, cal, use_pos, use_order, order):
    act = [n for n in numors if n.active]
    first = act[0]
    n = first.npix
    y = np.zeros(n)
    mon = sum(a.monitor for a in act)
    tim = sum(a.time for a in act)
    for a in act:
        y += a.counts[:, 0] / (cal["eff"][0, :n] if cal else 1.0)
    s0, ds = first.scans
    cells = list(order[:n]) if cal and (use_pos or use_order) else list(range(n))
    if cal and use_pos:
        x = [cal["positions"][c] + s0 for c in cells]
    else:
        x = [s0 + i * ds for i in range(n)]
    yy = np.array([y[c] for c in cells])
    var = yy.copy()
    if norm is None:
        nm = mon
    elif norm < 0:
        f = abs(norm) / tim
        nm = mon * f
        yy, var = yy * f, var * f * f
    else:
        f = norm / mon
        nm = norm
        yy, var = yy * f, var * f * f
    return dict(x=x, y=list(yy), v=list(var), c=[1] * n, xmin=s0, xmax=x[-1], step=ds, monitor=mon,
                norm_monitor=nm, time=tim, first=first)


def fmt(v):
    return repr(float(v))


def write_case(out, name, numors, opts, res, cal=None, order=None):
    out.append("case " + name)
    o = opts
    out.append("options norm %s detector %s calib %d positions %d cellorder %d" % (
        "-" if o.get("norm") is None else fmt(o["norm"]), "-" if o.get("det") is None else o["det"],
        1 if cal else 0, 1 if o.get("pos") else 0, 1 if o.get("ord") else 0))
    for n in numors:
        out.append("numor %d %s %d %d %s %s %s %s %s %s %s %d" % (
            n.numor, n.inst, n.npix, n.nfr, fmt(n.monitor), fmt(n.time), fmt(n.wave), fmt(n.scans[0]),
            fmt(n.scans[1]), fmt(n.cond[0]), fmt(n.cond[2]), 1 if n.active else 0))
        out.append("title " + n.title)
        out.append("header " + n.header)
        out.append("pfv %d " % n.pfv.shape[0] + " ".join(fmt(v) for v in n.pfv.flatten(order="F")))
        out.append("counts " + " ".join(fmt(v) for v in n.counts.flatten(order="F")))
    if cal:
        e = cal["eff"]
        out.append("calibration %d %d" % (e.shape[1], e.shape[0]))
        out.append("cal_positions " + " ".join(fmt(v) for v in cal["positions"]))
        out.append("cal_efficiencies " + " ".join(fmt(v) for v in e.flatten(order="F")))
        out.append("cal_active " + " ".join(str(int(v)) for v in cal["active"].flatten(order="F")))
    if order is not None:
        out.append("cell_order " + " ".join(str(c) for c in order))
    act = [n for n in numors if n.active]
    rng = " Numors added from %7d to %7d" % (act[0].numor, act[-1].numor)
    title = (title_text(res["first"]).rstrip() + " " + rng.rstrip())[:180] if res else \
        (" " + rng.rstrip())
    y = res["y"] if res else []
    out.append("expect %d %s %s %s %s %s %s %s %s %s" % (
        len(y), fmt(res["xmin"]), fmt(res["xmax"]), fmt(res["step"]), fmt(res["monitor"]),
        fmt(res["norm_monitor"]), fmt(res["time"]), fmt(min(y)), fmt(max(y)), fmt(res["first"].wave)))
    out.append("expect_title " + title)
    for x, yv, v, c in zip(res["x"], res["y"], res["v"], res["c"]):
        out.append("point %s %s %s %d" % (fmt(x), fmt(yv), fmt(v), c))
    out.append("end")


def main():
    rng = np.random.default_rng(20261227)
    out = ["# Summing reference: written by /usr/bin/python3 tools/instrument/numor_sum_reference.py",
           "# numpy %s, scipy %s (CubicSpline, bc_type = end chord slopes), python %s" % (
               np.__version__, scipy.__version__, sys.version.split()[0]),
           "# Arrays column-major; cell_order 0-based."]

    # K5M, one numor, no options (the plotter's use).
    c = rng.integers(50, 500, size=(12, 1)).astype(float)
    k5m = Numor(102600, "K5M", 12, 1, 2000.0, 60.0, 2.52, (10.0, 0.25), (300.0, 0, 295.5, 0, 0),
                "Sample A", "K5M  run", [[0.0], [0.0], [0.0]], c)
    write_case(out, "k5m_single", [k5m], {}, add_counts([k5m], None, None, False, False, None))

    # K4T: three numors, the second inactive, wavelengths 0.05 apart, with an
    # efficiency calibration, the cell order and a monitor normalisation.
    n_cells = 16
    pos = np.sort(rng.uniform(0.0, 20.0, n_cells))
    perm = rng.permutation(n_cells)
    cal4 = dict(positions=pos[perm], eff=rng.uniform(0.8, 1.2, (1, n_cells)),
                active=np.ones((1, n_cells), int))
    order = list(np.argsort(cal4["positions"], kind="stable"))
    k4 = []
    for i, (w, act) in enumerate([(1.5, True), (1.5, False), (1.55, True)]):
        cts = rng.integers(100, 1000, size=(n_cells, 2)).astype(float)
        k4.append(Numor(200001 + i, "k4t", n_cells, 2, 500.0 + 100 * i, 30.0 + 5 * i, w, (5.0, 1.25),
                        (10.0, 0, 12.0, 0, 0), "K4T scan", "hdr", np.zeros((3, 2)), cts, act))
    write_case(out, "k4t_cell_order_norm", k4, dict(norm=1000.0, ord=True),
               add_counts(k4, 1000.0, cal4, False, True, order), cal4, order)
    write_case(out, "k4t_positions_time", k4, dict(norm=-60.0, pos=True),
               add_counts(k4, -60.0, cal4, True, False, order), cal4, order)

    # K7R: three detectors, two numors of ten frames 1 degree apart, the second
    # shifted by half a step; raw counts.
    def k7r_numor(num, start, nfr, active=True):
        angles = start + np.arange(nfr) * 1.0
        mon = rng.uniform(900, 1100, nfr).round()
        pfv = np.vstack([np.zeros(nfr), mon, angles])
        cts = rng.integers(20, 400, size=(3, nfr)).astype(float)
        return Numor(num, "K7R", 3, nfr, 1000.0, 20.0 + num % 7, 1.22, (start, 1.0), (4.0, 0, 4.5, 0, 0),
                     "K7R run", "K7R header", pfv, cts, active)
    k7 = [k7r_numor(300010, 20.0, 10), k7r_numor(300011, 20.5, 10)]
    write_case(out, "k7r_raw", k7, {}, sum_k7r(k7, None, None))
    cal7 = dict(positions=np.array([0.25, -5.75, -12.0]), eff=np.array([[1.1, 0.9, 1.05]]),
                active=np.array([[1, 0, 1]]))
    write_case(out, "k7r_calibrated", k7, dict(norm=5000.0), sum_k7r(k7, 5000.0, cal7), cal7)

    # L6: two numors of nine detectors of 64 cells.
    def l6_numor(num, a0, mon):
        cts = rng.integers(10, 300, size=(64, 9)).astype(float)
        pfv = np.zeros((3, 9))
        pfv[2, 0] = a0
        return Numor(num, "L6", 64, 9, mon, 100.0, 2.4, (a0, 0.125), (1.5, 0, 2.0, 0, 0), "L6 run", "L6 hdr",
                     pfv, cts)
    l6 = [l6_numor(400001, 4.0, 1000.0), l6_numor(400002, 4.0625, 1250.0)]
    write_case(out, "l6_raw", l6, {}, sum_l6(l6, None, None, None))
    write_case(out, "l6_detector_3", l6[:1], dict(det=3), sum_l6(l6[:1], None, 3, None))
    act6 = np.ones((64, 9), int)
    act6[rng.integers(0, 64, 40), rng.integers(0, 9, 40)] = 0
    act6[:, 4] = 0
    cal6 = dict(positions=rng.integers(-12, 13, 9) / 64.0, eff=rng.uniform(0.7, 1.3, (64, 9)), active=act6)
    write_case(out, "l6_calibrated", l6, dict(norm=2000.0), sum_l6(l6, 2000.0, None, cal6), cal6)
    # Every angle below zero: the grid ends at the largest angle.
    neg = [l6_numor(400010, -200.0, 1000.0)]
    write_case(out, "l6_negative", neg, {}, sum_l6(neg, None, None, None))

    with open(OUT, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
