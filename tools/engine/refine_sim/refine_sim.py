#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""An independent simulator of constant-wavelength neutron powder patterns and
the refine-back fixtures made with it.

The model, in double precision:
  - F^2 from cctbx (xray.structure, structure_factors_from_scatterers with
    algorithm="direct"), with constant neutron scattering lengths: the bound
    coherent lengths of Sears' table to the four digits the engine's element
    table holds (cctbx's own table has one digit more), in fm; F^2 is written
    in (1e-12 cm)^2 = F^2[fm^2] / 100, the engine's unit.
  - Multiplicities from cctbx (anomalous_flag=False, the Friedel pair counted).
  - Lorentz factor of a neutron pattern in Bragg-Brentano geometry without
    absorption: LP = 1 / (2 sin^2(theta) cos(theta)).
  - Width: H^2 = U tan^2(theta) + V tan(theta) + W (Caglioti).
  - Shape: the normalised pseudo-Voigt of unit area,
      pV = eta (2/pi) / (1 + 4 x) + (1 - eta) 2 sqrt(ln 2 / pi) exp(-4 ln 2 x)
    with x = ((2theta - P) / H)^2, divided by H; eta = Eta0 + X * 2theta_k,
    2theta_k the reflection's position without the zero shift; the peak
    position P = 2theta_k + Zero.
  - Window: a reflection adds to a point only when |2theta - P| <= Wdt * H.
  - Intensity of a point: sum over reflections of Scale * M * LP * F^2 * pV / H.
  - Background: a Chebyshev series, numpy.polynomial.chebyshev.chebval(z, c)
    with z = 2 (x - (x_first + x_last) / 2) / (x_last - x_first).
  - Abscissae: the values written to the data file as single-precision
    numbers hold them (the engine reads them so).
  - Noise: numpy default_rng(seed).poisson of the noise-free counts; sigma =
    sqrt(max(y, 1)) of the noise-free counts y in both data files (the
    Poisson deviation itself: sigmas from the observed counts bias a fit).
A mixture (silicon and rock salt) is one pattern of two phases: the zero and
the background are the pattern's, each phase has its own scale, widths,
cell and atoms (the second phase's under names with the suffix "#2").
Magnetic mode (a structure with a magnetic phase): a second phase in P 1
with the same cell carries the moments of the magnetic atoms; its
reflections are every hkl of a hemisphere (multiplicity 2, the Friedel pair)
with the magnetic structure factor
    F_M = p sum_j occ_j f_j(s) exp(-B_j s^2) M_perp,j exp(2 pi i h.r_j),
p = gamma r0 / 2 = 0.26954e-12 cm per Bohr magneton (CODATA 2018), M_perp = M - e (e.M)
with e the unit scattering vector (Cartesian, cctbx's orthogonalisation),
f the <j0> form factor A exp(-a s^2) + B exp(-b s^2) + C exp(-c s^2) + D at
s = sin(theta)/lambda (P. J. Brown, International Tables for
Crystallography C, Table 4.4.5.2), F^2 = |F_M|^2 in (1e-12 cm)^2; the same
scale, profile, Lorentz factor and window as the nuclear reflections.
Reference refinement: scipy.optimize.least_squares(method="lm") of the same
model against the noisy pattern, from the control file's starting values,
weights 1 / sigma^2; sigma of each parameter sqrt(diag(inv(J^T W J)) *
max(1, chi2)), chi2 = sum of weighted squared residuals / (N - P), J by
central differences with every reflection's window held at the solution.

Files written per structure (engine/tests/data/refine/):
  <name>.pcr          control file, refined parameters started off the truth
  <name>_truth.pcr    the same control file with every value at the truth
  <name>.dat          noisy pattern (x, y, sigma, six comment lines)
  <name>_clean.dat    noise-free pattern
  <name>_truth.txt    refined parameters (number, name, truth, start) and the
                      reflections (h k l, M, 2theta, d, F^2)
  <name>_reference.txt  the scipy solution with its sigmas

Run by hand (deterministic):
    /usr/bin/python3 tools/engine/refine_sim/refine_sim.py engine/tests/data/refine

Time-of-flight mode (--tof: writes the time-of-flight fixtures alone, the
others are left as they are):
  - Position T = Zero + Dtt1 d + Dtt2 d^2 (microseconds).
  - Back-to-back exponentials of rise alpha = alph0 + alph1 / d and decay
    beta = beta0 + beta1 / d^4 convolved with a Gaussian of variance
    sigma^2 = Sig-0 + Sig-1 d^2 + Sig-2 d^4, through scipy.stats.exponnorm:
      a/(a+b) exponnorm.pdf(t, 1/(s b), 0, s) + b/(a+b) exponnorm.pdf(-t, 1/(s a), 0, s),
    t = x - T, s = sigma (no Lorentzian part).
  - Intensity factor Scale * M * F^2 * d^4 sin(theta_bank) (the time-of-flight
    Lorentz factor, 2theta_bank the bank angle).
  - Reflections: those with d >= Thmin / Dtt1 - 0.15 and Dtt1 d <= Thmax, every
    one at every point (their tails beyond Wdt (FWHM + ln 4 / alpha or beta)
    are below 1e-9 of the peak).
    /usr/bin/python3 tools/engine/refine_sim/refine_sim.py --tof engine/tests/data/refine
  - A bank whose calibration is split between the control file and an
    instrumental resolution file (silicon_tof_irf: Res 5): the resolution
    file <name>.irf holds D2TOF Dtt1_i Dtt2_i and TWOTH (the bank angle);
    the control file holds Dtt1 - Dtt1_i and Dtt2 - Dtt2_i (the shifts
    the refinement adds to them) and a bank angle of its own that the
    resolution file's replaces. The pattern is made with the totals; the
    other files are those of the plain bank.
A molecular crystal (molecule.pcr, molecule_truth.pcr, molecule.dat,
molecule_clean.dat, molecule_truth.txt): a rigid molecule in P 21 21 21,
atoms at origin + P Rz(PHI) Ry(THETA) Rz(CHI) c:
    /usr/bin/python3 tools/engine/refine_sim/refine_sim.py molecule engine/tests/data/refine
The patterns of a sequential run (silicon_series<k>.dat, silicon_series.txt):
    /usr/bin/python3 tools/engine/refine_sim/refine_sim.py series engine/tests/data/refine
TCH mode ("tch": writes the TCH fixtures alone): the Thompson-Cox-Hastings
pseudo-Voigt (the control file's Npr 7) of a rock-salt neutron pattern, the
Gaussian FWHM squared U tan^2 + V tan + W and the Lorentzian FWHM
X tan(theta) + Y / cos(theta) giving H and eta by the published
polynomials; a negative Gaussian FWHM squared gives the Gaussian FWHM the
bound 1e-10. The start's U, V, W make it negative above 2theta 90 degrees:
    /usr/bin/python3 tools/engine/refine_sim/refine_sim.py tch engine/tests/data/refine
X-ray mode ("xray": writes the X-ray fixtures alone): a Cu K-alpha1/K-alpha2
pattern (Job 0) of the same pseudo-Voigt model, every reflection at both
wavelengths, the second weighted by the ratio 0.5; F^2 from cctbx with the
International Tables' X-ray form factors (xray_scattering.it1992) and f', f''
of cctbx's Sasaki table at K-alpha1 to three decimals; the Lorentz-polarisation
factor of a Bragg-Brentano X-ray pattern with a monochromator,
(1 + Cthm cos^2(2theta)) / (2 sin^2(theta) cos(theta)), Cthm 0.8, at each
component's angle:
    /usr/bin/python3 tools/engine/refine_sim/refine_sim.py xray engine/tests/data/refine
Symmetry-mode mode ("modes": writes the mode fixtures alone): a phase refined
in the amplitudes of displacive symmetry modes (the control file's Jbt 6):
each atom sits at its parent position plus, for each polarisation vector of
the atom, amplitude A_m * coefficient * vector (fractions of the cell axes);
F^2 from cctbx of the displaced structure; the amplitudes are parameters
"A<m>" (the phase's further parameters 98 on).
    /usr/bin/python3 tools/engine/refine_sim/refine_sim.py modes engine/tests/data/refine

Single-crystal mode (sx: writes the single-crystal fixtures alone):
  - Integrated neutron intensities of the unique reflections (Laue class
    mmm, Friedel pairs one reflection) of a centrosymmetric orthorhombic
    crystal, wavelength SX_LAMBDA: I = Scale * y * F^2, F^2 from cctbx as
    above in (1e-12 cm)^2.
  - Extinction, the Shelx-like isotropic form: y = (1 + x E)^(-1/2) with
    E = 0.001 lambda^3 F^2 / sin(2 theta), sin(theta) = lambda / (2 d).
  - sigma(I) = sqrt((0.03 I)^2 + 1) of the noise-free I; only reflections
    with I / sigma > 5 are written (so no observed value is negative);
    noise numpy default_rng(seed).normal(0, sigma).
  - Files: <name>.pcr, <name>_truth.pcr (Cry 1: integrated intensities),
    <name>.int (noisy) and <name>_clean.int in the reader's layout
    (h k l F^2 sigma code and three zero correction terms), <name>_truth.txt
    (parameters, and per reflection h k l F^2 y I), <name>_reference.txt
    (scipy least_squares as above, residuals (Iobs - Icalc) / sigma).
    /usr/bin/python3 tools/engine/refine_sim/refine_sim.py sx engine/tests/data/refine
Annealing mode (anneal_ring: writes the annealing fixtures alone): a rigid
C6 ring (C-C 1.39 A, Cartesian KIND 1 coordinates in its own plane) in a
triclinic P 1 cell, its atoms at origin + F R c with R = Rz(PHI) Ry(THETA)
Rz(CHI) (scipy's intrinsic 'ZYZ') and F cctbx's fractionalisation (a along
x, b in the x-y plane: the engine's frame "A"); noise-free integrated
neutron intensities I = Scale F^2 of a hemisphere to d_min 1.0 A (cctbx
direct F^2, no extinction), sigma(I) = sqrt((0.03 I)^2 + 1). The start
control file (Cry 3, rewritten at the end: Pcr 1) anneals THETA, PHI and
CHI (limit lines named as a user names them) from a seeded random start
with the origin fixed (P 1 leaves it free) and the scale renormalised at
every cost (Nscalef 1, started off the truth). Files anneal_ring.pcr,
anneal_ring.int and anneal_ring_truth.txt (the angles, the cell and the
truth's fractional atom positions); the same data as profile points for the
cost on points (anneal_ring_points.pcr, .int and .spr: make_ring_points).
    /usr/bin/python3 tools/engine/refine_sim/refine_sim.py anneal_ring engine/tests/data/refine

Laue mode (laue: writes the Laue fixtures alone): the CaTiO3 crystal of the
single-crystal mode seen in white-beam exposures.
  - Spots: each unique reflection (d >= 0.7 A) is seen once or twice as a
    symmetry equivalent drawn with numpy default_rng(seed), each time at a
    Bragg angle drawn uniformly over a detector of 2theta 20-160 degrees,
    lambda = 2 d sin(theta), with an obliquity nu drawn in 0-40 degrees;
    spots outside lambda 0.7-3.0 A are not recorded. A spot records with
    probability 0.4 the harmonic 2h at lambda / 2 as well (when lambda / 2 >=
    0.7 A and d / 2 >= d_min): the harmonic's line (I = -1, sigma 1) precedes
    the spot's, which carries the measured sum of the group.
  - I = Scale G y flux eff F^2 with F^2 from cctbx as above; G = 4 (d /
    lambda)^2 (d and lambda as written); y the Shelx-like isotropic
    extinction of the single-crystal mode with sin(theta) = lambda / (2 d);
    flux = exp(-sum_i c_i (T_i(x) - T_i(x0))), numpy chebval, x = 2 (lambda -
    1.85) / 2.3 and x0 the same at lambda 1.6; eff = 1 / cos(nu).
  - sigma(I) = sqrt((0.03 I)^2 + 4) of the noise-free I of an observation
    (a spot or a group); those with I / sigma > 5 are written; noise
    default_rng(seed + 1).normal(0, sigma).
  - Files: <name>.pcr and <name>_truth.pcr (Uni 10, the spectrum as a
    Chebyshev series with c1 and c2 VARY-ed; <name>_table: a table of five
    points, flux = numpy.interp over them, the heights of points 2-5 refined), <name>.int (noisy) and
    <name>_clean.int in the Laue reader's layout (h k l I sigma 0 d 0 nu
    lambda 0 0), <name>_truth.txt (parameters, the spots' factors at the truth
    and at the start), <name>_reference.txt (scipy least_squares as above and
    the agreement factors of the noisy spots at the solution).
  - Two phases (catio3_nacl_laue): the CaTiO3 spots and those of a rock-salt
    crystal (F m -3 m, a 5.6402 A, B of Na and Cl refined, no extinction)
    under the same spectrum in one spot file, the observations of the two
    drawn in turn, each line ending with its phase; "multiphase" on the
    VARY line; one scipy fit of both, and each phase's chi-square.
    /usr/bin/python3 tools/engine/refine_sim/refine_sim.py laue engine/tests/data/refine
"""
import math
import os
import sys

import numpy as np
import scipy
import scipy.optimize
from numpy.polynomial import chebyshev
from scipy import stats

from cctbx import crystal, miller, xray
from cctbx.eltbx import neutron, xray_scattering

LAMBDA = 1.5
WDT = 8.0
# Sears (1992) bound coherent scattering lengths, fm, to the engine table's digits.
B_FM = {"Si": 4.149, "Pb": 9.405, "S": 2.847, "O": 5.803, "Na": 3.63, "Cl": 9.577, "Fe": 9.45,
        "Ba": 5.07, "Ti": -3.438, "C": 6.646, "N": 9.36, "Ca": 4.70}

# Magnetic scattering amplitude per Bohr magneton, gamma r0 / 2 in 1e-12 cm,
# from CODATA 2018: the neutron's magnetic moment in nuclear magnetons
# 1.91304273 and the classical electron radius 2.8179403262 fm.
P_MAG = 1.91304273 * 2.8179403262 / 2.0 / 10.0
# <j0> of Fe3+: A a B b C c D (Brown, International Tables C, Table 4.4.5.2).
J0_FE3 = (0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044)

COMMAND = "/usr/bin/python3 tools/engine/refine_sim/refine_sim.py engine/tests/data/refine"
TOF_COMMAND = "/usr/bin/python3 tools/engine/refine_sim/refine_sim.py --tof engine/tests/data/refine"
TOF_WDT = 15.0

# X-ray mode: Cu K-alpha1 and K-alpha2 (A), the intensity ratio of the
# second to the first, cos^2(2theta) of a graphite monochromator for Cu
# K-alpha (2theta_M = 26.57 degrees).
XRAY_LAMBDA = (1.540560, 1.544390)
XRAY_RATIO = 0.5
XRAY_CTHM = 0.8
XRAY_COMMAND = "/usr/bin/python3 tools/engine/refine_sim/refine_sim.py xray engine/tests/data/refine"


def cctbx_version():
    import subprocess
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "python3-cctbx"], capture_output=True, text=True)
        return out.stdout.strip() or "unknown"
    except OSError:
        return "unknown"


PEERS = "cctbx %s (direct F^2), numpy %s, scipy %s" % (cctbx_version(), np.__version__, scipy.__version__)

SQRT_LN2_PI = 2.0 * math.sqrt(math.log(2.0) / math.pi)
FOUR_LN2 = 4.0 * math.log(2.0)


class Structure:
    """One structure: its symmetry, atoms and the parameters of its pattern."""

    def __init__(self, name, title, cctbx_symbol, engine_symbol, general_mult, cubic, atoms, truth, start,
                 refined, x_range, seed, bkpos, magnetic=None):
        self.magnetic = magnetic      # None, or the magnetic phase (Magnetic_Phase)
        self.name, self.title = name, title
        self.cctbx_symbol, self.engine_symbol = cctbx_symbol, engine_symbol
        self.general_mult, self.cubic = general_mult, cubic
        self.atoms = atoms            # (label, element, engine type, site multiplicity)
        self.truth, self.start = truth, start
        self.refined = refined        # parameter names in the order of their numbers
        self.x_range = x_range        # first, step, last abscissa
        self.seed, self.bkpos = seed, bkpos
        self.tof = False  # a time-of-flight pattern (TofModel)
        # Time of flight: the calibration the resolution file holds (Dtt1,
        # Dtt2, Bank) and the bank angle left in the control file, or None.
        self.irf, self.pcr_bank = None, None
        self.command = COMMAND


class Magnetic_Phase:
    """The moments of a structure: a phase in P 1 of the structure's cell with
    atoms (label, engine type, position, B, occupancy, moment sign, j0) whose
    moments point along the a axis with the modulus of parameter "M" times
    their sign."""

    def __init__(self, name, atoms):
        self.name, self.atoms = name, atoms


def cell_of(s, p):
    if s.cubic:
        return (p["a"], p["a"], p["a"], 90.0, 90.0, 90.0)
    return (p["a"], p["b"], p["c"], 90.0, 90.0, 90.0)


def xray_structure(s, p):
    cs = crystal.symmetry(unit_cell=cell_of(s, p), space_group_symbol=s.cctbx_symbol)
    xs = xray.structure(crystal_symmetry=cs)
    for label, el, _, _ in s.atoms:
        site = (p[label + ".x"], p[label + ".y"], p[label + ".z"])
        if getattr(s, "modes", None):
            site = mode_site(s, p, label)
        xs.add_scatterer(xray.scatterer(label=label, site=site, u=0.0, occupancy=1.0, scattering_type=el))
        xs.scatterers()[-1].set_use_u_iso_only()
        xs.scatterers()[-1].u_iso = p[label + ".B"] / (8.0 * math.pi ** 2)
    xs.scattering_type_registry(custom_dict={el: xray_scattering.gaussian(B_FM[el]) for el in B_FM
                                             if any(a[1] == el for a in s.atoms)})
    return xs


def mode_site(s, p, label):
    """An atom of a symmetry-mode phase: its parent position plus, for each of
    its polarisation vectors (mode number, atom, irrep, vector, coefficient),
    A_mode * coefficient * vector."""
    site = [p[label + ".x"], p[label + ".y"], p[label + ".z"]]
    for number, atom, _, vector, coeff in s.modes:
        if atom == label:
            site = [x + p["A%d" % number] * coeff * v for x, v in zip(site, vector)]
    return tuple(site)


def abscissae(s):
    first, step, last = s.x_range
    n = int(round((last - first) / step)) + 1
    text = ["%.4f" % (first + i * step) for i in range(n)]
    x = np.array([float(np.float32(float(t))) for t in text])
    return text, x


class Model:
    """The pattern of a structure for a set of parameter values."""

    def __init__(self, s):
        self.s = s
        self.xtext, self.x = abscissae(s)
        # The reflection set is fixed from the start cell with a margin, so that
        # the fit sees a constant list; the window restricts it to the range.
        xs = xray_structure(s, s.start)
        theta_max = math.radians(0.5 * min(self.x[-1] + 20.0, 179.0))
        dmin = LAMBDA / (2.0 * math.sin(theta_max))
        self.indices = miller.build_set(xs.crystal_symmetry(), anomalous_flag=False, d_min=0.97 * dmin).indices()
        self.mult = np.array(miller.set(xs.crystal_symmetry(), self.indices, anomalous_flag=False)
                             .multiplicities().data(), dtype=float)
        self.mag_indices = None
        if s.magnetic is not None:
            p1 = crystal.symmetry(unit_cell=cell_of(s, s.start), space_group_symbol="P 1")
            self.mag_indices = miller.build_set(p1, anomalous_flag=False, d_min=0.97 * dmin).indices()
            self.mult = np.concatenate([self.mult, np.full(len(self.mag_indices), 2.0)])

    def magnetic_f2(self, p):
        """d and F^2 of the magnetic reflections, (1e-12 cm)^2."""
        uc = crystal.symmetry(unit_cell=cell_of(self.s, p), space_group_symbol="P 1").unit_cell()
        o = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
        lengths = np.array(cell_of(self.s, p)[:3])
        h = np.array(self.mag_indices, dtype=float)
        q = np.array([uc.reciprocal_space_vector(tuple(int(x) for x in hh)) for hh in self.mag_indices])
        qn = np.linalg.norm(q, axis=1)
        d = 1.0 / qn
        e = q / qn[:, None]
        s2 = (0.5 / d) ** 2
        f = np.zeros((len(h), 3), dtype=complex)
        for label, _, site, b_iso, occ, sign, j0 in self.s.magnetic.atoms:
            a1, b1, a2, b2, a3, b3, c = j0
            ff = a1 * np.exp(-b1 * s2) + a2 * np.exp(-b2 * s2) + a3 * np.exp(-b3 * s2) + c
            m = o @ (np.array([sign * p["M"], 0.0, 0.0]) / lengths)  # Cartesian moment
            perp = m[None, :] - e * (e @ m)[:, None]
            w = P_MAG * occ * ff * np.exp(-b_iso * s2) * np.exp(2j * math.pi * (h @ np.array(site)))
            f += w[:, None] * perp
        return d, np.sum(np.abs(f) ** 2, axis=1)

    def reflections(self, p):
        xs = xray_structure(self.s, p)
        ms = miller.set(xs.crystal_symmetry(), self.indices, anomalous_flag=False)
        f2 = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().as_intensity_array().data()
        d = np.array(ms.d_spacings().data())
        f2 = np.array(f2) / 100.0  # fm^2 -> (1e-12 cm)^2
        if self.mag_indices is not None:
            dm, f2m = self.magnetic_f2(p)
            d, f2 = np.concatenate([d, dm]), np.concatenate([f2, f2m])
        sin_t = LAMBDA / (2.0 * d)
        keep = sin_t < 1.0
        return d, f2, sin_t, keep

    def peaks(self, p):
        d, f2, sin_t, keep = self.reflections(p)
        d, f2, sin_t, mult = d[keep], f2[keep], sin_t[keep], self.mult[keep]
        theta = np.arcsin(sin_t)
        tth = np.degrees(2.0 * theta)
        t = np.tan(theta)
        h2 = p["U"] * t * t + p["V"] * t + p["W"]
        if getattr(self.s, "tch", False):
            H, eta = tch_widths(h2, p["X"] * t + p["Y"] / np.cos(theta))
        else:
            H = np.sqrt(h2)
            eta = p["Eta0"] + p["X"] * tth
        lp = 1.0 / (2.0 * sin_t ** 2 * np.cos(theta))
        inten = p["Scale"] * mult * lp * f2
        return tth, H, eta, inten, d, f2, mult

    def background(self, p):
        z = 2.0 * (self.x - 0.5 * (self.x[0] + self.x[-1])) / (self.x[-1] - self.x[0])
        return chebyshev.chebval(z, [p["B%d" % j] for j in range(4)])

    # The points each reflection's window reaches, when frozen: the
    # Jacobian at a solution is taken with the windows of the solution, as
    # an analytic derivative is (a window edge crossing a point between the
    # two sides of a central difference adds a jump, not a slope).
    frozen = None

    def windows(self, p):
        tth, H, _, _, _, _, _ = self.peaks(p)
        pos = tth + p["Zero"]
        out = []
        for k in range(len(tth)):
            lo = np.searchsorted(self.x, pos[k] - WDT * H[k] * (1 + 1e-12) - 1e-9)
            hi = np.searchsorted(self.x, pos[k] + WDT * H[k] * (1 + 1e-12) + 1e-9)
            out.append((lo, hi, np.abs(self.x[lo:hi] - pos[k]) <= WDT * H[k] if hi > lo else None))
        return out

    def bragg(self, p):
        tth, H, eta, inten, _, _, _ = self.peaks(p)
        pos = tth + p["Zero"]
        y = np.zeros_like(self.x)
        for k in range(len(tth)):
            if self.frozen is not None:
                lo, hi, inside = self.frozen[k]
                if hi <= lo:
                    continue
                dx = self.x[lo:hi] - pos[k]
            else:
                lo = np.searchsorted(self.x, pos[k] - WDT * H[k] * (1 + 1e-12) - 1e-9)
                hi = np.searchsorted(self.x, pos[k] + WDT * H[k] * (1 + 1e-12) + 1e-9)
                if hi <= lo:
                    continue
                dx = self.x[lo:hi] - pos[k]
                inside = np.abs(dx) <= WDT * H[k]
            u = (dx / H[k]) ** 2
            pv = eta[k] * (2.0 / math.pi) / (1.0 + 4.0 * u) + (1.0 - eta[k]) * SQRT_LN2_PI * np.exp(-FOUR_LN2 * u)
            y[lo:hi] += np.where(inside, inten[k] * pv / H[k], 0.0)
        return y

    def pattern(self, p):
        return self.bragg(p) + self.background(p)


class TofModel(Model):
    """The time-of-flight pattern of a structure (Model's background)."""

    def __init__(self, s):
        self.s = s
        self.xtext, self.x = abscissae(s)
        xs = xray_structure(s, s.start)
        first, _, last = s.x_range
        # The engine's range of d: from Thmin / Dtt1 - 0.15 to Thmax / Dtt1.
        self.dmin = first / s.start["Dtt1"] - 0.15
        self.indices = miller.build_set(xs.crystal_symmetry(), anomalous_flag=False, d_min=self.dmin).indices()
        self.mult = np.array(miller.set(xs.crystal_symmetry(), self.indices, anomalous_flag=False)
                             .multiplicities().data(), dtype=float)

    def reflections(self, p):
        xs = xray_structure(self.s, p)
        ms = miller.set(xs.crystal_symmetry(), self.indices, anomalous_flag=False)
        f2 = np.array(ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().as_intensity_array()
                      .data()) / 100.0
        d = np.array(ms.d_spacings().data())
        keep = (d >= self.dmin) & (p["Dtt1"] * d <= self.s.x_range[2])
        return d, f2, None, keep

    def peaks(self, p):
        d, f2, _, keep = self.reflections(p)
        d, f2, mult = d[keep], f2[keep], self.mult[keep]
        pos = p["Zero"] + p["Dtt1"] * d + p["Dtt2"] * d * d
        alpha = p["alph0"] + p["alph1"] / d
        beta = p["beta0"] + p["beta1"] / d ** 4
        sigma = np.sqrt(p["Sig-0"] + p["Sig-1"] * d * d + p["Sig-2"] * d ** 4)
        inten = p["Scale"] * mult * f2 * d ** 4 * math.sin(math.radians(0.5 * p["Bank"]))
        return pos, alpha, beta, sigma, inten, d, f2, mult

    def bragg(self, p):
        pos, alpha, beta, sigma, inten, _, _, _ = self.peaks(p)
        y = np.zeros_like(self.x)
        for k in range(len(pos)):
            t = self.x - pos[k]
            a, b, sg = alpha[k], beta[k], sigma[k]
            y += inten[k] * (a / (a + b) * stats.exponnorm.pdf(t, 1.0 / (sg * b), 0.0, sg)
                             + b / (a + b) * stats.exponnorm.pdf(-t, 1.0 / (sg * a), 0.0, sg))
        return y


def xray_dispersion(element):
    """f' and f'' of an element at Cu K-alpha1 from cctbx's Sasaki table, to
    the three decimals of the tabulated dispersion corrections; one pair per
    pattern serves both wavelengths (they differ by 0.3 %% in wavelength)."""
    from cctbx.eltbx import sasaki
    f = sasaki.table(element).at_angstrom(XRAY_LAMBDA[0])
    return round(f.fp(), 3), round(f.fdp(), 3)


class XrayModel(Model):
    """The X-ray pattern of a structure with the K-alpha doublet: every
    reflection twice, at the positions of the two wavelengths, the second
    with the weight XRAY_RATIO; X-ray form factors from cctbx (the
    International Tables' four Gaussians, xray_scattering.it1992) with f'
    and f'' (xray_dispersion); the Lorentz-polarisation factor of a
    Bragg-Brentano X-ray pattern behind a monochromator,
    LP = (1 + Cthm cos^2(2theta)) / (2 sin^2(theta) cos(theta)), at each
    component's own angle; widths and eta at each component's angle."""

    def __init__(self, s):
        self.s = s
        self.xtext, self.x = abscissae(s)
        xs = self.structure(s.start)
        theta_max = math.radians(0.5 * min(self.x[-1] + 20.0, 179.0))
        dmin = XRAY_LAMBDA[0] / (2.0 * math.sin(theta_max))
        self.indices = miller.build_set(xs.crystal_symmetry(), anomalous_flag=False, d_min=0.97 * dmin).indices()
        self.mult = np.array(miller.set(xs.crystal_symmetry(), self.indices, anomalous_flag=False)
                             .multiplicities().data(), dtype=float)
        self.mag_indices = None

    def structure(self, p):
        cs = crystal.symmetry(unit_cell=cell_of(self.s, p), space_group_symbol=self.s.cctbx_symbol)
        xs = xray.structure(crystal_symmetry=cs)
        for label, el, _, _ in self.s.atoms:
            fp, fdp = xray_dispersion(el)
            sc = xray.scatterer(label=label, site=(p[label + ".x"], p[label + ".y"], p[label + ".z"]),
                                u=p[label + ".B"] / (8.0 * math.pi ** 2), occupancy=1.0, scattering_type=el)
            sc.fp, sc.fdp = fp, fdp
            xs.add_scatterer(sc)
        xs.scattering_type_registry(table="it1992")
        return xs

    def reflections(self, p):
        xs = self.structure(p)
        ms = miller.set(xs.crystal_symmetry(), self.indices, anomalous_flag=False)
        f2 = np.array(ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
                      .as_intensity_array().data())
        d = np.array(ms.d_spacings().data())
        return d, f2

    def components(self, p):
        """Per component c (0, 1): 2theta, H, eta, intensity and the kept
        reflections (those whose sin(theta) is below 1)."""
        d, f2 = self.reflections(p)
        out = []
        for c, (lam, weight) in enumerate(zip(XRAY_LAMBDA, (1.0, XRAY_RATIO))):
            sin_t = lam / (2.0 * d)
            keep = sin_t < 1.0
            st = sin_t[keep]
            theta = np.arcsin(st)
            tth = np.degrees(2.0 * theta)
            t = np.tan(theta)
            H = np.sqrt(p["U"] * t * t + p["V"] * t + p["W"])
            eta = p["Eta0"] + p["X"] * tth
            cos2t = np.cos(2.0 * theta)
            lp = (1.0 + getattr(self.s, "cthm", XRAY_CTHM) * cos2t ** 2) / (2.0 * st ** 2 * np.cos(theta))
            inten = weight * p["Scale"] * self.mult[keep] * lp * f2[keep]
            out.append((tth, H, eta, inten, d[keep], f2[keep], self.mult[keep], keep))
        return out

    def peaks(self, p):
        parts = self.components(p)
        return tuple(np.concatenate([c[i] for c in parts]) for i in range(7))


def xray_reflection_rows(model, truth):
    """h k l, multiplicity, the two components' 2theta (without the zero),
    d and F^2 of the reflections whose first component lies in the range."""
    (t1, _, _, i1, d, f2, mult, keep1), (t2, _, _, _, _, _, _, keep2) = model.components(truth)
    hkl = [h for h, k in zip(model.indices, keep1) if k]
    pos2 = dict(zip([h for h, k in zip(model.indices, keep2) if k], t2))
    rows = []
    for k in np.argsort(t1):
        if model.x[0] < t1[k] + truth["Zero"] < model.x[-1]:
            rows.append("%4d %4d %4d %3d %10.5f %10.5f %10.6f %.8g"
                        % (hkl[k][0], hkl[k][1], hkl[k][2], mult[k], t1[k], pos2.get(hkl[k], float("nan")), d[k], f2[k]))
    return rows


def tch_widths(hg2, hl):
    """The Thompson-Cox-Hastings pseudo-Voigt (J. Appl. Cryst. 20 (1987) 79):
    FWHM H and mixing eta from the Gaussian FWHM squared hg2 and the
    Lorentzian FWHM hl. A negative hg2 is no width: the Gaussian FWHM is
    then the bound 1e-10 (the peak is the Lorentzian's)."""
    hg = np.where(hg2 >= 0.0, np.sqrt(np.abs(hg2)), 1e-10)
    H = (hg ** 5 + 2.69269 * hg ** 4 * hl + 2.42843 * hg ** 3 * hl ** 2 + 4.47163 * hg ** 2 * hl ** 3
         + 0.07842 * hg * hl ** 4 + hl ** 5) ** 0.2
    q = hl / H
    return H, 1.36603 * q - 0.47719 * q * q + 0.11116 * q ** 3


def check_tof_edges(model, p):
    """Every reflection below the top of the range is generated by the engine
    and computed here, whatever its distance; none may lie within 300
    microseconds of the top, where a cell shift would move it in or out (the
    rise tail of one just beyond would reach the range)."""
    d_all = np.array(miller.set(xray_structure(model.s, p).crystal_symmetry(), model.indices,
                                anomalous_flag=False).d_spacings().data())
    near = np.abs(p["Dtt1"] * d_all - model.s.x_range[2]) < 300.0
    if near.any():
        raise SystemExit("%s: a reflection at %.1f lies near the top of the range"
                         % (model.s.name, p["Dtt1"] * d_all[near][0]))


def check_edges(model, p):
    """The engine generates the reflections whose positions lie between the
    first abscissa and the last plus a margin E = 2 Wdt H; the simulator takes
    every reflection whose window reaches a point. Both give the same pattern
    when no window crosses the first abscissa and every reflection that
    reaches the last one lies inside the margin. The margin is taken here
    with H at 2theta = last / 2 (the generation rule as written, narrower than
    the engine's H at the last point), so the fixtures serve either."""
    tth, H, _, _, _, _, _ = model.peaks(p)
    pos = tth + p["Zero"]
    first, last = model.x[0], model.x[-1]
    low = (pos > first - WDT * H - 0.05) & (pos < first + 0.05)
    if low.any():
        raise SystemExit("%s: a reflection at %.3f reaches the first point %.3f" % (model.s.name, pos[low][0], first))
    t = math.tan(math.radians(last / 4.0))
    margin = 2.0 * WDT * math.sqrt(p["U"] * t * t + p["V"] * t + p["W"])
    high = (pos - WDT * H < last + 0.05) & (pos > last + margin - 0.05)
    if high.any():
        raise SystemExit("%s: a reflection at %.3f reaches the last point %.3f beyond the margin %.3f"
                         % (model.s.name, pos[high][0], last, margin))


def code(number):
    return "%.2f" % (10.0 * number + 1.0) if number else "0.00"


def pcr_head(s, p, model, nph, refined):
    num = {name: i + 1 for i, name in enumerate(refined)}
    c = lambda name: code(num.get(name, 0))
    first, step, last = model.x[0], s.x_range[1], model.x[-1]
    # An X-ray pattern (Job 0) names its two wavelengths, their ratio and the
    # monochromator's polarisation; a neutron pattern one wavelength.
    xray = getattr(s, "xray", False)
    job, l1, l2 = (0, XRAY_LAMBDA[0], XRAY_LAMBDA[1]) if xray else (1, LAMBDA, LAMBDA)
    ratio, cthm = (XRAY_RATIO, XRAY_CTHM) if xray else (0.0, 0.0)
    out = []
    w = out.append
    w(s.title)
    w("!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut")
    # The TCH fixture starts from widths far from the truth: its windows of
    # reflections are made again at every cycle (Ias 1), as a user asks.
    npr, ias = (7, 1) if getattr(s, "tch", False) else (5, 0)
    w("   %d   %d   %d  -5   0   0   0   0   0   0   %d   0   0   0   0   0   0   0   0" % (job, npr, nph, ias))
    w("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana")
    w("   0   0   0   0   0   0   0   0   0   0  10   0   0   0   0   0   0")
    w("! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1")
    w(" %8.6f %8.6f  %7.5f  %7.3f  %6.4f  %6.4f  0.0000    0.00    0.0000  0.0000"
      % (l1, l2, ratio, s.bkpos, WDT, cthm))
    w("!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0")
    w(" %2d  0.01  1.00  1.00  1.00  1.00   %9.4f   %8.6f   %9.4f   0.000   0.000"
      % (getattr(s, "ncy", 20), first, step, last))
    w("!")
    w("  %2d    !Number of refined parameters" % len(refined))
    w("!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1")
    w(" %10.6f %6s  0.00000  0.00  0.00000  0.00 %8.6f  0.00   0" % (p["Zero"], c("Zero"), l1))
    w("!   Background coefficients/codes  for Pattern#  1")
    bv = [p["B%d" % j] for j in range(4)] + [0.0] * 20
    bc = [c("B%d" % j) for j in range(4)] + ["0.00"] * 20
    for g in range(4):
        w(" " + " ".join("%12.6f" % v for v in bv[6 * g:6 * g + 6]))
        w(" " + " ".join("%8s" % v for v in bc[6 * g:6 * g + 6]))
    return out


def pcr_phase(s, p, refined, suffix=""):
    """The block of one phase; its own parameters carry the suffix in p and
    in the refined list (atom labels are unique across the phases)."""
    num = {name: i + 1 for i, name in enumerate(refined)}
    c = lambda name: code(num.get(name, 0))
    q = lambda name: p[name + suffix]
    cs = lambda name: c(name + suffix)
    out = []
    w = out.append
    w("!-------------------------------------------------------------------------------")
    w(s.name)
    w("!")
    w("!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More")
    tch = getattr(s, "tch", False)
    w("  %2d   0   0 0.0 0.0 1.0   %d   0   0   0   0        0.00   0   %d   0"
      % (len(s.atoms), 6 if getattr(s, "modes", None) else 0, 7 if tch else 5))
    w("!")
    w("%-25s<--Space group symbol" % s.engine_symbol)
    w("!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes")
    for label, _, typ, m in s.atoms:
        occ = m / s.general_mult
        w("%-6s %-4s %10.6f %10.6f %10.6f %9.5f %11.8f   0   0   0    0"
          % (label, typ, p[label + ".x"], p[label + ".y"], p[label + ".z"], p[label + ".B"], occ))
        w("            %8s %8s %8s %8s     0.00"
          % (c(label + ".x"), c(label + ".y"), c(label + ".z"), c(label + ".B")))
    if getattr(s, "modes", None):
        amplitudes = sorted({m[0] for m in s.modes})
        w("! Polarisation Vectors of Symmetry Modes for each atom ")
        w("V_MODES %4d" % len(s.modes))
        w("! Nm  Atm     Irrep               Vx        Vy        Vz         Coeff")
        for number, atom, irrep, vector, coeff in s.modes:
            w("%4d  %-6s  %-12s  %10.6f%10.6f%10.6f%12.6f" % ((number, atom, irrep) + tuple(vector) + (coeff,)))
        w("! Amplitudes of Symmetry Modes  ")
        w("A_MODES %4d    %5d" % (len(amplitudes), len(amplitudes)))
        for m in amplitudes:
            irrep = [v[2] for v in s.modes if v[0] == m][0]
            w("      %-14s%14.6f%14.6f" % ("A%d_%s" % (m, irrep), p["A%d" % m], float(c("A%d" % m))))
    w("!-------> Profile Parameters for Pattern #  1")
    w("!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model")
    w(" %12.6f %9.5f  0.00000  0.00000  0.00000  0.00000       0" % (q("Scale"), q("Eta0")))
    w("   %8s     0.00     0.00     0.00     0.00     0.00" % cs("Scale"))
    w("!       U         V          W           X          Y        GauSiz   LorSiz Size-Model")
    if tch:
        w(" %10.6f %10.6f %10.6f %10.6f %10.6f   0.00000   0.00000    0" % (q("U"), q("V"), q("W"), q("X"), q("Y")))
    else:
        w(" %10.6f %10.6f %10.6f %10.6f   0.00000   0.00000   0.00000    0" % (q("U"), q("V"), q("W"), q("X")))
    w("   %8s %8s %8s     0.00     0.00     0.00     0.00" % (cs("U"), cs("V"), cs("W")))
    w("!     a          b         c        alpha      beta       gamma      #Cell Info")
    a, b, cc = cell_of(s, phase_values(p, suffix))[:3]
    w(" %10.6f %10.6f %10.6f  90.000000  90.000000  90.000000" % (a, b, cc))
    if s.cubic:
        w("   %8s %8s %8s     0.00     0.00     0.00" % (cs("a"), cs("a"), cs("a")))
    else:
        w("   %8s %8s %8s     0.00     0.00     0.00" % (cs("a"), cs("b"), cs("c")))
    if tch:
        w("!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L")
        w("  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000")
        w("     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00")
        return out
    w("!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4")
    w("  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000")
    w("     0.00     0.00     0.00     0.00     0.00     0.00")
    return out


def pcr_tail(model):
    return ["!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", "  %8.3f  %8.3f  1" % (model.x[0], model.x[-1])]


def pcr_text(s, p, model):
    magnetic = getattr(s, "magnetic", None) is not None
    out = pcr_head(s, p, model, 2 if magnetic else 1, s.refined) + pcr_phase(s, p, s.refined)
    if magnetic:
        num = {name: i + 1 for i, name in enumerate(s.refined)}
        out += magnetic_phase_text(s, p, lambda name: code(num.get(name, 0)))
    return "\n".join(out + pcr_tail(model)) + "\n"


def magnetic_phase_text(s, p, c):
    """The magnetic phase: P 1 given by its operator with its magnetic matrix,
    the moments along a (Rx), the scale, profile and cell codes of the nuclear
    phase (the same parameters)."""
    m = s.magnetic
    out = []
    w = out.append
    w("!-------------------------------------------------------------------------------")
    w(m.name)
    w("!")
    w("!Nat Dis Mom Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More")
    w("  %2d   0   0 0.0 0.0 1.0   1   0  -1   0   0        0.00   0   5   0" % len(m.atoms))
    w("!")
    w("%-25s<--Space group symbol" % "P 1")
    w("!Nsym Cen Laue MagMat")
    w("   1   1   1   1")
    w("!")
    w("SYMM x,y,z")
    w("MSYM u,v,w,0.0")
    w("!Atom   Typ  Mag Vek    X      Y      Z       Biso    Occ      Rx      Ry      Rz")
    w("!     Ix     Iy     Iz    beta11  beta22  beta33   MagPh")
    code_m = c("M")
    for label, typ, site, b_iso, occ, sign, _ in m.atoms:
        w("%-6s %-4s  1  0 %8.5f %8.5f %8.5f %8.5f %8.5f %9.5f   0.00000   0.00000"
          % (label, typ, site[0], site[1], site[2], b_iso, occ, sign * p["M"]))
        mc = code_m if sign > 0 or code_m == "0.00" else "-" + code_m
        w("                0.00     0.00     0.00     0.00     0.00 %8s     0.00     0.00" % mc)
        w("             0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000")
        w("                0.00     0.00     0.00     0.00     0.00     0.00     0.00")
    w("!-------> Profile Parameters for Pattern #  1")
    w("!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model")
    w(" %12.6f %9.5f  0.00000  0.00000  0.00000  0.00000       0" % (p["Scale"], p["Eta0"]))
    w("   %8s     0.00     0.00     0.00     0.00     0.00" % c("Scale"))
    w("!       U         V          W           X          Y        GauSiz   LorSiz Size-Model")
    w(" %10.6f %10.6f %10.6f %10.6f   0.00000   0.00000   0.00000    0" % (p["U"], p["V"], p["W"], p["X"]))
    w("   %8s %8s %8s     0.00     0.00     0.00     0.00" % (c("U"), c("V"), c("W")))
    w("!     a          b         c        alpha      beta       gamma      #Cell Info")
    a, b, cc = cell_of(s, p)[:3]
    w(" %10.6f %10.6f %10.6f  90.000000  90.000000  90.000000" % (a, b, cc))
    w("   %8s %8s %8s     0.00     0.00     0.00" % (c("a"), c("a"), c("a")))
    w("!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4")
    w("  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000")
    w("     0.00     0.00     0.00     0.00     0.00     0.00")
    return out


# The parameters of one phase of a mixture (its own carry a suffix, "#2" for
# the second phase) under their plain names, with the pattern's globals.
PHASE_KEYS = ("Scale", "Eta0", "X", "U", "V", "W", "a", "b", "c")


def phase_values(p, suffix):
    if not suffix:
        return p
    q = {k: v for k, v in p.items() if not k.endswith(suffix)}
    for k in PHASE_KEYS:
        if k + suffix in p:
            q[k] = p[k + suffix]
    return q


def tof_pcr_text(s, p, model):
    num = {name: i + 1 for i, name in enumerate(s.refined)}
    c = lambda name: code(num.get(name, 0))
    first, step, last = model.x[0], s.x_range[1], model.x[-1]
    out = []
    w = out.append
    w(s.title)
    w("!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut")
    if s.irf is None:
        w("  -1   9   1  -5   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0")
    else:
        w("  -1   9   1  -5   0   0   0   0   0   0   0   5   0   0   0   1   0   0   0")
        w(s.name + ".irf")
    w("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana")
    w("   0   0   0   0   0   0   0   0   0   0  10   0   0   0   0   0   0")
    w("!  Bkpos     Wdt  Iabscor -> Patt# 1")
    w(" %9.3f  %6.2f   0" % (s.bkpos, TOF_WDT))
    w("!NCY  Eps  R_at  R_an  R_pr  R_gl     Tmin       Step       Tmax    PSD    Sent0")
    w(" 50  0.01  1.00  1.00  1.00  1.00  %10.3f   %8.4f  %10.3f   0.000   0.000" % (first, step, last))
    w("!")
    w("  %2d    !Number of refined parameters" % len(s.refined))
    w("!  Zero    Code    Dtt1    Code    Dtt2    Code  2ThetaBank  Code MORE ->Patt# 1")
    dtt1, dtt2, bank = p["Dtt1"], p["Dtt2"], p["Bank"]
    if s.irf is not None:
        dtt1, dtt2, bank = dtt1 - s.irf["Dtt1"], dtt2 - s.irf["Dtt2"], s.pcr_bank
    w(" %10.6f %6s %12.5f %6s %10.6f %6s %8.3f  0.00   0"
      % (p["Zero"], c("Zero"), dtt1, c("Dtt1"), dtt2, c("Dtt2"), bank))
    w("!   Background coefficients/codes  for Pattern#  1")
    bv = [p["B%d" % j] for j in range(4)] + [0.0] * 20
    bc = [c("B%d" % j) for j in range(4)] + ["0.00"] * 20
    for g in range(4):
        w(" " + " ".join("%12.6f" % v for v in bv[6 * g:6 * g + 6]))
        w(" " + " ".join("%8s" % v for v in bc[6 * g:6 * g + 6]))
    w("!-------------------------------------------------------------------------------")
    w(s.name)
    w("!")
    w("!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More")
    w("  %2d   0   0 0.0 0.0 1.0   0   0   0   0   0        0.00   0   9   0" % len(s.atoms))
    w("!")
    w("%-25s<--Space group symbol" % s.engine_symbol)
    w("!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes")
    for label, _, typ, m in s.atoms:
        occ = m / s.general_mult
        w("%-6s %-4s %10.6f %10.6f %10.6f %9.5f %11.8f   0   0   0    0"
          % (label, typ, p[label + ".x"], p[label + ".y"], p[label + ".z"], p[label + ".B"], occ))
        w("            %8s %8s %8s %8s     0.00"
          % (c(label + ".x"), c(label + ".y"), c(label + ".z"), c(label + ".B")))
    w("!-------> Profile Parameters for Pattern #  1")
    w("!  Scale        Extinc      Bov      Str1      Str2      Str3   Strain-Model")
    w(" %14.8f  0.00000  0.00000  0.00000  0.00000  0.00000       0" % p["Scale"])
    w("   %8s     0.00     0.00     0.00     0.00     0.00" % c("Scale"))
    w("!    Sigma-2     Sigma-1     Sigma-0     Sigma-Q    Iso-GStrain Iso-GSize  Ani-LSize Size-Model")
    w(" %10.6f %10.6f %10.6f   0.00000   0.00000   0.00000   0.00000    0" % (p["Sig-2"], p["Sig-1"], p["Sig-0"]))
    w("   %8s %8s %8s     0.00     0.00     0.00     0.00" % (c("Sig-2"), c("Sig-1"), c("Sig-0")))
    w("!    Gamma-2     Gamma-1     Gamma-0   Iso-LStrain  Iso-LSize")
    w("   0.00000   0.00000   0.00000   0.00000   0.00000")
    w("      0.00      0.00      0.00      0.00      0.00")
    w("!     a          b         c        alpha      beta       gamma      #Cell Info")
    a, b, cc = cell_of(s, p)[:3]
    w(" %10.6f %10.6f %10.6f  90.000000  90.000000  90.000000" % (a, b, cc))
    if s.cubic:
        w("   %8s %8s %8s     0.00     0.00     0.00" % (c("a"), c("a"), c("a")))
    else:
        w("   %8s %8s %8s     0.00     0.00     0.00" % (c("a"), c("b"), c("c")))
    w("!  Pref1    Pref2     alph0       beta0       alph1       beta1")
    w("  0.00000  0.00000 %10.6f %10.6f %10.6f %10.6f" % (p["alph0"], p["beta0"], p["alph1"], p["beta1"]))
    w("     0.00     0.00 %8s %8s %8s %8s" % (c("alph0"), c("beta0"), c("alph1"), c("beta1")))
    w("!  Absorption: ABS1   Code   ABS2   Code")
    w("   0.00000   0.00   0.00000   0.00")
    w("!  2Th1/TOF1    2Th2/TOF2  Pattern to plot")
    w("  %10.3f  %10.3f  1" % (first, last))
    return "\n".join(out) + "\n"


def tof_irf_text(s):
    """The resolution file of a bank whose calibration it shares with the
    control file: its part of Dtt1 and Dtt2 and the bank angle."""
    return "\n".join([
        "%s: instrumental resolution file, made by %s" % (s.title, s.command),
        "! the calibration TOF = Zero + (Dtt1_i + Dtt1) d + (Dtt2_i + Dtt2) d^2, Dtt1 and Dtt2 in the control file",
        "D2TOF %.5f %.6f" % (s.irf["Dtt1"], s.irf["Dtt2"]),
        "TWOTH %.3f" % s.irf["Bank"],
        "END"]) + "\n"


def rounded(s, p):
    """The values as the control file writes them: what the engine starts from."""
    q = dict(p)
    q["Zero"] = float("%.6f" % p["Zero"])
    for j in range(4):
        q["B%d" % j] = float("%.6f" % p["B%d" % j])
    for k in ("Scale", "U", "V", "W", "X", "Y", "a", "b", "c"):
        if k in p:
            q[k] = float("%.6f" % p[k])
    if s.tof:
        q["Scale"] = float("%.8f" % p["Scale"])
        q["Dtt1"] = float("%.5f" % p["Dtt1"])
        q["Bank"] = float("%.3f" % p["Bank"])
        for k in ("Dtt2", "Sig-2", "Sig-1", "Sig-0", "alph0", "beta0", "alph1", "beta1"):
            q[k] = float("%.6f" % p[k])
    else:
        q["Eta0"] = float("%.5f" % p["Eta0"])
    if "M" in p:
        q["M"] = float("%.5f" % p["M"])
    for m in sorted({v[0] for v in getattr(s, "modes", None) or []}):
        q["A%d" % m] = float("%.6f" % p["A%d" % m])
    for label, _, _, _ in s.atoms:
        for k in ("x", "y", "z"):
            q[label + "." + k] = float("%.6f" % p[label + "." + k])
        q[label + ".B"] = float("%.5f" % p[label + ".B"])
    return q


def data_text(s, model, y, sigma, what, command=None):
    if s.tof:
        head = ["%s: %s, neutron time of flight, bank 2theta %.1f" % (s.title, what, s.truth["Bank"]),
                "made by " + s.command,
                PEERS,
                "back-to-back exponentials convolved with a Gaussian (exponnorm), Chebyshev background",
                "Poisson seed %d" % s.seed if what == "noisy" else "no noise",
                "x y sigma"]
        lines = head + ["%s %.6f %.6f" % (t, v, e) for t, v, e in zip(model.xtext, y, sigma)]
        return "\n".join(lines) + "\n"
    radiation = ("X-ray, lambda %.5f and %.5f, ratio %.2f, Cthm %.4f" % (XRAY_LAMBDA + (XRAY_RATIO, XRAY_CTHM))
                 if getattr(s, "xray", False) else "neutron, lambda %.4f" % LAMBDA)
    head = ["%s: %s, %s" % (s.title, what, radiation),
            "made by " + (command or s.command),
            PEERS,
            ("Thompson-Cox-Hastings pseudo-Voigt" if getattr(s, "tch", False) else "pseudo-Voigt")
            + ", Caglioti widths, Chebyshev background, window %.1f FWHM" % WDT,
            "Poisson seed %d" % s.seed if what == "noisy" else "no noise",
            "x y sigma"]
    lines = head + ["%s %.6f %.6f" % (t, v, e) for t, v, e in zip(model.xtext, y, sigma)]
    return "\n".join(lines) + "\n"


def fit(s, model, y, sigma):
    names = s.refined
    base = rounded_of(s, s.start)

    def values(v):
        p = dict(base)
        for n, x in zip(names, v):
            p[n] = x
        return p

    def residual(v):
        return (y - model.pattern(values(v))) / sigma

    v0 = np.array([base[n] for n in names])
    res = scipy.optimize.least_squares(residual, v0, method="lm", xtol=1e-12, ftol=1e-12, gtol=1e-12)
    # The Jacobian at the solution by central differences, with the windows
    # of the solution held (the window makes the model piecewise smooth).
    # (The time-of-flight model's windows are not held: its peaks' tails
    # are exponential and its window wide.)
    parts = [] if s.tof else parts_of(s, model)
    for part, suffix in parts:
        part.frozen = part.windows(phase_values(values(res.x), suffix))
    J = np.empty((len(y), len(names)))
    for j in range(len(names)):
        h = 1e-6 * max(abs(res.x[j]), 1e-2)
        vp, vm = res.x.copy(), res.x.copy()
        vp[j] += h
        vm[j] -= h
        J[:, j] = (residual(vp) - residual(vm)) / (2.0 * h)
    for part, _ in parts:
        part.frozen = None
    n, m = len(y), len(names)
    chi2 = float(np.sum(res.fun ** 2)) / (n - m)
    cov = np.linalg.inv(J.T @ J) * max(1.0, chi2)
    return res, np.sqrt(np.diag(cov)), chi2


def agreement(model, p, y, sigma, npar):
    """Agreement factors at p for all points (set A) and for the points that
    a reflection's window reaches (set B): Rp = 100 sum|yo - yc| / sum yo,
    Rwp = 100 sqrt(sum w (yo - yc)^2 / sum w yo^2), Rexp = 100 sqrt(nu /
    sum w yo^2) with nu = |N - P|, chi2 = (Rwp / Rexp)^2; the conventional
    forms with yo - yb in the denominators (sum |yo - yb|, sum w (yo - yb)^2);
    the Durbin-Watson statistic of (yo - yc) / sigma (statsmodels) and its
    expected value Q = 2 ((N - 1) / nu - 3.0902 / sqrt(N + 2))."""
    try:
        from statsmodels.stats.stattools import durbin_watson
    except ImportError:  # the same statistic: sum of squared differences over the sum of squares
        def durbin_watson(e):
            return np.sum(np.diff(e) ** 2) / np.sum(e ** 2)
    bragg = model.bragg(p)
    yb = model.background(p)
    yc = bragg + yb
    w = 1.0 / sigma ** 2
    rows = []
    for name, use in (("A", np.ones_like(y, dtype=bool)), ("B", bragg > 0.0)):
        yo, c, b, ww = y[use], yc[use], yb[use], w[use]
        n = int(use.sum())
        nu = abs(n - npar)
        d = yo - c
        rp = 100.0 * np.sum(np.abs(d)) / np.sum(yo)
        rwp = 100.0 * math.sqrt(np.sum(ww * d * d) / np.sum(ww * yo * yo))
        rexp = 100.0 * math.sqrt(nu / np.sum(ww * yo * yo))
        crp = 100.0 * np.sum(np.abs(d)) / np.sum(np.abs(yo - b))
        crwp = 100.0 * math.sqrt(np.sum(ww * d * d) / np.sum(ww * (yo - b) ** 2))
        crexp = 100.0 * math.sqrt(nu / np.sum(ww * (yo - b) ** 2))
        dw = durbin_watson(d * np.sqrt(ww))
        q = 2.0 * ((n - 1) / nu - 3.0902 / math.sqrt(n + 2))
        rows.append("agreement %s %d %d %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f"
                    % (name, n, nu, rp, rwp, rexp, (rwp / rexp) ** 2, crp, crwp, crexp, dw, q))
    return rows


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def where(name, s=None):
    if name.endswith("#2"):
        return where(name[:-2], s).replace("phase-slot-", "phase2-slot-").replace("cell-", "cell2-")
    slots = {"Zero": "pattern-slot-1", "Scale": "phase-slot-1", "U": "phase-slot-3", "V": "phase-slot-4",
             "W": "phase-slot-5", "Dtt2": "pattern-slot-3", "Sig-2": "phase-slot-3", "Sig-1": "phase-slot-4",
             "Sig-0": "phase-slot-5", "alph0": "phase-slot-14", "beta0": "phase-slot-35", "alph1": "phase-slot-36",
             "beta1": "phase-slot-37"}
    if name in slots:
        return slots[name]
    if name[0] == "B" and name[1:].isdigit():
        return "pattern-slot-%d" % (14 + int(name[1:]))
    if name in ("a", "b", "c"):
        return "cell-" + name
    if name == "M":
        return "moment-%s-Rx" % s.magnetic.atoms[0][0]
    if name[0] == "A" and name[1:].isdigit():
        return "phase-slot-%d" % (97 + int(name[1:]))
    label, field = name.split(".")
    return "atom-%s-%s" % (label, field)


def reflection_rows(model, truth):
    """The reflections of a phase inside the range, by position."""
    if isinstance(model, XrayModel):
        return xray_reflection_rows(model, truth)
    tth, H, eta, inten, d, f2, mult = model.peaks(truth)
    inside = (tth + truth["Zero"] > model.x[0]) & (tth + truth["Zero"] < model.x[-1])
    _, _, _, keep = model.reflections(truth)
    indices = list(model.indices) + (list(model.mag_indices) if model.mag_indices is not None else [])
    hkl = [h for h, k in zip(indices, keep) if k]
    order = np.argsort(tth)
    rows = [k for k in order if inside[k]]
    if model.s.magnetic is not None:  # the magnetic phase's hemisphere holds every hkl, most of them silent
        rows = [k for k in rows if f2[k] > 1e-10]
    return ["%4d %4d %4d %3d %10.5f %10.6f %.8g" % (hkl[k][0], hkl[k][1], hkl[k][2], mult[k], tth[k], d[k], f2[k])
            for k in rows]


class Mixture:
    """Several phases in one pattern: the zero and the background are the
    pattern's; each phase has its own scale, widths, cell and atoms, the
    second phase's under names with the suffix "#2"."""

    def __init__(self, name, title, phases, truth, start, refined, x_range, seed, bkpos):
        self.name, self.title = name, title
        self.truth, self.start, self.refined = truth, start, refined
        self.x_range, self.seed, self.bkpos = x_range, seed, bkpos
        self.tof, self.magnetic, self.command = False, None, COMMAND
        # Each phase as a structure of its own, for its reflections and pcr block.
        self.phases = []
        for ps, suffix in phases:
            ps.truth, ps.start = phase_values(truth, suffix), phase_values(start, suffix)
            ps.x_range, ps.bkpos = x_range, bkpos
            self.phases.append((ps, suffix))


class MixtureModel:
    def __init__(self, mix):
        self.s = mix
        self.parts = [(Model(ps), suffix) for ps, suffix in mix.phases]
        self.xtext, self.x = self.parts[0][0].xtext, self.parts[0][0].x

    def bragg(self, p):
        return sum(m.bragg(phase_values(p, suffix)) for m, suffix in self.parts)

    def background(self, p):
        return self.parts[0][0].background(p)

    def pattern(self, p):
        return self.bragg(p) + self.background(p)


def model_of(s):
    if getattr(s, "xray", False):
        return XrayModel(s)
    return MixtureModel(s) if isinstance(s, Mixture) else Model(s)


def parts_of(s, model):
    return model.parts if isinstance(s, Mixture) else [(model, "")]


def rounded_of(s, p):
    if not isinstance(s, Mixture):
        return rounded(s, p)
    q = dict(p)
    for ps, suffix in s.phases:
        r = rounded(ps, phase_values(p, suffix))
        for k in PHASE_KEYS:
            if k + suffix in p and k in r:
                q[k + suffix] = r[k]
        for label, _, _, _ in ps.atoms:
            for f in ("x", "y", "z", "B"):
                q[label + "." + f] = r[label + "." + f]
        if not suffix:
            for k in ("Zero", "B0", "B1", "B2", "B3"):
                q[k] = r[k]
    return q


def pcr_of(s, p, model):
    if not isinstance(s, Mixture):
        return pcr_text(s, p, model)
    out = pcr_head(s, p, model, len(s.phases), s.refined)
    for ps, suffix in s.phases:
        out += pcr_phase(ps, p, s.refined, suffix)
    return "\n".join(out + pcr_tail(model)) + "\n"


def make(s, out_dir):
    model = model_of(s)
    truth = rounded_of(s, s.truth)
    start = rounded_of(s, s.start)
    for part, suffix in parts_of(s, model):
        check_edges(part, phase_values(truth, suffix))
        check_edges(part, phase_values(start, suffix))
    clean = model.pattern(truth)
    noisy = np.random.default_rng(s.seed).poisson(clean).astype(float)
    write(os.path.join(out_dir, s.name + ".pcr"), pcr_of(s, start, model))
    write(os.path.join(out_dir, s.name + "_truth.pcr"), pcr_of(s, truth, model))
    write(os.path.join(out_dir, s.name + "_clean.dat"),
          data_text(s, model, clean, np.sqrt(np.maximum(clean, 1.0)), "noise-free"))
    # The noisy pattern's sigmas are the Poisson deviations of the noise-free
    # counts: weights from the observed counts would pull the fit about one
    # count low (several sigma of a flat background over thousands of points).
    sigma = np.sqrt(np.maximum(clean, 1.0))
    write(os.path.join(out_dir, s.name + ".dat"), data_text(s, model, noisy, sigma, "noisy"))

    lines = ["# %s: the truth of the simulated pattern" % s.title, "# made by " + s.command + "; " + PEERS,
             "# parameter: number name truth start where (pattern or phase slot, cell length, atom and field)",
             "parameters %d" % len(s.refined)]
    for i, n in enumerate(s.refined):
        lines.append("%3d %-8s %.8g %.8g %s" % (i + 1, n, truth[n], start[n], where(n, s)))
    parts = parts_of(s, model)
    count = 0
    for k, (part, suffix) in enumerate(parts):
        rows = reflection_rows(part, phase_values(truth, suffix))
        count += len(rows)
        lines.append("# reflection: h k l multiplicity 2theta(K-alpha1) 2theta(K-alpha2) (without zero) d F^2[electrons^2]"
                     if getattr(s, "xray", False) else
                     "# reflection: h k l multiplicity 2theta(without zero) d F^2[(1e-12 cm)^2]")
        lines.append("reflections %d" % len(rows) + (" phase %d" % (k + 1) if len(parts) > 1 else ""))
        lines += rows
    write(os.path.join(out_dir, s.name + "_truth.txt"), "\n".join(lines) + "\n")

    res, sig, chi2 = fit(s, model, noisy, sigma)
    lines = ["# %s: scipy.optimize.least_squares(method=\"lm\") of the simulator's model against %s.dat" % (s.title, s.name),
             "# from the start of %s.pcr; sigma = sqrt(diag(inv(J^T W J)) * max(1, chi2))" % s.name,
             "# made by %s; %s; status %d, %d evaluations" % (s.command, PEERS, res.status, res.nfev),
             "chi2 %.8g" % chi2, "points %d" % len(noisy), "# parameter: number name value sigma truth",
             "parameters %d" % len(s.refined)]
    for i, n in enumerate(s.refined):
        lines.append("%3d %-8s %.10g %.6g %.8g" % (i + 1, n, res.x[i], sig[i], truth[n]))
    solution = dict(start)
    solution.update({n: res.x[i] for i, n in enumerate(s.refined)})
    lines.append("# agreement at the solution, set A all points, set B points reached by a reflection:")
    lines.append("# set N nu Rp Rwp Rexp chi2 conventional-Rp conventional-Rwp conventional-Rexp DW Q")
    lines += agreement(model, solution, noisy, sigma, len(s.refined))
    write(os.path.join(out_dir, s.name + "_reference.txt"), "\n".join(lines) + "\n")
    print("%s: %d points, %d reflections, chi2 %.4f" % (s.name, len(noisy), count, chi2))
    for i, n in enumerate(s.refined):
        print("  %-8s %12.6g +- %9.3g  truth %12.6g  (%.1f sigma)" % (n, res.x[i], sig[i], truth[n],
                                                                     (res.x[i] - truth[n]) / sig[i]))


def make_tof(s, out_dir):
    model = TofModel(s)
    truth = rounded(s, s.truth)
    start = rounded(s, s.start)
    check_tof_edges(model, truth)
    check_tof_edges(model, start)
    clean = model.pattern(truth)
    noisy = np.random.default_rng(s.seed).poisson(clean).astype(float)
    write(os.path.join(out_dir, s.name + ".pcr"), tof_pcr_text(s, start, model))
    write(os.path.join(out_dir, s.name + "_truth.pcr"), tof_pcr_text(s, truth, model))
    if s.irf is not None:
        write(os.path.join(out_dir, s.name + ".irf"), tof_irf_text(s))
    sigma = np.sqrt(np.maximum(clean, 1.0))
    write(os.path.join(out_dir, s.name + "_clean.dat"), data_text(s, model, clean, sigma, "noise-free"))
    write(os.path.join(out_dir, s.name + ".dat"), data_text(s, model, noisy, sigma, "noisy"))

    pos, alpha, beta, sg, inten, d, f2, mult = model.peaks(truth)
    _, _, _, keep = model.reflections(truth)
    hkl = [h for h, k in zip(model.indices, keep) if k]
    lines = ["# %s: the truth of the simulated pattern" % s.title, "# made by " + s.command + "; " + PEERS,
             "# parameter: number name truth start where (pattern or phase slot, cell length, atom and field)",
             "parameters %d" % len(s.refined)]
    for i, n in enumerate(s.refined):
        lines.append("%3d %-8s %.8g %.8g %s" % (i + 1, n, truth[n], start[n], where(n)))
    order = np.argsort(pos)
    rows = [k for k in order if model.x[0] < pos[k] < model.x[-1]]
    lines.append("# reflection: h k l multiplicity TOF d F^2[(1e-12 cm)^2] alpha beta sigma")
    lines.append("reflections %d" % len(rows))
    for k in rows:
        h = hkl[k]
        lines.append("%4d %4d %4d %3d %10.3f %10.6f %.8g %.6g %.6g %.6g"
                     % (h[0], h[1], h[2], mult[k], pos[k], d[k], f2[k], alpha[k], beta[k], sg[k]))
    write(os.path.join(out_dir, s.name + "_truth.txt"), "\n".join(lines) + "\n")

    res, sig, chi2 = fit(s, model, noisy, sigma)
    lines = ["# %s: scipy.optimize.least_squares(method=\"lm\") of the simulator's model against %s.dat" % (s.title, s.name),
             "# from the start of %s.pcr; sigma = sqrt(diag(inv(J^T W J)) * max(1, chi2))" % s.name,
             "# made by %s; %s; status %d, %d evaluations" % (s.command, PEERS, res.status, res.nfev),
             "chi2 %.8g" % chi2, "points %d" % len(noisy), "# parameter: number name value sigma truth",
             "parameters %d" % len(s.refined)]
    for i, n in enumerate(s.refined):
        lines.append("%3d %-8s %.10g %.6g %.8g" % (i + 1, n, res.x[i], sig[i], truth[n]))
    solution = dict(start)
    solution.update({n: res.x[i] for i, n in enumerate(s.refined)})
    lines.append("# agreement at the solution, set A all points, set B points reached by a reflection:")
    lines.append("# set N nu Rp Rwp Rexp chi2 conventional-Rp conventional-Rwp conventional-Rexp DW Q")
    lines += agreement(model, solution, noisy, sigma, len(s.refined))
    write(os.path.join(out_dir, s.name + "_reference.txt"), "\n".join(lines) + "\n")
    print("%s: %d points, %d reflections, chi2 %.4f" % (s.name, len(noisy), len(rows), chi2))
    for i, n in enumerate(s.refined):
        print("  %-8s %12.6g +- %9.3g  truth %12.6g  (%.1f sigma)" % (n, res.x[i], sig[i], truth[n],
                                                                     (res.x[i] - truth[n]) / sig[i]))


def tof_structures():
    truth = {"Zero": 4.0, "Dtt1": 7400.0, "Dtt2": -2.0, "Bank": 90.0,
             "B0": 150.0, "B1": -20.0, "B2": 8.0, "B3": -3.0, "Scale": 50.0,
             "Sig-2": 0.0, "Sig-1": 40.0, "Sig-0": 4.0, "alph0": 0.0, "alph1": 0.3, "beta0": 0.03, "beta1": 0.005,
             "a": 5.431, "Si.x": 0.125, "Si.y": 0.125, "Si.z": 0.125, "Si.B": 0.5}
    start = dict(truth, Zero=2.0, B0=140.0, B1=-15.0, B2=5.0, B3=0.0, Scale=45.0, **{"Sig-1": 48.0},
                 alph1=0.26, beta0=0.035, a=5.433, **{"Si.B": 0.8})
    si = Structure("silicon_tof", "Silicon, simulated neutron time-of-flight pattern", "F d -3 m :2", "F d -3 m",
                   192, True, [("Si", "Si", "SI", 8)], truth, start,
                   ["Zero", "B0", "B1", "B2", "B3", "Scale", "Sig-1", "alph1", "beta0", "a", "Si.B"],
                   (4800.0, 2.5, 13000.0), 1228, 8000.0)
    si.tof = True
    si.command = TOF_COMMAND
    # The same bank with its calibration split: the resolution file holds
    # 7390 of Dtt1, -1.5 of Dtt2 and the bank angle; the control file's
    # shifts 10 and -0.5 and a bank angle of 150 that is not the bank's.
    split = Structure("silicon_tof_irf", "Silicon, simulated time-of-flight pattern, calibration in its .irf",
                      "F d -3 m :2", "F d -3 m", 192, True, [("Si", "Si", "SI", 8)], truth, start, si.refined,
                      si.x_range, 1229, si.bkpos)
    split.tof = True
    split.command = TOF_COMMAND
    split.irf, split.pcr_bank = {"Dtt1": 7390.0, "Dtt2": -1.5, "Bank": 90.0}, 150.0
    return [si, split]


def structures():
    si_truth = {"Zero": -0.02, "B0": 120.0, "B1": -15.0, "B2": 6.0, "B3": -2.0, "Scale": 5.0,
                "Eta0": 0.3, "X": 0.002, "U": 0.04, "V": -0.05, "W": 0.04, "a": 5.431,
                "Si.x": 0.125, "Si.y": 0.125, "Si.z": 0.125, "Si.B": 0.5}
    si_start = dict(si_truth, Zero=0.01, B0=110.0, B1=-12.0, B2=4.0, B3=0.0, Scale=4.5,
                    U=0.05, V=-0.06, W=0.05, a=5.434, **{"Si.B": 0.8})
    si = Structure("silicon", "Silicon, simulated neutron pattern", "F d -3 m :2", "F d -3 m", 192, True,
                   [("Si", "Si", "SI", 8)], si_truth, si_start,
                   ["Zero", "B0", "B1", "B2", "B3", "Scale", "U", "V", "W", "a", "Si.B"],
                   (20.0, 0.05, 138.0), 20261228, 80.0)
    pb_truth = {"Zero": 0.03, "B0": 300.0, "B1": -40.0, "B2": 20.0, "B3": -5.0, "Scale": 1.0,
                "Eta0": 0.25, "X": 0.003, "U": 0.05, "V": -0.04, "W": 0.05, "a": 8.48, "b": 5.40, "c": 6.96,
                "Pb.x": 0.188, "Pb.y": 0.25, "Pb.z": 0.167, "Pb.B": 1.2,
                "S.x": 0.065, "S.y": 0.25, "S.z": 0.684, "S.B": 0.6,
                "O1.x": 0.908, "O1.y": 0.25, "O1.z": 0.595, "O1.B": 1.5,
                "O2.x": 0.194, "O2.y": 0.25, "O2.z": 0.543, "O2.B": 1.4,
                "O3.x": 0.081, "O3.y": 0.027, "O3.z": 0.809, "O3.B": 1.3}
    pb_start = dict(pb_truth, Zero=0.0, B0=280.0, B1=-30.0, B2=15.0, B3=0.0, Scale=0.92,
                    U=0.06, V=-0.045, W=0.055, a=8.485, b=5.397, c=6.964,
                    **{"Pb.x": 0.186, "Pb.z": 0.170, "Pb.B": 1.5, "S.x": 0.068, "S.z": 0.680,
                       "O3.x": 0.084, "O3.y": 0.030, "O3.z": 0.806})
    pb = Structure("pbso4", "PbSO4-like Pnma, simulated neutron pattern", "P n m a", "P n m a", 8, False,
                   [("Pb", "Pb", "PB", 4), ("S", "S", "S", 4), ("O1", "O", "O", 4), ("O2", "O", "O", 4),
                    ("O3", "O", "O", 8)], pb_truth, pb_start,
                   ["Zero", "B0", "B1", "B2", "B3", "Scale", "U", "V", "W", "a", "b", "c",
                    "Pb.x", "Pb.z", "Pb.B", "S.x", "S.z", "O3.x", "O3.y", "O3.z"],
                   (15.0, 0.05, 120.0), 4719, 70.0)
    # A two-phase mixture: silicon and rock salt in one pattern.
    mix_truth = dict(si_truth, **{"Scale#2": 3.0, "Eta0#2": 0.4, "X#2": 0.001, "U#2": 0.06, "V#2": -0.04,
                                  "W#2": 0.05, "a#2": 5.6402, "Na.x": 0.0, "Na.y": 0.0, "Na.z": 0.0, "Na.B": 1.6,
                                  "Cl.x": 0.5, "Cl.y": 0.5, "Cl.z": 0.5, "Cl.B": 1.2})
    mix_start = dict(si_start, **{"Scale#2": 2.7, "Eta0#2": 0.4, "X#2": 0.001, "U#2": 0.07, "V#2": -0.05,
                                  "W#2": 0.06, "a#2": 5.6440, "Na.x": 0.0, "Na.y": 0.0, "Na.z": 0.0, "Na.B": 1.3,
                                  "Cl.x": 0.5, "Cl.y": 0.5, "Cl.z": 0.5, "Cl.B": 1.5})
    si_phase = Structure("silicon", "", "F d -3 m :2", "F d -3 m", 192, True, [("Si", "Si", "SI", 8)],
                         {}, {}, [], None, 0, 0)
    nacl_phase = Structure("rock salt", "", "F m -3 m", "F m -3 m", 192, True,
                           [("Na", "Na", "NA", 4), ("Cl", "Cl", "CL", 4)], {}, {}, [], None, 0, 0)
    mix = Mixture("mixture", "Silicon and rock salt, simulated neutron pattern of a two-phase mixture",
                  [(si_phase, ""), (nacl_phase, "#2")], mix_truth, mix_start,
                  ["Zero", "B0", "B1", "B2", "B3", "Scale", "U", "V", "W", "a", "Si.B",
                   "Scale#2", "U#2", "V#2", "W#2", "a#2", "Na.B", "Cl.B"],
                  (20.0, 0.05, 135.0), 20261230, 80.0)
    # A collinear antiferromagnet with k = 0: bcc iron's two atoms of the
    # I cell with opposite moments along a, so that the magnetic reflections
    # (h + k + l odd) fall where the nuclear ones are absent.
    fe_truth = {"Zero": 0.02, "B0": 150.0, "B1": -20.0, "B2": 8.0, "B3": -2.0, "Scale": 5.0,
                "Eta0": 0.3, "X": 0.002, "U": 0.04, "V": -0.05, "W": 0.04, "a": 2.87,
                "Fe.x": 0.0, "Fe.y": 0.0, "Fe.z": 0.0, "Fe.B": 0.35, "M": 2.2}
    fe_start = dict(fe_truth, Zero=0.0, B0=140.0, B1=-15.0, B2=5.0, B3=0.0, Scale=4.6,
                    U=0.05, V=-0.06, W=0.05, a=2.872, M=1.8)
    fe_moments = Magnetic_Phase("iron, antiferromagnetic moments",
                                [("Fe1", "MFE3", (0.0, 0.0, 0.0), 0.35, 1.0, 1, J0_FE3),
                                 ("Fe2", "MFE3", (0.5, 0.5, 0.5), 0.35, 1.0, -1, J0_FE3)])
    fe = Structure("fe_afm", "Antiferromagnetic bcc iron (k = 0), simulated neutron pattern", "I m -3 m",
                   "I m -3 m", 96, True, [("Fe", "Fe", "FE", 2)], fe_truth, fe_start,
                   ["Zero", "B0", "B1", "B2", "B3", "Scale", "U", "V", "W", "a", "M"],
                   (15.0, 0.05, 132.0), 20261229, 80.0, magnetic=fe_moments)
    return [si, pb, mix, fe]


MODES_COMMAND = "/usr/bin/python3 tools/engine/refine_sim/refine_sim.py modes engine/tests/data/refine"


def mode_structures():
    """A tetragonal perovskite (P 4 m m) refined in the amplitudes of two polar
    modes of its cubic parent: the titanium along c (A1) and the oxygens
    against it (A2)."""
    truth = {"Zero": 0.015, "B0": 200.0, "B1": -25.0, "B2": 10.0, "B3": -3.0, "Scale": 2.0,
             "Eta0": 0.3, "X": 0.002, "U": 0.04, "V": -0.05, "W": 0.04, "a": 4.0, "b": 4.0, "c": 4.04,
             "Ba.x": 0.0, "Ba.y": 0.0, "Ba.z": 0.0, "Ba.B": 0.5,
             "Ti.x": 0.5, "Ti.y": 0.5, "Ti.z": 0.5, "Ti.B": 0.4,
             "O1.x": 0.5, "O1.y": 0.5, "O1.z": 0.0, "O1.B": 0.7,
             "O2.x": 0.5, "O2.y": 0.0, "O2.z": 0.5, "O2.B": 0.7,
             "A1": 0.15, "A2": -0.25}
    start = dict(truth, Zero=0.0, B0=190.0, B1=-20.0, B2=6.0, B3=0.0, Scale=1.85, U=0.05, V=-0.06, W=0.05,
                 A1=0.10, A2=-0.18)
    s = Structure("batio3_modes", "Tetragonal BaTiO3 in symmetry-mode amplitudes, simulated neutron pattern",
                  "P 4 m m", "P 4 m m", 8, False,
                  [("Ba", "Ba", "BA", 1), ("Ti", "Ti", "TI", 1), ("O1", "O", "O", 1), ("O2", "O", "O", 2)],
                  truth, start, ["Zero", "B0", "B1", "B2", "B3", "Scale", "U", "V", "W", "A1", "A2"],
                  (15.0, 0.05, 128.0), 20261231, 80.0)
    s.modes = [(1, "Ti", "GM4-", (0.0, 0.0, 1.0), 0.1),
               (2, "O1", "GM4-", (0.0, 0.0, 1.0), 0.1),
               (2, "O2", "GM4-", (0.0, 0.0, 1.0), 0.1)]
    s.command = MODES_COMMAND
    return [s]


def xray_structures():
    """Silicon in Cu K-alpha X-rays: the doublet with the ratio 0.5 (not
    refined), a graphite monochromator's polarisation."""
    truth = {"Zero": -0.015, "B0": 150.0, "B1": -30.0, "B2": 12.0, "B3": -4.0, "Scale": 0.003,
             "Eta0": 0.4, "X": 0.002, "U": 0.012, "V": -0.006, "W": 0.005, "a": 5.431,
             "Si.x": 0.125, "Si.y": 0.125, "Si.z": 0.125, "Si.B": 0.5}
    start = dict(truth, Zero=0.005, B0=140.0, B1=-25.0, B2=8.0, B3=0.0, Scale=0.0027,
                 U=0.015, V=-0.008, W=0.006, a=5.4325, **{"Si.B": 0.7})
    si = Structure("silicon_xray", "Silicon, simulated Cu K-alpha1/K-alpha2 X-ray pattern", "F d -3 m :2",
                   "F d -3 m", 192, True, [("Si", "Si", "SI", 8)], truth, start,
                   ["Zero", "B0", "B1", "B2", "B3", "Scale", "U", "V", "W", "a", "Si.B"],
                   (20.0, 0.02, 120.0), 20261232, 70.0)
    si.xray = True
    si.command = XRAY_COMMAND
    return [si]


TCH_COMMAND = "/usr/bin/python3 tools/engine/refine_sim/refine_sim.py tch engine/tests/data/refine"


def tch_structures():
    """Rock salt under the Thompson-Cox-Hastings pseudo-Voigt, started from
    U, V, W whose Gaussian FWHM squared is negative above 2theta 90 degrees
    (U tan^2 + V tan + W = 0.01 t^2 - 0.06 t + 0.05 < 0 for 1 < t < 5)."""
    truth = {"Zero": 0.01, "B0": 200.0, "B1": -25.0, "B2": 10.0, "B3": -3.0, "Scale": 0.5,
             "Eta0": 0.0, "X": 0.02, "Y": 0.01, "U": 0.02, "V": -0.03, "W": 0.03, "a": 5.6402,
             "Na.x": 0.0, "Na.y": 0.0, "Na.z": 0.0, "Na.B": 1.2,
             "Cl.x": 0.5, "Cl.y": 0.5, "Cl.z": 0.5, "Cl.B": 0.9}
    start = dict(truth, Zero=0.0, B0=190.0, B1=-20.0, B2=6.0, B3=0.0, Scale=0.45,
                 U=0.01, V=-0.06, W=0.05, a=5.6430, **{"Na.B": 1.0, "Cl.B": 1.1})
    s = Structure("nacl_tch", "Rock salt, simulated neutron pattern, TCH pseudo-Voigt started with FWHM(G)^2 < 0",
                  "F m -3 m", "F m -3 m", 192, True, [("Na", "Na", "NA", 4), ("Cl", "Cl", "CL", 4)], truth, start,
                  ["Zero", "B0", "B1", "B2", "B3", "Scale", "U", "V", "W", "a", "Na.B", "Cl.B"],
                  (20.0, 0.05, 130.0), 20261233, 75.0)
    s.tch = True
    s.ncy = 40
    s.command = TCH_COMMAND
    return [s]


def check_lengths():
    """The four-digit lengths are cctbx's neutron dictionary (Sears) rounded."""
    for el, b in B_FM.items():
        sears = neutron.neutron_news_1992_table(el, True).bound_coh_scatt_length().real
        if abs(sears - b) > 5e-4:
            raise SystemExit("%s: %.4f is not cctbx's %.5f rounded" % (el, b, sears))


SERIES_COMMAND = "/usr/bin/python3 tools/engine/refine_sim/refine_sim.py series engine/tests/data/refine"
SERIES_CELLS = (5.429, 5.431, 5.433)


def make_series(out_dir):
    """The patterns of a sequential run: three noisy silicon patterns whose
    cell grows from one to the next (as on heating), each with its own
    Poisson seed, as silicon_series<k>.dat, and silicon_series.txt with the
    cell of each."""
    si = structures()[0]
    model = Model(si)
    lines = ["# the patterns of a sequential run of silicon: k, the cell length a of silicon_series<k>.dat",
             "# made by " + SERIES_COMMAND + "; " + PEERS,
             "patterns %d" % len(SERIES_CELLS)]
    for k, a in enumerate(SERIES_CELLS, 1):
        truth = rounded(si, dict(si.truth, a=a))
        check_edges(model, truth)
        clean = model.pattern(truth)
        seeded = Structure(si.name, "%s, a = %.3f" % (si.title, a), si.cctbx_symbol, si.engine_symbol, si.general_mult, si.cubic,
                           si.atoms, si.truth, si.start, si.refined, si.x_range, si.seed + k, si.bkpos)
        noisy = np.random.default_rng(seeded.seed).poisson(clean).astype(float)
        sigma = np.sqrt(np.maximum(clean, 1.0))
        write(os.path.join(out_dir, "silicon_series%d.dat" % k),
              data_text(seeded, model, noisy, sigma, "noisy", SERIES_COMMAND))
        lines.append("%d %.6f" % (k, a))
    write(os.path.join(out_dir, "silicon_series.txt"), "\n".join(lines) + "\n")


MOLECULE_COMMAND = "/usr/bin/python3 tools/engine/refine_sim/refine_sim.py molecule engine/tests/data/refine"
# The molecule: a six-membered carbon ring (C-C 1.39 A) in the xy plane of its
# own frame with an O and an N substituent (C-O, C-N 1.36 A), internal
# Cartesian coordinates (KIND 1) in angstroms.
MOLECULE_ATOMS = [("C%d" % (k + 1), "C", "C") for k in range(6)] + [("C7", "O", "O"), ("C8", "N", "N")]
MOLECULE_FRAME = [(1.39 * math.cos(math.radians(60 * k)), 1.39 * math.sin(math.radians(60 * k)), 0.0) for k in range(6)] + \
    [(2.75, 0.0, 0.0), (2.75 * math.cos(math.radians(120)), 2.75 * math.sin(math.radians(120)), 0.0)]


def euler_zyz(phi, theta, chi):
    """Rz(phi) Ry(theta) Rz(chi), angles in degrees: scipy's intrinsic 'ZYZ'."""
    from scipy.spatial.transform import Rotation
    return Rotation.from_euler("ZYZ", [math.radians(phi), math.radians(theta), math.radians(chi)]).as_matrix()


class Rigid_Model(Model):
    """The pattern of a rigid molecule: its atoms at origin + P R c, the
    orientation R = Rz(PHI) Ry(THETA) Rz(CHI), P the fractionalisation of
    the orthorhombic cell (the same in every Cartesian frame)."""

    def __init__(self, s):
        s.start = placed(s, s.start)
        Model.__init__(self, s)

    def pattern(self, p):
        return Model.pattern(self, placed(self.s, p))


def placed(s, p):
    q = dict(p)
    R = euler_zyz(p["PHI"], p["THETA"], p["CHI"])
    cell = np.array(cell_of(s, p)[:3])
    for (label, _, _), c in zip(MOLECULE_ATOMS, MOLECULE_FRAME):
        x = R @ np.array(c) / cell
        q[label + ".x"] = p["X0"] + x[0]
        q[label + ".y"] = p["Y0"] + x[1]
        q[label + ".z"] = p["Z0"] + x[2]
        q[label + ".B"] = p["Biso"]
    return q


def molecule_rounded(p):
    q = dict(p)
    for k in ("Zero", "B0", "B1", "B2", "B3", "Scale", "U", "V", "W", "X", "a", "b", "c", "X0", "Y0", "Z0"):
        q[k] = float("%.6f" % p[k])
    for k in ("THETA", "PHI", "CHI"):
        q[k] = float("%.5f" % p[k])
    q["Eta0"] = float("%.5f" % p["Eta0"])
    q["Biso"] = float("%.5f" % p["Biso"])
    return q


def molecule_pcr(s, p, model):
    num = {name: i + 1 for i, name in enumerate(s.refined)}
    c = lambda name: code(num.get(name, 0))
    out = pcr_head(s, p, model, 1, s.refined)
    w = out.append
    w("!-------------------------------------------------------------------------------")
    w("molecule")
    w("!")
    w("!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More")
    w("  %2d   0   0 0.0 0.0 1.0   4   0   0   0   0        0.00   0   5   0" % len(MOLECULE_ATOMS))
    w("!")
    w("%-25s<--Space group symbol" % s.engine_symbol)
    w("!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc")
    w("!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND")
    q = placed(s, p)
    for k, ((label, _, typ), xc) in enumerate(zip(MOLECULE_ATOMS, MOLECULE_FRAME)):
        pos = (q[label + ".x"], q[label + ".y"], q[label + ".z"])
        if k == 0:
            w("%-6s %-4s %10.6f %10.6f %10.6f %9.5f %9.5f %9.5f %10.5f %10.5f   0"
              % (label, typ, pos[0], pos[1], pos[2], p["Biso"], 1.0, 1.0, p["THETA"], p["PHI"]))
            w("            0.00     0.00     0.00     0.00     0.00     0.00 %8s %8s" % (c("THETA"), c("PHI")))
            w("  %10.6f %10.6f %10.6f %10.6f %10.6f %10.6f %10.5f   0.000   1   1"
              % (xc[0], xc[1], xc[2], p["X0"], p["Y0"], p["Z0"], p["CHI"]))
            w("            0.00     0.00     0.00 %8s %8s %8s %8s" % (c("X0"), c("Y0"), c("Z0"), c("CHI")))
        else:
            w("%-6s %-4s %10.6f %10.6f %10.6f %9.5f %9.5f   0   0   0   0"
              % (label, typ, pos[0], pos[1], pos[2], p["Biso"], 1.0))
            w("            0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00")
            w("  %10.6f %10.6f %10.6f   0   0   0   0   0" % xc)
            w("            0.00     0.00     0.00     0.00     0.00     0.00     0.00")
    w("!-------> Profile Parameters for Pattern #  1")
    w("!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model")
    w(" %12.6f %9.5f  0.00000  0.00000  0.00000  0.00000       0" % (p["Scale"], p["Eta0"]))
    w("   %8s     0.00     0.00     0.00     0.00     0.00" % c("Scale"))
    w("!       U         V          W           X          Y        GauSiz   LorSiz Size-Model")
    w(" %10.6f %10.6f %10.6f %10.6f   0.00000   0.00000   0.00000    0" % (p["U"], p["V"], p["W"], p["X"]))
    w("       0.00     0.00     0.00     0.00     0.00     0.00     0.00")
    w("!     a          b         c        alpha      beta       gamma      #Cell Info")
    w(" %10.6f %10.6f %10.6f  90.000000  90.000000  90.000000" % (p["a"], p["b"], p["c"]))
    w("       0.00     0.00     0.00     0.00     0.00     0.00")
    w("!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4")
    w("  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000")
    w("     0.00     0.00     0.00     0.00     0.00     0.00")
    return "\n".join(out + pcr_tail(model)) + "\n"


def make_molecule(out_dir):
    """A molecular crystal: one rigid molecule in P 21 21 21 whose
    orientation (THETA, PHI, CHI in degrees) and origin (X0, Y0, Z0) the
    engine refines back from a start a few degrees and hundredths of an
    angstrom off."""
    truth = {"Zero": 0.0, "B0": 200.0, "B1": -20.0, "B2": 8.0, "B3": -2.0, "Scale": 2.0, "Eta0": 0.3,
             "X": 0.002, "U": 0.04, "V": -0.05, "W": 0.04, "a": 7.3, "b": 8.6, "c": 10.2, "Biso": 1.5,
             "THETA": 40.0, "PHI": 25.0, "CHI": 65.0, "X0": 0.23, "Y0": 0.31, "Z0": 0.12}
    start = dict(truth, B0=190.0, B1=-16.0, Scale=1.8, THETA=43.0, PHI=22.0, CHI=68.0, X0=0.234, Y0=0.306,
                 Z0=0.124)
    s = Structure("molecule", "Rigid molecule in P 21 21 21, simulated neutron pattern", "P 21 21 21",
                  "P 21 21 21", 4, False, [(label, el, typ, 4) for label, el, typ in MOLECULE_ATOMS],
                  molecule_rounded(truth), molecule_rounded(start),
                  ["B0", "B1", "Scale", "THETA", "PHI", "CHI", "X0", "Y0", "Z0"], (10.0, 0.05, 110.0), 20261231, 60.0)
    s.command = MOLECULE_COMMAND
    model = Rigid_Model(s)
    truth, start = s.truth, molecule_rounded(start)
    check_edges(model, placed(s, truth))
    clean = model.pattern(truth)
    noisy = np.random.default_rng(s.seed).poisson(clean).astype(float)
    sigma = np.sqrt(np.maximum(clean, 1.0))
    write(os.path.join(out_dir, "molecule.pcr"), molecule_pcr(s, start, model))
    write(os.path.join(out_dir, "molecule_truth.pcr"), molecule_pcr(s, truth, model))
    write(os.path.join(out_dir, "molecule_clean.dat"), data_text(s, model, clean, sigma, "noise-free"))
    write(os.path.join(out_dir, "molecule.dat"), data_text(s, model, noisy, sigma, "noisy"))
    lines = ["# %s: the truth of the simulated pattern (angles in degrees)" % s.title,
             "# made by " + MOLECULE_COMMAND + "; " + PEERS, "# parameter: number name truth start",
             "parameters %d" % len(s.refined)]
    for i, n in enumerate(s.refined):
        lines.append("%3d %-8s %.8g %.8g" % (i + 1, n, truth[n], start[n]))
    write(os.path.join(out_dir, "molecule_truth.txt"), "\n".join(lines) + "\n")
    print("molecule: %d points" % len(noisy))


SX_COMMAND = "/usr/bin/python3 tools/engine/refine_sim/refine_sim.py sx engine/tests/data/refine"
SX_LAMBDA = 1.0


class SxModel:
    """The integrated intensities of a single crystal (Structure s with
    x_range holding d_min)."""

    def __init__(self, s):
        self.s = s
        xs = xray_structure(s, s.truth)
        self.symmetry = xs.crystal_symmetry()
        self.indices = miller.build_set(self.symmetry, anomalous_flag=False, d_min=s.x_range).indices()

    def f2(self, p, indices=None):
        xs = xray_structure(self.s, p)
        ms = miller.set(xs.crystal_symmetry(), indices if indices is not None else self.indices, anomalous_flag=False)
        f2 = np.array(ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().as_intensity_array()
                      .data()) / 100.0
        d = np.array(ms.d_spacings().data())
        return d, f2

    def extinction(self, p, d, f2):
        sin_t = SX_LAMBDA / (2.0 * d)
        sin_2t = np.sin(2.0 * np.arcsin(sin_t))
        e = 0.001 * SX_LAMBDA ** 3 * f2 / sin_2t
        return (1.0 + p["Ext"] * e) ** -0.5

    def intensities(self, p, indices=None):
        d, f2 = self.f2(p, indices)
        y = self.extinction(p, d, f2)
        return d, f2, y, p["Scale"] * y * f2


def sx_rounded(s, p):
    q = dict(p)
    q["Scale"] = float("%.6f" % p["Scale"])
    q["Ext"] = float("%.6f" % p["Ext"])
    for label, _, _, _ in s.atoms:
        for k in ("x", "y", "z"):
            q[label + "." + k] = float("%.6f" % p[label + "." + k])
        q[label + ".B"] = float("%.5f" % p[label + ".B"])
    return q


def sx_where(name):
    if name == "Scale":
        return "phase-slot-1"
    if name == "Ext":
        return "phase-slot-13"
    label, field = name.split(".")
    return "atom-%s-%s" % (label, field)


def sx_pcr_text(s, p, data_name):
    num = {name: i + 1 for i, name in enumerate(s.refined)}
    c = lambda name: code(num.get(name, 0))
    a, b, cc = cell_of(s, p)[:3]
    out = []
    w = out.append
    w(s.title)
    w("!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut")
    w("   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0")
    w("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana")
    w("   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0")
    w("!NCY  Eps  R_at  R_an  R_pr  R_gl")
    w(" 20  0.01  1.00  1.00  1.00  1.00")
    w("!")
    w("  %2d    !Number of refined parameters" % len(s.refined))
    w("!-------------------------------------------------------------------------------")
    w(s.name)
    w("!")
    w("!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More")
    w("  %2d   0   0 0.0 0.0 1.0   0   4   0   0   0        0.00   0   0   0" % len(s.atoms))
    w("!")
    w("%-25s<--Space group symbol" % s.engine_symbol)
    w("!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes")
    for label, _, typ, m in s.atoms:
        occ = m / s.general_mult
        w("%-6s %-4s %10.6f %10.6f %10.6f %9.5f %11.8f   0   0   0    0"
          % (label, typ, p[label + ".x"], p[label + ".y"], p[label + ".z"], p[label + ".B"], occ))
        w("            %8s %8s %8s %8s     0.00"
          % (c(label + ".x"), c(label + ".y"), c(label + ".z"), c(label + ".B")))
    w("!-------> Parameters of the integrated intensities of Pattern #  1")
    w("!  Scale1     Scale2     Scale3     Scale4     Scale5     Scale6   Nscale")
    w(" %12.6f  0.000000  0.000000  0.000000  0.000000  0.000000    1" % p["Scale"])
    w("   %8s     0.00     0.00     0.00     0.00     0.00" % c("Scale"))
    w("!  Ext1       Ext2       Ext3       Ext4       Ext5       Ext6       Ext7  Ext-Model")
    w(" %12.6f  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000    1" % p["Ext"])
    w("   %8s     0.00     0.00     0.00     0.00     0.00     0.00" % c("Ext"))
    w("!     a          b         c        alpha      beta       gamma      #Cell Info")
    w(" %10.6f %10.6f %10.6f  90.000000  90.000000  90.000000" % (a, b, cc))
    w("     0.00     0.00     0.00     0.00     0.00     0.00")
    w("! x-Lambda/2   Scale      Scale      Scale    Chiral")
    w("  0.00000  0.00000  0.00000  0.00000  0.00000")
    w("     0.00     0.00     0.00     0.00     0.00")
    return "\n".join(out) + "\n"


def sx_int_text(s, indices, inten, sigma, what):
    head = ["%s: %s integrated intensities, neutron, lambda %.4f; made by %s; %s; %s"
            % (s.title, what, SX_LAMBDA, SX_COMMAND, PEERS,
               "normal seed %d" % s.seed if what == "noisy" else "no noise"),
            "(3i4,2f14.4,i4,3f8.4)",
            "! Lambda   itypd    ipow    Polarp    Polarm  UB_mat  Ext  read_strf",
            "%8.4f %7d %7d %9.4f %9.4f %7d %4d %4d" % (SX_LAMBDA, 0, 0, 0.0, 0.0, 0, 0, 0)]
    rows = ["%4d%4d%4d%14.4f%14.4f%4d%8.4f%8.4f%8.4f" % (h[0], h[1], h[2], i, e, 1, 0.0, 0.0, 0.0)
            for h, i, e in zip(indices, inten, sigma)]
    return "\n".join(head + rows) + "\n"


def make_sx(s, out_dir):
    model = SxModel(s)
    truth = sx_rounded(s, s.truth)
    start = sx_rounded(s, s.start)
    d, f2, y, clean = model.intensities(truth)
    sigma_all = np.sqrt((0.03 * clean) ** 2 + 1.0)
    keep = clean / sigma_all > 5.0
    from cctbx.array_family import flex
    indices = model.indices.select(flex.bool([bool(k) for k in keep]))
    d, f2, y, clean, sigma = d[keep], f2[keep], y[keep], clean[keep], sigma_all[keep]
    # The written sigmas and intensities are what the engine reads.
    sigma = np.array([float("%.4f" % v) for v in sigma])
    noisy = clean + np.random.default_rng(s.seed).normal(0.0, sigma)
    noisy = np.array([float("%.4f" % v) for v in noisy])
    write(os.path.join(out_dir, s.name + ".pcr"), sx_pcr_text(s, start, s.name))
    write(os.path.join(out_dir, s.name + "_truth.pcr"), sx_pcr_text(s, truth, s.name))
    write(os.path.join(out_dir, s.name + ".int"), sx_int_text(s, indices, noisy, sigma, "noisy"))
    write(os.path.join(out_dir, s.name + "_clean.int"), sx_int_text(s, indices, clean, sigma, "noise-free"))

    lines = ["# %s: the truth of the simulated single-crystal data" % s.title,
             "# made by " + SX_COMMAND + "; " + PEERS,
             "# parameter: number name truth start where (phase slot, atom and field)",
             "parameters %d" % len(s.refined)]
    for i, n in enumerate(s.refined):
        lines.append("%3d %-8s %.8g %.8g %s" % (i + 1, n, truth[n], start[n], sx_where(n)))
    lines.append("# reflection: h k l F^2[(1e-12 cm)^2] y(extinction) I = Scale y F^2, at the truth")
    lines.append("reflections %d" % len(indices))
    lines += ["%4d %4d %4d %.8g %.8g %.8g" % (h[0], h[1], h[2], a, b, c) for h, a, b, c in zip(indices, f2, y, clean)]
    # F^2 at the start, the first cycle's calculated values.
    _, f2s, ys, _ = model.intensities(start, indices)
    lines.append("# reflection: h k l F^2 y at the start of %s.pcr" % s.name)
    lines.append("start-reflections %d" % len(indices))
    lines += ["%4d %4d %4d %.8g %.8g" % (h[0], h[1], h[2], a, b) for h, a, b in zip(indices, f2s, ys)]
    write(os.path.join(out_dir, s.name + "_truth.txt"), "\n".join(lines) + "\n")

    names = s.refined

    def values(v):
        p = dict(start)
        for n, x in zip(names, v):
            p[n] = x
        return p

    def residual(v):
        return (noisy - model.intensities(values(v), indices)[3]) / sigma

    v0 = np.array([start[n] for n in names])
    res = scipy.optimize.least_squares(residual, v0, method="lm", xtol=1e-12, ftol=1e-12, gtol=1e-12)
    J = np.empty((len(noisy), len(names)))
    for j in range(len(names)):
        h = 1e-6 * max(abs(res.x[j]), 1e-2)
        vp, vm = res.x.copy(), res.x.copy()
        vp[j] += h
        vm[j] -= h
        J[:, j] = (residual(vp) - residual(vm)) / (2.0 * h)
    n, m = len(noisy), len(names)
    chi2 = float(np.sum(res.fun ** 2)) / (n - m)
    sig = np.sqrt(np.diag(np.linalg.inv(J.T @ J) * max(1.0, chi2)))
    lines = ["# %s: scipy.optimize.least_squares(method=\"lm\") of the simulator's model against %s.int" % (s.title, s.name),
             "# from the start of %s.pcr; sigma = sqrt(diag(inv(J^T W J)) * max(1, chi2))" % s.name,
             "# made by %s; %s; status %d, %d evaluations" % (SX_COMMAND, PEERS, res.status, res.nfev),
             "chi2 %.8g" % chi2, "points %d" % n, "# parameter: number name value sigma truth",
             "parameters %d" % m]
    for i, nm in enumerate(names):
        lines.append("%3d %-8s %.10g %.6g %.8g" % (i + 1, nm, res.x[i], sig[i], truth[nm]))
    write(os.path.join(out_dir, s.name + "_reference.txt"), "\n".join(lines) + "\n")
    print("%s: %d reflections, chi2 %.4f" % (s.name, n, chi2))
    for i, nm in enumerate(names):
        print("  %-8s %12.6g +- %9.3g  truth %12.6g  (%.1f sigma)" % (nm, res.x[i], sig[i], truth[nm],
                                                                     (res.x[i] - truth[nm]) / sig[i]))


def sx_structures():
    """CaTiO3 in P n m a (orthorhombic perovskite), d_min 0.7 A."""
    atoms = [("Ca", "Ca", "CA", 4), ("Ti", "Ti", "TI", 4), ("O1", "O", "O", 4), ("O2", "O", "O", 8)]
    truth = {"Scale": 30.0, "Ext": 1.5,
             "Ca.x": 0.0070, "Ca.y": 0.25, "Ca.z": 0.9937, "Ca.B": 0.55,
             "Ti.x": 0.0, "Ti.y": 0.0, "Ti.z": 0.5, "Ti.B": 0.35,
             "O1.x": 0.5711, "O1.y": 0.25, "O1.z": 0.0697, "O1.B": 0.60,
             "O2.x": 0.2897, "O2.y": 0.0373, "O2.z": 0.7107, "O2.B": 0.65,
             "a": 5.4423, "b": 7.6401, "c": 5.3796}
    start = dict(truth, **{"Scale": 27.0, "Ext": 0.5, "Ca.x": 0.0120, "Ca.z": 0.9900, "Ca.B": 0.80,
                           "Ti.B": 0.50, "O1.x": 0.5650, "O1.z": 0.0750, "O1.B": 0.80,
                           "O2.x": 0.2850, "O2.y": 0.0420, "O2.z": 0.7150, "O2.B": 0.85})
    refined = ["Scale", "Ext", "Ca.x", "Ca.z", "Ca.B", "Ti.B", "O1.x", "O1.z", "O1.B",
               "O2.x", "O2.y", "O2.z", "O2.B"]
    s = Structure("catio3_sx", "CaTiO3, simulated single-crystal neutron intensities", "P n m a", "P n m a", 8,
                  False, atoms, truth, start, refined, 0.7, 20261230, 0.0)
    s.command = SX_COMMAND
    return [s]


ANNEAL_COMMAND = "/usr/bin/python3 tools/engine/refine_sim/refine_sim.py anneal_ring engine/tests/data/refine"
RING_FRAME = [(1.39 * math.cos(math.radians(60 * k)), 1.39 * math.sin(math.radians(60 * k)), 0.0) for k in range(6)]
RING_CELL = (6.3, 7.1, 8.2, 82.0, 96.0, 104.0)
RING_TRUTH = {"THETA": 57.0, "PHI": 33.0, "CHI": 21.0, "X0": 0.31, "Y0": 0.42, "Z0": 0.23, "Biso": 2.0,
              "Scale": 10.0}


def ring_sites(p):
    """The fractional positions of the ring's atoms at parameters p."""
    from cctbx import uctbx
    uc = uctbx.unit_cell(RING_CELL)
    R = euler_zyz(p["PHI"], p["THETA"], p["CHI"])
    out = []
    for c in RING_FRAME:
        f = uc.fractionalize(tuple(R @ np.array(c)))
        out.append((p["X0"] + f[0], p["Y0"] + f[1], p["Z0"] + f[2]))
    return out


def ring_structure(p):
    cs = crystal.symmetry(unit_cell=RING_CELL, space_group_symbol="P 1")
    xs = xray.structure(crystal_symmetry=cs)
    for k, site in enumerate(ring_sites(p)):
        xs.add_scatterer(xray.scatterer(label="C%d" % (k + 1), site=site, u=0.0, occupancy=1.0, scattering_type="C"))
        xs.scatterers()[-1].set_use_u_iso_only()
        xs.scatterers()[-1].u_iso = p["Biso"] / (8.0 * math.pi ** 2)
    xs.scattering_type_registry(custom_dict={"C": xray_scattering.gaussian(B_FM["C"])})
    return xs


def ring_pcr_text(p, start_angles, spr_name=None):
    """The start control file: Cry 3 on the intensity file, the ring's
    orientation selected in the limits block (angles in degrees); with
    spr_name, the cost on the profile points of that file (Ipr -2)."""
    a, b, c, al, be, ga = RING_CELL
    out = []
    w = out.append
    w("C6 ring in P 1, simulated single-crystal neutron intensities, annealed")
    w("!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut")
    w("   1   0   1   0   0   0   0   0   0   0   0   0   0   3   3   0   0   0   0")
    w("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana")
    w("  %2d   0   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0" % (-2 if spr_name else 0))
    if spr_name:
        w("!  File name of the *.spr file containing profile points information")
        w(spr_name)
    w("!NCY  Eps  R_at  R_an  R_pr  R_gl")
    w("  1  0.01  1.00  1.00  1.00  1.00")
    w("!")
    w("   3    !Number of refined parameters")
    w("!-------------------------------------------------------------------------------")
    w("ring")
    w("!")
    w("!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More")
    w("   6   0   0 0.0 0.0 1.0   4   4   0   0   0        0.00   0   0   0")
    w("!")
    w("P 1                      <--Space group symbol")
    w("!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc")
    w("!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND")
    q = dict(p, **start_angles)
    for k, (site, xc) in enumerate(zip(ring_sites(q), RING_FRAME)):
        label = "C%d" % (k + 1)
        if k == 0:
            w("%-6s %-4s %10.6f %10.6f %10.6f %9.5f %9.5f %9.5f %10.5f %10.5f   0"
              % (label, "C", site[0], site[1], site[2], p["Biso"], 1.0, 1.0, q["THETA"], q["PHI"]))
            w("            0.00     0.00     0.00     0.00     0.00     0.00    11.00    21.00")
            w("  %10.6f %10.6f %10.6f %10.6f %10.6f %10.6f %10.5f   0.000   1   1"
              % (xc[0], xc[1], xc[2], p["X0"], p["Y0"], p["Z0"], q["CHI"]))
            w("            0.00     0.00     0.00     0.00     0.00     0.00    31.00")
        else:
            w("%-6s %-4s %10.6f %10.6f %10.6f %9.5f %9.5f   0   0   0   0"
              % (label, "C", site[0], site[1], site[2], p["Biso"], 1.0))
            w("            0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00")
            w("  %10.6f %10.6f %10.6f   0   0   0   0   0" % xc)
            w("            0.00     0.00     0.00     0.00     0.00     0.00     0.00")
    w("!-------> Parameters of the integrated intensities of Pattern #  1")
    w("!  Scale1     Scale2     Scale3     Scale4     Scale5     Scale6   Nscale")
    w(" %12.6f  0.000000  0.000000  0.000000  0.000000  0.000000    1" % 1.0)
    w("       0.00     0.00     0.00     0.00     0.00     0.00")
    w("!  Ext1       Ext2       Ext3       Ext4       Ext5       Ext6       Ext7  Ext-Model")
    w("     0.000000  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000    1")
    w("       0.00     0.00     0.00     0.00     0.00     0.00     0.00")
    w("!     a          b         c        alpha      beta       gamma      #Cell Info")
    w(" %10.6f %10.6f %10.6f %10.6f %10.6f %10.6f" % (a, b, c, al, be, ga))
    w("     0.00     0.00     0.00     0.00     0.00     0.00")
    w("! x-Lambda/2   Scale      Scale      Scale    Chiral")
    w("  0.00000  0.00000  0.00000  0.00000  0.00000")
    w("     0.00     0.00     0.00     0.00     0.00")
    w("! Limits for selected parameters (+ steps & BoundCond for SA):")
    w("   1      0.0000    180.0000     10.0000   0  THETA")
    w("   2      0.0000    360.0000     10.0000   1  PHI")
    w("   3      0.0000    360.0000     10.0000   1  CHI")
    w("!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf  Seed_Random")
    w("  8.00000   0.9000  0.00100       60        2        0        20261228")
    w("! NCyclM   Nsolu Num_Ref Nscalef  NAlgor")
    w("      20       3       0       1       0")
    w("! ISwap     Var-Real/Imag")
    w("       0       0")
    return "\n".join(out) + "\n"


def make_anneal_ring(out_dir):
    truth = RING_TRUTH
    xs = ring_structure(truth)
    ms = miller.build_set(xs.crystal_symmetry(), anomalous_flag=False, d_min=1.0)
    f2 = np.array(ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().as_intensity_array()
                  .data()) / 100.0
    inten = truth["Scale"] * f2
    sigma = np.sqrt((0.03 * inten) ** 2 + 1.0)
    head = ["C6 ring in P 1: noise-free integrated intensities, neutron, lambda %.4f; made by %s; %s"
            % (SX_LAMBDA, ANNEAL_COMMAND, PEERS),
            "(3i4,2f14.4,i4,3f8.4)",
            "! Lambda   itypd    ipow    Polarp    Polarm  UB_mat  Ext  read_strf",
            "%8.4f %7d %7d %9.4f %9.4f %7d %4d %4d" % (SX_LAMBDA, 0, 0, 0.0, 0.0, 0, 0, 0)]
    rows = ["%4d%4d%4d%14.4f%14.4f%4d%8.4f%8.4f%8.4f" % (h[0], h[1], h[2], i, e, 1, 0.0, 0.0, 0.0)
            for h, i, e in zip(ms.indices(), inten, sigma)]
    write(os.path.join(out_dir, "anneal_ring.int"), "\n".join(head + rows) + "\n")
    # The start angles are in the file only: the search draws its own.
    write(os.path.join(out_dir, "anneal_ring.pcr"),
          ring_pcr_text(truth, {"THETA": 90.0, "PHI": 0.0, "CHI": 0.0}))
    lines = ["# C6 ring in P 1: the truth of the simulated intensities (angles in degrees)",
             "# made by " + ANNEAL_COMMAND + "; " + PEERS,
             "cell " + " ".join("%.6f" % v for v in RING_CELL)]
    lines += ["truth %s %.8g" % (k, truth[k]) for k in ("THETA", "PHI", "CHI", "X0", "Y0", "Z0", "Biso", "Scale")]
    lines.append("# atom: label x y z (fractional)")
    lines += ["atom C%d %.8f %.8f %.8f" % ((k + 1,) + tuple(site)) for k, site in enumerate(ring_sites(truth))]
    lines.append("reflections %d" % len(inten))
    write(os.path.join(out_dir, "anneal_ring_truth.txt"), "\n".join(lines) + "\n")
    print("anneal_ring: %d reflections" % len(inten))
    make_ring_points(out_dir, ms, inten, sigma)


def make_ring_points(out_dir, ms, inten, sigma):
    """The same intensities as profile points (anneal_ring_points.int with
    the reflections in ascending sin(theta)/lambda, anneal_ring_points.spr,
    anneal_ring_points.pcr with Ipr -2): Gaussian peaks of width 0.002 in
    sin(theta)/lambda, a point every 0.001 taking the reflections within
    three widths with the weights exp(-((x - s_k) / 0.002)^2) as the file
    holds them (four decimals); observed = sum of weight times I, variance
    observed + 1, background 5."""
    stl = 1.0 / (2.0 * np.array(ms.d_spacings().data()))
    order = np.argsort(stl, kind="stable")
    hkl = [ms.indices()[int(k)] for k in order]
    stl, inten, sigma = stl[order], inten[order], sigma[order]
    head = ["C6 ring in P 1: noise-free integrated intensities in ascending sin(theta)/lambda, neutron, "
            "lambda %.4f; made by %s; %s" % (SX_LAMBDA, ANNEAL_COMMAND, PEERS),
            "(3i4,2f14.4,i4,3f8.4)",
            "! Lambda   itypd    ipow    Polarp    Polarm  UB_mat  Ext  read_strf",
            "%8.4f %7d %7d %9.4f %9.4f %7d %4d %4d" % (SX_LAMBDA, 0, 0, 0.0, 0.0, 0, 0, 0)]
    rows = ["%4d%4d%4d%14.4f%14.4f%4d%8.4f%8.4f%8.4f" % (h[0], h[1], h[2], i, e, 1, 0.0, 0.0, 0.0)
            for h, i, e in zip(hkl, inten, sigma)]
    write(os.path.join(out_dir, "anneal_ring_points.int"), "\n".join(head + rows) + "\n")
    # The intensities as the engine reads them (four decimals).
    inten = np.array([float("%.4f" % v) for v in inten])
    width = 0.002
    points = []
    for j in range(int(math.floor(stl[0] / 0.001)), int(math.ceil(stl[-1] / 0.001)) + 1):
        x = 0.001 * j
        near = [k for k in range(len(stl)) if abs(x - stl[k]) <= 3.0 * width]
        if not near:
            continue
        w = [float("%.4f" % math.exp(-((x - stl[k]) / width) ** 2)) for k in near]
        obs = float(sum(wk * inten[k] for wk, k in zip(w, near)))
        points.append((near[0] + 1, near[-1] + 1, obs, obs + 1.0, x, w))
    out = ["C6 ring in P 1: profile points of the noise-free intensities; made by %s; %s" % (ANNEAL_COMMAND, PEERS),
           "%6d%6d%6d" % (len(points), len(stl), 0),
           "!    N   (i)  NRef1  NRef2   yobs(i)   sigma2(i)     ycal(i)    backg(i)      stl",
           "!            weights(Nref1:Nref2)   ->       Blocks of eight contributions"]
    for n, (first, last, obs, var, x, w) in enumerate(points, 1):
        out.append("%6d%6d%6d%6d%12.4f%12.4f%12.4f%12.4f%12.5f" % (n, n, first, last, obs, var, 0.0, 5.0, x))
        for b in range(0, len(w), 8):
            out.append(" " * 24 + "".join("%12.4f" % v for v in w[b:b + 8]))
    write(os.path.join(out_dir, "anneal_ring_points.spr"), "\n".join(out) + "\n")
    write(os.path.join(out_dir, "anneal_ring_points.pcr"),
          ring_pcr_text(RING_TRUTH, {"THETA": 90.0, "PHI": 0.0, "CHI": 0.0}, "anneal_ring_points"))
    print("anneal_ring_points: %d points" % len(points))


LAUE_COMMAND = "/usr/bin/python3 tools/engine/refine_sim/refine_sim.py laue engine/tests/data/refine"
# The white-beam range, the normalisation wavelength of the spectrum and the
# detector's Bragg-angle range (2theta, degrees) and largest obliquity.
LAUE_LMIN, LAUE_LMAX, LAUE_LNORM = 0.7, 3.0, 1.6
LAUE_TTH = (20.0, 160.0)
LAUE_NU_MAX = 40.0
LAUE_S_RANGE = (0.05, 0.73)
LAUE_FLUX = ("c1", "c2", "c3")
# The share of the spots that record a harmonic 2h at lambda / 2 as well.
LAUE_HARMONICS = 0.4


# A tabulated spectrum: the wavelengths of its points and the names of their
# heights (pattern parameters 41, 42, ...).
LAUE_TABLE_X = (0.7, 1.275, 1.85, 2.425, 3.0)
LAUE_TABLE = ("Y1", "Y2", "Y3", "Y4", "Y5")


def laue_spectrum_names(s):
    return LAUE_TABLE if getattr(s, "spectrum", "chebyshev") == "table" else LAUE_FLUX


def laue_rounded(s, p):
    q = sx_rounded(s, p)
    for n in laue_spectrum_names(s):
        q[n] = float("%.5f" % p[n])
    return q


def laue_where(name):
    if name in LAUE_FLUX:
        return "pattern-slot-%d" % (41 + LAUE_FLUX.index(name))
    if name in LAUE_TABLE:
        return "pattern-slot-%d" % (41 + LAUE_TABLE.index(name))
    return sx_where(name)


class LaueModel:
    """The spots of white-beam exposures of a single crystal (Structure s with
    x_range holding d_min): per spot its indices, written d, wavelength and
    obliquity, and the unique reflection it belongs to; the spots form the
    observations, a single spot or a harmonic group (the spot 2h at lambda / 2
    recorded on the spot of h at lambda: the member's line, I = -1, precedes
    the line that carries the group's measured intensity)."""

    def __init__(self, s):
        self.s = s
        xs = xray_structure(s, s.truth)
        self.symmetry = xs.crystal_symmetry()
        unique = miller.build_set(self.symmetry, anomalous_flag=False, d_min=s.x_range)
        self.unique = unique.indices()
        where = {tuple(h): i for i, h in enumerate(self.unique)}
        ops = [op.r().as_double() for op in self.symmetry.space_group().smx()]
        rng = np.random.default_rng(s.seed)
        d_unique = np.array(unique.d_spacings().data())

        def unique_of(h):
            ms = miller.set(self.symmetry, flex_miller([h]), anomalous_flag=False).map_to_asu()
            return where.get(tuple(ms.indices()[0]))

        spots, groups = [], []
        for u, (h, d) in enumerate(zip(self.unique, d_unique)):
            for _ in range(int(rng.integers(1, 3))):
                r = ops[int(rng.integers(0, len(ops)))]
                sign = 1 if rng.random() < 0.5 else -1
                hh = tuple(int(round(sign * sum(h[i] * r[3 * i + j] for i in range(3)))) for j in range(3))
                tth = rng.uniform(*LAUE_TTH)
                nu = rng.uniform(0.0, LAUE_NU_MAX)
                harmonic = rng.random() < LAUE_HARMONICS
                lam = 2.0 * d * math.sin(math.radians(tth / 2.0))
                if not LAUE_LMIN <= lam <= LAUE_LMAX:
                    continue
                group = []
                if harmonic and lam / 2.0 >= LAUE_LMIN and d / 2.0 >= s.x_range:
                    h2 = tuple(2 * x for x in hh)
                    u2 = unique_of(h2)
                    if u2 is not None:
                        group.append(len(spots))
                        spots.append((u2, h2, float("%.5f" % (d / 2.0)), float("%.5f" % (lam / 2.0)),
                                      float("%.3f" % nu), d_unique[u2]))
                # The values as written (and read by the engine).
                group.append(len(spots))
                spots.append((u, hh, float("%.5f" % d), float("%.5f" % lam), float("%.3f" % nu), d))
                groups.append(group)
        self.set_spots(spots, groups)

    def set_spots(self, spots, groups):
        self.spots, self.groups = spots, groups
        self.spot_unique = np.array([sp[0] for sp in spots])
        self.d_file = np.array([sp[2] for sp in spots])
        self.lam = np.array([sp[3] for sp in spots])
        self.nu = np.array([sp[4] for sp in spots])
        self.d_cell = np.array([sp[5] for sp in spots])
        self.closing = np.array([g[-1] for g in groups])
        self.members = set(i for g in groups for i in g[:-1])

    def keep_groups(self, keep):
        """The spots of the groups kept, renumbered in file order."""
        spots, groups = [], []
        for g, k in zip(self.groups, keep):
            if k:
                groups.append([len(spots) + i for i in range(len(g))])
                spots += [self.spots[i] for i in g]
        self.set_spots(spots, groups)

    def f2(self, p):
        """F^2 of every unique reflection, (1e-12 cm)^2."""
        xs = xray_structure(self.s, p)
        ms = miller.set(xs.crystal_symmetry(), self.unique, anomalous_flag=False)
        return np.array(ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
                        .as_intensity_array().data()) / 100.0

    def factors(self, p, f2_spot):
        """The geometric factor, extinction, flux and efficiency of every spot."""
        geometric = 4.0 * (self.d_file / self.lam) ** 2
        sin_t = self.lam / (2.0 * self.d_cell)  # s lambda, s of the unique reflection
        sin_2t = 2.0 * sin_t * np.sqrt(1.0 - sin_t ** 2)
        e = 0.001 * self.lam ** 3 * f2_spot / sin_2t
        y = (1.0 + p["Ext"] * e) ** -0.5
        centre, width = 0.5 * (LAUE_LMIN + LAUE_LMAX), LAUE_LMAX - LAUE_LMIN
        x = 2.0 * (self.lam - centre) / width
        x0 = 2.0 * (LAUE_LNORM - centre) / width
        if getattr(self.s, "spectrum", "chebyshev") == "table":
            flux = np.interp(self.lam, LAUE_TABLE_X, [p[n] for n in LAUE_TABLE])
        else:
            c = [0.0] + [p[n] for n in LAUE_FLUX]
            flux = np.exp(-(chebyshev.chebval(x, c) - chebyshev.chebval(x0, c)))
        eff = 1.0 / np.cos(np.radians(self.nu))
        return geometric, y, flux, eff

    def intensities(self, p):
        f2 = self.f2(p)[self.spot_unique]
        g, y, flux, eff = self.factors(p, f2)
        return f2, g, y, flux, eff, p["Scale"] * g * y * flux * eff * f2

    def observed(self, ical):
        """The calculated intensity of every observation (the sum of its group)."""
        return np.array([sum(ical[i] for i in g) for g in self.groups])


def flex_miller(indices):
    from cctbx.array_family import flex
    return flex.miller_index(indices)


def laue_pcr_text(s, p, spot_file):
    text = sx_pcr_text(s, p, s.name)
    lines = text.split("\n")
    if getattr(s, "spectrum", "chebyshev") == "table":
        # Uni 10, the heights of the spectrum's points refined by their codes.
        num = {name: i + 1 for i, name in enumerate(s.refined)}
        lines[2] = "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1  10   0   0   0"
        block = ["!Laue_Sets Inc_Spect Abs_Model Det_Eff  SinT/L(min) SinT/L(max) Delta(SinT/Lamb)",
                 "   1   %d   0   0   %.5f   %.5f   0.01000" % ((len(LAUE_TABLE),) + LAUE_S_RANGE),
                 "!   List of Intensity files:",
                 spot_file,
                 "!    Wavelength         Flux             Code"]
        block += ["%15.5f%15.5f%15s" % (x, p[n], code(num.get(n, 0))) for x, n in zip(LAUE_TABLE_X, LAUE_TABLE)]
        at = lines.index("!NCY  Eps  R_at  R_an  R_pr  R_gl")
        lines[at:at] = block
        count = [i for i, l in enumerate(lines) if l.endswith("!Number of refined parameters")][0]
        lines[count] = "  %2d    !Number of refined parameters" % len(s.refined)
        return "\n".join(lines)
    # Uni 10 (Laue data), automatic numbering of the VARY-ed flux coefficients.
    lines[2] = "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1  10   0   0   1"
    block = ["!Laue_Sets Inc_Spect Abs_Model Det_Eff  SinT/L(min) SinT/L(max) Delta(SinT/Lamb)",
             "   1   1   0   0   %.5f   %.5f   0.01000" % LAUE_S_RANGE,
             "!   List of Intensity files:",
             spot_file,
             "VARY flux_%d" % sum(1 for n in LAUE_FLUX if n in s.refined),
             "!  Lambda_min  Lambda_max  Lambda_norm",
             "   %.5f   %.5f   %.5f" % (LAUE_LMIN, LAUE_LMAX, LAUE_LNORM),
             "! Flux coefficients (Chebyshev series of the exponent)"]
    coeff = [p[n] for n in LAUE_FLUX] + [0.0] * (60 - len(LAUE_FLUX))
    for row in range(10):
        block.append(" ".join("%11.5f" % v for v in coeff[6 * row:6 * row + 6]))
    at = lines.index("!NCY  Eps  R_at  R_an  R_pr  R_gl")
    lines[at:at] = block
    refined = [n for n in s.refined if n not in LAUE_FLUX]
    count = [i for i, l in enumerate(lines) if l.endswith("!Number of refined parameters")][0]
    lines[count] = "  %2d    !Number of refined parameters" % len(refined)
    return "\n".join(lines)


def laue_spot_text(s, model, inten, sigma, what):
    head = ["%s: %s Laue spot intensities, neutron, lambda %.2f-%.2f; made by %s; %s; %s"
            % (s.title, what, LAUE_LMIN, LAUE_LMAX, LAUE_COMMAND, PEERS,
               "normal seed %d" % s.seed if what == "noisy" else "no noise"),
            "!   h   k   l          I      sigma  r3        d  r5      nu     lambda  r8  r9"]
    rows = []
    for g, i, e in zip(model.groups, inten, sigma):
        for k in g:
            sp = model.spots[k]
            rows.append("%4d %4d %4d %12.4f %10.4f 0.0 %9.5f 0.0 %7.3f %9.5f 0.0 0.0"
                        % (sp[1][0], sp[1][1], sp[1][2], i if k == g[-1] else -1.0, e if k == g[-1] else 1.0,
                           sp[2], sp[4], sp[3]))
    return "\n".join(head + rows + ["   0    0    0"]) + "\n"


def make_laue(s, out_dir):
    model = LaueModel(s)
    truth = laue_rounded(s, s.truth)
    start = laue_rounded(s, s.start)
    clean = model.observed(model.intensities(truth)[5])
    sigma_all = np.sqrt((0.03 * clean) ** 2 + 4.0)
    keep = clean / sigma_all > 5.0
    model.keep_groups(keep)
    f2, g, y, flux, eff, ical = model.intensities(truth)
    clean = model.observed(ical)
    sigma = np.array([float("%.4f" % v) for v in sigma_all[keep]])
    noisy = clean + np.random.default_rng(s.seed + 1).normal(0.0, sigma)
    noisy = np.array([float("%.4f" % v) for v in noisy])
    clean_w = np.array([float("%.4f" % v) for v in clean])
    spot_file = s.name + ".int"
    write(os.path.join(out_dir, s.name + ".pcr"), laue_pcr_text(s, start, spot_file))
    write(os.path.join(out_dir, s.name + "_truth.pcr"), laue_pcr_text(s, truth, spot_file))
    write(os.path.join(out_dir, s.name + ".int"), laue_spot_text(s, model, noisy, sigma, "noisy"))
    write(os.path.join(out_dir, s.name + "_clean.int"), laue_spot_text(s, model, clean_w, sigma, "noise-free"))

    names = s.refined
    lines = ["# %s: the truth of the simulated Laue spots" % s.title,
             "# made by " + LAUE_COMMAND + "; " + PEERS,
             "# I = Scale G y flux eff F^2: G = 4 (d / lambda)^2, y = (1 + Ext E)^(-1/2) with E = 0.001 lambda^3 F^2 "
             "/ sin(2 theta), sin(theta) = lambda / (2 d), "
             + ("flux = numpy.interp(lambda, %s, the heights Y1..Y5)" % (LAUE_TABLE_X,)
                if getattr(s, "spectrum", "chebyshev") == "table" else
                "flux = exp(-sum c_i (T_i(x) - T_i(x0))), x = 2 (lambda - %.2f) / %.2f, x0 the same at %.2f"
                % (0.5 * (LAUE_LMIN + LAUE_LMAX), LAUE_LMAX - LAUE_LMIN, LAUE_LNORM))
             + ", eff = 1 / cos(nu)",
             "# parameter: number name truth start where (phase slot, pattern slot, atom and field)",
             "parameters %d" % len(names)]
    for i, n in enumerate(names):
        lines.append("%3d %-8s %.8g %.8g %s" % (i + 1, n, truth[n], start[n], laue_where(n)))
    lines.append("# spot (file order): h k l lambda F^2 G y flux eff I, at the truth (I the spot's own; "
                 "%d spots in %d observations)" % (len(model.spots), len(model.groups)))
    lines.append("spots %d" % len(model.spots))
    lines += ["%4d %4d %4d %.5f %.8g %.8g %.8g %.8g %.8g %.8g" % (sp[1] + (sp[3], a, b, c, d, e, f))
              for sp, a, b, c, d, e, f in zip(model.spots, f2, g, y, flux, eff, ical)]
    f2s, gs, ys, fs, es, cs = model.intensities(start)
    lines.append("# spot (file order): h k l F^2 y flux I at the start of %s.pcr" % s.name)
    lines.append("start-spots %d" % len(model.spots))
    lines += ["%4d %4d %4d %.8g %.8g %.8g %.8g" % (sp[1] + (a, b, c, d)) for sp, a, b, c, d in zip(model.spots, f2s, ys, fs, cs)]
    write(os.path.join(out_dir, s.name + "_truth.txt"), "\n".join(lines) + "\n")

    def values(v):
        p = dict(start)
        for n, x in zip(names, v):
            p[n] = x
        return p

    def residual(v):
        return (noisy - model.observed(model.intensities(values(v))[5])) / sigma

    v0 = np.array([start[n] for n in names])
    res = scipy.optimize.least_squares(residual, v0, method="lm", xtol=1e-12, ftol=1e-12, gtol=1e-12)
    J = np.empty((len(noisy), len(names)))
    for j in range(len(names)):
        h = 1e-6 * max(abs(res.x[j]), 1e-2)
        vp, vm = res.x.copy(), res.x.copy()
        vp[j] += h
        vm[j] -= h
        J[:, j] = (residual(vp) - residual(vm)) / (2.0 * h)
    n, m = len(noisy), len(names)
    chi2 = float(np.sum(res.fun ** 2)) / (n - m)
    sig = np.sqrt(np.diag(np.linalg.inv(J.T @ J) * max(1.0, chi2)))

    # The agreement factors of the noisy spots at scipy's solution (every spot an
    # observation, weights 1 / sigma^2): RF2 = 100 sum|Io - Ic| / sum Io,
    # RF = 100 sum|sqrt(Io) - sqrt(Ic)| / sum sqrt(Io), RF2w = 100 sqrt(sum w
    # (Io - Ic)^2 / sum w Io^2), chi2 = sum w (Io - Ic)^2 / (N - P) with P the
    # parameters of the phase (the flux coefficients are the pattern's).
    p_phase = sum(1 for nm in names if nm not in laue_spectrum_names(s))

    def factors(ical):
        w = 1.0 / sigma ** 2
        d = noisy - ical
        return (100.0 * np.sum(np.abs(d)) / np.sum(noisy),
                100.0 * np.sqrt(np.sum(w * d * d) / np.sum(w * noisy * noisy)),
                100.0 * np.sum(np.abs(np.sqrt(noisy) - np.sqrt(ical))) / np.sum(np.sqrt(noisy)),
                float(np.sum(w * d * d)) / (n - p_phase))

    lines = ["# %s: scipy.optimize.least_squares(method=\"lm\") of the simulator's model against %s.int"
             % (s.title, s.name),
             "# from the start of %s.pcr; sigma = sqrt(diag(inv(J^T W J)) * max(1, chi2))" % s.name,
             "# made by %s; %s; status %d, %d evaluations" % (LAUE_COMMAND, PEERS, res.status, res.nfev),
             "chi2 %.8g" % chi2, "points %d" % n,
             "# the agreement of %s.int with the intensities of the solution: RF2 RF2w RF chi2 (N - %d)"
             % (s.name, p_phase),
             "solution-factors %.8g %.8g %.8g %.8g" % factors(model.observed(model.intensities(values(res.x))[5])),
             "# parameter: number name value sigma truth",
             "parameters %d" % m]
    for i, nm in enumerate(names):
        lines.append("%3d %-8s %.10g %.6g %.8g" % (i + 1, nm, res.x[i], sig[i], truth[nm]))
    write(os.path.join(out_dir, s.name + "_reference.txt"), "\n".join(lines) + "\n")
    print("%s: %d observations (%d spots) of %d unique reflections, chi2 %.4f"
          % (s.name, n, len(model.spots), len(set(model.spot_unique)), chi2))
    for i, nm in enumerate(names):
        print("  %-8s %12.6g +- %9.3g  truth %12.6g  (%.1f sigma)" % (nm, res.x[i], sig[i], truth[nm],
                                                                     (res.x[i] - truth[nm]) / sig[i]))


def laue_structures():
    """CaTiO3 of the single-crystal mode seen in white-beam exposures, d_min
    0.7 A, with the incident spectrum's three Chebyshev coefficients."""
    s = sx_structures()[0]
    s.name, s.title = "catio3_laue", "CaTiO3, simulated Laue neutron spots"
    s.truth = dict(s.truth, Ext=0.8, c1=0.9, c2=-0.35, c3=0.12)
    s.start = dict(s.start, Ext=0.3, c1=0.6, c2=-0.2, c3=0.12)
    s.refined = s.refined + ["c1", "c2"]
    s.seed = 20261228
    s.command = LAUE_COMMAND
    # The same crystal under a tabulated spectrum of five points, the first
    # height fixed (the scale takes the overall level).
    t = sx_structures()[0]
    t.name, t.title = "catio3_laue_table", "CaTiO3, simulated Laue neutron spots, tabulated spectrum"
    t.spectrum = "table"
    t.truth = dict(t.truth, Ext=0.8, Y1=1.0, Y2=1.8, Y3=1.5, Y4=0.9, Y5=0.4)
    t.start = dict(t.start, Ext=0.3, Y1=1.0, Y2=1.5, Y3=1.7, Y4=0.8, Y5=0.5)
    t.refined = t.refined + ["Y2", "Y3", "Y4", "Y5"]
    t.seed = 20261229
    t.command = LAUE_COMMAND
    return [s, t]


def laue_multi_structures():
    """The CaTiO3 crystal of the Laue mode and a rock-salt crystal recorded
    in the same exposures: one spot file whose last column names the phase."""
    s = laue_structures()[0]
    s.name, s.title = "catio3_nacl_laue", "CaTiO3 and NaCl, simulated Laue neutron spots of two phases"
    atoms = [("Na", "Na", "NA", 4), ("Cl", "Cl", "CL", 4)]
    truth = {"Scale": 12.0, "Ext": 0.0, "Na.x": 0.0, "Na.y": 0.0, "Na.z": 0.0, "Na.B": 0.9,
             "Cl.x": 0.5, "Cl.y": 0.5, "Cl.z": 0.5, "Cl.B": 1.1, "a": 5.6402}
    start = dict(truth, Scale=10.0, **{"Na.B": 1.2, "Cl.B": 0.8})
    t = Structure("nacl", "rock salt", "F m -3 m", "F m -3 m", 192, True, atoms, truth, start,
                  ["Scale", "Na.B", "Cl.B"], 0.7, 20261231, 0.0)
    return s, t


def make_laue_multi(out_dir):
    s, t = laue_multi_structures()
    flux_names = [n for n in s.refined if n in LAUE_FLUX]
    own = [n for n in s.refined if n not in LAUE_FLUX]
    names = own + [n + "#2" for n in t.refined] + flux_names  # the engine's numbering
    truth1, start1 = laue_rounded(s, s.truth), laue_rounded(s, s.start)

    def second(p1, q):
        p = sx_rounded(t, q)
        for n in LAUE_FLUX:
            p[n] = p1[n]
        return p

    truth2, start2 = second(truth1, t.truth), second(start1, t.start)
    models, kept = [], []
    for st, p in ((s, truth1), (t, truth2)):
        m = LaueModel(st)
        clean = m.observed(m.intensities(p)[5])
        sig = np.sqrt((0.03 * clean) ** 2 + 4.0)
        m.keep_groups(clean / sig > 5.0)
        models.append(m)
    # The observations of the two phases in file order: drawn in turn.
    rng = np.random.default_rng(s.seed + 7)
    order, left = [], [list(range(len(m.groups))) for m in models]
    while left[0] or left[1]:
        k = 0 if not left[1] else 1 if not left[0] else int(rng.random() < 0.3)
        order.append((k, left[k].pop(0)))
    clean = [models[k].observed(models[k].intensities((truth1, truth2)[k])[5]) for k in (0, 1)]
    sigma = [np.array([float("%.4f" % v) for v in np.sqrt((0.03 * c) ** 2 + 4.0)]) for c in clean]
    noise = np.random.default_rng(s.seed + 8).normal(0.0, 1.0, len(order))
    noisy = [np.zeros(len(c)) for c in clean]
    for (k, i), z in zip(order, noise):
        noisy[k][i] = float("%.4f" % (clean[k][i] + z * sigma[k][i]))
    clean_w = [np.array([float("%.4f" % v) for v in c]) for c in clean]

    def spot_text(values, what):
        head = ["%s: %s Laue spot intensities of two phases, neutron, lambda %.2f-%.2f; made by %s; %s; %s"
                % (s.title, what, LAUE_LMIN, LAUE_LMAX, LAUE_COMMAND + " (multiphase)", PEERS,
                   "normal seed %d" % (s.seed + 8) if what == "noisy" else "no noise"),
                "!   h   k   l          I      sigma  r3        d  r5      nu     lambda  r8  r9 phase"]
        rows = []
        for k, i in order:
            g = models[k].groups[i]
            for j in g:
                sp = models[k].spots[j]
                rows.append("%4d %4d %4d %12.4f %10.4f 0.0 %9.5f 0.0 %7.3f %9.5f 0.0 0.0 %4.1f"
                            % (sp[1][0], sp[1][1], sp[1][2], values[k][i] if j == g[-1] else -1.0,
                               sigma[k][i] if j == g[-1] else 1.0, sp[2], sp[4], sp[3], k + 1.0))
        return "\n".join(head + rows + ["   0    0    0"]) + "\n"

    def pcr_text(p1, p2):
        num = {n: i + 1 for i, n in enumerate(names)}
        lines = laue_pcr_text(s, p1, s.name + ".int").split("\n")
        lines[2] = "   1   0   2" + lines[2][12:]
        at = [i for i, l in enumerate(lines) if l.startswith("VARY flux_")][0]
        lines[at] += " multiphase"
        count = [i for i, l in enumerate(lines) if l.endswith("!Number of refined parameters")][0]
        lines[count] = "  %2d    !Number of refined parameters" % (len(names) - len(flux_names))
        # The second phase's block, its codes numbered after the first's.
        q = Structure(t.name, t.title, t.cctbx_symbol, t.engine_symbol, t.general_mult, t.cubic, t.atoms, {}, {},
                      ["-"] * len(own) + t.refined, t.x_range, t.seed, 0.0)
        block = sx_pcr_text(q, p2, t.name).split("\n")
        first = [i for i, l in enumerate(block) if l.startswith("!------")][0]
        return "\n".join([l for l in lines if l != ""] + block[first:])

    write(os.path.join(out_dir, s.name + ".pcr"), pcr_text(start1, start2))
    write(os.path.join(out_dir, s.name + "_truth.pcr"), pcr_text(truth1, truth2))
    write(os.path.join(out_dir, s.name + ".int"), spot_text(noisy, "noisy"))
    write(os.path.join(out_dir, s.name + "_clean.int"), spot_text(clean_w, "noise-free"))

    def where(n):
        return laue_where(n[:-2]).replace("phase-slot-", "phase2-slot-") if n.endswith("#2") else laue_where(n)

    truth_all = dict(truth1, **{n + "#2": truth2[n] for n in t.refined})
    start_all = dict(start1, **{n + "#2": start2[n] for n in t.refined})
    lines = ["# %s: the truth of the simulated Laue spots (the model of the Laue mode per phase)" % s.title,
             "# made by " + LAUE_COMMAND + " (multiphase); " + PEERS,
             "# parameter: number name truth start where (the second phase's names end in #2)",
             "parameters %d" % len(names)]
    for i, n in enumerate(names):
        lines.append("%3d %-8s %.8g %.8g %s" % (i + 1, n, truth_all[n], start_all[n], where(n)))
    for k, (m, p, ps) in enumerate(((models[0], truth1, start1), (models[1], truth2, start2))):
        suffix = "" if k == 0 else "2"
        f2, g, y, flux, eff, ical = m.intensities(p)
        # The spots of the phase in file order (the engine stores each phase's
        # spots in a block of their own).
        spots = [j for kk, i in order if kk == k for j in m.groups[i]]
        lines.append("# spot of phase %d (file order): h k l lambda F^2 G y flux eff I, at the truth" % (k + 1))
        lines.append("spots%s %d" % (suffix, len(spots)))
        lines += ["%4d %4d %4d %.5f %.8g %.8g %.8g %.8g %.8g %.8g" % (m.spots[j][1] + (m.spots[j][3], f2[j], g[j], y[j],
                                                                    flux[j], eff[j], ical[j])) for j in spots]
    write(os.path.join(out_dir, s.name + "_truth.txt"), "\n".join(lines) + "\n")

    def values(v):
        p1, q2 = dict(start1), dict(t.start)
        for n, x in zip(names, v):
            if n.endswith("#2"):
                q2[n[:-2]] = x
            else:
                p1[n] = x
        p2 = dict(start2)
        p2.update({n: q2[n] for n in t.refined})
        for n in LAUE_FLUX:
            p2[n] = p1[n]
        return p1, p2

    obs = np.concatenate(noisy)
    sig_all = np.concatenate(sigma)

    def calc(v):
        p1, p2 = values(v)
        return np.concatenate([models[0].observed(models[0].intensities(p1)[5]),
                               models[1].observed(models[1].intensities(p2)[5])])

    def residual(v):
        return (obs - calc(v)) / sig_all

    v0 = np.array([start_all[n] for n in names])
    res = scipy.optimize.least_squares(residual, v0, method="lm", xtol=1e-12, ftol=1e-12, gtol=1e-12)
    J = np.empty((len(obs), len(names)))
    for j in range(len(names)):
        h = 1e-6 * max(abs(res.x[j]), 1e-2)
        vp, vm = res.x.copy(), res.x.copy()
        vp[j] += h
        vm[j] -= h
        J[:, j] = (residual(vp) - residual(vm)) / (2.0 * h)
    n, m = len(obs), len(names)
    chi2 = float(np.sum(res.fun ** 2)) / (n - m)
    sig = np.sqrt(np.diag(np.linalg.inv(J.T @ J) * max(1.0, chi2)))
    ical = calc(res.x)
    split = len(noisy[0])
    lines = ["# %s: scipy.optimize.least_squares(method=\"lm\") of the simulator's model against %s.int"
             % (s.title, s.name),
             "# from the start of %s.pcr; sigma = sqrt(diag(inv(J^T W J)) * max(1, chi2))" % s.name,
             "# made by %s (multiphase); %s; status %d, %d evaluations" % (LAUE_COMMAND, PEERS, res.status, res.nfev),
             "chi2 %.8g" % chi2, "points %d" % n,
             "# observations of each phase; chi2 of each phase, sum w (Io - Ic)^2 / (N_phase - P_phase), at the solution",
             "phase-points %d %d" % (split, n - split)]
    for k, (a, b, p) in enumerate(((0, split, len(own)), (split, n, len(t.refined)))):
        d = obs[a:b] - ical[a:b]
        lines.append("phase-chi2 %d %.8g" % (k + 1, float(np.sum((d / sig_all[a:b]) ** 2)) / (b - a - p)))
    lines += ["# parameter: number name value sigma truth", "parameters %d" % m]
    for i, nm in enumerate(names):
        lines.append("%3d %-8s %.10g %.6g %.8g" % (i + 1, nm, res.x[i], sig[i], truth_all[nm]))
    write(os.path.join(out_dir, s.name + "_reference.txt"), "\n".join(lines) + "\n")
    print("%s: %d + %d observations, chi2 %.4f" % (s.name, split, n - split, chi2))
    for i, nm in enumerate(names):
        print("  %-8s %12.6g +- %9.3g  truth %12.6g  (%.1f sigma)" % (nm, res.x[i], sig[i], truth_all[nm],
                                                                     (res.x[i] - truth_all[nm]) / sig[i]))


THETA_COMMAND = "/usr/bin/python3 tools/engine/refine_sim/refine_sim.py theta apps/ctlcraft/tests/data"
# The background points of bisectix06's silicon export (2theta, counts).
THETA_BACKGROUND = ((28.44, 210.5), (47.30, 220.5), (56.12, 230.5), (58.86, 240.5), (69.13, 250.5),
                    (76.38, 260.5), (88.03, 270.5), (94.95, 280.5), (106.71, 290.5), (114.09, 300.5),
                    (116.65, 310.5), (127.55, 320.5), (136.90, 330.5), (140.39, 340.5), (158.64, 350.5))


class ThetaModel(XrayModel):
    """The X-ray model with the background of the export: the linear
    interpolation of its points (numpy.interp, flat beyond the end points)."""

    def background(self, p):
        return np.interp(self.x, [b[0] for b in THETA_BACKGROUND], [b[1] for b in THETA_BACKGROUND])


def make_theta(out_dir):
    """Silicon in Cu K-alpha X-rays over the range and step of bisectix06's
    silicon export (15.42 to 171.66 degrees, step 0.02), for the export's
    profile-matching job: the doublet with the ratio 0.5, no monochromator
    (Cthm 0, as the export), a window of 7 FWHM (the export's Wdt), the
    pseudo-Voigt of the export's shape (Eta0 0.25), the zero, U, V, W and
    the cell a off the export's start. One file, <name>.dat, in the free
    layout of equal steps (a range line, then the counts, ten to a line)
    after comment lines."""
    global WDT
    WDT = 7.0
    truth = {"Zero": 0.03, "Scale": 0.003, "Eta0": 0.25, "X": 0.0, "U": 0.010, "V": -0.015, "W": 0.030,
             "a": 5.4311, "Si.x": 0.125, "Si.y": 0.125, "Si.z": 0.125, "Si.B": 0.5}
    si = Structure("silicon_theta_1", "Silicon, simulated Cu K-alpha1/K-alpha2 X-ray pattern", "F d -3 m :2",
                   "F d -3 m", 192, True, [("Si", "Si", "SI", 8)], truth, truth, [], (15.42, 0.02, 171.66),
                   20270101, 0.0)
    si.xray, si.cthm, si.command = True, 0.0, THETA_COMMAND
    model = ThetaModel(si)
    check_edges(model, truth)
    counts = np.random.default_rng(si.seed).poisson(model.pattern(truth))
    first, step, last = si.x_range
    head = ["! %s: noisy, X-ray, lambda %.5f and %.5f, ratio %.2f, Cthm 0" % ((si.title,) + XRAY_LAMBDA + (XRAY_RATIO,)),
            "! made by " + THETA_COMMAND,
            "! " + PEERS,
            "! pseudo-Voigt, Caglioti widths, window %.1f FWHM, background the export's points" % WDT,
            "! truth: " + ", ".join("%s %g" % (k, truth[k]) for k in ("Zero", "Scale", "Eta0", "U", "V", "W", "a", "Si.B")),
            "! Poisson seed %d" % si.seed,
            "%.4f %.4f %.4f" % (first, step, last)]
    rows = [" ".join("%d" % c for c in counts[i:i + 10]) for i in range(0, len(counts), 10)]
    write(os.path.join(out_dir, si.name + ".dat"), "\n".join(head + rows) + "\n")
    print("%s: %d points, largest count %d" % (si.name, len(counts), int(counts.max())))


def main():
    check_lengths()
    if len(sys.argv) > 1 and sys.argv[1] == "modes":
        out_dir = sys.argv[2] if len(sys.argv) > 2 else "engine/tests/data/refine"
        os.makedirs(out_dir, exist_ok=True)
        for s in mode_structures():
            make(s, out_dir)
        return
    if len(sys.argv) > 1 and sys.argv[1] == "molecule":
        out_dir = sys.argv[2] if len(sys.argv) > 2 else "engine/tests/data/refine"
        os.makedirs(out_dir, exist_ok=True)
        make_molecule(out_dir)
        return
    if len(sys.argv) > 1 and sys.argv[1] == "sx":
        out_dir = sys.argv[2] if len(sys.argv) > 2 else "engine/tests/data/refine"
        os.makedirs(out_dir, exist_ok=True)
        for s in sx_structures():
            make_sx(s, out_dir)
        return
    if len(sys.argv) > 1 and sys.argv[1] == "anneal_ring":
        out_dir = sys.argv[2] if len(sys.argv) > 2 else "engine/tests/data/refine"
        os.makedirs(out_dir, exist_ok=True)
        make_anneal_ring(out_dir)
        return
    if len(sys.argv) > 1 and sys.argv[1] == "laue":
        out_dir = sys.argv[2] if len(sys.argv) > 2 else "engine/tests/data/refine"
        os.makedirs(out_dir, exist_ok=True)
        for s in laue_structures():
            make_laue(s, out_dir)
        make_laue_multi(out_dir)
        return
    if len(sys.argv) > 1 and sys.argv[1] == "tch":
        out_dir = sys.argv[2] if len(sys.argv) > 2 else "engine/tests/data/refine"
        os.makedirs(out_dir, exist_ok=True)
        for s in tch_structures():
            make(s, out_dir)
        return
    if len(sys.argv) > 1 and sys.argv[1] == "xray":
        out_dir = sys.argv[2] if len(sys.argv) > 2 else "engine/tests/data/refine"
        os.makedirs(out_dir, exist_ok=True)
        for s in xray_structures():
            make(s, out_dir)
        return
    if len(sys.argv) > 1 and sys.argv[1] == "theta":
        out_dir = sys.argv[2] if len(sys.argv) > 2 else "apps/ctlcraft/tests/data"
        os.makedirs(out_dir, exist_ok=True)
        make_theta(out_dir)
        return
    if len(sys.argv) > 1 and sys.argv[1] == "series":
        out_dir = sys.argv[2] if len(sys.argv) > 2 else "engine/tests/data/refine"
        os.makedirs(out_dir, exist_ok=True)
        make_series(out_dir)
        return
    args = [a for a in sys.argv[1:] if a != "--tof"]
    out_dir = args[0] if args else "engine/tests/data/refine"
    os.makedirs(out_dir, exist_ok=True)
    if "--tof" in sys.argv[1:]:
        for s in tof_structures():
            make_tof(s, out_dir)
        return
    for s in structures():
        make(s, out_dir)


if __name__ == "__main__":
    main()
