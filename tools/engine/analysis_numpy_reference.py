#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reference statistics of the analysis of a refined pattern, computed with
# numpy in double from the same arrays the engine reads: a seeded two-phase
# pattern (2theta 20..60 by 0.2, Zero 0.05), 70 reflections of random
# positions and widths, some of the second wavelength (never counted nor
# neighbours), one excluded region; the range of reflections each point
# sees is every reflection within 4 FWHM of it. The numbers written:
# effective reflection numbers at p = 1, 1/2, 1/4 (a reflection counts as
# x / sum of the x of the reflections within p FWHM of it, each sum raised
# to 1), per phase and in all, the sharpest reflection of each phase, the
# average FWHM, the residuals of the four point quarters, and the derived
# figures of the report: Scott's estimate, degrees of freedom, chi-square
# per degree of freedom, the SCOR estimates, the Q, DQ and Delta of the
# sharpest reflections and the verdict for several reduced chi-squares.
# Positions are drawn so that no window test nor point rounding lies within
# 1e-3 of its boundary (single and double precision agree).
# Run: /usr/bin/python3 tools/engine/analysis_numpy_reference.py > engine/tests/data/analysis/two_phase.txt
import sys

import numpy as np

rng = np.random.default_rng(20261228)
thmin, step, npts = 20.0, 0.2, 201
zero, wdt, lam, maxr = 0.05, 8.0, 1.5406, 1000
excl = (41.0, 42.0)
tx = thmin + step * np.arange(npts)
R = 70


def f32(a):
    return np.asarray(a, dtype=np.float32).astype(np.float64)


def draw():
    P0 = f32(np.sort(rng.uniform(21.0, 59.0, R)))
    H = f32(rng.uniform(0.1, 0.45, R))
    phase = rng.integers(1, 3, R)
    kind = np.where(rng.uniform(size=R) < 0.1, 2, 1)
    return P0, H, phase, kind


def safe(P0, H):
    P = P0 + zero
    for i in range(R):
        for k in (1.0, 0.5, 0.25):
            if np.any(np.abs(np.abs(P - P[i]) - k * H[i]) < 1e-3):
                return False
    u = (P - thmin) / step + 1.5
    if np.any(np.abs(u - np.round(u)) < 1e-3):
        return False
    if np.any(np.abs(P - excl[0]) < 1e-3) or np.any(np.abs(P - excl[1]) < 1e-3):
        return False
    return True


while True:
    P0, H, phase, kind = draw()
    if safe(P0, H):
        break
d = lam / (2 * np.sin(np.radians(P0 / 2)))
P = P0 + zero

# The range of reflections of each point: those within 4 FWHM (packed
# first + maxr * last; 0 when none). Two points take no part in the fit.
KR = np.zeros(npts, dtype=np.int64)
for i in range(npts):
    near = np.nonzero(np.abs(P - tx[i]) <= 4 * H)[0]
    if near.size:
        KR[i] = (near[0] + 1) + maxr * (near[-1] + 1)
KR[5] = maxr
KR[150] = maxr
Y = f32(rng.uniform(50, 500, npts))
YC = f32(Y + rng.normal(0, 10, npts))
VAR = f32(Y)

SI = np.array([700.0, 300.0])
RB = np.array([4.0, 6.5])
RF = np.array([3.0, 5.0])
ChiI = np.array([150.0, 80.0])
x = SI / SI.sum()
RBw = float((RB * x).sum())
RFw = float((RF * x).sum())

# Residuals by quarter of the points that count (KR not maxr, not 0; not in
# the excluded region's points). Points with KR 0 stay out: the pattern's
# background is not refined (the test gives it a background file).
q = npts // 4
lo_pt = int((excl[0] - thmin) / step + 1.5)
hi_pt = int((excl[1] - thmin) / step + 1.5)
Reg = np.zeros(4)
for r in range(1, npts + 1):
    k = KR[r - 1]
    if k == maxr or k == 0 or lo_pt <= r <= hi_pt:
        continue
    Reg[0 if r <= q else 1 if r <= 2 * q else 2 if r <= 3 * q else 3] += Y[r - 1] - YC[r - 1]

# Reflections (margin Wdt * 0 * H: only positions inside the region skip).
Enref = np.zeros(3)
E = np.zeros((2, 3))
Nref = np.zeros(2, dtype=int)
Hmin = np.full(2, 1000.0)
Pmin = np.zeros(2)
counted = []
for i in range(R):
    if excl[0] <= P[i] <= excl[1] or kind[i] != 1:
        continue
    counted.append(i)
    pt = int((P[i] - thmin) / step + 1.5)
    k = KR[pt - 1]
    f = max(k % maxr, 1)
    l = min((k // maxr) % maxr, maxr)
    ph = phase[i] - 1
    if H[i] < Hmin[ph]:
        Hmin[ph], Pmin[ph] = H[i], P0[i]
    N = np.zeros(3)
    M = np.zeros(3)
    for j in range(f - 1, l):
        if kind[j] != 1:
            continue
        for m, w in enumerate((H[i], H[i] / 2, H[i] / 4)):
            if P[i] - w <= P[j] <= P[i] + w:
                N[m] += x[phase[j] - 1]
                if phase[j] == phase[i]:
                    M[m] += x[phase[j] - 1]
    Enref += x[ph] / np.maximum(N, 1)
    E[ph] += x[ph] / np.maximum(M, 1)
    Nref[ph] += 1
fwhm_av = H[counted].mean()

# Parameters: 1 the zero (global), 2 and 3 the scales (profile), 4-6 atoms
# (intensity: two of phase 1, one of phase 2).
Nglob, Nprof, Nint = 1, 2, 3
Nintdp = np.array([2, 1])
Npk, Chi2pk = 190, 420.5
K = int((Nglob + Nprof - Npk) + Chi2pk)
S = np.abs(K / (Enref - Nint) + 1)
DoF = np.maximum(1, E - Nintdp[:, None])
Chi2I = ChiI[:, None] / DoF
NS = np.array([24, 1])
V = np.array([160.0, 95.0])
th = np.radians(Pmin / 2)
Q = 4 * np.pi * np.sin(th) / lam
DQ = 0.1096622 * Hmin * np.cos(th) / lam
Delta = 2 * np.pi ** 2 * NS / (V * Q ** 2)
r = Enref / max(Nint, 1)


def verdict(chi2r, rbw, distinct, preferred, job, r05):
    """The closing lines by the Part's rules, as the names of their groups."""
    out, wn, G, M = [], 4 * distinct, 0, 0
    if chi2r < 0.9:
        out.append("too_low"); wn += 1
    if preferred and abs(job) == 1:
        out.append("preferred"); wn += 1
    if chi2r > 10:
        if rbw < 8:
            out.append("systematic")
            if rbw > 5:
                out.append("peak_shape")
        else:
            out.append("model"); wn += 1
    elif rbw < 8:
        G = (10 if chi2r < 3 else 5 if chi2r > 3 else 1) if rbw < 5 else 1
    else:
        M = 5 if rbw < 15 and chi2r < 3 else 1
    if r05 < 4:
        out.append("eclectic"); wn += 1
    if wn >= 4:
        out.append("check"); return out
    if wn >= 2:
        return out
    if G == 1: out.append("improved")
    if G == 5: out.append("rather_good")
    if wn == 0 and G == 10: out.append("very_good")
    if M == 1: out.append("not_high")
    if M == 5: out.append("low_chi")
    return out


w = sys.stdout.write
w("# Reference analysis statistics of a two-phase pattern\n")
w("# generated by: /usr/bin/python3 tools/engine/analysis_numpy_reference.py > engine/tests/data/analysis/two_phase.txt\n")
w("# numpy %s\n" % np.__version__)
w("pattern %d %.6f %.6f %.6f %.6f %.6f %d %.6f %.6f\n" % (npts, thmin, step, zero, wdt, lam, maxr, excl[0], excl[1]))
w("phases %.1f %.1f %.3f %.3f %.3f %.3f %.1f %.1f %d %d %.1f %.1f\n" % (
    SI[0], SI[1], RB[0], RB[1], RF[0], RF[1], ChiI[0], ChiI[1], NS[0], NS[1], V[0], V[1]))
w("fit %d %.4f\n" % (Npk, Chi2pk))
w("points\n")
for i in range(npts):
    w("%.6f %.6f %.6f %d\n" % (Y[i], YC[i], VAR[i], KR[i]))
w("reflections %d\n" % R)
for i in range(R):
    w("%d %d %.7f %.7f %.7f\n" % (phase[i], kind[i], H[i], P0[i], d[i]))
w("expect\n")
w("rbw_rfw %.6f %.6f\n" % (RBw, RFw))
w("nindep %d %d %d\n" % (len(counted), Nref[0], Nref[1]))
w("first_last %d %d\n" % (counted[0] + 1, counted[-1] + 1))
w("enref %.6f %.6f %.6f\n" % tuple(Enref))
w("e1 %.6f %.6f %.6f\n" % tuple(E[0]))
w("e2 %.6f %.6f %.6f\n" % tuple(E[1]))
w("sharpest %.6f %.6f %.6f %.6f\n" % (Hmin[0], Pmin[0], Hmin[1], Pmin[1]))
w("fwhm %.6f %.6f\n" % (fwhm_av, fwhm_av / step))
w("reg %.4f %.4f %.4f %.4f\n" % tuple(Reg))
w("scott %.6f %.6f %.6f\n" % tuple(S))
w("dof1 %.6f %.6f %.6f\n" % tuple(DoF[0]))
w("dof2 %.6f %.6f %.6f\n" % tuple(DoF[1]))
w("chi2i1 %.6f %.6f %.6f\n" % tuple(Chi2I[0]))
w("chi2i2 %.6f %.6f %.6f\n" % tuple(Chi2I[1]))
w("q_dq_delta1 %.6f %.6f %.6f\n" % (Q[0], DQ[0], Delta[0]))
w("q_dq_delta2 %.6f %.6f %.6f\n" % (Q[1], DQ[1], Delta[1]))
w("ratios %.6f %.6f %.6f\n" % tuple(r))
w("pawley %.6f\n" % np.sqrt(fwhm_av / step))
for chi2r in (0.5, 2.0, 3.0, 5.0, 12.0):
    w("verdict %.2f %s\n" % (chi2r, " ".join(verdict(chi2r, RBw, 0, False, 0, r[1])) or "-"))
    w("scor %.2f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n" % ((chi2r,) + tuple(np.sqrt(Chi2I[0] / chi2r)) +
                                                                  tuple(np.sqrt(Chi2I[1] / chi2r)) +
                                                                  tuple(np.sqrt(S / chi2r))))
