// SPDX-License-Identifier: GPL-3.0-or-later
// Form factors of model atoms ("ANOM", "SPHS", "SPHE") and of rigid bodies
// of uniform density ("ELLI" spheroids, "CYLI" cylinders, "PARA" boxes).
//
// The box and cylinder amplitudes are evaluated in their product forms,
// 8 XL YL ZL sinc(u_x) sinc(u_y) sinc(u_z) and pi H sum rho R^2 (2 J1(x)/x)
// (sin y / y), which stay finite where the scattering vector lies in a face
// plane of the box or along or across the cylinder's axis (where a quotient
// of sines would be 0/0). The density slots of the objects receive the
// partial derivatives of F (each density's term divided by the density).
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/structure_factors/form_factors.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine {

namespace {

// Computes the real and imaginary form factor of one atom or body at one reflection, with
// derivatives by its parameters. Object_Form_Factor evaluates the simple kinds directly and hands
// bodies to set_up, which freezes their angles, rotation and sizes in the job's table for the
// cycle. The scattering vector is then turned into the body's frame, reduced to two polar angles
// and passed to Object_Shape_Amplitude, whose derivatives by those angles are carried back to phi,
// theta and chi. The table is shared between calls, so set_up fills it under a mutex and must
// succeed before an entry is read.
constexpr double Pi = 3.141592653589793;
constexpr double Four_Pi = 12.566370614359172;

// Below 1e-4 the series replaces a quotient that is 0/0 at u = 0; the first dropped term, u^4/120,
// is then under 1e-18.
double sinc(double u) { return std::abs(u) < 1e-4 ? 1.0 - u * u / 6.0 : std::sin(u) / u; }
double dsinc(double u) { return std::abs(u) < 1e-4 ? -u / 3.0 : (u * std::cos(u) - std::sin(u)) / (u * u); }

// The uniform sphere's profile 3 (sin x - x cos x) / x^3 and its derivative.
double phi1(double x) { return std::abs(x) < 0.1 ? 1.0 - x * x / 10.0 + x * x * x * x / 280.0 : 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x); }
// Both branches differentiate phi1 term by term. The quotient subtracts nearly equal numbers and
// divides by x^4, so the series takes over below 0.1, well before x reaches zero.
double dphi1(double x) {
    return std::abs(x) < 0.1 ? -x / 5.0 + x * x * x / 70.0
                             : 3.0 * (x * x * std::sin(x) - 3.0 * (std::sin(x) - x * std::cos(x))) / (x * x * x * x);
}
// The second profile 60 (2x + x cos x - 3 sin x) / x^5 and its derivative.
double phi2(double x) {
    const double x2 = x * x;
    // The numerator's x and x^3 terms cancel and leave x^5/60, hence the factor 60 and the limit 1
    // at x = 0. At x = 0.1 that remainder is about 1.7e-7 out of terms near 0.3, which is why the
    // switch to the series comes so early.
    return std::abs(x) < 0.1 ? 1.0 - x2 / 21.0 + x2 * x2 / 1008.0
                             : 60.0 * (2.0 * x + x * std::cos(x) - 3.0 * std::sin(x)) / (x2 * x2 * x);
}
double dphi2(double x) {
    const double x2 = x * x;
    // The switch point must stay equal to that of phi2, because the closed form calls phi2 for its
    // second term and divides by x.
    return std::abs(x) < 0.1 ? -2.0 * x / 21.0 + x * x2 / 252.0
                             : 60.0 * (2.0 - 2.0 * std::cos(x) - x * std::sin(x)) / (x2 * x2 * x) - 5.0 * phi2(x) / x;
}
// 2 J1(x)/x and its derivative.
double jinc(double x) { return std::abs(x) < 1e-4 ? 1.0 - x * x / 8.0 : 2.0 * core::Bessel_J1(static_cast<float>(x)) / x; }
double djinc(double x) {
    if (std::abs(x) < 1e-4) return -x / 4.0;
    const double j0 = core::Bessel_J0(static_cast<float>(x)), j1 = core::Bessel_J1(static_cast<float>(x));
    // Follows from J1' = J0 - J1/x; near zero it tends to -x/4, the value returned above.
    return 2.0 * (x * j0 - 2.0 * j1) / (x * x);
}

// The box of half-edges XL, YL, ZL: 8 XL YL ZL sinc(u_x) sinc(u_y) sinc(u_z)
// and its derivatives by XL, YL, ZL, theta', phi' (d[0..4]).
double box(double Q, double XL, double YL, double ZL, double th, double ph, double* d) {
    // Cleared first because the return for a vanishing half-edge leaves without setting them.
    for (int i = 0; i < 5; ++i) d[i] = 0.0;
    if (std::abs(XL) < 1e-8 || std::abs(YL) < 1e-8 || std::abs(ZL) < 1e-8) return 1.0;
    const double st = std::sin(th), ct = std::cos(th), sp = std::sin(ph), cp = std::cos(ph);
    const double ux = Q * XL * st * cp, uy = Q * YL * st * sp, uz = Q * ZL * ct;
    const double sx = sinc(ux), sy = sinc(uy), sz = sinc(uz), V = 8.0 * XL * YL * ZL;
    // d(XL sinc(Q XL a))/dXL = cos(u_x).
    d[0] = 8.0 * YL * ZL * std::cos(ux) * sy * sz;
    d[1] = 8.0 * XL * ZL * sx * std::cos(uy) * sz;
    d[2] = 8.0 * XL * YL * sx * sy * std::cos(uz);
    // Chain rule through u_x, u_y and u_z: only u_z falls with growing theta' through the cosine,
    // which gives the last term its minus sign.
    d[3] = V * (dsinc(ux) * Q * XL * ct * cp * sy * sz + sx * dsinc(uy) * Q * YL * ct * sp * sz -
                sx * sy * dsinc(uz) * Q * ZL * st);
    // u_z does not contain phi', so it adds no term here.
    d[4] = V * (-dsinc(ux) * Q * XL * st * sp * sy * sz + sx * dsinc(uy) * Q * YL * st * cp * sz);
    return V * sx * sy * sz;
}

// The rotation of the object's angles and its derivatives by phi and theta.
void rotation(double p, double t, double c, double R[3][3], double Rp[3][3], double Rt[3][3]) {
    // The angles go straight into sin and cos, so p, t and c are radians. The last row of r, (c1
    // s2, s1 s2, c2), is the body's axis in the Cartesian frame and is free of c: the third angle
    // only turns the body about its own axis. That is why no derivative matrix by c is made.
    const double s1 = std::sin(p), c1 = std::cos(p), s2 = std::sin(t), c2 = std::cos(t), s3 = std::sin(c),
                 c3 = std::cos(c);
    const double r[3][3] = {{c1 * c2 * c3 - s1 * s3, s1 * c2 * c3 + c1 * s3, -s2 * c3},
                            {-c1 * c2 * s3 - s1 * c3, c1 * c3 - s1 * c2 * s3, s2 * s3},
                            {c1 * s2, s1 * s2, c2}};
    const double rp[3][3] = {{-s1 * c2 * c3 - c1 * s3, c1 * c2 * c3 - s1 * s3, 0.0},
                             {s1 * c2 * s3 - c1 * c3, -s1 * c3 - c1 * c2 * s3, 0.0},
                             {-s1 * s2, c1 * s2, 0.0}};
    const double rt[3][3] = {{-c1 * s2 * c3, -s1 * s2 * c3, -c2 * c3}, {c1 * s2 * s3, s1 * s2 * s3, c2 * s3},
                             {c1 * c2, s1 * c2, -s2}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = r[i][j];
            Rp[i][j] = rp[i][j];
            Rt[i][j] = rt[i][j];
        }
}

// Guards the job's object table. Entries are read after the lock is released, which relies on a
// finished entry not being rewritten until the cycle number changes.
std::mutex setup_mutex;

// Indices into x are zero-based, so x[18] is parameter 19. Theta is printed before phi although
// phi is stored first, in x[25].
void write_description(const Atom_Entry& a, const std::string& kind) {
    using namespace setup_out;
    if (!core::unit_is_open(Listing_Unit)) return;
    const auto& x = a.Atom_Value;
    const std::string label = padded(a.Atom, 6);
    listing("");
    listing_f("(A,A6,4X,3F8.5)", " ==> ", label, x[0], x[1], x[2]);
    if (kind == "ELLI") {
        listing_f("(A,F6.3,A,F6.3,A,F6.3,A,F7.3)", "       R1=", x[18], "   R2=", x[19], "   R3=", x[20], "   Exc.=",
                  x[21]);
        listing_f("(A,F6.3,A,F6.3,A,F6.3)", "       Th.=", x[26], "   Phi=", x[25], "   Chi=", x[27]);
        listing_f("(A,F8.3,A,F8.3,A,F8.3)", "       D.sh1.=", x[28], "   D.sh2=", x[29], "   D.sh3=", x[30]);
    } else if (kind == "CYLI") {
        listing_f("(A,F7.3,A,F7.3,A,F7.3)", "         Rint.=", x[18], "   Rext.=", x[19], "   Height=", x[20]);
        listing_f("(A,F6.3,A,F6.3,A,F6.3)", "         Th.=", x[26], "   Phi=", x[25], "   Chi=", x[27]);
        listing_f("(A,F8.3,A,F8.3)", "         D.Sh1=", x[28], "   D.sh2=", x[29]);
    } else {
        listing_f("(A,F6.3,A,F6.3,A,F6.3)", "         XL1=", x[18], "   YL1=", x[19], "   ZL1=", x[20]);
        listing_f("(A,F6.3,A,F6.3,A,F6.3)", "         XL2=", x[21], "   YL2=", x[22], "   ZL2=", x[23]);
        listing_f("(A,F6.3,A,F6.3,A,F6.3)", "         Th.=", x[26], "   Phi=", x[25], "   Chi=", x[27]);
        listing_f("(A,F8.3,A,F8.3)", "         D.Sh1=", x[28], "   D.sh2=", x[29]);
    }
}

void write_header() {
    using namespace setup_out;
    if (!core::unit_is_open(Listing_Unit)) return;
    listing("");
    listing(std::string(33, ' ') + "Form factor option");
    listing("");
    listing(std::string(15, ' ') + std::string(52, '='));
    listing("");
}

// The set-up of an object for the cycle; false when the run was stopped.
bool set_up(const Engine_Job& job, int Atom, const std::string& kind) {
    std::lock_guard<std::mutex> lock(setup_mutex);
    Object_Setup_Table& table = job.object_setup;
    const int cycle = job.state.r.cycle.Current_Cycle;
    // A new cycle number makes every entry stale, so each object is copied afresh, once, at its
    // first use in the cycle.
    if (cycle != table.Cycle) {
        for (auto& e : table.Entry) e.Done = false;
        table.Cycle = cycle;
    }
    // The range test must come before the table lookup; an atom number outside the table falls
    // through to the message below.
    if (Atom >= 1 && Atom <= Max_Objects && table.Entry[static_cast<std::size_t>(Atom - 1)].Done) return true;
    write_header();
    if (Atom > Max_Objects || Atom < 1) {
        Write_Message(setup_out::records("(A,I3)", " => Number of objects greater than the maximum:", 100)[0]);
        Stop_Warning_Box(" Too many form factors ", 1);
        return false;
    }
    Object_Setup_Entry& e = table.Entry[static_cast<std::size_t>(Atom - 1)];
    const Atom_Entry& a = job.state.r.atoms[static_cast<std::size_t>(Atom - 1)];
    const auto& x = a.Atom_Value;
    // Later calls in the cycle read this copy and not Atom_Value, so a parameter changed in
    // mid-cycle has no effect until the cycle number moves on.
    e.Angles = {x[25], x[26], x[27]};
    double R[3][3], Rp[3][3], Rt[3][3];
    rotation(x[25], x[26], x[27], R, Rp, Rt);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            e.Rotation[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = static_cast<float>(R[i][j]);
    e.Params.fill(0.0f);
    // Params holds the six sizes in slots 0 to 5 and the densities in 6 to 8; x[24] and the three
    // angles lie between them in the atom and are skipped.
    const int copy[9] = {18, 19, 20, 21, 22, 23, 28, 29, 30};
    for (int i = 0; i < 9; ++i) {
        // Slots a kind does not use stay zero. Slot 3 changes meaning with the kind: the axis
        // ratio of an ELLI, but the first half-edge of the second box of a PARA.
        const bool used = i < 2 || (kind == "CYLI" && (i == 2 || i == 6 || i == 7)) ||
                          (kind == "PARA" && (i <= 5 || i == 6 || i == 7)) ||
                          (kind == "ELLI" && (i == 2 || i == 3 || i >= 6));
        if (used) e.Params[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(copy[i])];
    }
    if (kind == "ELLI" || kind == "CYLI" || kind == "PARA") write_description(a, kind);
    e.Done = true;
    return true;
}

}  // namespace

// Layout of d: 0 and 1 by theta' and phi', 2 to 7 by the sizes in the order of p[0..5], 8 to 10 by
// the densities. Slots that do not apply are zero. The bodies of one object overlap and add, so a
// density slot is a step and not a shell's own density: a core of 3 inside a shell of 1 is entered
// as 2 for the inner radius and 1 for the outer. A null d asks for the amplitude only.
float Object_Shape_Amplitude(const std::string& kind, const std::array<float, 9>& p, double Q, double th, double ph,
                             std::array<double, 11>* d) {
    std::array<double, 11> dd{};
    double F = 0.0;
    if (kind == "ELLI") {
        const double eps = p[3], st = std::sin(th), ct = std::cos(th);
        // A spheroid of semi-axes R, R and eps R scatters like a sphere of radius R sqrt(g). With
        // eps = 2 and th = 0, g is 4 and the effective radius 2 R; with eps = 1, g is 1 in every
        // direction.
        const double g = st * st + eps * eps * ct * ct, rg = std::sqrt(g), q = Q * rg;
        constexpr double V = 4.1887903;
        for (int i = 0; i < 3; ++i) {
            const double R = p[static_cast<std::size_t>(i)], rho = p[static_cast<std::size_t>(6 + i)], x = R * q;
            const double f = phi1(x), df = dphi1(x);
            F += V * eps * rho * R * R * R * f;
            // From d(R^3 f(R q))/dR = R^2 (3 f + R q f').
            dd[static_cast<std::size_t>(2 + i)] = V * eps * rho * R * R * (3.0 * f + R * q * df);
            // rg is zero only for eps = 0 with the vector along the axis; the test keeps that case
            // from dividing by zero.
            const double dxe = rg > 0.0 ? Q * R * eps * ct * ct / rg : 0.0;
            const double dxt = rg > 0.0 ? Q * R * (1.0 - eps * eps) * st * ct / rg : 0.0;
            dd[5] += V * rho * R * R * R * (f + eps * df * dxe);
            dd[0] += V * eps * rho * R * R * R * df * dxt;
            dd[static_cast<std::size_t>(8 + i)] = V * eps * R * R * R * f;
        }
    } else if (kind == "CYLI") {
        // The amplitude has no phi' in it, because the body is round about its axis, so dd[1]
        // stays zero and the third angle has no derivative.
        const double H = p[2], st = std::sin(th), ct = std::cos(th), y = H * Q * ct, s = sinc(y);
        double sum = 0.0, dsum_t = 0.0;
        for (int i = 0; i < 2; ++i) {
            const double R = p[static_cast<std::size_t>(i)], rho = p[static_cast<std::size_t>(6 + i)], x = Q * R * st;
            const double gi = jinc(x);
            sum += rho * R * R * gi;
            dsum_t += rho * R * R * djinc(x) * Q * R * ct;
            // The radius enters twice, as the factor R^2 and inside x, which gives the two terms.
            dd[static_cast<std::size_t>(2 + i)] = Pi * H * s * rho * (2.0 * R * gi + R * R * djinc(x) * Q * st);
            dd[static_cast<std::size_t>(8 + i)] = Pi * H * s * R * R * gi;
        }
        F = Pi * H * s * sum;
        dd[4] = Pi * s * sum + Pi * H * dsinc(y) * Q * ct * sum;
        // theta' acts on y through the cosine and on each x through the sine; dsum_t has gathered
        // the second part.
        dd[0] = Pi * H * (dsinc(y) * (-H * Q * st) * sum + s * dsum_t);
    } else if (kind == "PARA") {
        double b1[5], b2[5];
        const double B1 = box(Q, p[0], p[1], p[2], th, ph, b1), B2 = box(Q, p[3], p[4], p[5], th, ph, b2);
        const double r1 = p[6], r2 = p[7];
        F = r1 * B1 + r2 * B2;
        for (int i = 0; i < 3; ++i) {
            dd[static_cast<std::size_t>(2 + i)] = r1 * b1[i];
            dd[static_cast<std::size_t>(5 + i)] = r2 * b2[i];
        }
        dd[0] = r1 * b1[3] + r2 * b2[3];
        dd[1] = r1 * b1[4] + r2 * b2[4];
        dd[8] = B1;
        dd[9] = B2;
    } else {
        F = 1.0;
    }
    if (d) *d = dd;
    return static_cast<float>(F);
}

// S2 must not be negative, since Q is taken from its root. Fr = 1 and Fi = 0 stand for whatever is
// not worked out: numbers out of range, kinds computed elsewhere, unknown kinds and a stopped
// set-up. Derivative arrays that are given are always cleared first. Slot c - 1 holds the
// derivative by parameter c.
void Object_Form_Factor(const Engine_Job& job, int Pattern, int Phase, int Species, int Atom, float S2,
                        const std::array<float, 3>& Hvec, float& Fr, float& Fi, Atom_Derivs* dFr, Atom_Derivs* dFi) {
    if (dFr) dFr->fill(0.0f);
    if (dFi) dFi->fill(0.0f);
    Fr = 1.0f;
    Fi = 0.0f;
    const Engine_State& st = job.state;
    if (Atom < 1 || Atom > static_cast<int>(st.r.atoms.size()) || Pattern < 1 || Pattern > NPATT || Phase < 1 ||
        Phase > NPHT)
        return;
    const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(Atom - 1)];
    const std::string kind = a.Typ.substr(0, std::min<std::size_t>(4, a.Typ.size()));
    const auto& x = a.Atom_Value;
    const double Q = Four_Pi * std::sqrt(double(S2));
    const bool refined = Magnetic_Derivatives_Wanted(st, Phase);
    auto refd = [&](int param) { return a.Atom_Number[static_cast<std::size_t>(param - 1)] != 0; };
    // Species slots are passed as negative numbers: -3 means the third slot, index 2. Zero or a
    // positive number leaves sp null and the tabulated part at 0.
    const int k = -Species;
    const Species_Slot* sp = k >= 1 && k <= N_SPE
                                 ? &st.r.species[static_cast<std::size_t>(Pattern - 1)].Slot[static_cast<std::size_t>(k - 1)]
                                 : nullptr;
    auto f0 = [&] {
        if (!sp) return 0.0f;
        const auto& c = sp->Coeff;
        return c[0] * std::exp(-c[1] * S2) + c[2] * std::exp(-c[3] * S2) + c[4] * std::exp(-c[5] * S2) +
               c[6] * std::exp(-c[7] * S2) + c[8];
    };
    const bool electrons =
        std::abs(st.r.phase_pattern[static_cast<std::size_t>(Pattern - 1)][static_cast<std::size_t>(Phase - 1)].Jtyp) == 4;
    if (kind == "SPHS") {
        float f = f0() + (sp ? sp->Dfp : 0.0f);
        // The conversion divides by S2, so the forward direction is given 0 instead of a quotient.
        if (electrons && sp) f = S2 > 0.0f ? 0.023934f * (sp->Coeff[10] - f) / S2 : 0.0f;
        const double R = x[18], c0 = x[19], xx = Q * R, sc = xx == 0.0 ? 1.0 : std::sin(xx) / xx;
        Fr = static_cast<float>(c0 * f * sc);
        Fi = sp ? sp->Dfpp : 0.0f;
        if (refined && dFr) {
            // The quotient's limit at R = 0 is zero, so that case is set directly.
            if (refd(19)) (*dFr)[18] = R == 0.0 ? 0.0f : static_cast<float>(c0 * f * (std::cos(xx) - sc) / R);
            if (refd(20)) (*dFr)[19] = static_cast<float>(f * sc);
        }
        return;
    }
    if (kind == "ANOM") {
        // The atom's own two parameters take the place of the species' Dfp and Dfpp, so both
        // derivatives are exactly 1.
        Fr = f0() + x[18];
        Fi = x[19];
        if (refined) {
            if (dFr && refd(19)) (*dFr)[18] = 1.0f;
            if (dFi && refd(20)) (*dFi)[19] = 1.0f;
        }
        return;
    }
    // Leaves before set_up, so that these atoms neither occupy a table entry nor raise the message
    // for too many objects.
    if (kind == "MPOL" || kind == "DIPO" || kind == "QUAD" || kind == "HXAP" || kind == "OCTU" || kind == "DISP" ||
        kind == "MULT")
        return;
    if (kind == "SPHE") {
        const double xx = Q * double(x[18]), c0 = x[19];
        // The selector is cut to an integer, so 1.9 counts as 1; other values than 1 and 2 keep
        // the default result.
        const int G = static_cast<int>(x[20]);
        if (G != 1 && G != 2) return;
        const double f = G == 1 ? phi1(xx) : phi2(xx), df = G == 1 ? dphi1(xx) : dphi2(xx);
        Fr = static_cast<float>(c0 * f);
        if (dFr) {
            if (refd(19)) (*dFr)[18] = static_cast<float>(c0 * Q * df);
            if (refd(20)) (*dFr)[19] = static_cast<float>(f);
        }
        return;
    }
    // Objects.
    if (!set_up(job, Atom, kind)) return;
    const Object_Setup_Entry& e = job.object_setup.Entry[static_cast<std::size_t>(Atom - 1)];
    const auto& O = st.kept.structure[static_cast<std::size_t>(Phase - 1)].Cell.Orth_Cr_cel;
    double w[3], t[3] = {0, 0, 0}, tp[3] = {0, 0, 0}, tt[3] = {0, 0, 0};
    // The Cartesian reciprocal vector of h: Orth_Cr maps Cartesian to
    // crystal components, so h . x_f = (Orth_Cr^T h) . x_c.
    for (int i = 0; i < 3; ++i) w[i] = O(0, i) * Hvec[0] + O(1, i) * Hvec[1] + O(2, i) * Hvec[2];
    double R[3][3], Rp[3][3], Rt[3][3];
    // Uses the frozen angles, so that Rp and Rt belong to the same orientation as the stored
    // Rotation.
    rotation(e.Angles[0], e.Angles[1], e.Angles[2], R, Rp, Rt);
    for (int i = 0; i < 3; ++i) {
        t[i] = e.Rotation[static_cast<std::size_t>(i)][0] * w[0] + e.Rotation[static_cast<std::size_t>(i)][1] * w[1] +
               e.Rotation[static_cast<std::size_t>(i)][2] * w[2];
        tp[i] = Rp[i][0] * w[0] + Rp[i][1] * w[1] + Rp[i][2] * w[2];
        tt[i] = Rt[i][0] * w[0] + Rt[i][1] * w[1] + Rt[i][2] * w[2];
    }
    const double tn = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    // Rounding can push t[2]/tn slightly past 1, where acos would give NaN, hence the clamp.
    const double th = Q > 1e-8 && tn > 0.0 ? std::acos(std::clamp(t[2] / tn, -1.0, 1.0)) : 0.0;
    double ph;
    // The added Pi puts vectors with negative t[0] in the right half-plane: t = (-1, 1) gives
    // -Pi/4 + Pi = 3 Pi/4. For a vector along the axis the angle is arbitrary, but sin(th) then
    // removes it from the amplitude.
    if (std::abs(t[0]) > 1e-8) ph = std::atan(t[1] / t[0]) + (t[0] < 0.0 ? Pi : 0.0);
    else ph = t[1] > 0.0 ? Pi / 2.0 : -Pi / 2.0;
    if (kind != "ELLI" && kind != "CYLI" && kind != "PARA") return;
    std::array<double, 11> d{};
    Fr = Object_Shape_Amplitude(kind, e.Params, Q, th, ph, &d);
    if (!refined || !dFr) return;
    // The object's angles through the direction of t.
    const double sth = std::sin(th), rho2 = t[0] * t[0] + t[1] * t[1];
    // A rotation keeps tn fixed, so differentiating cos(th) = t[2]/tn leaves only dt[2]. Near the
    // axis both angle derivatives are set to zero to avoid dividing by a vanishing sine.
    auto dth = [&](const double* dt) { return sth * sth > 1e-8 ? -dt[2] / (tn * sth) : 0.0; };
    auto dph = [&](const double* dt) { return rho2 > 1e-8 * tn * tn ? (t[0] * dt[1] - t[1] * dt[0]) / rho2 : 0.0; };
    // Turning the body about its own axis by chi lowers phi' by the same amount and leaves theta'
    // alone, hence the plain -d[1] in third place.
    const double slot[12] = {d[0] * dth(tp) + d[1] * dph(tp),
                             d[0] * dth(tt) + d[1] * dph(tt),
                             -d[1],
                             d[2], d[3], d[4], d[5], d[6], d[7],
                             d[8], d[9], d[10]};
    // One-based parameter of each slot: phi, theta, chi, the six sizes, then the densities. The
    // two lists must be changed together.
    const int param[12] = {26, 27, 28, 19, 20, 21, 22, 23, 24, 29, 30, 31};
    for (int i = 0; i < 12; ++i) (*dFr)[static_cast<std::size_t>(param[i] - 1)] = static_cast<float>(slot[i]);
}

}  // namespace kestrel::engine
