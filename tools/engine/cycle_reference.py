#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of the refined background of a cycle and of the Bragg
R-factors of a phase, computed with numpy from their definitions.

Background: on a pattern of equal steps, each analytic kind evaluated in
double precision: the polynomial in u = x / Bkpos - 1 with its inverse
powers (numpy.polynomial.polynomial.polyval), the Chebyshev series in the
reduced abscissa (numpy.polynomial.chebyshev.chebval), the cosine series of
an angle in degrees, the Debye terms A sin(QR) / (QR) with Q from the kind
of abscissa (numpy.sinc), and numpy.interp between background points (the
C++ test checks the two end points, where the cycle's rule differs, by hand).

Bragg R: two reflections of unit-area peaks (a Gaussian, and a pseudo-Voigt
with the asymmetry factor), a calculated profile yc = sum S_i P_i, observed
counts made with the first reflection's F^2 raised by 10 %, and
Io_i = S_i sum_k g_ik (yo - yb) / yc, Ic_i = S_i sum_k g_ik with
g_ik = step P_i(x_k), RB = 100 sum |Io - Ic| / sum Io and
RF = 100 sum |Fo - Fc| / sum Fo, F = sqrt(I / (REFS3 Scale)).

Run by hand:
    /usr/bin/python3 tools/engine/cycle_reference.py background > engine/tests/data/cycle_background_reference.txt
    /usr/bin/python3 tools/engine/cycle_reference.py bragg > engine/tests/data/bragg_r_reference.txt
The C++ tests engine/tests/cycle_background_test.cpp and bragg_r_test.cpp read them.
"""
import sys

import numpy as np
from numpy.polynomial import chebyshev, polynomial

THMIN, STEP, NPTS = 10.0, 2.0, 41
THMAX = THMIN + STEP * (NPTS - 1)
X = THMIN + STEP * np.arange(NPTS)


def background_cases():
    rng = np.random.default_rng(20261228)
    cases = []
    # Polynomial (Nba 0): slots 14..22 the powers of u, 23..25 the inverse powers.
    c = [120.0, -30.0, 8.0, 2.0, -1.0, 0.5, 0.2, -0.1, 0.05]
    inv = [40.0, -90.0, 300.0]
    bkpos = 45.0
    t = np.maximum(0.1, X)
    u = t / bkpos - 1.0
    v = polynomial.polyval(u, c) + inv[0] / t + inv[1] / t**2 + inv[2] / t**3
    slots = {14 + j: c[j] for j in range(9)}
    slots.update({23: inv[0], 24: inv[1], 25: inv[2]})
    cases.append(("polynomial", 0, 1, 0, 1.5406, 0.0, bkpos, slots, [], v))
    # Chebyshev (Nba -5): B(0..23) in slots 14..37.
    b = rng.uniform(-20.0, 20.0, 24)
    b[0] = 200.0
    z = np.clip(2.0 * (X - (THMIN + THMAX) / 2.0) / (THMAX - THMIN), -1.0, 1.0)
    cases.append(("chebyshev", 5, -1, 0, 1.5406, 0.0, 40.0, {14 + j: b[j] for j in range(24)}, [], chebyshev.chebval(z, b)))
    # Cosine series (Nba -4): B(0..17) in slots 14..31, the angle j x in degrees.
    b = rng.uniform(-10.0, 10.0, 18)
    b[0] = 150.0
    v = b[0] + sum(b[j] * np.cos(np.radians(j * X)) for j in range(1, 18))
    cases.append(("cosine", 4, -1, 0, 1.5406, 0.0, 40.0, {14 + j: b[j] for j in range(18)}, [], v))
    # Debye terms (Nba -1) after the polynomial: A(1..6) slots 26..31, R(1..6) 32..37.
    A = [30.0, -12.0, 8.0, 5.0, -3.0, 2.0]
    R = [1.5, 2.6, 3.4, 4.1, 5.7, 7.2]
    c = [80.0, -10.0, 3.0]
    for uni, lam, dtt1 in ((0, 1.5406, 0.0), (4, 1.5406, 0.0)):
        t = np.maximum(0.1, X)
        u = t / bkpos - 1.0
        v = polynomial.polyval(u, c)
        q = 4.0 * np.pi * np.sin(np.radians(X) / 2.0) / lam if uni == 0 else X / (4.0 * np.pi)
        for a, r in zip(A, R):
            v = v + a * np.sinc(q * r / np.pi)  # numpy's sinc is sin(pi y) / (pi y)
        slots = {14 + j: c[j] for j in range(3)}
        slots.update({26 + k: A[k] for k in range(6)})
        slots.update({32 + k: R[k] for k in range(6)})
        cases.append(("debye_uni%d" % uni, 1, -1, uni, lam, dtt1, bkpos, slots, [], v))
    # Background points (refined heights), heights in slots 14..: numpy.interp.
    pos = [14.6, 30.0, 30.00005, 55.0, 71.0, 86.0]
    hts = [50.0, 80.0, 95.0, 60.0, 65.0, 40.0]
    cases.append(("points", len(pos), 1, 0, 1.5406, 0.0, 40.0, {14 + k: hts[k] for k in range(len(pos))}, pos,
                  np.interp(X, pos, hts)))
    return cases


def write_background():
    print("# The refined background of a cycle from numpy %s (polyval, chebval, cos of degrees, sinc, interp)." % np.__version__)
    print("# /usr/bin/python3 tools/engine/cycle_reference.py background > engine/tests/data/cycle_background_reference.txt")
    print("# Row: name Nba sign Uni Lambda1 Dtt1 Bkpos Thmin Step npts nslots (slot value)* npos x* then npts values.")
    for name, nba, sign, uni, lam, dtt1, bkpos, slots, pos, v in background_cases():
        items = [name, nba, sign, uni, "%.9g" % lam, "%.9g" % dtt1, "%.9g" % bkpos, "%.9g" % THMIN, "%.9g" % STEP, NPTS,
                 len(slots)]
        for s in sorted(slots):
            items += [s, "%.9g" % slots[s]]
        items += [len(pos)] + ["%.9g" % p for p in pos]
        items += ["%.10g" % x for x in v]
        print(" ".join(str(i) for i in items))


def gauss(u, w):
    return 2.0 * np.sqrt(np.log(2.0) / np.pi) * np.exp(-4.0 * np.log(2.0) * u) / w


def lorentz(u, w):
    return 2.0 / np.pi / (1.0 + 4.0 * u) / w


def bragg_case(name, npr, asy):
    # 201 points from 20 to 40 degrees; two reflections.
    x = 20.0 + 0.1 * np.arange(201)
    step = 0.1
    pos = np.array([28.0, 29.1])
    fwhm = np.array([0.30, 0.36])
    ff = np.array([900.0, 400.0])
    corr = np.array([1.3, 1.1])
    refs3 = np.array([2.0, 4.0])
    scale = 0.05
    shape1, xslope = 0.4, 0.001
    asylim = 30.0 if asy else 0.0
    a1, a2, a3, a4 = (0.05, 0.01, 0.02, 0.004) if asy else (0.0, 0.0, 0.0, 0.0)
    wdt = 6.05  # no point at exactly Wdt widths, where rounding decides
    yb = 10.0 + 0.1 * x

    def profile(i):
        dx = x - pos[i]
        u = (dx / fwhm[i]) ** 2
        if npr == 0:
            p = gauss(u, fwhm[i])
        else:
            eta = xslope * pos[i] + shape1
            p = eta * lorentz(u, fwhm[i]) + (1.0 - eta) * gauss(u, fwhm[i])
        if asylim >= pos[i]:
            zz = dx / fwhm[i]
            fa = 2.0 * zz * np.exp(-zz * zz)
            fb = (4.0 * zz * zz - 3.0) * fa
            th = np.radians(pos[i]) / 2.0
            A = 1.0 - (a1 * fa + a2 * fb) / np.tan(th) - (a3 * fa + a4 * fb) / np.tan(2.0 * th)
            A = np.where(A <= 0.0, 1.0e-4, A)
            p = p * A
        # The window: the points within Wdt widths of the peak.
        p = np.where(u <= wdt * wdt, p, 0.0)
        return p

    S = ff * corr * scale * refs3
    P = np.array([profile(i) for i in range(2)])
    yc = S @ P
    ff_true = ff * np.array([1.1, 1.0])
    yo = (ff_true * corr * scale * refs3) @ P + yb
    g = step * P
    # A point whose calculated intensity is at most 1e-6 of the largest
    # observed count gives each reflection its calculated share.
    t = 1.0e-6 * yo.max()
    ratio = np.divide(yo - yb, yc, out=np.ones_like(yc), where=np.abs(yc) > t)
    Io = np.maximum(1.0e-8, S * (g @ ratio))
    Ic = S * g.sum(axis=1)
    Fo = np.sqrt(np.abs(Io / refs3 / scale))
    Fc = np.sqrt(np.abs(Ic / refs3 / scale))
    rb = 100.0 * np.abs(Io - Ic).sum() / max(1.0, Io.sum())
    rf = 100.0 * np.abs(Fo - Fc).sum() / max(1.0, Fo.sum())
    q = Io / Ic
    head = [name, npr, "%.9g" % scale, "%.9g" % shape1, "%.9g" % xslope, "%.9g" % asylim, a1, a2, a3, a4, "%.9g" % wdt, 2]
    for i in range(2):
        head += ["%.9g" % pos[i], "%.9g" % fwhm[i], "%.9g" % ff[i], "%.9g" % corr[i], "%.9g" % refs3[i]]
    print(" ".join(str(h) for h in head))
    print(len(x))
    for k in range(len(x)):
        print("%.9g %.10g %.10g %.10g" % (x[k], yo[k], yb[k], yc[k]))
    print("%.10g %.10g %.10g %.10g" % (rb, rf, q[0], q[1]))


def write_bragg():
    print("# Bragg R and RF of a two-reflection phase from numpy %s (Io = S sum g (yo - yb) / yc)." % np.__version__)
    print("# /usr/bin/python3 tools/engine/cycle_reference.py bragg > engine/tests/data/bragg_r_reference.txt")
    print("# Case: name Npr Scale Shape1 X AsyLim Asy1..4 Wdt nref (pos fwhm FF CORR REFS3)*nref; then the point")
    print("# count and per point x yo yb yc; then RB RF and the ratio Io/Ic of each reflection.")
    bragg_case("gauss", 0, False)
    bragg_case("pvoigt_asymmetric", 5, True)


if __name__ == "__main__":
    {"background": write_background, "bragg": write_bragg}[sys.argv[1]]()
