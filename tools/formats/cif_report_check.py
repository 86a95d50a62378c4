#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads back the CIF reports written by lib/formats/tests/tools/export_check_writer
(modes 0, 1 and 2 of gni fixtures) with gemmi and cctbx and compares them with
the values of the fixtures' expected.txt (written by gni_random_fixtures.py from
cctbx's random structures):

    /usr/bin/python3 tools/formats/cif_report_check.py <directory> lib/formats/tests/data/gni/expected.txt

Checked: gemmi.cif.read_string parses every file and every loop holds whole rows;
iotbx.cif builds the structure of the data block with the cell, the symmetry
operators, the atoms (labels, sites, occupancies relative to the first site),
U_eq in _atom_site_U_iso_or_equiv against adptbx.u_star_as_u_iso of the
fixture's betas (B/(8 pi^2) for isotropic atoms) and the U_ij of the
anisotropic loop. Exit 0 when all agree, 1 on a difference, 77 when gemmi or
cctbx is not installed. Run with gemmi 0.5.7 and cctbx 2021.12 (Debian 12).
"""
import math
import os
import sys

try:
    import gemmi
    import iotbx.cif
    from cctbx import adptbx, uctbx
except ImportError as e:  # the check needs both readers
    print("skipped:", e)
    sys.exit(77)

TWO_PI2 = 2.0 * math.pi ** 2
EIGHT_PI2 = 8.0 * math.pi ** 2


def load_expected(path):
    structures = {}
    current = None
    for line in open(path):
        w = line.split()
        if not w or w[0].startswith("#"):
            continue
        if w[0] == "structure":
            current = {"file": w[1], "phase": int(w[2]), "ops": [], "atoms": []}
            if current["phase"] == 1:
                structures[w[1][:-4]] = current
        elif w[0] == "cell":
            current["cell"] = [float(v) for v in w[1:7]]
        elif w[0] == "order":
            current["order"] = int(w[1])
        elif w[0] == "op":
            current["ops"].append(" ".join(w[1:]))
        elif w[0] == "atom":
            current["atoms"].append({
                "label": w[1], "x": [float(v) for v in w[3:6]], "occ": float(w[6]),
                "biso": float(w[7]), "mult": int(w[8]), "kind": w[9],
                "beta": [float(v) for v in w[10:16]]})
    return structures


def op_rows(space_group):
    rows = []
    for op in space_group:
        r = [v // op.r().den() for v in op.r().num()]
        t = [int(round((v % 1.0) * 24)) % 24 for v in op.t().as_double()]
        rows.append(" ".join(str(v) for v in list(r) + t))
    return sorted(rows)


def expected_site_occupancies(e):
    occ = [a["occ"] * e["order"] / a["mult"] for a in e["atoms"]]
    r = occ[0]
    if len(occ) > 1 and sum(abs(p - q) for p, q in zip(e["atoms"][0]["x"], e["atoms"][1]["x"])) < 0.001:
        r += occ[1]
    return [o / r for o in occ]


def cif_number(text):
    return float(text.split("(")[0])


def check_file(path, stem, mode, e, failures):
    def fail(what):
        failures.append("%s: %s" % (os.path.basename(path), what))

    text = open(path).read()
    doc = gemmi.cif.read_string(text)
    names = [b.name for b in doc]
    want = [stem] if mode == 2 else ["global", stem]
    if names != want:
        fail("blocks %s, expected %s" % (names, want))
        return
    for block in doc:
        for item in block:
            if item.loop is not None and len(item.loop.values) != item.loop.length() * item.loop.width():
                fail("loop of %s has a partial row" % item.loop.tags[0])
    block = doc[stem]

    xs = iotbx.cif.reader(input_string=text).build_crystal_structures()[stem]
    uc = xs.unit_cell()
    for got, exp in zip(uc.parameters(), e["cell"]):
        if abs(got - exp) > 1e-4 * exp:
            fail("cell %s, expected %s" % (uc.parameters(), e["cell"]))
            break
    if op_rows(xs.space_group()) != sorted(e["ops"]):
        fail("symmetry operators differ")
    if xs.space_group().order_z() != e["order"]:
        fail("group order %d, expected %d" % (xs.space_group().order_z(), e["order"]))

    scatterers = xs.scatterers()
    if len(scatterers) != len(e["atoms"]):
        fail("%d atoms, expected %d" % (len(scatterers), len(e["atoms"])))
        return
    ueq_column = [cif_number(v) for v in block.find_values("_atom_site_U_iso_or_equiv")]
    occupancies = expected_site_occupancies(e)
    for sc, a, ueq_written, occ in zip(scatterers, e["atoms"], ueq_column, occupancies):
        if sc.label != a["label"]:
            fail("label %s, expected %s" % (sc.label, a["label"]))
        if max(abs(p - q) for p, q in zip(sc.site, a["x"])) > 6e-6:
            fail("%s: site %s, expected %s" % (a["label"], sc.site, a["x"]))
        if abs(sc.occupancy - occ) > 6e-6:
            fail("%s: occupancy %.6f, expected %.6f" % (a["label"], sc.occupancy, occ))
        if a["kind"] == "none":
            ueq = a["biso"] / EIGHT_PI2
        else:
            u_star = [b / TWO_PI2 for b in a["beta"]]
            ueq = adptbx.u_star_as_u_iso(uc, u_star)
            u_cif = adptbx.u_star_as_u_cif(uc, u_star)
            if not sc.flags.use_u_aniso():
                fail("%s: not anisotropic" % a["label"])
            elif max(abs(p - q) for p, q in zip(adptbx.u_star_as_u_cif(uc, sc.u_star), u_cif)) > 6e-6 + 1e-5 * max(abs(v) for v in u_cif):
                fail("%s: U_ij %s, expected %s" % (a["label"], adptbx.u_star_as_u_cif(uc, sc.u_star), u_cif))
        # Written with five decimals (or to the digit of its uncertainty).
        if abs(ueq_written - ueq) > 6e-6 + 1e-5 * ueq:
            fail("%s: U_eq %.6f written, expected %.6f" % (a["label"], ueq_written, ueq))
        if abs(sc.u_iso_or_equiv(uc) - ueq) > 6e-6 + 1e-5 * ueq:
            fail("%s: u_iso_or_equiv %.6f, expected %.6f" % (a["label"], sc.u_iso_or_equiv(uc), ueq))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    directory, expected_path = sys.argv[1], sys.argv[2]
    expected = load_expected(expected_path)
    failures = []
    checked = 0
    for name in sorted(os.listdir(directory)):
        if not name.endswith(".cif"):
            continue
        stem, mode = name[:-4].rsplit("_mode", 1)
        check_file(os.path.join(directory, name), stem, int(mode), expected[stem], failures)
        checked += 1
    if checked == 0:
        failures.append("no CIF files in " + directory)
    for f in failures:
        print("FAIL", f)
    print("%d CIF files checked with gemmi %s, %d failures" % (checked, gemmi.__version__, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
