#!/usr/bin/python3
# Reference numbers of the plotter's constant-wavelength peak fit.
#
#   /usr/bin/python3 tools/apps/tracewell_cwfit_reference.py split
#     The TCH width split: for (HG, HL) the total width H and mixing eta of
#     the Thompson-Cox-Hastings formulas, and the (HG, HL) that
#     scipy.optimize.brentq recovers from (H, eta) on the two residuals.
#
#   /usr/bin/python3 tools/apps/tracewell_cwfit_reference.py fit
#     The synthetic Cu K-alpha1/K-alpha2 pattern (written to
#     apps/tracewell/tests/data/peakfit/cu_20peaks.xy) and its fit by
#     scipy.optimize.least_squares(method="lm") on a numpy copy of the model
#     (symmetric pseudo-Voigt, Caglioti width, linear background between two
#     points), printed for the test.
#
#   /work/wtbuild.sh release tracewell_cwfit_bench
#   /usr/bin/python3 tools/apps/tracewell_cwfit_reference.py bench \
#       build/release/apps/tracewell/tests/tracewell_cwfit_bench
#     The same fit timed: least_squares on the fixture (best and median of
#     7), then the plotter's whole fit run on the same file; both and the
#     ratio printed.
import subprocess
import sys
import time

import numpy as np
from scipy.optimize import brentq, least_squares

A = [2.69269, 2.42843, 4.47163, 0.07842]


def tch(hg, hl):
    h = (hg**5 + A[0] * hg**4 * hl + A[1] * hg**3 * hl**2 + A[2] * hg**2 * hl**3 + A[3] * hg * hl**4 + hl**5) ** 0.2
    q = hl / h
    return h, 1.36603 * q - 0.47719 * q**2 + 0.11116 * q**3


def split():
    for hg, hl in [(0.1, 0.05), (0.2, 0.2), (0.05, 0.3)]:
        h, eta = tch(hg, hl)
        q = brentq(lambda q: eta - ((0.11116 * q - 0.47719) * q + 1.36603) * q, 0.0, 1.0, xtol=1e-14)
        hl2 = h * q
        hg2 = brentq(lambda g: h - tch(g, hl2)[0], 0.0, h, xtol=1e-14)
        print(f"{{{h:.9f}f, {eta:.9f}f, {hg2:.9f}, {hl2:.9f}}},  // (HG, HL) = ({hg}, {hl})")


L1, L2, RATIO = 1.540560, 1.544390, 0.5
X_INI, X_FIN = 19.985, 79.985
POS = [21.3, 24.7, 27.1, 29.9, 32.4, 35.6, 38.2, 40.9, 43.5, 46.0,
       48.8, 51.7, 54.3, 57.2, 60.1, 63.4, 66.6, 69.8, 73.1, 76.9]
INT = [12.0, 30.0, 18.0, 45.0, 9.0, 25.0, 60.0, 15.0, 35.0, 20.0,
       11.0, 40.0, 16.0, 28.0, 8.0, 33.0, 14.0, 22.0, 10.0, 19.0]
# U, V, W, Eta0, X; the two background values; Z = 0, no asymmetry.
TRUE_GLOBAL = [0.004, -0.002, 0.003, 0.4, 0.002]
TRUE_BG = [50.0, 40.0]


def pv(x, p, h, eta):
    d = x - p
    g = np.where(np.abs(d) / h > 6.0, 0.0, 0.93943727 * np.exp(-(1.6651093 * d / h) ** 2) / h)
    lor = 0.63661975 * h / (4.0 * d * d + h * h)
    return (1.0 - eta) * g + eta * lor


def model(x, u, v, w, eta0, xx, b1, b2, pos, inten):
    y = b1 + (b2 - b1) * (x - X_INI) / (X_FIN - X_INI)
    for p, i in zip(pos, inten):
        th = np.radians(p / 2.0)
        h = np.sqrt((u * np.tan(th) + v) * np.tan(th) + w)
        eta = max(1e-6, xx * p + eta0)
        win = np.abs(2.0 * (x - p) / h) < 80.0
        y = y + np.where(win, i / (1 + RATIO) * pv(x, p, h, eta), 0.0)
        th2 = np.arcsin(np.sin(th) * L2 / L1)
        p2 = np.degrees(2.0 * th2)
        h2 = np.sqrt((u * np.tan(th2) + v) * np.tan(th2) + w)
        eta2 = xx * p2 + eta0
        win2 = np.abs(2.0 * (x - p2) / h2) <= 80.0
        y = y + np.where(win2, i * RATIO / (1 + RATIO) * pv(x, p2, h2, eta2), 0.0)
    return y


def unpack(q):
    return list(q[:7]) + [q[7::2], q[8::2]]


def fit():
    x = 20.0 + 0.03 * np.arange(2000)
    truth = model(x, *TRUE_GLOBAL, *TRUE_BG, POS, INT)
    rng = np.random.default_rng(20261229)
    y = np.maximum(np.round(truth + np.sqrt(truth) * rng.standard_normal(x.size), 1), 1.0)
    var = y.copy()
    with open("apps/tracewell/tests/data/peakfit/cu_20peaks.xy", "w") as f:
        f.write("# x  counts  variance: Cu K-alpha1/K-alpha2, 20 peaks, written by "
                "tools/apps/tracewell_cwfit_reference.py fit\n")
        for a, b, c in zip(x, y, var):
            f.write(f"{a:.2f} {b:.1f} {c:.1f}\n")
    sig = np.sqrt(var)
    start = [0.006, -0.001, 0.002, 0.5, 0.0, 45.0, 45.0]
    for p, i in zip(POS, INT):
        start += [p + 0.01, 1.2 * i]
    start = np.array(start)
    res = least_squares(lambda q: (y - model(x, *unpack(q))) / sig, start, method="lm", xtol=1e-12, ftol=1e-12)
    j = res.jac
    chi2 = np.sum(res.fun**2) / (x.size - start.size)
    cov = np.linalg.inv(j.T @ j) * chi2
    print(f"// chi2 = {chi2:.6f}")
    print("// {start, fitted, sigma} per free parameter: U, V, W, Eta0, X, b1, b2, (pos, int) x 20")
    for a, b, c in zip(start, res.x, np.sqrt(np.diag(cov))):
        print(f"{{{a:.6g}f, {b:.8g}, {c:.4g}}},")


def bench():
    exe = sys.argv[2]
    fixture = "apps/tracewell/tests/data/peakfit/cu_20peaks.xy"
    x, y, var = np.loadtxt(fixture).T
    sig = np.sqrt(var)
    start = [0.006, -0.001, 0.002, 0.5, 0.0, 45.0, 45.0]
    for p, i in zip(POS, INT):
        start += [p + 0.01, 1.2 * i]
    times = []
    for _ in range(7):
        t0 = time.perf_counter()
        least_squares(lambda q: (y - model(x, *unpack(q))) / sig, np.array(start), method="lm")
        times.append(time.perf_counter() - t0)
    times.sort()
    out = subprocess.run([exe, fixture, "7"], check=True, capture_output=True, text=True).stdout.split()
    best = float(out[1])
    print(f"scipy least_squares(lm): best {times[0]:.4f} s, median {times[3]:.4f} s")
    print(f"tracewell Run_Fit_CW:    best {best:.4f} s, median {float(out[3]):.4f} s, chi2 {out[5]}")
    print(f"ratio (scipy / tracewell, best): {times[0] / best:.2f}")


if __name__ == "__main__":
    {"split": split, "fit": fit, "bench": bench}.get(sys.argv[1] if len(sys.argv) > 1 else "split", split)()
