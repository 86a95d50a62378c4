#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reference values for the engine's rigid-body groups, from independent
# programs (the structures' F^2 cross-checked with gemmi at generation):
#   rotations   scipy Rotation.from_euler('ZYZ', [phi, theta, chi]) and its
#               central differences (eps 1e-6) by theta, phi and chi;
#   ustar       2 pi^2 cctbx adptbx.u_cart_as_u_star (monoclinic cell);
#   tls         mmtbx.tls.tools.uaniso_from_tls_one_group (l in deg^2, s in
#               deg A, zeroize_trace=False), at origin 0 and at a centre;
#   eigen       numpy.linalg.eigh of 100 T and (180/pi)^2 L;
#   structure   rigid-body phases placed here (scipy rotations, cctbx
#               fractionalize/orthogonalize in the x // a, y in ab frame) and
#               their F^2 by cctbx direct summation with constant scattering.
#
#   /usr/bin/python3 tools/engine/rigid_reference.py > engine/tests/data/rigid/rigid_reference.txt
#
# Structures list the engine's atom rows: label, type, KIND and the 18
# columns (angles in radians), then the placed fractional positions, then
# h k l, (sin theta/lambda)^2 and the Friedel mean of |F|^2 of the reduced
# operator list (no f'', so it is |F(h)|^2 too) times nothing: the engine's
# result is amp^2 times the reduced sum, which equals cctbx's full sum.
import math
import random
import struct

import numpy
import scipy
from scipy.spatial.transform import Rotation

import cctbx
from cctbx import adptbx, crystal, miller, sgtbx, uctbx, xray
from cctbx.array_family import flex
from cctbx.eltbx import xray_scattering
from mmtbx.tls import tools as tls_tools

rng = random.Random(20261229)
D2R = math.pi / 180.0
MASS = {"C": 12.01, "O": 16.0, "N": 14.01, "S": 32.06}


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def fmt(x):
    return "%.10g" % x


def rot(phi, theta, chi):
    return Rotation.from_euler("ZYZ", [phi, theta, chi]).as_matrix()


def sph(r, t, p):
    return numpy.array([r * math.sin(t) * math.cos(p), r * math.sin(t) * math.sin(p), r * math.cos(t)])


def emit_rotations(out):
    cases = [(0.0, 0.0, 0.0), (0.3, 0.2, 0.1), (-1.2, 2.5, 0.7)]
    cases += [(rng.uniform(-math.pi, math.pi), rng.uniform(0, math.pi), rng.uniform(-math.pi, math.pi)) for _ in range(5)]
    out.append("rotations %d" % len(cases))
    eps = 1e-6
    for phi, theta, chi in cases:
        m = rot(phi, theta, chi)
        d_t = (rot(phi, theta + eps, chi) - rot(phi, theta - eps, chi)) / (2 * eps)
        d_p = (rot(phi + eps, theta, chi) - rot(phi - eps, theta, chi)) / (2 * eps)
        d_c = (rot(phi, theta, chi + eps) - rot(phi, theta, chi - eps)) / (2 * eps)
        vals = [theta, phi, chi] + list(m.flatten()) + list(d_t.flatten()) + list(d_p.flatten()) + list(d_c.flatten())
        out.append(" ".join(fmt(v) for v in vals))


def emit_ustar(out):
    uc = uctbx.unit_cell((5, 6, 7, 90, 110, 90))
    cases = [(0.01, 0.01, 0.01, 0, 0, 0), (0.012, 0.018, 0.009, 0.002, -0.003, 0.001)]
    out.append("ustar 5 6 7 90 110 90 %d" % len(cases))
    for u in cases:
        us = adptbx.u_cart_as_u_star(uc, u)
        out.append(" ".join(fmt(v) for v in list(u) + [2 * math.pi ** 2 * x for x in us]))


def tls_u(T, L, S9, origin, sites):
    # S9: S11 S22 S33 S12 S13 S23 S21 S31 S32 -> row major.
    s = (S9[0], S9[3], S9[4], S9[6], S9[1], S9[5], S9[7], S9[8], S9[2])
    t = tls_tools.tlso(t=tuple(T), l=tuple(x / D2R / D2R for x in L), s=tuple(x / D2R for x in s), origin=tuple(origin))
    return list(tls_tools.uaniso_from_tls_one_group(tlso=t, sites_cart=flex.vec3_double(sites), zeroize_trace=False))


def emit_tls(out):
    T = [0.012, 0.015, 0.010, 0.002, -0.001, 0.003]
    L = [0.0009, 0.0012, 0.0006, 0.0002, -0.0001, 0.0003]
    S = [0.002, -0.003, 0.001, 0.0015, -0.0007, 0.0009, -0.0011, 0.0004, 0.0013]
    cases = []
    for origin in [(0.0, 0.0, 0.0), (0.7, -1.1, 2.3)]:
        sites = [(rng.uniform(-3, 3), rng.uniform(-3, 3), rng.uniform(-3, 3)) for _ in range(3)]
        for site, u in zip(sites, tls_u(T, L, S, origin, sites)):
            cases.append(list(origin) + list(site) + list(u))
    out.append("tls %d" % len(cases))
    out.append(" ".join(fmt(v) for v in T + L + S))
    for c in cases:
        out.append(" ".join(fmt(v) for v in c))


def emit_eigen(out):
    T = [0.012, 0.015, 0.010, 0.002, -0.001, 0.003]
    L = [0.0009, 0.0012, 0.0006, 0.0002, -0.0001, 0.0003]
    out.append("eigen")
    out.append(" ".join(fmt(v) for v in T + L))
    for v, f in ((T, 100.0), (L, (180 / math.pi) ** 2)):
        m = f * numpy.array([[v[0], v[3], v[4]], [v[3], v[1], v[5]], [v[4], v[5], v[2]]])
        w, vec = numpy.linalg.eigh(m)
        out.append(" ".join(fmt(x) for x in list(w) + list(vec.T.flatten())))


def reduced_operators(g):
    if g.is_origin_centric():
        ops = [g(0, 0, i) for i in range(g.n_smx())]
        icent = 2
    else:
        ops = [g(0, j, i) for j in range(g.f_inv()) for i in range(g.n_smx())]
        icent = 1
    return ops, icent, g.n_ltr() * icent


class Phase:
    def __init__(self, name, symbol, cell):
        self.name, self.symbol, self.cell = name, symbol, cell
        self.uc = uctbx.unit_cell(cell)
        self.rows = []  # (label, type, kind, 16 columns)
        self.placed = []  # fractional positions (engine order)
        self.scat = []  # (label, type, frac, u_iso or u_cart, occ)
        self.tls = None
        self.groups = []  # per group: (R, frame, chi, origin_frac, [(row index, cart rel origin)])

    def frac(self, cart):
        return numpy.array(self.uc.fractionalize(tuple(cart)))

    def orth(self, frac):
        return numpy.array(self.uc.orthogonalize(tuple(frac)))


def f32v(v):
    return [f32(x) for x in v]


def add_group(ph, prefix, gnum, p6, theta, phi, chi, origin, atoms, kind=0, p16=0.0, tls=None):
    """atoms: (type, internal triple in the KIND's system, biso, occ)."""
    theta, phi, chi = f32(theta), f32(phi), f32(chi)
    origin = f32v(origin)
    R = rot(phi, theta, chi)
    placed = []
    for k, (typ, q, biso, occ) in enumerate(atoms):
        q = f32v(q)
        if kind == 0:
            c = sph(*q)
        elif kind == 1:
            c = numpy.array(q)
        else:
            c = numpy.array([q[0] * math.cos(q[1]), q[0] * math.sin(q[1]), q[2]])
        cart = R @ c
        x = ph.frac(cart) + numpy.array(origin)
        label = "%s%d" % (prefix, k + 1)
        cols = [0.0] * 18
        cols[0:3] = list(x)
        cols[3], cols[4] = biso, occ
        cols[8:11] = q
        if k == 0:
            cols[5], cols[6], cols[7] = p6, theta, phi
            cols[11:14] = origin
            cols[14], cols[15] = chi, p16
        ph.rows.append((label, typ, kind, cols))
        ph.placed.append(list(x))
        placed.append((len(ph.rows) - 1, typ, cart, biso, occ))
    ph.groups.append((R, origin, placed))
    return placed


def add_satellite(ph, prefix, ref_group, atom_a, chi, atoms):
    """A satellite oriented like its reference group (P16 without decimals)."""
    R_ref, origin_ref, _ = ph.groups[ref_group - 1]
    pos_a = numpy.array(f32v(ph.placed[atom_a - 1]))
    # theta and phi of the reference group: the engine copies them.
    ref_row = None
    n = 0
    for r in ph.rows:
        if r[0][len(r[0].rstrip("0123456789")):] == "1":
            n += 1
            if n == ref_group:
                ref_row = r
    theta, phi = ref_row[3][6], ref_row[3][7]
    chi = f32(chi)
    R = rot(phi, theta, chi)
    placed = []
    for k, (typ, q, biso, occ) in enumerate(atoms):
        q = f32v(q)
        cart = R @ sph(*q)
        x = ph.frac(cart) + pos_a
        label = "%s%d" % (prefix, k + 1)
        cols = [0.0] * 18
        cols[0:3] = list(x)
        cols[3], cols[4] = biso, occ
        cols[8:11] = q
        if k == 0:
            cols[5], cols[6], cols[7] = 2.0 + ref_group / 100.0, theta, phi
            cols[11:14] = list(pos_a)
            cols[14], cols[15] = chi, float(atom_a)
        ph.rows.append((label, typ, 0, cols))
        ph.placed.append(list(x))
        placed.append((len(ph.rows) - 1, typ, cart, biso, occ))
    return placed


def structure_factors(ph, scatterers, b_const, n_refl=25):
    cs = crystal.symmetry(unit_cell=ph.cell, space_group_symbol=ph.symbol)
    xs = xray.structure(crystal_symmetry=cs, scatterers=flex.xray_scatterer(scatterers))
    types = set(s.scattering_type for s in scatterers)
    xs.scattering_type_registry(custom_dict={t: xray_scattering.gaussian(b_const[t]) for t in types})
    ms = miller.build_set(cs, anomalous_flag=False, d_min=1.6)
    f = xs.structure_factors(d_min=1.6, algorithm="direct").f_calc()
    idx = list(range(f.size()))
    rng.shuffle(idx)
    out = []
    for i in sorted(idx[:n_refl], key=lambda i: f.indices()[i]):
        h = f.indices()[i]
        s2 = ph.uc.d_star_sq(h) / 4.0
        out.append((h, s2, abs(f.data()[i]) ** 2))
    return out


def gemmi_check(ph, scatterers, refl):
    """cctbx and gemmi (StructureFactorCalculatorN, neutron lengths) agree on
    the placed atoms: the largest difference of |F|^2 relative to the largest."""
    import gemmi
    st = gemmi.SmallStructure()
    st.cell = gemmi.UnitCell(*ph.cell)
    st.spacegroup_hm = ph.symbol
    for sc in scatterers:
        site = gemmi.SmallStructure.Site()
        site.label = sc.label
        site.element = gemmi.Element(sc.scattering_type)
        site.fract = gemmi.Fractional(*sc.site)
        site.occ = sc.occupancy
        if sc.flags.use_u_aniso():
            u = adptbx.u_star_as_u_cif(ph.uc, sc.u_star)
            site.aniso = gemmi.SMat33d(u[0], u[1], u[2], u[3], u[4], u[5])
        else:
            site.u_iso = sc.u_iso
        st.add_site(site)
    st.setup_cell_images()
    calc = gemmi.StructureFactorCalculatorN(st.cell)
    lengths = {t: gemmi.Element(t).neutron92.get_coefs()[0] for t in set(sc.scattering_type for sc in scatterers)}
    cc = structure_factors(ph, scatterers, lengths)
    by_h = {tuple(h): f2 for h, _, f2 in cc}
    worst, top = 0.0, max(f2 for _, _, f2 in cc)
    for h, f2 in by_h.items():
        worst = max(worst, abs(abs(calc.calculate_sf_from_small_structure(st, h)) ** 2 - f2))
    if worst > 1e-6 * top:
        raise SystemExit("%s: cctbx and gemmi differ by %g (largest |F|^2 %g)" % (ph.name, worst, top))
    return worst / top


def gemmi_version():
    import gemmi
    return gemmi.__version__


def emit_structure(out, ph, scatterers, b_const, tls=None, extra=None):
    g = sgtbx.space_group_info(ph.symbol).group()
    ops, icent, amp = reduced_operators(g)
    state = rng.getstate()
    refl = structure_factors(ph, scatterers, b_const)
    after = rng.getstate()
    rng.setstate(state)
    gemmi_rel = gemmi_check(ph, scatterers, refl)
    rng.setstate(after)
    out.append("# %s: gemmi %s agrees with cctbx on the placed atoms (neutron lengths) to %.1e of the largest |F|^2"
               % (ph.name, gemmi_version(), gemmi_rel))
    out.append("structure %s icent %d amp %d group %s" % (ph.name, icent, amp, ph.symbol.replace(" ", "_")))
    out.append("cell " + " ".join(fmt(v) for v in ph.cell))
    out.append("ops %d" % len(ops))
    for op in ops:
        r = [int(round(v)) for v in op.r().as_double()]
        t = op.t().as_double()
        out.append(" ".join(str(v) for v in r) + " " + " ".join(fmt(v) for v in t))
    out.append("scattering " + " ".join("%s %s" % (k, fmt(v)) for k, v in sorted(b_const.items())))
    out.append("tls " + (" ".join(fmt(v) for v in tls) if tls else "none"))
    out.append("atoms %d" % len(ph.rows))
    for (label, typ, kind, cols), x in zip(ph.rows, ph.placed):
        out.append("atom %s %s %d %s placed %s" % (label, typ, kind, " ".join(fmt(v) for v in cols), " ".join(fmt(v) for v in x)))
    if extra:
        for line in extra:
            out.append(line)
    out.append("refl %d" % len(refl))
    for h, s2, f2 in refl:
        out.append("%d %d %d %s %s" % (h[0], h[1], h[2], fmt(s2), fmt(f2)))
    out.append("end")


def scatterer(ph, label, typ, frac, biso=None, u_cart=None, occ=1.0):
    if u_cart is not None:
        return xray.scatterer(label=label, site=tuple(frac), u=adptbx.u_cart_as_u_star(ph.uc, tuple(u_cart)), occupancy=occ, scattering_type=typ)
    return xray.scatterer(label=label, site=tuple(frac), u=adptbx.b_as_u(biso), occupancy=occ, scattering_type=typ)


def emit_p1(out):
    ph = Phase("P1_group", "P 1", (5.1, 6.3, 7.2, 78.0, 95.0, 103.0))
    atoms = [("C", (0.0, 0.0, 0.0), 1.1, 1.0), ("O", (1.25, 0.4, 0.3), 1.6, 1.0),
             ("N", (1.4, 1.9, -2.0), 1.3, 0.8), ("C", (2.1, 2.6, 1.1), 0.9, 1.0)]
    placed = add_group(ph, "C", 1, 1.0, 0.7, -0.4, 1.3, (0.21, 0.33, 0.47), atoms)
    sc = [scatterer(ph, ph.rows[i][0], t, ph.placed[i], biso=b, occ=o) for i, t, _, b, o in placed]
    # A free atom with Uij (column 7 = 1) and an isotropic free atom.
    u = (0.012, 0.018, 0.009, 0.002, -0.003, 0.001)
    cols = [0.61, 0.12, 0.83, 0.0, 1.0, 0.0, 1.0, -1.0, 0, 0, 0, 0] + list(u[:3]) + list(u[3:])
    ph.rows.append(("Fe", "Fe", 0, cols))
    ph.placed.append(cols[0:3])
    sc.append(scatterer(ph, "Fe", "Fe", cols[0:3], u_cart=u))
    beta = [2 * math.pi ** 2 * x for x in adptbx.u_cart_as_u_star(ph.uc, u)]
    cols2 = [0.05, 0.71, 0.28, 0.7, 0.5] + [0.0] * 13
    ph.rows.append(("S", "S", 0, cols2))
    ph.placed.append(cols2[0:3])
    sc.append(scatterer(ph, "S", "S", cols2[0:3], biso=0.7, occ=0.5))
    emit_structure(out, ph, sc, {"C": 6.0, "O": 8.0, "N": 7.0, "Fe": 26.0, "S": 16.0},
                   extra=["betas Fe " + " ".join(fmt(v) for v in beta)])


def emit_pbar1_tls(out):
    ph = Phase("P-1_tls", "P -1", (5.0, 6.0, 7.0, 90.0, 110.0, 90.0))
    atoms = [("C", (0.0, 0.0, 0.0), 0.0, 1.0), ("O", (1.23, 0.9, 0.2), 0.0, 1.0),
             ("N", (1.45, 1.7, 2.4), 0.0, 1.0), ("O", (2.2, 2.2, -0.8), 0.0, 1.0)]
    T = [0.012, 0.015, 0.010, 0.002, -0.001, 0.003]
    L = [0.0009, 0.0012, 0.0006, 0.0002, -0.0001, 0.0003]
    S = [0.002, 0.0, 0.001, 0.0015, -0.0007, 0.0009, -0.0011, 0.0004, 0.0013]
    S[1] = -(S[0] + S[2])  # the engine holds the trace at 0 through S22
    T, L, S = f32v(T), f32v(L), f32v(S)
    placed = add_group(ph, "C", 1, 5.01, 1.1, 0.5, -0.6, (0.31, 0.27, 0.18), atoms)
    # Centre of mass of the group (sub-code 1), relative to its origin.
    m = [MASS[t] for _, t, _, _, _ in placed]
    com = sum(mi * c for mi, (_, _, c, _, _) in zip(m, placed)) / sum(m)
    origin_cart = ph.orth(ph.groups[0][1])
    sites = [tuple(origin_cart + c) for _, _, c, _, _ in placed]
    us = tls_u(T, L, S, tuple(origin_cart + com), sites)
    sc = [scatterer(ph, ph.rows[i][0], t, ph.placed[i], u_cart=u) for (i, t, _, _, _), u in zip(placed, us)]
    free = [0.72, 0.61, 0.05, 0.9, 1.0] + [0.0] * 13
    ph.rows.append(("S", "S", 0, free))
    ph.placed.append(free[0:3])
    sc.append(scatterer(ph, "S", "S", free[0:3], biso=0.9))
    emit_structure(out, ph, sc, {"C": 6.0, "O": 8.0, "N": 7.0, "S": 16.0}, tls=T + L + S,
                   extra=["com " + " ".join(fmt(v) for v in com)] + ["ucart " + " ".join(fmt(v) for v in u) for u in us])


def emit_c2c_satellite(out):
    ph = Phase("C2c_satellite", "C 1 2/c 1", (9.2, 5.9, 10.4, 90.0, 104.0, 90.0))
    atoms = [("C", (0.0, 0.0, 0.0), 1.0, 1.0), ("O", (1.2, 0.3, 0.2), 1.4, 1.0), ("C", (-0.4, 1.3, 0.5), 1.2, 1.0)]
    placed = add_group(ph, "C", 1, 1.0, 0.6, 0.9, 0.35, (0.12, 0.21, 0.09), atoms, kind=1)
    sat = add_satellite(ph, "N", 1, 2, 0.8, [("N", (1.1, 0.0, 0.0), 1.5, 1.0), ("O", (1.3, 1.2, 2.0), 1.1, 1.0)])
    sc = [scatterer(ph, ph.rows[i][0], t, ph.placed[i], biso=b, occ=o) for i, t, _, b, o in placed + sat]
    emit_structure(out, ph, sc, {"C": 6.0, "O": 8.0, "N": 7.0})


def main():
    out = ["# scipy %s, numpy %s, cctbx (Debian libcctbx) with mmtbx" % (scipy.__version__, numpy.__version__),
           "# generated by: /usr/bin/python3 tools/engine/rigid_reference.py"]
    emit_rotations(out)
    emit_ustar(out)
    emit_tls(out)
    emit_eigen(out)
    emit_p1(out)
    emit_pbar1_tls(out)
    emit_c2c_satellite(out)
    print("\n".join(out))


main()
