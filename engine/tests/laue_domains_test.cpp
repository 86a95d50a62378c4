// SPDX-License-Identifier: GPL-3.0-or-later
// Laue spots of a job with domains, spot by spot (a twin of two domains
// against hand sums of the single-domain values, no spectrum factors, no
// lambda/2 harmonic, an excluded spot kept out, the extinction wavelength),
// the Laue kernel dispatch beside the single-crystal one, and the ratio of
// the measured to the calculated sums of a Laue phase.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "laue_fixture.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"

namespace kestrel::engine {
namespace {

using test::Laue_Job;

// h k l I sigma r3 d r5 obliquity lambda r8 r9; at slots 24, 23, 22, 21.
const char* const Spots =
    "a twin group, an excluded spot and a single spot\n"
    "  1  0  0   -1.0   1.0  0.0  4.00000  0.0  60.0  1.2  0.0  0.0\n"
    "  0  1  0  700.0   5.0  0.0  4.00000  0.0  60.0  2.0  0.0  0.0\n"
    "  1  1  0  500.0  20.0  0.0  2.82843  0.0  60.0  1.5  0.0  0.0\n"
    "  2  0  0  290.0   2.0  0.0  2.00000  0.0  60.0  2.5  0.0  0.0\n";

// F^2 = 1000 / (1 + h^2 + 2 k^2 + 3 l^2): (1 0 0) 500, (0 1 0) 1000/3,
// (1 1 0) 250, (2 0 0) 200.
double toy(double h, double k, double l) { return 1000.0 / (1.0 + h * h + 2.0 * k * k + 3.0 * l * l); }

struct Domain_Job : Laue_Job {
    Intensity_Kernels kernels;
    Domain_Job() {
        // Spectrum and efficiency models that would change every spot's
        // factor (flux exp(-0.3 (x - x0)), obliquity 60 degrees: 2).
        auto& k = job->state.kept.pattern[0];
        k.Inc_Spect = 1;
        k.Det_Eff = 0;
        job->state.r.pattern_params[0].Glb_Value[40] = 0.3f;
        // The cubic metric of a = 4: A = B = C = 1/16.
        for (int s = 6; s <= 8; ++s) par(1, s) = 0.0625f;
        kernels.Jbt0 = [](Engine_Job&, const Strf_Call& c, Strf_Scratch&, std::span<float>) {
            return static_cast<float>(toy(c.Hkl[0], c.Hkl[1], c.Hkl[2]));
        };
        files({{"spots.int", Spots}});
        Read_Laue_Intensities(*job, 1, 1);
    }
};

TEST(LaueDomains, TwoDomainsAgainstSumsOfSingleDomainValues) {
    Domain_Job j;
    auto& a = j.job->arrays;
    ASSERT_EQ(j.count(1), 4);
    j.job->state.r.phase[0].N_Domains = 2;
    // S = 2 (parameter 1), fraction of domain 1 = 0.3 (parameter 2), domain 2 the rest.
    j.par(1, 1) = 2.0f;
    j.refine(1, 1, 1);
    j.par(1, Scale_Factor_Slot(2)) = 0.3f;
    j.refine(1, Scale_Factor_Slot(2), 2);
    // A lambda/2 fraction has no meaning for Laue spots: no harmonic, no refusal.
    j.par(1, 35) = 0.5f;
    j.at(a.ICOD, 24) = 1;
    j.at(a.ICOD, 23) = 2;
    j.at(a.ICOD, 22) = 0;
    j.at(a.ICOD, 21) = 2;
    Normal_Equations ne;
    ne.reset(2);
    Calc_Laue_Intensities_Domains(*j.job, 1, ne, j.kernels);

    // Every spot at its own slot, no unique list (KR 0), no spectrum factor.
    EXPECT_FLOAT_EQ(j.at(a.FF, 24), 500.0f);
    EXPECT_FLOAT_EQ(j.at(a.FF, 23), 1000.0f / 3.0f);
    EXPECT_FLOAT_EQ(j.at(a.FF, 22), 0.0f);
    EXPECT_FLOAT_EQ(j.at(a.FF, 21), 200.0f);
    for (int r = 21; r <= 24; ++r) EXPECT_FLOAT_EQ(j.at(a.CORR, r), 1.0f) << r;

    // Observation 1, the twin (1 0 0) in domain 1 and (0 1 0) in domain 2:
    //   I1 = S (0.3 F(100) + 0.7 F(010)), dI1/dS = I1 / S, dI1/df = S (F(100) - F(010)).
    // Observation 2, (2 0 0) in domain 2: I2 = 0.7 S F(200), dI2/dS = 0.7 F(200), dI2/df = -S F(200).
    // The excluded (1 1 0) with its strong intensity forms none.
    const double S = 2.0, f = 0.3;
    const double I1 = S * (f * 500.0 + (1 - f) * 1000.0 / 3.0), I2 = S * (1 - f) * 200.0;
    const double d1 = 700.0 - I1, d2 = 290.0 - I2, V1 = 25.0, V2 = 4.0;
    const double a1[2] = {I1 / S, S * (500.0 - 1000.0 / 3.0)}, a2[2] = {(1 - f) * 200.0, -S * 200.0};
    EXPECT_NEAR(ne.Chi2, d1 * d1 / V1 + d2 * d2 / V2, 1e-4 * ne.Chi2);
    for (int q = 0; q < 2; ++q) {
        const double vx = d1 * a1[q] / V1 + d2 * a2[q] / V2;
        EXPECT_NEAR(ne.VX[static_cast<std::size_t>(q)], vx, 1e-4 * std::abs(vx)) << q;
        for (int p = q; p < 2; ++p) {
            const double rj = a1[q] * a1[p] / V1 + a2[q] * a2[p] / V2;
            EXPECT_NEAR(ne.RJAC[static_cast<std::size_t>(q * 2 + p)], rj, 1e-4 * std::abs(rj)) << q << p;
        }
    }
    EXPECT_TRUE(j.job->state.r.laue.Laue_Factors[0].empty());

    // The job's Laue routine takes this variant when a phase has domains:
    // with the engine's kernels and no atoms every F^2 is 0, so the two
    // observations give 700^2/25 + 290^2/4 = 40625 (the excluded spot would
    // add 500^2/400).
    Normal_Equations ne2;
    ne2.reset(2);
    Laue_Intensity_Cycle(*j.job, 1, ne2, 1);
    EXPECT_NEAR(ne2.Chi2, 40625.0, 1e-3);
}

TEST(LaueDomains, ExtinctionAtThePhasesOrTheSpotsWavelength) {
    // Shelx-like isotropic extinction, x = 0.1, of (2 0 0) with F^2 = 200 and
    // s = 1/16: y = (1 + 0.1 * 0.001 lambda^3 F / sin 2theta)^-1/2 with
    // sin theta = lambda / 4 (numpy: lambda 2.5 -> 0.870304, 1.0 -> 0.979963).
    struct Case {
        int jtyp;
        float phase_lambda;
        double y;
    };
    for (const Case& c : {Case{-1, 1.0f, 0.870304}, Case{0, 1.0f, 0.979963}, Case{0, 0.0f, 0.870304}}) {
        Domain_Job j;
        j.job->state.r.phase[0].N_Domains = 1;
        j.data(1).Ext = Ext_Shelx_Isotropic;
        j.data(1).Lambda = c.phase_lambda;
        j.job->state.r.phase_pattern[0][0].Jtyp = c.jtyp;
        j.par(1, 13) = 0.1f;
        Normal_Equations ne;
        ne.reset(0);
        Calc_Laue_Intensities_Domains(*j.job, 1, ne, j.kernels);
        EXPECT_NEAR(j.at(j.job->arrays.CORR, 21), c.y, 2e-6) << c.jtyp << " " << c.phase_lambda;
    }
}

TEST(LaueKernel, DispatchDiffersFromTheSingleCrystalOne) {
    Laue_Job j;
    auto& a = j.job->arrays;
    auto& pc = j.job->state.r.phase[0];
    Intensity_Kernels ks;
    ks.Jbt0 = [](Engine_Job&, const Strf_Call&, Strf_Scratch&, std::span<float>) { return 50.0f; };
    ks.Multipole = [](Engine_Job&, const Strf_Call&, Strf_Scratch&, std::span<float>) { return 99.0f; };
    ks.Jbt15 = ks.Jbt0;
    // The magnetic kernel shows the propagation vector it was given (10 per
    // vector number; -1 when it must take the slot's).
    ks.Mag_Symop = [](Engine_Job&, const Strf_Call&, const Magnetic_Options& o, Strf_Scratch&, std::span<float>) {
        return o.Kvec_Number ? 10.0f * static_cast<float>(*o.Kvec_Number) : -1.0f;
    };
    const int r = 24;
    j.at(a.ICOD, r) = 0;
    j.at(a.IWW, r) = 0;
    j.at(a.IHKL, r) = 1;
    Strf_Call c;
    c.Pattern = 1;
    c.Phase = 1;
    c.Reflection = r;
    c.Hkl = {1, 0, 0};
    c.S2 = 0.0625f;
    struct Case {
        const char* what;
        int jbt, itypdata, vector, slot_vector;
        float laue, single_crystal;
    };
    const Case cases[] = {
        // A fundamental without code or harmonic: the single-crystal kernel
        // gives it no nuclear part, the Laue one always does.
        {"Jbt 10 fundamental", 10, 0, 0, 0, 50.0f, 0.0f},
        // No flipping ratios for Laue spots.
        {"Jbt 10 flipping ratios", 10, 2, 0, 0, 50.0f, 99.0f},
        // The call's vector reaches the magnetic kernels.
        {"Jbt 1 satellite", 1, 0, 2, 1, 20.0f, -1.0f},
        {"Jbt 10 satellite", 10, 0, 3, 1, 30.0f, -1.0f},
        {"Jbt 15: no Laue calculation", 15, 0, 0, 0, 0.0f, 50.0f},
    };
    for (const Case& k : cases) {
        pc.Jbt = k.jbt;
        j.data(1).Itypdata = k.itypdata;
        j.at(a.IHKL, r) = k.slot_vector;
        c.Vector = k.vector;
        Strf_Scratch s;
        EXPECT_FLOAT_EQ(Laue_Reflection_F2(*j.job, ks, c, s, {}), k.laue) << k.what;
        EXPECT_FLOAT_EQ(Calc_Intensity_Kernel(*j.job, ks, c, s, {}), k.single_crystal) << k.what;
    }
}

TEST(LaueScaleRatio, MeasuredOverCalculatedSumsOfAPhase) {
    Domain_Job j;
    auto& a = j.job->arrays;
    j.par(1, 1) = 2.0f;
    j.at(a.ICOD, 22) = 0;  // (1 1 0) excluded: its intensity counts, its value does not
    std::array<float, NPHT> ratio{};
    ratio.fill(-1.0f);
    Laue_Scale_Ratio(*j.job, 1, ratio, j.kernels);
    // Measured 700 + 500 + 290; calculated 2 (500 + 1000/3) + 0 + 2 * 200.
    EXPECT_NEAR(ratio[0], 1490.0 / (2.0 * (500.0 + 1000.0 / 3.0) + 400.0), 1e-6);
    EXPECT_FLOAT_EQ(ratio[1], -1.0f);  // a phase that takes no part keeps its entry
    EXPECT_FLOAT_EQ(j.at(a.FF, 21), 200.0f);
    EXPECT_FLOAT_EQ(j.at(a.FF, 22), 0.0f);
    EXPECT_FLOAT_EQ(j.at(a.CORR, 22), 1.0f);
    // Nothing calculated: 0.
    for (int r = 21; r <= 24; ++r) j.at(a.ICOD, r) = 0;
    Laue_Scale_Ratio(*j.job, 1, ratio, j.kernels);
    EXPECT_FLOAT_EQ(ratio[0], 0.0f);
}

}  // namespace
}  // namespace kestrel::engine
