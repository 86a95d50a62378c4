// SPDX-License-Identifier: GPL-3.0-or-later
// The Lorentz-polarisation-absorption factor of reflection entries against
// numpy's evaluation of the closed forms of every geometry, hand values, the
// cylinder transmission against a numerical integral, the intensity
// corrections, and the angles where the closed forms divide by zero.
// Fixture: tools/engine/lp_factor_reference.py.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "kestrel/engine/profile/lp_factor.hpp"

using namespace kestrel::engine;

namespace {

std::unique_ptr<Engine_State> make_state() { return std::make_unique<Engine_State>(); }

Pattern_Control& pattern1(Engine_State& st) { return st.r.pattern[0]; }

}  // namespace

TEST(Reflection_Lp_Factor, AgreesWithNumpyForEveryGeometry) {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/lp_factor_reference.txt");
    ASSERT_TRUE(in) << "lp_factor_reference.txt";
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.rfind("lp ", 0) != 0) continue;
        std::istringstream s(line.substr(3));
        auto st = make_state();
        Pattern_Control& p = pattern1(*st);
        int component = 1, phase = 1;
        float t[3]{}, x = 0, sn = 0, cs = 0, u = 0;
        double expected = 0;
        s >> p.Uni >> p.Job >> p.Ilo >> p.Iabscor >> p.Ins >> p.muR >> p.muR2 >> p.Cthm >> p.Rpolarz >> p.Sent0 >>
            p.PSD >> component >> phase >> t[0] >> t[1] >> t[2] >> st->r.pattern_params[0].Glb_Value[8] >> x >> sn >>
            cs >> u >> expected;
        ASSERT_TRUE(s) << line;
        for (int q = 0; q < 3; ++q) st->r.phase_pattern[0][q].Layer_Attenuation = t[q];
        const float v = Reflection_Lp_Factor(*st, phase, 1, x, sn, cs, u, component);
        EXPECT_NEAR(v, expected, 2e-5 * std::fabs(expected)) << line;
        ++cases;
    }
    EXPECT_EQ(cases, 132);
}

TEST(Reflection_Lp_Factor, HandValuesOfBraggBrentano) {
    auto st = make_state();
    Pattern_Control& p = pattern1(*st);
    p.Job = 0;
    p.Ilo = 0;
    p.Cthm = 0.8f;  // cos^2(2 theta_m) of the monochromator
    // LP = (1 + Cthm cos^2 2theta) / (2 sin^2 theta cos theta); it is the
    // textbook (1 + cos^2 2theta cos^2 2theta_m) / (sin^2 theta cos theta
    // (1 + cos^2 2theta_m)) times the constant (1 + Cthm) / 2.
    // 2theta = 60: sin theta = 1/2, cos theta = sqrt(3)/2, cos^2 2theta = 1/4:
    //   (1 + 0.8/4) / (2 * 1/4 * sqrt(3)/2) = 1.2 / (sqrt(3)/4) = 4.8/sqrt(3) = 2.7712813
    const float s30 = 0.5f, c30 = std::sqrt(3.0f) / 2.0f;
    EXPECT_NEAR(Reflection_Lp_Factor(*st, 1, 1, s30 * s30, s30, c30, 60.0f, 1), 2.7712813, 2e-6);
    // 2theta = 90: cos 2theta = 0, so LP = 1 / (2 * 1/2 * sqrt(1/2)) = sqrt 2.
    const float s45 = std::sqrt(0.5f);
    EXPECT_NEAR(Reflection_Lp_Factor(*st, 1, 1, 0.5f, s45, s45, 90.0f, 1), std::sqrt(2.0), 2e-6);
    // Neutrons: no polarisation, 1/(2 sin^2 theta cos theta) = 4/sqrt(3) at 60.
    p.Job = 1;
    EXPECT_NEAR(Reflection_Lp_Factor(*st, 1, 1, s30 * s30, s30, c30, 60.0f, 1), 4.0 / std::sqrt(3.0), 2e-6);
    // Time of flight: slot 9 holds 2 sin(theta_bank): sin(theta_bank) d^4;
    // energy dispersive: d^2, and no intensity correction.
    p.Uni = 1;
    st->r.pattern_params[0].Glb_Value[8] = 1.0f;  // theta_bank = 30
    EXPECT_NEAR(Reflection_Lp_Factor(*st, 1, 1, 2.0f, 0, 0, 5000.0f, 1), 0.5 * 16.0, 1e-6);
    p.Uni = 2;
    p.Cor = 1;
    p.Correction.Term_Count = 2;
    p.Correction.X[0] = 0.0f, p.Correction.X[1] = 10.0f;
    p.Correction.Y[0] = 3.0f, p.Correction.Y[1] = 3.0f;
    EXPECT_NEAR(Reflection_Lp_Factor(*st, 1, 1, 2.0f, 0, 0, 5.0f, 1), 4.0, 1e-6);
}

TEST(Cylinder_Absorption, AgreesWithTheNumericalTransmission) {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/lp_factor_reference.txt");
    ASSERT_TRUE(in);
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.rfind("cyl ", 0) != 0) continue;
        std::istringstream s(line.substr(4));
        double mu = 0, theta = 0, a = 0;
        s >> mu >> theta >> a;
        ASSERT_TRUE(s) << line;
        const float sn = static_cast<float>(std::sin(theta * M_PI / 180.0));
        const float fit = Cylinder_Absorption(4, static_cast<float>(mu), sn);
        EXPECT_GT(fit, 0.0f) << line;
        EXPECT_LE(fit, 1.0f) << line;
        // The fit is good to 1.2 % except below 15 degrees for mu R >= 3,
        // where it falls away from the integral (and is kept positive).
        if (mu < 3.0 || theta >= 15.0) EXPECT_NEAR(fit, a, 0.015 * a) << line;
        // The exponential fit holds for mu R up to 1.
        if (mu <= 1.0) EXPECT_NEAR(Cylinder_Absorption(2, static_cast<float>(mu), sn), a, 0.015 * a) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 56);
    // Outside the fits' range the result stays a transmission.
    EXPECT_LE(Cylinder_Absorption(2, 6.0f, 1.0f), 1.0f);
    EXPECT_EQ(Cylinder_Absorption(0, 2.0f, 0.5f), 1.0f);
}

TEST(Reflection_Lp_Factor, EdgeCases) {
    auto st = make_state();
    Pattern_Control& p = pattern1(*st);
    p.Job = 0;
    const float s45 = std::sqrt(0.5f);
    struct Case {
        const char* what;
        int ilo, ins;
        float mu, rpol;
        float s, c, u;
        double expected;
    };
    const Case cases[] = {
        // No Lorentz factor, whatever mu and the angle.
        {"Ilo -1", -1, 0, 0.7f, 0.4f, 0.3f, 0.95f, 35.0f, 1.0},
        // ... but Job 0 with Ins 4: 1 - R + R cos^2(2theta); at 2theta 60: 1 - 0.4 + 0.1.
        {"Ilo -1 Ins 4", -1, 4, 0.0f, 0.4f, 0.5f, std::sqrt(3.0f) / 2, 60.0f, 0.7},
        // 2theta = 0 and 180: the Lorentz factor's pole gives 0, not infinity.
        {"2theta 0", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0},
        {"2theta 180", 3, 0, 0.0f, 0.0f, 1.0f, 0.0f, 180.0f, 0.0},
        {"2theta 180 Ilo 2", 2, 0, 0.5f, 0.0f, 1.0f, 0.0f, 180.0f, 0.0},
        {"2theta 90", 0, 0, 0.0f, 0.0f, s45, s45, 90.0f, std::sqrt(2.0)},
    };
    for (const Case& c : cases) {
        p.Ilo = c.ilo, p.Ins = c.ins, p.muR = c.mu, p.Rpolarz = c.rpol, p.Cthm = 0.0f;
        const float v = Reflection_Lp_Factor(*st, 1, 1, c.s * c.s, c.s, c.c, c.u, 1);
        EXPECT_TRUE(std::isfinite(v)) << c.what;
        EXPECT_NEAR(v, c.expected, 1e-5 * std::max(1.0, std::fabs(c.expected))) << c.what;
    }
}

TEST(Reflection_Lp_Factor, SingularPointsTakeTheirLimits) {
    auto st = make_state();
    Pattern_Control& p = pattern1(*st);
    p.Job = 1;  // no polarisation: the geometric parts alone
    auto at = [&](float tt) {
        const double th = tt * M_PI / 360.0;
        const float s = static_cast<float>(std::sin(th)), c = static_cast<float>(std::cos(th));
        return Reflection_Lp_Factor(*st, 1, 1, s * s, s, c, tt, 1);
    };
    // Ilo 4: sin(u + PSD) = sin(PSD) at u = 180 - 2 PSD = 150 for PSD 15,
    // where the closed form is 0/0; the value there joins its neighbours.
    p.Ilo = 4, p.PSD = 15.0f, p.muR = 0.4f;
    const float mid = at(150.0f), lo = at(149.98f), hi = at(150.02f);
    ASSERT_TRUE(std::isfinite(mid));
    EXPECT_NEAR(mid, 0.5 * (lo + hi), 1e-3 * mid);
    // Ilo 6 at theta = Sent0/2 (2theta 8 for Sent0 8): the extra factor is
    // 1 wherever sin theta = sin(u/2), and so at its pole.
    p.Ilo = 6, p.Sent0 = 8.0f;
    const double th = 4.0 * M_PI / 180.0;
    EXPECT_NEAR(at(8.0f), 1.0 / (2 * std::sin(th) * std::sin(th) * std::cos(th)), 1e-3 * at(8.0f));
}

TEST(Intensity_Correction_Factor, TableAndPolynomial) {
    auto st = make_state();
    Pattern_Control& p = pattern1(*st);
    Intensity_Correction& t = p.Correction;
    p.Cor = 1;
    t.Term_Count = 3;
    t.X[0] = 10, t.X[1] = 20, t.X[2] = 40;
    t.Y[0] = 1.0f, t.Y[1] = 2.0f, t.Y[2] = 4.0f;
    t.X[3] = 1.0f, t.Y[3] = 1000.0f;  // beyond the table: never read
    struct Case {
        float u;
        double v;
    };
    // Inside: the segment's line; before x_1 and after x_N: the end
    // segment's line (slopes 1/10 and 2/20).
    for (const Case c : {Case{15, 1.5}, Case{30, 3.0}, Case{20, 2.0}, Case{5, 0.5}, Case{40, 4.0}, Case{50, 5.0}})
        EXPECT_NEAR(Intensity_Correction_Factor(p, c.u), c.v, 1e-6) << "u = " << c.u;
    // The polynomial kind (Cor 2, layout 1): 2 - 0.5 u + 0.25 u^2 at u = 4 is 2 - 2 + 4 = 4.
    p.Cor = 2;
    t.Mode[0] = 1;
    t.Y[0] = 2.0f, t.Y[1] = -0.5f, t.Y[2] = 0.25f;
    EXPECT_NEAR(Intensity_Correction_Factor(p, 4.0f), 4.0, 1e-6);
    t.Term_Count = 1;
    EXPECT_NEAR(Intensity_Correction_Factor(p, 4.0f), 2.0, 1e-6);
    // Layout 2 holds corrections of the observed points: not applied here.
    t.Mode[0] = 2;
    EXPECT_EQ(Intensity_Correction_Factor(p, 4.0f), 1.0f);
    p.Cor = 0;
    t.Mode[0] = 1;
    EXPECT_EQ(Intensity_Correction_Factor(p, 4.0f), 1.0f);
    // Applied to the factor of a neutron entry at 2theta 90: sqrt 2 times 1.5.
    p.Cor = 1, t.Term_Count = 2, t.X[0] = 0, t.X[1] = 180, t.Y[0] = 1.0f, t.Y[1] = 2.0f;
    p.Job = 1;
    const float s45 = std::sqrt(0.5f);
    EXPECT_NEAR(Reflection_Lp_Factor(*st, 1, 1, 0.5f, s45, s45, 90.0f, 1), 1.5 * std::sqrt(2.0), 1e-5);
}
