#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The derivative of the Pearson VII normalisation with respect to its
exponent m, from scipy's digamma, for the peak-shape tests.

The unit-area Pearson VII of FWHM H is C (1 + 4 (2^(1/m) - 1) x)^(-m) / H with
    C = 2 w R / sqrt(pi),  R = Gamma(m) / Gamma(m - 1/2),  w = sqrt(2^(1/m) - 1),
so that
    d ln C / dm = psi(m) - psi(m - 1/2) - ln 2 2^(1/m) / (2 w^2 m^2)
(psi the digamma function, scipy.special.digamma; w^2 through numpy.expm1).
Rows: m, R (scipy.special.gamma ratio through gammaln), psi(m) - psi(m - 1/2),
d ln C / dm; m over [0.6, 50]: every 0.01 up to 2 (the table's interval and
its first recurrences), then a geometric sweep to 50, and 4.71.

Run by hand (deterministic):
    /usr/bin/python3 tools/engine/pearson_vii_reference.py > engine/tests/data/pearson_vii_reference.txt
"""
import math

import numpy as np
import scipy
from scipy import special


def main():
    ms = [round(0.6 + 0.01 * k, 2) for k in range(141)]
    ms += [float("%.4f" % v) for v in np.geomspace(2.05, 50.0, 60)]
    ms.append(4.71)
    ms = sorted(set(ms))
    print("# The Pearson VII normalisation's derivative with respect to m, by scipy %s (numpy %s)" %
          (scipy.__version__, np.__version__))
    print("# made by /usr/bin/python3 tools/engine/pearson_vii_reference.py > engine/tests/data/pearson_vii_reference.txt")
    print("# m R=Gamma(m)/Gamma(m-1/2) psi(m)-psi(m-1/2) dlnC/dm")
    for m in ms:
        r = math.exp(special.gammaln(m) - special.gammaln(m - 0.5))
        dpsi = special.digamma(m) - special.digamma(m - 0.5)
        w2 = np.expm1(math.log(2.0) / m)
        v = 1.0 + w2
        dln = dpsi - math.log(2.0) * v / (2.0 * w2 * m * m)
        print("%.4f %.12e %.12e %.12e" % (m, r, dpsi, dln))


if __name__ == "__main__":
    main()
