// SPDX-License-Identifier: GPL-3.0-or-later
// Preferred orientation and the intensity corrections: every model and
// correction against the reference values of
// tools/engine/corrections_reference.py (the formulas in double precision,
// cctbx d-spacings, volumes and equivalents, derivatives by central
// differences), and the cases worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/profile/corrections.hpp"
#include "kestrel/engine/profile/broadening.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using core::Mat3;
using core::Vec3;


struct Phase_Setup {
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    std::vector<float> par = std::vector<float>(1800, 0.0f), glb = std::vector<float>(300, 0.0f);
    std::vector<int> par_num = std::vector<int>(1800, 0), glb_num = std::vector<int>(300, 0);
    Phase_Profile_Pattern orientation;
    Correction_Input in;
    Phase_Setup(const std::string& symbol, const Vec3<float>& lengths, const Vec3<float>& angles) {
        crystal::Build_Crystal_Cell(lengths, angles, cell);
        symmetry::Set_SpaceGroup(symbol, group);
        in.Par = par.data();
        in.Par_Number = par_num.data();
        in.Glb = glb.data();
        in.Glb_Number = glb_num.data();
        in.Orientation = &orientation;
        in.Group = &group;
        in.Cell_Volume = cell.Cell_Volume;
    }
    Correction_Reflection reflection(const Vec3<float>& h, float lambda = 1.5406f, int wavelength = 1) const {
        Correction_Reflection r;
        r.Hkl = h;
        r.Metric = cell.GR;
        r.Q = metric_dot(cell.GR, h, h);
        r.S2 = r.Q / 4.0f;
        r.Sin2_Theta = lambda * lambda * r.Q / 4.0f;
        r.Wavelength = wavelength;
        r.D = 1.0f / std::sqrt(r.Q);
        return r;
    }
};

TEST(Corrections, EveryFormAgainstTheReferenceFormulas) {
    std::ifstream file(std::string(KESTREL_ENGINE_TEST_DATA) + "/corrections_reference.txt");
    ASSERT_TRUE(file) << "missing reference file";
    std::string line;
    int rows = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        char form;
        std::string symbol;
        int nor, nax, steps, micro, job, ilo, absm, wl, npar;
        Vec3<float> len, ang, u, h;
        float lambda, f2, bank;
        is >> form >> nor >> symbol >> len[0] >> len[1] >> len[2] >> ang[0] >> ang[1] >> ang[2] >> u[0] >> u[1] >> u[2];
        std::replace(symbol.begin(), symbol.end(), '_', ' ');
        Phase_Setup t(symbol, len, ang);
        is >> nax;
        t.orientation.Pref_Axis_Count = nax;
        for (int m = 0; m < nax; ++m)
            is >> t.orientation.Pref_Directions[m][0] >> t.orientation.Pref_Directions[m][1] >>
                t.orientation.Pref_Directions[m][2];
        is >> steps >> micro >> job >> ilo >> absm >> wl >> lambda >> h[0] >> h[1] >> h[2] >> f2 >> bank >> npar;
        struct Param {
            char where;
            int slot;
        };
        std::vector<Param> params(npar);
        for (int i = 0; i < npar; ++i) {
            float value;
            is >> params[i].where >> params[i].slot >> value;
            auto& vals = params[i].where == 'p' ? t.par : t.glb;
            auto& nums = params[i].where == 'p' ? t.par_num : t.glb_num;
            vals[params[i].slot - 1] = value;
            // Refined as parameter number i + 1 (the bank angle is not refined).
            if (!(params[i].where == 'g' && params[i].slot == 9)) nums[params[i].slot - 1] = i + 1;
        }
        for (float& k : t.in.Cylinder_K) is >> k;
        double ref;
        is >> ref;
        std::vector<double> dref(npar);
        for (auto& x : dref) is >> x;
        ASSERT_FALSE(is.fail()) << line;
        t.orientation.N_Int_steps = steps;
        t.in.Nor = nor;
        t.in.Pref_Vector = u;
        t.in.Microabsorption = micro;
        t.in.Job = job;
        t.in.Ilo = ilo;
        t.in.Tof_Absorption_Model = absm;
        auto r = t.reflection(h, lambda, wl);
        r.F2 = f2;
        // Two derivatives of other parameters, which the correction scales.
        std::vector<float> deriv(npar + 2, 0.0f);
        deriv[npar] = 0.7f;
        deriv[npar + 1] = -1.3f;
        float I = 1.0f;
        Correction_Output out;
        if (form == 'C') out = Pref_Orientation_CW(t.in, r, I, deriv.data(), npar + 2);
        if (form == 'T') out = Pref_Orientation_TOF(t.in, r, I, deriv.data(), npar + 2);
        if (form == 'E') out = Pref_Orientation_EDS(t.in, r, I, deriv.data(), npar + 2);
        SCOPED_TRACE(testing::Message() << line.substr(0, 60) << " hkl " << h[0] << " " << h[1] << " " << h[2]);
        EXPECT_NEAR(out.Corr, ref, 5e-5 * std::fabs(ref) + 1e-7);
        EXPECT_FLOAT_EQ(I, out.Corr);
        double dmax = 0.0;
        for (double x : dref) dmax = std::max(dmax, std::fabs(x));
        for (int i = 0; i < npar; ++i)
            EXPECT_NEAR(deriv[i], dref[i], 1e-3 * std::fabs(dref[i]) + 1e-4 * dmax + 1e-7)
                << params[i].where << " " << params[i].slot;
        EXPECT_NEAR(deriv[npar], 0.7f * out.Corr, 1e-6f);
        EXPECT_NEAR(deriv[npar + 1], -1.3f * out.Corr, 1e-6f);
        ++rows;
    }
    EXPECT_GT(rows, 240);
}

TEST(Corrections, HandCases) {
    Phase_Setup t("P 4/m", {4.4f, 4.4f, 6.1f}, {90.0f, 90.0f, 90.0f});
    auto& in = t.in;
    in.Pref_Vector = {0, 0, 1};
    float I;
    // Nor 1 with Pref1 = 1, Pref2 = 0: t = w + |1 - w| = 1, so P = 1.
    in.Nor = 1;
    t.par[11] = 1.0f;
    for (Vec3<float> h : {Vec3<float>{1, 0, 0}, Vec3<float>{2, 1, 3}, Vec3<float>{0, 0, 2}}) {
        I = 2.0f;
        EXPECT_NEAR(Pref_Orientation_CW(in, t.reflection(h), I, nullptr, 0).Corr, 1.0f, 1e-6f);
        EXPECT_NEAR(I, 2.0f, 2e-6f);
    }
    // Nor 0: with Pref1 = 0 P = 1; parallel to the axis (w = 1) alpha = 0 so
    // P = 1; perpendicular (w = 0) alpha^2 = (pi/2)^2: P = G2 + (1 - G2) exp(G1 pi^2/4).
    in.Nor = 0;
    t.par[11] = 0.0f;
    t.par[12] = 0.2f;
    I = 1.0f;
    EXPECT_NEAR(Pref_Orientation_CW(in, t.reflection({2, 1, 3}), I, nullptr, 0).Corr, 1.0f, 1e-6f);
    t.par[11] = 0.3f;
    I = 1.0f;
    EXPECT_NEAR(Pref_Orientation_CW(in, t.reflection({0, 0, 2}), I, nullptr, 0).Corr, 1.0f, 1e-6f);
    I = 1.0f;
    EXPECT_NEAR(Pref_Orientation_CW(in, t.reflection({1, 0, 0}), I, nullptr, 0).Corr,
                0.2f + 0.8f * std::exp(0.3f * 2.4674011f), 1e-5f);
    // The overall temperature factor: exp(-2 Bov s^2), s^2 = 1/(4 d^2) = 1/(4 4.4^2).
    t.par[11] = 0.0f;
    t.par[12] = 0.0f;
    t.par[1] = 0.8f;
    I = 1.0f;
    EXPECT_NEAR(Pref_Orientation_EDS(in, t.reflection({1, 0, 0}), I, nullptr, 0).Corr,
                std::exp(-2.0 * 0.8 / (4.0 * 4.4 * 4.4)), 1e-6);
    // Two axes with f1 = 1: the first axis alone, whatever f2 holds.
    t.par[1] = 0.0f;
    in.Nor = 2;
    t.orientation.Pref_Axis_Count = 2;
    t.orientation.Pref_Directions[0] = {0, 0, 1, 0};
    t.orientation.Pref_Directions[1] = {1, 0, 0, 0};
    t.par[84] = 1.4f;  // r1
    t.par[85] = 1.0f;  // f1
    t.par[86] = 0.6f;  // r2
    for (float f2 : {0.0f, 0.9f}) {
        t.par[87] = f2;
        I = 1.0f;
        const float two = Pref_Orientation_CW(in, t.reflection({1, 1, 2}), I, nullptr, 0).Corr;
        t.orientation.Pref_Axis_Count = 1;
        I = 1.0f;
        const float one = Pref_Orientation_CW(in, t.reflection({1, 1, 2}), I, nullptr, 0).Corr;
        t.orientation.Pref_Axis_Count = 2;
        EXPECT_NEAR(two, one, 1e-6f);
    }
    // No axes: the factor is 0, and its derivatives are defined (the
    // intensity without the factor), not 0/0.
    t.orientation.Pref_Axis_Count = 0;
    t.par_num[1] = 1;
    std::vector<float> d(1, 0.0f);
    I = 1.0f;
    EXPECT_EQ(Pref_Orientation_CW(in, t.reflection({1, 1, 2}), I, d.data(), 1).Corr, 0.0f);
    EXPECT_TRUE(std::isfinite(d[0]));
}

// A group record holding fewer operators than its counts name (or none, a
// phase whose group was never built) is averaged over the operators it has.
TEST(Corrections, EquivalentsNeverBeyondTheGroupsOperators) {
    Phase_Setup t("P 4/m", {4.4f, 4.4f, 6.1f}, {90.0f, 90.0f, 90.0f});
    t.in.Nor = 1;
    t.in.Pref_Vector = {0, 0, 1};
    t.par[11] = 1.3f;
    const auto r = t.reflection({1, 0, 2});
    t.group.Operators.resize(1);  // counts still say 4 x 2
    float I = 1.0f;
    const float one = Pref_Orientation_CW(t.in, r, I, nullptr, 0).Corr;
    // The identity alone: M(1.3, w) of (1 0 2) itself.
    const float Q = r.Q, hu = 2.0f * t.cell.GR(2, 2), w = hu * hu / (Q * t.cell.GR(2, 2));
    EXPECT_NEAR(one, std::pow(1.69f * w + std::fabs(1.0f - w) / 1.3f, -1.5f), 1e-5f);
    symmetry::Space_Group_Data empty;
    t.in.Group = &empty;
    I = 1.0f;
    EXPECT_NEAR(Pref_Orientation_TOF(t.in, r, I, nullptr, 0).Corr, one, 1e-6f);
}

TEST(Corrections, AbsorptionSeriesMeetsTheClosedForm) {
    Phase_Setup t("P 2 2 2", {4.0f, 5.0f, 6.0f}, {90.0f, 90.0f, 90.0f});
    auto& in = t.in;
    in.Tof_Absorption_Model = 1;
    t.glb[8] = 1.0f;  // bank term: v = d
    auto r = t.reflection({1, 0, 0});  // d = 4
    float below = 0.0f, above = 0.0f;
    for (float H : {0.001f, 0.0010001f}) {
        t.par[40] = H / 4.0f;  // mu v = H
        float I = 1.0f;
        (H <= 0.001f ? below : above) = Pref_Orientation_TOF(in, r, I, nullptr, 0).Corr;
    }
    // The series 1 - H(1 - 2H/3) and (1 - e^-2H)/(2H) agree to the fourth decimal.
    EXPECT_NEAR(below, above, 1e-4f);
    EXPECT_NEAR(below, 1.0f - 0.001f * (1.0f - 0.002f / 3.0f), 1e-6f);
}

TEST(Corrections, CylinderCoefficients) {
    // At a = 0: K1 = 1.71133, K2 = -0.0927, K3 = 1.697653,
    // K4 = 25.99978 - 26.0456, K5 = -0.02489, K6 = 0.003045, K7 = 0.01433902,
    // K8 = 0.013869 + 0.337894, K9 = 1.933433 + 1.163198, K10 = 0.00044365 - 0.004259.
    const auto K = Set_Cylinder_Absorption_Coeffs(0.0f);
    const float expected[10] = {1.71133f, -0.0927f, 1.697653f, -0.04582f, -0.02489f, 0.003045f,
                                0.01433902f, 0.351763f, 3.096631f, -0.00381535f};
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(K[i], expected[i], 2e-6f) << "K" << i + 1;
}

TEST(CorrectionsDeathTest, ModelsAFormDoesNotHaveStopTheJob) {
    struct Case {
        char form;
        int nor;
        const char* message;
    };
    for (const Case& c : {Case{'C', 4, "Illegal value of NORI"}, Case{'E', 2, "P.Orient. Model not available"},
                          Case{'T', 3, "Illegal value of NORI for TOF"}, Case{'E', 7, "Illegal value of NORI"}}) {
        Phase_Setup t("P 2 2 2", {4.0f, 5.0f, 6.0f}, {90.0f, 90.0f, 90.0f});
        t.in.Nor = c.nor;
        t.par[11] = 0.5f;  // evaluated: Pref1 is not 0
        t.orientation.Pref_Axis_Count = 1;
        const auto r = t.reflection({1, 1, 1});
        float I = 1.0f;
        auto call = [&] {
            if (c.form == 'C') Pref_Orientation_CW(t.in, r, I, nullptr, 0);
            if (c.form == 'T') Pref_Orientation_TOF(t.in, r, I, nullptr, 0);
            if (c.form == 'E') Pref_Orientation_EDS(t.in, r, I, nullptr, 0);
        };
        EXPECT_EXIT(call(), testing::ExitedWithCode(1), "") << c.form << " " << c.nor;
    }
}

}  // namespace
}  // namespace kestrel::engine
