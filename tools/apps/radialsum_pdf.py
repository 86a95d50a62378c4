#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent check of Radialsum's G(r) against a numpy calculator.

    /usr/bin/python3 tools/apps/radialsum_pdf.py [--check] [--binary PATH]

Cases: fcc Ni, NaCl with X-rays and with neutrons, NaCl as a 2 x 2 x 2
super-cell, alpha quartz with anisotropic U, and Ni with damping and the
termination at Qmax. They are written to a scratch file; the test binary's
case writer (radialsum_tests
--gtest_filter=PdfCheck.WritesTheCasesOfTheIndependentCheck with
RADIALSUM_PDF_CASES_IN / _OUT set) builds each job, calculates G(r) and
writes it with the scattering weight of each site.

The reference, from nothing of the program: the sites of the cell from
gemmi SpaceGroup(hm).operations() applied to each position, mod 1, without
repeats; every pair i (in the unit cell) - j (over generous lattice
translations) within rmax + 0.5; G(r) = sum c_i c_j b_i b_j / <b>^2
g(r - r_ij) / (N r) - 4 pi rho0 r, rho0 = N / V, g the unit-area Gaussian of
variance (B_i + B_j) / 8 pi^2, or n.(U_i + U_j).n for anisotropic sites with
U_cart from cctbx adptbx.u_cif_as_u_cart and rotated to each image in
Cartesian form; damping exp(-(qdamp r)^2 / 2); the termination by
numpy.fft.fft(pad, norm='ortho') with the band kc - 1 .. L - kc + 1 zeroed
and ifft(norm='ortho').real[:n]. The X-ray weights are Z; the neutron
weights the program reports are checked against gemmi's neutron92 lengths
(within 0.08 fm) and used. A super-cell's G(r) is compared with the
reference of its unit cell. Agreement: 1e-4 max|G|.

The binary is $RADIALSUM_TESTS_BINARY, --binary, or radialsum_tests in the
build tree. Exit 0 when all agree, 1 on a difference, 77 (skipped) without
numpy, gemmi, cctbx or the binary.
"""
import math
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    import gemmi
    from cctbx import adptbx, uctbx
except ImportError:
    np = None

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CASE_FILTER = "PdfCheck.WritesTheCasesOfTheIndependentCheck"

# name, cell, group, supcel, radiation, rmin, step, rmax, qdamp, qbroad,
# qmax, use_qmax, sites (label, symbol, x, y, z, occ, biso, U or None)
NI = ("Ni1", "Ni", 0.0, 0.0, 0.0, 1.0, 0.4, None)
NA = ("Na1", "Na", 0.0, 0.0, 0.0, 1.0, 0.8, None)
CL = ("Cl1", "Cl", 0.5, 0.5, 0.5, 1.0, 0.6, None)
NACL_CELL = (5.6402, 5.6402, 5.6402, 90.0, 90.0, 90.0)
NI_CELL = (3.524, 3.524, 3.524, 90.0, 90.0, 90.0)
QUARTZ_CELL = (4.916, 4.916, 5.4054, 90.0, 90.0, 120.0)
# Alpha quartz; U of Si on (x, 0, 0) keeps U12 = U22 / 2 and U23 = 2 U13.
SI = ("Si1", "Si", 0.4697, 0.0, 0.0, 1.0, 0.5, (0.0066, 0.0053, 0.0064, 0.00265, -0.00005, -0.0001))
O1 = ("O1", "O", 0.4135, 0.2669, 0.1191, 1.0, 1.0, (0.0147, 0.0106, 0.0123, 0.0086, -0.0032, -0.0046))
CASES = [
    ("ni", NI_CELL, "F m -3 m", (1, 1, 1), 0, 0.1, 0.01, 10.0, 0.0, 0.0, 0.0, 0, [NI]),
    ("nacl_xrays", NACL_CELL, "F m -3 m", (1, 1, 1), 0, 0.1, 0.01, 10.0, 0.0, 0.0, 0.0, 0, [NA, CL]),
    ("nacl_neutrons", NACL_CELL, "F m -3 m", (1, 1, 1), 1, 0.1, 0.01, 10.0, 0.0, 0.0, 0.0, 0, [NA, CL]),
    ("nacl_222", NACL_CELL, "F m -3 m", (2, 2, 2), 0, 0.1, 0.01, 8.0, 0.0, 0.0, 0.0, 0, [NA, CL]),
    ("quartz_aniso", QUARTZ_CELL, "P 32 2 1", (1, 1, 1), 0, 0.5, 0.01, 8.0, 0.0, 0.0, 0.0, 0, [SI, O1]),
    ("ni_damp_qmax", NI_CELL, "F m -3 m", (1, 1, 1), 0, 0.1, 0.01, 10.0, 0.05, 0.0, 22.0, 1, [NI]),
]
ZNUM = {"Ni": 28, "Na": 11, "Cl": 17, "Si": 14, "O": 8}


def find_binary():
    for i, a in enumerate(sys.argv):
        if a == "--binary" and i + 1 < len(sys.argv):
            return sys.argv[i + 1]
    sys.path.insert(0, HERE)
    from program_finder import find_test_binary
    return find_test_binary("radialsum_tests", "apps/radialsum", ROOT, "RADIALSUM_TESTS_BINARY")


def cell_sites(case, weights):
    """The atoms of the unit cell: fractional position, weight, occupancy,
    B and Cartesian U (or None)."""
    _, cpar, hm, _, _, _, _, _, _, _, _, _, sites = case
    cell = gemmi.UnitCell(*cpar)
    A = np.array(cell.orth.mat.tolist())
    Ainv = np.linalg.inv(A)
    uc = uctbx.unit_cell(cpar)
    ops = list(gemmi.SpaceGroup(hm).operations())
    atoms = []
    for s, w in zip(sites, weights):
        label, sym, x, y, z, occ, biso, u = s
        ucart = None
        if u is not None:
            c6 = adptbx.u_cif_as_u_cart(uc, u)  # 11 22 33 12 13 23
            ucart = np.array([[c6[0], c6[3], c6[4]], [c6[3], c6[1], c6[5]], [c6[4], c6[5], c6[2]]])
        kept = []
        for op in ops:
            p = np.array(op.apply_to_xyz([x, y, z])) % 1.0
            if any(np.all(np.abs(((p - q) + 0.5) % 1.0 - 0.5) < 1e-4) for q in kept):
                continue
            kept.append(p)
            uc_img = None
            if ucart is not None:
                R = np.array(op.rot, dtype=float) / op.DEN
                Rc = A @ R @ Ainv
                uc_img = Rc @ ucart @ Rc.T
            atoms.append((p, w, occ, biso, uc_img))
    return A, cell.volume, atoms


def reference(case, weights):
    name, cpar, hm, sup, rad, rmin, step, rmax, qdamp, qbroad, qmax, use_qmax, sites = case
    A, V, atoms = cell_sites(case, weights)
    n = int(round((rmax - rmin) / step)) + 1
    r = (rmin + np.arange(n, dtype=np.float64) * np.float32(step)).astype(np.float32).astype(np.float64)
    N = len(atoms)
    rho0 = N / V
    bmean = sum(a[1] * a[2] for a in atoms) / sum(a[2] for a in atoms)
    lengths = np.sqrt((A * A).sum(axis=0))
    reach = rmax + 1.0
    m = [int(math.ceil(reach / l)) + 1 for l in lengths]
    grid = np.array([(u, v, w) for u in range(-m[0], m[0] + 1) for v in range(-m[1], m[1] + 1)
                     for w in range(-m[2], m[2] + 1)], dtype=float)
    Y = np.zeros(n)
    for pi, wi, oi, bi, ui in atoms:
        for pj, wj, oj, bj, uj in atoms:
            d = (grid + pj - pi) @ A.T
            rij = np.sqrt((d * d).sum(axis=1))
            keep = (rij > 0.05) & (rij <= rmax + 0.5)
            d, rij = d[keep], rij[keep]
            if ui is None and uj is None:
                s2 = np.full(rij.shape, (bi + bj) / (8 * math.pi ** 2))
            else:
                U = (ui if ui is not None else np.eye(3) * bi / (8 * math.pi ** 2)) + \
                    (uj if uj is not None else np.eye(3) * bj / (8 * math.pi ** 2))
                nv = d / rij[:, None]
                s2 = np.einsum("ki,ij,kj->k", nv, U, nv)
            for rr, ss in zip(rij, s2):
                g = np.exp(-0.5 * (r - rr) ** 2 / ss) / math.sqrt(2 * math.pi * ss)
                Y += oi * oj * wi * wj / bmean ** 2 * g
    G = Y / (N * r) - 4 * math.pi * rho0 * r
    if qdamp > 0:
        G = G * np.exp(-0.5 * (qdamp * r) ** 2)
    if use_qmax:
        L = 2 * n - 1
        kc = math.ceil(float(np.float32(np.float32(qmax) * np.float32(step) * np.float32(L))) / (2 * math.pi))
        F = np.fft.fft(np.concatenate([G, np.zeros(L - n)]), norm="ortho")
        F[kc - 1:L - kc + 2] = 0
        G = np.fft.ifft(F, norm="ortho").real[:n]
    return G


def main():
    if np is None:
        print("radialsum_pdf: numpy, gemmi or cctbx missing, skipped")
        return 77
    binary = find_binary()
    if binary is None or not os.path.exists(binary):
        print("radialsum_pdf: radialsum_tests not found, skipped")
        return 77
    with tempfile.TemporaryDirectory() as scratch:
        in_name = os.path.join(scratch, "cases.txt")
        out_name = os.path.join(scratch, "curves.txt")
        with open(in_name, "w") as f:
            for (name, cpar, hm, sup, rad, rmin, step, rmax, qdamp, qbroad, qmax, use_qmax, sites) in CASES:
                f.write(f"case {name} " + " ".join(str(v) for v in cpar) + "\n")
                f.write(hm + "\n")
                f.write(f"{sup[0]} {sup[1]} {sup[2]} {rad} {rmin} {step} {rmax} {qdamp} {qbroad} {qmax} {use_qmax}"
                        f" {len(sites)}\n")
                for label, sym, x, y, z, occ, biso, u in sites:
                    uu = u if u is not None else (0, 0, 0, 0, 0, 0)
                    f.write(f"{label} {sym} {x} {y} {z} {occ} {biso} {0 if u is None else 1} "
                            + " ".join(str(v) for v in uu) + "\n")
        env = dict(os.environ, RADIALSUM_PDF_CASES_IN=in_name, RADIALSUM_PDF_CASES_OUT=out_name)
        run = subprocess.run([binary, f"--gtest_filter={CASE_FILTER}"], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout[-3000:], run.stderr[-3000:])
            print("radialsum_pdf: the case writer failed")
            return 1
        with open(out_name) as f:
            rows = f.read().split("\n")
    failures = []
    pos = 0
    for case in CASES:
        name, sites, rad = case[0], case[12], case[4]
        head = rows[pos].split()
        pos += 1
        ok, npts = int(head[2]), int(head[3])
        weights = [float(v) for v in rows[pos].split()]
        pos += 1
        got = np.array([float(v) for v in rows[pos:pos + npts]])
        pos += npts
        if not ok:
            failures.append(f"{name}: the calculation refused the case")
            continue
        for s, w in zip(sites, weights):
            want = gemmi.Element(s[1]).neutron92.get_coefs()[0] if rad == 1 else ZNUM[s[1]]
            scale = 10.0 if rad == 1 else 1.0  # the element table's lengths are in 1e-12 cm
            tol = 0.08 if rad == 1 else 0.0
            if abs(w * scale - want) > tol + 1e-6:
                failures.append(f"{name}: weight of {s[1]} {w * scale} against {want}")
        if rad == 0:
            weights = [float(ZNUM[s[1]]) for s in sites]
        ref = reference(case, weights)
        tol = 1e-4 * np.abs(ref).max()
        diff = np.abs(got - ref)
        worst = int(diff.argmax())
        print(f"radialsum_pdf: {name}: {npts} points, max |G| {np.abs(ref).max():.4f}, "
              f"largest difference {diff[worst]:.2e} at point {worst + 1}")
        if diff[worst] > tol:
            failures.append(f"{name}: G differs by {diff[worst]:.3e} at point {worst + 1} "
                            f"(got {got[worst]:.6f}, numpy {ref[worst]:.6f}; tolerance {tol:.2e})")
    for line in failures:
        print(line)
    print(f"radialsum_pdf: {len(CASES)} cases, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
