#!/usr/bin/python3
# Reference values of the special form factors, by direct quadrature with
# scipy/numpy (independent of the engine's formulas):
#   hydrogen.txt  <j_L>(Q) of normalised hydrogen-like R_nl^2 and d/dZeff
#   sash.txt      a harmonics-modulated shell in a monoclinic cell
#   objects.txt   box, cylinder and spheroid transforms of uniform bodies
# Run: /usr/bin/python3 tools/engine/form_factors_reference.py engine/tests/data/form_factors
import sys, os
import numpy as np
import scipy
from scipy import integrate, special

out = sys.argv[1]
head = "# tools/engine/form_factors_reference.py (scipy %s, numpy %s)\n" % (scipy.__version__, np.__version__)
A0 = 0.52917725

def R_nl(n, l, Z, r):
    w = 2.0 * Z / (n * A0)
    rho = w * r
    return np.exp(-rho / 2) * rho**l * special.eval_genlaguerre(n - l - 1, 2 * l + 1, rho)

def jL(n, l, L, Z, Q):
    norm = integrate.quad(lambda r: R_nl(n, l, Z, r)**2 * r * r, 0, np.inf, limit=400)[0]
    v = integrate.quad(lambda r: R_nl(n, l, Z, r)**2 * special.spherical_jn(L, Q * r) * r * r, 0, 60.0 * n * A0 / Z,
                       limit=800, epsabs=1e-13, epsrel=1e-11)[0]
    return v / norm

with open(os.path.join(out, "hydrogen.txt"), "w") as f:
    f.write(head + "# n l L Zeff Q <j_L> d<j_L>/dZeff\n")
    for (n, l, L, Z, Q) in [(1, 0, 0, 1.3, 0.0), (1, 0, 0, 1.3, 4.0), (2, 0, 0, 2.1, 3.0), (2, 1, 2, 3.0, 5.0),
                            (3, 2, 0, 5.5, 6.0), (3, 2, 4, 5.5, 6.0), (4, 3, 6, 9.0, 8.0), (7, 6, 2, 14.0, 7.0),
                            (8, 6, 4, 16.0, 9.0)]:
        h = 1e-4 * Z
        d = (jL(n, l, L, Z + h, Q) - jL(n, l, L, Z - h, Q)) / (2 * h)
        f.write("%d %d %d %.6f %.6f %.12e %.12e\n" % (n, l, L, Z, Q, jL(n, l, L, Z, Q), d))

# Real spherical harmonics: cosine form sqrt(2) Re Y_lm, sine form sqrt(2) Im Y_lm.
def ylm(l, m, p, th, ph):
    Y = special.sph_harm(m, l, ph, th)
    if m == 0:
        return Y.real
    return np.sqrt(2.0) * (Y.real if p >= 1 else Y.imag)

def cart_cell(a, b, c, al, be, ga):
    al, be, ga = np.radians([al, be, ga])
    # z along c, y in the bc plane
    C = np.array([0, 0, c])
    B = np.array([0, b * np.sin(al), b * np.cos(al)])
    az = a * np.cos(be)
    ay = (a * b * np.cos(ga) - az * B[2]) / B[1]
    ax = np.sqrt(a * a - ay * ay - az * az)
    A = np.array([ax, ay, az])
    return A, B, C

def recip_unit(cell, h):
    A, B, C = cart_cell(*cell)
    V = np.dot(A, np.cross(B, C))
    s = h[0] * np.cross(B, C) / V + h[1] * np.cross(C, A) / V + h[2] * np.cross(A, B) / V
    return s / np.linalg.norm(s), np.linalg.norm(s)

def sphere_grid(n):
    x, w = np.polynomial.legendre.leggauss(n)
    th = np.arccos(x)
    ph = (np.arange(2 * n) + 0.5) * np.pi / n
    T, P = np.meshgrid(th, ph, indexing="ij")
    W = np.outer(w, np.full(2 * n, np.pi / n))
    N = np.stack([np.sin(T) * np.cos(P), np.sin(T) * np.sin(P), np.cos(T)], axis=-1)
    return N, W

# The shell: sigma(n) = sum c_k y_k(M n) on a sphere of radius R; the form
# factor F = c0 f / sqrt(4 pi) * integral sigma(n) exp(i Q R u.n) dOmega.
cell = (5.0, 6.0, 7.0, 90.0, 100.0, 90.0)
th0 = np.radians(30.0)
M = np.array([[np.cos(th0), np.sin(th0), 0.0], [-np.sin(th0), np.cos(th0), 0.0], [0.0, 0.0, 1.0]])
terms = [(0, 0, 1, 0.5), (1, 1, -1, 0.3), (3, 2, 1, 0.2), (2, 1, 1, 0.4)]
R, c0, fsp = 1.1, 2.0, 1.0
N, W = sphere_grid(40)
L = np.einsum("ij,abj->abi", M, N)
thL = np.arccos(np.clip(L[..., 2], -1, 1))
phL = np.arctan2(L[..., 1], L[..., 0])
sigma = sum(c * ylm(l, m, p, thL, phL) for (l, m, p, c) in terms)
with open(os.path.join(out, "sash.txt"), "w") as f:
    f.write(head + "# cell %s, M rows %s, terms (l m p c) %s, R %g c0 %g f %g\n" % (cell, M.tolist(), terms, R, c0, fsp))
    f.write("# h k l s2 Fr Fi\n")
    for h in [(1, 0, 0), (1, 2, -1), (0, 3, 2), (2, -1, 3)]:
        u, s = recip_unit(cell, h)
        Q = 2 * np.pi * s
        ph = Q * R * np.einsum("abi,i->ab", N, u)
        F = c0 * fsp / np.sqrt(4 * np.pi) * np.sum(W * sigma * np.exp(1j * ph))
        f.write("%d %d %d %.10f %.10e %.10e\n" % (h + ((s / 2) ** 2, F.real, F.imag)))

# Objects: the transform integral exp(i q.r) over the body, by Gauss-Legendre.
def box_ft(q, X, Y, Z, n=24):
    x, w = np.polynomial.legendre.leggauss(n)
    gx = np.sum(w * np.cos(q[0] * X * x)) * X
    gy = np.sum(w * np.cos(q[1] * Y * x)) * Y
    gz = np.sum(w * np.cos(q[2] * Z * x)) * Z
    return gx * gy * gz

def cyl_ft(q, Rc, H, n=40):
    # radius Rc, half-length H, axis z; density 1
    r, wr = np.polynomial.legendre.leggauss(n)
    r = 0.5 * Rc * (r + 1); wr = 0.5 * Rc * wr
    z, wz = np.polynomial.legendre.leggauss(n)
    z = H * z; wz = H * wz
    t = (np.arange(2 * n) + 0.5) * np.pi / n
    qp = np.hypot(q[0], q[1]); a = np.arctan2(q[1], q[0])
    ang = np.sum(np.cos(qp * np.outer(r, np.cos(t - a))), axis=1) * np.pi / n
    return np.sum(wr * r * ang) * np.sum(wz * np.cos(q[2] * z))

def spheroid_ft(q, Rs, eps, n=40):
    # semi-axes Rs, Rs, eps Rs: map to the unit ball
    qs = np.array([q[0] * Rs, q[1] * Rs, q[2] * eps * Rs])
    k = np.linalg.norm(qs)
    rr, wr = np.polynomial.legendre.leggauss(n)
    rr = 0.5 * (rr + 1); wr = 0.5 * wr
    ball = 4 * np.pi * np.sum(wr * rr * rr * (np.sinc(k * rr / np.pi)))
    return ball * Rs * Rs * eps * Rs

def rotation(p, t, c):
    s1, c1, s2, c2, s3, c3 = np.sin(p), np.cos(p), np.sin(t), np.cos(t), np.sin(c), np.cos(c)
    return np.array([[c1 * c2 * c3 - s1 * s3, s1 * c2 * c3 + c1 * s3, -s2 * c3],
                     [-c1 * c2 * s3 - s1 * c3, c1 * c3 - s1 * c2 * s3, s2 * s3],
                     [c1 * s2, s1 * s2, c2]])

with open(os.path.join(out, "objects.txt"), "w") as f:
    f.write(head + "# orthogonal cell 4 5 6; t = R(phi, theta, chi) (h/a, k/b, l/c); q = 4 pi sqrt(s2) t/|t|\n")
    f.write("# kind phi theta chi h k l F   (PARA: rho1 B(0.6,0.8,1.0) + rho2 B(0.3,0.4,0.5), rho 1.5, -0.5;\n")
    f.write("#  CYLI: half the cylinder transform of half-length H 1.2, radii 0.5, 0.9, rho 1, 2;\n")
    f.write("#  ELLI: sum rho_i spheroid(R_i, eps) R 0.5 0.7 0.9, eps 1.4, rho 1 0.5 0.25)\n")
    abc = np.array([4.0, 5.0, 6.0])
    for kind, ang, hkl in [("PARA", (0.0, 0.0, 0.0), (2, 0, 0)), ("PARA", (0.0, 0.0, 0.0), (1, 2, 0)),
                           ("PARA", (0.3, 0.5, 0.2), (1, 2, 3)), ("CYLI", (0.0, 0.0, 0.0), (0, 0, 2)),
                           ("CYLI", (0.0, 0.0, 0.0), (2, 1, 0)), ("CYLI", (0.4, 0.7, 0.1), (1, 1, 1)),
                           ("ELLI", (0.2, 0.9, 0.3), (1, 2, 1)), ("ELLI", (0.0, 0.0, 0.0), (0, 0, 3))]:
        w = np.array(hkl) / abc
        t = rotation(*ang) @ w
        s = np.linalg.norm(w) / 2
        q = 4 * np.pi * s * t / np.linalg.norm(t)
        if kind == "PARA":
            F = 1.5 * box_ft(q, 0.6, 0.8, 1.0) - 0.5 * box_ft(q, 0.3, 0.4, 0.5)
        elif kind == "CYLI":
            F = 0.5 * (1.0 * cyl_ft(q, 0.5, 1.2) + 2.0 * cyl_ft(q, 0.9, 1.2))
        else:
            F = sum(r * spheroid_ft(q, Rs, 1.4) for Rs, r in [(0.5, 1.0), (0.7, 0.5), (0.9, 0.25)])
        f.write("%s %.4f %.4f %.4f %d %d %d %.10e\n" % ((kind,) + ang + hkl + (F,)))
        if ang != (0.0, 0.0, 0.0) and kind != "ELLI":
            # Off the face planes and the axis the quotient forms hold too.
            th = np.arccos(t[2] / np.linalg.norm(t)); ph = np.arctan2(t[1], t[0]); Q = 4 * np.pi * s
            if kind == "PARA":
                def B(X, Y, Z):
                    return 16 * np.sin(Q * X * np.sin(th) * np.cos(ph)) * np.sin(Q * Y * np.sin(th) * np.sin(ph)) * \
                        np.sin(Q * Z * np.cos(th)) / (Q ** 3 * np.sin(th) ** 2 * np.cos(th) * np.sin(2 * ph))
                G = 1.5 * B(0.6, 0.8, 1.0) - 0.5 * B(0.3, 0.4, 0.5)
            else:
                G = 4 * np.pi / Q ** 2 * np.sin(1.2 * Q * np.cos(th)) / np.sin(2 * th) * \
                    sum(r * R * special.j1(Q * R * np.sin(th)) for R, r in [(0.5, 1.0), (0.9, 2.0)])
            f.write("#   (the quotient form of the sines gives %.10e there)\n" % G)

# Flipping ratios of a P1 phase: O (b 0.5803) at (0.1, 0.2, 0.3), two Fe
# (b 0.945) at 0 0 0 and 1/2 1/2 1/2 with spherical magnetic form factors
# W0 <j0> + W2 <j2> of Fe3+ (Brown's tables), W0 4, -3 and W2 0.6, 0; Biso 0.3
# for all; F_M = 0.269542 sum occ f_m exp(-B s2) exp(2 pi i h.x); q^2 0.8,
# P+ = P- = 1, extinction off: R = |F_N + q F_M|^2-like ratio
# (N2 + q2 M2 + 2 q2 X) / (N2 + q2 M2 - 2 q2 X), X = Re(F_N conj F_M).
j0 = (0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044)
j2 = (1.3602, 11.998, 1.5188, 5.003, 0.4705, 1.991, 0.0038)
def expn(c, s2):
    return c[0] * np.exp(-c[1] * s2) + c[2] * np.exp(-c[3] * s2) + c[4] * np.exp(-c[5] * s2) + c[6]
cellF = (4.2, 4.5, 5.1, 90.0, 90.0, 90.0)
atoms = [(0.5803, (0.1, 0.2, 0.3), None), (0.945, (0.0, 0.0, 0.0), (4.0, 0.6)), (0.945, (0.5, 0.5, 0.5), (-3.0, 0.0))]
with open(os.path.join(out, "flipping.txt"), "w") as f:
    f.write(head + "# P1 cell %s; atoms (b, x, (W0, W2)) %s; q2 0.8\n# h k l s2 R\n" % (cellF, atoms))
    for h in [(1, 0, 0), (1, 1, 0), (0, 1, 1), (2, 1, 1), (1, 2, 3)]:
        s2 = 0.25 * sum((h[i] / cellF[i]) ** 2 for i in range(3))
        FN = FM = 0j
        for b, x, m in atoms:
            e = np.exp(-0.3 * s2) * np.exp(2j * np.pi * np.dot(h, x))
            FN += b * e
            if m:
                FM += 0.269542 * (m[0] * expn(j0, s2) + m[1] * s2 * expn(j2, s2)) * e
        q2 = 0.8
        N2, M2, X = abs(FN) ** 2, abs(FM) ** 2, (FN * np.conj(FM)).real
        R = (N2 + q2 * M2 + 2 * q2 * X) / (N2 + q2 * M2 - 2 * q2 * X)
        f.write("%d %d %d %.10f %.12e\n" % (h + (s2, R)))

# A d orbital (QUAD) on every image of a general position in P4/m, the local
# frame tilted: the magnetic structure factor sum 0.269542 occ f_k(Q)
# exp(2 pi i h.(R_k x + t_k)), f_k the transform of the image's own density
# rho(R_cart^T r) by direct 3D quadrature in the crystal's Cartesian frame.
from math import factorial
cellQ = (4.1, 4.1, 5.3, 90.0, 90.0, 90.0)
x0 = np.array([0.13, 0.27, 0.19])
occ, zeta, nS = 1.7, 4.0, 3
amps = [(2, 2, 1, 0.6, 0.0), (2, 2, -1, 0.3, 20.0), (2, 1, 1, 0.5, 40.0), (2, 1, -1, 0.2, -30.0), (2, 0, 1, 0.4, 70.0)]
def axis_rot(ax, ang):
    ax = np.array(ax, float) / np.linalg.norm(ax)
    K = np.array([[0, -ax[2], ax[1]], [ax[2], 0, -ax[0]], [-ax[1], ax[0], 0]])
    return np.eye(3) + np.sin(ang) * K + (1 - np.cos(ang)) * K @ K
Lm = axis_rot((1.0, 2.0, 0.5), np.radians(35.0))  # columns: the local axes
ops = []
for s in (1, -1):
    for R in ([[1, 0, 0], [0, 1, 0], [0, 0, 1]], [[-1, 0, 0], [0, -1, 0], [0, 0, 1]],
              [[0, -1, 0], [1, 0, 0], [0, 0, 1]], [[0, 1, 0], [-1, 0, 0], [0, 0, 1]]):
        ops.append(s * np.array(R))
AQ, BQ, CQ = cart_cell(*cellQ)
Cr = np.column_stack([AQ, BQ, CQ])
norm_a = np.sqrt(sum(a[3] ** 2 for a in amps))
Nrad = (2 * zeta) ** (2 * nS + 3) / factorial(2 * nS + 2)
rr, wr = np.polynomial.legendre.leggauss(90)
rr = 6.0 * (rr + 1); wr = 6.0 * wr
Ng, Wg = sphere_grid(48)
def density_dirs(D):
    # |phi|^2 at the local directions D (..., 3)
    th = np.arccos(np.clip(D[..., 2], -1, 1)); ph = np.arctan2(D[..., 1], D[..., 0])
    phi = sum((a[3] / norm_a) * np.exp(1j * np.radians(a[4])) * ylm(a[0], a[1], a[2], th, ph) for a in amps)
    return np.abs(phi) ** 2
def image_ff(Rc, Q):
    # integral of rho(Rc^T r) exp(i Q.r): directions n in the crystal frame
    loc = np.einsum("ji,abj->abi", Lm, np.einsum("ji,abj->abi", Rc, Ng))  # Lm^T Rc^T n
    ang = density_dirs(loc)
    tot = 0j
    for r, w in zip(rr, wr):
        rad = Nrad * r ** (2 * nS) * np.exp(-2 * zeta * r) * r * r
        tot += w * rad * np.sum(Wg * ang * np.exp(1j * r * np.einsum("abi,i->ab", Ng, Q)))
    return occ * tot
with open(os.path.join(out, "orbital_images.txt"), "w") as f:
    f.write(head + "# P4/m (8 operators) cell %s; QUAD at %s occ %g, Slater n %d zeta %g; amplitudes (l m p A Phi) %s;\n"
            % (cellQ, x0.tolist(), occ, nS, zeta, amps))
    f.write("# local axes (columns) %s\n" % Lm.tolist())
    lines = []
    worst = 0.0
    for h in [(1, 0, 0), (1, 2, 0), (0, 1, 1), (2, 1, 1), (1, -2, 1)]:
        h = np.array(h)
        Qc = 2 * np.pi * np.linalg.inv(Cr).T @ h
        F = 0j; Fpart = 0j
        for R in ops:
            Rc = Cr @ R @ np.linalg.inv(Cr)
            e = np.exp(2j * np.pi * np.dot(h, R @ x0))
            F += 0.269542 * image_ff(Rc, Qc) * e
            # The local direction R_cart L u (L = Lm^T, to the local frame) for
            # comparison: f_loc(R_cart Lm^T Q) is image_ff of Lm R_cart^T Lm^T.
            Fpart += 0.269542 * image_ff(Lm @ Rc.T @ Lm.T, Qc) * e
        worst = max(worst, abs(Fpart - F) / max(abs(F), 1e-12))
        s2 = (np.linalg.norm(Qc) / (4 * np.pi)) ** 2
        lines.append("%d %d %d %.10f %.10e %.10e\n" % (tuple(h) + (s2, F.real, F.imag)))
    f.write("# the orientation R_cart L u instead differs by up to %.2f of |F|\n# h k l s2 A B\n" % worst)
    f.writelines(lines)

# The spin density synthesis of a P1 phase (cubic, a = 4) of two MPOL atoms:
# RHO(x) = (1/V) sum over one reflection of each Friedel pair (h3 > 0, or h3
# = 0 and h1 > 0, or h3 = h1 = 0 and h2 > 0) with 0 < sin(theta)/lambda <= 1
# of Re F(h) exp(-2 pi i h.x); F = 0.269542 sum W0 <j0>(s) exp(-B s^2)
# exp(2 pi i h.x_j). The F000/V term is given apart (added when listed).
aM = 4.0
mp = [((0.1, 0.2, 0.3), 2.0), ((0.6, 0.55, 0.8), -1.0)]
hr = np.arange(-8, 9)
H = np.array(np.meshgrid(hr, hr, hr, indexing="ij")).reshape(3, -1).T
s = np.linalg.norm(H, axis=1) / (2 * aM)
keep = (s <= 1.0) & (s > 0) & ((H[:, 2] > 0) | ((H[:, 2] == 0) & (H[:, 0] > 0)) |
                               ((H[:, 2] == 0) & (H[:, 0] == 0) & (H[:, 1] > 0)))
H, s = H[keep], s[keep]
F = sum(0.269542 * W0 * expn(j0, s * s) * np.exp(-0.4 * s * s) * np.exp(2j * np.pi * H @ np.array(x)) for x, W0 in mp)
V = aM ** 3
F000 = 0.269542 * sum(W0 * expn(j0, 0.0) for _, W0 in mp) / V
with open(os.path.join(out, "spin_density.txt"), "w") as f:
    f.write(head + "# P1 a = %g (90 degrees), MPOL Fe3+ atoms (x, W0) %s, Biso 0.4; grid 32^3\n" % (aM, mp))
    f.write("# F000/V %.10e\n# i j k RHO (without F000)\n" % F000)
    for ijk in [(0, 0, 0), (3, 6, 10), (17, 5, 29), (19, 18, 26), (31, 1, 16)]:
        x = np.array(ijk) / 32.0
        f.write("%d %d %d %.10e\n" % (ijk + ((F * np.exp(-2j * np.pi * H @ x)).real.sum() / V,)))

# The s-p overlap <j1>_sp of an sp hybrid: hydrogen-like R_s (ns, 0, Zs) and
# R_p (ns, 1, Zp), both normalised, and the Slater pair sqrt(Ns Np)
# r^(ns + np) e^(-(Zs + Zp) r) (Ns = (2 Zs)^(2 ns + 3) / (2 ns + 2)!).
def normed(n, l, Z):
    c = integrate.quad(lambda r: R_nl(n, l, Z, r) ** 2 * r * r, 0, np.inf, limit=400)[0]
    return lambda r: R_nl(n, l, Z, r) / np.sqrt(c)
with open(os.path.join(out, "disp_overlap.txt"), "w") as f:
    f.write(head + "# model ns np Zs Zp Q <j1>_sp\n")
    for ns, Zs, Zp, Q in [(2, 3.0, 4.0, 3.0), (3, 5.0, 6.5, 6.0)]:
        Rs, Rp = normed(ns, 0, Zs), normed(ns, 1, Zp)
        v = integrate.quad(lambda r: Rs(r) * Rp(r) * special.spherical_jn(1, Q * r) * r * r, 0, 40.0, limit=800,
                           epsabs=1e-13)[0]
        f.write("hydrogen %d %d %.4f %.4f %.4f %.12e\n" % (ns, ns, Zs, Zp, Q, v))
    for ns, nP, Zs, Zp, Q in [(1, 2, 2.0, 3.0, 4.0), (2, 3, 3.5, 2.5, 5.0)]:
        Ns = (2 * Zs) ** (2 * ns + 3) / factorial(2 * ns + 2)
        Np = (2 * Zp) ** (2 * nP + 3) / factorial(2 * nP + 2)
        v = np.sqrt(Ns * Np) * integrate.quad(lambda r: r ** (ns + nP) * np.exp(-(Zs + Zp) * r) *
                                              special.spherical_jn(1, Q * r) * r * r, 0, 60.0, limit=800,
                                              epsabs=1e-13)[0]
        f.write("slater %d %d %.4f %.4f %.4f %.12e\n" % (ns, nP, Zs, Zp, Q, v))
