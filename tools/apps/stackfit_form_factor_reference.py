#!/usr/bin/python3
# Reference values of the stacking-fault engine's form factors, written to
# apps/stackfit/engine/tests/data/form_factors_reference.txt for
# form_factors_tests.cpp, which reads the generated data.sfc through the
# engine's reader and compares:
#   X key s2 f          X-ray f at s2 = (sin theta / lambda)^2 from cctbx
#                       xray_scattering.it1992(label).fetch().at_stol_sq(s2),
#                       every row of data.sfc that cctbx's table carries
#                       (gemmi's IT92 must agree for the neutral atoms);
#   N key b tol         bound coherent neutron length (fm) from cctbx
#                       neutron_news_1992_table, where that table holds the
#                       element itself, with the tolerance of the comparison;
#   E key s2 f          electron f = 0.023934 (Z - fX) / s2, Z from cctbx
#                       tiny_pse, fX from cctbx;
#   LAYER name radiation centrosymmetric n_atoms, ATOM label x y z B occ,
#   POINT h k l Q2 re im scale
#                       the form factor of small layers, a direct numpy sum
#                       sum occ f exp(-B s2) exp(2 pi i (h x + k y + l z))
#                       (twice its real part for a centrosymmetric layer) with
#                       the atomic factors of data.sfc's coefficients, at
#                       Q2 = 1/d^2 of a hexagonal cell (3, 3, 7, 120 degrees);
#                       scale is sum |occ f exp(-B s2)|, the size against
#                       which the engine's sum is compared.
# Run:    /usr/bin/python3 tools/apps/stackfit_form_factor_reference.py
# Check:  /usr/bin/python3 tools/apps/stackfit_form_factor_reference.py --check
# (exit 77 without numpy, cctbx or gemmi; 1 when the committed table differs).
import argparse
import os
import re
import sys

try:
    import numpy as np
    import gemmi
    from cctbx import uctbx
    from cctbx.eltbx import neutron, tiny_pse, xray_scattering
    import libtbx.version
except ImportError as e:
    print(f"skipped: {e}")
    sys.exit(77)

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DATA_SFC = os.path.join(ROOT, "apps/stackfit/engine/data/data.sfc")
OUTPUT = os.path.join(ROOT, "apps/stackfit/engine/tests/data/form_factors_reference.txt")
STOL_SQ = [0.0, 0.01, 0.0625, 0.25, 0.7, 1.5, 4.0]
ELECTRON_STOL_SQ = [0.002, 0.05, 0.3, 1.2]
ELECTRON_TYPES = ["H   ", "C   ", "O   ", "SI  ", "FE+3", "O-1 ", "BA  "]
# The element table's neutron lengths that differ from Sears' as cctbx gives
# them, with the difference allowed: Si and V carry fewer digits in the table
# (4.149 for 4.1491, -0.382 for -0.3824); Hf 7.77 is the table's recorded
# deviation from 7.70.
NEUTRON_TOLERANCE = {"SI": 1.0e-4 + 1e-6, "V": 4.0e-4 + 1e-6, "HF": 0.07 + 1e-6}
MOTT_BETHE = 0.023934


def data_sfc_rows():
    rows = []
    with open(DATA_SFC, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("H   "))
    for line in lines[start:]:
        line = line.ljust(120)
        key = line[:4]
        coeffs = [float(line[4 + 11 * i:15 + 11 * i]) for i in range(9)]
        b = float(line[103:114])
        z = int(line[114:117])
        rows.append((key, coeffs, b, z))
    return rows


def cctbx_labels():
    """data.sfc rows 1-211 are cctbx's it1992 rows without "Hiso" and "O2-"."""
    labels = [e.label() for e in xray_scattering.it1992_iterator()]
    return [x for x in labels if x not in ("Hiso", "O2-")]


def element_of(label):
    return re.match(r"[A-Z][a-z]?", label).group(0)


def sfc_xray(coeffs, s2):
    a = coeffs[0:8:2]
    b = coeffs[1:8:2]
    return sum(ai * np.exp(-bi * s2) for ai, bi in zip(a, b)) + coeffs[8]


def layers(by_key):
    """The small layers: (name, radiation, centrosymmetric, atoms)."""
    return [
        ("mixed_B", 0, 0, [("C   ", 0.0, 0.0, 0.1, 0.5, 1.0), ("O   ", 1 / 3, 2 / 3, 0.25, 1.2, 0.8),
                           ("FE+3", 0.1, 0.7, -0.2, 0.3, 0.5), ("C   ", 0.6, 0.2, 0.33, 0.9, 1.0)]),
        ("centro", 0, 1, [("SI  ", 0.2, 0.1, 0.15, 0.6, 1.0), ("O   ", 0.3, 0.4, 0.05, 0.9, 1.0),
                          ("O   ", 0.7, 0.1, 0.4, 1.4, 0.5)]),
        ("same_B", 0, 0, [("C   ", 0.0, 0.0, 0.0, 0.7, 1.0), ("C   ", 2 / 3, 1 / 3, 0.12, 0.7, 1.0),
                          ("MG+2", 0.5, 0.5, -0.3, 0.7, 0.25)]),
        ("neutron", 1, 0, [("H   ", 0.1, 0.2, 0.3, 2.0, 1.0), ("O   ", 0.4, 0.4, 0.0, 0.8, 1.0),
                           ("V   ", 0.75, 0.25, -0.15, 0.5, 0.6)]),
        ("electron", 2, 0, [("C   ", 0.0, 0.0, 0.05, 0.5, 1.0), ("O   ", 0.5, 0.25, 0.2, 1.0, 0.9)]),
        ("electron_centro", 2, 1, [("AL  ", 0.1, 0.3, 0.2, 0.4, 1.0), ("O   ", 0.6, 0.6, 0.1, 0.8, 1.0)]),
    ]


POINTS = [(0, 0, 0.5), (1, 0, 0.3), (1, 1, 2.7), (2, -1, 1.25), (0, 3, -4.4), (-2, 1, 0.0), (3, 2, 6.1)]


def atomic_factor(row, radiation, s2):
    _, coeffs, b, z = row
    if radiation == 0:
        return sfc_xray(coeffs, s2)
    if radiation == 1:
        return b
    return MOTT_BETHE * (z - sfc_xray(coeffs, s2)) / s2


def generate():
    out = []
    out.append("# Reference form factors of the stacking-fault engine (see the script for the sections).")
    out.append("# Written by /usr/bin/python3 tools/apps/stackfit_form_factor_reference.py")
    out.append(f"# cctbx {libtbx.version.get_version()}, numpy {np.__version__}, gemmi {gemmi.__version__}")
    rows = data_sfc_rows()
    labels = cctbx_labels()
    if len(labels) != 211:
        sys.exit(f"cctbx has {len(labels)} it1992 rows after the two dropped, 211 expected")
    by_key = {r[0]: r for r in rows}
    for row, label in zip(rows, labels):
        key = row[0]
        gaussian = xray_scattering.it1992(label).fetch()
        neutral = label.isalpha() and label not in ("Cval", "Sival")
        for s2 in STOL_SQ:
            f = gaussian.at_stol_sq(s2)
            if neutral:
                g = gemmi.Element(label).it92.calculate_sf(s2)
                if abs(g - f) > 1e-5:
                    sys.exit(f"cctbx and gemmi differ for {label} at s2 {s2}: {f} {g}")
            out.append(f"X {key.replace(' ', '_')} {s2!r} {f!r}")
    for key, label in zip([r[0] for r in rows], labels):
        element = element_of(label)
        try:
            table = neutron.neutron_news_1992_table(element)
        except ValueError:
            continue  # not in cctbx's table
        if table.label() != element:
            continue  # cctbx has no entry of its own for the element (it gives a prefix's)
        tol = NEUTRON_TOLERANCE.get(element.upper(), 1e-6)
        out.append(f"N {key.replace(' ', '_')} {table.bound_coh_scatt_length().real!r} {tol!r}")
    label_of = dict(zip([r[0] for r in rows], labels))
    for key in ELECTRON_TYPES:
        label = label_of[key]
        z = tiny_pse.table(element_of(label)).atomic_number()
        gaussian = xray_scattering.it1992(label).fetch()
        for s2 in ELECTRON_STOL_SQ:
            f = MOTT_BETHE * (z - gaussian.at_stol_sq(s2)) / s2
            out.append(f"E {key.replace(' ', '_')} {s2!r} {f!r}")
    uc = uctbx.unit_cell((3.0, 3.0, 7.0, 90.0, 90.0, 120.0))
    g11, g22, g33, g12, g13, g23 = uc.reciprocal_metrical_matrix()
    G = np.array([[g11, g12, g13], [g12, g22, g23], [g13, g23, g33]])
    for name, radiation, centro, atoms in layers(by_key):
        out.append(f"LAYER {name} {radiation} {centro} {len(atoms)}")
        for label, x, y, z, B, occ in atoms:
            out.append(f"ATOM {label.replace(' ', '_')} {x!r} {y!r} {z!r} {B!r} {occ!r}")
        for h, k, l in POINTS:
            q = np.array([h, k, l], float)
            Q2 = float(q @ G @ q)
            s2 = Q2 / 4
            if radiation == 2 and s2 == 0:
                continue
            F = 0j
            scale = 0.0
            for label, x, y, z, B, occ in atoms:
                w = occ * atomic_factor(by_key[label], radiation, s2) * np.exp(-B * s2)
                F += w * np.exp(2j * np.pi * (h * x + k * y + l * z))
                scale += abs(w)
            if centro:
                F = complex(2 * F.real, 0.0)
                scale *= 2
            out.append(f"POINT {h} {k} {l!r} {Q2!r} {F.real!r} {F.imag!r} {scale!r}")
    return "\n".join(out) + "\n"


def same_numbers(old, new):
    a = [line for line in old.splitlines() if not line.startswith("#")]
    b = [line for line in new.splitlines() if not line.startswith("#")]
    if len(a) != len(b):
        return f"{len(a)} lines committed, {len(b)} computed"
    for n, (x, y) in enumerate(zip(a, b), 1):
        xs, ys = x.split(), y.split()
        if len(xs) != len(ys):
            return f"line {n}: {x!r} against {y!r}"
        for u, v in zip(xs, ys):
            try:
                fu, fv = float(u), float(v)
            except ValueError:
                if u != v:
                    return f"line {n}: {x!r} against {y!r}"
                continue
            if abs(fu - fv) > 1e-12 * max(1.0, abs(fv)):
                return f"line {n}: {x!r} against {y!r}"
    return None


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--check", action="store_true")
    args = p.parse_args()
    text = generate()
    if args.check:
        try:
            with open(OUTPUT, encoding="utf-8") as f:
                old = f.read()
        except OSError as e:
            print(e)
            return 1
        diff = same_numbers(old, text)
        if diff:
            print(f"{os.path.relpath(OUTPUT, ROOT)}: {diff}")
            return 1
        print(f"{os.path.relpath(OUTPUT, ROOT)}: matches")
        return 0
    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write(text)
    print(f"wrote {os.path.relpath(OUTPUT, ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
