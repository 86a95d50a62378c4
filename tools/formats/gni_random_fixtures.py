#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the gni round-trip fixtures of lib/formats/tests/data/gni/.

Random structures of cctbx.development.random_structure in twenty space groups
(every crystal system, centred lattices, origin and rhombohedral settings) are
written as gni files, the group as an SPGR symbol, as GEN generators or as the
complete SYMM list (the SPGR text in this library's convention: origin
choice 2 and hexagonal axes by default, ":1" and ":R" otherwise, or the Hall
symbol); atoms isotropic or with U_IJ, B_IJ or BETA lines, labels
of up to five characters, two atoms on special positions, occupancies given
or left out. expected.txt holds what the reader must give, from cctbx:
the cell and its volume, every operator of the group (rotation by rows and
translation in 24ths, sorted), and per atom the label, chemical symbol,
coordinates, occupancy (as written, or site multiplicity over the group's
order when left out), Biso, site multiplicity and betas
(adptbx.u_star_as_beta of adptbx.u_cif_as_u_star of the written U, B / 8 pi^2
for B_IJ, as written for BETA). Values are computed from the texts written,
so that rounding never enters the comparison.

Run by hand from the repository root:
    /usr/bin/python3 tools/formats/gni_random_fixtures.py
"""

import math
import os
import random

from cctbx import adptbx, sgtbx, uctbx
from cctbx.array_family import flex
from cctbx.development import random_structure
import libtbx.load_env  # noqa: F401  (cctbx's environment)

SEED = 20261227
OUT = os.path.join("lib", "formats", "tests", "data", "gni")

def cctbx_version():
    try:
        import importlib.metadata as md
        own = md.version("cctbx")
    except Exception:
        own = "unknown"
    deb = os.popen("dpkg-query -W -f='${Version}' python3-cctbx 2>/dev/null").read().strip()
    return "%s (Debian python3-cctbx %s)" % (own, deb) if deb else own


CCTBX_VERSION = cctbx_version()

# (file stem, symbol, how the group is written)
GROUPS = [
    ("p1", "P 1", "spgr"),
    ("pm1", "P -1", "symm"),
    ("p21", "P 1 21 1", "gen"),
    ("c2c", "C 1 2/c 1", "spgr"),
    ("p21c", "P 1 21/c 1", "spgr"),
    ("p212121", "P 21 21 21", "symm"),
    ("pnma", "P n m a", "spgr"),
    ("cmcm", "C m c m", "gen"),
    ("fddd2", "F d d d :2", "spgr"),
    ("p4nmm2", "P 4/n m m :2", "spgr"),
    ("i41amd2", "I 41/a m d :2", "gen"),
    ("i4b2d", "I -4 2 d", "hall"),
    ("r3h", "R -3 :H", "spgr"),
    ("r3mr", "R 3 m :R", "symm"),
    ("p3121", "P 31 2 1", "spgr"),
    ("p63mmc", "P 63/m m c", "spgr"),
    ("p6m2", "P -6 m 2", "gen"),
    ("pa3", "P a -3", "hall"),
    ("fm3m", "F m -3 m", "spgr"),
    ("fd3m2", "F d -3 m :2", "spgr"),
]

ELEMENTS = ["Si", "O", "Fe", "Mn", "C", "N", "Ba", "Ti", "Cl", "Na", "S", "Mg"]
EIGHT_PI2 = 8.0 * math.pi * math.pi


def f(x, d):
    s = "%.*f" % (d, x)
    return "0." + "0" * d if s == "-0." + "0" * d else s


def gni_symbol(sgi, hall):
    """The symbol in this library's convention: origin choice 2 and hexagonal
    axes are the defaults, other settings carry ":1" or ":R" without a blank;
    or the Hall symbol."""
    if hall:
        return sgi.type().hall_symbol().strip()
    hm = sgi.type().lookup_symbol()
    for default in (" :2", " :H"):
        if hm.endswith(default):
            return hm[: -len(default)]
    return hm.replace(" :", ":")


def op_row(op):
    r = op.r().num()
    assert op.r().den() == 1
    t = [int(round(v * 24)) % 24 for v in op.t().as_double()]
    return " ".join(str(v) for v in list(r) + t)


def generators(sg):
    """A small generating set of sg, chosen greedily from its operators."""
    gens = []
    g = sgtbx.space_group()
    for op in sg.all_ops():
        have = set(o.as_xyz() for o in g.all_ops())
        if op.as_xyz() in have:
            continue
        gens.append(op)
        g.expand_smx(op)
    assert g.order_z() == sg.order_z()
    return gens


def special_sites(sgi, uc, rng):
    """Up to two points on special positions (exact fractions), with their
    multiplicities."""
    sg = sgi.group()
    wt = sgi.wyckoff_table()
    picks = [i for i in (1, wt.size() - 1) if 0 < i < wt.size()]
    out = []
    for i in dict.fromkeys(picks):
        wp = wt.position(i)
        # A point of the position's own multiplicity, not of a more special one.
        for _ in range(100):
            p = [rng.randint(1, 97) / 101.0 for _ in range(3)]
            site = wp.special_op() * p
            site = [round(v - math.floor(v), 6) for v in site]
            m = sgtbx.site_symmetry(uc, sg, site, min_distance_sym_equiv=0.01).multiplicity()
            if m == wp.multiplicity():
                break
        assert m == wp.multiplicity(), (sgi, wp.letter(), m)
        out.append((site, m))
    return out


def label_for(el, k, rng):
    base = el + str(k)
    if rng.random() < 0.3:
        base = (el + "x" + str(100 + k))[:5]
    return base[:5]


def main():
    random.seed(SEED)
    flex.set_random_seed(SEED)
    rng = random.Random(SEED)
    os.makedirs(OUT, exist_ok=True)
    header = [
        "! Generated by tools/formats/gni_random_fixtures.py with cctbx %s (seed %d):" % (CCTBX_VERSION, SEED),
        "!   /usr/bin/python3 tools/formats/gni_random_fixtures.py",
    ]
    expected = ["# " + h[2:] for h in header]
    expected.append("# structure <file> <phase>; cell a b c alpha beta gamma volume; sigmas (6);")
    expected.append("# order N then N op rows (rotation by rows, translation in 24ths); atoms K then K rows:")
    expected.append("# label chem x y z occ biso mult kind beta11 beta22 beta33 beta12 beta13 beta23")
    blocks = {}

    for n_struct, (stem, symbol, mode) in enumerate(GROUPS):
        sgi = sgtbx.space_group_info(symbol)
        sg = sgi.group()
        elements = [rng.choice(ELEMENTS) for _ in range(rng.randint(3, 6))]
        xs = random_structure.xray_structure(
            space_group_info=sgi, elements=elements, volume_per_atom=25,
            min_distance=1.5, use_u_aniso=True, random_u_cart_scale=0.05)
        p = xs.unit_cell().parameters()
        cell_text = [f(v, 5) for v in p[:3]] + [f(v, 4) for v in p[3:]]
        cell_vals = [float(t) for t in cell_text]
        sigmas = [0.0] * 6
        if n_struct % 3 == 1:
            # value(digits): the digits count in the last decimal place.
            digs = [rng.randint(1, 9) for _ in range(6)]
            sigmas = [d * 1e-5 for d in digs[:3]] + [d * 1e-4 for d in digs[3:]]
            cell_text = ["%s(%d)" % (t, d) for t, d in zip(cell_text, digs)]
        uc = uctbx.unit_cell(cell_vals)

        lines = ["Title Random %s structure %d" % (sgi.type().number(), n_struct + 1),
                 "CELL " + " ".join(cell_text)]
        if mode in ("spgr", "hall"):
            lines.append("SPGR " + gni_symbol(sgi, mode == "hall"))
        elif mode == "gen":
            for op in generators(sg):
                lines.append("GEN " + op.as_xyz())
        else:
            for op in sg.all_ops():
                lines.append("SYMM " + op.as_xyz())

        rows = []
        seen = set()
        kinds = ["isotr", "u_ij", "b_ij", "beta"]
        for k, sc in enumerate(xs.scatterers()):
            el = elements[k]
            label = label_for(el, k + 1, rng)
            while label in seen:
                label = label[:4] + str(rng.randint(0, 9))
            seen.add(label)
            species = el.upper() if rng.random() < 0.3 else el
            chem = el
            site_text = [f(v, 6) for v in sc.site]
            site = [float(t) for t in site_text]
            m = sgtbx.site_symmetry(uc, sg, site, min_distance_sym_equiv=0.01).multiplicity()
            kind = kinds[k % 4]
            u_cif = adptbx.u_star_as_u_cif(xs.unit_cell(), sc.u_star)
            biso_text = f(adptbx.u_as_b(adptbx.u_star_as_u_iso(xs.unit_cell(), sc.u_star)), 4)
            occ_written = None
            if k % 3 == 1:
                occ_written = f(rng.uniform(0.3, 1.0) * m / sg.order_z(), 5)
            words = ["ATOM", label, species] + site_text + [biso_text]
            if occ_written is not None:
                words.append(occ_written)
            lines.append(" ".join(words))
            if kind == "isotr":
                betas = [0.0] * 6
                rkind = "none"
            elif kind == "u_ij":
                ut = [f(v, 6) for v in u_cif]
                lines.append("U_IJ " + " ".join(ut))
                betas = adptbx.u_star_as_beta(adptbx.u_cif_as_u_star(uc, [float(t) for t in ut]))
                rkind = "beta"
            elif kind == "b_ij":
                bt = [f(EIGHT_PI2 * v, 5) for v in u_cif]
                lines.append("B_IJ " + " ".join(bt))
                u = [float(t) / EIGHT_PI2 for t in bt]
                betas = adptbx.u_star_as_beta(adptbx.u_cif_as_u_star(uc, u))
                rkind = "beta"
            else:
                beta = adptbx.u_star_as_beta(adptbx.u_cif_as_u_star(uc, u_cif))
                bt = ["%.7f" % v for v in beta]
                lines.append("BETA " + " ".join(bt))
                betas = [float(t) for t in bt]
                rkind = "beta"
            occ = float(occ_written) if occ_written is not None else m / sg.order_z()
            rows.append((label, chem, site, occ, float(biso_text), m, rkind, betas))

        for j, (site, m) in enumerate(special_sites(sgi, uc, rng)):
            label = ("Sp" + str(j + 1) + "ab")[: 3 + j]
            el = rng.choice(ELEMENTS)
            site_text = [f(v, 6) for v in site]
            words = ["ATOM", label, el] + site_text + ["0.7500"]
            occ_written = None
            if j == 1:
                occ_written = f(0.5 * m / sg.order_z(), 6)
                words.append(occ_written)
            lines.append(" ".join(words))
            occ = float(occ_written) if occ_written is not None else m / sg.order_z()
            rows.append((label, el, [float(t) for t in site_text], occ, 0.75, m, "none", [0.0] * 6))

        blocks[stem] = lines
        ops = sorted(op_row(op) for op in sg.all_ops())
        expected.append("structure %s.gni 1" % stem)
        expected.append("cell " + " ".join(repr(v) for v in cell_vals) + " %.6f" % uc.volume())
        expected.append("sigmas " + " ".join("%.6g" % s for s in sigmas))
        expected.append("order %d" % len(ops))
        expected += ["op " + r for r in ops]
        expected.append("atoms %d" % len(rows))
        for label, chem, site, occ, biso, m, rkind, betas in rows:
            expected.append("atom %s %s %s %.8g %.8g %d %s %s" % (
                label, chem, " ".join(repr(v) for v in site), occ, biso, m, rkind,
                " ".join("%.8g" % b for b in betas)))

        with open(os.path.join(OUT, stem + ".gni"), "w") as out:
            out.write("\n".join(header + lines) + "\n")

    # Two structures as the phases of one file, behind a header that no
    # phase sees.
    with open(os.path.join(OUT, "two_phases.gni"), "w") as out:
        body = header + ["CELL 1 1 1 90 90 90", "SPGR P 1", "ATOM Hd1 H 0 0 0"]
        body += ["Phase_1 first"] + blocks["p21c"] + ["PHASE_2 second"] + blocks["r3h"]
        out.write("\n".join(body) + "\n")
    expected.append("alias two_phases.gni 1 p21c.gni")
    expected.append("alias two_phases.gni 2 r3h.gni")

    with open(os.path.join(OUT, "expected.txt"), "w") as out:
        out.write("\n".join(expected) + "\n")


if __name__ == "__main__":
    main()
