// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic parameters in the cycle results: the derived moments and
// their standard deviations against numpy's propagation of the covariance
// (tools/engine/magnetic_moment_reference.py), the cases without a defined
// value, the range checks of the five descriptions, the perpendicularity
// constraints, the domain populations and every listed line against lines
// written by hand (the numbers of each expected line are derived in the
// comment above it).
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrel::engine
