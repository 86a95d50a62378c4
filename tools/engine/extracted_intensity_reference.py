#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of the extracted intensities of a phase after the
calculation, computed with numpy from their definitions.

A 2theta pattern of 201 points from 20 to 40 degrees in steps of 0.1 with
three reflections of unit-area pseudo-Voigt peaks (eta = 0.4 + 0.001 x0);
the calculated profile yc = yb + sum_r K_r P_r with K_r = S M_r FF_r CORR_r,
observed counts from the first reflection's FF raised by 10 % and the
second's lowered by 5 %, with seeded Poisson noise, variances VAR = max(yo, 1).
For every reflection r, over the points within Wdt widths, with the point
contribution p = step P_r(x) and c = yc - yb (a point of c below 1e-6 of
the largest count: ratio 1, no variance):
    Sp = sum p, A = sum p (yo - yb) / c, V = sum (p / c)^2 VAR,
    dH = sqrt(Sp / A), Icalc = Sp K, Iobs = A K (Iobs = S sum p (yo - yb) / c
    times M FF CORR), dI = Iobs - Icalc,
    Fobs = sqrt(Iobs / (M S)), Fcalc = sqrt(Icalc / (M S)),
    sigF = sqrt(Fcalc^2 + V / (M S)) - Fcalc, sigI = sqrt(A^2 dI^2 + V Icalc^2),
    sigF2 = sqrt(V) 0.5 / (A dH);
and for the phase R_Bragg = 100 sum |dI| / sum Iobs, R_F = 100 sum |Fobs - Fcalc| / sum Fobs,
Sum_Iobs and Chi2 = sum (dI / sigI)^2.

Run by hand:
    /usr/bin/python3 tools/engine/extracted_intensity_reference.py > engine/tests/data/extracted_intensity_reference.txt
The C++ test engine/tests/final_reflection_pass_test.cpp reads it.
"""
import numpy as np

THMIN, STEP, NPTS = 20.0, 0.1, 201
WDT = 6.05  # no point at exactly Wdt widths, where rounding decides
SCALE = 0.05
SHAPE1, XSLOPE = 0.4, 0.001


def gauss(u, w):
    return 2.0 * np.sqrt(np.log(2.0) / np.pi) * np.exp(-4.0 * np.log(2.0) * u) / w


def lorentz(u, w):
    return 2.0 / np.pi / (1.0 + 4.0 * u) / w


def main():
    x = THMIN + STEP * np.arange(NPTS)
    pos = np.array([26.0, 26.7, 33.4])
    fwhm = np.array([0.30, 0.33, 0.40])
    ff = np.array([900.0, 400.0, 250.0])
    corr = np.array([1.3, 1.1, 0.9])
    mult = np.array([2.0, 4.0, 3.0])
    yb = 10.0 + 0.1 * x

    def profile(i):
        u = ((x - pos[i]) / fwhm[i]) ** 2
        eta = XSLOPE * pos[i] + SHAPE1
        p = eta * lorentz(u, fwhm[i]) + (1.0 - eta) * gauss(u, fwhm[i])
        return np.where(u <= WDT * WDT, p, 0.0)

    P = np.array([profile(i) for i in range(3)])
    K = SCALE * mult * ff * corr
    yc = K @ P + yb
    truth = SCALE * mult * ff * np.array([1.10, 0.95, 1.0]) * corr
    rng = np.random.default_rng(20261228)
    yo = rng.poisson(truth @ P + yb).astype(float)
    var = np.maximum(yo, 1.0)
    g = STEP * P
    c = yc - yb
    # A point whose net calculated count is below 1e-6 of the largest
    # observed count gives each reflection its calculated share, no variance.
    live = np.abs(c) >= 1.0e-6 * yo.max()
    ratio = np.divide(yo - yb, c, out=np.ones_like(c), where=live)
    w = np.divide(g, c, out=np.zeros_like(g), where=live)
    Sp = g.sum(axis=1)
    A = (g * ratio).sum(axis=1)
    V = (w ** 2 * var).sum(axis=1)
    dH = np.sqrt(Sp / A)
    Ic, Io = Sp * K, A * K
    dI = Io - Ic
    MS = mult * SCALE
    Fo, Fc = np.sqrt(np.abs(Io / MS)), np.sqrt(np.abs(Ic / MS))
    sF = np.sqrt(np.abs(Fc ** 2 + V / MS)) - Fc
    sI = np.sqrt(A ** 2 * dI ** 2 + V * Ic ** 2)
    sF2 = np.sqrt(V) * 0.5 / (A * dH)
    print("# Extracted intensities of three pseudo-Voigt reflections from numpy %s." % np.__version__)
    print("# /usr/bin/python3 tools/engine/extracted_intensity_reference.py > "
          "engine/tests/data/extracted_intensity_reference.txt")
    print("# pattern: thmin step npts wdt scale shape1 xslope")
    print("pattern %.9g %.9g %d %.9g %.9g %.9g %.9g" % (THMIN, STEP, NPTS, WDT, SCALE, SHAPE1, XSLOPE))
    print("# reflection: pos fwhm ff corr mult | Sp A V dH Icalc Iobs Fobs Fcalc sigF sigI sigF2")
    for i in range(3):
        print("reflection " + " ".join("%.9g" % v for v in (pos[i], fwhm[i], ff[i], corr[i], mult[i])) + " " +
              " ".join("%.12g" % v for v in (Sp[i], A[i], V[i], dH[i], Ic[i], Io[i], Fo[i], Fc[i], sF[i], sI[i],
                                             sF2[i])))
    rb = 100.0 * np.abs(dI).sum() / max(1.0, Io.sum())
    rf = 100.0 * np.abs(Fo - Fc).sum() / max(1.0, Fo.sum())
    print("# phase: R_Bragg R_F Sum_Iobs Chi2_Bragg")
    print("phase %.12g %.12g %.12g %.12g" % (rb, rf, Io.sum(), ((dI / sI) ** 2).sum()))
    print("# points: x yo yb yc var")
    for k in range(NPTS):
        print("point %.9g %.9g %.9g %.12g %.9g" % (x[k], yo[k], yb[k], yc[k], var[k]))


if __name__ == "__main__":
    main()
