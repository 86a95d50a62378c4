// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic parameters in the cycle results: the derived moments and
// their standard deviations against numpy's propagation of the covariance
// (tools/engine/magnetic_moment_reference.py), the cases without a defined
// value, the range checks of the five descriptions, the perpendicularity
// constraints, the domain populations and every listed line against lines
// written by hand (the numbers of each expected line are derived in the
// comment above it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cycle/shift_job.hpp"
#include "engine_checks.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/cycle/magnetic_moments.hpp"

namespace kestrel::engine {
namespace {

using test::expect_lines;
using test::Lines;
using test::Shift_Job;

std::vector<double> numbers(const std::string& field) {
    std::istringstream in(field);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

crystal::Crystal_Cell cell_of(double a, double b, double c, double al, double be, double ga) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)},
                                {static_cast<float>(al), static_cast<float>(be), static_cast<float>(ga)}, cell, "A");
    return cell;
}

Axis_Cosines cosines_of(const crystal::Crystal_Cell& cell) {
    auto c = [](double deg) { return std::cos(deg * 3.14159265358979323846 / 180.0); };
    return {c(cell.Angles[0]), c(cell.Angles[1]), c(cell.Angles[2])};
}

// Every row of the reference: the length of a Cartesian moment and the
// crystal-axis components of a spherical one with their standard deviations,
// numpy's by a central-difference Jacobian, against the propagation here.
TEST(Magnetic_Moments, AgainstNumpyPropagationOfTheCovariance) {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/magnetic_moment_reference.txt");
    ASSERT_TRUE(in) << "missing magnetic_moment_reference.txt";
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream ls(line);
        for (std::string part; std::getline(ls, part, '|');) f.push_back(part);
        ASSERT_EQ(f.size(), 6u) << line;
        const std::string kind = f[0].substr(0, f[0].find(' '));
        const auto p = numbers(f[1]), x = numbers(f[2]), c9 = numbers(f[3]), want = numbers(f[4]), sig = numbers(f[5]);
        ASSERT_EQ(p.size(), 6u);
        ASSERT_EQ(c9.size(), 9u);
        const crystal::Crystal_Cell cell = cell_of(p[0], p[1], p[2], p[3], p[4], p[5]);
        Moment_Covariance c{};
        for (std::size_t i = 0; i < 9; ++i) c[i / 3][i % 3] = c9[i];
        SCOPED_TRACE(f[0]);
        if (kind == "cartesian") {
            const Moment_Length m = Cartesian_Moment_Length(cell, cosines_of(cell), {x[0], x[1], x[2]}, c);
            EXPECT_NEAR(m.M, want[0], 2e-6 * want[0]);
            EXPECT_NEAR(m.Sigma, sig[0], 1e-5 * sig[0]);
            EXPECT_FALSE(m.Variance_Negative);
        } else {
            const Crystal_Axis_Moment m = Spherical_To_Crystal_Axes(cell, x[0], x[1], x[2], c);
            for (std::size_t r = 0; r < 3; ++r) {
                EXPECT_NEAR(m.X[r], want[r], 2e-6 * (std::fabs(want[r]) + x[0]));
                EXPECT_NEAR(m.Sigma[r], sig[r], 1e-5 * sig[r] + 1e-9);
            }
        }
        ++rows;
    }
    EXPECT_EQ(rows, 24);
}

// The cases the formulas leave without a value give finite ones:
// - a moment of no length: M = 0 and its sigma 0 (sqrt(var)/M would be 0/0);
// - R = (1, 1, 0) in a cell with cos(alpha) = cos(beta) = 0 makes the Iz
//   denominator Mz + Mx cb + My ca = 0: no Iz;
// - Theta = 30, Itheta = 20: cot 30 cot 20 = 1.7321 x 2.7475 = 4.76 > 1: the
//   argument is held to -1, Iphi = Phi + 180;
// - Theta = 90 exactly: cot = 0, Iphi = Phi + 90 (no clamp).
TEST(Magnetic_Moments, UndefinedCasesGiveFiniteValues) {
    const crystal::Crystal_Cell cell = cell_of(4, 4, 6, 90, 90, 120);
    Moment_Covariance c{};
    c[0][0] = c[1][1] = c[2][2] = 0.01;
    const Moment_Length zero = Cartesian_Moment_Length(cell, cosines_of(cell), {0.0, 0.0, 0.0}, c);
    EXPECT_TRUE(zero.Zero_Length);
    EXPECT_EQ(zero.M, 0.0);
    EXPECT_EQ(zero.Sigma, 0.0);

    EXPECT_FALSE(Perpendicular_Iz({1.0, 1.0, 0.0}, 0.3, 0.2, cosines_of(cell)).Defined);
    // R = (1, 2, 2), I = (0.3, 0.2, Iz), cos(gamma) = -1/2, the others 0:
    //   R . I = Ix Mx + Iy My + cg (Ix My + Iy Mx) + Mz Iz = 0.3 + 0.4 - 0.5 (0.6 + 0.2) + 2 Iz = 0
    //   gives Iz = -0.3 / 2 = -0.15.
    const Perpendicular_Value iz = Perpendicular_Iz({1.0, 2.0, 2.0}, 0.3, 0.2, cosines_of(cell));
    ASSERT_TRUE(iz.Defined);
    EXPECT_NEAR(iz.Value, -0.15, 1e-7);

    const Perpendicular_Angle far = Perpendicular_Iphi(40.0, 30.0, 20.0);
    EXPECT_TRUE(far.Clamped);
    EXPECT_NEAR(far.Iphi, 220.0, 1e-9);
    const Perpendicular_Angle right = Perpendicular_Iphi(40.0, 90.0, 60.0);
    EXPECT_FALSE(right.Clamped);
    EXPECT_NEAR(right.Iphi, 130.0, 1e-9);
    for (double theta : {0.0, 180.0}) {
        const Perpendicular_Angle pole = Perpendicular_Iphi(10.0, theta, 90.0);
        EXPECT_TRUE(std::isfinite(pole.Iphi)) << theta;
    }
}

// ---- The whole routine --------------------------------------------------------

struct Mag_Job : Shift_Job {
    explicit Mag_Job(int jbt, std::array<float, 6> p = {5, 5, 5, 90, 90, 90}) {
        auto& s = st();
        s.r.phase[0].Jbt = jbt;
        s.r.phase[0].Hel = 0;
        s.kept.structure[0].Cell = cell_of(p[0], p[1], p[2], p[3], p[4], p[5]);
        s.r.phase_pattern[0][0].Contribution = 1;
        for (std::size_t i = 0; i < 6; ++i) s.r.phase_pattern[0][0].Cell_Parameters[i] = p[i];
    }
    Atom_Entry& atom(int i, const char* label, std::initializer_list<float> slots_from_6, int n_t = 1) {
        auto& s = st();
        s.r.phase[0].Nat = std::max(s.r.phase[0].Nat, i);
        Atom_Entry& a = s.r.atoms[static_cast<std::size_t>(i - 1)];
        a.Atom = label;
        a.N_t = n_t;
        int k = 5;
        for (float v : slots_from_6) a.Atom_Value[static_cast<std::size_t>(k++)] = v;
        return a;
    }
    void covariance(int p, int q, float v) {
        auto& a = job->arrays;
        a.RJAC.data[static_cast<std::size_t>((p - 1) + (q - 1) * a.RJAC.extent[0])] = v;
        a.RJAC.data[static_cast<std::size_t>((q - 1) + (p - 1) * a.RJAC.extent[0])] = v;
    }
    void run() {
        Phase_Classes c;
        c.Nuclear = false;
        c.Spherical = st().r.phase[0].Jbt < 0;
        Magnetic_Shifts(*job, call, 1, c);
    }
};

void refine(Atom_Entry& a, int slot, int p, float m) {
    a.Atom_Number[static_cast<std::size_t>(slot - 1)] = p;
    a.Atom_Code[static_cast<std::size_t>(slot - 1)] = m;
}
float value(const Atom_Entry& a, int s) { return a.Atom_Value[static_cast<std::size_t>(s - 1)]; }

// A Cartesian phase (Jbt 1, Hel 1) in a cubic cell, a = 5, with imaginary
// parts (slot kind 2):
//   Fe1 (vector 0): Mx 1 + 0.05 = 1.05 (sigma sqrt(0.001) = 0.031623),
//     Mz 2 - 0.15 = 1.85 (sigma sqrt(0.004) = 0.063246), MPhas 0.25 + 1 =
//     1.25 -> 0.25 (sigma sqrt(0.0002) = 0.014142, 141 in the summary);
//     M = sqrt(1.05^2 + 1.85^2) = sqrt(4.525) = 2.127205;
//     sM = sqrt(1.05^2 0.001 + 1.85^2 0.004) / M = 0.121624 / 2.127205 = 0.057176;
//     Mz refined: Iz = -(Ix Mx) / Mz = -(0.5 x 1.05) / 1.85 = -0.283784;
//     MI = sqrt(0.25 + 0.080533) = 0.574920, nothing imaginary refined: sMI 0.
//   Fe2 (vector 1, equivalent to its negative): My = 3 fixed, M = 3, no
//     imaginary rows.
//   O1 (N_t 0) neither moves nor is listed.
TEST(Magnetic_Shifts, CartesianMomentsConstraintAndListing) {
    KESTREL_REQUIRE_SHIFT_RULE();
    Mag_Job j(1);
    auto& st = j.st();
    st.r.phase[0].Hel = 1;
    st.r.phase[0].Nvk = 1;
    st.r.run.Rpa = 1;
    st.r.codes.phase[0].Phase_Atom_Level = 2;
    st.r.vectors[0].Minus_K_Equivalent = {1};
    Atom_Entry& fe1 = j.atom(1, "Fe1", {1.0f, 0.0f, 2.0f, 0.5f, 0.0f, 0.7f, 0.25f});
    refine(fe1, 6, 1, 1.0f);
    refine(fe1, 8, 2, 1.0f);
    refine(fe1, 12, 3, 1.0f);
    Atom_Entry& fe2 = j.atom(2, "Fe2", {0.0f, 3.0f, 0.0f, 0.1f, 0.0f, 0.0f});
    fe2.Vek = 1;
    Atom_Entry& o1 = j.atom(3, "O1", {0.3f}, 0);
    refine(o1, 6, 4, 1.0f);
    j.solution(1, 0.05f, 0.001f);
    j.solution(2, -0.15f, 0.004f);
    j.solution(3, 1.0f, 0.0002f);
    j.solution(4, 1.0f, 1.0f);
    j.run();

    EXPECT_FLOAT_EQ(value(fe1, 6), 1.05f);
    EXPECT_FLOAT_EQ(value(fe1, 8), 1.85f);
    EXPECT_NEAR(value(fe1, 11), -0.2837838f, 1e-6f);
    EXPECT_FLOAT_EQ(value(fe1, 12), 0.25f);
    EXPECT_FLOAT_EQ(value(o1, 6), 0.3f);
    // Recorded after the checks: MPhas as reduced.
    EXPECT_FLOAT_EQ(j.job->arrays.VALX.data[3], 0.25f);
    EXPECT_FLOAT_EQ(j.job->arrays.DVX.data[2], 1.0f);

    expect_lines(j.lines(Listing_Unit),
                 {"", "", " => Magnetic moment parameters, shifts, and standard deviations", "",
                  " Atom        Mx     dMx    sMx     My     dMy    sMy     Mz     dMz    sMz      M         sM   MPhas"
                  " dMPhas sMPhas",
                  " Fe1       1.050  0.050  0.032   0.000  0.000  0.000   1.850 -0.150  0.063   2.1272   0.0572  0.2500"
                  " 1.0000 0.0141",
                  "           0.500  0.000  0.000   0.000  0.000  0.000  -0.284  0.000  0.000   0.5749   0.0000  0.2500"
                  " 1.0000 0.0141-> Imaginary components",
                  " Fe2       0.000  0.000  0.000   3.000  0.000  0.000   0.000  0.000  0.000   3.0000   0.0000  0.0000"
                  " 0.0000 0.0000"});
    expect_lines(j.lines(Summary_Unit),
                 {"", " ==> MAGNETIC MOMENT PARAMETERS:", "",
                  "  Name     Mx   sMx    My    sMy    Mz    sMz       M    sM     MPhas   sMPhas", "",
                  " Fe1      1.050( 31)   0.000(  0)   1.850( 63)    2.1272( 571)    0.2500( 141)",
                  "        0.500(  0)   0.000(  0)  -0.284(  0)    0.5749(   0)-> Imag. components",
                  " Fe2      0.000(  0)   3.000(  0)   0.000(  0)    3.0000(   0)    0.0000(   0)"});
    expect_lines(j.lines(Parameter_Unit),
                 {"MOMR Fe1      1.05000   0.00000   1.85000   2.12720   0.25000",
                  "SIGM        0.03162   0.00000   0.06325   0.05718   0.01414",
                  "MOMI Fe1      0.50000   0.00000  -0.28378   0.57492",
                  "SIGM        0.00000   0.00000   0.00000   0.00000",
                  "MOMR Fe2      0.00000   3.00000   0.00000   3.00000   0.00000",
                  "SIGM        0.00000   0.00000   0.00000   0.00000   0.00000"});
}

// A spherical phase (Jbt -1, Hel 1) in a cubic cell, a = 4, with imaginary
// parts: Mom 2 + 0.5 = 2.5 (sigma sqrt(0.0025) = 0.05), Phi 30 + 10 = 40
// (sigma sqrt(4) = 2), Theta 60, MPhas 0.1; Im 1, Itheta 60.
//   Phi refined: Iphi = Phi + acos(-cot 60 cot 60) = 40 + acos(-1/3) = 40 + 109.4712 = 149.4712.
//   Crystal axes (cubic: X = Mom u): 2.5 (sin 60 cos 40, sin 60 sin 40, cos 60)
//     = (1.658535, 1.391676, 1.25); sigma^2(X_r) = u_r^2 0.0025 + (dX_r/dPhi)^2 4
//     with dX/dPhi = 2.5 sin 60 (-sin 40, cos 40, 0) pi/180:
//     sigma = (0.058823, 0.064237, 0.025).
//   Imaginary crystal axes: (sin 60 cos 149.4712, sin 60 sin 149.4712, cos 60)
//     = (-0.746, 0.440, 0.500), nothing refined.
TEST(Magnetic_Shifts, SphericalMomentsConstraintAndListing) {
    KESTREL_REQUIRE_SHIFT_RULE();
    Mag_Job j(-1, {4, 4, 4, 90, 90, 90});
    auto& st = j.st();
    st.r.phase[0].Hel = 1;
    st.r.run.Rpa = 1;
    st.r.codes.phase[0].Phase_Atom_Level = 2;
    Atom_Entry& mn = j.atom(1, "Mn1", {2.0f, 30.0f, 60.0f, 1.0f, 0.0f, 60.0f, 0.1f});
    refine(mn, 6, 1, 1.0f);
    refine(mn, 7, 2, 1.0f);
    j.solution(1, 0.5f, 0.0025f);
    j.solution(2, 10.0f, 4.0f);
    j.run();
    EXPECT_NEAR(value(mn, 10), 149.47122f, 1e-4f);
    expect_lines(j.lines(Listing_Unit),
                 {"", "", " => Magnetic moment parameters, shifts, and standard deviations", "",
                  " Atom         Mom     dMo     sMo      Ph      dPh     sPh     Tet      dTe     sTe   MPhas dMPhas sMPhas ",
                  " Mn1        2.500   0.500   0.050   40.000  10.000   2.000   60.000   0.000   0.000  0.1000 0.0000 0.0000",
                  "            1.000   0.000   0.000  149.471   0.000   0.000   60.000   0.000   0.000 -> Imaginary components"});
    expect_lines(j.lines(Summary_Unit),
                 {"", " ==> MAGNETIC MOMENT PARAMETERS:", "",
                  "  Name        Mom     sMo     Phi     sPhi     Tet     sTet     MPhas   sMPhas",
                  "          Mx      sMx      My      sMy      Mz      sMz", "",
                  " Mn1       2.500( 0.050)   40.000( 2.000)   60.000( 0.000)    0.1000(   0)",
                  "         1.659( 0.059)    1.392( 0.064)    1.250( 0.025)",
                  "           1.000( 0.000)  149.471( 0.000)   60.000( 0.000) -> Imag. components",
                  "        -0.746( 0.000)    0.440( 0.000)    0.500( 0.000) -> Imag. components", ""});
    expect_lines(j.lines(Parameter_Unit),
                 {"SPHR Mn1      2.50000  40.00000  60.00000   0.10000", "SIGM        0.05000   2.00000   0.00000   0.00000",
                  "SPHI Mn1      1.00000 149.47122  60.00000", "SIGM        0.00000   0.00000   0.00000"});
}

// The range checks, each right after its slot moves (R_at = 1, nothing
// listed): angles MOD 360 with the sign of the value, the moment phase
// reduced to its fractional part, the moduli held away from 0 at the
// positive limit (also when only another slot of the atom is refined).
TEST(Magnetic_Shifts, RangeChecksOfTheDescriptions) {
    KESTREL_REQUIRE_SHIFT_RULE();
    struct Case {
        const char* what;
        int jbt, hel, slot;
        float start, vx;
        int check;
        float want;
        int preset = 0;
        float preset_value = 0.0f;
    } cases[] = {
        {"spherical angle 350 + 20", -1, 0, 7, 350.0f, 20.0f, 7, 10.0f},
        {"spherical angle -350 - 20", -1, 0, 8, -350.0f, -20.0f, 8, -10.0f},
        {"spherical modulus crossing 0", -1, 0, 6, 0.0005f, -0.001f, 6, 0.001f},
        {"fixed modulus clamped when Phi moves", -1, 0, 7, 10.0f, 1.0f, 6, 0.001f, 6, 0.0f},
        {"spherical moment phase 1.3", -1, 0, 12, 0.8f, 0.5f, 12, 0.3f},
        {"Cartesian moment phase 1.3", 1, 0, 12, 0.8f, 0.5f, 12, 0.3f},
        {"Cartesian moment phase -1.3", 1, 0, 12, -0.8f, -0.5f, 12, -0.3f},
        {"Cartesian angle-like slot not reduced", 1, 0, 7, 350.0f, 20.0f, 7, 370.0f},
        {"user slot 12 MOD 360, not reduced", 5, 0, 12, 350.0f, 20.0f, 12, 10.0f},
        {"user slot 8 untouched", 5, 0, 8, 350.0f, 20.0f, 8, 370.0f},
        {"helix Mr below 0.0001", 1, 2, 6, 0.00005f, 0.00002f, 6, 0.0001f},
        {"helix Mi small negative", 1, 2, 7, -0.00003f, 0.00001f, 7, 0.0001f},
        {"helix Phi 350 + 20", 1, 2, 9, 350.0f, 20.0f, 9, 10.0f},
        {"helix phase not reduced", 1, 2, 12, 1.3f, 0.0f, 12, 1.3f},
    };
    for (const Case& c : cases) {
        Mag_Job j(c.jbt);
        j.st().r.phase[0].Hel = c.hel;
        j.call.list_out = j.call.list_sum = false;
        Atom_Entry& a = j.atom(1, "A1", {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f});
        if (c.preset) a.Atom_Value[static_cast<std::size_t>(c.preset - 1)] = c.preset_value;
        a.Atom_Value[static_cast<std::size_t>(c.slot - 1)] = c.start;
        refine(a, c.slot, 1, 1.0f);
        j.solution(1, c.vx, 0.0f);
        j.run();
        EXPECT_NEAR(value(a, c.check), c.want, 1e-5f) << c.what;
    }
}

bool finite_text(const Lines& lines) {
    for (const auto& l : lines)
        for (const char* bad : {"nan", "NaN", "inf", "Inf"})
            if (l.find(bad) != std::string::npos) return false;
    return true;
}

// The cases without a defined value, through the whole routine: a refined
// moment of no length (sM = sqrt(var)/M = 0/0; with Mz refined it has no
// Iz either), a real part with Mz + Mx cb + My ca = 0 (no Iz) and Theta 30, Itheta 20 (|cot cot| = 4.76 > 1, no
// Iphi): finite values, a warning on the screen and in the listing, no NaN.
TEST(Magnetic_Shifts, ValuesWithoutSolutionStayFiniteAndWarn) {
    KESTREL_REQUIRE_SHIFT_RULE();
    {
        Mag_Job j(1);
        j.st().r.phase[0].Hel = 1;
        j.st().r.codes.phase[0].Phase_Atom_Level = 2;
        Atom_Entry& z = j.atom(1, "Z1", {0.0f, 0.0f, 0.0f, 0.3f, 0.2f, 0.7f});
        refine(z, 6, 1, 1.0f);
        refine(z, 8, 2, 1.0f);
        j.solution(1, 0.0f, 0.01f);
        j.solution(2, 0.0f, 0.01f);
        Atom_Entry& w = j.atom(2, "W1", {1.0f, -1.0f, 0.0f, 0.3f, 0.2f, 0.7f});
        refine(w, 8, 3, 1.0f);
        j.solution(3, 0.0f, 0.01f);
        j.run();
        EXPECT_FLOAT_EQ(value(z, 11), 0.7f);  // kept
        EXPECT_FLOAT_EQ(value(w, 11), 0.7f);
        EXPECT_TRUE(j.lines(Parameter_Unit).empty());  // summarised, but Rpa is 0
        const Lines out = j.lines(Listing_Unit), sum = j.lines(Summary_Unit);
        EXPECT_TRUE(finite_text(out));
        EXPECT_TRUE(finite_text(sum));
        const std::string zero = " Warning! Zero magnetic moment of atom Z1: M and its sigma are listed as 0";
        const std::string no_iz = " Warning! No Iz makes the imaginary moment of atom W1 perpendicular to its real part: Iz kept";
        EXPECT_EQ(std::count(out.begin(), out.end(), zero), 1);
        EXPECT_EQ(std::count(out.begin(), out.end(), no_iz), 1);
        // On the screen as well (after the message prefix).
        EXPECT_EQ(std::count_if(j.messages.lines.begin(), j.messages.lines.end(),
                                [&](const std::string& m) { return m.find(no_iz) != std::string::npos; }),
                  1);
        // Z1's summary row: M 0 with sigma 0.
        EXPECT_NE(std::find(sum.begin(), sum.end(),
                            " Z1       0.000(100)   0.000(  0)   0.000(100)    0.0000(   0)    0.0000(   0)"),
                  sum.end());
    }
    {
        Mag_Job j(-1);
        j.st().r.phase[0].Hel = 1;
        Atom_Entry& s = j.atom(1, "S1", {2.0f, 40.0f, 30.0f, 1.0f, 0.0f, 20.0f});
        refine(s, 7, 1, 1.0f);
        j.solution(1, 0.0f, 1.0f);
        j.run();
        EXPECT_NEAR(value(s, 10), 220.0f, 1e-3f);  // Phi + acos(-1)
        const Lines out = j.lines(Listing_Unit);
        EXPECT_TRUE(finite_text(out));
        EXPECT_NE(std::find(out.begin(), out.end(),
                            " Warning! No Iphi makes the imaginary moment of atom S1 perpendicular to its real "
                            "part: the nearest direction is taken"),
                  out.end());
    }
    {
        // |Theta - Itheta| > 90: Iphi = Phi, Itheta = Theta + 90.
        Mag_Job j(-1);
        j.st().r.phase[0].Hel = 1;
        j.call.list_out = j.call.list_sum = false;
        Atom_Entry& s = j.atom(1, "S2", {2.0f, 10.0f, 170.0f, 1.0f, 0.0f, 20.0f});
        refine(s, 7, 1, 1.0f);
        j.solution(1, 10.0f, 1.0f);
        j.run();
        EXPECT_FLOAT_EQ(value(s, 10), 20.0f);
        EXPECT_FLOAT_EQ(value(s, 11), 260.0f);
    }
}

// Domain populations move with R_pr (0.5; R_at = 1 would show the wrong
// family) and the last one takes what the others leave:
//   domain 1: 0.5 + 0.5 x 0.1 = 0.55, sigma sqrt(0.0004) = 0.02, recorded;
//   domain 2 (multiplier -1): 0.3 - 0.5 x 0.04 = 0.28, sigma sqrt(0.0009) =
//     0.03, not recorded;
//   domain 3: 0.2 + 0.5 x 0.2 = 0.3 (recorded), normalised 1 - 0.55 - 0.28 = 0.17.
// A chiral set of one domain: Pop(2, 1) = 1 - Pop(1, 1) = 1 - 0.7 = 0.3.
TEST(Magnetic_Shifts, DomainPopulationsNormalisedAndListed) {
    KESTREL_REQUIRE_SHIFT_RULE();
    Mag_Job j(1);
    auto& st = j.st();
    st.r.run.R_pr = 0.5f;
    st.kept.phase[0].Domain_Record_Index = 1;
    Magnetic_Domain_Record set;
    set.Domain_Count = 3;
    set.Domain.resize(3);
    set.Domain[0][0] = {0.5f, 1.0f, 1.0f};
    set.Domain[1][0] = {0.3f, 2.0f, -1.0f};
    set.Domain[2][0] = {0.2f, 3.0f, 1.0f};
    st.kept.domain_records = {set};
    j.solution(1, 0.1f, 0.0004f);
    j.solution(2, 0.04f, 0.0009f);
    j.solution(3, 0.2f, 0.0f);
    j.run();
    const auto& d = st.kept.domain_records[0].Domain;
    EXPECT_FLOAT_EQ(d[0][0].Value, 0.55f);
    EXPECT_FLOAT_EQ(d[1][0].Value, 0.28f);
    EXPECT_NEAR(d[2][0].Value, 0.17f, 1e-6f);
    const auto& a = j.job->arrays;
    EXPECT_FLOAT_EQ(a.VALX.data[1], 0.55f);
    EXPECT_EQ(j.call.Param_Done[1], 0);  // the negative multiplier records nothing
    EXPECT_FLOAT_EQ(a.VALX.data[3], 0.3f);  // before normalisation
    const Lines out = j.lines(Listing_Unit), sum = j.lines(Summary_Unit);
    expect_lines(Lines(out.begin(), out.begin() + std::min<std::size_t>(8, out.size())),
                 {"", "", " ==>  MAGNETIC DOMAIN POPULATIONS (value, shift, sigma): ", "",
                  "      Domain # 1 Pop:     0.55000     0.05000     0.02000",
                  "      Domain # 2 Pop:     0.28000    -0.02000     0.03000",
                  "      Domain # 3 Pop:     0.17000     0.10000     0.00000", " "});
    expect_lines(Lines(sum.begin(), sum.begin() + std::min<std::size_t>(8, sum.size())),
                 {"", "", " ==>  MAGNETIC DOMAIN POPULATIONS (value, sigma): ", "",
                  "      Domain # 1 Pop:     0.55000     0.02000", "      Domain # 2 Pop:     0.28000     0.03000",
                  "      Domain # 3 Pop:     0.17000     0.00000", " "});

    Mag_Job c(1);
    c.call.list_out = false;
    c.st().kept.phase[0].Domain_Record_Index = 1;
    Magnetic_Domain_Record chiral;
    chiral.Domain_Count = 1;
    chiral.Chirality_Domains = true;
    chiral.Domain.resize(1);
    chiral.Domain[0][0] = {0.6f, 1.0f, 1.0f};
    chiral.Domain[0][1] = {0.9f, 0.0f, 0.0f};
    c.st().kept.domain_records = {chiral};
    c.solution(1, 0.1f, 0.0f);
    c.run();
    EXPECT_FLOAT_EQ(c.st().kept.domain_records[0].Domain[0][0].Value, 0.7f);
    EXPECT_NEAR(c.st().kept.domain_records[0].Domain[0][1].Value, 0.3f, 1e-6f);
    const Lines csum = c.lines(Summary_Unit);
    expect_lines(Lines(csum.begin(), csum.begin() + std::min<std::size_t>(6, csum.size())),
                 {"", "", " ==>  MAGNETIC DOMAIN POPULATIONS (value, sigma): ", "",
                  "      Domain # 1 Pop:     0.70000     0.00000", " Chir-Domain # 1 Pop:     0.30000     0.00000"});
}

// Basis functions (Jbt 1, Isy -2, three functions, the second imaginary):
// C1 0.5 + 3 x 0.0125 = 0.5375 with sigma 3 sqrt(2^-12) = 0.046875 (summary
// NINT(468.75) = 469, where truncation would give 468); C9 (slot 15) 1.5 +
// 0.5 = 2.0 with sigma sqrt(1e-4) = 0.01 (NINT 100): slots 13-15 move.
TEST(Magnetic_Shifts, BasisFunctionCoefficients) {
    KESTREL_REQUIRE_SHIFT_RULE();
    Mag_Job j(1);
    auto& st = j.st();
    st.r.phase[0].Isy = -2;
    st.r.phase[0].N_Bas = 3;
    st.r.symmetry[0].Basis_Imag_Flags[1] = 1;
    Atom_Entry& co = j.atom(1, "Co1", {0.5f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.125f, -0.25f, 0.75f, 1.5f});
    refine(co, 6, 1, 3.0f);
    refine(co, 15, 2, 1.0f);
    j.solution(1, 0.0125f, 1.0f / 4096.0f);
    j.solution(2, 0.5f, 1.0e-4f);
    j.run();
    expect_lines(j.lines(Listing_Unit),
                 {"", " =>   Coefficients of basis vectors, shifts, and standard deviations:",
                  " Atom        C1       dC1       sC1       C2       dC2       sC2        C3       dC3       sC3",
                  "             C4       dC4       sC4       C5       dC5       sC5        C6       dC6       sC6",
                  "             C7       dC7       sC7       C8       dC8       sC8        C9       dC9       sC9",
                  "          MPhas     dMPhas   sMPhas", "",
                  "   Co1     0.537500  0.037500  0.046875  0.100000  0.000000  0.000000  0.200000  0.000000  0.000000",
                  "           0.300000  0.000000  0.000000  0.400000  0.000000  0.000000  0.500000  0.000000  0.000000",
                  "          -0.250000  0.000000  0.000000  0.750000  0.000000  0.000000  2.000000  0.500000  0.010000",
                  "           0.125000  0.000000  0.000000"});
    expect_lines(j.lines(Summary_Unit),
                 {"", "", " ==>  COEFFICIENTS OF BASIS VECTORS: ", "",
                  "  =>  Real(0)-Imaginary(1) indicators of basis functions coefficients",
                  "        C1:0    C2:1    C3:0  ", " ",
                  "   Co1    C1=   0.5375( 469) C2=   0.1000(   0) C3=   0.2000(   0)",
                  "          C4=   0.3000(   0) C5=   0.4000(   0) C6=   0.5000(   0)",
                  "          C7=  -0.2500(   0) C8=   0.7500(   0) C9=   2.0000( 100)",
                  "          Phase/2pi=   0.1250(   0)"});
}

// A helix (Jbt -1, Hel 2): Chi 90 + 280 = 370 -> 10 (sigma 1); and a
// user-defined phase (Jbt 5): P7 350 + 20 = 370 -> 10 (sigma 0.5).
TEST(Magnetic_Shifts, HelixAndUserDefinedRows) {
    KESTREL_REQUIRE_SHIFT_RULE();
    {
        Mag_Job j(-1);
        j.st().r.phase[0].Hel = 2;
        Atom_Entry& h = j.atom(1, "Hx1", {2.0f, 1.5f, 90.0f, 30.0f, 45.0f, 7.0f, 0.1f});
        refine(h, 8, 1, 1.0f);
        j.solution(1, 280.0f, 1.0f);
        j.run();
        expect_lines(j.lines(Listing_Unit),
                     {"", "", " => Magnetic moment parameters, shifts, and standard deviations",
                      "  Atom     Mr       dMr       sMr        Mi       dMi       sMi       Chi      dChi      sChi",
                      "          Phi      dPhi      sPhi      Theta     dThet    sTheta      Phas    dPhas     sPhas",
                      " Hx1     2.000000  0.000000  0.000000  1.500000  0.000000  0.000000 10.000000280.000000  1.000000",
                      "          30.000000  0.000000  0.000000 45.000000  0.000000  0.000000  0.100000  0.000000  0.000000",
                      ""});
        expect_lines(j.lines(Summary_Unit),
                     {"", "", " => Magnetic moment parameters and standard deviations",
                      "   Atom       Mr        Mi       Chi       Phi     Theta      Phas",
                      "             sMr       sMi      sChi      sPhi    sTheta     sPhas",
                      " Hx1       2.0000    1.5000   10.0000   30.0000   45.0000    0.1000",
                      "             0.0000    0.0000    1.0000    0.0000    0.0000    0.0000"});
    }
    {
        // Summarised but not listed: the helix rows of the summary come
        // without their header.
        Mag_Job j(-1);
        j.st().r.phase[0].Hel = 2;
        j.call.list_out = false;
        j.atom(1, "Hx1", {2.0f, 1.5f, 10.0f, 30.0f, 45.0f, 7.0f, 0.1f});
        j.run();
        expect_lines(j.lines(Summary_Unit),
                     {" Hx1       2.0000    1.5000   10.0000   30.0000   45.0000    0.1000",
                      "             0.0000    0.0000    0.0000    0.0000    0.0000    0.0000"});
    }
    {
        Mag_Job j(5);
        Atom_Entry& u = j.atom(1, "Us1", {0.1f, 350.0f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f});
        refine(u, 7, 1, 1.0f);
        j.solution(1, 20.0f, 0.25f);
        j.run();
        expect_lines(j.lines(Listing_Unit),
                     {"", " =>   User-defined Magnetic Parameters :",
                      " Atom          P6       dP6       sp6        P7       dP7       sp7        P8       dP8       sp8",
                      "               P9       dP9       sp9       P10      dP10      sP10       P11      dP11      sP11",
                      "              P12      dP12      sP12       P13      dP13      sP13       P14      dP14      sP14",
                      "              P15      dP15      sP15", "",
                      " Us1     0.100000  0.000000  0.000000 10.000000 20.000000  0.500000  0.300000  0.000000  0.000000",
                      "           0.400000  0.000000  0.000000  0.500000  0.000000  0.000000  0.600000  0.000000  0.000000",
                      "           0.700000  0.000000  0.000000  0.800000  0.000000  0.000000  0.900000  0.000000  0.000000",
                      "           1.000000  0.000000  0.000000"});
        expect_lines(j.lines(Summary_Unit),
                     {"", " ==>  User-defined Magnetic Parameters", "",
                      " Name       P6       P7        P8        P9       P10       P11",
                      "           sP6      sP7       sP8       sP9      sP10      sP11",
                      "           P12      P13       P14       P15                    ",
                      "          sP12     sP13      sP14      sP15     ", "",
                      " Us1       0.1000   10.0000    0.3000    0.4000    0.5000    0.6000",
                      "             0.0000    0.5000    0.0000    0.0000    0.0000    0.0000",
                      "             0.7000    0.8000    0.9000    1.0000",
                      "             0.0000    0.0000    0.0000    0.0000"});
    }
}

// The moment restraints report: N = 2, W = 0.5, Chi2 = 1.5, S2 = 300:
// SM = N Chi2 W = 1.5, SM/S2 = 0.005; Rms 0.25. G12.3 of 0.5 is F8.3 and
// four blanks, of 1.5 F8.2 and four blanks, of 300 F8.0 and four blanks.
TEST(Magnetic_Shifts, MomentRestraintReport) {
    Mag_Job j(1);
    auto& st = j.st();
    st.r.phase[0].Mom_Restraints = 2;
    auto& r = st.r.cycle.Restraints.Phase[0];
    r.N[Moment_Kind] = 2;
    r.Q[Moment_Kind] = 0.5f;
    r.RMS[Moment_Kind] = 0.25f;
    st.r.cycle.Chi2 = 1.5f;
    st.r.cycle.S2 = 300.0f;
    j.call.list_out = false;
    j.run();
    const Lines sum = j.lines(Summary_Unit);
    const Lines want{"", " => Restraints(mag):",
                     "         Sum{W(Mobs-Mcal)**2}/ 2 =   0.500         SM/S2 =     0.00500",
                     "    SM=Chi2*Sum{W(Mobs-Mcal)**2} =    1.50    ",
                     "    S2=     Sum{w(yobs-ycal)**2} =    300.    ", "   Rms=Sqrt{Sum[Mobs-Mcal]**2/ 2}=    0.2500"};
    ASSERT_GE(sum.size(), want.size());
    expect_lines(Lines(sum.end() - static_cast<long>(want.size()), sum.end()), want);

    // A cycle without residuals (S2 = 0) shows a ratio of 0, not a division by zero.
    Mag_Job z(1);
    z.st().r.phase[0].Mom_Restraints = 2;
    z.st().r.cycle.Restraints.Phase[0] = r;
    z.st().r.cycle.Chi2 = 1.5f;
    z.call.list_sum = false;
    z.run();
    const Lines out = z.lines(Listing_Unit);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[out.size() - 4], "         Sum{W(Mobs-Mcal)**2}/ 2 =   0.500         SM/S2 =     0.00000");
}

// A magnetic phase 2 takes the positions of the equally labelled atoms of
// phase 1, refined by mode amplitudes and named with "magph1": Ti 0.5 +
// 0.5 x 0.02 x 2 = 0.52 in z; O1 (N_t 0) and Mn (no namesake) keep theirs.
// Without the mark (or with another phase's) nothing is taken.
TEST(Magnetic_Shifts, PositionsFromAModeRefinedParent) {
    for (const char* name : {"BaTiO3 magph1 parent", "BaTiO3 magph2 parent", "BaTiO3 magph1"}) {
        Mag_Job j(1);
        auto& st = j.st();
        j.call.list_out = j.call.list_sum = false;
        st.r.run.Nph = 2;
        st.r.phase[0].Jbt = 6;
        st.r.phase[0].Nat = 2;
        st.r.phase[0].Phase_Name = name;
        auto put = [&](int i, const char* label, std::array<float, 3> x, int n_t) {
            Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(i - 1)];
            a.Atom = label;
            a.N_t = n_t;
            for (std::size_t c = 0; c < 3; ++c) a.Atom_Value[c] = x[c];
            return &a;
        };
        put(1, "Ti", {0.5f, 0.5f, 0.5f}, 0);
        put(2, "O1", {0.5f, 0.5f, 0.0f}, 0);
        st.r.atom_tables.Symmetry_Modes_In_Use = true;
        auto& modes = st.r.atom_tables.Modes[0];
        modes.Amplitude_Count = 1;
        modes.Vector_Mode_Count = 2;
        modes.Vector_Modes = {Vector_Mode{1, "Ti", "GM4-", 0.5f, {0.0f, 0.0f, 0.02f}},
                              Vector_Mode{1, "O1", "GM4-", 0.5f, {0.0f, 0.0f, -0.01f}}};
        st.r.phase_params[0].ref().Par_Value[0][97] = 2.0f;
        st.r.phase[1].Jbt = 1;
        st.r.phase[1].Nat = 3;
        Atom_Entry* ti = put(3, "Ti", {0.1f, 0.1f, 0.1f}, 1);
        Atom_Entry* o = put(4, "O1", {0.2f, 0.2f, 0.2f}, 0);
        Atom_Entry* mn = put(5, "Mn", {0.3f, 0.3f, 0.3f}, 1);
        Phase_Classes c;
        c.Nuclear = false;
        c.Atom_Offset = 2;
        Magnetic_Shifts(*j.job, j.call, 2, c);
        const bool parent = std::string(name).find("magph1") != std::string::npos;
        EXPECT_FLOAT_EQ(ti->Atom_Value[0], parent ? 0.5f : 0.1f) << name;
        EXPECT_FLOAT_EQ(ti->Atom_Value[2], parent ? 0.52f : 0.1f) << name;
        EXPECT_FLOAT_EQ(o->Atom_Value[2], 0.2f) << name;
        EXPECT_FLOAT_EQ(mn->Atom_Value[2], 0.3f) << name;
    }
}

// The reference rows again, through the whole routine: the three slots of
// the moment refined as parameters 1 to 3 with the row's covariance (off-
// diagonal terms included) and no shift; M and sM from the parameter
// file (F10.5), the crystal-axis components of spherical moments and their
// sigmas from the summary (F8.3 and F6.3).
TEST(Magnetic_Shifts, DerivedMomentsOfTheReferenceRows) {
    KESTREL_REQUIRE_SHIFT_RULE();
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/magnetic_moment_reference.txt");
    ASSERT_TRUE(in);
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream ls(line);
        for (std::string part; std::getline(ls, part, '|');) f.push_back(part);
        const bool cartesian = f[0].rfind("cartesian", 0) == 0;
        const auto p = numbers(f[1]), x = numbers(f[2]), c9 = numbers(f[3]), want = numbers(f[4]), sig = numbers(f[5]);
        SCOPED_TRACE(f[0] + "|" + f[2]);
        Mag_Job j(cartesian ? 1 : -1, {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                                       static_cast<float>(p[3]), static_cast<float>(p[4]), static_cast<float>(p[5])});
        j.st().r.run.Rpa = 1;
        Atom_Entry& a = j.atom(1, "M1", {static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2])});
        // The second slot follows its parameter with multiplier -2: RJAC holds
        // the row's covariance divided by m_i m_j.
        const double m[3] = {1.0, -2.0, 1.0};
        for (int s = 0; s < 3; ++s) {
            refine(a, 6 + s, s + 1, static_cast<float>(m[s]));
            for (int t = 0; t < 3; ++t)
                j.covariance(s + 1, t + 1, static_cast<float>(c9[static_cast<std::size_t>(3 * s + t)] / (m[s] * m[t])));
        }
        j.run();
        if (cartesian) {
            const Lines rpa = j.lines(Parameter_Unit);
            ASSERT_EQ(rpa.size(), 2u);
            const auto momr = numbers(rpa[0].substr(11)), sigm = numbers(rpa[1].substr(5));
            ASSERT_EQ(momr.size(), 5u);
            ASSERT_EQ(sigm.size(), 5u);
            EXPECT_NEAR(momr[3], want[0], 1e-5);
            EXPECT_NEAR(sigm[3], sig[0], 1e-5);
        } else {
            const Lines sum = j.lines(Summary_Unit);
            ASSERT_GE(sum.size(), 2u);
            std::string axes = sum.back();
            for (char& ch : axes)
                if (ch == '(' || ch == ')') ch = ' ';
            const auto v = numbers(axes);
            ASSERT_EQ(v.size(), 6u) << sum.back();
            for (std::size_t r = 0; r < 3; ++r) {
                EXPECT_NEAR(v[2 * r], want[r], 6e-4);
                EXPECT_NEAR(v[2 * r + 1], sig[r], 6e-4);
            }
        }
        ++rows;
    }
    EXPECT_EQ(rows, 24);
}

}  // namespace
}  // namespace kestrel::engine
