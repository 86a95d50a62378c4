#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference numbers for tracewell's time-of-flight peak fit, in double
precision with numpy/scipy, apart from the program's code:

  shape.txt      the back-to-back exponential shape convoluted with a
                 Gaussian (eta = 0) by numerical quadrature, and the closed
                 form N[e^u erfc(y) + e^v erfc(z)] beside it;
  model.txt      the model (background line + peaks) and its derivative with
                 respect to every parameter by central differences, at
                 points around two peaks, with and without the Lorentzian;
  synthetic.dat  a synthetic pattern (x, counts, variance = counts) made with
                 this model and Poisson noise;
  fit.txt        scipy.optimize.least_squares(method="lm") on that pattern
                 from perturbed starts: the fitted values and their standard
                 deviations sqrt(diag((J^T J)^-1)) of the weighted Jacobian.

Run: /usr/bin/python3 tools/apps/tracewell_tof_reference.py apps/tracewell/tests/data/tof_fit
"""
import sys
import os
import numpy as np
from scipy import integrate, optimize, special

FWHM_PER_SIGMA = 2.35482
S2_PER_H2 = 1.0 / (8.0 * np.log(2.0))


def exp_erfc(a, x):
    """e^a erfc(x), as e^(a - x^2) erfcx(x) for x >= 0 so that it stays finite."""
    if x >= 0:
        return np.exp(a - x * x) * special.erfcx(x)
    return np.exp(a) * special.erfc(x)


def omega(dt, alpha, beta, h, eta, lorentz):
    """Back-to-back exponentials convoluted with a pseudo-Voigt of FWHM h."""
    s2 = h * h * S2_PER_H2
    n = alpha * beta / (2.0 * (alpha + beta))
    u = 0.5 * alpha * (alpha * s2 + 2.0 * dt)
    v = 0.5 * beta * (beta * s2 - 2.0 * dt)
    y = (alpha * s2 + dt) / np.sqrt(2.0 * s2)
    z = (beta * s2 - dt) / np.sqrt(2.0 * s2)
    g = n * (exp_erfc(u, y) + exp_erfc(v, z))
    if not lorentz:
        return g
    p = complex(alpha * dt, alpha * h / 2.0)
    q = complex(-beta * dt, beta * h / 2.0)
    l1 = -2.0 / np.pi * (np.exp(p) * special.exp1(p)).imag
    l2 = -2.0 / np.pi * (np.exp(q) * special.exp1(q)).imag
    l = n * (l1 + l2)
    return (1.0 - eta) * g + eta * l


class Model:
    def __init__(self, nbac, xb, d2tof):
        self.nbac, self.xb, self.d2tof = nbac, np.asarray(xb, float), d2tof

    def npeaks(self, v):
        return (len(v) - self.nbac - 1) // 6

    def lorentz(self, v, codes):
        on = abs(v[5]) > 1e-5 or codes[5] == 1
        for k in range(self.npeaks(v)):
            j = 6 + self.nbac + 6 * k
            on = on or abs(v[j + 5]) > 1e-5 or codes[j + 5] == 1
        return on

    def value(self, x, v, lorentz):
        nb = self.nbac
        xb = self.xb
        i = min(max(np.searchsorted(xb, x, side="right") - 1, 0), nb - 2)
        g = (x - xb[i]) / (xb[i + 1] - xb[i])
        yc = v[6 + i] + g * (v[7 + i] - v[6 + i])
        for k in range(self.npeaks(v)):
            j = 6 + nb + 6 * k
            t, inten = v[j], v[j + 1]
            d = t / self.d2tof
            s2 = (v[2] * d * d + v[3]) * d * d + v[4]
            dt = x - t
            alpha = v[0] + v[j + 3]
            beta = v[1] + v[j + 4]
            h = FWHM_PER_SIGMA * np.sqrt(abs(s2 + v[j + 2]))
            eta = v[5] + v[j + 5]
            rate = alpha if dt <= 0 else beta
            if abs(dt) > 15.0 * (h + 1.3862944 / rate):
                continue
            yc += inten * omega(dt, alpha, beta, h, eta, lorentz)
        return yc

    def derivs(self, x, v, lorentz):
        out = []
        for k in range(len(v)):
            step = 1e-5 * max(abs(v[k]), 1e-2)
            vp = np.array(v, float)
            vm = np.array(v, float)
            vp[k] += step
            vm[k] -= step
            out.append((self.value(x, vp, lorentz) - self.value(x, vm, lorentz)) / (2 * step))
        return out


def shape_table(out):
    """eta = 0: the closed form against quadrature of B * G."""
    lines = ["# dt alpha beta sigma2 quadrature closed_form"]
    for alpha, beta, s2 in [(0.5, 0.1, 25.0), (0.05, 0.02, 4.0), (1.2, 0.3, 100.0)]:
        a = alpha * beta / (alpha + beta)
        sig = np.sqrt(s2)

        def b2b(tau):
            return a * np.exp(alpha * tau) if tau < 0 else a * np.exp(-beta * tau)

        for dt in [-40.0, -15.0, -5.0, -1.0, 0.0, 2.0, 8.0, 20.0, 60.0]:
            def integrand(s):
                return b2b(dt - s) * np.exp(-0.5 * s * s / s2) / np.sqrt(2 * np.pi * s2)
            lo, hi = -12 * sig, 12 * sig
            q, _ = integrate.quad(integrand, lo, hi, points=[dt], limit=400, epsabs=1e-14, epsrel=1e-12)
            h = np.sqrt(s2 / S2_PER_H2)
            lines.append("%.6f %.6f %.6f %.6f %.12e %.12e" % (dt, alpha, beta, s2, q,
                                                              omega(dt, alpha, beta, h, 0.0, False)))
    with open(os.path.join(out, "shape.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


# The model of the derivative table: 3 background points, 2 peaks.
MODEL_XB = [9000.0, 10000.0, 11000.0]
MODEL_D2TOF = 5000.0
MODEL_V = [0.45, 0.12, 0.8, 5.0, 3.0, 0.0,
           20.0, 35.0, 15.0,
           9600.0, 20000.0, 2.0, 0.05, -0.01, 0.0,
           10300.0, 12000.0, -1.5, -0.04, 0.02, 0.0]


def model_table(out):
    m = Model(3, MODEL_XB, MODEL_D2TOF)
    lines = ["# case x value d1 .. d%d" % len(MODEL_V)]
    for case, (eta, eta_shift) in enumerate([(0.0, 0.0), (0.3, 0.1)]):
        v = list(MODEL_V)
        v[5] = eta
        v[6 + 3 + 5] = eta_shift
        codes = [1] * len(v)
        codes[5] = 0
        codes[6 + 3 + 5] = 0
        codes[6 + 3 + 11] = 0
        lorentz = m.lorentz(v, codes)
        for x in [9540.0, 9590.0, 9600.0, 9603.5, 9640.0, 9700.0, 10280.0, 10300.0, 10330.0, 10500.0]:
            d = m.derivs(x, v, lorentz)
            lines.append("%d %.4f %.10e " % (case, x, m.value(x, v, lorentz)) + " ".join("%.10e" % t for t in d))
    with open(os.path.join(out, "model.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


# The synthetic pattern.
SYN_LO, SYN_HI = 9000.0, 11000.0
SYN_XB = [SYN_LO, 10000.0, SYN_HI]
SYN_D2TOF = 5000.0
SYN_TRUE = [0.2, 0.1, 0.0, 4.0, 0.0, 0.0,
            20.0, 25.0, 18.0,
            9500.0, 20000.0, 0.0, 0.0, 0.0, 0.0,
            9950.0, 12000.0, 0.0, 0.0, 0.0, 0.0,
            10400.0, 30000.0, 0.0, 0.0, 0.0, 0.0]
# Refined: alpha, beta, Sig-1, the backgrounds, positions and intensities.
SYN_CODES = [1, 1, 0, 1, 0, 0, 1, 1, 1] + [1, 1, 0, 0, 0, 0] * 3
SYN_START = [0.25, 0.08, 0.0, 5.0, 0.0, 0.0,
             15.0, 30.0, 15.0,
             9503.0, 15000.0, 0.0, 0.0, 0.0, 0.0,
             9946.0, 15000.0, 0.0, 0.0, 0.0, 0.0,
             10403.0, 25000.0, 0.0, 0.0, 0.0, 0.0]


def synthetic(out):
    m = Model(3, SYN_XB, SYN_D2TOF)
    rng = np.random.default_rng(20261229)
    x = np.arange(SYN_LO - 20.0, SYN_HI + 20.0 + 1e-9, 2.0)
    ytrue = np.array([m.value(t, SYN_TRUE, False) for t in x])
    y = rng.poisson(ytrue).astype(float)
    var = y.copy()
    with open(os.path.join(out, "synthetic.dat"), "w") as f:
        for a, b, c in zip(x, y, var):
            f.write("%.4f %.1f %.1f\n" % (a, b, c))
    # The fit: points strictly inside the limits, sigma = sqrt(variance),
    # float32 data as the program holds them.
    inside = (x > SYN_LO) & (x < SYN_HI)
    xf = x[inside].astype(np.float32).astype(float)
    yf = y[inside]
    sf = np.sqrt(var[inside])
    sf[sf == 0] = 1.0
    free = [k for k, c in enumerate(SYN_CODES) if c]

    def resid(p):
        v = np.array(SYN_START, float)
        v[free] = p
        return (yf - np.array([m.value(t, v, False) for t in xf])) / sf

    p0 = np.array(SYN_START, float)[free]
    r = optimize.least_squares(resid, p0, method="lm", xtol=1e-12, ftol=1e-12)
    jac = r.jac
    cov = np.linalg.inv(jac.T @ jac)
    sig = np.sqrt(np.diag(cov))
    chi2 = float(np.sum(r.fun ** 2) / (len(xf) - len(free)))
    with open(os.path.join(out, "fit.txt"), "w") as f:
        f.write("# points %d free %d chi2 %.6f status %d\n" % (len(xf), len(free), chi2, r.status))
        f.write("# index(1-based) start true fitted sigma\n")
        for k, idx in enumerate(free):
            f.write("%d %.6f %.6f %.6f %.6f\n" % (idx + 1, SYN_START[idx], SYN_TRUE[idx], r.x[k], sig[k]))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    shape_table(out)
    model_table(out)
    synthetic(out)


if __name__ == "__main__":
    main()
