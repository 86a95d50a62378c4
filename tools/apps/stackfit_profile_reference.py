#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Areas of the engine's peak-profile shapes by scipy's quad, for the
profile tests.

    /usr/bin/python3 tools/apps/stackfit_profile_reference.py           # writes the table
    /usr/bin/python3 tools/apps/stackfit_profile_reference.py --check   # compares with it

area NAME lo hi p1 [p2 ...]  quad_area
    the integral of the shape (double precision, written here from its
    definition) over [lo, hi], split at 0 where the one-sided shapes jump.
The whole-line areas (1, and 1/2 for the back-to-back exponentials) are
asserted before the table is written or compared.
Exit 1 on a difference, 77 (skipped) without numpy or scipy.
"""
import math
import os
import sys

try:
    import numpy as np
    import scipy
    from scipy.integrate import quad
except ImportError:
    np = None

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "stackfit", "engine",
                   "tests", "data", "profile_reference.txt")
LN2 = math.log(2.0)


def gauss(x, H):
    return 2 * math.sqrt(LN2 / math.pi) / H * math.exp(-4 * LN2 * x * x / (H * H))


def lorentz(x, H):
    return (2 / math.pi) / H / (1 + 4 * x * x / (H * H))


def tch(g, l):
    s = g**5 + 2.69269 * g**4 * l + 2.42843 * g**3 * l**2 + 4.47163 * g**2 * l**3 + 0.07842 * g * l**4 + l**5
    H = abs(s) ** 0.2
    q = l / H
    return H, max(1.36603 * q - 0.47719 * q * q + 0.11116 * q**3, 1e-6)


def b2b(x, a, b):
    n = 0.5 * a * b / (a + b)
    return n * math.exp(a * x) if x < 0 else n * math.exp(-b * x)


def ikeda(x, a, b, R):
    if x < 0:
        return 0.0
    d = a - b
    return 0.5 * a**3 * ((1 - R) * x * x * math.exp(-a * x) + (2 * R * b / d**3) *
                         (math.exp(-b * x) - math.exp(-a * x) * (1 + d * x + 0.5 * d * d * x * x)))


def split(x, H1, H2, e1, e2):
    H, e = (H1, e1) if x < 0 else (H2, e2)
    A = 0.25 * (H1 * ((math.pi - math.sqrt(math.pi / LN2)) * e1 + math.sqrt(math.pi / LN2)) +
                H2 * ((math.pi - math.sqrt(math.pi / LN2)) * e2 + math.sqrt(math.pi / LN2)))
    return ((1 - e) * math.exp(-4 * LN2 * x * x / (H * H)) + e / (1 + 4 * x * x / (H * H))) / A


def tch_pv(x, g, l):
    H, e = tch(g, l)
    return (1 - e) * gauss(x, H) + e * lorentz(x, H)


SHAPES = [
    ("B2B", b2b, (2.0, 3.0), -50.0, 50.0, 0.5),
    ("Exponential", lambda x, a: 0.0 if x < 0 else a * math.exp(-a * x), (1.5,), -50.0, 50.0, 1.0),
    ("Gaussian", gauss, (1.3,), -50.0, 50.0, 1.0),
    ("Hat", lambda x, H: 1 / H if -H / 2 <= x <= H / 2 else 0.0, (0.8,), -1.0, 1.0, 1.0),
    ("Ikeda_Carpenter", ikeda, (2.0, 0.5, 0.3), -50.0, 100.0, 1.0),
    ("Lorentzian", lorentz, (0.9,), -50.0, 50.0, 1.0),
    ("Pseudo_Voigt", lambda x, H, e: (1 - e) * gauss(x, H) + e * lorentz(x, H), (1.1, 0.4), -50.0, 50.0, 1.0),
    ("Split_Pseudo_Voigt", split, (0.7, 1.4, 0.3, 0.6), -50.0, 50.0, 1.0),
    ("TCH_Pseudo_Voigt", tch_pv, (0.8, 0.5), -50.0, 50.0, 1.0),
]


def integral(f, p, lo, hi):
    pts = [-p[0] / 2, p[0] / 2] if f is SHAPES[3][1] else None
    kw = dict(limit=400, epsabs=1e-13, epsrel=1e-13)
    left = quad(lambda x: f(x, *p), lo, 0.0, points=[v for v in pts if lo < v < 0] if pts else None, **kw)[0]
    right = quad(lambda x: f(x, *p), 0.0, hi, points=[v for v in pts if 0 < v < hi] if pts else None, **kw)[0]
    return left + right


def rows():
    out = []
    for name, f, p, lo, hi, whole in SHAPES:
        if name != "Hat":
            w = quad(lambda x: f(x, *p), -np.inf, 0.0, limit=400)[0] + quad(lambda x: f(x, *p), 0.0, np.inf, limit=400)[0]
            if abs(w - whole) > 1e-8:
                raise SystemExit(f"{name}: whole-line area {w!r}, not {whole}")
        out.append((name, lo, hi, p, integral(f, p, lo, hi)))
    return out


def main():
    if np is None:
        print("numpy or scipy is not available")
        return 77
    got = rows()
    if "--check" in sys.argv:
        with open(OUT) as f:
            stored = [l.split() for l in f if l.startswith("area ")]
        if len(stored) != len(got):
            print("profile_reference.txt has another number of rows")
            return 1
        for s, (name, lo, hi, p, a) in zip(stored, got):
            if s[1] != name or abs(float(s[-1]) - a) > 1e-12:
                print(f"profile_reference.txt differs for {name}: {s[-1]} against {a!r}")
                return 1
        return 0
    lines = [f"# Profile areas by scipy {scipy.__version__} quad (numpy {np.__version__}):",
             "#   /usr/bin/python3 tools/apps/stackfit_profile_reference.py",
             "# area NAME lo hi parameters... integral"]
    for name, lo, hi, p, a in got:
        lines.append(f"area {name} {lo!r} {hi!r} " + " ".join(repr(v) for v in p) + f" {a!r}")
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
