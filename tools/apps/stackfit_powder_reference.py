#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of the stacking-fault engine's powder spectrum, computed
independently of the engine, for its powder tests.

    /usr/bin/python3 tools/apps/stackfit_powder_reference.py           # writes the table
    /usr/bin/python3 tools/apps/stackfit_powder_reference.py --check   # compares with it

Sections of the table:
  lateral g e J S   the origin rod's lateral weights w_j = D((1-e) D sqrt(j) + e),
                    D = 1/(g j + 1): J the first index with w_J < 1e-5 and
                    S = sum_{j=1..J} w_j, by mpmath at 40 digits (the digamma
                    closed form (psi(J + 1 + 1/g) - psi(1 + 1/g))/g for e = 1,
                    mpmath's Euler-Maclaurin sum otherwise);
  rod h k m value   the ordered ABC stacking (one atom per layer at the
                    origin, neutron b = 1, a = 2.5, c = 2.04, gamma 120, each
                    layer shifted by (1/3, 2/3, 1) on the next) is the
                    three-layer P 1 cell (2.5, 2.5, 6.12, 90, 90, 120) with
                    atoms (0,0,0), (1/3,2/3,1/3), (2/3,1/3,2/3); its
                    intensity per layer along the rod (h, k) is
                    sum_m |F(h,k,m)|^2 / 9 delta(l - m/3), so value =
                    |F(h,k,m)|^2 / 9 from cctbx direct structure factors;
  symmetry op 0|1   whether the numpy layer recursion (M(i,j) = 0.999
                    alpha(j<-i) exp(2 pi i h.R), s = solve(I - M, f),
                    I = sum g (2 Re(conj f s) - |f|^2)) keeps the intensity
                    under the in-plane operation op at 40 random points;
  powder ...        range and step of a neutron powder pattern (degrees);
  peak lo hi mult_F2 n (2theta sum_F2) x n   one line per group of
                    reflections closer than 0.3 degree: the window (half-way
                    to the neighbouring groups), sum |F|^2 of the group from
                    the multiplicities of R -3 m :H (miller.set.multiplicities)
                    times |F|^2 of the obverse description (the P 1 cell
                    turned by 180 degrees about c), then per distinct d the
                    cctbx two_theta and sum |F|^2 over all its indices
                    (Friedel mates included) from the P 1 structure factors.
Exit 1 on a difference, 77 (skipped) without numpy, mpmath or cctbx.

    /usr/bin/python3 tools/apps/stackfit_powder_reference.py --bench FILE

is the numpy peer of bench/stackfit_powder_bench.cpp: FILE holds n (int64)
and the h, k (int32) and l (float64) of the intensities the engine computed
for the ABC powder spectrum; the same layer recursion is evaluated at all of
them, vectorised in chunks, and "seconds S points N sum X" is printed (the
compute time without reading the file or starting the interpreter).
"""
import os
import sys

try:
    import numpy as np
    import mpmath
    from cctbx import crystal, eltbx, miller, xray
    from cctbx.array_family import flex
    import scipy
except ImportError:
    np = None

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "stackfit", "engine",
                   "tests", "data", "powder_reference.txt")

CELL3 = (2.5, 2.5, 6.12, 90, 90, 120)
LAMBDA = 1.5
TH2_MIN, TH2_MAX, TH2_STEP = 10.0, 100.0, 0.04


def lateral_rows():
    mpmath.mp.dps = 40
    rows = []
    for g, e in [(1.1e-4, 1.0), (3.3e-5, 1.0), (1e-4, 0.5), (2e-4, 0.0), (5e-5, 0.9)]:
        G, E = mpmath.mpf(g), mpmath.mpf(e)

        def w(j):
            D = 1 / (G * j + 1)
            return D * ((1 - E) * D * mpmath.sqrt(j) + E)
        # w rises to one maximum and falls: J follows the falling branch.
        lo, hi = mpmath.mpf(1), mpmath.mpf(2)
        while w(hi) >= mpmath.mpf("1e-5"):
            lo, hi = hi, 2 * hi
        while hi - lo > 1:
            mid = mpmath.floor((lo + hi) / 2)
            if w(mid) < mpmath.mpf("1e-5"):
                hi = mid
            else:
                lo = mid
        J = int(hi)
        if e == 1.0:
            S = (mpmath.digamma(J + 1 + 1 / G) - mpmath.digamma(1 + 1 / G)) / G
        else:
            head = mpmath.fsum(w(mpmath.mpf(j)) for j in range(1, 2001))
            S = head + mpmath.sumem(w, [2001, J])
        rows.append("lateral %r %r %d %s" % (g, e, J, mpmath.nstr(S, 25)))
    return rows


def abc_structure(obverse=False):
    sym = crystal.symmetry(unit_cell=CELL3, space_group_symbol="P 1")
    scat = flex.xray_scatterer()
    sites = [(0, 0, 0), (1 / 3, 2 / 3, 1 / 3), (2 / 3, 1 / 3, 2 / 3)]
    if obverse:
        sites = [((-x) % 1, (-y) % 1, z) for (x, y, z) in sites]
    for site in sites:
        scat.append(xray.scatterer(label="X", site=site, u=0.0, scattering_type="X"))
    xrs = xray.structure(crystal_symmetry=sym, scatterers=scat)
    # Neutron scattering length 1: a constant form factor.
    xrs.scattering_type_registry(custom_dict={"X": eltbx.xray_scattering.gaussian(1.0)})
    return sym, xrs


def f_squared(xrs, sym, indices):
    ms = miller.set(sym, flex.miller_index(indices), anomalous_flag=True)
    f = ms.structure_factors_from_scatterers(xrs, algorithm="direct").f_calc()
    return [abs(v) ** 2 for v in f.data()]


def rod_rows():
    sym, xrs = abc_structure()
    rows = []
    for (h, k) in [(0, 0), (1, 0), (0, 1), (1, 1), (2, -1), (-1, 0)]:
        idx = [(h, k, m) for m in range(-1, 6)]
        for (hh, kk, m), f2 in zip(idx, f_squared(xrs, sym, idx)):
            rows.append("rod %d %d %d %.15g" % (hh, kk, m, round(f2 / 9, 12)))
    return rows


def layer_intensity(h, k, l):
    a, c, gamma = 2.5, 2.04, np.radians(120)
    M = np.zeros((3, 3), complex)
    for i in range(3):
        j = (i + 1) % 3
        M[i, j] = 0.999 * np.exp(2j * np.pi * (h / 3 + 2 * k / 3 + l))
    f = np.ones(3, complex)
    s = np.linalg.solve(np.eye(3) - M, f)
    g = np.full(3, 1 / 3)
    return float(np.sum(g * (2 * (np.conj(f) * s).real - abs(f) ** 2)))


# In-plane operations on (h, k) with a* and b* at 60 degrees, l kept: the
# turns by 60 and 120 degrees, the mirror lines through a*, through a* + b*
# and the mirror through the layer plane (l -> -l).
OPERATIONS = {
    "rotation60": lambda h, k, l: (-k, h + k, l),
    "rotation120": lambda h, k, l: (-h - k, h, l),
    "mirror_a": lambda h, k, l: (h + k, -k, l),
    "mirror_a_plus_b": lambda h, k, l: (k, h, l),
    "mirror_l": lambda h, k, l: (h, k, -l),
}


def symmetry_rows():
    rng = np.random.default_rng(84)
    rows = []
    for name, op in OPERATIONS.items():
        holds = True
        for _ in range(40):
            h, k = (int(v) for v in rng.integers(-3, 4, 2))
            l = float(rng.uniform(0, 3))
            a, b = layer_intensity(h, k, l), layer_intensity(*op(h, k, l))
            if abs(a - b) > 1e-9 * max(abs(a), 1.0):
                holds = False
        rows.append("symmetry %s %d" % (name, 1 if holds else 0))
    return rows


def powder_rows():
    sym, xrs = abc_structure()
    uc = sym.unit_cell()
    d_min = LAMBDA / (2 * np.sin(np.radians(TH2_MAX / 2)))
    full = miller.build_set(sym, anomalous_flag=True, d_min=d_min)
    f2 = f_squared(xrs, sym, list(full.indices()))
    groups = {}
    for hkl, v in zip(full.indices(), f2):
        tt = uc.two_theta(hkl, LAMBDA, deg=True)
        if tt < TH2_MIN or v < 1e-6:
            continue
        groups.setdefault(round(tt, 6), []).append((hkl, v))
    # The obverse description in R -3 m :H, for the multiplicities.
    rsym = crystal.symmetry(unit_cell=CELL3, space_group_symbol="R -3 m :H")
    osym, oxrs = abc_structure(obverse=True)
    unique = miller.build_set(rsym, anomalous_flag=False, d_min=d_min)
    mult = dict(zip(unique.indices(), unique.multiplicities().data()))
    of2 = dict(zip(unique.indices(), f_squared(oxrs, osym, list(unique.indices()))))
    by_tt = {}
    for hkl, mu in mult.items():
        tt = uc.two_theta(hkl, LAMBDA, deg=True)
        if tt < TH2_MIN:
            continue
        by_tt.setdefault(round(tt, 6), 0.0)
        by_tt[round(tt, 6)] += mu * of2[hkl]
    # Merge reflections closer than 0.3 degree into one peak.
    tts = sorted(groups)
    merged = []
    for tt in tts:
        if merged and tt - merged[-1][-1] < 0.3:
            merged[-1].append(tt)
        else:
            merged.append([tt])
    rows = ["powder %r %r %r %r" % (LAMBDA, TH2_MIN, TH2_MAX, TH2_STEP)]
    for n, m in enumerate(merged):
        lo = TH2_MIN if n == 0 else 0.5 * (merged[n - 1][-1] + m[0])
        hi = TH2_MAX if n == len(merged) - 1 else 0.5 * (m[-1] + merged[n + 1][0])
        mult_f2 = sum(by_tt.get(tt, 0.0) for tt in m)
        members = " ".join("%.10f %.9f" % (tt, sum(v for (_, v) in groups[tt])) for tt in m)
        rows.append("peak %.6f %.6f %.9f %d %s" % (lo, hi, mult_f2, len(m), members))
    return rows


def table():
    return lateral_rows() + rod_rows() + symmetry_rows() + powder_rows()


def header():
    return ["# Powder-spectrum references by numpy %s, mpmath %s, scipy %s and cctbx (see the script's doc string):"
            % (np.__version__, mpmath.__version__, scipy.__version__),
            "#   /usr/bin/python3 tools/apps/stackfit_powder_reference.py"]


def numbers(line):
    out = []
    for w in line.split():
        try:
            out.append(float(w))
        except ValueError:
            out.append(w)
    return out


def bench(path):
    import time
    with open(path, "rb") as f:
        n = int(np.fromfile(f, dtype=np.int64, count=1)[0])
        h = np.fromfile(f, dtype=np.int32, count=n).astype(float)
        k = np.fromfile(f, dtype=np.int32, count=n).astype(float)
        l = np.fromfile(f, dtype=np.float64, count=n)
    start = time.perf_counter()
    a, c, gamma = 2.5, 2.04, np.radians(120)
    a0 = b0 = 1 / (a * np.sin(gamma)) ** 2
    c0 = 1 / c ** 2
    d0 = -2 * np.cos(gamma) / (a * a * np.sin(gamma) ** 2)
    # One atom at the origin (b = 1, B = 0, occupancy 1), three layer types
    # cycled with probability 1, stacking vector (1/3, 2/3, 1).
    atoms = [(0.0, 0.0, 0.0, 0.0, 1.0, 1.0)]
    g = np.full(3, 1 / 3)
    total = 0.0
    chunk = 1 << 18
    eye = np.eye(3)
    for lo in range(0, n, chunk):
        hh, kk, ll = h[lo:lo + chunk], k[lo:lo + chunk], l[lo:lo + chunk]
        s2 = (hh * hh * a0 + kk * kk * b0 + hh * kk * d0 + ll * ll * c0) / 4
        f = np.zeros(len(ll), complex)
        for (x, y, z, B, occ, b) in atoms:
            f += occ * b * np.exp(-B * s2) * np.exp(2j * np.pi * (hh * x + kk * y + ll * z))
        F = np.repeat(f[:, None], 3, axis=1)
        phase = 0.999 * np.exp(2j * np.pi * (hh / 3 + 2 * kk / 3 + ll))
        A = np.broadcast_to(eye, (len(ll), 3, 3)).astype(complex)
        for i in range(3):
            A[:, i, (i + 1) % 3] -= phase
        s = np.linalg.solve(A, F[..., None])[..., 0]
        total += float(np.sum(np.sum(g * (2 * (np.conj(F) * s).real - abs(F) ** 2), axis=1)))
    seconds = time.perf_counter() - start
    print("seconds %.9f points %d sum %.17g" % (seconds, n, total))
    return 0


def main():
    if "--bench" in sys.argv:
        return bench(sys.argv[sys.argv.index("--bench") + 1])
    if np is None:
        print("numpy, mpmath or cctbx missing: skipped")
        return 77
    rows = table()
    if "--check" not in sys.argv:
        with open(OUT, "w") as f:
            f.write("\n".join(header() + rows) + "\n")
        return 0
    with open(OUT) as f:
        old = [l.rstrip("\n") for l in f if not l.startswith("#")]
    if len(old) != len(rows):
        print("row count differs: %d against %d" % (len(old), len(rows)))
        return 1
    bad = 0
    for a, b in zip(old, rows):
        x, y = numbers(a), numbers(b)
        same = len(x) == len(y) and all(
            (u == v) if isinstance(u, str) or isinstance(v, str) else abs(u - v) <= 1e-9 * max(1.0, abs(u))
            for u, v in zip(x, y))
        if not same:
            print("differs:\n  %s\n  %s" % (a, b))
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
