#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of two families of the cycle results.

Revavuz-filtered background (numpy.fft): for a pattern of NPTS points the
residual r = Y - YC - BK is set to zero inside the excluded regions (point
indices int((x - Thmin)/Step + 1.5), cut to 1..NPTS), padded with zeros to
L = m/2 points, m the smallest power of two not below int(2 NPTS + 2 w) (at
least 2), transformed by numpy.fft.fft, multiplied by the filter factors
    H_0 = 1; H_k = H_(L-k) = max(0, 1 - (k w / m)^2), 0 < k < L/2, all
    higher ones 0 once one divided by L is 1e-8 or less;
    H_(L/2) = max(0, 1 - 0.25 w^2) unless cut off,
and transformed back by numpy.fft.ifft (which divides by L). The new
background is BK + the real part of the first NPTS values.

Displacement ellipsoids (cctbx adptbx): for a cell and betas (B11 B22 B33
B12 B13 B23, the exponent -(B11 h^2 + ... + 2 B12 hk + ...)),
adptbx.beta_as_u_cart, adptbx.eigenvalues, adptbx.u_cart_as_u_iso and the
eigenvectors of adptbx.eigensystem; for each principal axis the angles to
the cell axes a, b, c folded into 0..90 degrees (an eigenvector's sign is
arbitrary), in the order of increasing eigenvalue.

Lines:
    FILTER name npts window thmin step nex [low high]...
    Y ... / YC ... / BK ... / NEWBK ...      (npts values each)
    ADP name a b c alpha beta gamma | B11 B22 B33 B12 B13 B23 | l1 l2 l3 | ueq | angles (9, by axis)

Run by hand:
    /usr/bin/python3 tools/engine/cycle_families_reference.py > engine/tests/data/cycle_families_reference.txt
"""
import subprocess

import numpy as np
from cctbx import adptbx, uctbx


def factors(m, w):
    L = m // 2
    h = np.zeros(L)
    h[0] = 1.0
    if L < 2:
        return h
    cut = False
    for k in range(1, L // 2):
        f = 0.0
        if not cut:
            f = max(0.0, 1.0 - (k * w / m) ** 2)
            if f / L <= 1e-8:
                cut = True
        h[k] = h[L - k] = f
    h[L // 2] = 0.0 if cut else max(0.0, 1.0 - 0.25 * w * w)
    return h


def revavuz(y, yc, bk, window, thmin, step, excluded):
    npts = len(y)
    r = np.array(y, dtype=float) - np.array(yc, dtype=float) - np.array(bk, dtype=float)
    for low, high in excluded:
        if thmin >= high:
            continue
        a = max(int((low - thmin) / step + 1.5), 1)
        b = min(int((high - thmin) / step + 1.5), npts)
        if b >= a:
            r[a - 1:b] = 0.0
        if b == npts:
            break
    nmin = int(2 * npts + 2.0 * window)
    m = 2
    while m < nmin:
        m *= 2
    L = m // 2
    padded = np.zeros(L)
    padded[:min(npts, L)] = r[:min(npts, L)]
    f = np.fft.ifft(np.fft.fft(padded) * factors(m, window)).real
    return np.array(bk, dtype=float) + f[:npts], m


def fmt(v):
    return " ".join("%.9g" % x for x in v)


def filter_cases():
    rng = np.random.default_rng(20261228)
    out = []
    # The 1000-point pattern with a window of 20 (m = 2048, L = 1024): a
    # slowly varying background under three peaks, Poisson counts.
    n = 1000
    thmin, step = 10.0, 0.05
    x = thmin + step * np.arange(n)
    bk = 150.0 + 40.0 * np.cos(x / 25.0)
    yc = sum(a * np.exp(-0.5 * ((x - c) / 0.15) ** 2) for a, c in ((900.0, 22.3), (400.0, 37.05), (1200.0, 51.6)))
    truth = 200.0 + 60.0 * np.sin(x / 9.0) + 30.0 * np.cos(x / 4.0)
    y = rng.poisson(truth + yc).astype(float)
    out.append(("p1000_w20", y, yc, bk, 20.0, thmin, step, []))
    # A short pattern with excluded regions: one below Thmin (skipped), one
    # inside, one reaching past the last point (ends the scan).
    n = 37
    thmin, step = 5.0, 0.1
    x = thmin + step * np.arange(n)
    y = 50.0 + 10.0 * np.sin(x * 3.0) + rng.normal(0.0, 2.0, n)
    yc = 5.0 * np.exp(-((x - 6.0) / 0.2) ** 2)
    bk = np.full(n, 40.0)
    out.append(("p37_w3.5_excl", y, yc, bk, 3.5, thmin, step, [(1.0, 4.0), (5.62, 5.91), (8.33, 12.0)]))
    # A window of 0 passes the residual unchanged: BK becomes Y - YC.
    n = 16
    x = 1.0 + 0.5 * np.arange(n)
    y = 10.0 + x * x
    yc = np.sqrt(x)
    bk = np.full(n, 3.0)
    out.append(("p16_w0", y, yc, bk, 0.0, 1.0, 0.5, []))
    return out


ADP = [
    # The cubic example: a = 5, B11 = B22 = B33 = 394.784e-4 gives L = 0.05.
    ("cubic", (5.0, 5.0, 5.0, 90.0, 90.0, 90.0), (394.784e-4, 394.784e-4, 394.784e-4, 0.0, 0.0, 0.0)),
    ("ortho", (8.48, 5.40, 6.96, 90.0, 90.0, 90.0), (0.0062, 0.0150, 0.0085, 0.0011, -0.0007, 0.0020)),
    ("mono", (7.12, 9.33, 5.41, 90.0, 104.3, 90.0), (0.0051, 0.0032, 0.0118, 0.0004, 0.0021, -0.0009)),
    ("tric", (5.1, 6.3, 7.4, 83.0, 97.0, 110.0), (0.0120, 0.0074, 0.0061, 0.0031, -0.0015, 0.0008)),
    ("hex", (4.9, 4.9, 5.4, 90.0, 90.0, 120.0), (0.0210, 0.0210, 0.0095, 0.0105, 0.0, 0.0)),
]


def main():
    version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"],
                             capture_output=True, text=True).stdout.strip()
    print("# Revavuz-filtered backgrounds (numpy.fft) and displacement ellipsoids (cctbx adptbx)")
    print("# by /usr/bin/python3 tools/engine/cycle_families_reference.py, python3-cctbx %s, numpy %s"
          % (version, np.__version__))
    for name, y, yc, bk, w, thmin, step, excl in filter_cases():
        # The inputs as the engine holds them (single precision).
        y32, yc32, bk32 = (np.asarray(v, dtype=np.float32).astype(float) for v in (y, yc, bk))
        new, m = revavuz(y32, yc32, bk32, w, thmin, step, excl)
        print("FILTER %s %d %.9g %.9g %.9g %d %s # m = %d" % (name, len(y), w, thmin, step, len(excl),
                                                            " ".join("%.9g %.9g" % e for e in excl), m))
        print("Y " + fmt(y32))
        print("YC " + fmt(yc32))
        print("BK " + fmt(bk32))
        print("NEWBK " + fmt(new))
    for name, cell, beta in ADP:
        uc = uctbx.unit_cell(cell)
        u = adptbx.beta_as_u_cart(uc, beta)
        values = sorted(adptbx.eigenvalues(u))
        ueq = adptbx.u_cart_as_u_iso(u)
        es = adptbx.eigensystem(u)
        axes = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
        pairs = []
        for i in range(3):
            e = np.array(es.vectors(i))
            ang = []
            for j in range(3):
                col = axes[:, j] / np.linalg.norm(axes[:, j])
                c = abs(float(e @ col))
                ang.append(np.degrees(np.arccos(min(1.0, c))))
            pairs.append((es.values()[i], ang))
        pairs.sort(key=lambda p: p[0])
        angles = [a for _, ang in pairs for a in ang]
        print("ADP %s %s | %s | %s | %.10g | %s" % (name, fmt(cell), fmt(beta), fmt(values), ueq, fmt(angles)))


if __name__ == "__main__":
    main()
