#!/usr/bin/python3
# Reference values of the integrated-intensity routines, computed with numpy
# in double precision from the published forms (independent of the engine):
#  - extinction factors of the Shelx-like isotropic and anisotropic models and
#    of the Becker-Coppens Gaussian and Lorentzian models, with the
#    derivatives dy/dp * F / y by central differences of y;
#  - the agreement factors RF2, RF2w, RF and the reduced chi-square of a
#    small observation list.
# Usage: tools/engine/intensity_reference.py > engine/tests/data/intensities/reference.txt
import sys
import numpy as np


def y_shelx_iso(F, s, lam, x):
    sn = np.sqrt(s) * lam
    E = 0.001 * lam**3 * F / np.sin(2.0 * np.arcsin(sn))
    return (1.0 + x * E) ** -0.5


def y_shelx_aniso(F, s, lam, hkl, par, jtyp):
    h, k, l = hkl
    sn = np.sqrt(s) * lam
    c = 1e-6 if jtyp in (0, 2) else 0.001
    A = c * lam**3 * F / np.sin(2.0 * np.arcsin(sn)) / (4.0 * s)
    Q = par[0]*h*h + par[1]*k*k + par[2]*l*l + par[3]*h*k + par[4]*h*l + par[5]*k*l
    return (1.0 + A * Q) ** -0.5


def y_becker_coppens(model, F, s, lam, g, r, R1, Ac, Bc, jtyp):
    sn = np.sqrt(s) * lam
    o = (lam / sn) ** 2 if jtyp == -1 else lam / np.sin(2.0 * np.arcsin(sn))
    N = 1.5 * g / o
    L = 1.5 * r
    phi = (1.0 + N * N / (2.0 * r * r)) ** -0.5 if model == 2 else 1.0 / (1.0 + N / L)
    x = R1 * F / 1.5 * N * phi
    V = 1.0 + Bc * x
    return np.sqrt(1.0 / (1.0 + 2.0 * x + Ac * x * x / V))


def y_of(case, par):
    model, jtyp, F, hkl, s, lam, _, rf = case
    if model == 1:
        return y_shelx_iso(F, s, lam, par[0])
    if model == 4:
        return y_shelx_aniso(F, s, lam, hkl, par, jtyp)
    return y_becker_coppens(model, F, s, lam, par[0], par[1], rf[0], rf[1], rf[2], jtyp)


# model, jtyp, F, hkl, s, lambda, par(13..18), refs(1..3)
cases = [
    (1, 0, 850.0, (2, 1, 3), 0.09, 0.84, (0.25, 0, 0, 0, 0, 0), (1, 0, 0)),
    (1, 0, 4200.0, (1, 0, 0), 0.02, 1.54, (0.0, 0, 0, 0, 0, 0), (1, 0, 0)),
    (4, 2, 3100.0, (2, -1, 3), 0.12, 0.84, (40.0, 25.0, 30.0, 5.0, -4.0, 3.0), (1, 0, 0)),
    (4, 1, 3100.0, (2, -1, 3), 0.12, 0.84, (0.04, 0.025, 0.03, 0.005, -0.004, 0.003), (1, 0, 0)),
    (2, 0, 2500.0, (1, 2, 2), 0.08, 1.2, (0.6, 0.9, 0, 0, 0, 0), (0.02, 0.58, 0.48)),
    (3, 0, 2500.0, (1, 2, 2), 0.08, 1.2, (0.6, 0.9, 0, 0, 0, 0), (0.02, 0.025, -0.29)),
    (2, -1, 1800.0, (3, 0, 1), 0.15, 0.9, (1.1, 2.0, 0, 0, 0, 0), (0.015, 0.2, 0.1)),
]
nslots = {1: 1, 4: 6, 2: 2, 3: 2}
print("# Extinction factors y and dy/dp*F/y (central differences, numpy %s)" % np.__version__)
print("# command: tools/engine/intensity_reference.py")
print("# model jtyp F h k l s lambda p13..p18 R1 A B | y d13..d18")
print("extinction %d" % len(cases))
for case in cases:
    model, jtyp, F, hkl, s, lam, par, rf = case
    p = np.array(par, dtype=float)
    y = y_of(case, p)
    d = np.zeros(6)
    for j in range(nslots[model]):
        step = 1e-6 * max(abs(p[j]), 1e-3)
        up = p.copy(); up[j] += step
        dn = p.copy(); dn[j] -= step
        d[j] = (y_of(case, up) - y_of(case, dn)) / (2 * step) * F / y
    print(model, jtyp, F, *hkl, s, lam, *p, *rf, "|", "%.9g" % y, *["%.9g" % v for v in d])

# Agreement factors: Fobs, sigma, Fcalc, ivk (0 fundamental), sin(theta)/lambda
rng = np.random.default_rng(7)
n = 9
fcalc = rng.uniform(50, 900, n)
sig = rng.uniform(3, 25, n)
fobs = fcalc + rng.normal(0, 1, n) * sig
ivk = np.array([0, 1, 0, 0, 1, 0, 1, 0, 0])
stl = rng.uniform(0.1, 0.6, n)
nparam = 3
d2 = np.abs(fobs - fcalc)
dF = np.abs(np.sqrt(fobs) - np.sqrt(fcalc))
w = 1.0 / sig**2
RF2 = 100 * d2.sum() / fobs.sum()
RF = 100 * dF.sum() / np.sqrt(fobs).sum()
RF2w = 100 * np.sqrt((w * (fobs - fcalc) ** 2).sum() / (w * fobs**2).sum())
chi2 = (w * (fobs - fcalc) ** 2).sum() / (n - nparam)
sat = ivk != 0
RF2_sat = 100 * d2[sat].sum() / fobs[sat].sum()
RF_sat = 100 * dF[sat].sum() / np.sqrt(fobs[sat]).sum()
print("# Agreement: Fobs sigma Fcalc ivk stl; then RF2 RF2w RF Chi2 (N-P with P = %d) RF2_sat RF_sat" % nparam)
print("agreement %d %d" % (n, nparam))
for i in range(n):
    print("%.6f %.6f %.6f %d %.6f" % (fobs[i], sig[i], fcalc[i], ivk[i], stl[i]))
print("factors %.9g %.9g %.9g %.9g %.9g %.9g" % (RF2, RF2w, RF, chi2, RF2_sat, RF_sat))
