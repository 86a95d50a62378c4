#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Synthetic powder numors and calibration files for the rawpull pattern
tests, and the summed patterns they must give, re-derived in numpy/scipy.

Written into apps/rawpull/tests/data/patterns/:

- K5M: numors 200001-200003 of the "B" layout (20 cells, start 2.75 degrees,
  step 0.1). Their sum normalised to a monitor of 1000 (-nor 1000) and to a
  counting time of 60 s (-tor 60): y = sum of counts times the factor
  (1000 / sum of monitors, or 60 / sum of times), sigma = sqrt(sum of counts)
  times the factor. The -nor 1000 sum is also written as the golden INSTR=0
  file (golden_sum_0001_instr0.dat): a head line with the first abscissa,
  the step, the last abscissa (F14.6, each after a blank) and, after two
  blanks, the title; then the counts rounded to integers (halves away from
  zero), I8, ten per line.
- K7R: numors 300001-300002 (5 detectors, 7 frames at uneven angles, a
  monitor per frame) and cal_k7r.txt (25 positions and efficiencies; the
  negative efficiency of detector 3 makes it unusable).
- L6: numors 400001-400002 (nine detectors of 64 cells, group angles 10.0
  and 10.0625) and cal_l6.txt (detector offsets, a few cell efficiencies,
  cell 11 of detector 3 unusable).
- K4T: numors 500001-500002 (40 cells, step 160 / 40 = 4 degrees) and
  cal_k4t.txt (40 positions out of order, 40 positive efficiencies).

How the library sums them (kestrel/instrument/numor_sum.hpp and the
calibration readers):

- K4T, K5M: the first frames added cell by cell, divided by the stored
  efficiency (for K4T the reciprocal of the file's value, so a count is
  multiplied by the file's efficiency); x = start + (i - 1) step, or with -ang
  the calibrated position of the i-th cell by ascending position plus the
  start, with -prm the regular x and the cells by ascending position;
  variance = y; normalisation to a monitor v (f = v / monitor sum) or to a
  time t (f = t / time sum): y f, variance f^2.
- K7R: detector d (1..D) takes cell D + 1 - d; its angles are the frame
  angles, moved by position(1) and, for d > 1, by position(d) (calibrated) or
  lowered by 6 (d - 1) degrees (not calibrated). Calibrated counts become
  V c / (efficiency(D + 1 - d) monitor(f)), V the -nor/-tor value (so -tor 60
  normalises to a monitor of 60); uncalibrated counts stay raw. Detectors
  with Active(d) false are left out. Grid from the lowest to the highest
  angle with the first numor's first frame step, npts = nint(range / step) + 1.
- L6: angle of cell c of detector d: 15 (d - 1) + group angle + position(d) +
  0.125 (c - 1); counts c V / monitor / |efficiency(c, d)|; usable cells
  packed for the spline; a grid point counts for a curve when it lies in the
  curve's range and the cell found by bisection over all 64 angles is usable;
  -det n keeps detector n alone. Grid step 0.125.
- Both: every curve a cubic spline whose end slopes are those of the first
  and last chord (scipy's CubicSpline with those clamped ends); y = mean of
  the curve values at the point, variance = |sum of w s| / l^2 (w = 1 /
  |efficiency| for calibrated K7R, V / monitor / |efficiency| for L6), an
  empty point y = 0 and variance 1.

Points written: those with the summing's minimum <= x <= maximum. The
script refuses a fixture in which a grid point lies within 1e-4 degrees of a
curve end it does not coincide with exactly, so single-precision rounding in
the library cannot move a point in or out of a curve.

expected_sum.txt holds one section per case: "<label> <npoints>", then x, y
and sigma per point, as the .xys file prints them (five decimals).

Run without arguments to write the files, with --check to compare them with a
fresh run (the ctest rawpull.patterns_check).
"""
import os
import sys

import numpy as np

try:
    from scipy.interpolate import CubicSpline
except ImportError:  # the check needs scipy
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "instrument"))
from fixture_files import write_or_check  # noqa: E402
import numor_fixtures as nf  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "apps", "rawpull", "tests", "data", "patterns")


def title_text(title, instrument, header, first, last):
    t = "%s, Instr: %s, Header:%s" % (title.rstrip(), instrument.rstrip(), header.rstrip())
    return (t[:180].rstrip() + " " + (" Numors added from %7d to %7d" % (first, last)).rstrip())[:180]


def nint(v):
    return int(np.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


def spline(xs, ys):
    xs = np.asarray(xs, float)
    ys = np.asarray(ys, float)
    s0 = (ys[1] - ys[0]) / (xs[1] - xs[0])
    s1 = (ys[-1] - ys[-2]) / (xs[-1] - xs[-2])
    return CubicSpline(xs, ys, bc_type=((1, s0), (1, s1)))


def f32(v):
    return float(np.float32(v))


# ---- K5M ------------------------------------------------------------------

K5M_NUMORS = [200001, 200002, 200003]
K5M_MONITORS = [4000, 5000, 3000]
K5M_TIMES_MS = [30000, 40000, 20000]
K5M_START_MDEG = 2750
K5M_CELLS = 20


def k5m_counts(k):
    c = np.arange(1, K5M_CELLS + 1)
    return (3 * c + 11 * k + (c % 4) * (k + 2)).astype(int)


def k5m_text(k):
    f1 = [0.25 * j for j in range(1, 51)]
    nf.put(f1, 18, 1.25)
    i1 = [0] * 31
    nf.put(i1, 8, 5)
    i2 = [K5M_MONITORS[k], K5M_TIMES_MS[k], K5M_START_MDEG] + [int(v) for v in k5m_counts(k)]
    lines = (nf.block_r(K5M_NUMORS[k]) + nf.block_a(nf.a1_text("K5M")) + nf.block_a("K5M layout B") +
             nf.block_s() + nf.block_f(f1) + nf.block_i(i1) + nf.block_i(i2))
    return "\n".join(lines) + "\n"


def k5m_cases():
    total = np.sum([k5m_counts(k) for k in range(len(K5M_NUMORS))], axis=0).astype(np.float64)
    x = K5M_START_MDEG / 1000.0 + 0.1 * np.arange(K5M_CELLS)
    out = []
    for label, factor in (("nor 1000", 1000.0 / sum(K5M_MONITORS)),
                          ("tor 60", 60.0 / (sum(K5M_TIMES_MS) / 1000.0))):
        out.append((label, x, total * factor, np.sqrt(total) * factor))
    return out, total * 1000.0 / sum(K5M_MONITORS)


def instr0_text(x, y, step, title):
    head = " %14.6f %14.6f %14.6f  %s\n" % (x[0], step, x[-1], title)
    body = ""
    for k in range(0, len(y), 10):
        body += "".join("%8d" % nint(v) for v in y[k:k + 10]) + "\n"
    return head + body


# ---- K7R ------------------------------------------------------------------

K7R_NUMORS = [300001, 300002]
K7R_D = 25
# Frame angles in 0.001 degrees: uneven steps, the second numor 0.065 higher.
K7R_ANGLES = [[150000, 150130, 150270, 150380, 150520, 150640, 150790],
              [150065, 150195, 150335, 150445, 150585, 150705, 150855]]
K7R_MONITORS = [[1000 + 37 * f + 11 * k for f in range(7)] for k in range(2)]
K7R_TIMES_MS = [[5000 + 100 * f for f in range(7)] for _ in range(2)]
# Detector d takes the position and the usable flag of entry d, but the
# efficiency of entry 26 - d: the negative efficiency of entry 13 leaves
# detector 13 out, and no other detector divides by it.
K7R_POS = [0.5] + [-0.37 * d - 0.023 * (d % 3) for d in range(1, 25)]
K7R_EFF = [0.9 + 0.013 * ((7 * d) % 11) for d in range(25)]
K7R_EFF[12] = -1.0


def k7r_counts(k, f, cell):
    return int(300 + 120 * np.sin(0.9 * f + 1.3 * cell + 0.4 * k) + 15 * cell)


def k7r_text(k):
    a1 = nf.a1_text("K7R")
    i1 = [0] * 31
    nf.put(i1, 4, 2)
    nf.put(i1, 5, 2)
    nf.put(i1, 7, len(K7R_ANGLES[k]))
    nf.put(i1, 24, K7R_D)
    f1 = [0.5 * j for j in range(1, 51)]
    nf.put(f1, 18, 2.5)
    for c, v in enumerate([300.0, 299.5, 298.25, 1.5, 0.75]):
        nf.put(f1, 46 + c, v)
    i2 = []
    for f, angle in enumerate(K7R_ANGLES[k]):
        i2 += [K7R_MONITORS[k][f], K7R_TIMES_MS[k][f], angle, 0]  # 29 values a frame
        i2 += [k7r_counts(k, f, c) for c in range(1, K7R_D + 1)]
    lines = (nf.block_r(K7R_NUMORS[k]) + nf.block_a(a1) + nf.block_a("K7R pattern of the rawpull tests") +
             nf.block_i(i1) + nf.block_f(f1) + nf.block_s() + nf.block_i(i2))
    return "\n".join(lines) + "\n"


def k7r_cal_text():
    return "\n".join(["K7R calibration of the rawpull tests", " ".join("%.4f" % v for v in K7R_POS),
                      " ".join("%.4f" % v for v in K7R_EFF)]) + "\n"


def point_loop(curves, lo, hi, step, npts):
    """curves: (xs, ys, located-index acceptance, weight(x)) in order."""
    # The abscissae in single precision, as the summing computes them.
    xg = np.array([f32(np.float32(lo) + np.float32(i) * np.float32(step)) for i in range(npts)])
    y = np.zeros(npts)
    var = np.ones(npts)
    splines = [(spline(c[0], c[1]), c) for c in curves]
    for p, x in enumerate(xg):
        s_sum = w_sum = 0.0
        n = 0
        for sp, (xs, ys, accept, weight) in splines:
            if p == 0 and abs(x - xs[0]) < 1e-9:
                pass  # the first grid point is the lowest angle itself
            else:
                for end in (xs[0], xs[-1]):
                    d = abs(x - end)
                    assert d == 0.0 or d > 1e-4, "grid point %.6f too close to a curve end %.6f" % (x, end)
            if xs[0] <= x <= xs[-1] and accept(x):
                s = float(sp(x))
                n += 1
                s_sum += s
                w_sum += weight(x) * s
        if n:
            y[p] = s_sum / n
            var[p] = abs(w_sum) / n ** 2
    return xg, y, var


def k7r_case(calibrated, norm):
    first = 0
    D = K7R_D
    curves = []
    angles_all = []
    for k in range(2):
        ang = np.array([np.float32(a) * np.float32(0.001) for a in K7R_ANGLES[k]], dtype=np.float32)
        for d in range(1, D + 1):
            if calibrated and K7R_EFF[d - 1] < 0:
                continue  # Active(d) false
            # Angles near 150 degrees carry single-precision rounding of
            # 1e-5 degrees, which the steep curves turn into 1e-4 counts:
            # they are formed in single precision as the summing forms them.
            a = (ang + np.float32(K7R_POS[0])).astype(np.float32) if calibrated else ang.copy()
            if calibrated and d > 1:
                a = (a + np.float32(K7R_POS[d - 1])).astype(np.float32)
            elif not calibrated:
                a = (a - np.float32(6.0 * (d - 1))).astype(np.float32)
            a = a.astype(float)
            cell = D + 1 - d
            c = np.array([k7r_counts(k, f, cell) for f in range(len(ang))], float)
            if calibrated:
                eff = K7R_EFF[cell - 1]
                c = norm * c / (eff * np.array(K7R_MONITORS[k], float))
                w = 1.0 / abs(eff)
            else:
                w = 1.0
            curves.append((a, c, lambda x: True, lambda x, w=w: w))
            angles_all.append(a)
    lo = min(a.min() for a in angles_all)
    hi = max(a.max() for a in angles_all)
    ang0 = [f32(np.float32(a) * np.float32(0.001)) for a in K7R_ANGLES[first]]
    step = abs(ang0[1] - ang0[0])
    npts = nint((hi - lo) / step) + 1
    xg, y, var = point_loop(curves, lo, hi, step, npts)
    assert all(abs(x - hi) > 1e-4 for x in xg[1:]), "a grid point on the highest angle"
    keep = (xg >= lo) & (xg <= hi)
    return xg[keep], y[keep], np.sqrt(var[keep])


# ---- L6 -------------------------------------------------------------------

L6_NUMORS = [400001, 400002]
L6_GROUP_ANGLES = [10.0, 10.0625]
L6_MONITORS = [7000.0, 6400.0]
L6_TIMES = [120.0, 100.0]
L6_POS = [0.25, -0.375, 0.5, 0.125, 0.0, -0.25, 0.375, 0.625, -0.125]
# (detector, cell) -> efficiency; cell 11 of detector 3 unusable.
L6_EFF = {(3, 10): 0.875, (3, 11): -1.0, (3, 40): 1.125, (2, 5): 0.75, (9, 64): 1.25}


def l6_counts(k, d, c):
    return int(500 + 200 * np.sin(0.21 * c + 0.7 * d + 0.5 * k) + 3 * c)


def l6_text(k):
    a1 = nf.a1_text("L6")
    f1 = [0.0] * 39
    nf.put(f1, 1, L6_MONITORS[k])
    nf.put(f1, 2, L6_TIMES[k])
    nf.put(f1, 5, 2.4)
    nf.put(f1, 11, L6_GROUP_ANGLES[k])
    nf.put(f1, 12, 3.5)
    f2 = [4.5, 5.5, 6.5]
    lines = (nf.block_r(L6_NUMORS[k]) + nf.block_a(a1) + nf.block_a("Title : L6 pattern   Subtitle: none") +
             nf.block_f(f1) + nf.block_f(f2))
    for d in range(1, 10):
        lines += nf.block_i([l6_counts(k, d, c) for c in range(1, 65)])
    return "\n".join(lines) + "\n"


def l6_cal_text():
    lines = ["# L6 calibration of the rawpull tests", "angles"]
    lines += ["  %d   %.3f" % (d, p) for d, p in enumerate(L6_POS, start=1)]
    lines.append("efficiencies")
    lines += ["%d %d %.3f" % (d, c, e) for (d, c), e in sorted(L6_EFF.items())]
    return "\n".join(lines) + "\n"


def l6_case(norm, detector):
    eff = np.ones((65, 10))
    for (d, c), e in L6_EFF.items():
        eff[c, d] = e
    curves = []
    lo, hi = 1e10, -1e-10
    for k in range(2):
        f = norm / L6_MONITORS[k]
        for d in range(1, 10):
            a = np.array([15.0 * (d - 1) + L6_GROUP_ANGLES[k] + L6_POS[d - 1] + 0.125 * (c - 1)
                          for c in range(1, 65)])
            usable = np.array([eff[c, d] >= 0 for c in range(1, 65)])
            cnt = np.array([l6_counts(k, d, c) * f / abs(eff[c, d]) for c in range(1, 65)])
            lo = min(lo, a[usable].min())
            hi = max(hi, a[usable].max())
            if d != detector:
                continue

            def located(x, a=a):
                if x <= a[0]:
                    return 1
                if x >= a[-1]:
                    return 64
                return int(np.searchsorted(a, x, side="right"))

            def accept(x, a=a, usable=usable):
                return bool(usable[located(x, a) - 1])

            def weight(x, a=a, f=f, d=d):
                return f / abs(eff[located(x, a), d])

            curves.append((a[usable], cnt[usable], accept, weight))
    step = 0.125
    npts = nint((hi - lo) * 8) + 1
    xg, y, var = point_loop(curves, lo, hi, step, npts)
    keep = (xg >= lo) & (xg <= hi)
    return xg[keep], y[keep], np.sqrt(var[keep])


# ---- K4T ------------------------------------------------------------------

K4T_NUMORS = [500001, 500002]
K4T_CELLS = 40
K4T_MONITORS = [1.0e6, 8.0e5]
K4T_TIMES = [600.0, 480.0]
K4T_START = 5.5
# Positions out of order (all above 0, so every point lies at or above the
# start) and efficiencies as in the file.
K4T_POS = [4.0 * i + 1.7 * ((7 * i) % 5) for i in range(K4T_CELLS)]
K4T_EFF = [1.0 + 0.01 * ((3 * i) % 17) - 0.05 * (i % 2) for i in range(K4T_CELLS)]


def k4t_counts(k, c):
    return int(800 + 400 * np.cos(0.37 * c + 0.9 * k) + 5 * c)


def k4t_text(k):
    a1 = nf.a1_text("K4T")
    a2 = ("Title : K4T pattern Local contact: nobody".ljust(80) +
          "SAMPLE             : Si powder Experimentalist: someone".ljust(80))
    fs = [[0.0] * 10 for _ in range(6)]
    nf.put(fs[0], 4, 1.594)
    fs[4] = [0.0] * 52
    nf.put(fs[4], 51, K4T_MONITORS[k])
    nf.put(fs[4], 52, K4T_TIMES[k])
    fs[5] = [0.0, 10.0, 11.0, 12.0, K4T_START]
    lines = nf.block_r(K4T_NUMORS[k]) + nf.block_a(a1) + nf.block_a(a2) + nf.block_s()
    for f in fs:
        lines += nf.block_f(f)
    lines += nf.block_j([k4t_counts(k, c) for c in range(1, K4T_CELLS + 1)])
    return "\n".join(lines) + "\n"


def k4t_cal_text():
    lines = ["K4T calibration of the rawpull tests ( %d ) cells" % K4T_CELLS]
    for k in range(0, K4T_CELLS, 7):
        lines.append(", ".join("%.3f" % v for v in K4T_POS[k:k + 7]))
    for k in range(0, K4T_CELLS, 9):
        lines.append(" ".join("%.2f" % v for v in K4T_EFF[k:k + 9]))
    return "\n".join(lines) + "\n"


def k4t_case(mode, norm_time=None):
    pos = np.array([float("%.3f" % v) for v in K4T_POS])
    eff = np.array([float("%.2f" % v) for v in K4T_EFF])
    counts = sum(np.array([k4t_counts(k, c) for c in range(1, K4T_CELLS + 1)], float) for k in range(2))
    y = counts * eff
    step = 160.0 / K4T_CELLS
    x = K4T_START + step * np.arange(K4T_CELLS)
    order = np.argsort(pos, kind="stable")
    assert len(set(pos)) == len(pos)
    if mode == "ang":
        x = pos[order] + K4T_START
        y = y[order]
    elif mode == "prm":
        y = y[order]
    var = y.copy()
    if norm_time is not None:
        f = norm_time / sum(K4T_TIMES)
        y = y * f
        var = var * f * f
    return x, y, np.sqrt(var)


def section(label, x, y, s):
    body = ["%s %d" % (label, len(x))]
    for xi, yi, si in zip(x, y, s):
        body.append("%.5f %.5f %.5f" % (xi, yi, si))
    return body


def main():
    files = [(os.path.join(OUT, "%06d" % n), k5m_text(k)) for k, n in enumerate(K5M_NUMORS)]
    files += [(os.path.join(OUT, "%06d" % n), k7r_text(k)) for k, n in enumerate(K7R_NUMORS)]
    files += [(os.path.join(OUT, "%06d" % n), l6_text(k)) for k, n in enumerate(L6_NUMORS)]
    files += [(os.path.join(OUT, "%06d" % n), k4t_text(k)) for k, n in enumerate(K4T_NUMORS)]
    files += [(os.path.join(OUT, "cal_k7r.txt"), k7r_cal_text()),
              (os.path.join(OUT, "cal_l6.txt"), l6_cal_text()),
              (os.path.join(OUT, "cal_k4t.txt"), k4t_cal_text())]

    k5m, y_nor = k5m_cases()
    body = []
    for case in k5m:
        body += section(*case)
    body += section("k7r tor 60", *k7r_case(False, 60.0))
    body += section("k7r cal tor 60", *k7r_case(True, 60.0))
    body += section("l6 cal det 3 nor 5000", *l6_case(5000.0, 3))
    body += section("k4t cal tor 60", *k4t_case("plain", 60.0))
    body += section("k4t cal ang", *k4t_case("ang"))
    body += section("k4t cal prm", *k4t_case("prm"))
    head = ["# made by tools/apps/rawpull_patterns.py (numpy %s)" % np.__version__,
            "# summed patterns of the numors in this directory; columns: x, y, standard deviation"]
    files.append((os.path.join(OUT, "expected_sum.txt"), "\n".join(head + body) + "\n"))

    x = K5M_START_MDEG / 1000.0 + 0.1 * np.arange(K5M_CELLS)
    title = title_text("K5M layout B", "K5M", nf.header_of(nf.a1_text("K5M")), K5M_NUMORS[0], K5M_NUMORS[-1])
    files.append((os.path.join(OUT, "golden_sum_0001_instr0.dat"), instr0_text(x, y_nor, 0.1, title)))
    return write_or_check("rawpull_patterns", files)


if __name__ == "__main__":
    sys.exit(main())
