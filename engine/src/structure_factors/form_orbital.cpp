// SPDX-License-Identifier: GPL-3.0-or-later
// Magnetic form factors of atoms whose magnetisation sits in one p, d or f
// orbital ("DIPO", "QUAD", "HXAP"), in an sp hybrid ("DISP"), is given by
// multipoles of the density ("MULT"), or by weights of the radial integrals
// of the species ("MPOL").
//
// The orbital density |phi|^2 = sum a_i a_j cos(Phi_j - Phi_i) y_i y_j is
// expanded in real harmonics y_LM; the products of three harmonics
// (integrals over the sphere) are made once by a Gauss-Legendre product
// quadrature that is exact for these degrees, with the harmonics of
// Spherical_Harmonic_Vector on both sides, so that their sign conventions
// cancel.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "kestrel/core/harmonics.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/structure_factors/form_factors.hpp"
#include "kestrel/engine/structure_factors/species.hpp"

namespace kestrel::engine {

namespace {

// Evaluates magnetic form factors of single atoms with their derivatives. Magnetic_Form_Factor and
// Orbital_Form_Factor go through dispatch to the routine of the atom's kind and scale its result
// by Bohr_Magneton_Amplitude; Mpol_Form_Factor stands apart and scales for itself. DIPO, QUAD and
// HXAP share pure_orbital, which joins radial integrals, angular integrals from the cached gaunt
// tables and harmonics of the direction v; Disp_Form_Factor adds an s function, and
// Mult_Form_Factor sums multipoles directly. The orbital routines also write reduced phases back
// into the atom, so they change the job even when only a value is asked for.
constexpr double Four_Pi = 12.566370614359172;
// The constant harmonic of order 0. Four_Pi * Y00 * Y00 is 1, so the spherical part of a
// normalised density contributes just its <j_0>.
constexpr double Y00 = 0.2820948;
constexpr double Deg = 0.01745329;
constexpr double Bohr_Radius = 0.52917725;

// One real harmonic: m is never negative, and p = 1 or -1 tells the two harmonics of the same m
// apart; m = 0 has only p = 1.
struct Harm {
    int l, m, p;
};

// The harmonics of an orbital of order l in the order of its amplitudes:
// (l, l, +), (l, l, -), (l, l - 1, +), ..., (l, 0, +).
std::vector<Harm> orbital_harmonics(int l) {
    std::vector<Harm> h;
    // For l = 1 this gives (1,1,+), (1,1,-), (1,0,+). The amplitude parameters and the first index
    // pair of the Gaunt table follow this order, so it can't be changed here alone.
    for (int m = l; m >= 0; --m) {
        h.push_back({l, m, 1});
        if (m > 0) h.push_back({l, m, -1});
    }
    return h;
}

// The harmonics of the even orders 0..2l of the density.
std::vector<Harm> density_harmonics(int l) {
    std::vector<Harm> h;
    // A product of two harmonics of order l has even parity and no order above 2l, so the odd
    // orders would only add zeros. The list has 6 entries for l = 1, 15 for l = 2 and 28 for l =
    // 3.
    for (int L = 0; L <= 2 * l; L += 2)
        for (int m = 0; m <= L; ++m) {
            h.push_back({L, m, 1});
            if (m > 0) h.push_back({L, m, -1});
        }
    return h;
}

// Gauss-Legendre nodes and weights on [-1, 1].
void gauss_legendre(int n, std::vector<double>& x, std::vector<double>& w) {
    x.assign(static_cast<std::size_t>(n), 0.0);
    w.assign(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        // The cosine is a starting guess close to the i-th root of the Legendre polynomial P_n,
        // near enough for Newton's method to settle on that root and not on a neighbour.
        double z = std::cos(3.141592653589793 * (i + 0.75) / (n + 0.5)), dp = 0.0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1.0, p1 = z;
            for (int k = 2; k <= n; ++k) {
                // The recurrence k P_k = (2k - 1) z P_(k-1) - (k - 1) P_(k-2); after the loop p1
                // is P_n and p0 is P_(n-1), which the derivative below needs.
                const double p2 = ((2.0 * k - 1.0) * z * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            // The roots lie strictly inside (-1, 1), so the divisor does not vanish.
            dp = n * (z * p1 - p0) / (z * z - 1.0);
            const double dz = p1 / dp;
            z -= dz;
            if (std::abs(dz) < 1e-15) break;
        }
        x[static_cast<std::size_t>(i)] = z;
        w[static_cast<std::size_t>(i)] = 2.0 / ((1.0 - z * z) * dp * dp);
    }
}

// G[i][j][k] = integral of y_i y_j y_k over the sphere, i, j harmonics of the
// orbital of order l, k of its density.
struct Gaunt_Table {
    std::vector<Harm> orb, den;
    std::vector<double> g;
    // Flat storage with the density index running fastest; the filling loop in gaunt must use the
    // same formula.
    double at(std::size_t i, std::size_t j, std::size_t k) const { return g[(i * orb.size() + j) * den.size() + k]; }
};

// l must be 0 to 3, the size of the two static arrays. Each table is made at its first use, by one
// thread while others wait, and is only read afterwards.
const Gaunt_Table& gaunt(int l) {
    static Gaunt_Table tables[4];
    static std::once_flag once[4];
    std::call_once(once[l], [l] {
        Gaunt_Table& t = tables[l];
        t.orb = orbital_harmonics(l);
        t.den = density_harmonics(l);
        t.g.assign(t.orb.size() * t.orb.size() * t.den.size(), 0.0);
        std::vector<double> x, w;
        // The highest degree met is 3 + 3 + 6 = 12 for l = 3. A rule of 24 nodes is exact to
        // degree 47, and 48 equal steps in phi integrate every frequency below 48, so there is
        // ample room.
        gauss_legendre(24, x, w);
        const int nphi = 48;
        for (std::size_t a = 0; a < x.size(); ++a)
            for (int b = 0; b < nphi; ++b) {
                const double phi = 2.0 * 3.141592653589793 * (b + 0.5) / nphi, st = std::sqrt(1.0 - x[a] * x[a]);
                const std::array<float, 3> u{static_cast<float>(st * std::cos(phi)),
                                             static_cast<float>(st * std::sin(phi)), static_cast<float>(x[a])};
                // The weights of x sum to 2 and the steps in phi to 2 pi, so the whole set sums to
                // 4 pi, the area of the unit sphere.
                const double wt = w[a] * 2.0 * 3.141592653589793 / nphi;
                std::vector<double> yo(t.orb.size()), yd(t.den.size());
                for (std::size_t i = 0; i < t.orb.size(); ++i)
                    yo[i] = core::Spherical_Harmonic_Vector(t.orb[i].l, t.orb[i].m, t.orb[i].p, u);
                for (std::size_t k = 0; k < t.den.size(); ++k)
                    yd[k] = core::Spherical_Harmonic_Vector(t.den[k].l, t.den[k].m, t.den[k].p, u);
                for (std::size_t i = 0; i < t.orb.size(); ++i)
                    for (std::size_t j = 0; j < t.orb.size(); ++j)
                        for (std::size_t k = 0; k < t.den.size(); ++k)
                            t.g[(i * t.orb.size() + j) * t.den.size() + k] += wt * yo[i] * yo[j] * yd[k];
            }
    });
    return tables[l];
}

// Takes a one-based atom number and does not check it. The reference is writable because the
// orbital routines store reduced phases through it.
Atom_Entry& atom_of(Engine_Job& job, int a) { return job.state.r.atoms[static_cast<std::size_t>(a - 1)]; }

int phase_of_atom(const Engine_State& st, int a) {
    int first = 0;
    for (int p = 1; p <= NPHT; ++p) {
        // Atoms are numbered through all phases in turn. With 3 atoms in the first phase and 5 in
        // the second, atom 4 passes the first limit 3 and is met by the second, 8, so the phase is
        // 2. A number beyond the last phase gives 0.
        first += std::max(0, st.r.phase[static_cast<std::size_t>(p - 1)].Nat);
        if (a <= first) return p;
    }
    return 0;
}

// The zero-norm report, once per phase and run (it is met at every
// reflection and operator).
void report_zero_norm(Engine_Job& job, int a) {
    const int p = phase_of_atom(job.state, a);
    if (p >= 1) {
        // An atom that belongs to no phase has no flag, so its message is shown on each call.
        bool& shown = job.form_reports.Zero_Norm_Shown[static_cast<std::size_t>(p - 1)];
        if (shown) return;
        shown = true;
    }
    Error_Message_Box(Zero_Norm_Message, "Error Message");
}

const Magnetic_FF_Record* record_of(const Engine_Job& job, const Atom_Entry& at) {
    const auto& t = job.state.r.atom_tables.Magnetic_FF;
    // Spc is a one-based index into the records; the smaller of Count and the table size bounds
    // it. Callers must handle the null result, and take it as exponents of zero.
    if (at.Spc < 1 || at.Spc > std::min(t.Count, N_MAGNETIC_FF)) return nullptr;
    return &t.Records[static_cast<std::size_t>(at.Spc - 1)];
}

// Parameter numbers are one-based here and in set; a null array and numbers beyond NAT_P are
// passed over, so callers need not test for them.
void clear_range(Atom_Derivs* d, int first, int count) {
    if (!d) return;
    for (int c = first; c < first + count && c <= NAT_P; ++c) (*d)[static_cast<std::size_t>(c - 1)] = 0.0f;
}
void set(Atom_Derivs* d, int c, double v) {
    if (d && c >= 1 && c <= NAT_P) (*d)[static_cast<std::size_t>(c - 1)] = static_cast<float>(v);
}

// The expansion E(s2) = A e^(-a s2) + B e^(-b s2) + C e^(-c s2) + D of the
// seven coefficients at c.
double expansion(const float* c, double s2) {
    return c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) + c[6];
}

// <j_0>, <j_2>, <j_4>, <j_6> of the magnetic species slot of the pattern
// (zero for a slot outside the table).
void tabulated_integrals(const Engine_State& st, int pattern, int slot, double s2, double* J) {
    for (int i = 0; i < 4; ++i) J[i] = 0.0;
    if (pattern < 1 || pattern > NPATT || slot < 1 || slot > N_SPE) return;
    const auto& c = st.r.species[static_cast<std::size_t>(pattern - 1)].Slot[static_cast<std::size_t>(slot - 1)].Coeff;
    // Each integral has seven coefficients in a row, so <j_2> starts at index 7 and <j_6> at 21.
    // The orders above 0 carry a factor s2, which makes them vanish in the forward direction; at
    // s2 = 0 only J[0] can differ from zero.
    for (int i = 0; i < 4; ++i) J[i] = expansion(&c[static_cast<std::size_t>(7 * i)], s2) * (i > 0 ? s2 : 1.0);
}

// The p, d or f orbital of order l (DIPO, QUAD, HXAP).
void pure_orbital(Engine_Job& job, int l, int Pattern, int a, float S2, const std::array<float, 3>& v, float& Fr,
                  float& Fi, Atom_Derivs* dre, Atom_Derivs* dim) {
    Atom_Entry& at = atom_of(job, a);
    auto& x = at.Atom_Value;
    // The parameters from 19 on are the occupancy, 2l + 1 amplitudes, 2l phases and the effective
    // charge, 4l + 3 in all. For l = 1 they run from 19 to 25, and the charge is x[24].
    const int nh = 2 * l + 1, count = 4 * l + 3;
    const double Q = Four_Pi * std::sqrt(double(S2));
    // Parameter (1-based) of amplitude i and of its phase (0 for the first).
    auto amp_param = [](int i) { return i == 0 ? 20 : 21 + 2 * (i - 1); };
    // Amplitude and phase alternate after the first amplitude: i = 1 uses 21 and 22, i = 2 uses 23
    // and 24. The first amplitude is the phase reference and has none of its own.
    auto phase_param = [](int i) { return i == 0 ? 0 : 22 + 2 * (i - 1); };
    std::vector<double> A(static_cast<std::size_t>(nh)), P(static_cast<std::size_t>(nh), 0.0);
    for (int i = 0; i < nh; ++i) {
        A[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(amp_param(i) - 1)];
        if (i > 0) {
            float& ph = x[static_cast<std::size_t>(phase_param(i) - 1)];
            // The reduced phase is stored in the atom itself. fmod keeps the sign, so 725 becomes
            // 5 and -370 becomes -10 degrees.
            ph = std::fmod(ph, 360.0f);
            P[static_cast<std::size_t>(i)] = ph * Deg;
        }
    }
    Fr = Fi = 0.0f;
    double norm = 0.0;
    for (double ai : A) norm += ai * ai;
    norm = std::sqrt(norm);
    // Only the ratios of the amplitudes matter, as they are divided by their norm. With all of
    // them near zero there is no orbital to normalise, so the value and all derivatives are
    // returned as zero.
    if (norm <= 1e-5) {
        report_zero_norm(job, a);
        if (dre) dre->fill(0.0f);
        if (dim) dim->fill(0.0f);
        return;
    }
    std::vector<double> an(A);
    for (double& ai : an) ai /= norm;
    // Radial integrals by model.
    double J[4] = {0, 0, 0, 0}, dJ[4] = {0, 0, 0, 0};
    const Magnetic_FF_Record* rec = record_of(job, at);
    const int model = rec ? rec->Exponents[1] : 0;
    const double zeff = x[static_cast<std::size_t>(count + 17)];
    // A hydrogen-like function needs a principal number above l, so the values 0 to l are free to
    // mean the species table. For l = 2, model 3 is hydrogen-like, 1 reads the table and -2 is a
    // Slater function of exponent 2. The table does not depend on zeff, so dJ stays zero there.
    if (model >= 0 && model <= l) {
        tabulated_integrals(job.state, Pattern, -Species_Index(at, Pattern, 1), S2, J);
    } else if (model > l) {
        Hydrogen_Radial_Function(model, l, 2 * l, zeff, Q, std::span<double>(J, 4), std::span<double>(dJ, 4));
    } else {
        Slater_Radial_Integrals(-model, 2 * l, zeff, Q, std::span<double>(J, 4), std::span<double>(dJ, 4));
    }
    const Gaunt_Table& G = gaunt(l);
    const std::size_t nd = G.den.size();
    std::vector<double> yd(nd), C(nd, 0.0), T(nd);
    for (std::size_t k = 0; k < nd; ++k) {
        const Harm& h = G.den[k];
        yd[k] = h.l == 0 ? Y00 : core::Spherical_Harmonic_Vector(h.l, h.m, h.p, v);
        // 4 pi i^L <j_L>: the real orders alternate in sign.
        T[k] = Four_Pi * ((h.l / 2) % 2 == 0 ? 1.0 : -1.0) * J[h.l / 2];
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(nh); ++i)
        for (std::size_t j = 0; j < static_cast<std::size_t>(nh); ++j) {
            // Only the cosine is needed: G is symmetric in i and j, so the imaginary parts of the
            // pairs (i, j) and (j, i) cancel. That also makes the whole form factor real, with Fi
            // left at zero.
            const double cs = an[i] * an[j] * std::cos(P[j] - P[i]);
            for (std::size_t k = 0; k < nd; ++k) C[k] += cs * G.at(i, j, k);
        }
    double f1 = 0.0;  // the form factor at unit occupancy
    for (std::size_t k = 0; k < nd; ++k) f1 += T[k] * C[k] * yd[k];
    const double occ = x[18];
    Fr = static_cast<float>(occ * f1);
    clear_range(dim, 19, count);
    if (!dre) return;
    clear_range(dre, 19, count);
    set(dre, 19, f1);
    std::vector<double> d_an(static_cast<std::size_t>(nh), 0.0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(nh); ++i) {
        double dphase = 0.0;
        for (std::size_t j = 0; j < static_cast<std::size_t>(nh); ++j)
            for (std::size_t k = 0; k < nd; ++k) {
                const double t = T[k] * yd[k] * G.at(i, j, k);
                // Every pair occurs twice in the double sum, as (i, j) and (j, i), hence the
                // factor 2 in both derivatives.
                d_an[i] += 2.0 * an[j] * std::cos(P[j] - P[i]) * t;
                dphase += 2.0 * an[i] * an[j] * std::sin(P[j] - P[i]) * t;
            }
        // The phases are parameters in degrees while P is in radians, so Deg enters the derivative
        // once more.
        if (i > 0) set(dre, phase_param(static_cast<int>(i)), occ * dphase * Deg);
    }
    // Changing one amplitude changes the norm and so all normalised ones: d an_j / dA_i =
    // (delta_ij - an_i an_j) / norm. For amplitudes 3, 4, 0 the norm is 5, and the first amplitude
    // acts on itself with (1 - 0.36)/5 = 0.128 and on the second with -0.48/5 = -0.096.
    for (int i = 0; i < nh; ++i) {
        double d = 0.0;
        for (int j = 0; j < nh; ++j)
            d += d_an[static_cast<std::size_t>(j)] *
                 ((i == j ? 1.0 : 0.0) - an[static_cast<std::size_t>(i)] * an[static_cast<std::size_t>(j)]) / norm;
        set(dre, amp_param(i), occ * d);
    }
    double dz = 0.0;
    // Only the radial integrals depend on the effective charge, so the angular coefficients C are
    // reused with dJ in place of J.
    for (std::size_t k = 0; k < nd; ++k)
        dz += Four_Pi * ((G.den[k].l / 2) % 2 == 0 ? 1.0 : -1.0) * dJ[G.den[k].l / 2] * C[k] * yd[k];
    set(dre, count + 18, occ * dz);
}

// The normalised hydrogen-like R_nl as sum over j of coef[j] r^(l + j)
// e^(-w r / 2) (w = 2 Zeff / (n a0)).
std::vector<double> hydrogen_coefficients(int n, int l, double w) {
    auto fact = [](int k) {
        double f = 1.0;
        for (int i = 2; i <= k; ++i) f *= i;
        return f;
    };
    // The degree of the Laguerre polynomial; n must exceed l. For n = 2 and l = 0 the two
    // coefficients are 2 N and -N w, which is 2 N (1 - w r / 2), with the node of the 2s function
    // at r = 2/w.
    const int k = n - l - 1;
    const double N = std::sqrt(std::pow(w, 3) * fact(n - l - 1) / (2.0 * n * fact(n + l)));
    std::vector<double> c(static_cast<std::size_t>(k + 1));
    for (int j = 0; j <= k; ++j)
        c[static_cast<std::size_t>(j)] = N * ((j % 2) ? -1.0 : 1.0) * fact(n + l) /
                                         (fact(k - j) * fact(2 * l + 1 + j) * fact(j)) * std::pow(w, l + j);
    return c;
}

}  // namespace

// The three wrappers differ only in the order l = 1, 2, 3, which fixes how many parameters are
// read. The result lacks the factor Bohr_Magneton_Amplitude, which the callers in this file apply.
// A null dre skips the derivative work.
void Dipo_Form_Factor(Engine_Job& job, int Pattern, int Atom, float S2, const std::array<float, 3>& v, float& Fr,
                      float& Fi, Atom_Derivs* dre, Atom_Derivs* dim) {
    pure_orbital(job, 1, Pattern, Atom, S2, v, Fr, Fi, dre, dim);
}
void Quad_Form_Factor(Engine_Job& job, int Pattern, int Atom, float S2, const std::array<float, 3>& v, float& Fr,
                      float& Fi, Atom_Derivs* dre, Atom_Derivs* dim) {
    pure_orbital(job, 2, Pattern, Atom, S2, v, Fr, Fi, dre, dim);
}
void Hxap_Form_Factor(Engine_Job& job, int Pattern, int Atom, float S2, const std::array<float, 3>& v, float& Fr,
                      float& Fi, Atom_Derivs* dre, Atom_Derivs* dim) {
    pure_orbital(job, 3, Pattern, Atom, S2, v, Fr, Fi, dre, dim);
}

// Parameter 19 is the occupancy, 20 to 26 the amplitudes and phases, 27 and 28 the effective
// charges of the p and the s function. The densities of the two functions give the real part and
// their overlap the imaginary part, since a product of orders 0 and 1 has odd parity.
void Disp_Form_Factor(Engine_Job& job, int Atom, float S2, const std::array<float, 3>& v, float& Fr, float& Fi,
                      Atom_Derivs* dre, Atom_Derivs* dim) {
    Atom_Entry& at = atom_of(job, Atom);
    auto& x = at.Atom_Value;
    const double Q = Four_Pi * std::sqrt(double(S2));
    // Amplitudes A(11+), A(11-), A(10+), A(00+) at parameters 20, 21, 23, 25;
    // phases Phi(11-), Phi(10+), Phi(00+) at 22, 24, 26.
    const int amp_param[4] = {20, 21, 23, 25}, phase_param[4] = {0, 22, 24, 26};
    double A[4], P[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        A[i] = x[static_cast<std::size_t>(amp_param[i] - 1)];
        if (i > 0) {
            float& ph = x[static_cast<std::size_t>(phase_param[i] - 1)];
            ph = std::fmod(ph, 360.0f);
            P[i] = ph * Deg;
        }
    }
    Fr = Fi = 0.0f;
    // The s and the p amplitudes share one norm, so raising one lowers the share of the others.
    const double norm = std::sqrt(A[0] * A[0] + A[1] * A[1] + A[2] * A[2] + A[3] * A[3]);
    if (norm <= 1e-5) {
        report_zero_norm(job, Atom);
        if (dre) dre->fill(0.0f);
        if (dim) dim->fill(0.0f);
        return;
    }
    double an[4];
    for (int i = 0; i < 4; ++i) an[i] = A[i] / norm;
    const Magnetic_FF_Record* rec = record_of(job, at);
    // The first two exponents are the numbers of the p and the s function, taken without sign; the
    // sign of the third picks hydrogen-like or Slater functions for both.
    const int np = rec ? std::abs(rec->Exponents[0]) : 0, ns = rec ? std::abs(rec->Exponents[1]) : 0;
    const int model = rec ? rec->Exponents[2] : 0;
    const double zp = x[26], zs = x[27];
    double Jp[2] = {0, 0}, dJp[2] = {0, 0}, Js[1] = {0}, dJs[1] = {0};
    double J1 = 0.0, dJ1p = 0.0, dJ1s = 0.0;
    if (model >= 0) {
        Hydrogen_Radial_Function(np, 1, 2, zp, Q, std::span<double>(Jp, 2), std::span<double>(dJp, 2));
        Hydrogen_Radial_Function(ns, 0, 0, zs, Q, std::span<double>(Js, 1), std::span<double>(dJs, 1));
        // The s-p overlap, both functions with the principal number ns.
        if (ns < 2) {
            Stop_Warning_Box(" Invalid n in hydrogen-like radial function ", 1);
            return;
        }
        const double wp = 2.0 * zp / (ns * Bohr_Radius), ws = 2.0 * zs / (ns * Bohr_Radius);
        // Written as a negated comparison so that a NaN charge is caught too.
        if (!(wp > 0.0) || !(ws > 0.0)) {
            Stop_Warning_Box("Zeff smaller or equal zero in hydrogen-like radial function", 1);
            return;
        }
        const std::vector<double> cs = hydrogen_coefficients(ns, 0, ws), cp = hydrogen_coefficients(ns, 1, wp);
        // The product of the two exponentials e^(-ws r/2) and e^(-wp r/2) decays with half the
        // sum.
        const double zeta = 0.5 * (ws + wp);
        double dwp = 0.0, dws = 0.0;
        for (std::size_t j = 0; j < cs.size(); ++j)
            for (std::size_t k = 0; k < cp.size(); ++k) {
                // r^(j + 1 + k) times r^2: the integral's power index m = j + k + 1.
                const int m = static_cast<int>(j + k) + 1;
                const double c = cs[j] * cp[k];
                const double s0 = core::Slater_Bessel_Integral_D(m, 1, zeta, Q);
                // Differentiating the exponential brings down a factor -r/2, which raises the
                // power in the integral by one.
                const double s1 = core::Slater_Bessel_Integral_D(m + 1, 1, zeta, Q);
                J1 += c * s0;
                // Each coefficient holds w^(3/2 + power): d/dw of c r^m e^(-w r/2).
                dwp += c * ((2.5 + double(k)) / wp * s0 - 0.5 * s1);
                dws += c * ((1.5 + double(j)) / ws * s0 - 0.5 * s1);
            }
        // Turns the derivative by w into one by the charge, as w = 2 Z / (ns a0).
        dJ1p = dwp * 2.0 / (ns * Bohr_Radius);
        dJ1s = dws * 2.0 / (ns * Bohr_Radius);
    } else {
        Slater_Radial_Integrals(np, 2, zp, Q, std::span<double>(Jp, 2), std::span<double>(dJp, 2));
        Slater_Radial_Integrals(ns, 0, zs, Q, std::span<double>(Js, 1), std::span<double>(dJs, 1));
        auto fact = [](int k) {
            double f = 1.0;
            for (int i = 2; i <= k; ++i) f *= i;
            return f;
        };
        // Norm of the square of r^n e^(-z r): the integral of r^(2n + 2) e^(-2 z r) is (2n + 2)! /
        // (2z)^(2n + 3). The overlap holds each function once, hence the square root of the
        // product.
        const double Np = std::pow(2.0 * zp, 2 * np + 3) / fact(2 * np + 2);
        const double Ns = std::pow(2.0 * zs, 2 * ns + 3) / fact(2 * ns + 2);
        const double root = std::sqrt(Ns * Np);
        J1 = root * core::Slater_Bessel_Integral_D(ns + np, 1, zs + zp, Q);
        const double s1 = root * core::Slater_Bessel_Integral_D(ns + np + 1, 1, zs + zp, Q);
        // The first term comes from the norm, the second from the exponential. The test avoids
        // dividing by a vanishing charge; the derivative is then left at 0.
        if (zp > 0.0001) dJ1p = J1 * (2 * np + 3) / (2.0 * zp) - s1;
        if (zs > 0.0001) dJ1s = J1 * (2 * ns + 3) / (2.0 * zs) - s1;
    }
    // The p part as for DIPO, with the amplitudes of the joint norm.
    const Gaunt_Table& G = gaunt(1);
    const std::size_t nd = G.den.size();
    std::vector<double> yd(nd), C(nd, 0.0);
    for (std::size_t k = 0; k < nd; ++k) {
        const Harm& h = G.den[k];
        yd[k] = h.l == 0 ? Y00 : core::Spherical_Harmonic_Vector(h.l, h.m, h.p, v);
    }
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < nd; ++k) C[k] += an[i] * an[j] * std::cos(P[j] - P[i]) * G.at(i, j, k);
    double S2sum = 0.0;
    for (std::size_t k = 0; k < nd; ++k)
        if (G.den[k].l == 2) S2sum += C[k] * yd[k];
    // Order 0 is left out of the sum above because it needs no table: its Gaunt integral is Y00
    // for i = j and zero otherwise, so it reduces to ap2 * Y00 in C.
    const double occ = x[18];
    const double ap2 = an[0] * an[0] + an[1] * an[1] + an[2] * an[2];
    // The minus sign of the order 2 term is i^2. In the forward direction, with <j_0> = 1 and
    // <j_2> = 0, the bracket gives ap2 + an[3]^2 = 1, so Fr equals the occupancy.
    const double fre1 = Four_Pi * (Y00 * Y00 * (ap2 * Jp[0] + an[3] * an[3] * Js[0]) - Jp[1] * S2sum);
    const double y1[3] = {core::Spherical_Harmonic_Vector(1, 1, 1, v), core::Spherical_Harmonic_Vector(1, 1, -1, v),
                          core::Spherical_Harmonic_Vector(1, 0, 1, v)};
    // Y00 of the s function, doubled because the cross term appears as s-p and as p-s.
    constexpr double Two_Y00 = 0.5641896;
    double sum1 = 0.0;
    // Only phase differences to the s function enter, so a phase common to all four amplitudes
    // changes nothing. The order of y1 must match that of the first three amplitudes.
    for (int i = 0; i < 3; ++i) sum1 += an[i] * std::cos(P[i] - P[3]) * y1[i];
    const double fim1 = Four_Pi * J1 * Two_Y00 * an[3] * sum1;
    Fr = static_cast<float>(occ * fre1);
    Fi = static_cast<float>(occ * fim1);
    if (!dre) return;
    clear_range(dre, 19, 10);
    clear_range(dim, 19, 10);
    set(dre, 19, fre1);
    set(dim, 19, fim1);
    // By the normalised amplitudes and the phases.
    double dre_an[4] = {0, 0, 0, 0}, dim_an[4] = {0, 0, 0, 0}, dre_ph[4] = {0, 0, 0, 0}, dim_ph[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        dre_an[i] = Four_Pi * 2.0 * Y00 * Y00 * an[i] * Jp[0];
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < nd; ++k) {
                // The order 0 part is already in dre_an through Jp[0]; counting it here would add
                // it twice.
                if (G.den[k].l != 2) continue;
                const double t = -Four_Pi * Jp[1] * yd[k] * G.at(i, j, k);
                dre_an[i] += 2.0 * an[j] * std::cos(P[j] - P[i]) * t;
                dre_ph[i] += 2.0 * an[i] * an[j] * std::sin(P[j] - P[i]) * t;
            }
        dim_an[i] = Four_Pi * J1 * Two_Y00 * an[3] * std::cos(P[i] - P[3]) * y1[i];
        dim_ph[i] = -Four_Pi * J1 * Two_Y00 * an[3] * an[i] * std::sin(P[i] - P[3]) * y1[i];
        // Because only differences of phases matter, the four phase derivatives sum to zero and
        // the one of the s function is minus the sum of the others. The real part does not contain
        // that phase at all, so dre_ph[3] stays zero.
        dim_ph[3] -= dim_ph[i];
    }
    dre_an[3] = Four_Pi * 2.0 * Y00 * Y00 * an[3] * Js[0];
    dim_an[3] = Four_Pi * J1 * Two_Y00 * sum1;
    for (int i = 0; i < 4; ++i) {
        double dr = 0.0, di = 0.0;
        for (int j = 0; j < 4; ++j) {
            // The same rule for the shared norm as in pure_orbital, here over all four amplitudes,
            // so the p parameters also get a share of the s derivative and the reverse.
            const double jac = ((i == j ? 1.0 : 0.0) - an[i] * an[j]) / norm;
            dr += dre_an[j] * jac;
            di += dim_an[j] * jac;
        }
        set(dre, amp_param[i], occ * dr);
        set(dim, amp_param[i], occ * di);
        if (i > 0) {
            set(dre, phase_param[i], occ * dre_ph[i] * Deg);
            set(dim, phase_param[i], occ * dim_ph[i] * Deg);
        }
    }
    set(dre, 27, occ * Four_Pi * (Y00 * Y00 * ap2 * dJp[0] - dJp[1] * S2sum));
    set(dre, 28, occ * Four_Pi * Y00 * Y00 * an[3] * an[3] * dJs[0]);
    set(dim, 27, occ * Four_Pi * dJ1p * Two_Y00 * an[3] * sum1);
    set(dim, 28, occ * Four_Pi * dJ1s * Two_Y00 * an[3] * sum1);
}

// The result is linear in the multipole amplitudes, which are not normalised, and there is no
// occupancy. Even orders add to the real part and odd ones to the imaginary part. Parameters 19 to
// 50 are cleared first, so a term that is left out keeps zero derivatives.
void Mult_Form_Factor(Engine_Job& job, int Atom, float S2, const std::array<float, 3>& v, float& Fr, float& Fi,
                      Atom_Derivs* dre, Atom_Derivs* dim) {
    const Atom_Entry& at = atom_of(job, Atom);
    const auto& x = at.Atom_Value;
    const double Q = Four_Pi * std::sqrt(double(S2));
    const Magnetic_FF_Record* rec = record_of(job, at);
    clear_range(dre, 19, 32);
    clear_range(dim, 19, 32);
    double fre = 0.0, fim = 0.0;
    auto fact = [](int k) {
        double f = 1.0;
        for (int i = 2; i <= k; ++i) f *= i;
        return f;
    };
    // One term: order L, exponent n, Zed at parameter zp, amplitudes at
    // parameters first.. (2L + 1 of them, M = -L..L; the monopoles one).
    auto term = [&](int L, int n, int zpar, int first, int namp, bool monopole) {
        const double zed_bohr = x[static_cast<std::size_t>(zpar - 1)];
        // A charge that is zero, negative or NaN switches the term off.
        if (!(zed_bohr > 0.0)) return;
        const double zed = zed_bohr / Bohr_Radius;
        // Norm of the density r^n e^(-z r) itself and not of a squared function: the integral of
        // r^(n + 2) e^(-z r) is (n + 2)! / z^(n + 3).
        const double norm = std::pow(zed, n + 3) / fact(n + 2);
        const double jL = norm * core::Slater_Bessel_Integral_D(n, L, zed, Q);
        // The power of zed in the norm gives the first term, the exponential the second; the
        // factor 1 / Bohr_Radius for the parameter's own unit is applied when the derivative is
        // stored.
        const double djL = jL * (n + 3) / zed - norm * core::Slater_Bessel_Integral_D(n + 1, L, zed, Q);
        // i^L: + for L = 0, 4; - for L = 2 (real part); + for L = 1, - for 3 (imaginary).
        const double sign = (L == 2 || L == 3) ? -1.0 : 1.0;
        const bool imag = L % 2 == 1;
        double TL = 0.0;
        for (int q = 0; q < namp; ++q) {
            // The amplitudes run from M = -L to L: for L = 2 and first = 27, q = 0 is M = -2 at
            // parameter 27 and q = 4 is M = 2 at parameter 31. The sign of M is passed on
            // separately as the third argument below.
            const int M = monopole ? 0 : q - L;
            const double d = core::Spherical_Harmonic_Density(L, std::abs(M), M < 0 ? -1 : 1, v);
            TL += x[static_cast<std::size_t>(first + q - 1)] * d;
            set(imag ? dim : dre, first + q, Four_Pi * sign * d * jL);
        }
        (imag ? fim : fre) += Four_Pi * sign * jL * TL;
        set(imag ? dim : dre, zpar, Four_Pi * sign * TL * djL / Bohr_Radius);
    };
    // Without a record all exponents are zero and the terms are still evaluated, with n = 0. The
    // reference keeps the temporary array alive to the end of the function.
    const auto& e = rec ? rec->Exponents : std::array<int, 6>{};
    // In each call the charge follows directly after its amplitudes, as in 41 to 49 and then 50.
    // The two monopoles have separate charges and exponents.
    term(4, e[5], 50, 41, 9, false);
    term(3, e[4], 40, 33, 7, false);
    term(2, e[3], 32, 27, 5, false);
    term(1, e[2], 26, 23, 3, false);
    term(0, e[1], 22, 21, 1, true);
    term(0, e[0], 20, 19, 1, true);
    Fr = static_cast<float>(fre);
    Fi = static_cast<float>(fim);
}

namespace {

// The kind routine of the atom's type, or false when it is none of them.
bool dispatch(Engine_Job& job, int Pattern, int Atom, float S2, const std::array<float, 3>& v, float& Fr, float& Fi,
              Atom_Derivs* dre, Atom_Derivs* dim) {
    // A type shorter than four characters is taken whole and matches none of the kinds. In that
    // case Fr and Fi are not touched.
    const std::string t = atom_of(job, Atom).Typ.substr(0, 4);
    if (t == "DIPO") Dipo_Form_Factor(job, Pattern, Atom, S2, v, Fr, Fi, dre, dim);
    else if (t == "QUAD") Quad_Form_Factor(job, Pattern, Atom, S2, v, Fr, Fi, dre, dim);
    else if (t == "HXAP") Hxap_Form_Factor(job, Pattern, Atom, S2, v, Fr, Fi, dre, dim);
    else if (t == "DISP") Disp_Form_Factor(job, Atom, S2, v, Fr, Fi, dre, dim);
    else if (t == "MULT") Mult_Form_Factor(job, Atom, S2, v, Fr, Fi, dre, dim);
    else return false;
    return true;
}

bool valid_atom(const Engine_Job& job, int Atom) {
    return Atom >= 1 && Atom <= static_cast<int>(job.state.r.atoms.size());
}

}  // namespace

// Fr and Fi must be set before the call: for an invalid atom or a kind that dispatch does not
// know, the values passed in are scaled and returned.
void Magnetic_Form_Factor(Engine_Job& job, int Pattern, int Atom, float S2, const std::array<float, 3>& v,
                          float& Fr, float& Fi) {
    if (valid_atom(job, Atom)) dispatch(job, Pattern, Atom, S2, v, Fr, Fi, nullptr, nullptr);
    Fr *= Bohr_Magneton_Amplitude;
    Fi *= Bohr_Magneton_Amplitude;
}

void Orbital_Form_Factor(Engine_Job& job, int Pattern, int Atom, float S2, const std::array<float, 3>& v,
                         float& Fr, float& Fi, Atom_Derivs* dFr, Atom_Derivs* dFi) {
    if (dFr) dFr->fill(0.0f);
    if (dFi) dFi->fill(0.0f);
    // The kind routines get either both arrays or none. If only one is given, the value is still
    // computed and that array comes back as zeros.
    const bool both = dFr && dFi;
    if (valid_atom(job, Atom) &&
        dispatch(job, Pattern, Atom, S2, v, Fr, Fi, both ? dFr : nullptr, both ? dFi : nullptr)) {
        const Atom_Entry& at = atom_of(job, Atom);
        for (int c = 19; c <= 32; ++c)
            if (at.Atom_Number[static_cast<std::size_t>(c - 1)] == 0) {
                set(dFr, c, 0.0);
                set(dFi, c, 0.0);
            }
    }
    Fr *= Bohr_Magneton_Amplitude;
    Fi *= Bohr_Magneton_Amplitude;
    // The derivatives take the same factor as the value, so that they belong to the Fr and Fi
    // returned.
    for (Atom_Derivs* d : {dFr, dFi})
        if (d)
            for (float& e : *d) e *= Bohr_Magneton_Amplitude;
}

// k is the positive one-based species slot, and a slot or pattern outside the table gives zero.
// Atom is not checked and must be valid. The four weights at parameters 19 to 22 enter linearly,
// so each derivative is just the scaled integral; at S2 = 0 only the first weight counts.
void Mpol_Form_Factor(const Engine_State& st, int Pattern, int k, int Atom, float S2, float& Fr, float& Fi,
                      Atom_Derivs* dFr, Atom_Derivs* dFi) {
    double J[4];
    tabulated_integrals(st, Pattern, k, S2, J);
    const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(Atom - 1)];
    double f = 0.0;
    for (int i = 0; i < 4; ++i) f += at.Atom_Value[static_cast<std::size_t>(18 + i)] * J[i];
    Fr = static_cast<float>(Bohr_Magneton_Amplitude * f);
    Fi = 0.0f;
    if (dFr) {
        dFr->fill(0.0f);
        for (int i = 0; i < 4; ++i)
            if (at.Atom_Number[static_cast<std::size_t>(18 + i)] != 0)
                (*dFr)[static_cast<std::size_t>(18 + i)] = static_cast<float>(Bohr_Magneton_Amplitude * J[i]);
    }
    if (dFi) dFi->fill(0.0f);
}

// For callers that need no derivatives; the imaginary part dropped here is zero for this kind.
float Mpol_Form_Factor_Value(const Engine_State& st, int Pattern, int k, int Atom, float S2) {
    float fr = 0.0f, fi = 0.0f;
    Mpol_Form_Factor(st, Pattern, k, Atom, S2, fr, fi, nullptr, nullptr);
    return fr;
}

}  // namespace kestrel::engine
