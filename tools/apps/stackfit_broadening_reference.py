#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Instrumental broadening of synthetic powder spectra, computed independently
of the engine with numpy in float64, for the engine's broadening tests.

    /usr/bin/python3 tools/apps/stackfit_broadening_reference.py           # writes the table
    /usr/bin/python3 tools/apps/stackfit_broadening_reference.py --check   # compares with it

Every case is written in full to the table, so the test builds the same
spectrum and settings in code. The raw spectrum of n points is integral:
    raw(p) = 1 + (p mod 7), plus 1000 at p = n//4, 5000 at n//2, 2000 at 3n//4
(1-based p). Point p stands for 2-theta = th2_min + 2 (p - 1) d_theta, with
d_theta = 0.5 step deg_to_rad (half the 2-theta step, radians) and
Delta = step (degrees). Values the engine holds in single precision (x, Dg,
Dl) are rounded to float32 first; all arithmetic here is float64.

  Thompson-Cox-Hastings: Gamma = (g^5 + 2.69269 g^4 l + 2.42843 g^3 l^2
      + 4.47163 g^2 l^3 + 0.07842 g l^4 + l^5)^(1/5),
      q = l / Gamma, eta = max(1.36603 q - 0.47719 q^2 + 0.11116 q^3, 1e-6).
  Pseudo-Voigt (kinds 3-5): source point i (i0 <= i <= n) at
      theta = i d_theta + th2_min / 2, t = tan(theta), c = cos(theta):
      Gamma_l = t x + (2 lambda / pi) (180 / pi) / (c Dl),
      Gamma_g^2 = (u t + v) t + w + 4 ln2 lambda^2 (180/pi)^2 / (pi Dg^2 c^2);
      the unit-area pseudo-Voigt of full width Gamma and mixing eta,
      PV(x) = (1 - eta) sqrt(4 ln2 / pi) / Gamma exp(-4 ln2 x^2 / Gamma^2)
              + eta (2 / (pi Gamma)) / (1 + 4 x^2 / Gamma^2),
      spreads raw(i) Delta PV(x) to every target j (i0 <= j <= n) at
      x = (j - i) Delta, plus ratio times the same at x - delta for a second
      wavelength, delta = 2 (180/pi) |lambda2 - lambda| t / lambda degrees.
      eta_last is eta of point n.
  Constant Gaussian (kind 1): sigma = FWHM / (2 sqrt(2 ln 2)); target and
      source points i0+1 .. n; weight Delta / (sqrt(2 pi) sigma)
      exp(-(m Delta)^2 / (2 sigma^2)) for |m| <= min(nint(40 sigma/Delta), n).
  Constant Lorentzian (kind 2): the same points, weight
      Delta (2 / (pi FWHM)) / (1 + (2 m Delta / FWHM)^2), every offset.
  i0 = int(cut_steps / 2) + 1 for a cut-off angle of cut_steps theta steps.
Exit 1 on a difference beyond 1e-12 relative, 77 (skipped) without numpy.
"""
import math
import os
import sys

try:
    import numpy as np
except ImportError:
    np = None

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "stackfit", "engine",
                   "tests", "data", "broadening_reference.txt")

DEG = 0.017453292519943295
RAD = 57.29577951308232


def raw_spectrum(n):
    p = np.arange(1, n + 1)
    raw = 1.0 + (p % 7)
    for (at, height) in ((n // 4, 1000.0), (n // 2, 5000.0), (3 * n // 4, 2000.0)):
        raw[at - 1] += height
    return raw


def tch(g, l):
    gamma = (g ** 5 + 2.69269 * g ** 4 * l + 2.42843 * g ** 3 * l ** 2 + 4.47163 * g ** 2 * l ** 3
             + 0.07842 * g * l ** 4 + l ** 5) ** 0.2
    q = l / gamma
    eta = np.maximum(1.36603 * q - 0.47719 * q ** 2 + 0.11116 * q ** 3, 1e-6)
    return gamma, eta


def f32(x):
    return float(np.float32(x))


def pseudo_voigt_case(c):
    n, step = c["n"], c["step"]
    d_theta = 0.5 * step * DEG
    th2_min = c["th2_min"] * DEG
    i0 = c["cut_steps"] // 2 + 1
    raw = raw_spectrum(n)
    x, Dg, Dl = f32(c["x"]), f32(c["Dg"]), f32(c["Dl"])
    lam, lam2 = c["lambda"], c["lambda2"]
    i = np.arange(i0, n + 1, dtype=float)
    theta = i * d_theta + 0.5 * th2_min
    t, co = np.tan(theta), np.cos(theta)
    gl = t * x + (2 * lam / math.pi) * RAD / (co * Dl)
    gg = np.sqrt((c["u"] * t + c["v"]) * t + c["w"] + 4 * math.log(2) * lam ** 2 * RAD ** 2 / (math.pi * Dg ** 2 * co ** 2))
    gamma, eta = tch(gg, gl)
    j = np.arange(i0, n + 1, dtype=float)
    X = (j[None, :] - i[:, None]) * step      # [source, target], degrees

    def profile(xx):
        G = gamma[:, None]
        e = eta[:, None]
        return ((1 - e) * math.sqrt(4 * math.log(2) / math.pi) / G * np.exp(-4 * math.log(2) * xx ** 2 / G ** 2)
                + e * (2 / (math.pi * G)) / (1 + 4 * xx ** 2 / G ** 2))

    weights = profile(X)
    if lam2 != 0:
        delta = 2 * RAD * abs(lam2 - lam) * t / lam
        weights = weights + c["ratio"] * profile(X - delta[:, None])
    out = np.zeros(n)
    out[i0 - 1:] = step * (raw[i0 - 1:] @ weights)
    return out, float(eta[-1])


def constant_case(c):
    n, step = c["n"], c["step"]
    i0 = c["cut_steps"] // 2 + 1
    raw = raw_spectrum(n)
    src = np.zeros(n)
    src[i0:] = raw[i0:]                        # points i0+1 .. n contribute
    p = np.arange(1, n + 1)
    m = p[None, :] - p[:, None]                 # [source, target] offsets
    fwhm = c["FWHM"]
    if c["kind"] == 1:
        sigma = fwhm / (2 * math.sqrt(2 * math.log(2)))
        reach = min(math.floor(40 * sigma / step + 0.5), n)
        w = step / (math.sqrt(2 * math.pi) * sigma) * np.exp(-(m * step) ** 2 / (2 * sigma ** 2))
        w[np.abs(m) > reach] = 0
    else:
        w = step * (2 / (math.pi * fwhm)) / (1 + (2 * m * step / fwhm) ** 2)
    out = src @ w
    out[:i0] = 0                                # points 1 .. i0 receive nothing
    return out


CASES = [
    # name, kind, n, th2_min (deg), step (deg), lambda, lambda2, ratio, u, v, w, x, Dg, Dl, FWHM, cut_steps
    dict(name="pv_single", kind=3, n=301, th2_min=5.0, step=0.05, **{"lambda": 1.5406}, lambda2=0.0, ratio=0.0,
         u=0.01, v=-0.005, w=0.004, x=0.02, Dg=300.0, Dl=500.0, FWHM=0.0, cut_steps=0),
    dict(name="pv_two_lines", kind=3, n=301, th2_min=20.0, step=0.02, **{"lambda": 1.5406}, lambda2=1.5444,
         ratio=0.5, u=0.004, v=-0.002, w=0.003, x=0.01, Dg=800.0, Dl=1000.0, FWHM=0.0, cut_steps=0),
    dict(name="pv_shorter_second_cut", kind=3, n=301, th2_min=0.0, step=0.04, **{"lambda": 1.5406},
         lambda2=1.5368, ratio=0.3, u=0.02, v=-0.01, w=0.01, x=0.03, Dg=400.0, Dl=600.0, FWHM=0.0,
         cut_steps=41),
    dict(name="pv_pure_size", kind=3, n=301, th2_min=10.0, step=0.05, **{"lambda": 1.5406}, lambda2=0.0,
         ratio=0.0, u=0.0, v=0.0, w=0.0, x=0.0, Dg=150.0, Dl=250.0, FWHM=0.0, cut_steps=0),
    dict(name="pv_gaussian_kind4", kind=4, n=301, th2_min=30.0, step=0.03, **{"lambda": 0.7093}, lambda2=0.0,
         ratio=0.0, u=0.006, v=-0.003, w=0.005, x=0.0, Dg=500.0, Dl=100000.0, FWHM=0.0, cut_steps=0),
    dict(name="gaussn_cut", kind=1, n=301, th2_min=0.0, step=0.02, **{"lambda": 1.5406}, lambda2=0.0, ratio=0.0,
         u=0.0, v=0.0, w=0.0, x=0.0, Dg=0.0, Dl=0.0, FWHM=0.2, cut_steps=21),
    dict(name="gaussn_wide", kind=1, n=101, th2_min=10.0, step=0.02, **{"lambda": 1.5406}, lambda2=0.0,
         ratio=0.0, u=0.0, v=0.0, w=0.0, x=0.0, Dg=0.0, Dl=0.0, FWHM=1.0, cut_steps=0),
    dict(name="lornzn_cut", kind=2, n=301, th2_min=0.0, step=0.02, **{"lambda": 1.5406}, lambda2=0.0, ratio=0.0,
         u=0.0, v=0.0, w=0.0, x=0.0, Dg=0.0, Dl=0.0, FWHM=0.15, cut_steps=13),
]

FIELDS = ["kind", "n", "th2_min", "step", "lambda", "lambda2", "ratio", "u", "v", "w", "x", "Dg", "Dl", "FWHM",
          "cut_steps"]

TCH_PAIRS = [(0.1, 0.05), (0.05, 0.1), (0.3, 0.0), (0.0, 0.2), (1.0, 1.0), (0.02, 0.5), (0.5, 0.02),
             (0.123, 0.0456)]


def table():
    lines = ["# Broadened synthetic spectra by numpy " + np.__version__ + " in float64 (see the script's doc string):",
             "#   /usr/bin/python3 tools/apps/stackfit_broadening_reference.py",
             "# tch gamma_g gamma_l Gamma eta",
             "# case name " + " ".join(FIELDS) + " | point p value | eta_last value | end"]
    for (g, l) in TCH_PAIRS:
        gg, ll = f32(g), f32(l)
        G, e = tch(np.float64(gg), np.float64(ll))
        lines.append(f"tch {gg!r} {ll!r} {float(G)!r} {float(e)!r}")
    for c in CASES:
        lines.append("case " + c["name"] + " " + " ".join(repr(c[f]) for f in FIELDS))
        if c["kind"] in (3, 4, 5):
            out, eta_last = pseudo_voigt_case(c)
        else:
            out, eta_last = constant_case(c), None
        for p, v in enumerate(out, start=1):
            lines.append(f"point {p} {float(v)!r}")
        if eta_last is not None:
            lines.append(f"eta_last {eta_last!r}")
        lines.append("end")
    return "\n".join(lines) + "\n"


def numbers(text):
    out = []
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        for word in line.split():
            try:
                out.append(float(word))
            except ValueError:
                out.append(word)
    return out


def main():
    if np is None:
        print("numpy is not available")
        return 77
    text = table()
    if "--check" in sys.argv:
        with open(OUT) as f:
            old = numbers(f.read())
        new = numbers(text)
        if len(old) != len(new):
            print("broadening_reference.txt has a different layout from what numpy gives")
            return 1
        for a, b in zip(old, new):
            if isinstance(a, float) and isinstance(b, float):
                if abs(a - b) > 1e-12 * max(abs(a), abs(b), 1e-300):
                    print(f"broadening_reference.txt differs from what numpy gives: {a!r} against {b!r}")
                    return 1
            elif a != b:
                print(f"broadening_reference.txt differs from what numpy gives: {a!r} against {b!r}")
                return 1
        return 0
    with open(OUT, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
