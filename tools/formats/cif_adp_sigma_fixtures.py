#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fixtures of the standard uncertainties of anisotropic displacements, and
the peer read-back of the CIF files the library writes from them.

Make (run by hand from the repository root):

    /usr/bin/python3 tools/formats/cif_adp_sigma_fixtures.py make

writes into lib/formats/tests/data/cif/
  monoclinic_sigmas.cif  a P 1 21/c 1 structure with long axes (b 24.7, c 31.2 A)
                         and U_ij with standard uncertainties, Ueq from cctbx;
  aniso_first.cif        the same structure with the anisotropic loop before
                         the atom-site loop;
  adp_sigmas_expected.txt  per anisotropic site of cu3182sup1.cif (cctbx's
                         regression data) and monoclinic_sigmas.cif: U11..U23
                         as gemmi and iotbx read them (they must agree), their
                         standard uncertainties from the value(digits) texts,
                         and Ueq (iotbx, from the U_ij) with the file's Ueq.

Check (the CTest formats_export_read_back runs it):

    /usr/bin/python3 tools/formats/cif_adp_sigma_fixtures.py check <dir>

reads <dir>/cu3182sup1_written.cif and <dir>/monoclinic_sigmas_written.cif
(written by lib/formats/tests/tools/export_check_writer from the fixtures
read by the library) with gemmi and iotbx and compares U_ij, their standard
uncertainties and Ueq with adp_sigmas_expected.txt. Exit 0 when all agree,
1 on a difference, 77 when gemmi or cctbx is missing.
"""
import math
import os
import random
import re
import sys

try:
    import scitbx.matrix as mx
    import gemmi
    import cctbx
    import iotbx.cif
    from cctbx import adptbx, uctbx
except ImportError as e:
    print("skipped:", e)
    sys.exit(77)

DATA = "lib/formats/tests/data/cif/"
FILES = ["cu3182sup1.cif", "monoclinic_sigmas.cif"]
UTAGS = ["_atom_site_aniso_U_11", "_atom_site_aniso_U_22", "_atom_site_aniso_U_33",
         "_atom_site_aniso_U_12", "_atom_site_aniso_U_13", "_atom_site_aniso_U_23"]


def value_sigma(text):
    """0.0155(12) -> (0.0155, 0.0012): the digits count in the last decimal."""
    m = re.fullmatch(r"(-?\d*\.?\d*)(?:\((\d+)\))?", text)
    v = float(m.group(1))
    if not m.group(2):
        return v, 0.0
    decimals = len(m.group(1).split(".")[1]) if "." in m.group(1) else 0
    return v, int(m.group(2)) * 10.0 ** -decimals


def last_digit(text):
    """The unit of the last decimal written: 0.035(2) -> 0.001."""
    number = text.split("(")[0]
    return 10.0 ** -(len(number.split(".")[1]) if "." in number else 0)


def read_sites(path):
    """label -> (u6, sigma6, ueq_file, ueq_iotbx) of the block with atoms,
    gemmi and iotbx agreeing."""
    doc = gemmi.cif.read(path)
    b = [blk for blk in doc if blk.find_value("_cell_length_a") is not None][0]
    ss = gemmi.make_small_structure_from_block(b)
    xs = iotbx.cif.reader(file_path=path).build_crystal_structures()[b.name]
    uc = xs.unit_cell()
    for a, c in zip(uc.parameters(), ss.cell.parameters):
        assert abs(a - c) < 1e-9
    loop = b.find(["_atom_site_aniso_label"] + UTAGS)
    texts = {row[0]: [row[k] for k in range(1, 7)] for row in loop}
    ueq_text = {row[0]: row[1] for row in b.find(["_atom_site_label", "_atom_site_U_iso_or_equiv"])}
    by_label = {sc.label: sc for sc in xs.scatterers()}
    sites = {}
    for site in ss.sites:
        if not site.aniso.nonzero():
            continue
        a = site.aniso
        u = (a.u11, a.u22, a.u33, a.u12, a.u13, a.u23)
        sc = by_label[site.label]
        u_cctbx = adptbx.u_star_as_u_cif(uc, sc.u_star)
        assert max(abs(x - y) for x, y in zip(u, u_cctbx)) < 1e-6, (path, site.label)
        sig = [value_sigma(t)[1] for t in texts[site.label]]
        for t, x in zip(texts[site.label], u):
            assert abs(value_sigma(t)[0] - x) < 1e-9
        ueq_iotbx = adptbx.u_star_as_u_iso(uc, sc.u_star)
        digits = [last_digit(t) for t in texts[site.label]]
        sites[site.label] = (u, sig, value_sigma(ueq_text[site.label]), ueq_iotbx, digits)
    return sites


def make_monoclinic():
    """A P 1 21/c 1 structure of long axes with sigmas; the U_ij positive
    definite, built as cctbx u_cif of random u_star."""
    rng = random.Random(20261227)
    cell = (7.3012, 24.6871, 31.2290, 90.0, 103.417, 90.0)
    csig = (0.0004, 0.0011, 0.0015, 0.0, 0.003, 0.0)
    uc = uctbx.unit_cell(cell)
    atoms = []
    for i, el in enumerate(["Fe", "O", "O", "C", "N", "C"]):
        x = [round(rng.uniform(0.02, 0.98), 5) for _ in range(3)]
        if i == 5:
            atoms.append((el + "10", el, x, None))
            continue
        # Principal U between 0.008 and 0.05 A^2 along random orthonormal axes.
        v0 = mx.col([rng.gauss(0, 1) for _ in range(3)])
        v1 = mx.col([rng.gauss(0, 1) for _ in range(3)])
        c0 = v0.normalize()
        c1 = (v1 - c0 * c0.dot(v1)).normalize()
        c2 = c0.cross(c1)
        r = mx.sqr(c0.elems + c1.elems + c2.elems).transpose()
        d = mx.diag([rng.uniform(0.008, 0.05) for _ in range(3)])
        u_cart = r * d * r.transpose()
        uc_cart = (u_cart[0], u_cart[4], u_cart[8], u_cart[1], u_cart[2], u_cart[5])
        u = adptbx.u_star_as_u_cif(uc, adptbx.u_cart_as_u_star(uc, uc_cart))
        u = [round(v, 4) for v in u]
        s = [rng.randint(3, 25) for _ in range(6)]
        atoms.append((el + str(i + 1) if i != 0 else "Fe1", el, x, (u, s)))
    return cell, csig, atoms


def cif_text(cell, csig, atoms, aniso_first):
    uc = uctbx.unit_cell(cell)
    out = ["# made by /usr/bin/python3 tools/formats/cif_adp_sigma_fixtures.py make",
           "# (cctbx %s, gemmi %s)" % (getattr(cctbx, "__version__", "debian"), gemmi.__version__),
           "data_mono", "_symmetry_space_group_name_H-M   'P 1 21/c 1'",
           "_symmetry_space_group_name_Hall  '-P 2ybc'"]
    names = ["_cell_length_a", "_cell_length_b", "_cell_length_c", "_cell_angle_alpha",
             "_cell_angle_beta", "_cell_angle_gamma"]
    for n, v, s in zip(names, cell, csig):
        out.append("%-34s %s" % (n, ("%.4f(%d)" % (v, round(s * 1e4))) if s and n.startswith("_cell_l")
                                 else ("%.3f(%d)" % (v, round(s * 1e3))) if s else "%.1f" % v))
    site = ["", "loop_", "_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x",
            "_atom_site_fract_y", "_atom_site_fract_z", "_atom_site_U_iso_or_equiv",
            "_atom_site_adp_type", "_atom_site_occupancy"]
    for label, el, x, ua in atoms:
        if ua is None:
            ueq = "0.0213(9)"
            kind = "Uiso"
        else:
            u, s = ua
            ueq_v = adptbx.u_star_as_u_iso(uc, adptbx.u_cif_as_u_star(uc, u))
            ueq = "%.4f(%d)" % (ueq_v, max(1, round(sum(s) / 6 / 1.7)))
            kind = "Uani"
        site.append("%s %s %.5f(%d) %.5f(%d) %.5f(%d) %s %s 1" % (
            label, el, x[0], 3, x[1], 2, x[2], 4, ueq, kind))
    aniso = ["", "loop_", "_atom_site_aniso_label"] + UTAGS
    for label, el, x, ua in atoms:
        if ua is None:
            continue
        u, s = ua
        aniso.append(label + " " + " ".join("%.4f(%d)" % (v, e) for v, e in zip(u, s)))
    body = aniso + site if aniso_first else site + aniso
    return "\n".join(out + body) + "\n"


def make():
    cell, csig, atoms = make_monoclinic()
    for name, first in (("monoclinic_sigmas.cif", False), ("aniso_first.cif", True)):
        with open(DATA + name, "w") as f:
            f.write(cif_text(cell, csig, atoms, first))
    # Both orders read alike by both peers.
    assert read_sites(DATA + "monoclinic_sigmas.cif") == read_sites(DATA + "aniso_first.cif")
    with open(DATA + "adp_sigmas_expected.txt", "w") as f:
        f.write("# generated by /usr/bin/python3 tools/formats/cif_adp_sigma_fixtures.py make\n")
        f.write("# gemmi %s, cctbx %s; gemmi and iotbx agree on every U_ij\n" % (
            gemmi.__version__, getattr(cctbx, "__version__", "debian")))
        f.write("# file <name>; site label u11 u22 u33 u12 u13 u23 s11 s22 s33 s12 s13 s23"
                " ueq_file s_ueq_file ueq_iotbx\n")
        for name in FILES:
            f.write("file %s\n" % name)
            for label, (u, s, (ueq, sueq), ueq_x, _) in read_sites(DATA + name).items():
                f.write("site %s %s %s %.6g %.6g %.8f\n" % (
                    label, " ".join("%.6g" % v for v in u), " ".join("%.6g" % v for v in s),
                    ueq, sueq, ueq_x))


def load_expected():
    files = {}
    cur = None
    for line in open(DATA + "adp_sigmas_expected.txt"):
        w = line.split()
        if not w or w[0].startswith("#"):
            continue
        if w[0] == "file":
            cur = files.setdefault(w[1], {})
        else:
            v = [float(t) for t in w[2:]]
            cur[w[1]] = (v[0:6], v[6:12], v[12], v[13], v[14])
    return files


def check(directory):
    bad = 0
    for name, sites in load_expected().items():
        path = os.path.join(directory, name.replace(".cif", "_written.cif"))
        got = read_sites(path)
        if set(got) != set(sites):
            print("%s: sites %s, expected %s" % (path, sorted(got), sorted(sites)))
            bad += 1
            continue
        for label, (u, s, ueq, sueq, ueq_x) in sites.items():
            gu, gs, (gueq, gsueq), gueq_x, digits = got[label]
            for k in range(6):
                # The value as written, rounded to its uncertainty's last digit.
                half = 0.5 * digits[k] + 1e-9
                if abs(gu[k] - u[k]) > half or abs(gs[k] - s[k]) > half or digits[k] > 1e-3:
                    print("%s %s U[%d] %s(%s), expected %s(%s)" % (name, label, k, gu[k], gs[k], u[k], s[k]))
                    bad += 1
            # Ueq of the written U_ij (iotbx) and the written Ueq agree with
            # the file's Ueq within its uncertainty.
            if abs(gueq - ueq_x) > 0.6e-4 or abs(gueq - ueq) > max(sueq, 1e-4) or gsueq > 2 * max(s):
                print("%s %s Ueq %s(%s), expected %s(%s), iotbx %s" % (name, label, gueq, gsueq, ueq, sueq, ueq_x))
                bad += 1
    print("adp sigma read-back: %d differences" % bad)
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "make":
        make()
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2]))
    else:
        print(__doc__)
        sys.exit(2)
