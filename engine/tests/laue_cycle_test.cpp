// SPDX-License-Identifier: GPL-3.0-or-later
// The Laue intensities of a cycle and their agreement output: one kernel
// call per unique reflection with its values copied to every spot of the
// entry, the per-spot geometric and flux factors, a group of harmonics
// joined to the spot that carries their intensity, an excluded spot kept out
// of the normal equations, the terms of the normal equations against hand
// values (the flux derivative in closed form), then the factors, the
// listing, the bad-reflection file and the correction file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "laue_fixture.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {
namespace {

using test::Laue_Job;

// The same layout (every column where it should be) and numbers equal to
// float precision (the hand values are in double).
void expect_line(const std::string& got, const std::string& want) {
    ASSERT_EQ(got.size(), want.size()) << got << "\n" << want;
    std::istringstream g(got), w(want);
    std::string a, b;
    while (w >> b) {
        ASSERT_TRUE(static_cast<bool>(g >> a)) << got;
        if (a == b) continue;
        const double x = std::stod(a), y = std::stod(b);
        EXPECT_NEAR(x, y, 2e-6 * std::abs(y) + 1e-4) << got << "\n" << want;
    }
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i] == ' ', want[i] == ' ') << "column " << i + 1;
}

// h k l I sigma r3 d r5 obliquity lambda r8 r9
const char* const Spots =
    "a harmonic group, a single spot and an excluded one\n"
    "  1  0  0   -1.0   1.0  0.0  4.00000  0.0  0.0  1.2  0.0  0.0\n"
    "  0  1  0   -1.0   1.0  0.0  4.00000  0.0  0.0  2.0  0.0  0.0\n"
    "  1  1  0  800.0  20.0  0.0  2.82843  0.0  0.0  1.5  0.0  0.0\n"
    "  1  1  1  500.0  25.0  0.0  2.30940  0.0  0.0  1.0  0.0  0.0\n"
    "  2  0  0  300.0  10.0  0.0  2.00000  0.0  0.0  3.5  0.0  0.0\n";

struct Spot {
    int h, k, l;
    double d, lambda;
};
const Spot Table[5] = {{1, 0, 0, 4.0, 1.2}, {0, 1, 0, 4.0, 2.0}, {1, 1, 0, 2.82843, 1.5}, {1, 1, 1, 2.30940, 1.0},
                       {2, 0, 0, 2.0, 3.5}};

// The toy structure factor F^2 = 1000 / (1 + h^2 + k^2 + l^2); its A, B and
// phase are left at the slot it is called for.
struct Cycle_Job : Laue_Job {
    int calls = 0;
    Intensity_Kernels kernels;
    const double g = 2.0, c1 = 0.3;
    explicit Cycle_Job(const char* spots = Spots) {
        auto& k = job->state.kept.pattern[0];
        k.Inc_Spect = 1;
        k.Det_Eff = 2;
        job->state.r.pattern_params[0].Glb_Value[40] = static_cast<float>(c1);
        job->state.r.pattern_params[0].Glb_Number[40] = 2;
        par(1, 1) = static_cast<float>(g);
        refine(1, 1, 1);
        kernels.Jbt0 = [this](Engine_Job& jb, const Strf_Call& c, Strf_Scratch&, std::span<float>) {
            ++calls;
            const float f = 1000.0f / (1.0f + c.Hkl[0] * c.Hkl[0] + c.Hkl[1] * c.Hkl[1] + c.Hkl[2] * c.Hkl[2]);
            Reflection_At(jb.arrays.ASFA, c.Reflection - 1, 0) = f / 10.0f;
            Reflection_At(jb.arrays.BSFA, c.Reflection - 1, 0) = 1.0f;
            Reflection_At(jb.arrays.FHASEN, c.Reflection - 1, 0) = 0.5f;
            return f;
        };
        files({{"spots.int", spots}});
        Read_Laue_Intensities(*job, 1, 1);
        Set_Wavelength_Histogram(*job);
    }
    // The hand values of spot i: F^2, G = 4 (d/lambda)^2, x - x0 and the flux.
    static double f2(int i) {
        const Spot& s = Table[i];
        return 1000.0 / (1 + s.h * s.h + s.k * s.k + s.l * s.l);
    }
    static double dx(int i) { return 2.0 * (Table[i].lambda - 1.75) / 2.5 + 0.2; }
    double corr(int i) const {
        const Spot& s = Table[i];
        return 4.0 * (s.d / s.lambda) * (s.d / s.lambda) * std::exp(-c1 * dx(i));
    }
    double ical(int i) const { return g * corr(i) * f2(i); }
};

TEST(LaueCycle, SpotsOfAnEntryShareOneKernelCall) {
    Cycle_Job j;
    Normal_Equations ne;
    ne.reset(2);
    Calc_Laue_Intensities(*j.job, 1, ne, j.kernels);
    auto& a = j.job->arrays;
    // (1 0 0) and (0 1 0) are one unique reflection: four calls for five
    // spots (the entry of the excluded spot is used too).
    EXPECT_EQ(j.calls, 4);
    EXPECT_FLOAT_EQ(j.at(a.FF, 24), 500.0f);
    EXPECT_FLOAT_EQ(j.at(a.FF, 23), 500.0f);
    // Each spot its own factors; the values the kernel left reach both spots.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(j.at(a.CORR, 24 - i), j.corr(i), 2e-5 * j.corr(i)) << i;
    EXPECT_FLOAT_EQ(j.at(a.ASFA, 23), 50.0f);
    EXPECT_FLOAT_EQ(j.at(a.ASFA, 24), 50.0f);
    EXPECT_FLOAT_EQ(j.at(a.BSFA, 23), 1.0f);
    EXPECT_FLOAT_EQ(j.at(a.FHASEN, 23), 0.5f);
    // The excluded spot: no value.
    EXPECT_EQ(j.at(a.ICOD, 20), 0);
    EXPECT_EQ(j.at(a.FF, 20), 0.0f);
    EXPECT_EQ(j.at(a.CORR, 20), 1.0f);

    // Two observations: the group closed by (1 1 0) and (1 1 1).
    const double I1 = j.ical(0) + j.ical(1) + j.ical(2), I2 = j.ical(3);
    const double d1 = 800.0 - I1, d2 = 500.0 - I2;
    EXPECT_NEAR(ne.Chi2, d1 * d1 / 400.0 + d2 * d2 / 625.0, 1e-4 * ne.Chi2);
    // dI/dg = I/g; dI/dc1 = -(x - x0) I per spot.
    const double s1 = I1 / j.g, s2 = I2 / j.g;
    const double c1a = -(j.dx(0) * j.ical(0) + j.dx(1) * j.ical(1) + j.dx(2) * j.ical(2)), c1b = -j.dx(3) * j.ical(3);
    EXPECT_NEAR(ne.RJAC[0], s1 * s1 / 400.0 + s2 * s2 / 625.0, 1e-4 * ne.RJAC[0]);
    EXPECT_NEAR(ne.RJAC[1], s1 * c1a / 400.0 + s2 * c1b / 625.0, 1e-4 * std::abs(ne.RJAC[1]));
    EXPECT_NEAR(ne.RJAC[3], c1a * c1a / 400.0 + c1b * c1b / 625.0, 1e-4 * ne.RJAC[3]);
    EXPECT_NEAR(ne.VX[0], d1 * s1 / 400.0 + d2 * s2 / 625.0, 1e-3 * std::abs(ne.VX[0]) + 1e-6);
    EXPECT_NEAR(ne.VX[1], d1 * c1a / 400.0 + d2 * c1b / 625.0, 1e-3 * std::abs(ne.VX[1]) + 1e-6);
    // The factor block: the four calculated spots.
    const auto& f = j.job->state.r.laue.Laue_Factors[0];
    ASSERT_EQ(f.size(), 4u);
    EXPECT_FLOAT_EQ(f[1].Lambda, 2.0f);
    EXPECT_NEAR(f[1].Flux, std::exp(-j.c1 * j.dx(1)), 1e-6);
}

TEST(LaueCycle, AgreementOutput) {
    Cycle_Job j;
    Normal_Equations ne;
    ne.reset(2);
    Calc_Laue_Intensities(*j.job, 1, ne, j.kernels);
    j.job->state.r.pattern[0].Prf = 0;
    core::unit_close(Listing_Unit);
    core::unit_open(Listing_Unit, "ljob.out", core::Open_Status::Replace, core::Open_Action::Write);
    const Intensity_Agreement f = Laue_Agreement_Output(*j.job, 1, 1, 1, 1);
    const double I1 = j.ical(0) + j.ical(1) + j.ical(2), I2 = j.ical(3);
    const double d1 = 800.0 - I1, d2 = 500.0 - I2;
    EXPECT_EQ(f.Observations, 2);
    EXPECT_NEAR(f.RF2, 100.0 * (std::abs(d1) + std::abs(d2)) / 1300.0, 1e-3);
    EXPECT_NEAR(f.Chi2, (d1 * d1 / 400.0 + d2 * d2 / 625.0) / 2.0, 1e-3 * f.Chi2);
    EXPECT_FLOAT_EQ(j.job->state.r.phase_pattern[0][0].R_Bragg, f.RF2);
    EXPECT_FLOAT_EQ(j.data(1).Chi2_Intens, f.Chi2);
    const double sw = 800.0 * 800.0 / 400.0 + 500.0 * 500.0 / 625.0;
    EXPECT_NEAR(f.RF2w, 100.0 * std::sqrt((d1 * d1 / 400.0 + d2 * d2 / 625.0) / sw), 1e-3);

    const auto lines = j.listing();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], " => Ical= scale*Corr*F2=scale*Lp*Flux*Abs*Eff*Ext*F2");
    EXPECT_EQ(lines[1], "   h   k   l ivk   cod      Iobs         Ical       Ical(mag)     Dif/sig  Flux.Ext.Abs.Eff    "
                        "Sinthet/lamb     Lambda ");
    char want[256];
    std::snprintf(want, sizeof want, "%4d%4d%4d%4d%6d%13s%13.4f%14.4f%14s%12.5f%s%14.5f%14.5f  ", 1, 0, 0, 0, 1, "",
                  j.ical(0), 0.0, "", j.corr(0), "     ", 0.125, 1.2);
    expect_line(lines[2], want);
    const double dev2 = d2 / 25.0;
    std::snprintf(want, sizeof want, "%4d%4d%4d%4d%6d%13.4f%13.4f%14.4f%14.4f%12.5f%s%14.5f%14.5f", 1, 1, 1, 0, 1, 500.0,
                  j.ical(3), 0.0, dev2, j.corr(3), "     ", 0.5 / 2.30940, 1.0);
    expect_line(lines[5], want);
    // The excluded spot: " Excl" and no deviation.
    EXPECT_NE(lines[6].find(" Excl"), std::string::npos);

    // The bad-reflection file: the spots beyond 0.60 of the largest |delta/sigma|.
    const auto bad = j.file_lines("ljob_bad_refl.hkl");
    ASSERT_GE(bad.size(), 5u);
    EXPECT_EQ(bad[2], "  => PCR-file:ljob.pcr");
    const double dev1 = d1 / 20.0, M = std::max(std::abs(dev1), std::abs(dev2));
    const std::size_t listed = (std::abs(dev1) > 0.6 * M ? 1 : 0) + (std::abs(dev2) > 0.6 * M ? 1 : 0);
    EXPECT_EQ(bad.size(), 5u + listed);

    // The correction file in increasing wavelength.
    const auto corr = j.file_lines("correction_file.inf");
    ASSERT_EQ(corr.size(), 5u);
    EXPECT_EQ(corr[0], "   h   k   l      Lambda        Flux   Absorption   Efficiency   Extinction");
    // The indices are those of the spot's unique reflection.
    const int order[4] = {3, 0, 2, 1};  // lambda 1.0, 1.2, 1.5, 2.0
    const auto& list = j.job->state.r.laue.Laue_Unique_List[0];
    for (int r = 0; r < 4; ++r) {
        const Spot& s = Table[order[r]];
        const int kr = static_cast<int>(Reflection_At(j.job->arrays.KR, Laue_Job::MaxR - 1 - order[r], 0));
        ASSERT_GE(kr, 1);
        const auto& e = list[static_cast<std::size_t>(kr - 1)].H;
        std::snprintf(want, sizeof want, "%4d%4d%4d%12.5f%12.5f%12.5f%12.5f%12.5f", e[0], e[1], e[2], s.lambda,
                      std::exp(-j.c1 * j.dx(order[r])), 1.0, 1.0, 1.0);
        expect_line(corr[static_cast<std::size_t>(r + 1)], want);
    }
}

// A group of more members than the 250 entries the Revavuz lists once had:
// every member with a value gets its line.
TEST(LaueCycle, RevavuzLinesOfALargeGroup) {
    constexpr int members = 300;
    Laue_Job j(1, "P m -3 m", 4.0f, members + 8);
    std::string text = "a large group\n";
    for (int i = 0; i < members; ++i) text += "  1  0  0  -1.0  1.0  0.0  4.0  0.0  0.0  1.2  0.0  0.0\n";
    text += "  1  1  0  800.0  20.0  0.0  2.82843  0.0  0.0  1.5  0.0  0.0\n";
    j.files({{"group.int", text}});
    Read_Laue_Intensities(*j.job, 1, 1);
    ASSERT_EQ(j.count(1), members + 1);
    auto& a = j.job->arrays;
    const int top = j.job->dims.MaxREFLX;
    for (int r = top; r > top - members - 1; --r) {
        j.at(a.FF, r) = 4.0f;
        j.at(a.CORR, r) = 1.0f;
    }
    j.job->state.r.run.Cry = 1;
    j.job->state.r.pattern[0].Fou = 2;
    j.job->state.r.pattern[0].Prf = 0;
    ASSERT_EQ(core::unit_open(Fourier_Unit, "ljob.fou", core::Open_Status::Replace, core::Open_Action::Write), 0);
    Laue_Agreement_Output(*j.job, 1, 1, 1, 1);
    core::unit_close(Fourier_Unit);
    const auto lines = j.file_lines("ljob.fou");
    // The phase line, then one line per slot of the group: G = 301 x 4,
    // t = sqrt(800 / 1204), |F|obs = 2 t.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(members + 2));
    EXPECT_EQ(lines[0].substr(0, 15), " Phase no.:   1");
    char want[64];
    // sigma(|F|obs) = |F|obs sigma / (2 F) = 2 t 20 / 1600 = 0.0204, on the
    // scale of |F|calc whatever the scale factor.
    const double t = std::sqrt(800.0 / 1204.0);
    std::snprintf(want, sizeof want, "%4d%4d%4d%8.2f%8.2f", 1, 0, 0, 2.0 * t, 2.0 * t * 20.0 / 1600.0);
    EXPECT_EQ(lines[1].substr(0, 28), std::string(want));
}

// Spots calculated from a known scale and spectrum coefficient are refined
// back to them from a distant start by the normal equations of the cycle.
TEST(LaueCycle, RefinesBackScaleAndSpectrum) {
    const double g_true = 2.0, c1_true = 0.3;
    struct S {
        int h, k, l;
        double lambda;
    };
    const S spots[] = {{1, 0, 0, 0.7}, {0, 0, 1, 2.6}, {1, 1, 0, 1.1}, {0, 1, 1, 2.2}, {1, 1, 1, 0.9},
                       {1, 1, -1, 1.9}, {2, 0, 0, 1.4}, {0, 2, 0, 2.9}, {2, 1, 0, 0.6}, {1, 2, 0, 1.7}};
    std::string text = "simulated spots\n";
    for (const S& s : spots) {
        const double n2 = s.h * s.h + s.k * s.k + s.l * s.l;
        const double d = 4.0 / std::sqrt(n2);
        const double x = 2.0 * (s.lambda - 1.75) / 2.5 + 0.2;
        const double I = g_true * 4.0 * (d / s.lambda) * (d / s.lambda) * std::exp(-c1_true * x) * 1000.0 / (1.0 + n2);
        char line[160];
        std::snprintf(line, sizeof line, "%3d %3d %3d %12.4f %10.4f 0 %9.6f 0 0 %6.3f 0 0\n", s.h, s.k, s.l, I, 0.01 * I,
                      d, s.lambda);
        text += line;
    }
    Cycle_Job j(text.c_str());
    ASSERT_EQ(j.count(1), 10);
    float& g = j.par(1, 1);
    float& c1 = j.job->state.r.pattern_params[0].Glb_Value[40];
    g = 1.5f;
    c1 = 0.05f;
    for (int cycle = 0; cycle < 10; ++cycle) {
        Normal_Equations ne;
        ne.reset(2);
        Calc_Laue_Intensities(*j.job, 1, ne, j.kernels);
        const double a = ne.RJAC[0], b = ne.RJAC[1], d = ne.RJAC[3];
        const double det = a * d - b * b;
        ASSERT_GT(det, 0.0);
        g += static_cast<float>((d * ne.VX[0] - b * ne.VX[1]) / det);
        c1 += static_cast<float>((a * ne.VX[1] - b * ne.VX[0]) / det);
    }
    EXPECT_NEAR(g, g_true, 1e-4);
    EXPECT_NEAR(c1, c1_true, 1e-4);
}

}  // namespace
}  // namespace kestrel::engine
