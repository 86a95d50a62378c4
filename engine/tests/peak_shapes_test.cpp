// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's peak shapes: unit area of every profile code by numerical
// quadrature, half height at H/2, the logarithmic slope against central
// differences, Pearson VII against scipy's Student t, the Gamma-ratio table
// against its closed forms, TCH against its formulas in numpy and the numeric
// FWHM of scipy's Voigt, derivatives against central differences, and the
// pseudo-Voigt split against numpy and a brentq inversion of TCH (fixtures of
// tools/engine/irf_reference.py).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "../src/profile/peak_shape_tables.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/peak_tof.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

const std::string Data = std::string(KESTREL_ENGINE_TEST_DATA) + "/irf/";

std::vector<std::vector<double>> fixture_rows(const std::string& name) {
    std::ifstream in(Data + name);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::vector<double> r;
        double v = 0;
        while (s >> v) r.push_back(v);
        rows.push_back(r);
    }
    return rows;
}

class Peak_Shapes : public ::testing::Test {
protected:
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job = small_job(1);
    Peak_Shape_Tables t;
    Peak_Context c;

    void SetUp() override {
        c.Phase_Index = 2;
        c.Fwhm = c.Fwhm_Right = 0.7f;
    }
    float& eta() { return t.Eta_Shape[0][1]; }
    float& eta_right() { return t.Eta_Right[0][1]; }
    // The value of code at offset delta (x from the context's FWHM).
    float value(int code, float delta, float pos = 0.0f) {
        c.Delta = delta;
        const float H = code == 11 && delta > 0.0f ? c.Fwhm_Right : c.Fwhm;
        const float s = delta / H;
        return Profile_Function(c, t, job->state, 1, code, s * s, pos);
    }
    // The area under code, over delta = scale sinh(u) within reach.
    double area(int code, double reach, int steps = 200000, double centre = 0.0) {
        const double scale = c.Fwhm, umax = std::asinh(reach / scale);
        double sum = 0.0;
        const double du = 2.0 * umax / steps;
        for (int i = 0; i <= steps; ++i) {
            const double u = -umax + i * du;
            const double d = scale * std::sinh(u);
            c.Point_Pos = static_cast<float>(centre + d);
            const double w = (i == 0 || i == steps) ? 0.5 : 1.0;
            sum += w * value(code, static_cast<float>(d)) * scale * std::cosh(u) * du;
        }
        return sum;
    }
    void gaussian_shapes() {
        // Shape 1 at 20 degrees: unit-FWHM Gaussian; shape 2 at 80: FWHM 1/2.
        Numeric_Shape_Table& n = t.Numeric;
        n.Nshp_Points = 141;
        n.Nshp_Tables = 2;
        n.Nshp_Pos[0] = 20.0f;
        n.Nshp_Pos[1] = 80.0f;
        for (int i = 0; i < 141; ++i) {
            const float s = -3.5f + 0.05f * static_cast<float>(i);
            n.Nshp_X[static_cast<std::size_t>(i)] = s;
            n.Nshp_Y[0][static_cast<std::size_t>(i)] = 0.93943727f * std::exp(-2.7725887f * s * s);
            n.Nshp_Y[1][static_cast<std::size_t>(i)] = 2.0f * 0.93943727f * std::exp(-2.7725887f * 4.0f * s * s);
        }
    }
};

}  // namespace

TEST_F(Peak_Shapes, EveryCodeHasUnitArea) {
    struct Case {
        int code;
        double reach, tolerance;  // the Lorentzian tails beyond reach ~ eta H / (pi reach)
    };
    eta() = 0.4f;
    eta_right() = 0.7f;
    c.Tri_X = 0.2f;
    c.Tri_Y = 0.3f;
    c.Tri_Split = 0.25f;
    gaussian_shapes();
    for (Case k : {Case{0, 20, 1e-5}, Case{1, 5000, 2e-4}, Case{2, 500, 1e-4}, Case{3, 2000, 2e-4},
                   Case{4, 5000, 1e-4}, Case{5, 5000, 1e-4}, Case{6, 5000, 1e-3}, Case{8, 3.5, 2e-4},
                   Case{11, 5000, 1e-4}}) {
        if (k.code == 6) {
            eta() = 1.3f;
            Pearson_VII_Norm(c, t, 1);
        }
        if (k.code == 11) c.Fwhm_Right = 1.3f;
        EXPECT_NEAR(area(k.code, k.reach), 1.0, k.tolerance) << "code " << k.code;
        eta() = 0.4f;
    }
    // The library's shapes: the asymmetric pseudo-Voigt over 2-theta around
    // 30 degrees, the time-of-flight peaks over microseconds.
    c.Fwhm = 0.1f;
    c.Peak_Pos = 30.0f;
    c.Asym_Flag = true;
    c.Asym_SL = 0.02f;
    c.Asym_DL = 0.01f;
    eta() = 0.2f;
    for (int code : {7, 12}) EXPECT_NEAR(area(code, 20, 40000, 30.0), 1.0, 2e-3) << "code " << code;
    c.Fwhm = 5.0f;
    c.Tof_Alpha = 0.5f;
    c.Tof_Beta = 0.05f;
    c.Tof_Fwhm_G = 5.0f;
    c.Tof_Eta = 0.0f;
    c.Tof_Kappa = 0.3f;
    c.Tof_Dspacing = 1.5f;
    job->state.r.pattern_params[0].Glb_Value[8] = 0.8f;
    kestrel::crystal::Set_Tof_Lorentz_Component(false);
    for (int code : {9, 10, 13}) EXPECT_NEAR(area(code, 2000, 40000), 1.0, 1e-3) << "code " << code;
}

// A caller that reads only the value (the Bragg R-factors, the reflection
// listing) gets the bits of the value with derivatives, with its own
// set-up or the library's, and its derivative fields are left alone.
TEST_F(Peak_Shapes, ValueAloneOfTheAxialShapesHasTheBitsOfTheFullValue) {
    c.Fwhm = 0.1f;
    c.Peak_Pos = 30.0f;
    c.Asym_SL = 0.02f;
    c.Asym_DL = 0.01f;
    eta() = 0.2f;
    kestrel::crystal::Asym_Setup_Cache own;
    for (bool with_own : {false, true})
        for (bool asym : {true, false})
            for (int code : {7, 12})
                for (const float d : {-0.4f, -0.05f, 0.0f, 0.03f, 0.3f}) {
                    c.Asym_Flag = asym;
                    c.Asym_Cache = with_own ? &own : nullptr;
                    c.Point_Pos = 30.0f + d;
                    c.Value_Only = false;
                    const float full = value(code, d);
                    c.Value_Only = true;
                    c.dF_dPos = c.dF_dFwhm = c.dF_dEta = c.dF_dSL = c.dF_dDL = -7.0f;
                    const float alone = value(code, d);
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(alone), std::bit_cast<std::uint32_t>(full))
                        << "code " << code << " at " << d;
                    EXPECT_EQ(c.dF_dPos, -7.0f);
                    EXPECT_EQ(c.dF_dDL, -7.0f);
                }
}

TEST_F(Peak_Shapes, PeakHeightsHalfHeightsAndSlopes) {
    eta() = 0.35f;
    const float H = c.Fwhm;
    // At delta = 0: 2 sqrt(ln 2/pi)/H, 2/(pi H), and the mix for code 5.
    EXPECT_FLOAT_EQ(value(0, 0), 0.93943727f / H);
    EXPECT_FLOAT_EQ(value(1, 0), 0.63661975f / H);
    EXPECT_FLOAT_EQ(value(5, 0), (0.35f * 0.63661975f + 0.65f * 0.93943727f) / H);
    for (int code : {0, 1, 2, 3, 5, 6}) {
        if (code == 6) {
            eta() = 2.2f;
            Pearson_VII_Norm(c, t, 1);
        }
        EXPECT_NEAR(value(code, H / 2) / value(code, 0), 0.5, 2e-6) << "code " << code;
        // D = -(1/F) dF/dx by central differences in x, at x = 0.4 and 3.
        for (float x : {0.4f, 3.0f}) {
            const float h = 1e-3f * x;
            auto F = [&](float xx) { return Profile_Function(c, t, job->state, 1, code, xx, 0); };
            const double d = -(std::log(F(x + h)) - std::log(F(x - h))) / (2.0 * h);
            F(x);
            EXPECT_NEAR(c.Dlog_Dx, d, 2e-3 * std::fabs(d) + 1e-4) << "code " << code << " x " << x;
        }
        eta() = 0.35f;
    }
    // The split pseudo-Voigt's slope on each side.
    eta_right() = 0.8f;
    c.Fwhm_Right = 1.1f;
    for (float delta : {-0.9f, 0.6f, 1.7f}) {
        const float Hs = delta > 0 ? c.Fwhm_Right : c.Fwhm;
        const float x = delta * delta / (Hs * Hs), h = 1e-3f * x;
        auto F = [&](float xx) { return Profile_Function(c, t, job->state, 1, 11, xx, 0); };
        c.Delta = delta;
        const double d = -(std::log(F(x + h)) - std::log(F(x - h))) / (2.0 * h);
        F(x);
        EXPECT_NEAR(c.Dlog_Dx, d, 2e-3 * std::fabs(d)) << delta;
    }
}

TEST_F(Peak_Shapes, SpecialCasesOfTheCompositeShapes) {
    // Tripled with no side peaks is the pseudo-Voigt.
    eta() = 0.45f;
    c.Tri_X = c.Tri_Y = 0.0f;
    c.Tri_Split = 0.3f;
    for (float d : {0.0f, 0.2f, -0.9f}) EXPECT_FLOAT_EQ(value(4, d), value(5, d)) << d;
    // The split pseudo-Voigt with equal sides mixes peak-height-1 parts, so it
    // is the pseudo-Voigt where eta is 0 or 1: unit area either way.
    for (float e : {0.0f, 1.0f}) {
        eta() = eta_right() = e;
        c.Fwhm_Right = c.Fwhm;
        for (float d : {0.0f, 0.3f, -1.2f}) EXPECT_NEAR(value(11, d), value(5, d), 2e-6f) << e << " " << d;
    }
    // Pearson VII with m = 1 is code 1, with m = 3/2 code 3.
    for (auto [m, code] : {std::pair{1.0f, 1}, std::pair{1.5f, 3}}) {
        eta() = m;
        Pearson_VII_Norm(c, t, 1);
        for (float d : {0.0f, 0.35f, 2.0f}) EXPECT_NEAR(value(6, d), value(code, d), 2e-6f) << m << " " << d;
    }
}

TEST_F(Peak_Shapes, TripledDerivativesAgreeWithCentralDifferences) {
    eta() = 0.3f;
    c.Tri_X = 0.15f;
    c.Tri_Y = 0.25f;
    c.Tri_Split = 0.2f;
    for (float delta : {-0.4f, 0.05f, 0.5f}) {
        c.Delta = delta;
        auto F = [&] { return value(4, delta) * c.Fwhm; };
        std::array<float*, 4> p = {&eta(), &c.Tri_X, &c.Tri_Y, &c.Tri_Split};
        for (int kind = 1; kind <= 4; ++kind) {
            float& v = *p[static_cast<std::size_t>(kind - 1)];
            const float v0 = v, h = 1e-3f;
            v = v0 + h;
            const double up = F();
            v = v0 - h;
            const double down = F();
            v = v0;
            float got = -99.0f;
            c.Delta = delta;
            Tripled_PVoigt_Derivs(c, t, 1, kind, got);
            EXPECT_NEAR(got, (up - down) / (2.0 * h), 2e-3) << "kind " << kind << " at " << delta;
        }
        float untouched = -99.0f;
        Tripled_PVoigt_Derivs(c, t, 1, 5, untouched);
        EXPECT_EQ(untouched, -99.0f);
    }
}

TEST_F(Peak_Shapes, NumericalShapes) {
    gaussian_shapes();
    const float H = c.Fwhm;
    // Between the positions, the blend; at or beyond the last, the last shape
    // alone; below the first, the first.
    const float g1 = 0.93943727f / H, g2 = 2.0f * 0.93943727f / H;
    EXPECT_NEAR(value(8, 0, 50.0f), 0.5f * (g1 + g2), 1e-5f);
    EXPECT_NEAR(value(8, 0, 80.0f), g2, 1e-5f);
    EXPECT_NEAR(value(8, 0, 120.0f), g2, 1e-5f);
    EXPECT_NEAR(value(8, 0, 5.0f), g1, 1e-5f);
    // At or beyond the last tabulated abscissa, and below the first: 0.
    EXPECT_EQ(value(8, 3.5f * H, 50.0f), 0.0f);
    EXPECT_EQ(value(8, -4.0f * H, 50.0f), 0.0f);
    // One shape: the position does not matter.
    t.Numeric.Nshp_Tables = 1;
    EXPECT_EQ(value(8, 0.3f, 5.0f), value(8, 0.3f, 500.0f));
    EXPECT_NEAR(value(8, H / 2, 0.0f), 0.5f * g1, 2e-4f);
}

TEST_F(Peak_Shapes, PearsonVIIAgreesWithStudentT) {
    int n = 0;
    for (const auto& r : fixture_rows("pearson_vii_expected.txt")) {
        eta() = static_cast<float>(r[0]);
        c.Fwhm = static_cast<float>(r[1]);
        Pearson_VII_Norm(c, t, 1);
        EXPECT_NEAR(value(6, static_cast<float>(r[2])), r[3], 3e-4 * r[3]) << "m " << r[0] << " delta " << r[2];
        ++n;
    }
    EXPECT_EQ(n, 32);
    // C and d ln C/dm against their closed forms with scipy's digamma (the
    // table interpolates R and R' linearly between nodes 0.02 apart).
    n = 0;
    for (const auto& r : fixture_rows("pearson_vii_norm_expected.txt")) {
        const float m = static_cast<float>(r[0]);
        eta() = m;
        Pearson_VII_Norm(c, t, 1);
        EXPECT_NEAR(t.PVII_Norm[0][1], r[1], 3e-4 * r[1]) << m;
        EXPECT_NEAR(t.PVII_DlnNorm[0][1], r[2], 5e-4 * std::fabs(r[2]) + 2e-5) << m;
        // The other terms from their definitions.
        const double v = std::pow(2.0, 1.0 / m);
        EXPECT_NEAR(t.PVII_A[0][1], 4.0 * (v - 1.0), 1e-5) << m;
        EXPECT_NEAR(t.PVII_MA[0][1], 4.0 * m * (v - 1.0), 1e-5) << m;
        EXPECT_NEAR(t.PVII_DA[0][1], 4.0 * std::log(2.0) * v / m, 1e-5) << m;
        ++n;
    }
    EXPECT_EQ(n, 8);
}

TEST(Gamma_Ratio_Table, ClosedFormsAndSamples) {
    const auto& T = detail::Gamma_Ratio_Table;
    // Gamma(1)/Gamma(1/2) = 1/sqrt(pi); Gamma(3/2)/Gamma(1) = sqrt(pi)/2.
    EXPECT_NEAR(T[20].R, 1.0 / std::sqrt(M_PI), 1e-6);
    EXPECT_NEAR(T[45].R, std::sqrt(M_PI) / 2.0, 1e-6);
    EXPECT_NEAR(T[0].R, 0.156535, 1e-6);
    EXPECT_NEAR(T[51].R, 0.949484, 1e-6);
    // R' samples: psi(1) - psi(1/2) = 2 ln 2; and the two samples quoted
    // with the table, which differ from the digamma form in the fifth digit.
    EXPECT_NEAR(T[20].dR, 2.0 * std::log(2.0) / std::sqrt(M_PI), 2e-6);
    EXPECT_NEAR(T[0].dR, 1.390576, 1e-4);
    EXPECT_NEAR(T[51].dR, 0.511296, 1e-4);
}

TEST_F(Peak_Shapes, UnacceptablePearsonExponentAndIllegalCodeEndTheRun) {
    Scratch_Dir dir;
    EXPECT_EXIT(
        {
            core::unit_open(Listing_Unit, "shape.out", core::Open_Status::Unknown, core::Open_Action::Write);
            engine_session().Message_Unit = core::Stderr_Unit;
            engine_session().hooks.message_sink = nullptr;
            eta() = 0.59f;
            Pearson_VII_Norm(c, t, 1);
        },
        ::testing::ExitedWithCode(Fatal_Stop_Status), "Pearson VII M-value unacceptable!");
    EXPECT_EQ(dir.read("shape.out"), "\n\n => Unacceptable M value in calculating Pearson VII function  0.59\n\n\n");
    for (int code : {-1, 14}) {
        EXPECT_EXIT(
            {
                engine_session().Message_Unit = core::Stderr_Unit;
                engine_session().hooks.message_sink = nullptr;
                value(code, 0.1f);
            },
            ::testing::ExitedWithCode(Fatal_Stop_Status), "Illegal profile function request")
            << code;
    }
    // m = 0.6 is the first table point; 1.6 one recurrence from 0.6.
    for (float m : {0.6f, 1.6f}) {
        eta() = m;
        Pearson_VII_Norm(c, t, 1);
        EXPECT_NEAR(value(6, c.Fwhm / 2) / value(6, 0), 0.5, 2e-6) << m;
    }
}

// ---- TCH and the pseudo-Voigt helpers --------------------------------------

TEST(TCH, AgreesWithItsFormulasAndTheNumericVoigtWidth) {
    int n = 0;
    for (const auto& r : fixture_rows("tch_expected.txt")) {
        float H = 0, eta = 0;
        TCH_pVoigt(static_cast<float>(r[0]), static_cast<float>(r[1]), H, eta);
        EXPECT_NEAR(H, r[2], 2e-6 * r[2]) << r[0] << " " << r[1];
        EXPECT_NEAR(eta, r[3], 2e-6) << r[0] << " " << r[1];
        EXPECT_LT(std::fabs(H - r[4]) / r[4], 0.005) << "numeric FWHM " << r[0] << " " << r[1];
        ++n;
    }
    EXPECT_EQ(n, 7);
    float H = 0, eta = 0;
    TCH_pVoigt(0.8f, 0.0f, H, eta);
    EXPECT_FLOAT_EQ(H, 0.8f);
    EXPECT_FLOAT_EQ(eta, 1e-6f);
    TCH_pVoigt(0.0f, 0.8f, H, eta);
    EXPECT_FLOAT_EQ(H, 0.8f);
    EXPECT_NEAR(eta, 1.36603f - 0.47719f + 0.11116f, 1e-6f);
}

TEST(TCH, DerivativesAgreeWithCentralDifferences) {
    struct Case {
        float hg, hl;
    };
    for (Case k : {Case{1.0f, 0.2f}, Case{0.3f, 0.9f}, Case{0.05f, 0.04f}}) {
        auto HE = [](float g, float l) {
            float H = 0, eta = 0;
            TCH_pVoigt(g, l, H, eta);
            return std::pair{H, eta};
        };
        const auto [H, eta] = HE(k.hg, k.hl);
        float dg = 0, dl = 0, eg = 0, el = 0;
        TCH_Derivatives(k.hg, k.hl, H, dg, dl, eg, el);
        const float h = 1e-3f * (k.hg + k.hl);
        const auto gp = HE(k.hg + h, k.hl), gm = HE(k.hg - h, k.hl);
        const auto lp = HE(k.hg, k.hl + h), lm = HE(k.hg, k.hl - h);
        const std::string what = std::to_string(k.hg) + " " + std::to_string(k.hl);
        EXPECT_NEAR(dg, (gp.first - gm.first) / (2 * h), 2e-3) << what;
        EXPECT_NEAR(dl, (lp.first - lm.first) / (2 * h), 2e-3) << what;
        EXPECT_NEAR(eg, (gp.second - gm.second) / (2 * h), 2e-3 / (k.hg + k.hl)) << what;
        EXPECT_NEAR(el, (lp.second - lm.second) / (2 * h), 2e-3 / (k.hg + k.hl)) << what;
        // The mode form: H and q (mode 0), the same dH (mode 1), deta/dq (mode 2).
        float H0 = 0, q = 0, e0 = 0, m1g = 0, m1l = 0, dq = 0;
        TCH_pVoigt_With_Derivs(0, k.hg, k.hl, H0, q, &e0);
        EXPECT_FLOAT_EQ(H0, H) << what;
        EXPECT_FLOAT_EQ(q, k.hl / H) << what;
        EXPECT_FLOAT_EQ(e0, eta) << what;
        TCH_pVoigt_With_Derivs(1, k.hg, k.hl, H0, q, nullptr, &m1g, &m1l);
        EXPECT_FLOAT_EQ(m1g, dg) << what;
        EXPECT_FLOAT_EQ(m1l, dl) << what;
        TCH_pVoigt_With_Derivs(2, k.hg, k.hl, H0, q, nullptr, nullptr, nullptr, &dq);
        auto eq = [](float qq) { return 1.36603f * qq - 0.47719f * qq * qq + 0.11116f * qq * qq * qq; };
        EXPECT_NEAR(dq, (eq(q + 1e-3f) - eq(q - 1e-3f)) / 2e-3f, 1e-3) << what;
        float untouched = -5.0f;
        TCH_pVoigt_With_Derivs(1, k.hg, k.hl, H0, q, nullptr, &untouched, nullptr);  // one output missing
        TCH_pVoigt_With_Derivs(3, k.hg, k.hl, H0, q, nullptr, &untouched, &untouched, &untouched);
        EXPECT_EQ(untouched, -5.0f) << what;
    }
}

TEST(PVoigt, HelpersAgreeWithTheirDefinitions) {
    // At x = 1/4 both parts are at half height: dP/deta = 0 and
    // dpV/deta = (2/pi - 2 sqrt(ln 2/pi))/2.
    EXPECT_NEAR(PVoigt_Unnorm_Eta_Deriv(0.25f), 0.0f, 1e-7f);
    EXPECT_NEAR(PVoigt_Eta_Deriv(0.25f), 0.5f * (0.63661975f - 0.93943727f), 1e-7f);
    for (float e : {0.0f, 0.3f, 1.0f}) {
        // At x = 0 the slope is eta 8/pi + (1 - eta) 4 ln 2 * 2 sqrt(ln 2/pi).
        EXPECT_NEAR(PVoigt_Slope(e, 0.0f), e * 8.0 / M_PI + (1 - e) * 4 * std::log(2.0) * 0.93943727, 1e-5) << e;
        for (float x : {0.05f, 0.7f, 4.0f}) {
            const float h = 1e-3f * x;
            EXPECT_NEAR(PVoigt_Slope(e, x), -(PVoigt_Value(e, x + h) - PVoigt_Value(e, x - h)) / (2 * h),
                        2e-3f * PVoigt_Slope(e, x) + 1e-5f) << e << " " << x;
            EXPECT_NEAR(PVoigt_Eta_Deriv(x), PVoigt_Value(1.0f, x) - PVoigt_Value(0.0f, x), 1e-6f) << x;
        }
    }
}

TEST(PVoigt_To_Widths, AgreesWithNumpyAndTheInverseOfTCH) {
    int n = 0;
    for (const auto& r : fixture_rows("pvoigt_widths_expected.txt")) {
        float hg = -1, hl = -1;
        PVoigt_To_Widths(static_cast<float>(r[0]), static_cast<float>(r[1]), hg, hl);
        const std::string what = std::to_string(r[0]) + " eta " + std::to_string(r[1]);
        EXPECT_NEAR(hg, r[2], 1e-5 * r[0]) << what;
        EXPECT_NEAR(hl, r[3], 1e-5 * r[0]) << what;
        // The split is an approximation of the TCH relations: within 2 % of H.
        EXPECT_NEAR(hg, r[4], 0.02 * r[0]) << what;
        EXPECT_NEAR(hl, r[5], 0.02 * r[0]) << what;
        EXPECT_GE(hg, 0.0f) << what;
        ++n;
    }
    EXPECT_EQ(n, 27);
}
