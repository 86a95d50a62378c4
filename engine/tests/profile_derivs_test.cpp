// SPDX-License-Identifier: GPL-3.0-or-later
// The asymmetry functions against their closed forms, and the distribution
// of one reflection's derivatives over the refined parameters: every kind of
// item gets its factor, a number carried by several items takes the factor
// of the highest-ranking one, and the conditions that switch rows off.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/profile/profile_derivs.hpp"

using namespace kestrel::engine;

TEST(Berar_Baldinozzi_Asym, ClosedFormsOddnessAndExtremes) {
    // z = 0.5: Fa = exp(-1/4) = 0.77880078; Fb = Fa (1 - 3) = -1.5576016.
    float fa = 0, fb = 0;
    Berar_Baldinozzi_Asym(0.5f, fa, fb);
    EXPECT_NEAR(fa, 0.77880078, 1e-6);
    EXPECT_NEAR(fb, -1.5576016, 2e-6);
    Berar_Baldinozzi_Asym(0.0f, fa, fb);
    EXPECT_EQ(fa, 0.0f);
    EXPECT_EQ(fb, 0.0f);
    // Odd in z; Fa' = 2 exp(-z^2)(1 - 2 z^2) vanishes at 1/sqrt 2, where
    // Fa = sqrt 2 exp(-1/2) = 0.85776388.
    for (float z : {0.3f, 1.1f, 2.7f}) {
        float a1, b1, a2, b2;
        Berar_Baldinozzi_Asym(z, a1, b1);
        Berar_Baldinozzi_Asym(-z, a2, b2);
        EXPECT_EQ(a1, -a2) << z;
        EXPECT_EQ(b1, -b2) << z;
    }
    const float zm = 1.0f / std::sqrt(2.0f);
    float peak, lo, hi, unused;
    Berar_Baldinozzi_Asym(zm, peak, unused);
    Berar_Baldinozzi_Asym(zm - 0.01f, lo, unused);
    Berar_Baldinozzi_Asym(zm + 0.01f, hi, unused);
    EXPECT_NEAR(peak, 0.85776388, 1e-6);
    EXPECT_GT(peak, lo);
    EXPECT_GT(peak, hi);
}

namespace {

// A job with one pattern and one phase whose refined parameters are
// numbered by the items below; DERSTO(row, j) = j.
struct Distributor_Setup {
    std::unique_ptr<Engine_Job> job = test::small_job(1, 10, 5, 30, 4);
    Peak_Context ctx;
    Profile_Point_Terms t;
    TCH_Width_Derivatives tch{0.6f, 0.5f, -0.2f, 0.3f};
    static constexpr int row = 2, slot = 1;
    Distributor_Setup() {
        Allocate_Dynamic_Arrays(*job);
        Engine_State& st = job->state;
        Phase_Params_Block& b = st.r.phase_params[0].ref();
        auto number = [&](int slot1, int q) { b.Par_Number[0][slot1 - 1] = q; };
        number(1, 1);                 // Scale
        number(3, 2);                 // U
        number(18, 3);                // first strain coefficient
        number(34, 4), number(43, 4);  // GauSiz and U2 share a number
        number(15, 5);                // X
        number(16, 6);                // Y
        number(51, 7);                // a size harmonic
        number(6, 8);                 // metric A
        number(7, 9), number(17, 9);  // metric B and Shape1 share a number
        number(33, 10);               // mixing xi
        st.r.pattern_params[0].Glb_Number[0] = 11;  // Zero
        number(95, 11);                             // Zero_ph, the same number
        number(64, 12);               // an hkl-dependent shift coefficient
        number(41, 13);               // S_L
        number(35, 14), number(36, 14);  // Asy2 (Fb) and Asy3 (Fa): the later, Asy3, wins
        number(14, 15), number(37, 15);  // Asy1 (Fa) and Asy4 (Fb): Asy4 wins
        number(100, 16), number(101, 17), number(102, 2), number(103, 19), number(104, 20);  // own block
        number(42, 20);               // D_L shares the own block's last number
        st.r.vectors[0].Number = {{21, 0, 0}};
        st.r.phase[0].Nvk = 1;
        b.Par_Value[0][33 - 1] = 0.3f;  // xi
        st.r.phase[0].ModS = 1;
        // Number 22: an atomic parameter (no item of the profile).
        for (int q = 0; q < 30; ++q) job->arrays.DERSTO.data[static_cast<std::size_t>(row + 4 * q)] = float(q + 1);
        Reflection_At(job->arrays.HALFG, slot, 0) = 0.8f;
        job->arrays.HSS.data[row] = 0.25f;
        job->arrays.TANN.data[row] = 0.4f;
        ctx.dF_dEta = 0.7f, ctx.dF_dFwhm = -1.3f, ctx.dF_dPos = 2.1f, ctx.dF_dSL = 0.9f, ctx.dF_dDL = -0.4f;
        ctx.Fwhm = 0.5f, ctx.Delta = 0.1f;
        t.slot = slot, t.row = row, t.s = 2.0f, t.P = 1.5f, t.A = 0.8f, t.Fa_term = 0.12f, t.Fb_term = -0.05f,
        t.a = 0.2f;
    }
    Profile_Parameter_Map map() const { return Build_Profile_Parameter_Map(job->state, 1, 1, 22); }
};

}  // namespace

TEST(Profile_Derivs_TCH, EachItemGetsItsFactorByPrecedence) {
    Distributor_Setup su;
    // The distributor's factors from the set-up's numbers, C = P A = 1.2.
    const double C = 1.2, hg = 0.8, hss = 0.25, tn = 0.4, xi = 0.3;
    const double dfhg = -0.2 * 0.7 + 0.6 * -1.3, dfhl = 0.3 * 0.7 + 0.5 * -1.3;
    const double h = dfhg / (hg * C), u = h / 2, g = 2.1 / C, f = dfhl / (hss * C), d = dfhl / C;
    struct Case {
        bool asym, no_size;
        int own;
        std::map<int, double> e;  // parameter number -> factor
    };
    const double strain = xi * f + h * tn * (1 - xi) * (1 - xi), xif = hss * h * (xi - 1) * tn + d;
    const std::vector<Case> cases = {
        {false, false, 0,
         {{1, 1}, {2, u}, {3, strain}, {4, u}, {5, d * tn}, {6, d}, {7, d}, {8, g}, {9, g}, {10, xif}, {11, g},
          {12, g}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {19, 1}, {20, 1}, {21, g}, {22, 1}}},
        // Asymmetry rows on: S_L, D_L, Asy3 over Asy2 (Fa), Asy4 over Asy1 (Fb).
        {true, true, 0,
         {{7, 1}, {13, 0.9 / C}, {14, 0.12 / 0.8}, {15, -0.05 / 0.8}, {20, -0.4 / C}}},
        // The reflection's own block ranks above every row but the asymmetry.
        {true, false, 100, {{16, u}, {17, d}, {2, g}, {19, u}, {20, -0.4 / C}}},
        {false, false, 100, {{16, u}, {17, d}, {2, g}, {19, u}, {20, d}}},
    };
    for (const Case& c : cases) {
        su.ctx.Asym_Flag = c.asym;
        su.t.own_block = c.own;
        std::vector<float> deriv(22, 0.0f);
        Profile_Derivs_TCH(*su.job, su.map(), su.ctx, su.t, su.tch, c.no_size, deriv);
        for (const auto& [q, e] : c.e)
            EXPECT_NEAR(deriv[q - 1], q * 2.0 * e, 1e-5 * std::max(1.0, std::fabs(q * 2.0 * e)))
                << "parameter " << q << " asym " << c.asym << " own " << c.own;
    }
}

TEST(Profile_Derivs_PV, EachItemGetsItsFactorByPrecedence) {
    Distributor_Setup su;
    const double C = 1.2;
    const double L = 0.5 * -1.3 / (0.5 * C), E = 0.7 / C, K = 2.1 / C;
    su.ctx.Asym_Flag = true;
    const double Q = (2.1 + 2 * 0.1 * 0.2 / 0.8) / C;  // M = 2 Delta a / A with the asymmetry on
    std::vector<float> deriv(22, 0.0f);
    Profile_Derivs_PV(*su.job, su.map(), su.ctx, su.t, deriv);
    // Number 9 is metric B and Shape1: Shape1 ranks higher here (in the TCH
    // distributor Shape1 is not listed and the metric factor holds).
    const std::map<int, double> e = {{1, 1},          {2, L},  {3, L},          {4, L},          {5, E},
                                     {6, 1},          {7, 1},  {8, K},          {9, E},          {10, E},
                                     {11, Q},         {12, Q}, {13, 0.9 / C},   {14, 0.12 / 0.8}, {15, -0.05 / 0.8},
                                     {20, -0.4 / C},  {21, K}, {22, 1}};
    for (const auto& [q, f] : e)
        EXPECT_NEAR(deriv[q - 1], q * 2.0 * f, 1e-5 * std::max(1.0, std::fabs(q * 2.0 * f))) << "parameter " << q;
    // Without the asymmetry the position factor loses its asymmetry term.
    su.ctx.Asym_Flag = false;
    std::fill(deriv.begin(), deriv.end(), 0.0f);
    Profile_Derivs_PV(*su.job, su.map(), su.ctx, su.t, deriv);
    EXPECT_NEAR(deriv[10], 11 * 2.0 * K, 1e-5 * 11 * 2.0 * K);
    EXPECT_NEAR(deriv[12], 13 * 2.0, 1e-5);
}

TEST(Profile_Derivs, ConditionsThatAddLessOrNothing) {
    Distributor_Setup su;
    std::vector<float> deriv(22, 0.0f);
    // P A at most 1e-10: nothing at all.
    su.t.P = 1.0e-11f;
    Profile_Derivs_TCH(*su.job, su.map(), su.ctx, su.t, su.tch, false, deriv);
    Profile_Derivs_PV(*su.job, su.map(), su.ctx, su.t, deriv);
    for (float v : deriv) EXPECT_EQ(v, 0.0f);
    // No refined parameters: nothing.
    su.t.P = 1.5f;
    Profile_Derivs_TCH(*su.job, Build_Profile_Parameter_Map(su.job->state, 1, 1, 0), su.ctx, su.t, su.tch, false,
                       deriv);
    for (float v : deriv) EXPECT_EQ(v, 0.0f);
    // HG = 0: the Gaussian factors vanish; HSS = 0: the strain factor keeps
    // its Gaussian part only, here 0 too.
    Reflection_At(su.job->arrays.HALFG, su.t.slot, 0) = 0.0f;
    su.job->arrays.HSS.data[Distributor_Setup::row] = 0.0f;
    Profile_Derivs_TCH(*su.job, su.map(), su.ctx, su.t, su.tch, false, deriv);
    EXPECT_EQ(deriv[1], 0.0f);  // U
    EXPECT_EQ(deriv[2], 0.0f);  // strain
    EXPECT_EQ(deriv[3], 0.0f);  // GauSiz
    EXPECT_NEAR(deriv[0], 2.0f, 1e-6f);  // the scale keeps its factor 1
    // A phase without an hkl-shift model: its shift coefficients count as
    // unlisted items (factor 1).
    su.job->state.r.phase[0].ModS = 0;
    std::fill(deriv.begin(), deriv.end(), 0.0f);
    Profile_Derivs_TCH(*su.job, su.map(), su.ctx, su.t, su.tch, false, deriv);
    EXPECT_NEAR(deriv[11], 12 * 2.0f, 1e-5f);
    // A derivative vector shorter than Nref is filled up to its end only.
    std::vector<float> short_deriv(5, 0.0f);
    Profile_Derivs_PV(*su.job, su.map(), su.ctx, su.t, short_deriv);
    EXPECT_NEAR(short_deriv[0], 2.0f, 1e-6f);
}
