#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Flipping ratios of polarised neutrons from a single crystal, computed
independently of the engine, and the fixtures made with them.

The crystal: CaFeO3 in P n m a (the CaTiO3 perovskite of refine_sim.py sx
with iron on the titanium site), wavelength 1 A. Iron is an "MPOL" atom:
its magnetic scattering amplitude is
    g(s) = p (W0 <j0>(s) + W2 <j2>(s)),   s = sin(theta)/lambda,
p = gamma r0 / 2 (CODATA 2018, as refine_sim.py's P_MAG), <j0> and <j2> of
Fe3+ (Brown, International Tables C, Tables 4.4.5.2 and 4.4.5.3; <j2>
carries the factor s^2), weights W0 = 4, W2 = 0.6.
  - F_N: cctbx direct structure factor of the whole cell with the bound
    coherent lengths of refine_sim.py (fm / 10: 1e-12 cm).
  - F_M: the same cell's iron sites (cctbx's expansion to P 1) summed by
    numpy: sum occ g(s) exp(-B s^2) exp(2 pi i h.r).
  - F_M is multiplied by the scale factor Scale1 = SCALE.
  - Both are divided by 2, the multiplicity of the inversion centre at the
    origin: the amplitudes the engine forms run over the operators without
    the inversion and use them as they are (the ratio is the same, the
    extinction is not).
  - With q^2 the squared sine of the angle between the scattering vector and
    the magnetisation, N2 = |F_N|^2, M2 = |F_M|^2, X = Re(F_N conj F_M):
    without extinction
        I+ = N2 + q^2 M2 + 2 P+ q^2 X,  I- = N2 + q^2 M2 - 2 P- q^2 X;
    with the Shelx-like isotropic extinction, the neutrons of spin up and
    down scatter without spin flip with |F_N +- q^2 F_M|^2 = N2 + q^4 M2 +-
    2 q^2 X and with spin flip with q^2 (1 - q^2) M2; each channel is reduced
    by y = (1 + Ext1 0.001 lambda^3 F^2 / sin 2theta)^(-1/2), taken (the
    engine's extinction model) at F+^2 = N2 + q^2 (M2 + 2X), F-^2 = N2 +
    q^2 (M2 - 2X) and F0^2 = q^2 (1 - q^2) M2, and the beam of polarisation
    P+ (P-) holds the two spin states in the proportions (1 + P)/2 and
    (1 - P)/2:
        I+ = (1+P+)/2 y+ nsf+ + (1-P+)/2 y- nsf- + y0 sf,
        I- = (1-P-)/2 y+ nsf+ + (1+P-)/2 y- nsf- + y0 sf.
    Without extinction (y = 1) these are the two formulas above.
    R = I+ / I-.
  - q^2 takes 0, 1, 0.35, 0.8, 0.6 in turn along the reflection list (every
    ratio with q^2 = 0 is 1).
The observed ratios written are these R (no noise, sigma 0.01), so that a
job on them has its calculated ratios equal to its observed ones.

Files written (engine/tests/data/refine/):
  cafeo3_flip.pcr         Jbt 10 phase, Ext-Model 0, one cycle, nothing refined
  cafeo3_flip_ext.pcr     the same with Ext-Model 1, Ext1 = EXT1
  cafeo3_flip_nuclear.pcr the same with iron a plain nuclear atom ("FE"): no
                          magnetic scattering, every ratio 1 (case "nuclear")
  cafeo3_flip_<case>.int  flipping ratios of each case of CASES
Run by hand (deterministic):
    /usr/bin/python3 tools/engine/refine_sim/flipping_sim.py engine/tests/data/refine
"""
import math
import os
import sys

import numpy as np
from cctbx import crystal, miller, xray
from cctbx.eltbx import xray_scattering

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from refine_sim import B_FM, J0_FE3, P_MAG, PEERS  # noqa: E402

COMMAND = "/usr/bin/python3 tools/engine/refine_sim/flipping_sim.py engine/tests/data/refine"
LAMBDA = 1.0
D_MIN = 0.9
CELL = (5.4423, 7.6401, 5.3796, 90.0, 90.0, 90.0)
# <j2> of Fe3+ (Brown, International Tables C, Table 4.4.5.3): A a B b C c D.
J2_FE3 = (1.3602, 11.998, 1.5188, 5.003, 0.4705, 1.991, 0.0038)
W0, W2 = 4.0, 0.6
EXT1 = 5.0
# Scale1: the magnetic structure factor is F_M times it; in the job without
# magnetic scattering the scale of refine_sim.py sx, which changes nothing.
SCALE, SCALE_NUCLEAR = 1.25, 27.0
Q2_CYCLE = (0.0, 1.0, 0.35, 0.8, 0.6)
SIGMA = 0.01
# label, element, engine type, site, Biso, site multiplicity (of 8)
ATOMS = [("Ca", "Ca", "CA", (0.0070, 0.25, 0.9937), 0.55, 4),
         ("Fe3", "Fe", "MPOL", (0.0, 0.0, 0.5), 0.35, 4),
         ("O1", "O", "O", (0.5711, 0.25, 0.0697), 0.60, 4),
         ("O2", "O", "O", (0.2897, 0.0373, 0.7107), 0.65, 8)]
# name: (P+, P-, extinction)
CASES = {"p94": (0.94, 0.94, False), "p100": (1.0, 1.0, False), "p94_90": (0.94, 0.90, False),
         "ext_p94": (0.94, 0.94, True), "ext_p100": (1.0, 1.0, True), "nuclear": (0.94, 0.94, False)}


def expansion(t, s2):
    A, a, B, b, C, c, D = t
    return A * np.exp(-a * s2) + B * np.exp(-b * s2) + C * np.exp(-c * s2) + D


def structure(only=None):
    cs = crystal.symmetry(unit_cell=CELL, space_group_symbol="P n m a")
    xs = xray.structure(crystal_symmetry=cs)
    for label, el, _, site, b, _ in ATOMS:
        if only is not None and label != only:
            continue
        xs.add_scatterer(xray.scatterer(label=label, site=site, u=b / (8.0 * math.pi ** 2), occupancy=1.0,
                                        scattering_type=el))
    xs.scattering_type_registry(custom_dict={el: xray_scattering.gaussian(B_FM[el]) for el in ("Ca", "Fe", "O")})
    return xs


def amplitudes():
    xs = structure()
    ms = miller.build_set(xs.crystal_symmetry(), anomalous_flag=False, d_min=D_MIN)
    fn = np.array(ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()) / 10.0
    s2 = 1.0 / (4.0 * np.array(ms.d_spacings().data()) ** 2)
    fe = structure("Fe3").expand_to_p1()
    H = np.array(ms.indices(), dtype=float)
    fm = np.zeros(len(H), dtype=complex)
    g = P_MAG * (W0 * expansion(J0_FE3, s2) + W2 * s2 * expansion(J2_FE3, s2))
    for sc in fe.scatterers():
        b = sc.u_iso * 8.0 * math.pi ** 2
        fm += sc.occupancy * g * np.exp(-b * s2) * np.exp(2j * math.pi * (H @ np.array(sc.site)))
    return list(ms.indices()), s2, fn / 2.0, SCALE * fm / 2.0


def ratios(fn, fm, q2, s2, pp, pm, ext):
    N2, M2, X = abs(fn) ** 2, abs(fm) ** 2, (fn * np.conj(fm)).real
    if not ext:
        return (N2 + q2 * M2 + 2 * pp * q2 * X) / (N2 + q2 * M2 - 2 * pm * q2 * X)
    sin_t = LAMBDA * np.sqrt(s2)
    sin_2t = np.sin(2.0 * np.arcsin(sin_t))
    y = lambda f2: (1.0 + EXT1 * 0.001 * LAMBDA ** 3 * f2 / sin_2t) ** -0.5
    fp, fq, f0 = N2 + q2 * (M2 + 2 * X), N2 + q2 * (M2 - 2 * X), q2 * (1 - q2) * M2
    up, down, flip = N2 + q2 * q2 * M2 + 2 * q2 * X, N2 + q2 * q2 * M2 - 2 * q2 * X, q2 * (1 - q2) * M2
    ip = 0.5 * (1 + pp) * y(fp) * up + 0.5 * (1 - pp) * y(fq) * down + y(f0) * flip
    im = 0.5 * (1 - pm) * y(fp) * up + 0.5 * (1 + pm) * y(fq) * down + y(f0) * flip
    return ip / im


def pcr_text(ext, magnetic=True):
    out = []
    w = out.append
    w("CaFeO3, simulated flipping ratios")
    w("!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut")
    w("   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0")
    w("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana")
    w("   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0")
    w("!NCY  Eps  R_at  R_an  R_pr  R_gl")
    w("  1  0.01  1.00  1.00  1.00  1.00")
    w("!")
    w("   0    !Number of refined parameters")
    w("!-------------------------------------------------------------------------------")
    w("cafeo3_flip")
    w("!")
    w("!Nat Dis Mom Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More")
    w("   4   0   0 0.0 0.0 1.0  10   4   0   0   0        0.00   0   0   0")
    w("!")
    w("P n m a                  <--Space group symbol")
    w("!Atom   Typ  Mag Vek    X          Y          Z        Biso      Occ      N_t Spc /Codes")
    for label, _, typ, site, b, m in ATOMS:
        if typ == "MPOL" and not magnetic:
            typ = "FE"
        n_t = 4 if typ == "MPOL" else 0
        w("%-6s %-4s   0   0 %10.6f %10.6f %10.6f %9.5f %10.6f %3d   0"
          % (label, typ, site[0], site[1], site[2], b, m / 8.0, n_t))
        w("                     0.00       0.00       0.00      0.00      0.00")
        if n_t == 4:
            w("  %10.6f %10.6f   0.000000   0.000000   0.000000   0.000000   0.000000" % (W0, W2))
            w("        0.00       0.00       0.00       0.00       0.00       0.00       0.00")
            w("    0.000000   0.000000   0.000000   0.000000   0.000000   0.000000   0.000000")
            w("        0.00       0.00       0.00       0.00       0.00       0.00       0.00")
    w("!-------> Parameters of the integrated intensities of Pattern #  1")
    w("!  Scale1     Scale2     Scale3     Scale4     Scale5     Scale6   Nscale")
    w(" %12.6f  0.000000  0.000000  0.000000  0.000000  0.000000    1" % (SCALE if magnetic else SCALE_NUCLEAR))
    w("       0.00     0.00     0.00     0.00     0.00     0.00")
    w("!  Ext1       Ext2       Ext3       Ext4       Ext5       Ext6       Ext7  Ext-Model")
    w("  %11.6f  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000    %d" % (EXT1 if ext else 0.0, 1 if ext else 0))
    w("       0.00     0.00     0.00     0.00     0.00     0.00     0.00")
    w("!     a          b         c        alpha      beta       gamma      #Cell Info")
    w(" %10.6f %10.6f %10.6f  90.000000  90.000000  90.000000" % CELL[:3])
    w("     0.00     0.00     0.00     0.00     0.00     0.00")
    w("! x-Lambda/2   Scale      Scale      Scale    Chiral")
    w("  0.00000  0.00000  0.00000  0.00000  0.00000")
    w("     0.00     0.00     0.00     0.00     0.00")
    return "\n".join(out) + "\n"


def int_text(name, indices, r, q2, pp, pm, ext):
    head = ["CaFeO3, simulated flipping ratios, case %s (P+ %.2f, P- %.2f, %s); made by %s; %s"
            % (name, pp, pm, "Shelx-like isotropic extinction Ext1 %.1f" % EXT1 if ext else "no extinction",
               COMMAND, PEERS),
            "(3i4,2f14.6,i4,5f8.4)",
            "! Lambda   itypd    ipow    Polarp    Polarm  UB_mat  Ext  read_strf",
            "%8.4f %7d %7d %9.4f %9.4f %7d %4d %4d" % (LAMBDA, 2, 0, pp, pm, 0, 0, 0)]
    rows = ["%4d%4d%4d%14.6f%14.6f%4d%8.4f%8.4f%8.4f%8.4f%8.4f" % (h[0], h[1], h[2], v, SIGMA, 1, q, 0, 0, 0, 0)
            for h, v, q in zip(indices, r, q2)]
    return "\n".join(head + rows) + "\n"


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "engine/tests/data/refine"
    os.makedirs(out_dir, exist_ok=True)
    indices, s2, fn, fm = amplitudes()
    # Reflections whose beam intensities are both well above zero: the ratio
    # of two small numbers would test rounding, not the model.
    keep = np.ones(len(indices), dtype=bool)
    for pp, pm, ext in CASES.values():
        r = ratios(fn, fm, np.ones(len(indices)), s2, pp, pm, ext)
        keep &= (abs(fn) ** 2 > 0.05) & (r > 0.05) & (r < 20.0)
    idx = [i for i in range(len(indices)) if keep[i]]
    indices = [indices[i] for i in idx]
    s2, fn, fm = s2[idx], fn[idx], fm[idx]
    q2 = np.array([Q2_CYCLE[i % len(Q2_CYCLE)] for i in range(len(indices))])
    for ext, magnetic, name in ((False, True, "cafeo3_flip.pcr"), (True, True, "cafeo3_flip_ext.pcr"),
                                (False, False, "cafeo3_flip_nuclear.pcr")):
        with open(os.path.join(out_dir, name), "w") as f:
            f.write(pcr_text(ext, magnetic))
    for name, (pp, pm, ext) in CASES.items():
        r = ratios(fn, 0.0 * fm if name == "nuclear" else fm, q2, s2, pp, pm, ext)
        with open(os.path.join(out_dir, "cafeo3_flip_%s.int" % name), "w") as f:
            f.write(int_text(name, indices, r, q2, pp, pm, ext))
        print("%s: %d reflections, R from %.4f to %.4f" % (name, len(r), r.min(), r.max()))


if __name__ == "__main__":
    main()
