// SPDX-License-Identifier: GPL-3.0-or-later
// The special form factors against quadratures of their densities made by
// tools/engine/form_factors_reference.py (scipy/numpy): hydrogen-like radial
// integrals, a harmonics-modulated shell, box, cylinder and spheroid
// objects, and flipping ratios of a small phase; the spherical magnetic form
// factor against lib/tables' rows; the Becker-Coppens factor at its start
// values.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"
#include "kestrel/engine/structure_factors/form_factors.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "kestrel/tables/magnetic_form.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

// The rows of a reference file: words of each non-comment line.
std::vector<std::vector<std::string>> rows(const std::string& name) {
    // Words stay strings, because some files start their rows with a name and others with a
    // number; the tests convert the columns they need.
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/form_factors/" + name);
    std::vector<std::vector<std::string>> out;
    for (std::string l; std::getline(in, l);) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream s(l);
        std::vector<std::string> w;
        for (std::string x; s >> x;) w.push_back(x);
        out.push_back(w);
    }
    // Not fatal: after a missing file the caller's loop runs zero times, and this failure is what
    // keeps such a test from passing without a comparison.
    EXPECT_FALSE(out.empty()) << name;
    return out;
}
// Throws on a word that is not a number, which ends the test with an error instead of comparing
// against 0.
double num(const std::string& s) { return std::stod(s); }

// Lengths come first, then the angles in degrees; the phase is numbered from 1. The cell is built
// in place, so a later call replaces an earlier one, as the oblique-cell test does with the cell
// of Object_Job.
void set_cell(Engine_Job& job, int phase, kestrel::core::Vec3<float> l, kestrel::core::Vec3<float> a) {
    kestrel::crystal::Build_Crystal_Cell(l, a, job.state.kept.structure[static_cast<std::size_t>(phase - 1)].Cell);
}

TEST(Hydrogen_Radial_Function, AgreesWithQuadratureAndIsNormalised) {
    // Rows with n + l of 13 and 14 need factorials beyond 32 bits.
    for (const auto& r : rows("hydrogen.txt")) {
        // The first three columns are n, l and the order L of the integral; then come the
        // effective charge, Q, the integral and its derivative.
        const int n = std::stoi(r[0]), l = std::stoi(r[1]), L = std::stoi(r[2]);
        // The function fills even orders up to its third argument: 0, 2, 4 and 6 need four
        // elements. Order L is therefore found at index L / 2, for example 4 at index 2.
        double J[4], dJ[4];
        Hydrogen_Radial_Function(n, l, 6, num(r[3]), num(r[4]), J, dJ);
        EXPECT_NEAR(J[L / 2], num(r[5]), 1e-7 + 1e-6 * std::abs(num(r[5]))) << n << " " << l << " " << L;
        EXPECT_NEAR(dJ[L / 2], num(r[6]), 1e-6 + 1e-4 * std::abs(num(r[6]))) << n << " " << l << " " << L;
    }
    // <j_0>(0) = 1 for every valid function.
    for (int n = 1; n <= 9; ++n)
        for (int l = 0; l < n; ++l) {
            // With a highest order of 0 a single element is written.
            double J[1], dJ[1];
            Hydrogen_Radial_Function(n, l, 0, 2.5, 0.0, J, dJ);
            EXPECT_NEAR(J[0], 1.0, 1e-9) << n << " " << l;
        }
}

TEST(Hydrogen_Radial_Function, InvalidArgumentsStop) {
    Stop_Capture cap;
    // The starting 5 makes the check on J[0] meaningful: a 0 afterwards shows that the result was
    // cleared before the stop.
    double J[2] = {5, 5}, dJ[2] = {5, 5};
    EXPECT_THROW(Hydrogen_Radial_Function(1, 1, 2, 2.0, 1.0, J, dJ), Stopped);
    EXPECT_EQ(J[0], 0.0);
    // The quantum numbers 2 and 1 are valid here, so it is the charge of 0 that stops the call. In
    // the call before it was l = n.
    EXPECT_THROW(Hydrogen_Radial_Function(2, 1, 2, 0.0, 1.0, J, dJ), Stopped);
}

TEST(Spherical_Harmonic_Form_Factor, AgreesWithQuadratureOfTheShell) {
    auto job = small_job(1);
    set_cell(*job, 1, {5, 6, 7}, {90, 100, 90});
    auto& st = job->state;
    st.r.phase[0].Nat = 1;
    st.r.species[0].Slot[0].Coeff[8] = 1.0f;  // f = 1 at every s2
    Atom_Entry& a = st.r.atoms[0];
    a.Typ = "SASH";
    a.Spc = 1;
    // Parameter 19, at index 18, is the radius of the shell and parameter 20 its scale; the
    // coefficients of the terms follow from parameter 21.
    a.Atom_Value[18] = 1.1f;
    a.Atom_Value[19] = 2.0f;
    // The terms out of order: the last has not the largest l.
    const float c[4] = {0.5f, 0.3f, 0.2f, 0.4f};
    for (int k = 0; k < 4; ++k) a.Atom_Value[static_cast<std::size_t>(20 + k)] = c[k];
    auto& rec = st.r.atom_tables.Sash.Records[0];
    st.r.atom_tables.Sash.Count = 1;
    rec.Kind = "ylmp";
    rec.Coefficients = 4;
    // Each term gives l, m and a sign for the pair of harmonics with the same m. Term k belongs to
    // the coefficient at index 20 + k, so reordering one list means reordering the other.
    rec.Terms[0] = {0, 0, 1};
    rec.Terms[1] = {1, 1, -1};
    rec.Terms[2] = {3, 2, 1};
    rec.Terms[3] = {2, 1, 1};
    // M: a turn of 30 degrees about z; the record holds it column by column.
    const double t = 30.0 * 3.141592653589793 / 180.0;
    const double M[3][3] = {{std::cos(t), std::sin(t), 0}, {-std::sin(t), std::cos(t), 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rec.Local_Frame[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = static_cast<float>(M[i][j]);
    // The columns are h, k, l, s2, the real part and the imaginary part.
    for (const auto& r : rows("sash.txt")) {
        const std::array<float, 3> h{float(num(r[0])), float(num(r[1])), float(num(r[2]))};
        float Fr = 0, Fi = 0;
        Spherical_Harmonic_Form_Factor(*job, 1, 1, -1, 1, float(num(r[3])), h, Fr, Fi, nullptr, nullptr);
        EXPECT_NEAR(Fr, num(r[4]), 2e-5) << r[0] << r[1] << r[2];
        EXPECT_NEAR(Fi, num(r[5]), 2e-5) << r[0] << r[1] << r[2];
    }
    // Derivatives of the refined radius, scale and coefficients, against
    // central differences (f'' = 0.3 makes the imaginary parts mix).
    st.r.species[0].Slot[0].Dfpp = 0.3f;
    st.r.run.Refined_Parameter_Count = 1;
    // A nonzero number marks the parameter as refined, and derivatives are wanted for all six
    // parameters: radius, scale and four coefficients.
    for (int c = 19; c <= 24; ++c) a.Atom_Number[static_cast<std::size_t>(c - 1)] = 1;
    const std::array<float, 3> h{1, 2, -1};
    // s2 is 1 / (4 d^2) and must match h in this cell: for (1 2 -1) with 5, 6, 7 and beta 100
    // degrees, 1 / d^2 = 0.163166, and a quarter of it is 0.0407915.
    const float s2 = 0.0407915434f;
    Atom_Derivs dr{}, di{};
    float Fr = 0, Fi = 0;
    Spherical_Harmonic_Form_Factor(*job, 1, 1, -1, 1, s2, h, Fr, Fi, &dr, &di);
    for (int c = 19; c <= 24; ++c) {
        float& p = a.Atom_Value[static_cast<std::size_t>(c - 1)];
        // The shift works on the job itself through a reference. The old value has to go back
        // before the next parameter is tried, or the later differences would start from another
        // point than the analytic derivatives.
        const float keep = p, e = 1e-3f;
        float r1, i1, r2, i2;
        p = keep + e;
        Spherical_Harmonic_Form_Factor(*job, 1, 1, -1, 1, s2, h, r1, i1, nullptr, nullptr);
        p = keep - e;
        Spherical_Harmonic_Form_Factor(*job, 1, 1, -1, 1, s2, h, r2, i2, nullptr, nullptr);
        p = keep;
        // The derivatives are indexed like Atom_Value, by parameter number less 1. The tolerance
        // leaves room for single-precision rounding divided by the small step 2e = 0.002.
        EXPECT_NEAR(dr[static_cast<std::size_t>(c - 1)], (r1 - r2) / (2 * e), 2e-3) << c;
        EXPECT_NEAR(di[static_cast<std::size_t>(c - 1)], (i1 - i2) / (2 * e), 2e-3) << c;
    }
}

// An object atom 1 of phase 1 in the orthogonal cell 4 5 6.
struct Object_Job {
    // Ready before the constructor body runs, which fills the atom in it.
    std::unique_ptr<Engine_Job> job = small_job(1);
    Object_Job(const std::string& kind, const std::vector<float>& p19, float phi, float theta, float chi) {
        set_cell(*job, 1, {4, 5, 6}, {90, 90, 90});
        job->state.r.phase[0].Nat = 1;
        Atom_Entry& a = job->state.r.atoms[0];
        a.Typ = kind;
        // Parameters 19 onwards are copied first and the three angles afterwards. A list of 13
        // values also reaches indices 25 to 27, so its entries 7 to 9 are placeholders that the
        // angles replace; entry 10 becomes parameter 29.
        for (std::size_t i = 0; i < p19.size(); ++i) a.Atom_Value[18 + i] = p19[i];
        a.Atom_Value[25] = phi;
        a.Atom_Value[26] = theta;
        a.Atom_Value[27] = chi;
    }
};

TEST(Object_Form_Factor, AgreesWithIntegralsOfTheBodies) {
    // Includes the box at h00 and hk0 with zero angles (scattering vector in
    // face planes) and the cylinder along and across its axis, where a
    // quotient of sines is 0/0.
    for (const auto& r : rows("objects.txt")) {
        std::vector<float> p(13, 0.0f);
        // The listing test below names these values: XL1, YL1, ZL1, then XL2, YL2, ZL2, and 1.5
        // and -0.5 as D.Sh1 and D.sh2.
        if (r[0] == "PARA") p = {0.6f, 0.8f, 1.0f, 0.3f, 0.4f, 0.5f, 0, 0, 0, 0, 1.5f, -0.5f, 0};
        if (r[0] == "CYLI") p = {0.5f, 0.9f, 1.2f, 0, 0, 0, 0, 0, 0, 0, 1.0f, 2.0f, 0};
        if (r[0] == "ELLI") p = {0.5f, 0.7f, 0.9f, 1.4f, 0, 0, 0, 0, 0, 0, 1.0f, 0.5f, 0.25f};
        Object_Job o(r[0], p, float(num(r[1])), float(num(r[2])), float(num(r[3])));
        const std::array<float, 3> h{float(num(r[4])), float(num(r[5])), float(num(r[6]))};
        // A quarter of 1 / d^2 for the right-angled cell 4 5 6: (1 0 0) gives 0.25 / 16 =
        // 0.015625. The formula would not hold in an oblique cell.
        const float s2 = 0.25f * (h[0] * h[0] / 16 + h[1] * h[1] / 25 + h[2] * h[2] / 36);
        float Fr = 0, Fi = 0;
        Object_Form_Factor(*o.job, 1, 1, -1, 1, s2, h, Fr, Fi, nullptr, nullptr);
        // The tolerance is absolute for small amplitudes and relative for large ones, because
        // amplitudes near a zero of the form factor have no useful relative error.
        EXPECT_NEAR(Fr, num(r[7]), 2e-5 * (1 + std::abs(num(r[7])))) << r[0] << " " << r[4] << r[5] << r[6];
        EXPECT_EQ(Fi, 0.0f);
    }
}

// An object's amplitude depends on the Cartesian scattering vector alone:
// in a monoclinic cell (beta 110 degrees) the reflection h must give what a
// unit cubic cell gives for indices equal to h's Cartesian reciprocal vector
// v = Orth_Cr^T h (Orth_Cr maps Cartesian to crystal components, so
// h . x_f = (Orth_Cr^T h) . x_c). The reciprocal direction was taken as
// Orth_Cr h, which only orthogonal cells hide.
TEST(Object_Form_Factor, DependsOnTheCartesianScatteringVectorInAnObliqueCell) {
    const std::vector<float> p = {0.5f, 0.7f, 0.9f, 1.4f, 0, 0, 0, 0, 0, 0, 1.0f, 0.5f, 0.25f};
    for (const std::array<float, 3>& h : {std::array<float, 3>{1, 0, 0}, {0, 0, 1}, {1, 1, -2}, {2, -1, 1}}) {
        Object_Job mono("ELLI", p, 20.0f, 35.0f, 10.0f);
        // Replaces the orthogonal cell that the constructor built.
        set_cell(*mono.job, 1, {4, 5, 6}, {90, 110, 90});
        const auto& O = mono.job->state.kept.structure[0].Cell.Orth_Cr_cel;
        std::array<float, 3> v{};
        // The first index of O is summed, which makes this the product with the transposed matrix.
        // In a right-angled cell O is diagonal and the transposition would make no difference.
        for (int i = 0; i < 3; ++i) v[i] = O(0, i) * h[0] + O(1, i) * h[1] + O(2, i) * h[2];
        // Both calls get the same s2, and in the unit cube v is its own Cartesian vector. A
        // difference between the amplitudes can then come only from the direction of the
        // scattering vector.
        const float s2 = 0.25f * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        float Fm = 0, Fim = 0, Fc = 0, Fic = 0;
        Object_Form_Factor(*mono.job, 1, 1, -1, 1, s2, h, Fm, Fim, nullptr, nullptr);
        Object_Job cubic("ELLI", p, 20.0f, 35.0f, 10.0f);
        set_cell(*cubic.job, 1, {1, 1, 1}, {90, 90, 90});
        Object_Form_Factor(*cubic.job, 1, 1, -1, 1, s2, v, Fc, Fic, nullptr, nullptr);
        EXPECT_NEAR(Fm, Fc, 1e-5 * (1 + std::abs(Fc))) << h[0] << " " << h[1] << " " << h[2];
    }
}

TEST(Object_Form_Factor, DerivativesMatchDifferences) {
    // Box and cylinder parameters refined; central differences of F.
    for (const std::string kind : {"PARA", "CYLI", "ELLI"}) {
        std::vector<float> p = {0.6f, 0.8f, 1.0f, 0.3f, 0.4f, 0.5f, 0, 0, 0, 0, 1.5f, -0.5f, 0.7f};
        // Raises the fourth length of the spheroid from 0.3 to 1.3; the box and the cylinder keep
        // 0.3 in that place.
        if (kind == "ELLI") p[3] = 1.3f;
        Object_Job o(kind, p, 0.3f, 0.5f, 0.2f);
        auto& st = o.job->state;
        st.r.run.Refined_Parameter_Count = 1;
        Atom_Entry& a = st.r.atoms[0];
        // Parameters 26 to 28 are the three angles, so the derivatives by the orientation are
        // compared too.
        for (int c : {19, 20, 21, 22, 26, 27, 28, 29}) a.Atom_Number[static_cast<std::size_t>(c - 1)] = 1;
        const std::array<float, 3> h{1, 2, 3};
        // Written out for (1 2 3) in the cell 4 5 6: (0.0625 + 0.16 + 0.25) / 4 = 0.118125.
        const float s2 = 0.25f * (1.0f / 16 + 4.0f / 25 + 9.0f / 36);
        Atom_Derivs d{}, di{};
        float Fr = 0, Fi = 0;
        Object_Form_Factor(*o.job, 1, 1, -1, 1, s2, h, Fr, Fi, &d, &di);
        for (int c : {19, 20, 21, 22, 26, 27, 28, 29}) {
            if (kind == "CYLI" && c == 22) continue;
            // Builds a new job for each shifted value. The shift is added after construction, so
            // it also reaches the angles, which the constructor takes apart from p.
            auto value = [&](float dv) {
                Object_Job q(kind, p, 0.3f, 0.5f, 0.2f);
                q.job->state.r.atoms[0].Atom_Value[static_cast<std::size_t>(c - 1)] += dv;
                float r = 0, i = 0;
                Object_Form_Factor(*q.job, 1, 1, -1, 1, s2, h, r, i, nullptr, nullptr);
                return r;
            };
            const float e = 1e-3f;
            EXPECT_NEAR(d[static_cast<std::size_t>(c - 1)], (value(e) - value(-e)) / (2 * e), 2e-3) << kind << " " << c;
        }
    }
}

TEST(Object_Form_Factor, AnObjectBeyondTheLimitStops) {
    Stop_Capture cap;
    auto job = small_job(1);
    set_cell(*job, 1, {4, 5, 6}, {90, 90, 90});
    // The phase is made long enough for atom 101, which sits at index 100.
    job->state.r.phase[0].Nat = 101;
    job->state.r.atoms[100].Typ = "PARA";
    float Fr = 0, Fi = 0;
    EXPECT_THROW(Object_Form_Factor(*job, 1, 1, -1, 101, 0.05f, {1, 0, 0}, Fr, Fi, nullptr, nullptr), Stopped);
    ASSERT_FALSE(cap.lines.empty());
}

TEST(Mpol_Form_Factor, WeighsTheRadialIntegralsOfTheTables) {
    namespace tb = kestrel::tables;
    auto job = small_job(1);
    auto& st = job->state;
    // Row numbers count from 1, and the assertion treats 0 or less as not found; hence the - 1 at
    // both table accesses.
    const int row = tb::find_magnetic_j0_row("MFE3");
    ASSERT_GT(row, 0);
    const auto j2 = tb::magnetic_integral_rows(row).j2_row;
    auto& co = st.r.species[0].Slot[0].Coeff;
    // A species record holds seven coefficients of <j0> at 0 to 6 and seven of <j2> at 7 to 13, in
    // the order A a B b C c D.
    for (int i = 0; i < 7; ++i) {
        co[static_cast<std::size_t>(i)] = tb::Magnetic_J0_Table[row - 1].Coeff[i];
        co[static_cast<std::size_t>(7 + i)] = tb::Magnetic_J2_Table[j2 - 1].Coeff[i];
    }
    Atom_Entry& a = st.r.atoms[0];
    a.Atom_Value[18] = 1.0f;
    a.Atom_Value[19] = 0.5f;
    // Parameter 20, the weight of <j2>, alone is refined. The derivative by parameter 19 must
    // therefore stay 0 although its weight is 1.
    a.Atom_Number[19] = 3;
    // Fe3+ (Brown): <j0> A 0.3972 a 13.2442 B 0.6295 b 4.9034 C -0.0314 c 0.3496 D 0.0044;
    // <j2> A 1.3602 a 11.998 B 1.5188 b 5.003 C 0.4705 c 1.991 D 0.0038 (times s^2).
    for (double s : {0.1, 0.3, 0.5}) {
        const double s2 = s * s;
        // Worked out from the printed coefficients, so a wrong row from the tables would show. At
        // s = 0.1 the value is about 0.920.
        const double j0 = 0.3972 * std::exp(-13.2442 * s2) + 0.6295 * std::exp(-4.9034 * s2) -
                          0.0314 * std::exp(-0.3496 * s2) + 0.0044;
        const double jj2 = s2 * (1.3602 * std::exp(-11.998 * s2) + 1.5188 * std::exp(-5.003 * s2) +
                                 0.4705 * std::exp(-1.991 * s2) + 0.0038);
        // Fi starts at 1 so that the check for 0 proves it was written.
        float Fr = 0, Fi = 1;
        Atom_Derivs d{}, di{};
        Mpol_Form_Factor(st, 1, 1, 1, float(s2), Fr, Fi, &d, &di);
        EXPECT_NEAR(Fr, 0.269542 * (j0 + 0.5 * jj2), 1e-6) << s;
        EXPECT_EQ(Fi, 0.0f);
        EXPECT_EQ(d[18], 0.0f);  // W0 not refined
        // The form factor is linear in the weight, so the derivative is 0.269542 <j2> whatever the
        // weight is.
        EXPECT_NEAR(d[19], 0.269542 * jj2, 1e-6);
    }
}

TEST(Becker_Coppens_Extinction, StartValuesGiveNoExtinctionAndFiniteSlopes) {
    const std::array<float, 4> C{0.8f, 1.3f, 0.2f, 0.1f};
    for (int mosaic : {1, 2}) {
        // The starting 7 shows that the slopes are set even where they come out as 0.
        float da = 7, db = 7;
        // Pa = Pb = 0 (0/0 in eta and in the slope by Pa).
        EXPECT_EQ(Becker_Coppens_Extinction(40.0f, C, 0.0f, 0.0f, mosaic, &da, &db), 1.0f);
        EXPECT_EQ(da, 0.0f);
        EXPECT_EQ(db, 0.0f);
        // Pa = 0, Pb set: the slope by Pa is its limit -c0 F2 / c1.
        EXPECT_EQ(Becker_Coppens_Extinction(40.0f, C, 0.0f, 0.05f, mosaic, &da, &db), 1.0f);
        // The limit is -0.8 x 40 / 1.3 = -24.6. It is not 0, although the factor itself is exactly
        // 1 at this point.
        EXPECT_NEAR(da, -0.8 * 40.0 / 1.3, 1e-4);
        const float e = 1e-4f;
        // A one-sided difference, because Pa starts at its lower end, 0. The step 1e-4 lowers the
        // factor by about 0.0025, and 5 percent is allowed for the curvature and for rounding.
        const float y1 = Becker_Coppens_Extinction(40.0f, C, e, 0.05f, mosaic, nullptr, nullptr);
        EXPECT_NEAR((y1 - 1.0f) / e, da, 0.05 * std::abs(da));
        // Elsewhere the slopes are those of the formula.
        const float y = Becker_Coppens_Extinction(40.0f, C, 0.02f, 0.05f, mosaic, &da, &db);
        EXPECT_LT(y, 1.0f);
        const float h = 1e-4f;
        EXPECT_NEAR(da, (Becker_Coppens_Extinction(40.0f, C, 0.02f + h, 0.05f, mosaic, nullptr, nullptr) -
                         Becker_Coppens_Extinction(40.0f, C, 0.02f - h, 0.05f, mosaic, nullptr, nullptr)) / (2 * h),
                    0.02 * std::abs(da) + 1e-3);
        EXPECT_NEAR(db, (Becker_Coppens_Extinction(40.0f, C, 0.02f, 0.05f + h, mosaic, nullptr, nullptr) -
                         Becker_Coppens_Extinction(40.0f, C, 0.02f, 0.05f - h, mosaic, nullptr, nullptr)) / (2 * h),
                    0.02 * std::abs(db) + 1e-3);
    }
}

// The P1 phase of flipping.txt: O, and two Fe with spherical magnetic form factors.
std::unique_ptr<Engine_Job> flipping_job() {
    auto job = small_job(1, 10, 5, 3);
    // The per-reflection arrays must exist before the tests write GAM and ICOD through
    // Reflection_At.
    Allocate_Dynamic_Arrays(*job);
    auto& st = job->state;
    set_cell(*job, 1, {4.2f, 4.5f, 5.1f}, {90, 90, 90});
    st.r.phase[0].Nat = 3;
    st.r.symmetry[0].Operator_Code[0] = 1;
    auto& sp = st.r.species[0].Slot;
    // Dfp alone gives the nuclear scattering of the first two species, since their other
    // coefficients are not set. The third species carries only the magnetic form factor.
    sp[0].Dfp = 0.5803f;
    sp[1].Dfp = 0.945f;
    const float j0[7] = {0.3972f, 13.2442f, 0.6295f, 4.9034f, -0.0314f, 0.3496f, 0.0044f};
    const float j2[7] = {1.3602f, 11.998f, 1.5188f, 5.003f, 0.4705f, 1.991f, 0.0038f};
    for (int i = 0; i < 7; ++i) {
        sp[2].Coeff[static_cast<std::size_t>(i)] = j0[i];
        sp[2].Coeff[static_cast<std::size_t>(7 + i)] = j2[i];
    }
    const float pos[3][3] = {{0.1f, 0.2f, 0.3f}, {0, 0, 0}, {0.5f, 0.5f, 0.5f}};
    // The weights of <j0> and <j2> for each atom: none for O, and opposite signs for the two Fe,
    // so their magnetic amplitudes partly cancel or add depending on the reflection.
    const float w[3][2] = {{0, 0}, {4.0f, 0.6f}, {-3.0f, 0.0f}};
    for (int j = 0; j < 3; ++j) {
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(j)];
        for (int i = 0; i < 3; ++i) a.Atom_Value[static_cast<std::size_t>(i)] = pos[j][i];
        a.Atom_Value[3] = 0.3f;
        a.Atom_Value[4] = 1.0f;
        a.Typ = j == 0 ? "O" : "MPOL";
        // Species numbers count from 1, so 2 and 3 mean sp[1] and sp[2]. An atom with a special
        // form factor has them negative: the nuclear species first, the magnetic one second.
        Set_Species_Index(a, 1, 0, j == 0 ? 1 : -2);
        Set_Species_Index(a, 1, 1, j == 0 ? 0 : -3);
        a.Atom_Value[18] = w[j][0];
        a.Atom_Value[19] = w[j][1];
    }
    st.r.phase_params[0].ref().Par_Value[0][0] = 1.0f;  // Sc1
    return job;
}

TEST(Calc_Flipping_Ratio, AgreesWithDirectSums) {
    auto job = flipping_job();
    int row = 1;
    for (const auto& r : rows("flipping.txt")) {
        // GAM and ICOD belong to the reflection's row and have to be set before the call. ICOD 1
        // chooses the first scale factor, Sc1.
        Reflection_At(job->arrays.GAM, row - 1, 0) = 0.8f;
        Reflection_At(job->arrays.ICOD, row - 1, 0) = 1;
        const std::array<float, 3> h{float(num(r[0])), float(num(r[1])), float(num(r[2]))};
        // The empty last argument asks for no derivatives.
        const float R = Calc_Flipping_Ratio(*job, Flipping_Data{}, 1, row, 1, 1, 3, 0, 1, h, float(num(r[3])), {});
        EXPECT_NEAR(R, num(r[4]), 1e-5 * num(r[4])) << r[0] << r[1] << r[2];
        // Goes round the rows 1 to 5, so the reference file may have more reflections than the job
        // has rows: after 5 comes 5 % 5 + 1 = 1.
        row = row % 5 + 1;
    }
}

TEST(Calc_Flipping_Ratio, ABadScaleCodeIsReportedOncePerPhase) {
    Message_Capture cap;
    auto job = small_job(1, 10, 5, 3);
    Allocate_Dynamic_Arrays(*job);
    set_cell(*job, 1, {4, 4, 4}, {90, 90, 90});
    job->state.r.phase[0].Nat = 1;
    job->state.r.symmetry[0].Operator_Code[0] = 1;
    job->state.r.species[0].Slot[0].Dfp = 0.5f;
    Set_Species_Index(job->state.r.atoms[0], 1, 0, 1);
    job->state.r.atoms[0].Atom_Value[4] = 1.0f;
    for (int k = 1; k <= 5; ++k) {
        // A scale code above 6 has no scale factor. All five reflections have one, and the message
        // must still come a single time.
        Reflection_At(job->arrays.ICOD, k - 1, 0) = 9;
        Reflection_At(job->arrays.GAM, k - 1, 0) = 1.0f;
        // S = 0: no magnetic part, R = 1.
        EXPECT_FLOAT_EQ(Calc_Flipping_Ratio(*job, Flipping_Data{}, 1, k, 1, 1, 1, 0, 1, {float(k), 0, 0}, 0.01f * k, {}),
                        1.0f);
    }
    int count = 0;
    for (const auto& l : cap.lines) count += l.find("scale factor larger than 6") != std::string::npos;
    EXPECT_EQ(count, 1);
}

}  // namespace

namespace {

// The signed code of an integer rotation among the 36 standard ones.
int rotation_code(const kestrel::core::Mat3<int>& m) {
    // Returns n for the standard rotation itself, -n for its product with the inversion, and 0 if
    // neither is found. A zero result would not be a valid operator, so the caller checks for it.
    for (int n = 1; n <= 36; ++n) {
        const auto& r = kestrel::symmetry::Standard_Rotations[static_cast<std::size_t>(n - 1)];
        bool same = true, neg = true;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Both comparisons run over all nine elements in one pass. They cannot both hold
                // for a rotation, since it has nonzero elements.
                same = same && r(i, j) == m(i, j);
                neg = neg && r(i, j) == -m(i, j);
            }
        if (same) return n;
        if (neg) return -n;
    }
    return 0;
}

// The images of a d orbital with a tilted local frame in P4/m: each image's
// form factor is taken along its own turned direction (the quadrature turns
// the density itself).
TEST(Spin_Density_Strf, OrbitalImagesAgreeWithQuadratureOfTheirDensities) {
    auto job = small_job(1);
    auto& st = job->state;
    set_cell(*job, 1, {4.1f, 4.1f, 5.3f}, {90, 90, 90});
    st.r.phase[0].Nat = 1;
    // The turns about z by 0, 180, 90 and -90 degrees. With the sign s they give the eight
    // operators of 4/m, the proper ones first.
    const int R[4][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                            {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
                            {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                            {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    int w = 0;
    for (int s : {1, -1})
        for (const auto& r : R) {
            kestrel::core::Mat3<int> m;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) m(i, j) = s * r[i][j];
            st.r.symmetry[0].Operator_Code[static_cast<std::size_t>(w++)] = rotation_code(m);
        }
    // Stops before the calculation if one of the matrices had no code.
    for (int i = 0; i < 8; ++i) ASSERT_NE(st.r.symmetry[0].Operator_Code[static_cast<std::size_t>(i)], 0);
    Atom_Entry& a = st.r.atoms[0];
    a.Typ = "QUAD";
    a.Spc = 1;
    a.Atom_Value[0] = 0.13f;
    a.Atom_Value[1] = 0.27f;
    a.Atom_Value[2] = 0.19f;
    a.Atom_Value[4] = 1.0f;
    Set_Species_Index(a, 1, 0, -1);
    Set_Species_Index(a, 1, 1, -2);
    // Occ, A(22+), A(22-), Phi(22-), A(21+), Phi(21+), A(21-), Phi(21-), A(20+), Phi(20+), Zeff.
    const float v[11] = {1.7f, 0.6f, 0.3f, 20.0f, 0.5f, 40.0f, 0.2f, -30.0f, 0.4f, 70.0f, 4.0f};
    // The eleven values fill parameters 19 to 29, with the occupation first and the effective
    // charge last.
    for (int i = 0; i < 11; ++i) a.Atom_Value[static_cast<std::size_t>(18 + i)] = v[i];
    auto& t = st.r.atom_tables.Magnetic_FF;
    t.Count = 1;
    t.Records[0].Exponents[1] = -3;  // Slater, n = 3
    // A proper rotation that tilts the orbital away from the cell axes. It is stored row by row
    // here, unlike the Local_Frame record of the shell test.
    const double Lm[3][3] = {{0.8535992739482314, -0.05627018051112492, 0.5178821741480368},
                             {0.19405909914808356, 0.9569409629259504, -0.21588204999996882},
                             {-0.48343494448879715, 0.2847765093184481, 0.8277638517038017}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t.Records[0].Rotation[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = float(Lm[i][j]);
    for (const auto& r : rows("orbital_images.txt")) {
        const std::array<float, 3> h{float(num(r[0])), float(num(r[1])), float(num(r[2]))};
        // The structure factor sums all eight operators. The group holds the inversion, so the
        // images pair into conjugates, and the imaginary part is compared with an absolute
        // tolerance alone.
        const auto F = Spin_Density_Strf(*job, 1, 1, 8, 1, 0, 1, h, float(num(r[3])));
        EXPECT_NEAR(F[0], num(r[4]), 2e-5 + 2e-4 * std::abs(num(r[4]))) << r[0] << r[1] << r[2];
        EXPECT_NEAR(F[1], num(r[5]), 2e-5) << r[0] << r[1] << r[2];
    }
}

}  // namespace

namespace {

TEST(Object_Form_Factor, DescribesEachObjectOncePerCycle) {
    // Declared before the unit is opened with a bare file name, since the file is read back
    // through this directory.
    Scratch_Dir dir;
    Object_Job o("PARA", {0.6f, 0.8f, 1.0f, 0.3f, 0.4f, 0.5f, 0, 0, 0, 0, 1.5f, -0.5f, 0}, 0.3f, 0.5f, 0.2f);
    Atom_Entry& a = o.job->state.r.atoms[0];
    a.Atom = "Box1";
    a.Atom_Value[0] = 0.125f;
    a.Atom_Value[1] = 0.25f;
    a.Atom_Value[2] = 0.5f;
    ASSERT_EQ(kestrel::core::unit_open(Listing_Unit, "o.out", kestrel::core::Open_Status::Replace,
                                       kestrel::core::Open_Action::Write),
              0);
    float Fr = 0, Fi = 0;
    // The repeated cycle 1 must write nothing and cycle 2 must write again, so three calls leave
    // two descriptions.
    for (int cycle : {1, 1, 2}) {
        o.job->state.r.cycle.Current_Cycle = cycle;
        Object_Form_Factor(*o.job, 1, 1, -1, 1, 0.05f, {1, 2, 3}, Fr, Fi, nullptr, nullptr);
    }
    // The unit has to be closed before the file is read, or buffered lines could be absent.
    kestrel::core::unit_close(Listing_Unit);
    std::istringstream in(dir.read("o.out"));
    Lines got;
    for (std::string l; std::getline(in, l);) got.push_back(l);
    // The angles are printed as Th., Phi, Chi, while the constructor takes phi, theta, chi; hence
    // 0.500 before 0.300.
    const Lines once = {"",
                        std::string(33, ' ') + "Form factor option",
                        "",
                        std::string(15, ' ') + std::string(52, '='),
                        "",
                        "",
                        " ==> Box1       0.12500 0.25000 0.50000",
                        "         XL1= 0.600   YL1= 0.800   ZL1= 1.000",
                        "         XL2= 0.300   YL2= 0.400   ZL2= 0.500",
                        "         Th.= 0.500   Phi= 0.300   Chi= 0.200",
                        "         D.Sh1=   1.500   D.sh2=  -0.500"};
    Lines want = once;
    want.insert(want.end(), once.begin(), once.end());
    expect_lines(got, want);
}

}  // namespace

namespace {

// An orbital atom 1 of the given kind with its record's integers.
std::unique_ptr<Engine_Job> orbital_job(const std::string& kind, std::array<int, 6> e, const std::vector<float>& v) {
    // The values go to parameters 19 onwards, and each gets its own nonzero number, so all of them
    // count as refined. The meaning of the integers in e depends on the kind.
    auto job = small_job(1);
    auto& st = job->state;
    st.r.phase[0].Nat = 1;
    st.r.run.Refined_Parameter_Count = 1;
    Atom_Entry& a = st.r.atoms[0];
    a.Typ = kind;
    a.Spc = 1;
    for (std::size_t i = 0; i < v.size(); ++i) {
        a.Atom_Value[18 + i] = v[i];
        a.Atom_Number[18 + i] = static_cast<int>(i) + 1;
    }
    st.r.atom_tables.Magnetic_FF.Count = 1;
    st.r.atom_tables.Magnetic_FF.Records[0].Exponents = e;
    return job;
}

TEST(Orbital_Form_Factor, DerivativesMatchDifferences) {
    struct Case {
        std::string kind;
        std::array<int, 6> e;
        std::vector<float> v;
    };
    // The integers choose the radial functions: for DIPO, 3 is hydrogen-like with n = 3 and -2 a
    // Slater function with n = 2. The values begin with the occupation and end with the effective
    // charges of the kind, except where a kind mixes charges with its coefficients.
    const std::vector<Case> cases = {
        {"DIPO", {0, 3, 0, 0, 0, 0}, {1.2f, 0.7f, 0.4f, 25.0f, 0.3f, -40.0f, 3.5f}},
        {"DIPO", {0, -2, 0, 0, 0, 0}, {1.2f, 0.7f, 0.4f, 25.0f, 0.3f, -40.0f, 3.5f}},
        {"QUAD", {0, 4, 0, 0, 0, 0}, {0.9f, 0.6f, 0.3f, 20.0f, 0.5f, 40.0f, 0.2f, -30.0f, 0.4f, 70.0f, 6.0f}},
        {"HXAP", {0, -4, 0, 0, 0, 0}, {1.1f, 0.6f, 0.3f, 20.0f, 0.5f, 40.0f, 0.2f, -30.0f, 0.4f, 70.0f, 0.3f, 10.0f, 0.25f,
                                        -60.0f, 5.0f}},
        {"DISP", {3, 3, 0, 0, 0, 0}, {1.0f, 0.6f, 0.3f, 20.0f, 0.5f, 40.0f, 0.4f, -35.0f, 4.0f, 3.0f}},
        {"DISP", {2, 1, -1, 0, 0, 0}, {1.0f, 0.6f, 0.3f, 20.0f, 0.5f, 40.0f, 0.4f, -35.0f, 4.0f, 3.0f}},
        {"MULT", {1, 2, 2, 3, 4, 4}, {0.8f, 3.0f, 0.2f, 4.0f, 0.1f, 0.3f, -0.2f, 5.0f, 0.3f, -0.1f, 0.2f, 0.15f, -0.25f,
                                      4.5f, 0.1f, 0.2f, -0.1f, 0.3f, 0.05f, -0.2f, 0.1f, 5.5f, 0.1f, -0.05f, 0.2f,
                                      0.1f, 0.3f, -0.1f, 0.05f, 0.2f, -0.15f, 6.0f}},
    };
    const std::array<float, 3> v{0.3f, -0.5f, 0.8f};
    const float s2 = 0.06f;
    for (const Case& c : cases) {
        auto job = orbital_job(c.kind, c.e, c.v);
        float Fr = 0, Fi = 0;
        Atom_Derivs dr{}, di{};
        Orbital_Form_Factor(*job, 1, 1, s2, v, Fr, Fi, &dr, &di);
        // Guards the comparison: derivatives of a vanishing form factor would agree with the
        // differences without testing anything.
        EXPECT_GT(std::abs(Fr) + std::abs(Fi), 1e-3f) << c.kind;
        for (std::size_t p = 0; p < c.v.size(); ++p) {
            // Rebuilds the job for each shift, so one parameter moves at a time and nothing is
            // carried over from an earlier evaluation.
            auto at = [&](double dv) {
                auto j2 = orbital_job(c.kind, c.e, c.v);
                j2->state.r.atoms[0].Atom_Value[18 + p] += static_cast<float>(dv);
                float r = 0, i = 0;
                Orbital_Form_Factor(*j2, 1, 1, s2, v, r, i, nullptr, nullptr);
                return std::pair<double, double>(r, i);
            };
            // The step grows with the value: a phase of 70 degrees moves by 0.07, a coefficient of
            // 0.7 by 0.001. A fixed small step would drown in single-precision rounding for the
            // large values.
            const double h = std::max(1e-3, 1e-3 * std::abs(c.v[p]));
            const auto up = at(h), dn = at(-h);
            EXPECT_NEAR(dr[18 + p], (up.first - dn.first) / (2 * h), 2e-3 + 2e-2 * std::abs(dr[18 + p]))
                << c.kind << " " << c.e[1] << " parameter " << 19 + p;
            EXPECT_NEAR(di[18 + p], (up.second - dn.second) / (2 * h), 2e-3 + 2e-2 * std::abs(di[18 + p]))
                << c.kind << " " << c.e[1] << " parameter " << 19 + p;
        }
    }
}

TEST(Orbital_Form_Factor, ZeroNormIsReportedOncePerPhase) {
    Message_Capture cap;
    // All orbital coefficients are 0 while the occupation and the charge are set, so normalising
    // the orbital would divide 0 by 0.
    auto job = orbital_job("DIPO", {0, 3, 0, 0, 0, 0}, {1.0f, 0, 0, 0, 0, 0, 3.0f});
    for (int k = 0; k < 5; ++k) {
        float Fr = 1, Fi = 1;
        Atom_Derivs dr, di;
        // Filled with 1 so that the zero in the result shows that old contents were cleared, not
        // just left alone.
        dr.fill(1.0f);
        di.fill(1.0f);
        Orbital_Form_Factor(*job, 1, 1, 0.01f * (k + 1), {1, 0, 0}, Fr, Fi, &dr, &di);
        EXPECT_EQ(Fr, 0.0f);
        EXPECT_EQ(dr[20], 0.0f);
    }
    int n = 0;
    for (const auto& l : cap.lines) n += l.find(Zero_Norm_Message) != std::string::npos;
    // Five calls meet the same condition; the message must not repeat for each reflection.
    EXPECT_EQ(n, 1);
}

TEST(Orbital_Form_Factor, PxOrbitalAtZeroAndFiniteQ) {
    // A(11+) only: C_22+ = 0.2185097, C_20 = -0.12615664, so f = Occ (<j0> -
    // 4 pi <j2> (0.2185097 y22+(v) - 0.12615664 y20(v))), times 0.269542.
    auto job = orbital_job("DIPO", {0, 2, 0, 0, 0, 0}, {1.5f, 2.0f, 0, 0, 0, 0, 2.5f});
    // A unit vector in the xz plane: sin^2 of its polar angle is 0.36, cos^2 is 0.64 and its
    // azimuth is 0.
    const std::array<float, 3> v{0.6f, 0.0f, 0.8f};
    for (float s2 : {0.0f, 0.04f}) {
        double J[2], dJ[2];
        // Q = 4 pi s, so s2 = 0.04 means Q = 0.8 pi. At s2 = 0 <j0> is 1 and <j2> is 0, and the
        // result is 0.269542 x 1.5 = 0.404313.
        Hydrogen_Radial_Function(2, 1, 2, 2.5, 12.566370614359172 * std::sqrt(double(s2)), J, dJ);
        const double y22 = std::sqrt(15.0 / (16.0 * 3.141592653589793)) * (0.36 - 0.0);  // sin^2 cos 2phi
        const double y20 = std::sqrt(5.0 / (16.0 * 3.141592653589793)) * (3 * 0.64 - 1);
        // The coefficient 2.0 of the orbital does not appear here, because the normalisation
        // divides it out. The angular part comes to about 0.080 <j2> in this direction.
        const double want = 0.269542 * 1.5 * (J[0] - 12.566370614359172 * J[1] * (0.2185097 * y22 - 0.12615664 * y20));
        float Fr = 0, Fi = 0;
        Orbital_Form_Factor(*job, 1, 1, s2, v, Fr, Fi, nullptr, nullptr);
        EXPECT_NEAR(Fr, want, 1e-6) << s2;
        EXPECT_EQ(Fi, 0.0f);
    }
}

}  // namespace

namespace {

TEST(Calc_Flipping_Ratio, DerivativesMatchDifferences) {
    // W0 of atom 2, the scale Sc1 and Ext1 of the isotropic extinction refined.
    auto prepare = [](Engine_Job& j, int model) {
        auto& st = j.state;
        st.r.run.Refined_Parameter_Count = 3;
        st.r.profile[0].Ext_Model = model;
        st.r.atoms[1].N_t = 4;
        st.r.atoms[1].Atom_Number[18] = 1;
        auto& pb = st.r.phase_params[0].ref();
        pb.Par_Number[0][0] = 2;
        pb.Par_Value[0][12] = 0.4f;
        pb.Par_Number[0][12] = 3;
        pb.Par_Value[0][13] = 0.05f;  // Ext2: Pb of the Becker-Coppens models
        Reflection_At(j.arrays.GAM, 0, 0) = 0.8f;
        Reflection_At(j.arrays.ICOD, 0, 0) = 1;
        // c0, c2, c3 of the Becker-Coppens models.
        REFS_at(j.arrays.REFS, 0, 0, 0) = 0.7f;
        REFS_at(j.arrays.REFS, 0, 1, 0) = 0.2f;
        REFS_at(j.arrays.REFS, 0, 2, 0) = 0.1f;
    };
    Flipping_Data fd;
    // Both polarisations are below 1, so the incomplete polarisation takes part in the ratio and
    // in its derivatives.
    fd.Polarisation_Plus = 0.95f;
    fd.Polarisation_Minus = 0.9f;
    fd.Wavelength = 0.84f;
    const std::array<float, 3> h{1, 1, 0};
    // For (1 1 0) in the cell 4.2 4.5 5.1: (1 / 17.64 + 1 / 20.25) / 4 = 0.026518.
    const float s2 = 0.0265180146f;
    // Models 2 and 3 hold the extinction factors constant in F_M: only their
    // own parameter is compared there.
    for (int model : {0, 1, 2, 3, 4}) {
        auto job = flipping_job();
        prepare(*job, model);
        // One element for each refined parameter.
        std::vector<float> d(3, 0.0f);
        const float R = Calc_Flipping_Ratio(*job, fd, 1, 1, 1, 1, 3, 0, 1, h, s2, d);
        // A ratio close to 1 would mean almost no magnetic part, and the derivatives compared
        // below would be close to 0.
        EXPECT_GT(std::abs(R - 1.0f), 0.05f);
        // Starts from a new job for each shift and applies prepare first, since prepare would
        // overwrite a shifted Ext1.
        auto ratio = [&](int which, float dv) {
            auto j = flipping_job();
            prepare(*j, model);
            if (which == 0) j->state.r.atoms[1].Atom_Value[18] += dv;
            if (which == 1) j->state.r.phase_params[0].ref().Par_Value[0][0] += dv;
            if (which == 2) j->state.r.phase_params[0].ref().Par_Value[0][12] += dv;
            return Calc_Flipping_Ratio(*j, fd, 1, 1, 1, 1, 3, 0, 1, h, s2, {});
        };
        // Model 0 compares W0 and Sc1, models 1 and 4 all three parameters, and models 2 and 3
        // Ext1 alone.
        for (int p = (model == 2 || model == 3) ? 2 : 0; p < (model == 0 ? 2 : 3); ++p) {
            const float e = 1e-2f;
            EXPECT_NEAR(d[static_cast<std::size_t>(p)], (ratio(p, e) - ratio(p, -e)) / (2 * e),
                        2e-3 + 1e-2 * std::abs(d[static_cast<std::size_t>(p)]))
                << "model " << model << " parameter " << p + 1;
        }
    }
}

}  // namespace

namespace {

TEST(Orbital_Form_Factor, StartingFormFactorsOfTheListingAreTheOrbitals) {
    // A p_x orbital (hydrogen-like 2p, Zeff 2.5) listed along (1, 0, 0):
    // y22+ = sqrt(15 / 16 pi), y20 = -sqrt(5 / 16 pi) there.
    Scratch_Dir dir;
    auto job = orbital_job("DIPO", {0, 2, 0, 0, 0, 0}, {1.5f, 2.0f, 0, 0, 0, 0, 2.5f});
    job->state.r.atoms[0].Atom = "Cu1";
    ASSERT_EQ(kestrel::core::unit_open(Listing_Unit, "s.out", kestrel::core::Open_Status::Replace,
                                       kestrel::core::Open_Action::Write),
              0);
    // Writes to the listing unit, which must be open by now; it is closed before the file is read.
    Write_Starting_Form_Factors(*job, 1, 1);
    kestrel::core::unit_close(Listing_Unit);
    std::istringstream in(dir.read("s.out"));
    std::vector<double> values;
    int line = 0;
    for (std::string l; std::getline(in, l); ++line)
        if (line >= 4) {
            std::istringstream s(l);
            for (double x; s >> x;) values.push_back(x);
        }
    // Fatal, because the checks index up to 99: value k - 1 belongs to s = 0.01 k, so the list
    // runs from 0.01 to 1.00.
    ASSERT_EQ(values.size(), 100u);
    const double y22 = std::sqrt(15.0 / (16.0 * 3.141592653589793)), y20 = -std::sqrt(5.0 / (16.0 * 3.141592653589793));
    // The first value, one from the middle and the last: a shift of the s scale by one step would
    // show at the steep end.
    for (int k : {1, 37, 100}) {
        const double s = 0.01 * k;
        double J[2], dJ[2];
        Hydrogen_Radial_Function(2, 1, 2, 2.5, 12.566370614359172 * s, J, dJ);
        const double want = 0.269542 * 1.5 * (J[0] - 12.566370614359172 * J[1] * (0.2185097 * y22 - 0.12615664 * y20));
        EXPECT_NEAR(values[static_cast<std::size_t>(k - 1)], want, 1e-5) << k;
    }
}

}  // namespace

namespace {

TEST(Disp_Form_Factor, OverlapAgreesWithQuadrature) {
    // A(10+) = A(00+) = 1, phases 0, along z: f_im = 4 pi <j1>_sp 2 y00 (1/2) y10(z),
    // y10(z) = sqrt(3 / 4 pi).
    const double y10 = std::sqrt(3.0 / (4.0 * 3.141592653589793));
    for (const auto& r : rows("disp_overlap.txt")) {
        // The file gives ns before np, but the record takes np first. The two charges in columns 3
        // and 4 are swapped in the same way on their way into the last two parameters.
        const int ns = std::stoi(r[1]), np = std::stoi(r[2]);
        const bool hydrogen = r[0] == "hydrogen";
        auto job = orbital_job("DISP", {np, ns, hydrogen ? 0 : -1, 0, 0, 0},
                               {1.0f, 0, 0, 0, 1.0f, 0, 1.0f, 0, float(num(r[4])), float(num(r[3]))});
        const double Q = num(r[5]);
        // The inverse of Q = 4 pi s: s2 = Q^2 / (16 pi^2).
        const float s2 = float(Q * Q / (16.0 * 3.141592653589793 * 3.141592653589793));
        float Fr = 0, Fi = 0;
        Disp_Form_Factor(*job, 1, s2, {0, 0, 1}, Fr, Fi, nullptr, nullptr);
        // 0.5641896 is 2 y00, and 0.5 is the product of the two amplitudes after normalisation, 1
        // / sqrt(2) each. The factors together are sqrt(3), so the result is 1.732 times the
        // radial integral.
        const double want = 4.0 * 3.141592653589793 * num(r[6]) * 0.5641896 * 0.5 * y10;
        EXPECT_NEAR(Fi, want, 2e-6 + 1e-4 * std::abs(want)) << r[0] << " " << ns;
    }
}

}  // namespace

namespace {

TEST(Object_Form_Factor, ShellSphereAndAnomalousAtoms) {
    // Species: f = c + f' = 3 + 0.5 at every s2, f'' = 0.25; s2 = 0.04, Q = 0.8 pi.
    const double Q = 0.8 * 3.141592653589793;
    // The amplitude of a uniform sphere, 1 in the limit x = 0. Neither this quotient nor the next
    // may be called with x = 0.
    auto phi1 = [](double x) { return 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x); };
    auto phi2 = [](double x) { return 60.0 * (2 * x + x * std::cos(x) - 3 * std::sin(x)) / std::pow(x, 5); };
    struct Case {
        std::string kind;
        std::vector<float> p;  // parameters 19..21
        double fr, fi;
    };
    // In the shell cases the scale 4 multiplies f and not f'': radius 0 gives 4 x 3.5 = 14 beside
    // 0.25. For SPHE the third value chooses the function: 1.9 gives phi1, 2.0 gives phi2, and 0
    // or 3 give 1. ANOM adds its own -0.7 to the constant 3 and leaves the species' 0.5 out.
    const std::vector<Case> cases = {
        {"SPHS", {1.2f, 4.0f}, 4 * 3.5 * std::sin(1.2 * Q) / (1.2 * Q), 0.25},
        {"SPHS", {0.0f, 4.0f}, 14.0, 0.25},
        {"SPHE", {1.5f, 2.0f, 1.9f}, 2 * phi1(1.5 * Q), 0.0},
        {"SPHE", {1.5f, 2.0f, 2.0f}, 2 * phi2(1.5 * Q), 0.0},
        // x = 0.025: the series, 1 - x^2/21, where the quotient loses its digits.
        {"SPHE", {0.01f, 2.0f, 2.0f}, 2 * (1 - 0.000625 / 21), 0.0},
        {"SPHE", {1.5f, 2.0f, 0.0f}, 1.0, 0.0},
        {"SPHE", {1.5f, 2.0f, 3.0f}, 1.0, 0.0},
        {"ANOM", {-0.7f, 1.1f}, 3.0 - 0.7, 1.1},
        {"MPOL", {5.0f, 5.0f}, 1.0, 0.0},
        {"TORE", {5.0f, 5.0f}, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        // The angles are passed as 0, since these kinds do not depend on an orientation in the
        // expected values.
        Object_Job o(c.kind, c.p, 0, 0, 0);
        auto& sp = o.job->state.r.species[0].Slot[0];
        sp.Coeff[8] = 3.0f;
        sp.Dfp = 0.5f;
        sp.Dfpp = 0.25f;
        o.job->state.r.run.Refined_Parameter_Count = 1;
        auto& a = o.job->state.r.atoms[0];
        // Radius and scale are both marked as refined; for the kinds that ignore them the
        // derivatives must come out as 0.
        a.Atom_Number[18] = a.Atom_Number[19] = 1;
        float Fr = 0, Fi = 0;
        Atom_Derivs dr{}, di{};
        Object_Form_Factor(*o.job, 1, 1, -1, 1, 0.04f, {1, 0, 0}, Fr, Fi, &dr, &di);
        EXPECT_NEAR(Fr, c.fr, 2e-6 * (1 + std::abs(c.fr))) << c.kind << " " << c.p[0];
        EXPECT_NEAR(Fi, c.fi, 1e-7) << c.kind;
        // The radius and scale slots against differences.
        for (int slot : {18, 19}) {
            // f'' is not set in the shifted jobs. The expected imaginary part of the shell is
            // constant, so it would cancel in the difference anyway.
            auto at = [&](float e) {
                Object_Job q(c.kind, c.p, 0, 0, 0);
                auto& s2p = q.job->state.r.species[0].Slot[0];
                s2p.Coeff[8] = 3.0f;
                s2p.Dfp = 0.5f;
                q.job->state.r.atoms[0].Atom_Value[static_cast<std::size_t>(slot)] += e;
                float r = 0, i = 0;
                Object_Form_Factor(*q.job, 1, 1, -1, 1, 0.04f, {1, 0, 0}, r, i, nullptr, nullptr);
                return std::pair<float, float>(r, i);
            };
            const float e = 1e-3f;
            // At radius 0 this evaluates 0.001 and -0.001. sin(x) / x is even, so the difference
            // is 0, as the derivative has to be there.
            const auto up = at(e), dn = at(-e);
            EXPECT_NEAR(dr[static_cast<std::size_t>(slot)], (up.first - dn.first) / (2 * e), 2e-3) << c.kind << slot;
            EXPECT_NEAR(di[static_cast<std::size_t>(slot)], (up.second - dn.second) / (2 * e), 2e-3) << c.kind << slot;
        }
    }
}

}  // namespace
