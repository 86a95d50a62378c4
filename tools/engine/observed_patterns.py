#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the observed-pattern fixtures of the engine tests: for each data
# layout a data file written from known arrays (seeded numpy), and beside it
# an ".expect" file with what the reader must hold afterwards, computed here
# in single precision from the same arrays (resampling by scipy's natural
# cubic spline). Run from the repository root:
#   /usr/bin/python3 tools/engine/observed_patterns.py
# and commit engine/tests/data/patterns/.
import os

import numpy as np
import scipy
from scipy.interpolate import CubicSpline

OUT = os.path.join("engine", "tests", "data", "patterns")
F = np.float32
HEADER = "# tools/engine/observed_patterns.py, numpy %s, scipy %s" % (np.__version__, scipy.__version__)
try:
    import xrayutilities as xu
except ImportError:  # the XRDML fixture needs it (Debian python3-xrayutilities)
    xu = None


def g(x):
    return "%.9g" % float(x)


class Expect:
    def __init__(self, name, data_name=None, ext=".dat"):
        self.name = name
        self.data_name = data_name or name
        self.ext = ext
        self.lines = [HEADER, "file " + self.data_name, "ext " + ext]

    def pattern(self, settings, thmin, step, thmax, txv, y, var, iww=None, cnorm=1.0, tsample=0.0,
                numor=0, bank=0, constant_step=1, txv_next=None):
        n = len(y)
        txv = np.asarray(txv, dtype=F)
        if txv_next is None:
            txv_next = F(2) * txv[-1] - txv[-2] if n >= 2 else txv[0] + F(step)
        self.lines.append("pattern " + " ".join(settings))
        for k, v in (("npts", n), ("thmin", thmin), ("step", step), ("thmax", thmax), ("cnorm", cnorm),
                     ("tsample", tsample), ("numor", numor), ("bank", bank),
                     ("constant_step", constant_step), ("yobs_max", np.max(np.asarray(y, dtype=F))),
                     ("txv_next", txv_next)):
            self.lines.append("%s %s" % (k, g(v)))
        iww = np.ones(n, dtype=int) if iww is None else iww
        self.lines.append("points")
        for i in range(n):
            self.lines.append("%s %s %s %d" % (g(txv[i]), g(y[i]), g(var[i]), iww[i]))
        self.lines.append("end")

    def write(self, data_text):
        with open(os.path.join(OUT, self.data_name + self.ext), "w") as f:
            f.write(data_text)
        with open(os.path.join(OUT, self.name + ".expect"), "w") as f:
            f.write("\n".join(self.lines) + "\n")


def grid(thmin, step, n):
    return F(thmin) + np.arange(n, dtype=F) * F(step)


def count_of(thmin, step, thmax, add):
    return int(F((F(thmax) - F(thmin)) / F(step)) + F(add))


rng = np.random.default_rng(20261228)


def free_lines(values, fmt="%g"):
    # Values in lines of varying length, some separated by commas.
    out, i, k = [], 0, 0
    while i < len(values):
        m = 3 + k % 9
        chunk = values[i:i + m]
        sep = ", " if k % 4 == 1 else "  "
        out.append(sep.join(fmt % v for v in chunk))
        i += m
        k += 1
    return "\n".join(out) + "\n"


def ins0_range():
    n = count_of(10.0, 0.05, 20.0, 1.5)
    y = rng.integers(100, 5000, n).astype(F)
    e = Expect("ins0_range")
    e.pattern(["ins", "0"], F(10.0), F(0.05), F(20.0), grid(10.0, 0.05, n), y, y, tsample=F(295.5))
    e.write("! a comment line\n# another one\n  10.0  0.05  20.0   TSAMP 295.5\n" + free_lines(y, "%d"))


def bank_line(bank, npts, thmin, step):
    line = "BANK" + ("%5d%8d" % (bank, npts)).ljust(37) + " STD "
    return line + "%12.4f%12.4f" % (thmin, step)


def ins0_banks():
    # Seven unreadable lines before the first bank; two banks read by two
    # consecutive patterns from the same file.
    e = Expect("ins0_banks")
    text = "".join("not a range line %d\n" % k for k in range(7))
    for bank, npts, thmin, step in ((1, 50, 5000.0, 4.0), (2, 40, 2000.0, 8.0)):
        y = rng.integers(10, 900, npts).astype(F)
        text += bank_line(bank, npts, thmin, step) + "\n" + free_lines(y, "%d")
        if bank == 1:
            text += "! between the banks\n"
        thmax = F(thmin) + F(npts - 1) * F(step)
        e.pattern(["ins", "0"], F(thmin), F(step), thmax, grid(thmin, step, npts), y, y, bank=bank)
    e.write(text)


def ins1():
    thmin, step, thmax = 5.0, 0.1, 9.9
    n = count_of(thmin, step, thmax, 1.5)
    y = rng.integers(0, 99999, n).astype(F)
    c = rng.integers(-1, 4, n)
    y[3] = 0
    text = "%g %g %g\n" % (thmin, step, thmax)
    for i in range(0, n, 10):
        text += "".join("%2d%6d" % (c[j], y[j]) for j in range(i, min(n, i + 10))) + "\n"
    yy = np.where(y <= F(1e-5), F(1), y)
    cc = np.where(c <= 0, 1, c)
    e = Expect("ins1")
    e.pattern(["ins", "1"], F(thmin), F(step), F(thmax), grid(thmin, step, n), yy, yy / cc.astype(F), iww=cc)
    e.write(text)


def ins2():
    theta0 = 2.5
    y = rng.integers(0, 99999, 400).astype(F)
    text = "27-DEC-2026\nA 400-point scan\n 123  4567\nfirst text\nsecond text\n"
    text += "%7.3f" % theta0 + "".join("%6d" % v for v in y[:10]) + "\n"
    for k in range(1, 40):
        text += "%7d" % y[10 * k] + "".join("%6d" % v for v in y[10 * k + 1:10 * k + 10]) + "%6d\n" % 7
    # The 7-column field has no decimal point: three implied decimals.
    yy = y.copy()
    yy[10::10] = (y[10::10] / F(1000)).astype(F)
    yy[0] = yy[1]
    yy[399] = yy[398]
    thmin = F(2) * F(theta0)
    e = Expect("ins2")
    e.pattern(["ins", "2"], thmin, F(0.2), thmin + F(79.8), grid(thmin, 0.2, 400), yy, yy, tsample=F(4567),
              numor=4567, bank=1)
    e.write(text)


def ins3():
    n = 391
    y = rng.integers(0, 9999999, n).astype(F)
    c = rng.integers(0, 3, n)
    p = [12345.0, 678.0, 4.5, 1.0, 2.0, 3.0, 4.0, 5.0, 0.125, 6.0, 7.0, 290.25]
    text = "    1\n XXXXXXXXXXXXXXXXXXYYYYYYYYYYA title\n  17  9876\n"
    text += "%13.0f%9.0f " % (p[0], p[1]) + "".join("%8.3f " % v for v in p[2:]) + "\n"
    text += "%4d points of the scan\n" % n
    for i in range(0, n, 10):
        text += "".join("%2d%8d" % (c[j], y[j]) for j in range(i, min(n, i + 10))) + "\n"
    text += "%10d\n" % 3
    yy = np.where(y <= F(1e-5), F(1), y)
    cc = np.where(c <= 0, 1, c)
    e = Expect("ins3")
    thmin, step = F(4.5), F(0.125)
    e.pattern(["ins", "3"], thmin, step, thmin + F(n - 1) * step, grid(thmin, step, n), yy,
              yy / cc.astype(F), iww=cc, tsample=F(290.25), numor=9876, bank=3)
    e.write(text)


def ins4():
    thmin, step, thmax = 20.0, 0.02, 20.48
    n = count_of(thmin, step, thmax, 1.5)  # 25
    y = rng.integers(0, 9999, n).astype(F)
    y[5] = 0
    sd = np.round(rng.uniform(1, 99, n), 1).astype(F)
    sd[0] = 0
    sd[2] = 0
    sd[3] = 0
    text = "! comment\n    ! indented comment\n%g %g %g\n" % (thmin, step, thmax)
    for k in range(0, n, 10):
        text += "".join("%8d" % v for v in y[k:k + 10]) + "\n"
        text += "".join("%8.1f" % v for v in sd[k:k + 10]) + "\n"
    yy = np.where(y < F(1e-5), F(1), y)
    s = sd.copy()
    for i in range(1, n):
        if s[i] < F(1e-5):
            s[i] = s[i - 1]
    var = (s * s).astype(F)
    cnorm = F(np.mean((var / yy).astype(np.float64)))
    e = Expect("ins4")
    e.pattern(["ins", "4"], F(thmin), F(step), F(thmax), grid(thmin, step, n), yy, var, cnorm=cnorm)
    e.write(text)


def ins_m4():
    R = F(10000.0)
    sets = [(10.0, 0.1, 11.0, 2.0, 50.0, 1.5), (11.0, 0.1, 12.0, 2.0, 40.0, 1.0)]
    text = "OCT85%-56s\n" % "two sets of eleven points"
    text += "%8d%8.0f%10.0f\n" % (2, R, 0)
    ys, vs, xs = [], [], []
    npts = 0
    for si, (a, st, b, c, d, e_) in enumerate(sets):
        text += "".join("%8.1f" % v for v in (a, st, b, c, d, e_)) + "\n"
        v = count_of(a, st, b, 1.5)
        N = rng.integers(1000, 90000, v).astype(F)
        t = rng.integers(20000, 30000, v).astype(F)
        if si == 1:
            v -= 1
            text += " " * 24 + "%7d %7d\n" % (1, 1)  # the repeated point
            N, t = N[1:], t[1:]
        for k in range(v):
            text += " " * 24 + "%7d %7d\n" % (N[k], t[k])
        c, d, e_ = F(c), F(d), F(e_)
        rate = (N / c).astype(F)
        f = (F(1) - F(2.4621e-6) * rate).astype(F)
        y = (R * (rate / f - e_) / (t - d)).astype(F)
        q = (f * c * (t - d) / R).astype(F)
        var = (N / (q * q)).astype(F)
        y = np.where(np.abs(y) < F(0.01), F(1), y)
        ys.append(y)
        vs.append(var)
        xs.append(F(10.0) + (np.arange(npts, npts + v, dtype=F)) * F(st))
        npts += v
    y = np.concatenate(ys)
    var = np.concatenate(vs)
    cnorm = F(np.sum((var / y).astype(np.float64)) / npts)
    e = Expect("ins_m4")
    e.pattern(["ins", "-4"], F(10.0), F(0.1), F(12.0), np.concatenate(xs), y, var, cnorm=cnorm)
    e.write(text)


def ins5(name, sigma):
    n = 30
    y = rng.integers(0, 5000, n).astype(F)
    y[2] = 0
    sd = np.round(rng.uniform(0, 70, n), 2).astype(F)
    sd[4] = 0
    text = "title one\ntitle two\ntitle three\n! a comment\n   ! another\n"
    text += "%d 295.5 300.0 %d 20000 10000\n" % (n, sigma)
    text += "10.0 0.1 12.9\n" + free_lines(y, "%d")
    if sigma:
        text += free_lines(sd, "%.2f")
        yy = np.maximum(y, F(1e-4))
        v = (sd * sd).astype(F)
        var = np.where(v < F(1e-6), F(1), v)
        cnorm = F(np.mean((var / yy).astype(np.float64)))
    else:
        yy = y
        var = (F(2) * y).astype(F)
        cnorm = F(2)
    e = Expect(name)
    e.pattern(["ins", "5"], F(10.0), F(0.1), F(12.9), grid(10.0, 0.1, n), yy, var, cnorm=cnorm, tsample=F(295.5))
    e.write(text)


def ins6():
    step, thmin = 0.05, 30.0
    lines = 31  # the 31st data line holds the end marker
    c = rng.integers(0, 3, 10 * lines)
    y = rng.integers(0, 99999, 10 * lines).astype(F)
    text = "An Ins 6 scan TSAMP 4.2\n" + " " * 16 + "%8.3f\n" % step + "%8.3f\n" % thmin + "%8.0f%8.0f\n" % (30000, 15000)
    for l in range(lines):
        vals = list(zip(c[10 * l:10 * l + 10], y[10 * l:10 * l + 10]))
        if l == lines - 1:
            vals[0] = (1, -1000)
        text += "".join("%2d%6d" % cv for cv in vals) + "\n"
    n = 10 * (lines - 1) - 10
    yy = np.where(y[:n] <= F(1e-5), F(1), y[:n])
    cc = np.where(c[:n] == 0, 1, c[:n])
    cn = F(30000) / F(15000)
    e = Expect("ins6")
    e.pattern(["ins", "6"], F(thmin), F(step), F(thmin) + F(n - 1) * F(step), grid(thmin, step, n), yy,
              (yy * cn / cc.astype(F)).astype(F), iww=cc, cnorm=cn, tsample=F(4.2))
    e.write(text)


def ins7():
    n = 23
    x = np.round(np.sort(rng.uniform(10, 90, n)), 2).astype(F)
    y = np.round(rng.uniform(0, 99999, n), 1).astype(F)
    s = np.round(rng.uniform(0, 999, n), 1).astype(F)
    text = "%5d %5.0f %-72s\n" % (n, 77, "triples")
    for i in range(0, n, 5):
        text += "".join("%7.2f %8.1f %5.1f" % (x[j], y[j], s[j]) for j in range(i, min(n, i + 5))) + "\n"
    var = (F(0.5) * s * s).astype(F)
    cnorm = F(np.mean((var / np.maximum(y, F(0.001))).astype(np.float64)))
    e = Expect("ins7")
    e.pattern(["ins", "7"], x[0], x[1] - x[0], x[-1], x, y, var, cnorm=cnorm, tsample=F(77), constant_step=0)
    e.write(text)


def ins8():
    thmin, step, thmax = 10.0, 0.05, 12.0
    n = int(F((F(thmax) - F(thmin)) / F(step)) + F(1.005))
    y = rng.integers(1, 9999999, n).astype(F)
    s = rng.integers(1, 99999, n).astype(F)
    text = "title TSAMP 12.5\nsecond title\n%g %g %g\n" % (thmin, step, thmax)
    for blk in (y, s):
        for k in range(0, n, 10):
            text += "".join("%8d" % v for v in blk[k:k + 10]) + "\n"
    var = (s * s).astype(F)
    cnorm = F(np.mean((var / np.maximum(y, F(0.001))).astype(np.float64)))
    e = Expect("ins8")
    e.pattern(["ins", "8"], F(thmin), F(step), F(thmax), grid(thmin, step, n), y, var, cnorm=cnorm, tsample=F(12.5))
    e.write(text)


def xy_floors(x, y, s, xmul=F(1), ymul=F(1)):
    x = (x * xmul).astype(F)
    y = (y * ymul).astype(F)
    s = (s * ymul).astype(F)
    v = (s * s).astype(F)
    S = np.sum(v.astype(np.float64))
    v = np.where(v < F(1e-5), F(1), v)
    yy = np.where(y < F(1e-5), F(1e-5), y)
    vv = np.where(y < F(1e-5), F(1), v)
    cnorm = F(np.sum((vv / np.maximum(yy, F(0.001))).astype(np.float64)) / len(x))
    if S < 1e-5:
        vv = yy.copy()
        cnorm = F(1)
    return x, yy, vv, cnorm


def ins10_plain():
    # Unheaded: six comment lines (TSAMP on the third), then x y sigma lines
    # with a line of three zeros that is dropped and one without sigma.
    n = 40
    x = np.round(np.cumsum(rng.uniform(0.01, 0.05, n)) + 5, 4).astype(F)
    y = np.round(rng.uniform(0, 3000, n), 2).astype(F)
    s = np.round(rng.uniform(0, 60, n), 2).astype(F)
    y[4] = 0
    s[4] = 3
    s[7] = 0
    text = "comment 1\ncomment 2\nrun at TSAMP 10.5 K\ncomment 4\ncomment 5\ncomment 6\n"
    for i in range(n):
        if i == 10:
            text += "0 0 0\n"
        text += ("%.4f %.2f\n" % (x[i], y[i])) if i == 7 else ("%.4f %.2f %.2f\n" % (x[i], y[i], s[i]))
    xx, yy, vv, cnorm = xy_floors(x, y, s)
    step = F(np.sum(np.diff(xx.astype(F)).astype(F).astype(np.float64)) / (n - 1))
    e = Expect("ins10_plain")
    e.pattern(["ins", "10"], xx[0], step, xx[-1], xx, yy, vv, cnorm=cnorm, tsample=F(10.5), constant_step=0)
    e.write(text)


def ins10_scaled():
    # Headed, INTER with multipliers 2 and 1, mode 0: abscissae doubled.
    n = 30
    x = np.round(np.arange(n) * 0.03 + 7.0, 3).astype(F)
    y = np.round(rng.uniform(10, 3000, n), 1).astype(F)
    s = np.round(rng.uniform(1, 60, n), 1).astype(F)
    text = "XYDATA\nINTER  2.0 1.0 0 0.0\nTEMP 120.5\ncomment\n! comment\ncomment\n!\nnot data\n"
    text += "".join("%.3f %.1f %.1f\n" % (x[i], y[i], s[i]) for i in range(n))
    xx, yy, vv, cnorm = xy_floors(x, y, s, xmul=F(2))
    step = F(np.sum(np.diff(xx).astype(F).astype(np.float64)) / (n - 1))
    e = Expect("ins10_scaled")
    e.pattern(["ins", "10"], xx[0], step, xx[-1], xx, yy, vv, cnorm=cnorm, tsample=F(120.5), numor=1,
              constant_step=0)
    e.write(text)


def ins10_resampled():
    # Headed, INTER -1 0 1 0.05: both multipliers become 1; points from 10
    # to 20 on an irregular grid, resampled by a natural cubic spline.
    x = np.concatenate([[10.0], np.sort(rng.uniform(10.05, 19.95, 60)), [20.0]]).round(4).astype(F)
    y = (1000 + 800 * np.sin(x / 1.3) + rng.uniform(0, 50, len(x))).round(2).astype(F)
    s = np.sqrt(y).round(2).astype(F)
    text = "XYDATA\nINTER -1 0 1 0.05\nc\nc\nc\nc\n"
    text += "".join("%.4f %.2f %.2f\n" % (x[i], y[i], s[i]) for i in range(len(x)))
    xx, yy, vv, cnorm = xy_floors(x, y, s)
    step = F(0.05)
    N = int(F((xx[-1] - xx[0]) / step) + F(1.05))
    xg = (xx[0] + np.arange(N, dtype=F) * step).astype(F)
    ny = np.maximum(CubicSpline(xx.astype(np.float64), yy.astype(np.float64), bc_type="natural")(xg), 1.0)
    nv = np.maximum(CubicSpline(xx.astype(np.float64), vv.astype(np.float64), bc_type="natural")(xg), 1.0)
    e = Expect("ins10_resampled")
    e.pattern(["ins", "10", "tolerance", "2e-4"], xx[0], step, xx[0] + F(N - 1) * step, xg, ny, nv, cnorm=cnorm)
    e.write(text)


def ins10_tof():
    # A time-of-flight bank limited by the resolution file's range 1000..20000.
    x = np.arange(500.0, 22000.0, 500.0).astype(F)
    y = rng.integers(10, 999, len(x)).astype(F)
    s = np.sqrt(y).round(3).astype(F)
    text = "".join("c\n" for _ in range(6)) + "".join("%.1f %d %.3f\n" % (x[i], y[i], s[i]) for i in range(len(x)))
    keep = (x >= 1000) & (x <= 20000)
    xx, yy, vv, cnorm = xy_floors(x[keep], y[keep], s[keep])
    step = F(np.sum(np.diff(xx).astype(np.float64)) / (len(xx) - 1))
    e = Expect("ins10_tof")
    e.pattern(["ins", "10", "range", "1000", "20000"], xx[0], step, xx[-1], xx, yy, vv, cnorm=cnorm, constant_step=0)
    e.write(text)


def ins11():
    thmin, step, thmax = 15.0, 0.1, 17.9
    n = count_of(thmin, step, thmax, 1.5)
    t = rng.choice([1.0, 2.0, 4.0], n).astype(F)
    y = rng.integers(0, 999999, n).astype(F)
    text = "first TSAMP 77.5\nsecond\nthird\nfourth\n%g %g %g\n" % (thmin, step, thmax)
    for i in range(0, n, 5):
        text += "".join("%6.1f%10d" % (t[j], y[j]) for j in range(i, min(n, i + 5))) + "\n"
    T = F(np.sum(t.astype(np.float64)) / n)
    yy = (y * T / t).astype(F)
    e = Expect("ins11")
    e.pattern(["ins", "-11"], F(thmin), F(step), F(thmax), grid(thmin, step, n), yy, yy, tsample=F(77.5))
    e.write(text)


def isis_bank(x, y, s, fac, ralf):
    Y = (F(fac) * y).astype(F)
    V = ((F(fac) * s) * (F(fac) * s)).astype(F)
    low = Y < F(1e-5)
    V = np.where(low, F(fac), np.where(V < F(1e-5), F(fac), V)).astype(F)
    Y = np.where(low, F(1e-5), Y).astype(F)

    def divisor(a, b):
        q = (a / b).astype(F)
        return np.maximum(1, np.floor(q + F(0.5)).astype(np.int64))
    if ralf:
        d = (x[1:] - x[:-1]).astype(F)
        Y = (Y[:-1] / d).astype(F)
        V = (V[:-1] / (d * d)).astype(F)
        x = x[:-1]
    return x, Y, V, divisor(Y, V)


def isis():
    # Two RALF banks read by two patterns; the header gives fac_y 100, the
    # run number after the instrument name and TEMP2 (tested before TSAMP).
    fac = 100.0
    text = "HRPD run at T= 295.0 K\nfac_y 100.0\nInstrument: HRPD\nRun number : HRPD 12345\n"
    text += "TSAMP 10.5 TEMP2 20.0\njust a comment\n"
    e = Expect("isis_ralf")
    for bank, n in ((1, 40), (2, 25)):
        x = np.round(np.cumsum(rng.uniform(5, 9, n)) + 1000 * bank, 2).astype(F)
        y = np.round(rng.uniform(0, 30, n), 3).astype(F)
        y[3] = 0
        s = np.round(rng.uniform(0.01, 0.9, n), 4).astype(F)
        text += "BANK %d %d %d RALF %d 4 %d 4 FXYE\n" % (bank, n, n, x[0], x[1] - x[0])
        if bank == 1:
            text += "# a comment in the bank\n"
        text += "".join("%.2f %.3f %.4f\n" % (x[i], y[i], s[i]) for i in range(n))
        xx, Y, V, iww = isis_bank(x, y, s, fac, True)
        step = F((xx[-1] - xx[0]) / F(len(xx) - 1))
        e.pattern(["ins", "14"], xx[0], step, xx[-1], xx, Y, V, iww=iww, tsample=F(20.0) if bank == 1 else F(0),
                  numor=12345 if bank == 1 else 0, constant_step=0)
    e.write(text)
    # One bank without RALF, default fac_y, ended by a line of zeros.
    n = 30
    x = np.round(np.arange(n) * 10.0 + 2000, 1).astype(F)
    y = np.round(rng.uniform(0, 5, n), 4).astype(F)
    s = np.round(rng.uniform(0.001, 0.1, n), 4).astype(F)
    s[5] = 0
    text = "plain title\nBANK 1 30 30 CONST 2000.0 10.0 0 0 FXYE\n"
    text += "".join("%.1f %.4f %.4f\n" % (x[i], y[i], s[i]) for i in range(n)) + "0 0 0\n5 5 5\n"
    xx, Y, V, iww = isis_bank(x, y, s, 1000.0, False)
    e = Expect("isis_plain")
    e.pattern(["ins", "-14"], xx[0], F((xx[-1] - xx[0]) / F(n - 1)), xx[-1], xx, Y, V, iww=iww, constant_step=0)
    e.write(text)


def csv():
    n = 50
    x = np.round(10.0 + np.arange(n) * 0.02 + rng.uniform(-0.003, 0.003, n), 4).astype(F)
    y = np.round(rng.uniform(0, 900, n), 1).astype(F)
    y[7] = 0
    text = "Title 1,A csv pattern\nK-Alpha1 wavelength,1.54060\nK-Alpha2 wavelength,1.54443\n"
    text += "Ratio K-Alpha2/K-Alpha1,0.5\nData angle range,10.0000,10.9800\nScan step size,0.020000\n"
    text += "No. of points,%d\nUnknown key,3\n[Scan points]\nAngle,Intensity,ESD\n" % (n + 5)
    for i in range(n):
        text += ("%.4f %.1f\n" % (x[i], y[i])) if i % 3 == 0 else ("%.4f,%.1f,%.2f\n" % (x[i], y[i], 1.5))
    text += "end of points,here\n"
    e = Expect("csv", ext=".CSV")
    e.pattern(["ins", "13"], F(10.0), F(0.02), F(10.98), x, y, np.where(y > F(1e-5), y, F(1)), constant_step=0)
    e.write(text)


def jcp():
    n = 5 * 7 + 1
    step = F(0.05)
    y = np.round(rng.uniform(0, 99999, 40), 3).astype(F)
    text = "## TITLE= a JCP pattern\n##$WAVELENGTH ALPHA1=1.5406\n## FIRSTX=20.0\n## LASTX= 21.75\n"
    text += "## LASTX=99\n## DELTAX=0.05\n## NPOINTS=%d\n## XYDATA= X++<Y..Y>\n" % n
    x0 = []
    for k in range(8):
        x = F(20.0) + F(5 * k) * step
        x = F(float("%.3f" % x))
        x0.append(x)
        text += "%9.3f " % x + "".join("%11.3f" % v for v in y[5 * k:5 * k + 5]) + "\n"
    text += "## END=\n"
    txv = np.array([x0[k // 5] + F(k % 5) * step for k in range(n)], dtype=F)
    yy = y[:n]
    e = Expect("jcp", ext=".jcp")
    e.pattern(["ins", "13"], F(20.0), step, F(21.75), txv, yy, np.where(yy > F(1e-5), yy, F(1)), constant_step=0)
    e.write(text)


def uxd():
    # Angle column, counts per second, semicolons: each line an angle and
    # two values; the intensities are multiplied by the step time.
    n = 40
    y = np.round(rng.uniform(0, 500, n), 2).astype(F)
    y[6] = 0
    text = "; a UXD file\n_2THETA=12.5\n_STEPSIZE = 0.02\n_STEPTIME= 2.0\n_STEPCOUNT=40\nTSAMP 293.0\n"
    text += "_2THETACPS = data\nskipped line\n"
    for i in range(0, n, 2):
        text += "%.3f;%.2f;%.2f\n" % (12.5 + 0.02 * i, y[i], y[i + 1])
    text += "\n"
    yy = (y * F(2.0)).astype(F)
    e = Expect("uxd_cps", ext=".uxd")
    e.pattern(["ins", "9"], F(12.5), F(0.02), F(12.5) + F(n - 1) * F(0.02), grid(12.5, 0.02, n), yy,
              np.where(yy <= F(1e-5), F(1), yy), tsample=F(293.0))
    e.write(text)
    # Counts without angle column, blank-separated, a closing text line.
    n = 33
    y = rng.integers(0, 9000, n).astype(F)
    text = "_START=5.0\n_STEPSIZE=0.05\n_COUNTS\n"
    for i in range(0, n, 4):
        text += "  " + "   ".join("%d" % v for v in y[i:i + 4]) + "\n"
    text += "end of data\n"
    e = Expect("uxd_counts", ext=".uxd")
    e.pattern(["ins", "9"], F(5.0), F(0.05), F(5.0) + F(n - 1) * F(0.05), grid(5.0, 0.05, n), y,
              np.where(y <= F(1e-5), F(1), y))
    e.write(text)


def gsas():
    # Two constant-wavelength banks in one file: STD counts (coefficients in
    # hundredths of a degree) and ESD values with deviations.
    text = "A GSAS file\ncomment line\n"
    e = Expect("gsas_cw", ext=".gsa")
    n = 47
    c = rng.integers(0, 3, n)
    y = rng.integers(0, 99999, n).astype(F)
    y[2] = 0
    text += "%-80s\n" % "BANK 1 47 5 CONST 1000.0 2.0 0 0"
    for i in range(0, n, 10):
        text += ("".join("%2d%6d" % (c[j], y[j]) for j in range(i, min(n, i + 10)))).ljust(80) + "\n"
    yy = np.where(y <= F(1e-5), F(1), y)
    cc = np.where(c == 0, 1, c)
    thmin, step = F(F(1000.0) / F(100)), F(F(2.0) / F(100))
    e.pattern(["ins", "12"], thmin, step, thmin + F(n - 1) * step, grid(thmin, step, n), yy,
              (yy / cc.astype(F)).astype(F), iww=cc)
    n = 23
    y = np.round(rng.uniform(1, 9000, n), 2).astype(F)
    sd = np.round(rng.uniform(1, 90, n), 3).astype(F)
    text += "%-80s\n" % "BANK 2 23 5 CONST 2000.0 5.0 0 0 ESD"
    for i in range(0, n, 5):
        text += ("".join("%8.2f%8.3f" % (y[j], sd[j]) for j in range(i, min(n, i + 5)))).ljust(80) + "\n"
    var = (sd * sd).astype(F)
    cnorm = F(np.sum((var / np.maximum(y, F(0.001))).astype(np.float64)) / n)
    thmin, step = F(F(2000.0) / F(100)), F(F(5.0) / F(100))
    e.pattern(["ins", "12"], thmin, step, thmin + F(n - 1) * step, grid(thmin, step, n), y, var, cnorm=cnorm)
    e.write(text)
    # Time of flight: ALT triplets with RALF binning (TOF in 1/32 microsecond,
    # intensity and deviation with four implied decimals), cut to the
    # resolution file's range 1000..1600.
    n = 41
    raw = (30000 + 640 * np.arange(n) + rng.integers(0, 100, n)).astype(F)
    yi = rng.integers(1, 999999, n)
    si = rng.integers(1, 9999, n)
    text = "TOF file\n%-80s\n" % ("BANK 1 %d 11 RALF 30000 640 0 0 ALT" % n)
    for i in range(0, n, 4):
        text += ("".join("%8d%7d%5d" % (raw[j], yi[j], si[j]) for j in range(i, min(n, i + 4)))).ljust(80) + "\n"
    x = (raw * F(0.03125)).astype(F)
    y = (yi.astype(F) / F(10000)).astype(F)
    s = (si.astype(F) / F(10000)).astype(F)
    d = (x[1:] - x[:-1]).astype(F)
    Y = (F(1000) * y[:-1] / d).astype(F)
    sdv = (F(1000) * s[:-1] / d).astype(F)
    V = (sdv * sdv).astype(F)
    cnorm = F(np.sum((V / np.maximum(Y, F(0.001))).astype(np.float64)) / n)
    xx = x[:-1]
    keep = (xx >= F(1000)) & (xx <= F(1600))
    e = Expect("gsas_ralf", ext=".gsa")
    e.pattern(["ins", "12", "job", "-1", "range", "1000", "1600", "tolerance", "1e-5"], xx[keep][0],
              F(F(640) * F(0.03125)), xx[keep][-1], xx[keep], Y[keep], V[keep], cnorm=cnorm, constant_step=0,
              txv_next=F(2) * xx[keep][-1] - xx[keep][-2])
    e.write(text)


XRDML_SCAN = """		<scan appendNumber="%d" mode="Continuous" scanAxis="Gonio" status="Completed">
			<dataPoints>
				<positions axis="2Theta" unit="deg">
					<startPosition>%s</startPosition>
					<endPosition>%s</endPosition>
				</positions>
				<positions axis="Omega" unit="deg">
					<startPosition>10.0</startPosition>
					<endPosition>12.95</endPosition>
				</positions>
				<commonCountingTime unit="seconds">2.0</commonCountingTime>
				<intensities unit="counts">%s</intensities>
			</dataPoints>
		</scan>
"""


def xrdml():
    # Three scans of the same range; the reader adds their counts point by
    # point. The expected arrays are xrayutilities' reading of the file.
    n = 60
    counts = rng.integers(0, 5000, (3, n))
    counts[:, 9] = 0
    text = '<?xml version="1.0" encoding="UTF-8"?>\n'
    text += '<xrdMeasurements xmlns="http://www.xrdml.com/XRDMeasurement/1.5" status="Completed">\n'
    text += '	<xrdMeasurement measurementType="Scan" status="Completed">\n'
    for k in range(3):
        text += XRDML_SCAN % (k, "20.0000", "25.9000", " ".join("%d" % c for c in counts[k]))
    text += "	</xrdMeasurement>\n</xrdMeasurements>\n"
    path = os.path.join(OUT, "xrdml.xrdml")
    with open(path, "w") as f:
        f.write(text)
    if xu is None:
        raise SystemExit("python3-xrayutilities is needed for the XRDML fixture")
    scan = xu.io.XRDMLFile(path).scan
    # The detector column is counts per second: times the counting time.
    summed = np.sum(np.asarray(scan["detector"]) * np.asarray(scan["countTime"])[:, None], axis=0)
    tth = np.asarray(scan["2Theta"])[0]
    assert np.array_equal(summed, counts.sum(axis=0)) and len(tth) == n
    y = summed.astype(F)
    step = F((F(25.9) - F(20.0)) / F(n - 1))
    assert np.allclose(F(20.0) + np.arange(n, dtype=F) * step, tth, rtol=1e-6)
    e = Expect("xrdml", ext=".xrdml")
    e.lines[0] += ", xrayutilities %s" % xu.__version__
    e.pattern(["ins", "13", "tolerance", "1e-5"], F(20.0), step, F(25.9), tth, y, np.where(y > F(1e-5), y, F(1)))
    with open(os.path.join(OUT, "xrdml.expect"), "w") as f:
        f.write("\n".join(e.lines) + "\n")


def udf():
    n = 501
    y = rng.integers(0, 99999, n).astype(F)
    y[4] = 0
    text = "SampleIdent,a UDF sample ,/\nLabdaAlpha1,          1.54060 ,/\nDataAngleRange,  10.0000,  20.0000 ,/\n"
    text += "ScanStepSize,    0.020 ,/\nUnknownKey, 5 ,/\nRawScan\n"
    for k in range(0, n, 8):
        text += " ".join("%8d" % v for v in y[k:k + 8]) + "\n"
    e = Expect("udf", ext=".udf")
    e.pattern(["ins", "13"], F(10.0), F(0.02), F(20.0), grid(10.0, 0.02, n), y, np.where(y > F(1e-5), y, F(1)))
    e.write(text)


def cylinder_absorption():
    # The ten coefficients in single precision for a few arguments.
    lines = [HEADER, "# a c1 .. c10"]
    for a in (0.0, 0.25, 0.5, 1.0, 2.5):
        a = F(a)
        sa = np.sqrt(a, dtype=F)
        qa = np.sqrt(sa, dtype=F)
        a2 = a * a
        a3 = a2 * a
        c = [F(1.71133) - F(0.0368) * a2,
             F(-0.0927) - F(0.375) * a2,
             F(1.697653),
             (F(25.99978) - F(0.01911) * qa) * np.exp(F(-0.024514) * a, dtype=F) - F(26.0456) + F(0.109561) * sa,
             (F(0.871081) * a + F(1.219077)) * (a * sa) - F(0.02489) - F(0.2327) * a3 - F(0.39499) * a
             - F(1.31268) * a2,
             F(0.003045) + F(0.018167) * a - F(0.03305) * a2,
             (((F(0.1002088) - F(0.0336778) * a) * a - F(0.0877629)) * a + F(0.11075504)) * a + F(0.01433902),
             (F(0.013869) - F(0.01249) * a) * np.exp(F(3.27094) * a, dtype=F)
             + (F(0.337894) + F(13.77317) * a) / np.power(F(1) + F(11.53544) * a, F(1.555039), dtype=F),
             F(1.933433) / np.power(F(1) + F(23.12967) * a, F(1.686715), dtype=F) + F(1.163198) - F(0.13576) * sa,
             F(0.00044365) - F(0.004259) / np.power(F(1) + F(0.41051) * a, F(148.4202), dtype=F)]
        lines.append(" ".join(g(v) for v in [a] + c))
    with open(os.path.join(OUT, "cylinder_absorption.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    cylinder_absorption()
    isis()
    csv()
    jcp()
    uxd()
    gsas()
    xrdml()
    udf()
    ins0_range()
    ins0_banks()
    ins1()
    ins2()
    ins3()
    ins4()
    ins_m4()
    ins5("ins5_monitors", 0)
    ins5("ins5_sigmas", 1)
    ins6()
    ins7()
    ins8()
    ins10_plain()
    ins10_scaled()
    ins10_resampled()
    ins10_tof()
    ins11()


if __name__ == "__main__":
    main()
