#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference profiles of one reflection of a time-of-flight and of an
energy-dispersive pattern, from the peak parameters of the test job of
engine/tests/tof_eds_fixture.hpp (reflection 2 2 1 of its triclinic
metric, the job's instrument and phase values).

Time of flight (codes 9 and 10): position, rise alpha, decay beta, Gaussian
variance and Lorentzian FWHM from their closed forms; the Thompson-Cox-
Hastings FWHM H and mixing eta; the shape (1 - eta) G + eta L, where
G = back-to-back exponentials convolved with a Gaussian of variance
H^2 / (8 ln 2), through scipy.stats.exponnorm:
    G(x) = a/(a+b) exponnorm.pdf(x, 1/(s b), 0, s) + b/(a+b) exponnorm.pdf(-x, 1/(s a), 0, s),
and L = the same exponentials convolved numerically (scipy.integrate.quad)
with scipy.stats.cauchy of FWHM H.

Energy dispersive (codes 5 and 7): E = Zero + StE1/d + StE2/d^2, the widths
and the normalised pseudo-Voigt written out with numpy.

Each line: kind point yc (point 1-based, yc = Scale x intensity factor x
F^2 x shape). Run by hand:
    /usr/bin/python3 tools/engine/tof_eds_profile_reference.py > engine/tests/data/tof_eds_profile_reference.txt
"""
import math
import sys

import numpy as np
import scipy
from scipy import integrate, special, stats

METRIC = [0.11, 0.10, 0.095, 0.006, 0.004, 0.003]
H, K, L = 2, 2, 1
S2 = (METRIC[0] * H * H + METRIC[1] * K * K + METRIC[2] * L * L + METRIC[3] * K * L + METRIC[4] * H * L
      + METRIC[5] * H * K)
D = 1.0 / math.sqrt(S2)
SCALE, REFS3, F2 = 0.01, 2.0, 500.0
LN2 = math.log(2.0)


def tch(hg, hl):
    h = (hg ** 5 + 2.69269 * hg ** 4 * hl + 2.42843 * hg ** 3 * hl ** 2 + 4.47163 * hg ** 2 * hl ** 3
         + 0.07842 * hg * hl ** 4 + hl ** 5) ** 0.2
    q = hl / h
    return h, 1.36603 * q - 0.47719 * q * q + 0.11116 * q ** 3


def b2b_gauss(x, a, b, s):
    return (a / (a + b) * stats.exponnorm.pdf(x, 1.0 / (s * b), 0.0, s)
            + b / (a + b) * stats.exponnorm.pdf(-x, 1.0 / (s * a), 0.0, s))


def b2b_lorentz(x, a, b, fwhm):
    n = a * b / (a + b)
    c = stats.cauchy(scale=fwhm / 2.0)
    left = integrate.quad(lambda t: n * math.exp(a * t) * c.pdf(x - t), -np.inf, 0.0, epsabs=1e-14, limit=400)[0]
    right = integrate.quad(lambda t: n * math.exp(-b * t) * c.pdf(x - t), 0.0, np.inf, epsabs=1e-14, limit=400)[0]
    return left + right


def tof(npr, out):
    dtt1, dtt2, zero, zero_i = 10000.0, -4.0, 3.0, 1.5
    sig2, sig1, sig0, z1 = 20.0, 30.0, 8.0, 2.0
    gam2, gam1, gam0, lstr = 1.0, 2.0, 2.5, 0.5
    d = D
    if npr == 9:
        alfi, beti = 0.01, 0.005
        a = 0.02 + 0.08 / d + alfi
        b = 0.03 + 0.004 / d ** 4 + beti
        t = zero + zero_i + dtt1 * d + dtt2 * d * d
    else:
        zerot, dtt1t, dtt2t, xcross, width = 5.0, 9990.0, 3.0, 1.0, 5.0
        ne = 0.5 * special.erfc(width * (xcross - 1.0 / d))
        a = 1.0 / ((12.0 - 2.0 / d) * (1 - ne) + (8.0 + 2.0 * d) * ne)
        b = 1.0 / ((30.0 - 5.0 / d) * (1 - ne) + (25.0 + 5.0 * d) * ne)
        t = ne * (zero + dtt1 * d) + (1 - ne) * (zerot + dtt1t * d - dtt2t / d)
    var = sig0 + (sig1 + (sig2 + z1) * d * d) * d * d
    gam = gam0 + (gam1 + lstr) * d + gam2 * d * d
    hg = math.sqrt(8 * LN2 * var)
    h, eta = tch(hg, gam)
    s = h / math.sqrt(8 * LN2)
    for i in range(1, 401):
        x = 9000.0 + 5.0 * (i - 1) - t
        if abs(x) > 200.0:
            continue
        omega = (1 - eta) * b2b_gauss(x, a, b, s) + eta * b2b_lorentz(x, a, b, h)
        out.append(f"tof{npr} {i} {SCALE * REFS3 * F2 * omega:.10e}")


def eds(npr, out):
    ste1, ste2, zero = 40.0, 0.5, 0.05
    u, v, w, gausiz = 2.0e-5, 1.0e-3, 0.05, 0.004
    x_, y_, shape1 = (0.002 if npr == 7 else 0.004), 0.1, 0.4
    e0 = ste1 / D
    e = zero + e0 + ste2 / D ** 2
    hg = math.sqrt(w + gausiz + v * e0 + u * e0 * e0)
    if npr == 7:
        h, eta = tch(hg, x_ * e0 + y_)
    else:
        h, eta = hg, x_ * e0 + shape1
    for i in range(1, 401):
        x = 30.0 + 0.05 * (i - 1) - e
        if abs(x) > 4.0 * h:
            continue
        lor = 2.0 / (math.pi * h) / (1.0 + 4.0 * x * x / (h * h))
        gau = 2.0 / h * math.sqrt(LN2 / math.pi) * math.exp(-4.0 * LN2 * x * x / (h * h))
        omega = eta * lor + (1 - eta) * gau
        out.append(f"eds{npr} {i} {SCALE * REFS3 * F2 * omega:.10e}")


def main():
    out = [f"# {sys.argv[0]}: scipy {scipy.__version__}, numpy {np.__version__}",
           f"# reflection 2 2 1, d = {D:.8f}"]
    tof(9, out)
    tof(10, out)
    eds(5, out)
    eds(7, out)
    print("\n".join(out))


if __name__ == "__main__":
    main()
