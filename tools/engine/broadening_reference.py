#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of the size, strain and peak-shift models.

Evaluates every strain, size and shift model in double precision from its
formula, independently of the engine: Q = 1/d^2 from cctbx
(uctbx.unit_cell.d), direction cosines of the reciprocal vector in the frame
z // c, x // a* built here from the cell's basis vectors, and the
derivatives with respect to the model's parameters by central differences of
the same formulas. Two forms are the engine's chosen ones: the fourth
quartic trigonal term h^2kl - hk^2l + (h^3l - k^3l)/1.5 (invariant under
the threefold axis), the cubic second-order shift h^2 + k^2 + l^2, and for
the -3m1 classes (indices 7 and 9) the harmonics A43 and A63 = 1.41685 C3
(11z^2 - 3) z in place of B43 and B63 (invariant in the frame x // a*).

Run by hand:
    /usr/bin/python3 tools/engine/broadening_reference.py > engine/tests/data/broadening_reference.txt
The C++ test engine/tests/profile_broadening_test.cpp reads the file.

Row: kind (S strain, Z size, P shift) uni Str Strain-Model Size-Model ModS
Laue lambda Dtt1 Glb2 a b c alpha beta gamma u1 u2 u3 h k l satellite
fhasen arg_a arg_b npar (item value)*npar value, then the derivative with
respect to each of the npar items in the same order.
"""
import math
import random

import numpy as np
from cctbx import uctbx
import cctbx

SEED = 20261228
rng = random.Random(SEED)

# The selection rules the test sets on the phase (same values there).
SIZE_RULES = [  # sign pattern, coefficients, residue, modulus
    ((0, 0, 0), (0.0, 0.0, 0.0), 0, 0),       # all-zero coefficients: not counted
    ((1, 2, 0), (1.0, 1.0, 0.0), 2, 2),       # h + k even, h > 0, k > 0, l = 0
    ((0, 0, 0), (1.0, 0.0, 1.0), 1, 3),       # h + l = 1 mod 3
    ((0, 0, 0), (0.0, 1.0, 0.0), 0, 0),       # modulus 0: only k = 0 (r = n, v = 0)
]
SHIFT_RULES = [  # coefficients, residue, modulus
    ((1, 0, 0), 1, 2),   # h odd; h = 0 ends the search
    ((0, 0, 0), 0, 0),   # not counted
    ((0, 1, 1), 3, 3),   # k + l = 0 mod 3 (r = n: v = 0 selects)
    ((0, 0, 1), 0, 2),   # l even
]


def basis(cell):
    a, b, c, al, be, ga = cell
    al, be, ga = map(math.radians, (al, be, ga))
    va = np.array([a, 0.0, 0.0])
    vb = np.array([b * math.cos(ga), b * math.sin(ga), 0.0])
    cx = c * math.cos(be)
    cy = c * (math.cos(al) - math.cos(be) * math.cos(ga)) / math.sin(ga)
    vc = np.array([cx, cy, math.sqrt(c * c - cx * cx - cy * cy)])
    return va, vb, vc


def recip_metric(cell):
    va, vb, vc = basis(cell)
    G = np.array([[np.dot(x, y) for y in (va, vb, vc)] for x in (va, vb, vc)])
    return np.linalg.inv(G)


def cosines(cell, hkl):
    va, vb, vc = basis(cell)
    V = np.dot(va, np.cross(vb, vc))
    ra, rb, rc = np.cross(vb, vc) / V, np.cross(vc, va) / V, np.cross(va, vb) / V
    hs = hkl[0] * ra + hkl[1] * rb + hkl[2] * rc
    ez = vc / np.linalg.norm(vc)
    ex = ra / np.linalg.norm(ra)
    ey = np.cross(ez, ex)
    n = np.linalg.norm(hs)
    return np.dot(hs, ex) / n, np.dot(hs, ey) / n, np.dot(hs, ez) / n


def Q_of(cell, hkl):
    d = uctbx.unit_cell(cell).d(tuple(int(x) for x in hkl))
    return 1.0 / (d * d)


def P2(t): return (3 * t * t - 1) / 2
def P4(t): return (35 * t**4 - 30 * t * t + 3) / 8
def P6(t): return (231 * t**6 - 315 * t**4 + 105 * t * t - 5) / 16


def harmonics(laue, x, y, z):
    C2, S2 = x * x - y * y, 2 * x * y
    C4, S4 = C2 * C2 - S2 * S2, 2 * C2 * S2
    C3, S3 = x * (x * x - 3 * y * y), y * (3 * x * x - y * y)
    C6 = (x * x - y * y) * (x**4 - 14 * x * x * y * y + y**4)
    S6 = 2 * x * y * (3 * (x**4 + y**4) - 10 * x * x * y * y)
    A21, B21 = 2 * x * z, 2 * y * z
    A42, B42 = 0.77778 * C2 * (7 * z * z - 1), 0.77778 * S2 * (7 * z * z - 1)
    A43, B43 = 3.0792 * C3 * z, 3.0792 * S3 * z
    B63 = 1.41685 * S3 * (11 * z * z - 3) * z
    A64, B64 = 0.81675 * C4 * (11 * z * z - 1), 0.81675 * S4 * (11 * z * z - 1)
    if laue == 1: return [1, P2(z), A21, B21, C2, S2]
    if laue == 2:
        c2, s2 = z * z - x * x, 2 * x * z
        return [1, P2(y), c2, s2, P4(y), 0.77778 * c2 * (7 * y * y - 1), 0.77778 * s2 * (7 * y * y - 1),
                c2 * c2 - s2 * s2, 2 * c2 * s2]
    if laue == -2: return [1, P2(z), C2, S2, P4(z), A42, B42, C4, S4]
    if laue == 3: return [1, P2(z), C2, P4(z), A42, C4]
    if laue == 4: return [1, P2(z), P4(z), C4, S4, P6(z), A64, B64]
    if laue == 5: return [1, P2(z), P4(z), C4, P6(z), A64]
    if laue in (6, 8): return [1, P2(z), P4(z), A43, B43]
    if laue in (7, 9): return [1, P2(z), P4(z), A43, P6(z), 1.41685 * C3 * (11 * z * z - 3) * z, C6]
    if laue == 10: return [1, P2(z), P4(z), B43, P6(z), B63, C6]
    if laue == 11: return [1, P2(z), P4(z), P6(z), C6, S6]
    if laue == 12: return [1, P2(z), P4(z), P6(z), C6]
    q4, q6, q8 = x**4 + y**4 + z**4, x**6 + y**6 + z**6, x**8 + y**8 + z**8
    K41 = 2.5 * q4 - 1.5
    K61 = 21.65625 * q6 + 8.4375 - 29.53125 * q4
    K62 = 10.392304 * ((x**4 - z**4) * y * y + (z**4 - y**4) * x * x + (y**4 - x**4) * z * z)
    K81 = (97.5 * q8 - 17.5 - 182 * q6 + 105 * q4) / 3
    if laue == 13: return [1, K41, K61, K62, K81]
    if laue == 14: return [1, K41, K61, K81]
    return []


def quartic(laue, h, k, l):
    if laue == 1:
        return [h**4, k**4, l**4, h*h*k*k, h*h*l*l, k*k*l*l, h*h*k*l, h*k*k*l, h*k*l*l, h**3*k, h**3*l,
                h*k**3, h*l**3, k*l**3, k**3*l]
    if laue == 2: return [h**4, k**4, l**4, h*h*k*k, h*h*l*l, k*k*l*l, h*k*k*l, h**3*l, h*l**3]
    if laue == -2: return [h**4, k**4, l**4, h*h*k*k, h*h*l*l, k*k*l*l, h*k*l*l, h**3*k, h*k**3]
    if laue == 3: return [h**4, k**4, l**4, h*h*k*k, h*h*l*l, k*k*l*l]
    if laue in (4, 5): return [h**4 + k**4, l**4, h*h*k*k, (h*h + k*k)*l*l]
    hexa = h**4 + 2*h**3*k + 3*h*h*k*k + 2*h*k**3 + k**4
    if laue in (6, 7): return [hexa, l**4, (h*h + h*k + k*k)*l*l, h*h*k*l - h*k*k*l + (h**3*l - k**3*l)/1.5]
    if 8 <= laue <= 12: return [hexa, l**4, (h*h + h*k + k*k)*l*l]
    if laue in (13, 14): return [h**4 + k**4 + l**4, h*h*k*k + h*h*l*l + k*k*l*l]
    return []


def quadratic(laue, h, k, l):
    if laue == 1: return [h*h, k*k, l*l, k*l, h*l, h*k]
    if laue == 2: return [h*h, k*k, l*l, h*l]
    if laue == -2: return [h*h, k*k, l*l, h*k]
    if laue == 3: return [h*h, k*k, l*l]
    if laue in (4, 5): return [h*h + k*k, l*l]
    if 6 <= laue <= 12: return [h*h + h*k + k*k, l*l]
    if laue in (13, 14): return [h*h + k*k + l*l]
    return []


VALID_LAUE = (-2,) + tuple(range(1, 15))


def cos2_dir(c, hkl, u):
    G = recip_metric(c['cell'])
    hu = np.array(hkl) @ G @ np.array(u)
    return min(hu * hu / (Q_of(c['cell'], hkl) * (np.array(u) @ G @ np.array(u))), 1.0)


def strain(c, hkl, par):
    h, k, l = hkl
    Q = Q_of(c['cell'], hkl)
    f = {0: 0.00018203743, 1: 2.5e-9 * c['dtt1']**2, 2: 1e-8 * c['dtt1']}.get(c['uni'], 0.0)
    it = lambda s: par.get(s, 0.0)
    a, b, cc, al, be, ga = c['cell']
    if c['str'] == 1 and c['sm'] in VALID_LAUE:
        m = quartic(c['sm'], h, k, l)
        return f * sum(it(18 + i) * m[i] for i in range(len(m))) / Q**2
    if c['str'] == 4:
        Y = harmonics(c['sm'], *cosines(c['cell'], hkl)) if c['sm'] in VALID_LAUE else []
        T = sum(it(18 + i) * Y[i] for i in range(len(Y)))
        return f * T * T
    if c['str'] == 0:
        m = c['sm']
        e1, e2, e3 = it(18), it(19), it(20)
        g2 = math.radians(ga) / 2
        if m == 1: return f * (e1 * 2 * abs(h*h - k*k) / (a*a*Q))**2
        if m == 2: return f * (e1 * 2 * h*h / (a*a*Q))**2
        if m == 3: return f * (e1 * ((h + k) / (a * math.cos(g2)))**2 / (2*Q))**2
        if m == 4:
            return f * (e1**2 * ((h + k) / (a*math.cos(g2)))**4 + e2**2 * ((h - k) / (b*math.sin(g2)))**4) / (16*Q*Q)
        X, Yv, Z = h / a, k / b, l / cc
        if m == 5: return 4*f*(e1**2*X**4 + e2**2*Yv**4 + 2*e3*e1*e2*X*X*Yv*Yv) / Q**2
        if m == 6: return 4*f*(e1**2*X**4 + e2**2*Yv**4 + e3**2*Z**4 - 2*e1*e2*X*X*Yv*Yv + 2*e1*e3*X*X*Z*Z) / Q**2
        if m == 7: return f * (e1 * cos2_dir(c, hkl, c['u']))**2
        if m == 8:
            m2 = h*h + h*k + k*k
            return f*(e1**2*m2**2 + e2**2*l**4 + 2*e1*e2*e3*m2*l*l) / Q**2
        if m == 9:
            N = h*h + k*k + l*l
            return it(18) + it(19)*l**4/N**2 + it(20)*(h*h*k*k + k*k*l*l)/N**2 + it(21)*h*h*k*k/N**2
        if m == 10:
            Sa, Sb, Sc, Cab, Cac, Cbc = (it(18 + i) for i in range(6))
            return f*(Sa**2*h**4 + Sb**2*k**4 + Sc**2*l**4 + 2*Sa*Sb*Cab*h*h*k*k + 2*Sa*Sc*Cac*h*h*l*l
                      + 2*Sb*Sc*Cbc*k*k*l*l) / Q**2
        if m == 11:
            Sa, Sb, Sc, Sd, Cab, Cac, Cbc, Ccd = (it(18 + i) for i in range(8))
            return f*(Sa**2*h**4 + Sb**2*k**4 + Sc**2*l**4 + Sd**2*h*h*k*k + 2*Sa*Sb*Cab*h*h*k*k
                      + 2*Sa*Sc*Cac*h*h*l*l + 2*Sb*Sc*Cbc*k*k*l*l + 2*Sc*Sd*Ccd*h*k*l*l) / Q**2
        return 0.0
    # Cell-parameter distribution: Var(Q) by first-order propagation, with
    # the Jacobian by central differences of Q(cell) in the two forms.
    if 6 <= c['laue'] <= 12:
        qf = lambda p: 4*(h*h + h*k + k*k)/(3*p[0]**2) + l*l/p[1]**2
        p0, sig = [a, cc], [it(18), it(19)]
        rho = {(0, 1): math.cos(math.radians(it(20)))}
    else:
        def qf(p):
            A, B, C, bt = p
            s = math.sin(math.radians(bt))
            return (h*h/A**2 + l*l/C**2 - 2*h*l*math.cos(math.radians(bt))/(A*C)) / s**2 + k*k/B**2
        p0, sig = [a, b, cc, be], [it(18 + i) for i in range(4)]
        pairs = [(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)]
        rho = {pr: math.cos(math.radians(it(22 + i))) for i, pr in enumerate(pairs)}
    J = []
    for i in range(len(p0)):
        e = 1e-6 * max(abs(p0[i]), 1.0)
        pp, pm = list(p0), list(p0)
        pp[i] += e
        pm[i] -= e
        J.append((qf(pp) - qf(pm)) / (2 * e))
    var = sum((sig[i] * J[i])**2 for i in range(len(J)))
    var += sum(2 * r * sig[i] * sig[j] * J[i] * J[j] for (i, j), r in rho.items())
    return f * var / Q**2


def size(c, hkl, par, sat):
    h, k, l = hkl
    Q = Q_of(c['cell'], hkl)
    H = {0: 0.036475625 * c['lam'], 1: 0.00063661975 * c['dtt1'], 2: 0.00063661975 * c['glb2']}.get(c['uni'], 0.0)
    it = lambda s: par.get(s, 0.0)
    m = c['zm']
    hi = [int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1) for x in hkl]
    H_, K_, L_ = hi
    odd = lambda v: v % 2 != 0
    if c['str'] in (2, 3) or m == 30:
        s11, s22, s33, s23, s13, s12 = (it(51 + i) for i in range(6))
        return H / Q * (s11*h*h + s22*k*k + s33*l*l + 2*s12*h*k + 2*s13*h*l + 2*s23*k*l)
    if m == 0: return 0.0
    p = it(51)
    if m == 1: return H * p * math.sqrt(cos2_dir(c, hkl, c['u']))
    if m == -1: return H * p * math.sqrt(max(1 - cos2_dir(c, hkl, c['u']), 0.0))
    rules = {2: H_ == 0 and K_ == 0 and L_ != 0, 3: H_ == 0 and K_ != 0 and L_ == 0,
             4: H_ != 0 and K_ == 0 and L_ == 0, 5: H_ != 0 and K_ != 0 and L_ == 0,
             6: H_ != 0 and K_ == 0 and L_ != 0, 7: H_ == 0 and K_ != 0 and L_ != 0, 8: sat != 0,
             9: odd(H_) and odd(K_), 10: (not odd(H_ + L_)) and K_ == 0, 11: H_ != K_, 12: odd(H_),
             13: (not odd(H_)) and odd(K_), 14: (odd(H_) or odd(K_)) and odd(L_),
             -14: 0 < sum(odd(v) for v in hi) < 3}
    if m in rules: return H * p if rules[m] else 0.0
    if 15 <= m <= 22:
        lst = {15: 2, 16: 7, 17: 13, 18: 3, 19: 11, 20: 6, 21: 4, 22: 1}[m]
        G = recip_metric(c['cell'])
        rq = math.sqrt(Q)
        if m in (19, 20):
            x, y, z = (math.sqrt(G[0, 0])*(h + k/2)/rq, math.sqrt(G[1, 1])*0.8660254*k/rq, math.sqrt(G[2, 2])*l/rq)
        elif m == 21:
            x, y, z = (math.sqrt(G[0, 0])*h/rq, math.sqrt(G[1, 1])*k/rq, math.sqrt(G[2, 2])*l/rq)
        else:
            x, y, z = cosines(c['cell'], hkl)
        Y = harmonics(lst, x, y, z)
        return H * sum(it(51 + i) * Y[i] for i in range(len(Y)))
    if -9 <= m <= -2:
        declared = SIZE_RULES[:abs(m)]
        tested = abs(m) - sum(1 for r in declared if r[1] == (0.0, 0.0, 0.0))
        sg = lambda v: (v > 0) - (v < 0)
        signs = (sg(H_), 2 * sg(K_), 3 * sg(L_))
        for i in range(tested):
            t, co, r, n = SIZE_RULES[i]
            if t != (0, 0, 0) and t != signs: continue
            v = int(round(co[0]*h + co[1]*k + co[2]*l))
            if (r == n and v == 0) or (n != 0 and (v - r) % n == 0):
                return H * it(51 + i)
        return 0.0
    return H * p


def shift(c, hkl, par, fh, A, B):
    h, k, l = hkl
    it = lambda s: par.get(s, 0.0)
    R = {0: 0.02 * A / B, 1: -0.01 * A * c['dtt1'] / B, 2: 0.005 * c['glb2'] / A}.get(c['uni'], 0.0)
    m = c['mods']
    if m == 0: return 0.0
    if m == 1: return it(38) * math.sqrt(cos2_dir(c, hkl, c['u']))
    if m == -1: return it(38) * math.sqrt(max(1 - cos2_dir(c, hkl, c['u']), 0.0))
    if m == 2:
        s2 = c['lam']**2 * Q_of(c['cell'], hkl) / 4
        return it(38) * math.sqrt(s2 / (1 - s2)) * fh
    if 101 <= m <= 114 or m == -102:
        laue = -2 if m == -102 else m - 100
        m2, m4 = quadratic(laue, h, k, l), quartic(laue, h, k, l)
        return R * (sum(it(64 + i) * m2[i] for i in range(len(m2))) + sum(it(70 + i) * m4[i] for i in range(len(m4))))
    if -10 <= m <= -2:
        tested = -m - sum(1 for r in SHIFT_RULES[:-m] if r[0] == (0, 0, 0))
        for i in range(tested):
            co, r, n = SHIFT_RULES[i]
            v = int(round(co[0]*h + co[1]*k + co[2]*l))
            if v == 0:
                if r != n: return 0.0
                return R * it(64 + i)
            if n != 0 and (v - r) % n == 0: return R * it(64 + i)
        return 0.0
    return 0.0


CELLS = {
    'mono': (5.1, 6.3, 7.2, 90.0, 103.5, 90.0),
    'tric': (5.0, 6.0, 7.0, 80.0, 95.0, 105.0),
    'gam': (5.5, 6.5, 4.0, 90.0, 90.0, 110.0),
    'ortho': (4.1, 5.7, 8.3, 90.0, 90.0, 90.0),
    'tetra': (4.4, 4.4, 6.1, 90.0, 90.0, 90.0),
    'hex': (4.9, 4.9, 5.4, 90.0, 90.0, 120.0),
    'cubic': (4.2, 4.2, 4.2, 90.0, 90.0, 90.0),
}
LAUE_CELL = {1: 'tric', 2: 'mono', -2: 'gam', 3: 'ortho', 4: 'tetra', 5: 'tetra', 6: 'hex', 7: 'hex', 8: 'hex',
             9: 'hex', 10: 'hex', 11: 'hex', 12: 'hex', 13: 'cubic', 14: 'cubic'}

HKLS = [(1, 0, 0), (0, 0, 2), (1, 1, 0), (2, 1, 1), (1, -2, 3), (3, 1, -2), (-2, 3, 1), (4, 0, 1), (1, 1, 1),
        (0, 3, 3)]


def row(kind, c, hkl, items, sat=0, fh=0.0, A=0.0, B=0.0):
    par = {s: rng.uniform(-0.8, 1.2) for s in items}
    if kind == 'S' and c['str'] not in (0, 1, 4):  # cell spreads: sigmas positive, angles in degrees
        for s in items:
            par[s] = rng.uniform(0.001, 0.01) if s < 22 and not (6 <= c['laue'] <= 12 and s == 20) else rng.uniform(30.0, 150.0)
    fn = {'S': lambda p: strain(c, hkl, p), 'Z': lambda p: size(c, hkl, p, sat),
          'P': lambda p: shift(c, hkl, p, fh, A, B)}[kind]
    value = fn(par)
    base = {'S': 18, 'Z': 51, 'P': 64}[kind]
    if kind == 'P' and min(items) == 38: base = 38
    derivs = [0.0] * 21
    for s in items:
        e = 1e-6 * max(abs(par[s]), 1.0)
        pp, pm = dict(par), dict(par)
        pp[s] += e
        pm[s] -= e
        derivs[s - base] = (fn(pp) - fn(pm)) / (2 * e)
    a, b, cc, al, be, ga = c['cell']
    fields = [kind, c['uni'], c['str'], c['sm'], c['zm'], c['mods'], c['laue'], c['lam'], c['dtt1'], c['glb2'],
              a, b, cc, al, be, ga, *c['u'], *hkl, sat, fh, A, B, len(par)]
    out = ' '.join(str(x) for x in fields)
    out += ' ' + ' '.join('%d %.9g' % (s, par[s]) for s in sorted(par))
    out += ' %.10g ' % value + ' '.join('%.9g' % derivs[s - base] for s in sorted(par))
    print(out)


def case(kind, cellname, laue, uni=0, str_=0, sm=0, zm=0, mods=0, items=()):
    c = dict(cell=CELLS[cellname], laue=laue, uni=uni, str=str_, sm=sm, zm=zm, mods=mods, lam=1.5406,
             dtt1=6200.0, glb2=31.0, u=(1.0, 0.5, 2.0))
    for hkl in HKLS:
        Q = Q_of(c['cell'], hkl)
        s2 = c['lam']**2 * Q / 4
        if s2 >= 1: continue
        A = math.sqrt(s2 / (1 - s2)) if uni == 0 else (1.0 / math.sqrt(Q) if uni == 1 else 2.3)
        row(kind, c, hkl, items, sat=(1 if hkl[0] == 2 else 0), fh=rng.uniform(-1, 1), A=A, B=Q)


print('# Size, strain and shift models evaluated from their formulas (numpy %s, cctbx %s).'
      % (np.__version__, getattr(cctbx, '__version__', 'Debian python3-cctbx')))
print('# /usr/bin/python3 tools/engine/broadening_reference.py > engine/tests/data/broadening_reference.txt')
# Strain: quartic, harmonic, numbered, cell distributions.
for laue in VALID_LAUE:
    n = len(quartic(laue, 1, 1, 1))
    case('S', LAUE_CELL[laue], laue, str_=1, sm=laue, items=range(18, 18 + n))
    n = len(harmonics(laue, 0.3, 0.4, 0.5))
    case('S', LAUE_CELL[laue], laue, str_=4, sm=laue, items=range(18, 18 + n))
for model, cell, n in [(1, 'tetra', 1), (2, 'ortho', 1), (3, 'gam', 1), (4, 'gam', 2), (5, 'ortho', 3),
                       (6, 'ortho', 3), (7, 'mono', 1), (8, 'hex', 3), (9, 'cubic', 4), (10, 'ortho', 6),
                       (11, 'gam', 8), (12, 'ortho', 2)]:
    case('S', cell, 3, str_=0, sm=model, items=range(18, 18 + n))
case('S', 'mono', 2, str_=2, items=range(18, 28))
case('S', 'hex', 9, str_=5, items=range(18, 21))
case('S', 'tric', 1, str_=1, sm=20, items=range(18, 28))  # no such index: the cell distribution
case('S', 'ortho', 3, uni=1, str_=1, sm=3, items=range(18, 24))
case('S', 'ortho', 3, uni=2, str_=4, sm=3, items=range(18, 24))
# Size.
case('Z', 'mono', 2, str_=2, items=range(51, 57))
case('Z', 'mono', 2, zm=30, items=range(51, 57))
for m in [1, -1] + list(range(2, 15)) + [-14, -11, 40, -3, -4]:
    case('Z', 'mono', 2, zm=m, items=[51] if m > -2 or m < -9 else range(51, 51 + abs(m)))
for m, laue in [(15, 2), (16, 7), (17, 13), (18, 3), (19, 11), (20, 6), (21, 4), (22, 1)]:
    n = len(harmonics(laue, 0.3, 0.4, 0.5))
    case('Z', {2: 'mono', 7: 'hex', 13: 'cubic', 3: 'ortho', 11: 'hex', 6: 'hex', 4: 'tetra', 1: 'tric'}[laue],
         laue, zm=m, items=range(51, 51 + n))
case('Z', 'ortho', 3, uni=1, zm=-11, items=[51])
case('Z', 'ortho', 3, uni=2, zm=-11, items=[51])
# Shift.
for m in (1, -1, 2):
    case('P', 'mono', 2, mods=m, items=[38])
for laue in VALID_LAUE:
    m = -102 if laue == -2 else 100 + laue
    n2, n4 = len(quadratic(laue, 1, 1, 1)), len(quartic(laue, 1, 1, 1))
    case('P', LAUE_CELL[laue], laue, mods=m, items=list(range(64, 64 + n2)) + list(range(70, 70 + n4)))
case('P', 'ortho', 3, mods=-4, items=range(64, 68))
case('P', 'ortho', 3, uni=1, mods=103, items=list(range(64, 67)) + list(range(70, 76)))
case('P', 'ortho', 3, uni=2, mods=103, items=list(range(64, 67)) + list(range(70, 76)))
case('P', 'ortho', 3, mods=7, items=[38])
