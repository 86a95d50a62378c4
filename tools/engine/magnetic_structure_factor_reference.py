#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference answers for the magnetic structure-factor kernels.

Each case builds the real magnetic structure explicitly on a supercell of
N1 x N2 x N3 cells, commensurate with the propagation vector k, and sums

    M(Q) = (1/N) sum over every atom of the supercell of
           p f(s) occ exp(-B s^2) m exp(2 pi i Q.r),     p = 0.26954200863838196,

with m the atom's real moment (Cartesian, Bohr magnetons), then the
magnetic interaction vector M_perp = M - (M.e)e, e the unit vector along Q,
and F2 = |M_perp|^2 (times the centring factor where a case says so).
f is the <j0> expansion of Fe3+ (P. J. Brown, International Tables C,
4.4.5: A 0.3972 a 13.2442 B 0.6295 b 4.9034 C -0.0314 c 0.3496 D 0.0044).

Moment models (theta an angle in cycles, L the lattice vector of the cell):
- matrices ("symop", "helix"): image m of an atom, at x_m = R_m x + t_m + L,
  carries M_m [Re cos 2pi theta + Im sin 2pi theta], theta = k.L + Ph_m + MagPh,
  with M_m the magnetic matrix acting on components along the unit axis
  vectors; helix atoms have Re = Mr u, Im = Mi v with
  u = Rz(Phi) Ry(Theta) (cos Chi, sin Chi, 0), v = Rz(Phi) Ry(Theta) (-sin Chi, cos Chi, 0).
  The list of propagation vectors is k, -k: Q = H + k is vector 1 and
  Q = H - k vector 2.
- "centric": as "symop" with k = 0, real moments, and the inversion images
  (-x_m, moment M_m Re) summed explicitly.
- "cone": atom j at r_j + L carries Mom [cos(Phic) n + sin(Phic)(e1 cos 2pi theta + e2 sin 2pi theta)],
  theta = k.(L + r_j) - tau_j, n the cone axis (Phi, Theta), e1, e2 an
  orthonormal pair at right angles to n; one vector k (Q = H + k, vector 1)
  and reflections without it (Q = H).

Cartesian frame of the cell: x along a, z along c* (any frame gives the
same F2; the orthorhombic cases have x, y, z along a, b, c).

Run by hand:
    /usr/bin/python3 tools/engine/magnetic_structure_factor_reference.py engine/tests/data/magnetic_structure_factors
"""
import os
import sys

import numpy as np

P = 0.26954200863838196
J0 = (0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044)


def j0(s2):
    A, a, B, b, C, c, D = J0
    return A * np.exp(-a * s2) + B * np.exp(-b * s2) + C * np.exp(-c * s2) + D


def direct_matrix(cell):
    a, b, c, al, be, ga = cell
    al, be, ga = np.radians([al, be, ga])
    # Columns: a, b, c in a Cartesian frame with x // a.
    av = np.array([a, 0.0, 0.0])
    bv = np.array([b * np.cos(ga), b * np.sin(ga), 0.0])
    cx = c * np.cos(be)
    cy = c * (np.cos(al) - np.cos(be) * np.cos(ga)) / np.sin(ga)
    cz = np.sqrt(c * c - cx * cx - cy * cy)
    return np.column_stack([av, bv, np.array([cx, cy, cz])])


def unit_axes(A):
    return A / np.linalg.norm(A, axis=0)


# Standard rotations by code (International Tables order of P m -3 m):
# 1 x,y,z  2 -x,-y,z  3 -x,y,-z  4 x,-y,-z; a negative code is minus the matrix.
ROT = {1: np.diag([1, 1, 1]), 2: np.diag([-1, -1, 1]), 3: np.diag([-1, 1, -1]), 4: np.diag([1, -1, -1])}


def rot(code):
    return np.sign(code) * ROT[abs(code)]


def perp_sq(M, Q, A):
    Bst = np.linalg.inv(A).T  # columns a*, b*, c* (no 2 pi)
    q = Bst @ Q
    e = q / np.linalg.norm(q)
    Mp = M - np.dot(M, e) * e
    return float(np.real(np.vdot(Mp, Mp))), float(np.dot(q, q) / 4.0)


def supercell_cells(n):
    return [np.array([i, j, k]) for i in range(n[0]) for j in range(n[1]) for k in range(n[2])]


def matrix_case(cell, kvec, ncell, ops, atoms, refls, model, factor=1.0):
    """ops: (code, t, magcode, ph); atoms: dict with x, B, occ, Re, Im, magph (unit-axis components)."""
    A = direct_matrix(cell)
    U = unit_axes(A)
    cells = supercell_cells(ncell)
    out = []
    for H, kno in refls:
        Q = np.array(H, float) + (kvec if kno == 1 else -kvec if kno == 2 else 0.0)
        _, s2 = perp_sq(np.ones(3), Q, A)
        M = np.zeros(3, complex)
        for at in atoms:
            amp = P * at["occ"] * np.exp(-at["B"] * s2) * j0(s2)
            for code, t, mcode, ph in ops:
                xm = rot(code) @ at["x"] + np.array(t)
                Mm = rot(mcode)
                images = [(xm, 1.0)]
                if model == "centric":
                    images.append((-xm, 1.0))
                for xi, _ in images:
                    for L in cells:
                        theta = 2 * np.pi * (np.dot(kvec, L) + ph + at["magph"])
                        m_axes = Mm @ (at["Re"] * np.cos(theta) + at["Im"] * np.sin(theta))
                        m = U @ m_axes
                        M += amp * m * np.exp(2j * np.pi * np.dot(Q, xi + L))
        M /= len(cells)
        F2, _ = perp_sq(M, Q, A)
        out.append((H, kno, Q, s2, factor * F2))
    return out


def helix_axes(chi, phi, theta):
    c, p, t = np.radians([chi, phi, theta])
    Rz = np.array([[np.cos(p), -np.sin(p), 0], [np.sin(p), np.cos(p), 0], [0, 0, 1]])
    Ry = np.array([[np.cos(t), 0, np.sin(t)], [0, 1, 0], [-np.sin(t), 0, np.cos(t)]])
    u = Rz @ Ry @ np.array([np.cos(c), np.sin(c), 0.0])
    v = Rz @ Ry @ np.array([-np.sin(c), np.cos(c), 0.0])
    return u, v


def cone_case(cell, kvec, ncell, axis, atoms, refls):
    A = direct_matrix(cell)
    cells = supercell_cells(ncell)
    ph, th = np.radians(axis)
    n = np.array([np.sin(th) * np.cos(ph), np.sin(th) * np.sin(ph), np.cos(th)])
    e1 = np.cross(n, [0.3, 0.5, 0.8])
    e1 /= np.linalg.norm(e1)
    e2 = np.cross(n, e1)
    out = []
    for H, kno in refls:
        Q = np.array(H, float) + (kvec if kno == 1 else 0.0)
        _, s2 = perp_sq(np.ones(3), Q, A)
        M = np.zeros(3, complex)
        for at in atoms:
            amp = P * at["occ"] * np.exp(-at["B"] * s2) * j0(s2)
            ps = np.radians(at["phic"])
            for L in cells:
                theta = 2 * np.pi * (np.dot(kvec, L + at["x"]) - at["tau"])
                m = at["mom"] * (np.cos(ps) * n + np.sin(ps) * (e1 * np.cos(theta) + e2 * np.sin(theta)))
                M += amp * m * np.exp(2j * np.pi * np.dot(Q, at["x"] + L))
        M /= len(cells)
        F2, _ = perp_sq(M, Q, A)
        out.append((H, kno, Q, s2, F2))
    return out


def fmt(v):
    return " ".join(f"{x:.10g}" for x in v)


def write(path, title, cell, kvec, ops, atom_lines, rows):
    with open(path, "w") as f:
        f.write(f"# {title}\n")
        f.write(f"# /usr/bin/python3 tools/engine/magnetic_structure_factor_reference.py (numpy {np.__version__})\n")
        f.write(f"cell {fmt(cell)}\n")
        f.write(f"kvec {fmt(kvec)}\n")
        for o in ops:
            f.write(f"op {o[0]} {fmt(o[1])} {o[2]} {o[3]:.10g}\n")
        for a in atom_lines:
            f.write(f"atom {fmt(a)}\n")
        for H, kno, Q, s2, F2 in rows:
            f.write(f"refl {H[0]} {H[1]} {H[2]} {kno} {fmt(Q)} {s2:.12g} {F2:.12g}\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(20261228)

    # Operators of P 2/c-like symmetry: 1, 2_y (0,1/2,1/2), -1, m_y (0,1/2,1/2),
    # with magnetic matrices (2_y time-reversed, -1 plain, m_y time-reversed)
    # and phases of the matrices.
    ops = [(1, (0, 0, 0), 1, 0.0), (3, (0, 0.5, 0.5), -3, 0.125), (-1, (0, 0, 0), -1, 0.0),
           (-3, (0, 0.5, 0.5), 3, -0.25)]
    refl_hkl = [(0, 0, 0), (1, 0, 0), (0, 1, 1), (1, -1, 2), (2, 1, -1), (-1, 2, 1), (1, 1, 1), (0, 2, -3)]

    # 1. Monoclinic cell, k = (1/3, 0, 1/2) with k and -k listed.
    cell = (5.1, 6.3, 7.2, 90.0, 104.5, 90.0)
    kvec = np.array([1.0 / 3.0, 0.0, 0.5])
    atoms = []
    for _ in range(3):
        atoms.append(dict(x=rng.uniform(0, 1, 3), B=rng.uniform(0.2, 1.0), occ=rng.uniform(0.3, 1.0),
                          Re=rng.uniform(-3, 3, 3), Im=rng.uniform(-3, 3, 3), magph=rng.uniform(-0.5, 0.5)))
    refls = [(H, kno) for H in refl_hkl for kno in (1, 2)]
    rows = matrix_case(cell, kvec, (3, 1, 2), ops, atoms, refls, "symop")
    lines = [list(a["x"]) + [a["B"], a["occ"]] + list(a["Re"]) + list(a["Im"]) + [a["magph"]] for a in atoms]
    write(os.path.join(out, "symop_supercell.txt"),
          "matrix moments on a 3x1x2 supercell: x y z Biso occ Rx Ry Rz Ix Iy Iz MagPh", cell, kvec, ops, lines, rows)

    # 2. Centric: k = 0, reduced list 1, 2_y (plain), inversion images explicit.
    cops = [(1, (0, 0, 0), 1, 0.0), (3, (0, 0.5, 0.5), 3, 0.0)]
    catoms = [dict(x=rng.uniform(0, 1, 3), B=rng.uniform(0.2, 1.0), occ=rng.uniform(0.3, 1.0),
                   Re=rng.uniform(-3, 3, 3), Im=np.zeros(3), magph=0.0) for _ in range(2)]
    crefls = [(H, 0) for H in refl_hkl[1:]]
    crows = matrix_case(cell, np.zeros(3), (1, 1, 1), cops, catoms, crefls, "centric")
    clines = [list(a["x"]) + [a["B"], a["occ"]] + list(a["Re"]) + [0, 0, 0, 0] for a in catoms]
    write(os.path.join(out, "symop_centric.txt"),
          "centric k = 0 moments, inversion images summed: x y z Biso occ Rx Ry Rz Ix Iy Iz MagPh", cell,
          np.zeros(3), cops, clines, crows)

    # 3. Helix: orthorhombic cell, operators 1 and 2_z, k = (0, 0, 0.25) and -k.
    hcell = (4.2, 5.6, 9.1, 90.0, 90.0, 90.0)
    hk = np.array([0.0, 0.0, 0.25])
    hops = [(1, (0, 0, 0), 1, 0.0), (2, (0.5, 0, 0.5), 2, 0.1)]
    hatoms, hlines = [], []
    for _ in range(2):
        x = rng.uniform(0, 1, 3)
        mr, mi = rng.uniform(1, 4), rng.uniform(0, 4)
        chi, phi, th = rng.uniform(0, 360), rng.uniform(0, 360), rng.uniform(0, 180)
        u, v = helix_axes(chi, phi, th)
        B, occ, mp = rng.uniform(0.2, 1.0), rng.uniform(0.3, 1.0), rng.uniform(-0.5, 0.5)
        hatoms.append(dict(x=x, B=B, occ=occ, Re=mr * u, Im=mi * v, magph=mp))
        hlines.append(list(x) + [B, occ, mr, mi, chi, phi, th, mp])
    hrows = matrix_case(hcell, hk, (1, 1, 4), hops, hatoms, [(H, kno) for H in refl_hkl for kno in (1, 2)], "helix")
    write(os.path.join(out, "helix_supercell.txt"),
          "helical moments on a 1x1x4 supercell: x y z Biso occ Mr Mi Chi Phi Theta MagPh", hcell, hk, hops, hlines,
          hrows)

    # 4. Cone: orthorhombic cell, k = (1/3, 0, 0), four atoms, axis (Phi, Theta).
    ccell = (6.1, 4.4, 5.3, 90.0, 90.0, 90.0)
    ck = np.array([1.0 / 3.0, 0.0, 0.0])
    axis = (35.0, 62.0)
    coatoms, colines = [], []
    for _ in range(4):
        x = rng.uniform(0, 1, 3)
        B, occ = rng.uniform(0.2, 1.0), rng.uniform(0.3, 1.0)
        mom, phic, tau = rng.uniform(1, 4), rng.uniform(10, 80), rng.uniform(-0.5, 0.5)
        coatoms.append(dict(x=x, B=B, occ=occ, mom=mom, phic=phic, tau=tau))
        colines.append(list(x) + [B, occ, mom, phic, tau, axis[0], axis[1]])
    corefl = [(H, kno) for H in refl_hkl[1:] for kno in (0, 1)]
    corows = cone_case(ccell, ck, (3, 1, 1), axis, coatoms, corefl)
    write(os.path.join(out, "cone_supercell.txt"),
          "conical moments on a 3x1x1 supercell: x y z Biso occ Mom Phic tau Phi Theta", ccell, ck, [], colines,
          corows)


if __name__ == "__main__":
    main()
