#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of the Laue routines, computed with numpy.

Writes engine/tests/data/laue/reference.txt:
  histogram: seeded uniform wavelengths and their 100 counts from
    numpy.histogram over the edges (-inf, G(2), ..., G(100), +inf), G(i) =
    lmin + (i - 1)(lmax - lmin)/99 (wavelengths closer than 1e-4 to an edge
    are dropped, so that the open or closed end of a bin does not matter);
  chebyshev: T_1..T_8(x) from numpy.polynomial.chebyshev.chebval, |x| > 1
    included, and the flux exp(-sum c_i (T_i(x) - T_i(x0))) of a wavelength
    with Lambda_min, Lambda_max and Lambda_norm.

Run: /usr/bin/python3 tools/engine/laue/laue_reference.py > engine/tests/data/laue/reference.txt
"""
import numpy as np
from numpy.polynomial import chebyshev as C


def main():
    rng = np.random.default_rng(20261228)
    print("# Laue reference values, numpy %s: /usr/bin/python3 tools/engine/laue/laue_reference.py > engine/tests/data/laue/reference.txt" % np.__version__)
    cases = [(0.5, 2.48, 400), (0.8, 3.2, 250), (1.0, 1.05, 120)]
    print("histograms %d" % len(cases))
    for lmin, lmax, count in cases:
        grid = lmin + np.arange(100) * (lmax - lmin) / 99.0
        lam = rng.uniform(lmin - 0.1 * (lmax - lmin), lmax + 0.1 * (lmax - lmin), count)
        lam = np.array([x for x in lam if np.min(np.abs(grid - x)) > 1e-4])
        edges = np.concatenate(([-np.inf], grid[1:], [np.inf]))
        h, _ = np.histogram(lam, bins=edges)
        assert len(h) == 100 and h.sum() == len(lam)
        print("%.6f %.6f %d" % (lmin, lmax, len(lam)))
        print(" ".join("%.7f" % x for x in lam))
        print(" ".join("%d" % x for x in h))
    xs = [-1.7, -1.0, -0.999, -0.3, 0.0, 0.42, 0.99, 1.0, 1.0001, 1.35, 2.6]
    print("chebyshev %d" % len(xs))
    for x in xs:
        t = [C.chebval(x, [0.0] * i + [1.0]) for i in range(1, 9)]
        print("%.6f " % x + " ".join("%.10e" % v for v in t))
    flux = [
        (0.6, 3.0, 1.2, 1.0, [0.5]),
        (0.6, 3.0, 1.2, 1.2, [0.5, -0.2, 0.1]),
        (0.6, 3.0, 1.8, 3.4, [0.3, 0.05, -0.02, 0.01]),
        (0.6, 3.0, 1.8, 0.35, [0.3, 0.05, -0.02, 0.01, 0.004, -0.003]),
        (0.5, 2.5, 1.5, 2.2, [-0.4, 0.2]),
    ]
    print("flux %d" % len(flux))
    for lmin, lmax, lnorm, lam, c in flux:
        var = lambda l: 2.0 * (l - 0.5 * (lmin + lmax)) / (lmax - lmin)
        x, x0 = var(lam), var(lnorm)
        cc = [0.0] + list(c)
        S = C.chebval(x, cc) - C.chebval(x0, cc)
        t = [C.chebval(x, [0.0] * i + [1.0]) - C.chebval(x0, [0.0] * i + [1.0]) for i in range(1, len(c) + 1)]
        print("%.6f %.6f %.6f %.6f %d " % (lmin, lmax, lnorm, lam, len(c)) + " ".join("%.6f" % v for v in c) +
              " | %.10e %.10e " % (S, np.exp(-S)) + " ".join("%.10e" % v for v in t))


main()
