#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Seeded generator of whole control files.

Writes control files of both layouts with random flags, comment lines in
random places, WGHT lines, data-file names, instrument, range, background and
excluded-region lines, the pattern parameter lines, and the phases (phase
lines of both layouts, COMMANDS blocks, space-group lines, crystal atoms,
the profile block of every contributing pattern with its scale, width,
cell, asymmetry, preferred-orientation, size, strain and special-reflection
lines, propagation vectors, soft distance and angle constraints) and the
plot request, and beside each file
the values a reader must find, worked out here from the file's grammar and
rules (independently of the reader). Mutated copies (a letter in a number, a
file cut short) carry the status and the line number the reader must report.

Run by hand:
    /usr/bin/python3 tools/engine/pcr_global_generator.py engine/tests/data/pcr_generated
The C++ test engine/tests/pcr_generated_test.cpp reads the directory.
"""
import math
import os
import random
import sys

SEED = 20261227
FILES = 40


def f32(x):
    import struct
    return struct.unpack('f', struct.pack('f', x))[0]


class Writer:
    def __init__(self, rng):
        self.rng = rng
        self.lines = []
        self.signature_lines = []  # (line number, is-real-field-line)

    def comment(self, p=0.3):
        if self.rng.random() < p:
            self.lines.append(self.rng.choice(['!', '! a comment', '#', '', '   ']))

    def direct_comment(self, p=0.3):
        # Blocks read line by line take only lines beginning with "!" as
        # comments (a blank line there is data).
        if self.rng.random() < p:
            self.lines.append(self.rng.choice(['!', '! a comment', '!!']))

    def direct(self, text):
        self.lines.append(text)

    def sig(self, text, mutable=True):
        # mutable: every digit of the line belongs to a number, so that a
        # letter put in place of one makes the line unreadable.
        self.comment()
        self.lines.append(text)
        self.signature_lines.append((len(self.lines), mutable))


def fnum(x):
    return ('%.6f' % x).rstrip('0').rstrip('.') if x != int(x) else '%d.0' % x


def make(rng, index, force=None):
    # force: (multi, patterns, phases) in place of the random choice.
    w = Writer(rng)
    exp = {}
    needed_files = []
    multi = rng.random() < 0.5
    npatt = rng.randint(1, 4) if multi else 1
    if force:
        multi, npatt = force[0], force[1]
    w.direct('Generated control file %d' % index)
    if rng.random() < 0.5:
        chi2 = round(rng.uniform(0.5, 50), 3)
        w.direct('! Current global Chi2 (Bragg contrib.) =   %.3f' % chi2)
        exp['header.Global_Chi2'] = chi2
    else:
        exp['header.Global_Chi2'] = 1.0e8
    w.direct('!Generated, layout %s' % ('multi' if multi else 'single'))
    pats = []
    for i in range(npatt):
        p = dict(Job=rng.choice([0, 1, 2, 3]), Npr=rng.choice([5, 7]),
                 Uni=rng.choice([0, 0, 1]) if multi else 0,
                 Nba=rng.choice([0, 3, 4, -1, -3, -4, -5, 1, -2]), Nex=rng.randint(0, 2),
                 Iwg=rng.choice([0, 3]), Anm=rng.randint(0, 1), Nor=rng.choice([0, 0, 1, 2, 3]))
        pats.append(p)
    flags = [1] * npatt
    weights = [1.0] * npatt
    if multi:
        flags = [rng.choice([0, 1, 1]) for _ in range(npatt)]
        if sum(flags) == 0:
            flags[0] = 1
        weights = [float(rng.randint(1, 4)) for _ in range(npatt)]
        w.direct('NPATT %3d' % npatt + ' ' * (14 - len('NPATT %3d' % npatt)) + ' '.join('%d' % f for f in flags))
        w.direct('W_PAT ' + ' '.join('%.1f' % x for x in weights))
        s = sum(wt for wt, f in zip(weights, flags) if f)
        for i in range(npatt):
            exp['header.W_PAT.%d' % (i + 1)] = weights[i] / s
            exp['header.Pattern_Flag.%d' % (i + 1)] = flags[i]
    dum = rng.choice([0, 3])
    opt, aut = rng.randint(0, 1), rng.randint(0, 1)
    nph = rng.randint(1, 3)
    if force:
        nph = force[2]
    exp.update({'header.NPATT': npatt, 'header.Single_Pattern_Layout': int(not multi), 'run.Nph': nph,
                'run.Dum': dum, 'header.Opt': opt, 'header.Aut': aut})
    if multi:
        w.sig('%4d %3d   0   0   0 %3d %3d' % (nph, dum, opt, aut))
        for p in pats:
            w.sig('%4d%4d%4d%4d   0%4d%4d   0   0   0%4d   0%4d   0' % (
                p['Job'], p['Npr'], p['Nba'], p['Nex'], p['Nor'], p['Iwg'], p['Uni'], p['Anm']))
    else:
        p = pats[0]
        w.sig('%4d%4d%4d%4d%4d   0%4d%4d%4d   0   0   0   0   0   0   0   0 %3d %3d' % (
            p['Job'], p['Npr'], nph, p['Nba'], p['Nex'], p['Nor'], dum, p['Iwg'], opt, aut))
    # WGHT lines
    for i, p in enumerate(pats):
        if p['Iwg'] != 3:
            continue
        a = round(rng.uniform(0.01, 0.3), 3)
        word = rng.choice(['fixed', 'refine', None])
        w.direct_comment()
        if word is None:
            w.direct('WGHT %.3f 0.0 0.0 0.0 0.0 0.333' % a)
            exp['wght.%d.a' % (i + 1)] = 0.2 if multi else 0.1
            exp['wght.%d.refine' % (i + 1)] = 0
        else:
            w.direct('WGHT %.3f 0.0 0.0 0.0 0.0 0.333 %s' % (a, word))
            exp['wght.%d.a' % (i + 1)] = a
            exp['wght.%d.refine' % (i + 1)] = int(word == 'refine')
    if multi:
        for i in range(npatt):
            name = 'gen%d_%d' % (index, i + 1)
            ext = rng.choice(['.dat', '.xy', ''])
            w.direct_comment()
            w.direct(name + ext)
            needed_files.append(name + (ext if ext else '.dat'))
            exp['files.Data_Code.%d' % (i + 1)] = name
            exp['files.Data_Ext.%d' % (i + 1)] = ext if ext else '.dat'
    for i, p in enumerate(pats):
        exp['p%d.Job' % (i + 1)] = p['Job']
        nba = p['Nba']
        exp['p%d.Nba' % (i + 1)] = abs(nba)
        exp['p%d.Nba_Sign' % (i + 1)] = -1 if nba < 0 else 1
        exp['p%d.Neutron_Like' % (i + 1)] = int(p['Job'] in (1, 3))
    # output flags
    ls2 = []
    if multi:
        w.sig('   0   1   0   0   0   0')
        for i, p in enumerate(pats):
            l2 = rng.choice([0, 4])
            prf = rng.choice([1, 2])
            ls2.append(l2)
            p['Prf'] = prf
            w.sig('   0   0   1   0%4d   0%4d   0   0   0   0' % (l2, prf))
    else:
        l2 = rng.choice([0, 4])
        prf = 1
        ls2.append(l2)
        pats[0]['Prf'] = prf
        w.sig('   0   0   1   0   1   0%4d   0   0%4d   0   0   0   0   0   0   0' % (l2, prf))
    for i, p in enumerate(pats):
        exp['p%d.Ls2' % (i + 1)] = ls2[i]
    # instrument lines and VARY/FIX
    for i, p in enumerate(pats):
        n = i + 1
        p['vary'] = []
        if p['Uni'] == 1:
            bk = round(rng.uniform(1000, 5000), 1)
            wdt = round(rng.uniform(1, 8), 1)
            w.sig(' %.1f %.1f 0' % (bk, wdt))
            exp['p%d.Wdt' % n] = wdt
            exp['p%d.Lambda1' % n] = 1.0
            exp['p%d.Npr' % n] = p['Npr'] if p['Npr'] in (7, 9, 10, 13) else 9
            p['ratio_neg'] = 0
            exp['p%d.Prf' % n] = 3 if (abs(p['Job']) == 3 or p['Prf'] == 1) else p['Prf']
            p['Bkpos'] = bk
        else:
            l1 = rng.choice([1.54056, 0.7107, 1.2251])
            ratio = rng.choice([0.5, -0.5, 0.0])
            wdt = round(rng.uniform(1, 20), 1)
            mur = rng.choice([0.0, 0.5, -0.3])
            bk = rng.choice([0.0, 40.0])
            w.sig(' %s %s %s %s %s 0.8 %s 50.0 0.0 0.0' % (fnum(l1), fnum(l1 * 1.0025), fnum(ratio), fnum(bk),
                                                          fnum(wdt), fnum(mur)))
            exp['p%d.Lambda1' % n] = l1
            exp['p%d.Wdt' % n] = max(wdt, 3.0)
            exp['p%d.Ratio_Negative' % n] = int(ratio < 0)
            exp['p%d.Lambda_Weight.2' % n] = abs(ratio)
            exp['p%d.muR' % n] = abs(mur)
            exp['p%d.Iabscor' % n] = 4 if mur < 0 else (2 if mur > 1e-4 else 2)
            exp['p%d.muR2' % n] = abs(mur) if (0 < abs(ratio) < 1) else 0.0
            exp['p%d.Npr' % n] = p['Npr']
            p['ratio_neg'] = int(ratio < 0)
            p['Bkpos'] = bk
        if rng.random() < 0.5:
            keys = rng.sample(['zero', 'backgd', 'sycos'], rng.randint(1, 2))
            p['vary'] = keys
            w.direct('VARY ' + ' '.join(keys))
        p['fix'] = False
        if rng.random() < 0.2:
            p['fix'] = True
            w.direct('FIX backgd')
    # cycle line and ranges
    ncy = rng.choice([0, 1, 5, 20])
    eps = rng.choice([0.0, 0.1, 0.0005])
    exp['run.NCY'] = max(ncy, 1) if ncy >= 2 else 1
    exp['run.Eps'] = 0.01 if eps < 0.001 else eps
    for p in pats:
        if p['Uni'] == 1:
            p['range'] = (1000.0, round(rng.uniform(1, 10), 2), 20000.0)
        else:
            p['range'] = (float(rng.randint(5, 20)), rng.choice([0.02, 0.05, 0.01]), float(rng.randint(100, 150)))
    if multi:
        w.sig('%3d %s 1.0 1.0 1.0 1.0' % (ncy, fnum(eps)))
        for p in pats:
            t = p['range']
            w.sig(' %s %s %s 0.0 0.0' % (fnum(t[0]), fnum(t[1]), fnum(t[2])))
    else:
        t = pats[0]['range']
        w.sig('%3d %s 1.0 1.0 1.0 1.0 %s %s %s 0.0 0.0' % (ncy, fnum(eps), fnum(t[0]), fnum(t[1]), fnum(t[2])))
    for i, p in enumerate(pats):
        n = i + 1
        exp['p%d.Thmin' % n], exp['p%d.Step' % n], exp['p%d.Thmax' % n] = p['range']
        exp['p%d.Bkpos' % n] = p['Bkpos'] if p['Bkpos'] > 0 else (p['range'][2] - p['range'][0]) / 2
    # background points and excluded regions
    codes = {}
    for i, p in enumerate(pats):
        n = i + 1
        nba = p['Nba']
        points = []
        if nba >= 2:
            for k in range(nba):
                x = round(p['range'][0] + (k + 0.5) * (p['range'][2] - p['range'][0]) / nba, 2)
                c = rng.choice([0.0, 0.0, 11.0])
                points.append((x, float(100 + k), c))
                w.sig(' %s %s %s' % (fnum(x), fnum(100 + k), fnum(c)))
        regions = []
        for r in range(p['Nex']):
            lo = p['range'][0] + r * 3.0
            regions.append((lo, lo + 2.0))
            w.sig(' %s %s' % (fnum(lo), fnum(lo + 2.0)))
        cd = {}
        for k, (x, y, c) in enumerate(points):
            cd[14 + k] = c
            exp['p%d.glb_value.%d' % (n, 14 + k)] = y
            exp['p%d.bkg_position.%d' % (n, k + 1)] = x
        if 'backgd' in p['vary'] and nba >= 2:
            for k, (x, y, c) in enumerate(points):
                inside = any(lo <= x <= hi for lo, hi in regions)
                if not inside and abs(cd[14 + k]) < 0.05:
                    cd[14 + k] = 1.0
        if p['fix'] and nba >= 2:
            for k in range(len(points)):
                cd[14 + k] = 0.0
        codes[n] = cd
    # parameter part
    w.sig('   %d' % rng.randint(0, 9))
    for i, p in enumerate(pats):
        n = i + 1
        zero = round(rng.uniform(-0.05, 0.05), 4)
        zc = rng.choice([0.0, 0.0005, 21.0])
        w.sig(' %s %s 0.0 0.0 0.0 0.0 %s 0.0 0' % (fnum(zero), fnum(zc), fnum(1.54 if p['Uni'] == 0 else 90.0)))
        exp['p%d.glb_value.1' % n] = zero
        c = zc
        if 'zero' in p['vary'] and abs(c) < 0.001:
            c = 1.0
        exp['p%d.glb_code.1' % n] = c
        if p['Uni'] == 1:
            exp['p%d.glb_value.9' % n] = 2 * math.sin(math.radians(45.0))
        nba = p['Nba']
        groups = {0: [14], -1: [14, 26, 32], -3: [14, 20], -4: [14, 20], -5: [14, 20]}.get(nba)
        if groups is not None:
            for g in groups:
                vals = [round(rng.uniform(-5, 5), 2) for _ in range(6)]
                w.sig(' ' + ' '.join(fnum(v) for v in vals))
                w.sig(' 0 0 0 0 0 0')
                for k, v in enumerate(vals):
                    if nba == -1 and g + k in (36, 37) and v < 1e-5:
                        v = 1.0
                    exp['p%d.glb_value.%d' % (n, g + k)] = v
            if nba in (-4, -5):
                w.direct('! no further group')
            if nba == -5:
                w.direct('! none either')
        elif nba == 1:
            w.sig(' 2.0 1.0 1.0 1.0')
            w.sig(' 0 0 0 0')
            exp['p%d.glb_value.14' % n] = 2.0
        elif nba == -2:
            w.sig(' 15.5')
            exp['p%d.Revavuz_Window' % n] = 15.5
        for slot, c in codes[n].items():
            exp['p%d.glb_code.%d' % (n, slot)] = c
    # The phases, then (no limit lines, no restraints) the plot request.
    for i, p in enumerate(pats):
        p['npr_final'] = exp['p%d.Npr' % (i + 1)]
        exp['p%d.Nor' % (i + 1)] = p['Nor']
    cut_unsafe = set()
    phases = make_phases(w, rng, exp, pats, multi, nph, cut_unsafe)
    if exp['run.Ias'] and dum == 0:
        exp['run.Dum'] = 1
    ptp = rng.randint(1, npatt)
    x1, x2 = float(rng.randint(5, 30)), float(rng.randint(60, 140))
    exp['run.Plot_Low.1'], exp['run.Plot_High.1'] = pats[0]['range'][0], pats[0]['range'][2]
    if rng.random() < 0.7:
        w.direct('!  2Th1/TOF1    2Th2/TOF2  Pattern to plot')
        w.direct('  %s %s %d' % (fnum(x1), fnum(x2), ptp))
        exp['run.Plot_Low.%d' % ptp], exp['run.Plot_High.%d' % ptp] = x1, x2
        if npatt == 1:
            ptp = 1
    else:
        ptp = 1
    exp['run.Pattern_To_Plot'] = ptp
    if exp['p%d.Ls2' % ptp] == 0:
        exp['p%d.Ls2' % ptp] = 4
    w.cut_unsafe = cut_unsafe
    return w, exp, needed_files


# ---- Phases ------------------------------------------------------------------

# Space groups of the generated phases: symbol, Laue-class index, family (the
# cell ties follow the family; the monoclinic setting has unique axis b) and
# the strain model of the Laue class.
GROUPS = [('F m -3 m', 14, 'cubic', 14), ('P m -3 m', 14, 'cubic', 14), ('P a -3', 13, 'cubic', 13),
          ('I 4/m m m', 5, 'tetragonal', 5), ('P 42/n', 4, 'tetragonal', 4),
          ('P 63/m m c', 12, 'hexagonal', 12), ('P -3', 8, 'hexagonal', 8),
          ('P b n m', 3, 'orthorhombic', 3), ('P 1 21/c 1', 2, 'monoclinic', 2), ('P -1', 1, 'triclinic', 1)]

# Laue-class strain lines (anisotropic coefficients, Str 1): the field counts of
# the pairs, filling slots from 18 on (the cubic classes have two terms, S_400
# and S_220).
STRAIN_PAIRS = {1: [5, 5, 5], 2: [5, 4], 3: [6], 4: [4], 5: [4], 8: [3], 11: [3], 12: [3], 13: [2], 14: [2]}

CODES = [0.0, 0.0, 0.0, 1.0, 11.0, 21.0, -31.0, 41.5]
ELEMENTS = ['Fe', 'O', 'Si', 'Al', 'Mn', 'Ca']


def random_cell(rng, family):
    a = round(rng.uniform(3.5, 12.0), 4)
    if family == 'cubic':
        return [a, a, a, 90.0, 90.0, 90.0]
    c = round(rng.uniform(3.5, 15.0), 4)
    if family == 'tetragonal':
        return [a, a, c, 90.0, 90.0, 90.0]
    if family == 'hexagonal':
        return [a, a, c, 90.0, 90.0, 120.0]
    b = round(rng.uniform(3.5, 12.0), 4)
    if family == 'orthorhombic':
        return [a, b, c, 90.0, 90.0, 90.0]
    if family == 'monoclinic':
        return [a, b, c, 90.0, round(rng.uniform(95, 115), 3), 90.0]
    return [a, b, c] + [round(rng.uniform(82, 100), 3) for _ in range(3)]


def tie_cell_codes(laue, codes):
    """The codes of a, b, c, alpha, beta, gamma after the ties of the Laue class."""
    c = list(codes)
    if laue == 2:  # unique axis b
        c[3] = c[5] = 0.0
    elif laue == 3:
        c[3] = c[4] = c[5] = 0.0
    elif laue in (4, 5):
        c[1] = c[0]
        c[3] = c[4] = c[5] = 0.0
    elif 8 <= laue <= 12:
        c[1] = c[0]
        c[3] = c[4] = 0.0
        c[5] = c[0]
    elif laue in (13, 14):
        c[1] = c[2] = c[0]
        c[3] = c[4] = c[5] = 0.0
    return c


def reciprocal_metric(cell):
    """A..F of 1/d^2 = A h^2 + B k^2 + C l^2 + D kl + E hl + F hk (the inverse metric)."""
    a, b, c = (f32(x) for x in cell[:3])
    al, be, ga = (math.radians(f32(x)) for x in cell[3:])
    g = [[a * a, a * b * math.cos(ga), a * c * math.cos(be)],
         [a * b * math.cos(ga), b * b, b * c * math.cos(al)],
         [a * c * math.cos(be), b * c * math.cos(al), c * c]]
    det = (g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0])
           + g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]))
    inv = [[(g[(j + 1) % 3][(i + 1) % 3] * g[(j + 2) % 3][(i + 2) % 3]
             - g[(j + 1) % 3][(i + 2) % 3] * g[(j + 2) % 3][(i + 1) % 3]) / det for j in range(3)] for i in range(3)]
    return [inv[0][0], inv[1][1], inv[2][2], 2 * inv[1][2], 2 * inv[0][2], 2 * inv[0][1]]


def rvals(rng, n, lo=-1.0, hi=1.0):
    return [round(rng.uniform(lo, hi), 4) for _ in range(n)]


def pair(w, exp, key, slots, values, codes):
    """A values line and its codes line filling the given slots."""
    w.sig(' ' + ' '.join(fnum(v) for v in values))
    w.sig(' ' + ' '.join(fnum(c) for c in codes))
    for s, v, c in zip(slots, values, codes):
        exp['%s.value.%d' % (key, s)] = v
        exp['%s.code.%d' % (key, s)] = c


def text_value(t):
    return t.replace(' ', '~')


def amplitude_selection(read, n):
    """The selection entries 1..n of the amplitudes after the rules of the first entry."""
    e = read[:] + [0] * (n + 2)
    if not any(read):
        e[0] = -3
    c = e[0]
    if abs(c) <= 2:
        return e[:n]
    if c == n:
        return [1] * n
    if c == -n:
        return [0] * n
    out = [-1] * n
    if c >= 1:
        for m in read[1:1 + c]:
            if m > 0:
                out[m - 1] = 1
            elif m < 0:
                out[-m - 1] = 0
    return out


def k_equivalent_to_minus_k(k, lattice):
    """True when 2k is a vector of the reciprocal lattice of the lattice type."""
    two_k = [2 * x for x in k]
    if any(abs(x - round(x)) > 1e-6 for x in two_k):
        return False
    centring = {'P': [], 'I': [(0.5, 0.5, 0.5)], 'F': [(0, 0.5, 0.5), (0.5, 0, 0.5), (0.5, 0.5, 0)]}[lattice]
    return all(abs(sum(a * b for a, b in zip(two_k, t)) - round(sum(a * b for a, b in zip(two_k, t)))) < 1e-6
               for t in centring)


def make_phases(w, rng, exp, pats, multi, nph, cut_unsafe):
    npatt = len(pats)
    atom_offset = 0
    sash = []
    phases = []
    for k in range(1, nph + 1):
        ph = dict(Jbt=rng.choice([0, 0, 0, 2, -2, 3, 1, -1, 5, 10, -10, 4, -4, 15, -15]), group=rng.choice(GROUPS), Str=rng.choice([0, 1]),
                  More=rng.randint(0, 1), Nvk=rng.choice([0, 0, 1, -1]))
        if k == 1 and rng.random() < 0.25:
            # A symmetry-mode phase first (the first phase holds the most vector modes).
            ph['Jbt'] = rng.choice([6, -6])
        modes = abs(ph['Jbt']) == 6
        magnetic = abs(ph['Jbt']) in (1, 5)
        nuclear_magnetic = abs(ph['Jbt']) == 10
        modulated = abs(ph['Jbt']) == 15
        rigid = abs(ph['Jbt']) == 4
        if ph['Jbt'] == 0 or magnetic or nuclear_magnetic or modes or modulated:
            ph['Nat'] = rng.randint(1, 3) if not modes else rng.randint(0, 2)
        elif rigid:
            ph['Nat'] = rng.randint(1, 4)
        elif abs(ph['Jbt']) == 2:
            ph['Nat'] = rng.choice([0, 2])
        else:
            ph['Nat'] = 0
        if ph['Jbt'] != 0 and not magnetic and not nuclear_magnetic and not modulated:
            ph['Nvk'] = 0
        # Extra named parameters (slots 98 on) of rigid-body phases.
        ph['Furth'] = rng.randint(0, 2) if rigid else 0
        ph['Dis'] = rng.randint(0, 2) if ph['Jbt'] == 0 and ph['Nat'] >= 2 else 0
        ph['Ang'] = rng.randint(0, 1) if ph['Jbt'] == 0 and ph['Nat'] >= 3 else 0
        # The third word of the phase line counts moment constraints in magnetic phases.
        ph['Mom'] = rng.randint(0, 2) if magnetic else 0
        key = 'ph%d' % k
        # Name line and the optional COMMANDS block.
        name = 'Generated phase %d' % k
        w.direct_comment()
        w.direct(name)
        if modes:
            # A symmetry-mode phase has its positions fixed: "FIX xyz" in columns 32-38.
            name = name.ljust(31) + 'FIX xyz'
        exp['text.%s.name' % key] = text_value(name)
        if rng.random() < 0.4:
            w.direct('COMMANDS')
            grid = [rng.randint(4, 30) for _ in range(3)]
            w.direct('  NN_GRID %d %d %d' % tuple(grid))
            w.direct(rng.choice(['END COMMANDS', 'end commands', 'End']))
            exp['%s.grid.1' % key], exp['%s.grid.2' % key], exp['%s.grid.3' % key] = grid
            exp['%s.Command_Count' % key] = 1
        else:
            exp['%s.Command_Count' % key] = 0
        # Phase lines; per pattern: contribution, Irf, Npr, special reflections, shifts, Pr.
        per = []
        for i, p in enumerate(pats):
            tof = p['Uni'] == 1
            q = dict(Contribution=1, Npr=rng.choice([0, 9, 10] if tof else [0, 5, 7]), Nsp_Ref=0, Ph_Shift=0,
                     Pr=rng.choice([[0.0, 0.0, 0.0], [0.0, 0.0, 1.0], [1.0, 1.0, 0.0]]),
                     Brind=rng.choice([0.0, 1.0, 0.5]))
            q['Irf'] = 2 if abs(ph['Jbt']) == 2 and p['Job'] >= 2 else 0
            if multi:
                q['Contribution'] = rng.choice([0, 1, 1])
            if multi or ph['More']:
                q['Nsp_Ref'] = rng.choice([0, 0, 1, 2])
                q['Ph_Shift'] = rng.choice([0, 1])
            per.append(q)
        third = ph['Mom'] if magnetic else ph['Ang']
        atz = round(rng.uniform(10, 500), 2)
        jvi = (0, 0, 0, 0, 0, 0)
        if not multi:
            q = per[0]
            w.sig('%4d%4d%4d %s %s %s %4d%4d   0%4d%4d %s %4d%4d%4d' % (
                ph['Nat'], ph['Dis'], third, fnum(q['Pr'][0]), fnum(q['Pr'][1]), fnum(q['Pr'][2]), ph['Jbt'], q['Irf'],
                ph['Str'], ph['Furth'], fnum(atz), ph['Nvk'], q['Npr'], ph['More']))
            cut_unsafe.add(len(w.lines))
            if ph['More']:
                w.sig('   0   0   0   0   0   0 %s 0.0 0.0 0.0   0%4d%4d   0' % (
                    fnum(q['Brind']), q['Nsp_Ref'], q['Ph_Shift']))
            else:
                q['Brind'] = 0.0
        else:
            w.sig('%4d%4d%4d%4d   0%4d%4d %s %4d%4d' % (ph['Nat'], ph['Dis'], third, ph['Jbt'], ph['Str'], ph['Furth'],
                                                        fnum(atz), ph['Nvk'], ph['More']))
            cut_unsafe.add(len(w.lines))
            if ph['More']:
                w.sig('   0   0   0   0   0   0   0')
            w.sig(' ' + ' '.join('%d' % q['Contribution'] for q in per))
            for i, q in enumerate(per):
                if not q['Contribution']:
                    q['Npr'], q['Nsp_Ref'], q['Ph_Shift'], q['Pr'], q['Brind'] = 0, 0, 0, [0.0, 0.0, 0.0], 0.0
                    q['Irf'] = 0
                    continue
                w.sig('%4d%4d%4d%4d%4d' % (q['Irf'], q['Npr'], 1, q['Nsp_Ref'], q['Ph_Shift']))
                w.sig(' %s %s %s %s 0.0 0.0 0.0' % (fnum(q['Pr'][0]), fnum(q['Pr'][1]), fnum(q['Pr'][2]),
                                                    fnum(q['Brind'])))
        for i, q in enumerate(per):
            n = i + 1
            if abs(sum(abs(x) for x in q['Pr'])) < 0.01:
                q['Pr'] = [q['Pr'][0], q['Pr'][1], 1.0]
            q['Brind'] = 1.0 if q['Brind'] < 1e-15 else q['Brind']
            q['npr'] = q['Npr'] if q['Npr'] != 0 else pats[i]['npr_final']
            exp['%s.pat%d.Npr' % (key, n)] = q['npr']
            exp['%s.pat%d.Brind' % (key, n)] = q['Brind']
            exp['%s.pat%d.Contribution' % (key, n)] = q['Contribution']
            exp['%s.pat%d.Irf' % (key, n)] = q['Irf']
        exp.update({'%s.Nat' % key: ph['Nat'], '%s.Jbt' % key: ph['Jbt'], '%s.Nvk' % key: abs(ph['Nvk']),
                    '%s.Dis' % key: ph['Dis'], '%s.Ang' % key: ph['Ang'], '%s.Str' % key: ph['Str'],
                    '%s.Mom' % key: ph['Mom']})
        exp['text.%s.Nvk_Sign_Marker' % key] = 'Y' if ph['Nvk'] < 0 else 'N'
        # Space-group line: blanks doubled at random and a comment after "<".
        symbol = ph['group'][0]
        written = symbol
        if ' ' in symbol and rng.random() < 0.5:
            j = symbol.index(' ')
            written = symbol[:j] + ' ' + symbol[j:]
        w.direct_comment()
        w.direct(('   ' if rng.random() < 0.5 else '') + written + rng.choice(['', '      <--Space group symbol']))
        exp['text.%s.symbol' % key] = text_value(symbol)
        # Atoms.
        labels = []
        if magnetic:
            for a in range(1, ph['Nat'] + 1):
                n = atom_offset + a
                el = rng.choice(ELEMENTS)
                label = '%s%d' % (el, a)
                labels.append(label)
                mag, vek = rng.randint(0, 1), rng.randint(0, 1)
                v1 = [round(rng.uniform(0, 1), 5) for _ in range(3)] + [round(rng.uniform(0.1, 2), 3),
                                                                         round(rng.uniform(0.1, 1), 4)]
                v1 += [round(rng.uniform(-5, 5), 3) for _ in range(3)]
                w.sig('%-4s %-4s %d %d ' % (label, 'M' + el.upper(), mag, vek) + ' '.join(fnum(x) for x in v1),
                      mutable=False)
                c1 = [rng.choice(CODES) for _ in range(8)]
                w.sig(' ' + ' '.join(fnum(x) for x in c1))
                v3 = [round(rng.uniform(-5, 5), 3) for _ in range(3)] + rvals(rng, 3, 0.0005, 0.02) + [
                    round(rng.uniform(0, 100), 2)]
                c3 = [rng.choice(CODES) for _ in range(7)]
                w.sig(' ' + ' '.join(fnum(x) for x in v3))
                w.sig(' ' + ' '.join(fnum(x) for x in c3))
                exp['text.atom%d.label' % n] = label
                exp['atom%d.N_t' % n] = 1
                exp['atom%d.Mag' % n] = mag
                exp['atom%d.Vek' % n] = vek if ph['Nvk'] != 0 else 0
                for s, x, y in zip(range(1, 9), v1, c1):
                    exp['atom%d.value.%d' % (n, s)], exp['atom%d.code.%d' % (n, s)] = x, y
                for s, x, y in zip([9, 10, 11, 13, 14, 15, 12], v3, c3):
                    exp['atom%d.value.%d' % (n, s)], exp['atom%d.code.%d' % (n, s)] = x, y
        elif rigid:
            # A free atom (no digit 1-9 in its label), then a body: its first
            # atom (prefix number 1) and further atoms with internal
            # coordinates. DEG and KIND are not negative: no conversion.
            body = rng.choice(['C', 'N'])
            for a in range(1, ph['Nat'] + 1):
                n = atom_offset + a
                label = 'Ox' if a == 1 else '%s%d' % (body, a - 1)
                labels.append(label)
                free, first = a == 1, a == 2
                v = [round(rng.uniform(0, 1), 5) for _ in range(3)] + [round(rng.uniform(0.1, 2), 3),
                                                                        round(rng.uniform(0.1, 1), 4)]
                # P6 is a small whole number; a first atom's P7 and P8 are the
                # body's angles, a further atom's are whole numbers; a free
                # atom has none.
                if free:
                    v += [rng.choice([0.0, 2.0]), 0.0, 0.0]
                elif first:
                    v += [float(rng.randint(0, 4)), round(rng.uniform(0, 3), 3), round(rng.uniform(0, 3), 3)]
                else:
                    v += [float(rng.randint(0, 4)), float(rng.randint(0, 9)), float(rng.randint(0, 9))]
                nt = v[5]
                w.sig('%-6s %-4s ' % (label, 'O' if free else body) + ' '.join(fnum(x) for x in v) + '   0',
                      mutable=False)
                exp['text.atom%d.label' % n] = label
                if free:
                    c = [rng.choice(CODES) for _ in range(6)]
                    w.sig(' ' + ' '.join(fnum(x) for x in c))
                    stored = 5
                    exp['atom%d.N_t' % n] = int(nt)
                    if nt == 2.0:
                        pair(w, exp, 'atom%d' % n, range(13, 19), rvals(rng, 6, 0.0005, 0.02),
                             [rng.choice(CODES) for _ in range(6)])
                elif first:
                    c = [rng.choice(CODES) for _ in range(8)]
                    w.sig(' ' + ' '.join(fnum(x) for x in c))
                    stored = 8
                    body_v = [round(rng.uniform(-2, 2), 4) for _ in range(8)]
                    w.sig(' ' + ' '.join(fnum(x) for x in body_v) + ' %d %d' % (rng.randint(0, 1), rng.randint(0, 3)))
                    bc = [rng.choice(CODES) for _ in range(7)]
                    w.sig(' ' + ' '.join(fnum(x) for x in bc))
                    for j in range(8):
                        exp['atom%d.value.%d' % (n, 9 + j)] = body_v[j]
                    for j in range(7):
                        exp['atom%d.code.%d' % (n, 9 + j)] = bc[j]
                else:
                    c = [rng.choice(CODES) for _ in range(8)]
                    w.sig(' ' + ' '.join(fnum(x) for x in c))
                    stored = 5
                    internal = [round(rng.uniform(0.5, 3), 4) for _ in range(8)]
                    ic = [rng.choice(CODES) for _ in range(7)]
                    w.sig(' ' + ' '.join(fnum(x) for x in internal))
                    w.sig(' ' + ' '.join(fnum(x) for x in ic))
                    for j in range(3):
                        exp['atom%d.value.%d' % (n, 9 + j)] = internal[j]
                        exp['atom%d.code.%d' % (n, 9 + j)] = ic[j]
                for j in range(8):
                    exp['atom%d.value.%d' % (n, j + 1)] = v[j]
                for j in range(stored):
                    exp['atom%d.code.%d' % (n, j + 1)] = c[j]
        elif modulated:
            for a in range(1, ph['Nat'] + 1):
                n = atom_offset + a
                el = rng.choice(ELEMENTS)
                label = '%s%d' % (el, a)
                labels.append(label)
                mag, vek, nt, nki = rng.randint(0, 1), rng.randint(0, 1), rng.choice([0, 1, 2]), rng.randint(0, 3)
                v1 = [round(rng.uniform(0, 1), 5) for _ in range(3)] + [round(rng.uniform(0.1, 2), 3),
                                                                         round(rng.uniform(0.1, 1), 4)]
                w.sig('%-4s %-4s %d %d ' % (label, el.upper(), mag, vek) + ' '.join(fnum(x) for x in v1) +
                      ' %d %d' % (nt, nki), mutable=False)
                c1 = [rng.choice(CODES) for _ in range(5)]
                w.sig(' ' + ' '.join(fnum(x) for x in c1))
                exp['text.atom%d.label' % n] = label
                exp['atom%d.N_t' % n] = nt
                exp['atom%d.Nki' % n] = nki
                for s_, x, y in zip(range(1, 6), v1, c1):
                    exp['atom%d.value.%d' % (n, s_)], exp['atom%d.code.%d' % (n, s_)] = x, y
                if nt == 1:
                    pair(w, exp, 'atom%d' % n, range(6, 13), [round(rng.uniform(-5, 5), 3) for _ in range(7)],
                         [rng.choice(CODES) for _ in range(7)])
                elif nt == 2:
                    pair(w, exp, 'atom%d' % n, range(13, 19), rvals(rng, 6, 0.0005, 0.02),
                         [rng.choice(CODES) for _ in range(6)])
                for wave in range(1, nki + 1):
                    v, c = rvals(rng, 7), [rng.choice(CODES) for _ in range(7)]
                    # A displacive wave runs along one of the phase's vectors.
                    dep, dvek = rng.randint(0, 1), rng.randint(1, 2)
                    if ph['Nvk'] == 0:
                        dep = 0
                    else:
                        dvek = min(dvek, abs(ph['Nvk']))
                    w.sig(' ' + ' '.join(fnum(x) for x in v) + ' %d %d' % (dep, dvek))
                    w.sig(' ' + ' '.join(fnum(x) for x in c))
                    for j in range(7):
                        exp['atom%d.value.%d' % (n, 7 * wave + 12 + j)] = v[j]
                        exp['atom%d.code.%d' % (n, 7 * wave + 12 + j)] = c[j]
        elif nuclear_magnetic:
            for a in range(1, ph['Nat'] + 1):
                n = atom_offset + a
                el = rng.choice(ELEMENTS)
                label = '%s%d' % (el, a)
                labels.append(label)
                mag, vek, nt = rng.randint(0, 1), rng.randint(0, 1), rng.choice([0, 1, 2, 3, -1, 6])
                v1 = [round(rng.uniform(0, 1), 5) for _ in range(3)] + [round(rng.uniform(0.1, 2), 3),
                                                                         round(rng.uniform(0.1, 1), 4)]
                w.sig('%-4s %-4s %d %d ' % (label, el.upper(), mag, vek) + ' '.join(fnum(x) for x in v1) +
                      ' %d 0' % nt, mutable=False)
                c1 = [rng.choice(CODES) for _ in range(5)]
                w.sig(' ' + ' '.join(fnum(x) for x in c1))
                exp['text.atom%d.label' % n] = label
                exp['atom%d.N_t' % n] = nt
                exp['atom%d.Mag' % n] = mag
                exp['atom%d.Vek' % n] = vek if ph['Nvk'] != 0 else 0
                for s_, x, y in zip(range(1, 6), v1, c1):
                    exp['atom%d.value.%d' % (n, s_)], exp['atom%d.code.%d' % (n, s_)] = x, y
                if nt in (1, 3):
                    pair(w, exp, 'atom%d' % n, range(6, 13), [round(rng.uniform(-5, 5), 3) for _ in range(7)],
                         [rng.choice(CODES) for _ in range(7)])
                if nt in (2, 3):
                    # The codes line is decoded against seven fields; six are taken.
                    betas, bcodes = rvals(rng, 6, 0.0005, 0.02), [rng.choice(CODES) for _ in range(7)]
                    w.sig(' ' + ' '.join(fnum(x) for x in betas))
                    w.sig(' ' + ' '.join(fnum(x) for x in bcodes))
                    for j in range(6):
                        exp['atom%d.value.%d' % (n, 13 + j)] = betas[j]
                        exp['atom%d.code.%d' % (n, 13 + j)] = bcodes[j]
        elif not (abs(ph['Jbt']) == 3 or (abs(ph['Jbt']) == 2 and ph['Nat'] == 0)):
            for a in range(1, ph['Nat'] + 1):
                n = atom_offset + a
                el = rng.choice(ELEMENTS)
                label = '%s%d' % (el, a)
                labels.append(label)
                xyz = [round(rng.uniform(0, 1), 5) for _ in range(3)]
                biso, occ = round(rng.uniform(0.1, 2.0), 3), round(rng.uniform(0.1, 1.0), 4)
                nt = rng.choice([0, 0, 2, 4, 5, -4, -5])
                typ = el.upper()
                if abs(nt) in (4, 5) and len(sash) < 50 and rng.random() < 0.5:
                    typ = 'SASH'
                w.sig('%-6s %-4s %s %s %s %s %s   0   0%4d   0' % (label, typ, fnum(xyz[0]), fnum(xyz[1]),
                                                                  fnum(xyz[2]), fnum(biso), fnum(occ), nt),
                      mutable=False)
                codes = [rng.choice(CODES) for _ in range(5)]
                w.sig(' ' + ' '.join(fnum(c) for c in codes))
                zero = abs(ph['Jbt']) == 2
                exp['text.atom%d.label' % n] = label
                exp['atom%d.N_t' % n] = nt
                for s, v in enumerate(xyz + [biso, occ], start=1):
                    exp['atom%d.value.%d' % (n, s)] = v
                    exp['atom%d.code.%d' % (n, s)] = 0.0 if zero else codes[s - 1]
                if abs(nt) in (4, 5):
                    for first in (19, 26):
                        v, c = rvals(rng, 7), [rng.choice(CODES) for _ in range(7)]
                        w.sig(' ' + ' '.join(fnum(x) for x in v))
                        w.sig(' ' + ' '.join(fnum(x) for x in c))
                        for s in range(7):
                            exp['atom%d.value.%d' % (n, first + s)] = v[s]
                            exp['atom%d.code.%d' % (n, first + s)] = 0.0 if zero else c[s]
                    if typ == 'SASH':
                        kind = rng.choice(['ylmp', 'YLMP', 'klj', 'Klj'])
                        terms = rng.randint(0, 12)
                        frame = rng.choice([[0.0] * 9, [1.0, 0, 0, 0, 1.0, 0, 0, 0, 1.0],
                                            [0.5, 0.5, 0, 0, 0.6, 0, 0, 0, 0.8]])
                        w.sig('%-4s %d ' % (kind, terms) + ' '.join(fnum(x) for x in frame), mutable=False)
                        per_term = 3 if kind.lower() == 'ylmp' else 2
                        ints = [rng.randint(0, 6) for _ in range(terms * per_term)]
                        w.sig(' ' + ' '.join('%d' % x for x in ints + [0] * (36 - len(ints))))
                        r = len(sash) + 1
                        sash.append(r)
                        exp['atom%d.Spc' % n] = r
                        exp['text.sash%d.Kind' % r] = kind.lower()
                        exp['sash%d.Coefficients' % r] = terms
                        if sum(abs(x) for x in frame) < 1:
                            frame = [1.0, 0, 0, 0, 1.0, 0, 0, 0, 1.0]
                        for j in range(9):
                            exp['sash%d.frame.%d' % (r, j + 1)] = frame[j]
                        for t in range(12):
                            for j in range(3):
                                x = ints[t * per_term + j] if t < terms and j < per_term else 0
                                exp['sash%d.term.%d.%d' % (r, t + 1, j + 1)] = x
                if nt == 2 or nt == 5:
                    betas = rvals(rng, 6, 0.0005, 0.02)
                    bcodes = [rng.choice(CODES) for _ in range(6)]
                    w.sig(' ' + ' '.join(fnum(b) for b in betas))
                    w.sig(' ' + ' '.join(fnum(c) for c in bcodes))
                    for s in range(6):
                        exp['atom%d.value.%d' % (n, 13 + s)] = betas[s]
                        exp['atom%d.code.%d' % (n, 13 + s)] = 0.0 if zero else bcodes[s]
            if modes:
                # The symmetry-mode block: vector modes, the amplitude selection,
                # an optional maximum amplitude, the amplitudes as further
                # parameters of the first pattern.
                nv = rng.randint(1, 3)
                w.sig('V_MODES %d' % nv, mutable=False)
                for c in range(1, nv + 1):
                    vec = rvals(rng, 3)
                    coeff = round(rng.uniform(0.1, 1), 4)
                    w.sig('%d %-6s %-12s ' % (c, 'Fe%d' % c, 'GM%d+' % c) + ' '.join(fnum(x) for x in vec + [coeff]),
                          mutable=False)
                    exp['%s.mode%d.Mode_Number' % (key, c)] = c
                    exp['text.%s.mode%d.Atom' % (key, c)] = 'Fe%d' % c
                    exp['text.%s.mode%d.Irrep' % (key, c)] = 'GM%d+' % c
                    for j in range(3):
                        exp['%s.mode%d.Vector.%d' % (key, c, j + 1)] = vec[j]
                    exp['%s.mode%d.Coeff' % (key, c)] = coeff
                # Every vector's mode has an amplitude.
                na = max(rng.randint(1, 3), nv)
                kind = rng.choice(['all', 'none', 'empty'])
                selection = {'all': [na], 'none': [-na], 'empty': []}[kind]
                w.sig('A_MODES %d ' % na + ' '.join('%d' % x for x in selection), mutable=False)
                for j, x in enumerate(amplitude_selection(selection, na), start=1):
                    exp['%s.selection.%d' % (key, j)] = x
                if rng.random() < 0.5:
                    amax = round(rng.uniform(0.5, 3), 2)
                    w.direct('%s %s' % (rng.choice(['max_amplitude', 'MAX_AMPLITUDE']), fnum(amax)))
                    exp['%s.Max_Amplitude' % key] = amax
                for j in range(1, na + 1):
                    v = [round(rng.uniform(-1, 1), 4), rng.choice(CODES)]
                    w.sig('%-14s %s %s' % ('A%d_GM1+' % j, fnum(v[0]), fnum(v[1])), mutable=False)
                    exp['%s.pat1.value.%d' % (key, 97 + j)], exp['%s.pat1.code.%d' % (key, 97 + j)] = v
                ph['Furth'] = na
        # Profile block of every contributing pattern.
        laue, family, strain_laue = ph['group'][1], ph['group'][2], ph['group'][3]
        for i, p in enumerate(pats):
            q = per[i]
            if not q['Contribution']:
                continue
            n = i + 1
            tof = p['Uni'] == 1
            npr = q['npr']
            pk = '%s.pat%d' % (key, n)
            m = rng.choice([0, strain_laue]) if ph['Str'] == 1 else 0
            # The strain and size models are words of the phase: every pattern
            # of the phase gives the first pattern's.
            m = ph.setdefault('strain_model', m)
            # Scale line: Scale, Shape1, Bov, Str1-3 and the strain model.
            v = [round(rng.uniform(0.001, 10), 5), round(rng.uniform(0, 1), 4)] + rvals(rng, 4)
            c = [rng.choice(CODES) for _ in range(6)]
            w.sig(' ' + ' '.join(fnum(x) for x in v) + ' %d' % m)
            w.sig(' ' + ' '.join(fnum(x) for x in c))
            if npr < 4 or npr == 7:
                v[1] = 0.0
            elif npr == 5:
                v[1] = max(v[1], 1e-5)
            for s, x, y in zip([1, 17, 2, 18, 19, 20], v, c):
                exp['%s.value.%d' % (pk, s)], exp['%s.code.%d' % (pk, s)] = x, y
            if abs(ph['Jbt']) == 2 and tof:
                exp['%s.value.17' % pk] = exp['%s.code.17' % pk] = 0.0
            # Half-width line with the size model.
            z = ph.setdefault('size_model', rng.choice([0, 30]))
            v = [round(rng.uniform(0.001, 0.5), 4) for _ in range(7)]
            c = [rng.choice(CODES) for _ in range(7)]
            w.sig(' ' + ' '.join(fnum(x) for x in v) + ' %d' % z)
            w.sig(' ' + ' '.join(fnum(x) for x in c))
            for s, x, y in zip([3, 4, 5, 15, 16, 34, 51], v, c):
                exp['%s.value.%d' % (pk, s)], exp['%s.code.%d' % (pk, s)] = x, y
            if npr == 11 or tof:
                pair(w, exp, pk, range(46, 51), rvals(rng, 5), [rng.choice(CODES) for _ in range(5)])
            # Cell line.
            cell = random_cell(rng, family)
            ccodes = [rng.choice(CODES) for _ in range(6)]
            comment = ' #Cell info' if rng.random() < 0.5 else ''
            w.sig(' ' + ' '.join(fnum(x) for x in cell) + comment)
            w.sig(' ' + ' '.join(fnum(x) for x in ccodes))
            # Asymmetry, phase shifts.
            if npr == 7:
                v, c = rvals(rng, 8), [rng.choice(CODES) for _ in range(8)]
                slots = [12, 13, 14, 35, 36, 37, 41, 42]
                pair(w, exp, pk, slots, v, c)
                if tof:
                    for s in (14, 35, 36, 37, 41, 42):
                        exp['%s.value.%d' % (pk, s)] = exp['%s.code.%d' % (pk, s)] = 0.0
            else:
                pair(w, exp, pk, [12, 13, 14, 35, 36, 37], rvals(rng, 6), [rng.choice(CODES) for _ in range(6)])
                if tof and npr == 10:
                    v, c = rvals(rng, 6), [rng.choice(CODES) for _ in range(6)]
                    pair(w, exp, pk, [60, 61, 62, 63], v, c)
            if q['Ph_Shift']:
                pair(w, exp, pk, [95, 96, 97], rvals(rng, 3, -0.1, 0.1), [rng.choice(CODES) for _ in range(3)])
            # Preferred orientation.
            if p['Nor'] == 1:
                if exp['%s.value.12' % pk] < 1e-5:
                    exp['%s.value.12' % pk] = 1.0
            elif p['Nor'] in (2, 3):
                axes, steps = rng.randint(1, 2), rng.choice([0, 10])
                w.sig('%4d%4d' % (axes, steps))
                for a in range(1, axes + 1):
                    hkl = [float(rng.randint(0, 2)) for _ in range(2)] + [1.0]
                    mdr, fr = rng.choice([0.0, 0.8, 1.2]), round(rng.uniform(0.1, 1), 3)
                    mc, fc = rng.choice(CODES), rng.choice(CODES)
                    w.sig(' ' + ' '.join(fnum(x) for x in hkl + [mdr, mc, fr, fc]))
                    s = 85 + 2 * (a - 1)
                    exp['%s.value.%d' % (pk, s)] = 1.0 if mdr < 1e-5 else mdr
                    exp['%s.code.%d' % (pk, s)] = mc
                    exp['%s.value.%d' % (pk, s + 1)] = fr
                    exp['%s.code.%d' % (pk, s + 1)] = 0.0 if a == axes else fc
                    if a == 1:
                        q['Pr'] = hkl
            if p['ratio_neg']:
                pair(w, exp, pk, [43, 44, 45], rvals(rng, 3, 0, 0.1), [rng.choice(CODES) for _ in range(3)])
            if npr == 4 or npr > 7:
                v = [round(rng.uniform(0, 1), 4), rng.choice(CODES), round(rng.uniform(0, 1), 4), rng.choice(CODES)]
                w.sig(' ' + ' '.join(fnum(x) for x in v))
                exp['%s.value.41' % pk], exp['%s.code.41' % pk] = v[0], v[1]
                exp['%s.value.42' % pk], exp['%s.code.42' % pk] = v[2], v[3]
            # Size and strain.
            if ph['Str'] == 2 or z == 30:
                pair(w, exp, pk, range(51, 57), rvals(rng, 6, 0, 0.1), [rng.choice(CODES) for _ in range(6)])
            if ph['Str'] == 1:
                if m != 0:
                    slot = 18
                    for count in STRAIN_PAIRS[m]:
                        pair(w, exp, pk, range(slot, slot + count), rvals(rng, count),
                             [rng.choice(CODES) for _ in range(count)])
                        slot += count
                    # The reader takes five fields from the line of the cubic
                    # classes: those the line lacks read as 0.
                    if m in (13, 14):
                        for s_ in (20, 21, 22):
                            exp['%s.value.%d' % (pk, s_)] = exp['%s.code.%d' % (pk, s_)] = 0.0
                else:
                    pair(w, exp, pk, range(21, 27), rvals(rng, 6), [rng.choice(CODES) for _ in range(6)])
                    pair(w, exp, pk, range(27, 33), rvals(rng, 6), [rng.choice(CODES) for _ in range(6)])
            if m != 0 and npr > 6:
                v = [round(rng.uniform(0, 1), 4), rng.choice(CODES)]
                w.sig(' %s %s' % (fnum(v[0]), fnum(v[1])))
                exp['%s.value.33' % pk], exp['%s.code.33' % pk] = v
            # Extra named parameters of a rigid-body phase.
            for e in range(1, (ph['Furth'] if rigid else 0) + 1):
                v = [round(rng.uniform(-1, 1), 4), rng.choice(CODES)]
                w.sig('%-9s %s %s' % ('TLS_%d' % e, fnum(v[0]), fnum(v[1])), mutable=False)
                exp['%s.value.%d' % (pk, 97 + e)], exp['%s.code.%d' % (pk, 97 + e)] = v
            # The cell tied to the Laue class and turned into the reciprocal metric.
            tied = tie_cell_codes(laue, ccodes)
            for s, x, y in zip(range(6, 12), reciprocal_metric(cell), tied):
                exp['%s.value.%d' % (pk, s)], exp['%s.code.%d' % (pk, s)] = x, y
            # Special reflections after those of the earlier phases in the pattern.
            base = 97 + ph['Furth'] + 5 * sum(pp['per'][i]['Nsp_Ref'] for pp in phases)
            for r in range(q['Nsp_Ref']):
                hkl = [rng.randint(-3, 3) for _ in range(3)]
                vc = []
                for _ in range(5):
                    vc += [round(rng.uniform(-0.01, 0.01), 5), rng.choice(CODES)]
                w.sig(' %d %d %d 0 ' % tuple(hkl) + ' '.join(fnum(x) for x in vc))
                for j in range(5):
                    s = base + 5 * r + j + 1
                    exp['%s.value.%d' % (pk, s)], exp['%s.code.%d' % (pk, s)] = vc[2 * j], vc[2 * j + 1]
        for i, q in enumerate(per):
            for j in range(3):
                exp['%s.pat%d.Pr.%d' % (key, i + 1, j + 1)] = q['Pr'][j]
        # Propagation vectors; a magnetic phase with a vector not equivalent
        # to -k reads its chiral fractions when it asks for -k (a single such
        # vector without the request is written as an equivalent one).
        chiral = False
        for vnum in range(1, abs(ph['Nvk']) + 1):
            kv = [rng.choice([0.0, 0.5, 0.25]) for _ in range(3)]
            lattice = ph['group'][0][0]
            if abs(ph['Jbt']) == 1 and not k_equivalent_to_minus_k(kv, lattice):
                if ph['Nvk'] == 1:
                    kv = [0.0, 0.0, 0.0]
                else:
                    chiral = True
            kc = [rng.choice(CODES) for _ in range(3)]
            w.sig(' ' + ' '.join(fnum(x) for x in kv))
            w.sig(' ' + ' '.join(fnum(x) for x in kc))
            for j in range(3):
                exp['%s.vec%d.value.%d' % (key, vnum, j + 1)] = kv[j]
                exp['%s.vec%d.code.%d' % (key, vnum, j + 1)] = kc[j]
        if chiral:
            if rng.random() < 0.7:
                w.direct('! Chiral fraction + code')
                for i in range(npatt):
                    v = [round(rng.uniform(0, 1), 3), rng.choice(CODES)]
                    w.sig(' %s %s' % (fnum(v[0]), fnum(v[1])))
                    exp['%s.pat%d.value.39' % (key, i + 1)], exp['%s.pat%d.code.39' % (key, i + 1)] = v
                    if i + 1 < npatt:
                        w.direct('! Chiral fraction + code')
        if abs(ph['Jbt']) == 1 and ph['Nvk'] != 0:
            for i, q in enumerate(per):
                if q['Irf'] == 0:
                    exp['%s.pat%d.Irf' % (key, i + 1)] = -1
        # Soft distance and angle constraints between the phase's atoms.
        for d in range(1, ph['Dis'] + 1):
            i1, i2 = rng.sample(range(len(labels)), 2)
            dist, sigma = round(rng.uniform(1.5, 3.0), 3), rng.choice([0.0, 0.01])
            w.sig('%-4s %-4s %4d 0.0 0.0 1.0 %s %s' % (labels[i1], labels[i2], rng.randint(1, 4), fnum(dist),
                                                      fnum(sigma)), mutable=False)
            exp['%s.dist%d.Atom1' % (key, d)] = atom_offset + i1 + 1
            exp['%s.dist%d.Atom2' % (key, d)] = atom_offset + i2 + 1
            exp['%s.dist%d.Distance' % (key, d)] = dist
            exp['%s.dist%d.Sigma' % (key, d)] = 1e-5 if sigma < 1e-8 else sigma
        for d in range(1, ph['Ang'] + 1):
            idx = rng.sample(range(len(labels)), 3)
            angle, sigma = round(rng.uniform(80, 150), 2), rng.choice([0.0, 0.5])
            w.sig('%-4s %-4s %-4s   1   1 0.0 0.0 0.0 0.0 0.0 0.0 %s %s' % (
                labels[idx[0]], labels[idx[1]], labels[idx[2]], fnum(angle), fnum(sigma)), mutable=False)
            for j in range(3):
                exp['%s.ang%d.Atom%d' % (key, d, j + 1)] = atom_offset + idx[j] + 1
            exp['%s.ang%d.Angle' % (key, d)] = angle
            exp['%s.ang%d.Sigma' % (key, d)] = 1e-4 if sigma < 1e-7 else sigma
        for d in range(1, ph['Mom'] + 1):
            ident, moment, sigma = 'M%d' % d, round(rng.uniform(0.5, 5), 3), round(rng.uniform(0, 0.1), 3)
            w.sig('%-2s %s %s' % (ident, fnum(moment), fnum(sigma)), mutable=False)
            exp['%s.mom%d.Moment' % (key, d)], exp['%s.mom%d.Sigma' % (key, d)] = moment, sigma
            exp['text.%s.mom%d.Identifier' % (key, d)] = ident
        ph['per'] = per
        phases.append(ph)
        atom_offset += ph['Nat']
    exp['run.Restraints_Present'] = int(any(ph['Dis'] or ph['Ang'] or ph['Mom'] for ph in phases))
    exp['run.Ias'] = int(any(abs(ph['Jbt']) == 2 for ph in phases))
    return phases


def write(out, name, lines, exp, files, status=0, line=0):
    with open(os.path.join(out, name + '.pcr'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    with open(os.path.join(out, name + '.expected'), 'w') as f:
        f.write('status %d\n' % status)
        if line:
            f.write('line %d\n' % line)
        for fn in files:
            f.write('file %s\n' % fn)
        for k in sorted(exp):
            v = exp[k]
            f.write('%s %s\n' % (k, v if isinstance(v, str) else repr(float(v))))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for fn in os.listdir(out):
        if fn.endswith('.pcr') or fn.endswith('.expected'):
            os.remove(os.path.join(out, fn))
    rng = random.Random(SEED)
    for i in range(FILES):
        w, exp, files = make(rng, i)
        write(out, 'gen%02d' % i, w.lines, exp, files)
        # A letter in a number of a signature line: the reader reports that line.
        if i % 2 == 0:
            line = rng.choice([n for n, mutable in w.signature_lines if mutable])
            mutated = list(w.lines)
            text = mutated[line - 1]
            digits = [k for k, ch in enumerate(text) if ch.isdigit()]
            k = rng.choice(digits)
            mutated[line - 1] = text[:k] + 'x' + text[k + 1:]
            write(out, 'gen%02d_letter' % i, mutated, {}, files, status=1, line=line)
        # The file cut short before a signature line: the end of the file.
        if i % 2 == 1:
            line = rng.choice([n for n, _ in w.signature_lines if n not in w.cut_unsafe])
            write(out, 'gen%02d_cut' % i, w.lines[:line - 1], {}, files, status=-1, line=0)
    # Benchmark files: 16 phases in 80 patterns, and one phase in one pattern.
    bench = os.path.join(out, 'bench')
    os.makedirs(bench, exist_ok=True)
    for name, force in (('large', (True, 80, 16)), ('typical', (False, 1, 1))):
        w, exp, files = make(random.Random(SEED + len(name)), 0, force)
        write(bench, name, w.lines, {}, files)  # only the data files it names
    with open(os.path.join(out, 'README'), 'w') as f:
        f.write('Made by tools/engine/pcr_global_generator.py (seed %d, %d files):\n'
                '    /usr/bin/python3 tools/engine/pcr_global_generator.py engine/tests/data/pcr_generated\n'
                'Each X.pcr has X.expected: "status S" (0, or 1 for a line the line reader rejects, -1 for the\n'
                'end of the file), "line N" (the physical line it must report), "file F" (data files to create)\n'
                'and "key value" pairs of what the reader must find.\n' % (SEED, FILES))


if __name__ == '__main__':
    main()
