#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reference structure factors of commensurate modulated structures, for the
# tests of the engine's modulated kernel: an explicit numpy sum over every
# atom of the supercell. Atom j, operator i (rotation R, translation t) in
# basic cell q sits at
#     r = R x + t + q + D u(q),   u_c(q) = sum over the atom's waves of
#         (Re_c cos 2 pi (k.q + psi) + Im_c sin 2 pi (k.q + psi)) / L_c,
# psi = wave phase + the phase shift of the operator's displacement matrix D
# (of the wave's set), L = (a, b, c); F(h) = (1/N) sum f w T exp(2 pi i h.r)
# over the N cells, with f = f0 + f' + i f'', w = occupancy exp(-Biso s^2)
# and T the anisotropic factor at h R. With the centric flag 2 every term
# also has its inversion partner at -(R x + t) + q - D u'(q), u' with
# psi' = psi - (k1 + k2 + k3), and the sum is halved.
#
#   /usr/bin/python3 tools/engine/modulated_reference.py \
#       > engine/tests/data/structure_factors_modes/modulated_numpy.txt
#
# Blocks: structure (name, centric flag), cell, ops (rotation rows,
# translation, then per displacement set the matrix rows and phase shift),
# vectors, atoms (label, type, x y z, occupancy, Biso, six betas, f', f'',
# nine Gaussian coefficients, number of waves, per wave Re, Im, phase, set,
# vector), refl (h k l, (sin theta/lambda)^2, (|F(h)|^2 + |F(-h)|^2)/2,
# |F(h)|^2, Re F(h), Im F(h)).
import math
import random
import struct
from fractions import Fraction

import numpy as np
from cctbx import uctbx
from cctbx.eltbx import xray_scattering

rng = random.Random(1528)


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def fmt(x):
    return "%.12g" % x


def supercell(vectors):
    n = [1, 1, 1]
    for k in vectors:
        for c in range(3):
            d = Fraction(k[c]).limit_denominator(1000).denominator
            n[c] = n[c] * d // math.gcd(n[c], d)
    return n


def gauss(el):
    g = xray_scattering.it1992(el).fetch()
    return [v for pair in zip(g.array_of_a(), g.array_of_b()) for v in pair] + [g.c()]


def structure(name, icent, cell, ops, vectors, atoms, refl):
    # The cell edges as the engine's single-precision table holds them.
    L = np.array([f32(v) for v in cell[:3]])
    uc = uctbx.unit_cell(cell)
    N = supercell(vectors)
    cells = [(a, b, c) for a in range(N[0]) for b in range(N[1]) for c in range(N[2])]
    print("structure %s icent %d" % (name, icent))
    print("cell " + " ".join(fmt(v) for v in cell))
    print("ops %d sets %d" % (len(ops), len(ops[0][2])))
    for R, t, sets in ops:
        line = " ".join("%d" % v for v in np.array(R).flatten()) + " " + " ".join(fmt(v) for v in t)
        for D, ph in sets:
            line += "  " + " ".join("%d" % v for v in np.array(D).flatten()) + " " + fmt(ph)
        print(line)
    print("vectors %d" % len(vectors))
    for k in vectors:
        print("vector " + " ".join(fmt(v) for v in k))
    print("atoms %d" % len(atoms))
    for a in atoms:
        line = "atom %s %s %s %s %s %s %s %s %s %d" % (
            a["label"], a["el"], " ".join(fmt(v) for v in a["x"]), fmt(a["occ"]), fmt(a["biso"]),
            " ".join(fmt(v) for v in a["beta"]), fmt(a["fp"]), fmt(a["fdp"]),
            " ".join(fmt(v) for v in a["coeff"]), len(a["waves"]))
        for w in a["waves"]:
            line += "  " + " ".join(fmt(v) for v in w["Re"] + w["Im"]) + " %s %d %d" % (fmt(w["ph"]), w["set"], w["vec"])
        print(line)
    print("refl %d" % len(refl))
    for h in refl:
        h = np.array(h, dtype=float)
        g = uc.reciprocal_metrical_matrix()
        s2 = (g[0] * h[0] ** 2 + g[1] * h[1] ** 2 + g[2] * h[2] ** 2 + 2 * g[3] * h[0] * h[1] +
              2 * g[4] * h[0] * h[2] + 2 * g[5] * h[1] * h[2]) / 4.0

        def F(hv):
            total = 0j
            for a in atoms:
                c = a["coeff"]
                f0 = sum(c[2 * i] * math.exp(-c[2 * i + 1] * s2) for i in range(4)) + c[8]
                f = f0 + a["fp"] + 1j * a["fdp"]
                w = a["occ"] * math.exp(-a["biso"] * s2)
                b = a["beta"]
                bm = np.array([[b[0], b[3], b[4]], [b[3], b[1], b[5]], [b[4], b[5], b[2]]])
                x = np.array(a["x"])
                s = 0j
                for R, t, sets in ops:
                    R = np.array(R, dtype=float)
                    hr = hv @ R
                    T = math.exp(-hr @ bm @ hr)
                    for q in cells:
                        q = np.array(q, dtype=float)
                        for partner in ([0, 1] if icent == 2 else [0]):
                            u = np.zeros(3)
                            for wv in a["waves"]:
                                D, ph = sets[wv["set"] - 1]
                                k = np.array(vectors[wv["vec"] - 1])
                                psi = wv["ph"] + ph - (k.sum() if partner else 0.0)
                                arg = 2 * math.pi * (k @ q + psi)
                                u += np.array(D, dtype=float) @ ((np.array(wv["Re"]) * math.cos(arg) +
                                                                  np.array(wv["Im"]) * math.sin(arg)) / L)
                            r = (R @ x + np.array(t) + q + u) if not partner else (-(R @ x + np.array(t)) + q - u)
                            s += T * np.exp(2j * math.pi * (hv @ r))
                total += f * w * s / (len(cells) * icent)
            return total

        fp_, fm_ = F(h), F(-h)
        print("%s %s %s %s %s %s %s %s" % (fmt(h[0]), fmt(h[1]), fmt(h[2]), fmt(s2),
                                           fmt((abs(fp_) ** 2 + abs(fm_) ** 2) / 2), fmt(abs(fp_) ** 2),
                                           fmt(fp_.real), fmt(fp_.imag)))
    print("end")


def wave(n_set, n_vec):
    return dict(Re=[f32(rng.uniform(-0.12, 0.12)) for _ in range(3)],
                Im=[f32(rng.uniform(-0.12, 0.12)) for _ in range(3)],
                ph=f32(rng.uniform(-0.5, 0.5)), set=n_set, vec=n_vec)


def atom(label, el, waves, aniso=False):
    return dict(label=label, el=el, x=[f32(rng.uniform(0.02, 0.98)) for _ in range(3)],
                occ=f32(rng.uniform(0.6, 1.0)), biso=0.0 if aniso else f32(rng.uniform(0.3, 1.2)),
                beta=[f32(v) for v in (0.004, 0.003, 0.002, 0.0005, -0.0003, 0.0002)] if aniso else [0.0] * 6,
                fp=f32(rng.uniform(-1.5, 0.3)), fdp=f32(rng.uniform(0.0, 2.5)), coeff=gauss(el), waves=waves)


def main():
    print("# numpy %s explicit supercell sums (it1992 Gaussians of cctbx)" % np.__version__)
    print("# generated by: /usr/bin/python3 tools/engine/modulated_reference.py")
    I = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    two_y = [[-1, 0, 0], [0, 1, 0], [0, 0, -1]]
    minus_two_y = [[1, 0, 0], [0, -1, 0], [0, 0, 1]]
    # P 1 21 1 with two displacement sets: for the screw axis D = 2y (shift
    # 0.25) and D = -2y (shift 0.1); the identity's sets carry shifts too.
    ops = [(I, (0.0, 0.0, 0.0), [(I, 0.0), (I, f32(0.05))]),
           (two_y, (0.0, 0.5, 0.0), [(two_y, 0.25), (minus_two_y, f32(0.1))])]
    vectors = [(0.5, 0.0, 0.0), (0.25, 0.0, f32(1.0 / 3.0))]
    cell = (5.2, 6.1, 7.3, 90.0, 100.0, 90.0)
    atoms = [atom("Nb1", "Nb", [wave(1, 1), wave(2, 2)], aniso=True),
             atom("Se2", "Se", [wave(1, 2)]),
             atom("O3", "O", [])]
    refl = []
    for h in [(1, 0, 0), (1, 2, 1), (0, 1, 2), (2, 1, -1), (-1, 3, 2)]:
        refl.append(h)
        for k in vectors:
            refl.append(tuple(f32(h[c] + k[c]) for c in range(3)))
            refl.append(tuple(f32(h[c] - k[c]) for c in range(3)))
    structure("P21_acentric", 1, cell, ops, vectors, atoms, refl)
    structure("P21_centric", 2, cell, ops, vectors, atoms, refl[:9])


if __name__ == "__main__":
    main()
