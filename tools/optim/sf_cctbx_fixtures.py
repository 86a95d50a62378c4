#!/usr/bin/python3
"""Writes lib/optim/tests/data/sf_cctbx_fixtures.txt: structure factors of
random structures by cctbx's direct summation, X-ray (it1992 form factors,
Sasaki f' and f'' at Cu K-alpha1) and neutron (the library's own coherent
lengths, read from lib/tables/src/element_table.cpp, given to cctbx as custom
constant form factors so that only the sums are compared), and electron
structure factors by gemmi's Mott-Bethe calculation (iso atoms).

Usage: /usr/bin/python3 tools/optim/sf_cctbx_fixtures.py [--check]
Needs python3-cctbx and python3-gemmi (Debian). Deterministic (fixed seeds).
"""
import math
import os
import random
import re
import struct
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

from cctbx import adptbx, crystal, miller, sgtbx, xray
from cctbx.development import random_structure
from cctbx.eltbx import sasaki
import cctbx.eltbx.xray_scattering as xs_tables
import gemmi
import libtbx.load_env  # noqa: F401  (version below)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUTPUT = os.path.join(ROOT, "lib", "optim", "tests", "data", "sf_cctbx_fixtures.txt")
ELEMENT_TABLE = os.path.join(ROOT, "lib", "tables", "src", "element_table.cpp")
LAMBDA = 1.54059

# (symbol for cctbx, the same group as the library writes it, cell, elements,
#  number of anisotropic atoms)
CASES = [
    ("P 1 21/c 1", "P 1 21/c 1", (7.1, 8.3, 9.2, 90, 104.5, 90), ["Fe", "O", "O", "Si"], 2),
    ("P 21 21 21", "P 21 21 21", (6.2, 7.9, 10.4, 90, 90, 90), ["Cu", "O", "N", "C", "S"], 1),
    ("F d -3 m :1", "F d -3 m:1", (15.5, 15.5, 15.5, 90, 90, 90), ["Mg", "Al", "O"], 1),
    ("F d -3 m :2", "F d -3 m", (15.5, 15.5, 15.5, 90, 90, 90), ["Mg", "Al", "O"], 1),
    ("P n n n :1", "P n n n:1", (7.5, 8.1, 9.3, 90, 90, 90), ["Ca", "O", "Ti"], 1),
    ("P n n n :2", "P n n n", (7.5, 8.1, 9.3, 90, 90, 90), ["Ca", "O", "Ti"], 0),
    ("I 41/a m d :1", "I 41/a m d:1", (9.3, 9.3, 15.9, 90, 90, 90), ["Zr", "Si", "O"], 1),
    ("I 41/a m d :2", "I 41/a m d", (9.3, 9.3, 15.9, 90, 90, 90), ["Zr", "Si", "O"], 1),
    ("P 4/n m m :1", "P 4/n m m:1", (6.1, 6.1, 8.7, 90, 90, 90), ["Fe", "Se", "La"], 1),
    ("P 4/n m m :2", "P 4/n m m", (6.1, 6.1, 8.7, 90, 90, 90), ["Fe", "Se", "La"], 0),
    ("P 63/m m c", "P 63/m m c", (6.4, 6.4, 10.2, 90, 90, 120), ["Ni", "As"], 1),
    ("P 31 2 1", "P 31 2 1", (5.9, 5.9, 7.4, 90, 90, 120), ["Si", "O", "Ge"], 1),
    ("R -3 m :H", "R -3 m", (5.2, 5.2, 17.3, 90, 90, 120), ["Bi", "Te", "Se"], 1),
    ("R -3 m :R", "R -3 m:R", (6.9, 6.9, 6.9, 61.2, 61.2, 61.2), ["Ba", "Ti", "O"], 1),
    ("R 3 c :R", "R 3 c:R", (6.1, 6.1, 6.1, 58.3, 58.3, 58.3), ["Li", "Nb", "O"], 1),
    ("P b n m", "P b n m", (5.4, 5.6, 7.7, 90, 90, 90), ["Gd", "Fe", "O"], 1),
    ("I 1 2/a 1", "I 1 2/a 1", (9.7, 8.9, 5.3, 90, 106.2, 90), ["Ca", "Mg", "Si", "O"], 1),
    ("I -4 3 d", "I -4 3 d", (11.6, 11.6, 11.6, 90, 90, 90), ["Bi", "Ge", "O"], 1),
    ("P -1", "P -1", (5.1, 6.3, 7.2, 81.0, 77.5, 69.2), ["K", "Cl", "Br"], 1),
    ("C 1 2/c 1", "C 1 2/c 1", (9.9, 9.1, 5.3, 90, 105.8, 90), ["Na", "Al", "Si", "O"], 1),
]


def library_lengths():
    """Coherent lengths (1e-12 cm) by upper-case symbol, as the library holds them."""
    text = open(ELEMENT_TABLE).read()
    row = re.compile(r"\{\{'(.)','(.)'\}, \{[^}]*\}, (\d+), [^{]*\{[^}]*\}, \{[^}]*\}, (-?[0-9.]+)f")
    lengths = {}
    for m in row.finditer(text):
        lengths[(m.group(1) + m.group(2)).strip()] = float(m.group(4))
    return lengths


def structure(symbol, cell, elements, n_aniso, seed):
    random.seed(seed)
    sgi = sgtbx.space_group_info(symbol)
    cs = crystal.symmetry(unit_cell=cell, space_group_info=sgi)
    xs = random_structure.xray_structure(
        space_group_info=sgi, unit_cell=cs.unit_cell(), elements=elements,
        min_distance=0.6, general_positions_only=True, random_u_iso=True,
        u_iso=0.02, random_occupancy=True, random_f_prime_d_min=0)
    uc = xs.unit_cell()
    for k, sc in enumerate(xs.scatterers()):
        if k < n_aniso:
            u = sc.u_iso
            a = [random.uniform(-0.3, 0.3) * u for _ in range(3)]
            u_cart = (u * 1.1, u * 0.9, u * 1.2, a[0] * 0.4, a[1] * 0.4, a[2] * 0.4)
            sc.u_star = adptbx.u_cart_as_u_star(uc, u_cart)
            sc.flags.set_use_u_iso(False)
            sc.flags.set_use_u_aniso(True)
            sc.u_iso = 0
    return cs, xs


def f32(x):
    """x rounded to single precision, the library's storage."""
    return struct.unpack("f", struct.pack("f", x))[0]


def to_single(xs):
    """Every parameter made exactly representable in single precision, so
    that cctbx and the library sum the same structure."""
    for sc in xs.scatterers():
        sc.site = tuple(f32(v) for v in sc.site)
        sc.occupancy = f32(sc.occupancy)
        sc.fp = f32(sc.fp)
        sc.fdp = f32(sc.fdp)
        if sc.flags.use_u_aniso():
            beta = tuple(f32(v) for v in adptbx.u_star_as_beta(sc.u_star))
            sc.u_star = adptbx.beta_as_u_star(beta)
        else:
            sc.u_iso = adptbx.b_as_u(f32(adptbx.u_as_b(sc.u_iso)))


def reflections(cs, seed):
    """20 reflections with d >= 2 A and 20 with 0.9 <= d < 2 A (not absent)."""
    random.seed(seed)
    low = list(miller.build_set(crystal_symmetry=cs, anomalous_flag=True, d_min=2.0).indices())
    every = miller.build_set(crystal_symmetry=cs, anomalous_flag=True, d_min=0.9)
    high = [h for h, d in zip(every.indices(), every.d_spacings().data()) if d < 2.0]
    random.shuffle(low)
    random.shuffle(high)
    return sorted(low[:20]) + sorted(high[:20])


def direct(cs, xs, idx):
    ms = miller.set(cs, miller_flex_index(idx), anomalous_flag=True)
    return list(ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data())


def miller_flex_index(idx):
    from cctbx.array_family import flex
    return flex.miller_index(idx)


def electrons(cs, xs, idx):
    """gemmi Mott-Bethe F of the iso copy of the structure."""
    small = gemmi.SmallStructure()
    p = cs.unit_cell().parameters()
    small.cell = gemmi.UnitCell(*p)
    hall = cs.space_group_info().type().hall_symbol()
    small.spacegroup_hm = gemmi.find_spacegroup_by_ops(gemmi.symops_from_hall(hall)).xhm()
    for sc in xs.scatterers():
        site = gemmi.SmallStructure.Site()
        site.label = sc.label
        site.type_symbol = sc.scattering_type
        site.element = gemmi.Element(sc.scattering_type)
        site.fract = gemmi.Fractional(*sc.site)
        site.occ = sc.occupancy
        site.u_iso = sc.u_iso
        small.add_site(site)
    small.setup_cell_images()
    calc = gemmi.StructureFactorCalculatorX(small.cell)
    # gemmi's X-ray sum must agree with cctbx's on this structure before its
    # Mott-Bethe values are trusted.
    ref = direct(cs, xs, idx)
    for h, r in zip(idx, ref):
        f = calc.calculate_sf_from_small_structure(small, list(h))
        assert abs(f - r) <= 2e-5 * max(1.0, abs(r)), (h, f, r)
    calc.addends.clear()
    calc.addends.subtract_z(except_hydrogen=False)
    out = []
    for h in idx:
        f = calc.calculate_sf_from_small_structure(small, list(h))
        out.append(f * calc.mott_bethe_factor())
    return out


def case_text(n, symbol, ours, cell, elements, n_aniso, lengths):
    cs, xs = structure(symbol, cell, elements, n_aniso, seed=1000 + n)
    xs.scattering_type_registry(table="it1992")
    xs.set_inelastic_form_factors(photon=LAMBDA, table="sasaki")
    to_single(xs)
    idx = reflections(cs, seed=2000 + n)
    fx = direct(cs, xs, idx)
    xn = xs.deep_copy_scatterers()
    for sc in xn.scatterers():
        sc.fp = 0
        sc.fdp = 0
    xn.scattering_type_registry(custom_dict={
        e: xs_tables.gaussian(lengths[e.upper()]) for e in set(elements)})
    fn = direct(cs, xn, idx)
    # Electrons: all atoms isotropic.
    xe = xs.deep_copy_scatterers()
    xe.convert_to_isotropic()
    for sc in xe.scatterers():
        sc.fp = 0
        sc.fdp = 0
    to_single(xe)
    fe = electrons(cs, xe, idx)
    sg = cs.space_group()
    hall = cs.space_group_info().type().hall_symbol()
    lines = ["case %s" % ours,
             "# cctbx %s, Hall %s: centric %d origin-centric %d n_smx %d n_ltr %d order_z %d" % (
                 symbol, hall, sg.is_centric(), sg.is_origin_centric(), sg.n_smx(), sg.n_ltr(),
                 sg.order_z())]
    uc = cs.unit_cell()
    lines.append("atoms %d" % len(xs.scatterers()))
    for sc, sce in zip(xs.scatterers(), xe.scatterers()):
        occ = sc.occupancy * sc.multiplicity() / sg.order_z()
        if sc.flags.use_u_aniso():
            beta = adptbx.u_star_as_beta(sc.u_star)
            biso = 0.0
            aniso = 1
        else:
            beta = (0, 0, 0, 0, 0, 0)
            biso = f32(adptbx.u_as_b(sc.u_iso))
            aniso = 0
        lines.append("%s %s %.9g %.9g %.9g %.9g %.9g %d %s %.9g %.9g %.9g" % (
            sc.label, sc.scattering_type, sc.site[0], sc.site[1], sc.site[2], occ, biso, aniso,
            " ".join("%.9g" % f32(b) for b in beta), sc.fp, sc.fdp, f32(adptbx.u_as_b(sce.u_iso))))
    lines.append("refs %d" % len(idx))
    for h, a, b, c in zip(idx, fx, fn, fe):
        s = 0.5 * uc.d_star_sq(h) ** 0.5
        lines.append("%d %d %d %.9g %.10g %.10g %.10g %.10g %.10g %.10g" % (
            h[0], h[1], h[2], s, a.real, a.imag, b.real, b.imag, c.real, c.imag))
    return lines


def main():
    lengths = library_lengths()
    out = ["# Structure factors by cctbx (direct summation) and gemmi (Mott-Bethe).",
           "# Generated by: /usr/bin/python3 tools/optim/sf_cctbx_fixtures.py",
           "# cctbx %s, gemmi %s" % (libtbx.env.command_version_suffix or "(Debian python3-cctbx)",
                                     gemmi.__version__),
           "# case <symbol>; atoms n: label element x y z occ(x mult/order_z) Biso aniso"
           " b11 b22 b33 b12 b13 b23 f' f'' Biso(electrons)",
           "# refs n: h k l s F_xray(re im) F_neutron(re im) F_electron(re im)"]
    for n, (symbol, ours, cell, elements, n_aniso) in enumerate(CASES):
        out += case_text(n, symbol, ours, cell, elements, n_aniso, lengths)
    text = "\n".join(out) + "\n"
    if "--check" in sys.argv:
        # numbers within 1e-12 relative: their last digits depend on the BLAS and the processor
        problem = text_difference(open(OUTPUT).read(), text, rel=1e-12)
        if problem:
            print(OUTPUT + " differs from what cctbx gives: " + problem)
        sys.exit(0 if problem is None else 1)
    with open(OUTPUT, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
