#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of the preferred-orientation factor and the intensity
corrections of a reflection.

Evaluates the correction C of each case in double precision from its
formulas, independently of the engine: d and the cell volume from cctbx
(uctbx), the equivalent reflections from the distinct rotation parts of the
cctbx space group (sgtbx), and the derivatives of the corrected intensity
I0 C with respect to each correction parameter by central differences. Two
choices are the engine's: the azimuthal model takes sin^2(theta) as its
angular term, and the second-wavelength weight has no derivative for
reflections of the first wavelength.

Run by hand:
    /usr/bin/python3 tools/engine/corrections_reference.py > engine/tests/data/corrections_reference.txt
The C++ test engine/tests/profile_corrections_test.cpp reads the file.

Row: form (C, T, E) Nor group (blanks as _) a b c alpha beta gamma u1 u2 u3
naxes (axis x y z)*naxes steps micro Job Ilo absorption-model wavelength
lambda h k l F2 bank npar (p|g slot value)*npar K1..K10 C, then the
derivative of I0 C (I0 = 1) with respect to each parameter in order (0 for
the bank angle g 9, which is not refined).
"""
import math
import random

import numpy as np
import cctbx
from cctbx import sgtbx, uctbx

rng = random.Random(20261228)


def rotations(symbol):
    g = sgtbx.space_group_info(symbol).group()
    seen = []
    for op in g.all_ops():
        R = tuple(op.r().as_double())
        if R not in seen: seen.append(R)
    return [np.array(R).reshape(3, 3) for R in seen]


def cos2(G, h, u):
    hu = h @ G @ u
    return hu * hu / ((h @ G @ h) * (u @ G @ u))


def md(G, w):
    return (G * G * w + abs(1 - w) / G) ** -1.5


def K_coeffs(a):
    return [1.71133 - 0.0368 * a * a, -0.0927 - 0.375 * a * a, 1.697653,
            (25.99978 - 0.01911 * a ** 0.25) * math.exp(-0.024514 * a) - 26.0456 + 0.109561 * math.sqrt(a),
            (0.871081 * a + 1.219077) * a * math.sqrt(a) - 0.02489 - 0.2327 * a ** 3 - 0.39499 * a - 1.31268 * a * a,
            0.018167 * a + 0.003045 - 0.03305 * a * a,
            (((0.1002088 - 0.0336778 * a) * a - 0.0877629) * a + 0.11075504) * a + 0.01433902,
            (0.013869 - 0.01249 * a) * math.exp(3.27094 * a) + (13.77317 * a + 0.337894) / (1 + 11.53544 * a) ** 1.555039,
            1.933433 / (1 + 23.12967 * a) ** 1.686715 + 1.163198 - 0.13576 * math.sqrt(a),
            0.00044365 - 0.004259 / (1 + 0.41051 * a) ** 148.4202]


def correction(c, p):
    g11, g22, g33, g12, g13, g23 = uctbx.unit_cell(c['cell']).reciprocal_metrical_matrix()
    G = np.array([[g11, g12, g13], [g12, g22, g23], [g13, g23, g33]])
    h = np.array(c['hkl'], dtype=float)
    d = uctbx.unit_cell(c['cell']).d(tuple(c['hkl']))
    s2 = 1 / (4 * d * d)
    pv = lambda s: p.get(('p', s), 0.0)
    gv = lambda s: p.get(('g', s), 0.0)
    G1, G2 = pv(12), pv(13)
    rots = [np.eye(3)] if c['form'] == 'E' else rotations(c['group'])
    nor = c['nor']
    if nor == 0:
        w = cos2(G, h, np.array(c['u']))
        alpha2 = math.atan(math.sqrt(abs((1 - w) / w))) ** 2 if abs(w) >= 1e-8 else (math.pi / 2) ** 2
        P = G2 + (1 - G2) * math.exp(G1 * alpha2)
    elif nor == 1:
        P = G2 + (1 - G2) * np.mean([md(G1, cos2(G, h @ R, np.array(c['u']))) for R in rots])
    else:
        sin2 = c['lam'] ** 2 * s2
        means = []
        for m, ax in enumerate(c['axes']):
            r = pv(83 + 2 * (m + 1))
            vals = []
            for R in rots:
                w = cos2(G, h @ R, np.array(ax))
                if nor == 2:
                    vals.append(md(r, w))
                else:
                    for j in range(1, c['steps'] + 1):
                        ph = j * 2 * math.pi / c['steps']
                        vals.append(md(r, w * sin2 + abs(1 - w) * abs(1 - sin2) * math.cos(ph) ** 2))
            means.append(np.mean(vals))
        fr = [pv(84 + 2 * (m + 1)) for m in range(len(c['axes']))]
        fr[-1] = 1 - sum(fr[:-1])
        P = sum(f * M for f, M in zip(fr, means))
    T = math.exp(-2 * pv(2) * s2)
    if c['form'] == 'E':
        return T * P
    if c['form'] == 'C':
        S = 1.0
        if c['micro'] in (1, 3) and c['ilo'] in (0, 3, -1, -2) and c['job'] in (0, 2):
            q = gv(12) / math.sqrt(c['lam'] ** 2 * s2)
            S = 1 - gv(10) - gv(11) * q * (1 - q)
        W = gv(13) if c['wl'] == 2 else 1.0
        return T * P * S * W
    # Time of flight.
    B = gv(9)
    v = d * B
    mu = pv(41)
    K = c['K']
    A = 1.0
    if c['abs'] == 1:
        H = mu * v + pv(42)
        A = 1 - H * (1 - 2 * H / 3) if H <= 0.001 else (1 - math.exp(-2 * H)) / (2 * H)
    elif c['abs'] == 2:
        x = mu * v
        A = math.exp(-(K[0] + K[1] * x) * x)
    elif c['abs'] == 3:
        A = math.exp(-mu * v)
    elif c['abs'] == 4:
        x = mu * v
        A = (math.exp(-x * (((K[5] * x + K[4]) * x + K[3]) * x + K[2])) if x < 3
             else K[9] + (K[6] - K[9]) / (1 + K[7] * (x - 3)) ** K[8])
    X = 1.0
    g = pv(17)
    if g > 0:
        V = uctbx.unit_cell(c['cell']).volume()
        x = g * c['F2'] * (v / V) ** 2
        EB = 1 / math.sqrt(1 + x)
        if x < 1:
            EL = 1 - (0.5 - (0.25 - 0.104166664 * x) * x) * x
        else:
            y = 1 / x
            EL = 0.7978846 * math.sqrt(y) * (1 - ((0.0146484375 * y + 0.0234375) * y + 0.125) * y)
        X = (EB - EL) * B * B / 4 + EL
    return A * P * T * X


def emit(c, params):
    fields = [c['form'], c['nor'], c['group'].replace(' ', '_'), *c['cell'], *c['u'], len(c['axes'])]
    for ax in c['axes']: fields += list(ax)
    fields += [c['steps'], c['micro'], c['job'], c['ilo'], c['abs'], c['wl'], c['lam'], *c['hkl'], c['F2'],
               params.get(('g', 9), 0.0), len(params)]
    out = ' '.join(str(x) for x in fields)
    keys = list(params)
    out += ' ' + ' '.join('%s %d %.9g' % (k[0], k[1], params[k]) for k in keys)
    out += ' ' + ' '.join('%.9g' % x for x in c['K'])
    C = correction(c, params)
    ders = []
    for k in keys:
        if k == ('g', 9):  # the bank angle is a constant of the pattern here, not refined
            ders.append(0.0)
            continue
        e = 1e-6 * max(abs(params[k]), 1.0)
        pp, pm = dict(params), dict(params)
        pp[k] += e
        pm[k] -= e
        ders.append((correction(c, pp) - correction(c, pm)) / (2 * e))
    out += ' %.10g ' % C + ' '.join('%.9g' % x for x in ders)
    print(out)


GROUPS = {'tetra': ('P 4/m', (4.4, 4.4, 6.1, 90, 90, 90)), 'ortho': ('P 2 2 2', (4.1, 5.7, 8.3, 90, 90, 90)),
          'hex': ('P -3', (4.9, 4.9, 5.4, 90, 90, 120)), 'mono': ('P 1 21/n 1', (5.1, 6.3, 7.2, 90, 103.5, 90)),
          'off': ('P 4/n :1', (6.0, 6.0, 4.5, 90, 90, 90))}
HKLS = [(1, 0, 0), (0, 0, 1), (1, 1, 0), (2, 1, 1), (1, -2, 3), (3, 1, 2), (0, 2, 1)]


def base(form, nor, grp, **kw):
    sym, cell = GROUPS[grp]
    c = dict(form=form, nor=nor, group=sym, cell=cell, u=(0.0, 0.0, 1.0), axes=[], steps=1, micro=0, job=0,
             ilo=0, abs=0, wl=1, lam=1.5406, F2=0.0, K=[0.0] * 10)
    c.update(kw)
    return c


def run(c, params):
    for hkl in HKLS:
        c['hkl'] = hkl
        emit(c, params)


print('# Preferred orientation and intensity corrections from their formulas (numpy %s, cctbx %s).'
      % (np.__version__, getattr(cctbx, '__version__', 'Debian python3-cctbx')))
print('# /usr/bin/python3 tools/engine/corrections_reference.py > engine/tests/data/corrections_reference.txt')
po = lambda: {('p', 2): rng.uniform(0.1, 1.5), ('p', 12): rng.uniform(0.4, 1.6), ('p', 13): rng.uniform(0.05, 0.4)}
expo = lambda: {('p', 2): rng.uniform(0.1, 1.5), ('p', 12): rng.uniform(-0.6, 0.6), ('p', 13): rng.uniform(0.05, 0.4)}
# Constant wavelength.
for grp in GROUPS:
    run(base('C', 0, grp, u=(1.0, 1.0, 1.0)), expo())
    run(base('C', 1, grp, u=(1.0, 0.0, 1.0)), po())
run(base('C', 1, 'tetra', micro=1, ilo=0, job=0), {**po(), ('g', 10): 0.05, ('g', 11): 0.3, ('g', 12): 0.2})
run(base('C', 1, 'tetra', micro=3, ilo=-2, job=2, wl=2), {**po(), ('g', 10): 0.05, ('g', 11): 0.3,
                                                          ('g', 12): 0.2, ('g', 13): 0.48})
run(base('C', 0, 'ortho', micro=1, ilo=1, job=0), {**expo(), ('g', 10): 0.05, ('g', 11): 0.3, ('g', 12): 0.2})
run(base('C', 0, 'hex', wl=1), {**expo(), ('g', 13): 0.5})
for nor, steps in ((2, 1), (3, 20), (3, 7)):
    for grp in ('tetra', 'mono'):
        run(base('C', nor, grp, axes=[(0.0, 0.0, 1.0), (1.0, 1.0, 0.0)], steps=steps),
            {('p', 2): 0.4, ('p', 85): 0.8, ('p', 86): 0.6, ('p', 87): 1.3, ('p', 88): 0.1})
    run(base('C', nor, 'ortho', axes=[(1.0, 0.0, 0.0), (0.0, 1.0, 1.0), (1.0, 1.0, 1.0)], steps=steps),
        {('p', 85): 0.7, ('p', 86): 0.5, ('p', 87): 1.2, ('p', 88): 0.3, ('p', 89): 0.9, ('p', 90): 0.7})
# Time of flight.
Kc = K_coeffs(0.7854)
tof = lambda **kw: base('T', kw.pop('nor', 1), kw.pop('grp', 'ortho'), u=(0.0, 1.0, 1.0), K=Kc, **kw)
run(tof(nor=0), {**expo(), ('g', 9): 1.2})
run(tof(), {**po(), ('g', 9): 1.2})
run(tof(nor=2, axes=[(0.0, 0.0, 1.0), (1.0, 0.0, 0.0)]), {('p', 85): 0.8, ('p', 86): 0.6, ('p', 87): 1.3,
                                                            ('g', 9): 1.2})
for model, mu, extra in ((1, 0.0001, 0.0), (1, 0.3, 0.1), (2, 0.2, 0.0), (3, 0.4, 0.0), (4, 0.3, 0.0), (4, 2.5, 0.0)):
    run(tof(abs=model), {**po(), ('g', 9): 1.5, ('p', 41): mu, ('p', 42): extra})
for g, F2 in ((0.02, 40.0), (3.0, 900.0)):
    run(tof(F2=F2), {**po(), ('g', 9): 1.5, ('p', 17): g})
# Extinction at x = 1 exactly: d = 2, B = 2, V = 64 (a cube of 4) gives v/V = 1/16; F2 = 256, g = 1.
c = base('T', 0, 'ortho', cell=(4.0, 4.0, 4.0, 90, 90, 90), F2=256.0)
c['hkl'] = (0, 2, 0)
emit(c, {('g', 9): 2.0, ('p', 17): 1.0})
# Energy dispersive.
run(base('E', 0, 'tetra', u=(1.0, 1.0, 1.0)), expo())
run(base('E', 1, 'hex', u=(1.0, 0.0, 1.0)), po())
