#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference backgrounds of a pattern at its points, with their derivatives.

For each background kind (background points, polynomial with inverse powers,
Debye-like terms for 2theta and time-of-flight abscissae, cosine series,
Chebyshev series, a background file scaled, offset and shifted on equal and
unequal steps), numpy evaluates the background at chosen points of a small
pattern in double precision from float32-rounded inputs: background points by
numpy.interp, the Chebyshev series by numpy.polynomial.chebyshev.chebval, the
rest from their closed forms. The derivatives with respect to the 24
coefficient slots 14..37 are central differences of the same evaluation.

Layout of the output:
    case NAME nba_signed uni thmin step thmax bkpos lambda1 dtt1 equal npts npos
    slots  v14 .. v37
    pos    x(1) .. x(npos)                (background points)
    txv    the npts abscissae
    bk     the npts background-file values
    pt     i x value d14 .. d37          (i: 1-based point, in visiting order)

Run by hand:
    /usr/bin/python3 tools/engine/point_background_reference.py > engine/tests/data/point_background_reference.txt
"""
import numpy as np
from numpy.polynomial import chebyshev

f32 = lambda v: float(np.float32(v))


def value(c, slots, i, x):
    v = lambda s: slots[s - 14]
    kind = c["nba"]
    if kind >= 2:
        npos = len(c["pos"])
        return float(np.interp(x, c["pos"], slots[:npos]))
    if kind == 1:
        xs = (1 + v(16)) * x + v(17)
        n = c["npts"]
        if c["equal"]:
            h = 1 + (xs - c["thmin"]) / c["step"]
        else:
            h = 1 + (i - 1) * (xs - c["thmin"]) / (c["txv"][i - 1] - c["thmin"]) if i >= 2 else 1.0
        l = min(max(int(h), 1), n - 1)
        bk = c["bk"]
        return (bk[l - 1] + (bk[l] - bk[l - 1]) * (h - l)) * v(14) + v(15)
    if kind == -5:
        z = np.clip(2 * (x - (c["thmin"] + c["thmax"]) / 2) / (c["thmax"] - c["thmin"]), -1, 1)
        return float(chebyshev.chebval(z, slots[:24]))
    if kind == -4:
        f = 180 / c["thmax"] if c["uni"] == 1 else 1.0
        return v(14) + sum(v(14 + j) * np.cos(np.radians(j * f * x)) for j in range(1, 18))
    t = max(0.1, x)
    u = t / c["bkpos"] - 1
    r = sum(v(14 + j) * u ** j for j in range(9)) + v(23) / t + v(24) / t ** 2 + v(25) / t ** 3
    if kind == -1:
        q = 2 * np.pi * c["dtt1"] / x if c["uni"] == 1 else 4 * np.pi * np.sin(np.radians(x / 2)) / c["lambda1"]
        if q > 0:
            r += sum(v(25 + k) * np.sin(q * v(31 + k)) / (q * v(31 + k)) for k in range(1, 7))
    return r


def derivs(c, slots, i, x):
    out = []
    for s in range(24):
        h = 1e-6 * max(1.0, abs(slots[s]))
        up, dn = list(slots), list(slots)
        up[s] += h
        dn[s] -= h
        out.append((value(c, up, i, x) - value(c, dn, i, x)) / (2 * h))
    return out


rng = np.random.default_rng(20261228)


def case(name, nba, slots, points, uni=0, thmin=10.0, step=0.5, npts=41, bkpos=40.0, lambda1=1.5406,
         dtt1=0.0, equal=1, pos=(), txv=None, thmax=None):
    c = dict(nba=nba, uni=uni, thmin=f32(thmin), step=f32(step), bkpos=f32(bkpos), lambda1=f32(lambda1),
             dtt1=f32(dtt1), equal=equal, npts=npts, pos=[f32(p) for p in pos])
    if txv is None:
        txv = [thmin + step * k for k in range(npts)]
    c["txv"] = [f32(t) for t in txv]
    c["thmax"] = c["txv"][-1] if thmax is None else f32(thmax)
    c["bk"] = [f32(100 + 20 * np.sin(k / 3.0) + k) for k in range(1, npts + 1)]
    slots = [f32(s) for s in slots] + [0.0] * (24 - len(slots))
    print("case %s %d %d %.9g %.9g %.9g %.9g %.9g %.9g %d %d %d" % (
        name, nba, uni, c["thmin"], c["step"], c["thmax"], c["bkpos"], c["lambda1"], c["dtt1"], equal, npts,
        len(c["pos"])))
    print("slots " + " ".join("%.9g" % s for s in slots))
    print("pos " + " ".join("%.9g" % p for p in c["pos"]))
    print("txv " + " ".join("%.9g" % t for t in c["txv"]))
    print("bk " + " ".join("%.9g" % b for b in c["bk"]))
    for i in points:
        x = c["txv"][i - 1]
        print("pt %d %.9g %.10e " % (i, x, value(c, slots, i, x)) + " ".join("%.9e" % d for d in derivs(c, slots, i, x)))


print("# Backgrounds at points of a pattern and their derivatives with respect to slots 14..37")
print("# by /usr/bin/python3 tools/engine/point_background_reference.py, numpy %s" % np.__version__)
ALL = list(range(1, 42, 3))
poly = [120.0, -35.0, 12.0, -4.0, 1.5, -0.6, 0.2, -0.05, 0.01, 300.0, -900.0, 2000.0]
case("polynomial", 0, poly[:6], ALL)
case("polynomial12", -3, poly, ALL)
case("polynomial_low", 0, poly[:6] + [0.0] * 3 + [3.0, 0.01, 1e-4], [1, 2, 3, 5, 9], thmin=0.0, step=0.025)
debye = poly[:6] + [0.0] * 6 + [40.0, -25.0, 12.0, 8.0, -5.0, 3.0] + [2.1, 3.4, 4.7, 5.5, 6.8, 8.2]
case("debye", -1, debye, ALL)
case("debye_tof", -1, debye, [1, 5, 12, 20, 33, 41], uni=1, thmin=5000.0, step=300.0, dtt1=6000.0, bkpos=10000.0)
cosine = [150.0] + list(rng.uniform(-10, 10, 17))
case("cosine", -4, cosine, ALL, thmin=5.0, step=3.5)
case("cosine_tof", -4, cosine, [1, 7, 19, 30, 41], uni=1, thmin=5000.0, step=300.0)
cheb = [150.0] + list(rng.uniform(-10, 10, 23))
case("chebyshev", -5, cheb, ALL)
case("chebyshev_clamped", -5, cheb, [1, 5, 17, 25, 33, 41], thmax=25.0)  # points beyond Thmax
# Background points: refined heights; the visits jump over an excluded
# stretch (several segments at once) and restart at a lower point (a new
# cycle). Points before the first and after the last position take the end heights.
pos = [11.3, 14.0, 16.2, 16.2, 19.7, 24.1, 29.9, 33.0, 38.5, 41.0]
heights = [110.0, 104.0, 98.0, 131.0, 95.0, 90.0, 97.0, 102.0, 99.0, 93.0]
case("points", len(pos), heights, [1, 3, 5, 6, 7, 30, 31, 33, 35, 36, 41, 2, 4, 13, 26], pos=pos,
     step=0.8)
filebk = [1.7, 12.0, 0.013, -0.27]
case("file_equal", 1, filebk, [1, 2, 9, 17, 33, 40, 41])
case("file_equal_unit", 1, [1.0, 0.0, 0.0, 0.11], [3, 20, 41])
unequal = [10.0 + 0.5 * k + 0.004 * k * k for k in range(41)]
case("file_unequal", 1, filebk, [1, 2, 9, 17, 33, 40, 41], equal=0, txv=unequal)
