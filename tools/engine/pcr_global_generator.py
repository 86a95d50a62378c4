#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Seeded generator of control files (global part and pattern parameters).

Writes control files of both layouts with random flags, comment lines in
random places, WGHT lines, data-file names, instrument, range, background and
excluded-region lines and the pattern parameter lines, and beside each file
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

    def sig(self, text):
        self.comment()
        self.lines.append(text)
        self.signature_lines.append(len(self.lines))


def fnum(x):
    return ('%.6f' % x).rstrip('0').rstrip('.') if x != int(x) else '%d.0' % x


def make(rng, index):
    w = Writer(rng)
    exp = {}
    needed_files = []
    multi = rng.random() < 0.5
    npatt = rng.randint(1, 4) if multi else 1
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
                 Iwg=rng.choice([0, 3]), Anm=rng.randint(0, 1))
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
    exp.update({'header.NPATT': npatt, 'header.Single_Pattern_Layout': int(not multi), 'run.Nph': 1,
                'run.Dum': dum, 'header.Opt': opt, 'header.Aut': aut})
    if multi:
        w.sig('   1 %3d   0   0   0 %3d %3d' % (dum, opt, aut))
        for p in pats:
            w.sig('%4d%4d%4d%4d   0   0%4d   0   0   0%4d   0%4d   0' % (
                p['Job'], p['Npr'], p['Nba'], p['Nex'], p['Iwg'], p['Uni'], p['Anm']))
    else:
        p = pats[0]
        w.sig('%4d%4d   1%4d%4d   0   0%4d%4d   0   0   0   0   0   0   0   0 %3d %3d' % (
            p['Job'], p['Npr'], p['Nba'], p['Nex'], dum, p['Iwg'], opt, aut))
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
    return w, exp, needed_files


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
            line = rng.choice(w.signature_lines)
            mutated = list(w.lines)
            text = mutated[line - 1]
            digits = [k for k, ch in enumerate(text) if ch.isdigit()]
            k = rng.choice(digits)
            mutated[line - 1] = text[:k] + 'x' + text[k + 1:]
            write(out, 'gen%02d_letter' % i, mutated, {}, files, status=1, line=line)
        # The file cut short before a signature line: the end of the file.
        if i % 2 == 1:
            line = rng.choice(w.signature_lines)
            write(out, 'gen%02d_cut' % i, w.lines[:line - 1], {}, files, status=-1, line=0)
    with open(os.path.join(out, 'README'), 'w') as f:
        f.write('Made by tools/engine/pcr_global_generator.py (seed %d, %d files):\n'
                '    /usr/bin/python3 tools/engine/pcr_global_generator.py engine/tests/data/pcr_generated\n'
                'Each X.pcr has X.expected: "status S" (0, or 1 for a line the line reader rejects, -1 for the\n'
                'end of the file), "line N" (the physical line it must report), "file F" (data files to create)\n'
                'and "key value" pairs of what the reader must find.\n' % (SEED, FILES))


if __name__ == '__main__':
    main()
