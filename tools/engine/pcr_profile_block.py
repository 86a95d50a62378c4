#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Seeded generator of phase profile blocks of the control file.

Each block has random phase and pattern words (form, profile shape, time of
flight, preferred-orientation model, shift, size and strain models, extra
parameters, special reflections, propagation vectors), comment lines in
random places, and beside it the values and codes a reader must find, worked
out here from the block's layout and rules, independently of the reader: the
line layouts and slots, the value rules, the ties of the cell by Laue class,
the reciprocal-metric terms of the tied cell (numpy), the -k test of a
primitive lattice. Mutated copies (a letter in a number, a block cut short)
carry the status and the line the reader must report.

Run by hand:
    /usr/bin/python3 tools/engine/pcr_profile_block.py engine/tests/data/pcr_profile_generated
The C++ test engine/tests/pcr_profile_generated_test.cpp reads the directory.
"""
import math
import os
import random
import struct
import sys

import numpy

SEED = 20261228
FILES = 60


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


# The Laue classes and a cell of each, with the table setting of the
# monoclinic unique axis.
CLASSES = [
    (1, '', (5.1, 6.3, 7.7, 81.2, 97.4, 112.6)),
    (2, 'b1', (6.2, 8.9, 7.3, 90.0, 104.5, 90.0)),
    (2, 'c1', (6.2, 8.9, 7.3, 90.0, 90.0, 101.5)),
    (3, '', (5.4, 7.1, 9.3, 90.0, 90.0, 90.0)),
    (5, '', (3.8, 3.8, 11.7, 90.0, 90.0, 90.0)),
    (7, '', (7.3, 7.3, 7.3, 58.4, 58.4, 58.4)),
    (11, '', (4.0, 4.0, 6.0, 90.0, 90.0, 120.0)),
    (14, '', (5.0, 5.0, 5.0, 90.0, 90.0, 90.0)),
]


def tie(laue, axis, v, c):
    """The cell ties by Laue class on values v and codes c (a b c al be ga)."""
    if laue == 2:
        zero = {'b': (3, 5), 'c': (3, 4), 'a': (4, 5)}.get(axis, ())
        for i in zero:
            v[i] = 90.0
            c[i] = 0.0
    elif laue == 3:
        for i in (3, 4, 5):
            v[i], c[i] = 90.0, 0.0
    elif laue in (4, 5):
        v[1], c[1] = v[0], c[0]
        for i in (3, 4, 5):
            v[i], c[i] = 90.0, 0.0
    elif laue in (6, 7):
        v[1] = v[2] = v[0]
        v[4] = v[5] = v[3]
        c[1] = c[2] = c[0]
        c[4] = c[5] = c[3]
    elif 8 <= laue <= 12:
        v[1], c[1] = v[0], c[0]
        v[3] = v[4] = 90.0
        v[5] = 120.0
        c[3] = c[4] = 0.0
        c[5] = c[0]
    elif laue in (13, 14):
        v[1] = v[2] = v[0]
        c[1] = c[2] = c[0]
        for i in (3, 4, 5):
            v[i], c[i] = 90.0, 0.0


def terms(cell):
    """A..F = G11 G22 G33 2G23 2G13 2G12 of the reciprocal metric."""
    a, b, c = cell[:3]
    al, be, ga = (math.radians(x) for x in cell[3:])
    g = numpy.array([[a * a, a * b * math.cos(ga), a * c * math.cos(be)],
                     [a * b * math.cos(ga), b * b, b * c * math.cos(al)],
                     [a * c * math.cos(be), b * c * math.cos(al), c * c]])
    r = numpy.linalg.inv(g)
    return [r[0, 0], r[1, 1], r[2, 2], 2 * r[1, 2], 2 * r[0, 2], 2 * r[0, 1]]


class Block:
    def __init__(self, rng):
        self.rng = rng
        self.lines = []
        self.number_lines = []  # physical line numbers of signature lines

    def comment(self):
        if self.rng.random() < 0.3:
            self.lines.append(self.rng.choice(['!', '! a comment', '#', '', '   ', '!  Scale  Shape1']))

    def sig(self, text):
        self.comment()
        self.lines.append(text)
        self.number_lines.append(len(self.lines))


def num(rng, lo=0.0, hi=1.0):
    return round(rng.uniform(lo, hi), 4)


def code(rng):
    return rng.choice([0.0, 0.0, 11.0, 21.0, -31.0, 41.5, 0.5])


def fmt(x):
    return ('%.4f' % x) if isinstance(x, float) else str(x)


def make(rng):
    b = Block(rng)
    npatt = rng.choice([1, 1, 2])
    jbt = rng.choice([0, 0, 1, 2, 4])
    laue, setting, cell0 = rng.choice(CLASSES)
    s_str = rng.choice([0, 0, 1, -1, 2, 3, 4])
    sol = rng.choice([0, 1])
    furth = rng.choice([0, 2]) if jbt == 4 else 0
    nvk = rng.choice([0, 1, 2]) if jbt == 1 else 0
    minus = rng.choice(['N', 'Y'])
    setup = {'NPATT': npatt, 'Jbt': jbt, 'Laue': laue, 'Table_Setting': setting or '-', 'Str': s_str,
             'Sol': sol, 'Furth': furth, 'Nvk': nvk, 'Minus': 1 if minus == 'Y' else 0}
    words = {}
    V = {}
    C = {}
    cells = {}
    last_further = 97
    for p in range(1, npatt + 1):
        contrib = 1 if p == 1 or rng.random() < 0.7 else 0
        irf = rng.choice([0, 0, 0, 4])
        npr = rng.choice([5, 6, 7, 10, 11, 12])
        uni = rng.choice([0, 0, 1])
        nor = rng.choice([0, 1, 2, 3])
        ratio = rng.choice([0, 1])
        ph_shift = rng.choice([0, 1])
        nsp = rng.choice([0, 0, 2])
        for k, x in (('Contribution', contrib), ('Irf', irf), ('Npr', npr), ('Uni', uni), ('Nor', nor),
                     ('Ratio_Negative', ratio), ('Ph_Shift', ph_shift), ('Nsp_Ref', nsp)):
            setup['%d.%s' % (p, k)] = x
        words['Irf.%d' % p] = irf
        if not contrib:
            continue
        v = V.setdefault(p, {})
        c = C.setdefault(p, {})

        def pair(sig_len, slots, vals=None, codes=None):
            vals = vals or [num(rng, 0.01, 2.0) for _ in slots]
            codes = codes or [code(rng) for _ in slots]
            b.sig(' '.join(fmt(x) for x in vals))
            b.sig(' '.join(fmt(x) for x in codes))
            for s, x, y in zip(slots, vals, codes):
                v[s], c[s] = x, y

        def line_into(table, slots, vals, extra=()):
            b.sig(' '.join(fmt(x) for x in list(vals) + list(extra)))
            for s, x in zip(slots, vals):
                table[s] = x

        integrated = irf == 4
        tof = uni == 1
        # Scale line.
        if integrated:
            words['Strain_Model'] = strain = 0
            nsf = rng.choice([0, 6, 8, 14, 19])
            words['Num_ScaleFact.%d' % p] = nsf
            slots = [1, 2, 3, 4, 5, 12]
            line_into(v, slots, [num(rng, 0.1, 5) for _ in slots], [nsf])
            line_into(c, slots, [code(rng) for _ in slots])
        else:
            nsf = 0
            strain = rng.choice([0, 0, 1, 2, -2, 3, 5, 7, 8, 9, 13, 14, -1])
            if s_str == 0 and rng.random() < 0.3:
                strain = rng.choice([7, 9])
            words['Strain_Model'] = strain
            slots = [1, 17, 2, 18, 19, 20]
            vals = [num(rng, 0.1, 5), rng.choice([0.0, 0.5, 0.000001]), num(rng), num(rng), num(rng), num(rng)]
            line_into(v, slots, vals, [strain])
            if npr < 4 or npr == 7:
                v[17] = 0.0
            if npr == 5 and f32(v[17]) < f32(1.0e-5):
                v[17] = 1.0e-5
            line_into(c, slots, [code(rng) for _ in slots])
        if nsf > 6:
            pair(6, [20, 21, 22, 23, 24, 25])
            if nsf > 12:
                pair(6, [26, 27, 28, 29, 30, 31])
            if nsf > 18:
                pair(6, [32, 33, 34, 36, 37, 38])
        if abs(jbt) == 2 and tof:
            v[17] = c[17] = 0.0
        # Extinction or widths.
        if integrated:
            words['Size_Model'] = size = 0
            ext_model = rng.choice([0, 0, 2])
            slots = [13, 14, 15, 16, 17, 18, 19]
            line_into(v, slots, [num(rng) for _ in slots], [ext_model])
            codes = [code(rng) for _ in slots]
            line_into(c, slots, codes)
            if abs(f32(codes[0])) > f32(0.001) and ext_model == 0:
                ext_model = 1
            words['Ext_Model'] = ext_model
        else:
            size = rng.choice([0, 0, 1, -3, -9, 15, 16, 17, 21, 30, -12, -15])
            words['Size_Model'] = size
            slots = [3, 4, 5, 15, 16, 34, 51]
            line_into(v, slots, [num(rng, 0.001, 0.1) for _ in slots], [size])
            line_into(c, slots, [code(rng) for _ in slots])
        if irf != 4 and (npr == 11 or tof):
            pair(5, [46, 47, 48, 49, 50])
        # Cell.
        cell = list(cell0)
        cell_codes = [rng.choice([0.0, 11.0, 21.0]) for _ in range(6)]
        comment = ' #Cell Info' if rng.random() < 0.5 else ''
        b.sig(' '.join('%.4f' % x for x in cell) + comment)
        b.sig(' '.join(fmt(x) for x in cell_codes))
        if integrated:
            cell_codes = [0.0] * 6
            pair(5, [35, 36, 37, 38, 39])
        else:
            if npr == 7:
                pair(8, [12, 13, 14, 35, 36, 37, 41, 42])
                if tof:
                    for s in (14, 35, 36, 37, 41, 42):
                        v[s] = c[s] = 0.0
            else:
                pair(6, [12, 13, 14, 35, 36, 37])
                if tof and npr == 10:
                    pair(4, [60, 61, 62, 63])
            if ph_shift:
                pair(3, [95, 96, 97])
        if nor == 1:
            if f32(v[12]) < f32(1.0e-5):
                v[12] = 1.0
        elif nor in (2, 3):
            n = rng.choice([0, 1, 2, 5])
            steps = rng.choice([0, 10])
            b.sig('%d %d' % (n, steps))
            if steps == 0 and nor == 3:
                steps = 20
            words['Pref_Axis_Count.%d' % p] = n
            words['N_Int_steps.%d' % p] = steps
            for k in range(1, n + 1):
                md = 85 + 2 * (k - 1)
                mdr = rng.choice([0.0, num(rng, 0.5, 1.5)])
                vals = [rng.choice([0, 1]), 0, 1, mdr, code(rng), num(rng), code(rng)]
                b.sig(' '.join(fmt(x) for x in vals))
                v[md], c[md], v[md + 1], c[md + 1] = (1.0 if f32(mdr) < f32(1e-5) else mdr), vals[4], vals[5], vals[6]
            if n > 0:
                c[86 + 2 * (n - 1)] = 0.0
        if ratio == 1:
            pair(3, [43, 44, 45])
        if npr == 4 or npr > 7:
            vals = [num(rng), code(rng), num(rng), code(rng)]
            b.sig(' '.join(fmt(x) for x in vals))
            v[41], c[41], v[42], c[42] = vals
        # Shifts.
        if sol == 1:
            mods = rng.choice([0, 1, -1, -3, 101, 102, -102, 103, 105, 107, 110, 114, 5])
            words['ModS'] = mods
            line_into(v, [38, 39, 40], [num(rng) for _ in range(3)], [mods])
            line_into(c, [38, 39, 40], [code(rng) for _ in range(3)])
            layouts = {101: [[64, 65, 66, 67, 68, 69], [70, 71, 72, 73, 74], [75, 76, 77, 78, 79],
                             [80, 81, 82, 83, 84]],
                       102: [[64, 65, 66, 67], [70, 71, 72, 73, 74], [75, 76, 77, 78]],
                       103: [[64, 65, 66], [70, 71, 72, 73, 74, 75]]}
            for m in (104, 105, 106, 107):
                layouts[m] = [[64, 65], [70, 71, 72, 73]]
            for m in (108, 109, 110, 111, 112):
                layouts[m] = [[64, 65], [70, 71, 72]]
            for m in (113, 114):
                layouts[m] = [[64], [70, 71]]
            if mods in (1, -1):
                b.sig('0 0 1')
            elif mods < -1 and mods != -102:
                for i in range(1, -mods + 1):
                    vals = [1, 0, 0, 2, i % 2, num(rng), code(rng)]
                    b.sig(' '.join(fmt(x) for x in vals))
                    v[63 + i], c[63 + i] = vals[5], vals[6]
            elif mods == -102 or 101 <= mods <= 114:
                for slots in layouts[102 if mods == -102 else mods]:
                    pair(len(slots), slots)
        # Size and strain.
        S, Z, M = s_str, size, strain
        quad = [51, 52, 53, 54, 55, 56]
        zero_count = None
        if S < 2 or S == 4:
            if abs(Z) == 1:
                b.sig('0 0 1')
            elif -9 <= Z <= -2:
                zero_count = 0
                for i in range(1, -Z + 1):
                    hkl = rng.choice([(0, 0, 0), (1, 0, 0)])
                    # The coefficients n1 n2 n3 of "n1.h + n2.k + n3.l = n n4 +/- n5";
                    # a condition counts as zero when these three are all zero.
                    coeff = rng.choice([(0.0, 0.0, 0.0), (0.0, 1.0, 0.0)])
                    vals = list(hkl) + list(coeff) + [2.0, 0.0, num(rng), code(rng)]
                    b.sig(' '.join(fmt(x) for x in vals))
                    v[50 + i], c[50 + i] = vals[8], vals[9]
                    if coeff == (0.0, 0.0, 0.0):
                        zero_count += 1
            elif Z <= -15 or (Z >= 15 and Z != 30):
                pair(6, quad)
                if abs(Z) in (15, 16, 21):
                    pair(3, [57, 58, 59])
        if zero_count is not None:
            words['Zero_Condition_Count'] = zero_count
        if S == 0:
            if M == 7:
                b.sig('1 0 0')
            if M > 8:
                pair(5, [21, 22, 23, 24, 25])
        if S == 2 or Z == 30:
            pair(6, quad)
        general = ([21, 22, 23, 24, 25, 26], [27, 28, 29, 30, 31, 32])
        if S in (1, -1, 4):
            if M != 0:
                if S == -1:
                    pair(6, quad)
                five = [18, 19, 20, 21, 22]
                four1, four2 = [18, 19, 20, 21], [22, 23, 24, 25]
                if M in (-2, 2):
                    lines = [five, [23, 24, 25, 26]]
                elif M == 1:
                    lines = [five, [23, 24, 25, 26, 27]] + ([] if S == 4 else [[28, 29, 30, 31, 32]])
                elif M == 3:
                    lines = [[18, 19, 20, 21, 22, 23]]
                elif 4 <= M <= 7:
                    lines = [four1, four2] if S == 4 else [four1]
                elif 8 <= M <= 12:
                    lines = [four1, four2] if S == 4 else [[18, 19, 20]]
                elif M in (13, 14):
                    lines = [five]
                else:
                    lines = []
                for slots in lines:
                    pair(len(slots), slots)
            else:
                pair(6, general[0])
                pair(6, general[1])
        elif S == 3:
            pair(6, quad)
            pair(6, general[0])
            pair(6, general[1])
        if M != 0 and npr > 6:
            vals = [num(rng), code(rng)]
            b.sig(' '.join(fmt(x) for x in vals))
            v[33], c[33] = vals
        # Extra named parameters.
        if furth != 0 and abs(jbt) == 4:
            for i in range(1, furth + 1):
                vals = [num(rng), code(rng)]
                b.sig('TLS%-6d %s %s' % (i, fmt(vals[0]), fmt(vals[1])))
                v[97 + i], c[97 + i] = vals
                words['Label.%d' % i] = 'TLS%d' % i
            last_further = 97 + furth
        # Cell ties and metric.
        tie(laue, setting[:1], cell, cell_codes)
        for i in range(6):
            c[6 + i] = cell_codes[i]
            cells['%d.%d' % (p, i + 1)] = cell[i]
        for i, t in enumerate(terms(cell)):
            v[6 + i] = t
        # Special reflections (a single phase: base = the last further slot).
        for r in range(1, nsp + 1):
            vals = [r, 0, 1, 0]
            pars = []
            for _ in range(5):
                pars += [num(rng), code(rng)]
            b.sig(' '.join(fmt(x) for x in vals + pars))
            base = last_further + 5 * (r - 1)
            for j in range(5):
                v[base + j + 1], c[base + j + 1] = pars[2 * j], pars[2 * j + 1]
    words['Last_Further_Slot'] = last_further
    # Propagation vectors and chirality (primitive lattice: k ~ -k when 2k is integral).
    if nvk > 0:
        chiral = False
        for i in range(1, nvk + 1):
            k = rng.choice([(0.5, 0.0, 0.0), (0.0, 0.0, 0.0), (0.25, 0.0, 0.0), (0.3333, 0.3333, 0.0)])
            kc = (code(rng), 0.0, code(rng))
            b.sig('%.4f %.4f %.4f' % k)
            b.sig(' '.join(fmt(x) for x in kc))
            for j in range(3):
                words['k.%d.%d' % (i, j + 1)] = k[j]
                words['kc.%d.%d' % (i, j + 1)] = kc[j]
            if not all(abs(2 * x - round(2 * x)) < 1e-4 for x in k):
                chiral = True
        if chiral and nvk == 1 and minus == 'N':
            # The block is refused: not a case of the generated set.
            return None
        if chiral:
            if rng.random() < 0.6:
                for p in range(1, npatt + 1):
                    b.lines.append('! Chiral fraction + code')
                    vals = [num(rng), code(rng)]
                    b.sig('%s %s' % (fmt(vals[0]), fmt(vals[1])))
                    V.setdefault(p, {})[39], C.setdefault(p, {})[39] = vals
                    # The first line is read whole; the others are comments of
                    # the next "ff" lines.
            else:
                chiral = False
        words['Chirality_Flag'] = int(chiral)
        if abs(jbt) == 1:
            for p in range(1, npatt + 1):
                if words['Irf.%d' % p] == 0:
                    words['Irf.%d' % p] = -1
    b.lines.append('END OF BLOCK')
    for p in V:
        for s, x in V[p].items():
            words['v.%d.%d' % (p, s)] = x
            words['c.%d.%d' % (p, s)] = C[p][s]
    for k, x in cells.items():
        words['cell.' + k] = x
    return b, setup, words


def write(out, name, lines, setup, words, status=0, line=0):
    with open(os.path.join(out, name + '.pcr'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    with open(os.path.join(out, name + '.expected'), 'w') as f:
        f.write('status %d\nline %d\n' % (status, line))
        for k, x in setup.items():
            f.write('set.%s %s\n' % (k, x))
        for k, x in words.items():
            f.write('%s %s\n' % (k, repr(float(x)) if isinstance(x, float) else x))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(SEED)
    made = 0
    while made < FILES:
        r = make(rng)
        if r is None:
            continue
        b, setup, words = r
        name = 'block%02d' % made
        write(out, name, b.lines, setup, words)
        if made % 2 == 0:
            # A letter in a number of a random signature line.
            n = rng.choice(b.number_lines)
            lines = list(b.lines)
            text = lines[n - 1]
            at = text.find('.') if '.' in text else next(i for i, ch in enumerate(text) if ch.isdigit())
            lines[n - 1] = text[:at] + 'x' + text[at + 1:]
            write(out, name + '_letter', lines, setup, {}, 1, n)
        else:
            # The block cut short before a signature line.
            n = rng.choice(b.number_lines)
            write(out, name + '_cut', b.lines[:n - 1], setup, {}, -1, 0)
        made += 1
    with open(os.path.join(out, 'README'), 'w') as f:
        f.write('Made by tools/engine/pcr_profile_block.py (seed %d, %d blocks, numpy %s):\n'
                '    /usr/bin/python3 tools/engine/pcr_profile_block.py engine/tests/data/pcr_profile_generated\n'
                'Each X.pcr is one phase profile block; X.expected holds "status S" (0, 1 for a line the line\n'
                'reader rejects, -1 for the end of the file), "line N" (the physical line it must report),\n'
                '"set.KEY value" words to give the phase and its patterns before the reading, and "key value"\n'
                'pairs of what the reader must find (v.P.S / c.P.S: value and code of slot S in pattern P).\n'
                % (SEED, FILES, numpy.__version__))


if __name__ == '__main__':
    main()
