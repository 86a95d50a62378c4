#!/usr/bin/python3
# Reference values of the reliability factors of a simulated pattern: numpy
# sums over the non-excluded points and over the points with Bragg
# contributions, statsmodels' Durbin-Watson statistic of the weighted
# residuals, and an independent walk for the correlated-residual factor.
# Writes engine/tests/data/reliability/pattern.txt:
#   /usr/bin/python3 tools/engine/reliability_reference.py > engine/tests/data/reliability/pattern.txt
import numpy as np
import statsmodels
from statsmodels.stats.stattools import durbin_watson

rng = np.random.default_rng(20261228)
n = 500
x1, step = 10.0, 0.02
x = (x1 + step * np.arange(n)).astype(np.float32)
yb = (100.0 + 0.1 * np.arange(n)).astype(np.float32)
yp = np.zeros(n)
for c, h, a in [(12.5, 0.08, 900.0), (14.2, 0.1, 400.0), (16.0, 0.09, 1500.0), (17.3, 0.12, 250.0), (19.0, 0.1, 700.0)]:
    yp += a * np.exp(-4 * np.log(2) * ((x - c) / h) ** 2)
yp = yp.astype(np.float32)
bragg = yp > 0.5
yc_true = yb + yp
yo = rng.poisson(yc_true * 1.02).astype(np.float32)
var = np.maximum(yo, 1.0).astype(np.float32)
excl = [(11.0, 11.5), (19.95, 20.5)]
P, NPATT, NCY = 7, 1, 3

idx = np.arange(1, n + 1)
keep = np.ones(n, bool)
for xl, xh in excl:
    il = int((np.float32(xl) - x[0]) / np.float32(step) + 1.5)
    ih = int((np.float32(xh) - x[0]) / np.float32(step) + 1.5)
    keep &= ~((idx >= il) & (idx <= ih))

yo_d, var_d, yb_d, yp_d = (v.astype(np.float64) for v in (yo, var, yb, yp))
yc = yb_d + yp_d
w = 1.0 / var_d
d = yo_d - yc
r = d / np.sqrt(var_d)
yn = yo_d - yb_d

def sums(m):
    dev = np.where((np.abs(yc) > 1e-10) & (np.abs(yo_d) > 1e-10), yo_d * np.log(np.abs(yo_d / yc)) - d, 0.0)
    return dict(S1=np.abs(d[m]).sum(), S2=yo_d[m].sum(), S3=yc[m].sum(), S4=(w * yo_d ** 2)[m].sum(),
                S5=(w * d ** 2)[m].sum(), S6=yn[m].sum(), S7=(w * yn ** 2)[m].sum(), Dev=2 * dev[m].sum(),
                R6=(1.0 / yc[m]).sum() / 6.0, DW=durbin_watson(r[m]), N=int(m.sum()))

out = []
Pp = P // NPATT
for name, m in (("A", keep), ("B", keep & bragg)):
    s = sums(m)
    nu = abs(s["N"] - Pp)
    Rp = 100 * s["S1"] / s["S2"]; Rwp = 100 * np.sqrt(s["S5"] / s["S4"])
    Rexp = 100 * np.sqrt(nu / s["S4"]); chi2 = (Rwp / Rexp) ** 2
    cRp = 100 * s["S1"] / s["S6"]; cRwp = 100 * np.sqrt(s["S5"] / s["S7"]); cRexp = 100 * np.sqrt(nu / s["S7"])
    Q = 2 * ((s["N"] - 1) / nu - 3.0902 / np.sqrt(s["N"] + 2))
    vals = [s["S1"], s["S2"], s["S3"], s["S4"], s["S5"], s["S6"], s["S7"], Rp, Rwp, cRp, cRwp, nu, Rexp, chi2,
            cRexp, (cRwp / cRexp) ** 2, s["Dev"], s["R6"], s["Dev"] / (s["R6"] + nu), s["DW"], Q,
            (chi2 - 1) * np.sqrt(nu / 2)]
    out.append((name, s["N"], vals))

# Correlated residuals: points 2..n with Bragg contributions, not excluded.
E = H = 0.0; J = False; dp = 0.0; vp = 1.0
for i in range(1, n):
    if not (keep[i] and bragg[i]):
        continue
    di = d[i]
    if dp * di > 0:
        if not J:
            E += H * H; H = 0.0; J = True
        a = dp * dp / vp
        g = np.sqrt(6.2831855 * (di * di / var_d[i] + a)); g = g / (2 + g)
        H += np.sqrt(a) * g; E += a * (1 - g * g)
    else:
        E += H * H; H = abs(dp) / np.sqrt(vp); J = False
    dp = di; vp = var_d[i]
scor = np.sqrt((E + H * H) / sums(keep & bragg)["S5"])

print(f"# reliability factors of a simulated pattern; numpy {np.__version__}, statsmodels {statsmodels.__version__}")
print("# /usr/bin/python3 tools/engine/reliability_reference.py > engine/tests/data/reliability/pattern.txt")
print(f"points {n} x1 {x1} step {step} P {P} NCY {NCY}")
print(f"excluded {len(excl)} " + " ".join(f"{a} {b}" for a, b in excl))
for name, N, vals in out:
    print(f"set {name} {N} " + " ".join(f"{v:.12g}" for v in vals))
print(f"scor {scor:.12g}")
for i in range(n):
    print(f"{x[i]:.9g} {yo[i]:.9g} {var[i]:.9g} {yb[i]:.9g} {yp[i]:.9g} {int(bragg[i])}")
