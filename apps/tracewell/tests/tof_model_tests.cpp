// SPDX-License-Identifier: GPL-3.0-or-later
// The time-of-flight peak model against numbers computed apart from it in
// double precision by tools/apps/tracewell_tof_reference.py (numpy/scipy):
//   /usr/bin/python3 tools/apps/tracewell_tof_reference.py apps/tracewell/tests/data/tof_fit
// shape.txt: the eta = 0 shape by quadrature of the back-to-back exponentials
// times a Gaussian; model.txt: the model of three background points and two
// peaks and its derivative with respect to every parameter by central
// differences, with and without the Lorentzian part. Also the parameter
// layout, the cut-off window, the Lorentzian switch and the residual routine.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/crystal/peak_tof.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "peakfit/tof_model.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

std::vector<std::vector<double>> table(const std::string& name) {
    std::ifstream in(fs::path(TRACEWELL_DATA) / "tof_fit" / name);
    std::vector<std::vector<double>> rows;
    for (std::string l; std::getline(in, l);) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream s(l);
        std::vector<double> r;
        for (double v; s >> v;) r.push_back(v);
        rows.push_back(r);
    }
    return rows;
}

// The parameters of model.txt (the script's MODEL_V): alpha, beta, Sig-2,
// Sig-1, Sig-0, eta; backgrounds at 9000, 10000, 11000; two peaks.
const std::vector<float> model_v = {0.45f, 0.12f, 0.8f, 5.0f, 3.0f, 0.0f,  20.0f, 35.0f,  15.0f, 9600.0f, 20000.0f,
                                    2.0f,  0.05f, -0.01f, 0.0f, 10300.0f, 12000.0f, -1.5f, -0.04f, 0.02f, 0.0f};

Tof_Work model_work(int which) {
    optim::Fit_Parameter_Vector v;
    v.count = static_cast<int>(model_v.size());
    for (int k = 0; k < v.count; ++k) {
        v.values[static_cast<std::size_t>(k)] = model_v[static_cast<std::size_t>(k)];
        v.codes[static_cast<std::size_t>(k)] = 1;
    }
    // The script's cases: eta fixed at 0 with every eta shift 0 (no
    // Lorentzian), or eta 0.3 and the first peak's eta shift 0.1.
    v.codes[5] = 0;
    v.codes[14] = 0;
    v.codes[20] = 0;
    if (which == 1) {
        v.values[5] = 0.3f;
        v.values[14] = 0.1f;
    }
    return Make_Tof_Work(v, 3, {9000.0f, 10000.0f, 11000.0f}, 5000.0f);
}

TEST(TofModel, ParameterLayout) {
    // Nbac + 6P + 6, the peak blocks after the backgrounds, and the count of
    // peaks read back as (np - Nbac - 1) / 6.
    EXPECT_EQ(Tof_Parameter_Count(3, 2), 21);
    EXPECT_EQ(Tof_Parameter_Count(0, 0), 6);
    EXPECT_EQ(Tof_Peak_Index(3, 1), 9);
    EXPECT_EQ(Tof_Peak_Index(3, 2), 15);
    EXPECT_EQ(Tof_Peaks_Of(21, 3), 2);
    EXPECT_EQ(Tof_Peaks_Of(9, 3), 0);
    EXPECT_EQ(Tof_Peaks_Of(Tof_Parameter_Count(120, 300), 120), 300);
}

TEST(TofModel, ShapeWithoutLorentzianEqualsNumericalConvolution) {
    crystal::Set_Tof_Lorentz_Component(false);
    const auto rows = table("shape.txt");
    ASSERT_EQ(rows.size(), 27u);
    for (const auto& r : rows) {
        const double dt = r[0], alpha = r[1], beta = r[2], s2 = r[3], quad = r[4];
        // The FWHM whose variance is s2: H^2 / (8 ln 2) = s2.
        const float h = static_cast<float>(std::sqrt(s2 / crystal::Tof_Sigma2_Per_Fwhm2));
        float value = 0.0f;
        crystal::Tof_Profile(static_cast<float>(dt), static_cast<float>(alpha), static_cast<float>(beta), h, 0.3f,
                             value);
        EXPECT_NEAR(value, quad, 2e-5 * quad + 1e-12) << "dt " << dt << " alpha " << alpha << " s2 " << s2;
    }
}

TEST(TofModel, ValuesAndEveryDerivativeAgreeWithCentralDifferences) {
    const auto rows = table("model.txt");
    ASSERT_EQ(rows.size(), 20u);
    // Largest derivative of each slot and case: the scale of its tolerance
    // (the model is evaluated in single precision at the shape's interface).
    std::vector<std::vector<double>> scale(2, std::vector<double>(model_v.size(), 0.0));
    for (const auto& r : rows)
        for (std::size_t k = 0; k < model_v.size(); ++k)
            scale[static_cast<std::size_t>(r[0])][k] =
                std::max(scale[static_cast<std::size_t>(r[0])][k], std::fabs(r[3 + k]));
    for (const auto& r : rows) {
        const int which = static_cast<int>(r[0]);
        Tof_Work w = model_work(which);
        const float x = static_cast<float>(r[1]);
        const float value = Tof_Peaks_Value(1, x, w);
        EXPECT_NEAR(value, r[2], 2e-5 * std::fabs(r[2])) << "case " << which << " x " << x;
        EXPECT_EQ(w.lorentz, which == 1);
        const float same = Tof_Peaks_Derivs(1, x, w);
        EXPECT_NEAR(same, r[2], 2e-5 * std::fabs(r[2]));
        for (std::size_t k = 0; k < model_v.size(); ++k) {
            const double fd = r[3 + k];
            const double tol = 2e-3 * std::fabs(fd) + 2e-4 * scale[static_cast<std::size_t>(which)][k] + 1e-9;
            EXPECT_NEAR(w.derivs[k], fd, tol) << "case " << which << " x " << x << " slot " << k + 1;
        }
    }
}

TEST(TofModel, LorentzianSwitchFollowsEtaValuesAndCodes) {
    Tof_Work w = model_work(0);
    Tof_Pass_Setup(w, false);
    EXPECT_FALSE(w.lorentz);
    EXPECT_FALSE(crystal::Tof_Lorentz_Component());
    w.codes[5] = 1;  // Global-Eta refined, though 0
    Tof_Pass_Setup(w, false);
    EXPECT_TRUE(w.lorentz);
    w.codes[5] = 0;
    w.codes[20] = 1;  // the second peak's eta shift refined
    Tof_Pass_Setup(w, false);
    EXPECT_TRUE(w.lorentz);
    w.codes[20] = 0;
    w.values[14] = 2e-5f;  // an eta shift above 1e-5
    Tof_Pass_Setup(w, false);
    EXPECT_TRUE(w.lorentz);
}

TEST(TofModel, CutOffWindowWidensOnTheSideOfTheSmallRate) {
    // One peak at 10000 over a flat background of 10 (points at 9000 and
    // 11000): alpha 0.5, beta 0.5, variance Sig-0 = 4 (H = 2.35482 * 2).
    optim::Fit_Parameter_Vector v;
    v.count = Tof_Parameter_Count(2, 1);
    const std::vector<float> p = {0.5f, 0.5f, 0.0f, 0.0f, 4.0f, 0.0f, 10.0f, 10.0f, 10000.0f, 1000.0f, 0, 0, 0, 0};
    for (int k = 0; k < v.count; ++k) v.values[static_cast<std::size_t>(k)] = p[static_cast<std::size_t>(k)];
    Tof_Work w = Make_Tof_Work(v, 2, {9000.0f, 11000.0f}, 5000.0f);
    // Whether the peak was evaluated shows in its intensity derivative (the
    // shape itself, tiny but not 0 inside the window, exactly 0 when skipped).
    auto evaluated = [&](float x) {
        Tof_Peaks_Derivs(1, x, w);
        return w.derivs[9] > 0.0f;
    };
    // Window: 15 (H + 2 ln 2 / 0.5) = 15 (4.70964 + 2.7725888) = 112.24 on both sides.
    EXPECT_TRUE(evaluated(10000.0f - 112.0f));
    EXPECT_FALSE(evaluated(10000.0f - 113.0f));
    EXPECT_TRUE(evaluated(10000.0f + 112.0f));
    EXPECT_FALSE(evaluated(10000.0f + 113.0f));
    // An alpha shift of -0.45 leaves alpha 0.05: the left window becomes
    // 15 (4.70964 + 27.725888) = 486.53, the right one stays.
    w.values[11] = -0.45f;
    EXPECT_TRUE(evaluated(10000.0f - 486.0f));
    EXPECT_FALSE(evaluated(10000.0f - 487.0f));
    EXPECT_FALSE(evaluated(10000.0f + 113.0f));
}

TEST(TofModel, SmallVarianceLeavesTheSigDerivativesAtZero) {
    // s2 = Sig-0 = 1e-5 <= 1e-4; the sigma shift 4 makes the shape's
    // variance 4.00001, whose derivative still counts.
    optim::Fit_Parameter_Vector v;
    v.count = Tof_Parameter_Count(2, 1);
    const std::vector<float> p = {0.5f, 0.5f, 0.0f, 0.0f, 1e-5f, 0.0f, 10.0f, 10.0f, 10000.0f, 1000.0f, 4.0f, 0, 0, 0};
    for (int k = 0; k < v.count; ++k) v.values[static_cast<std::size_t>(k)] = p[static_cast<std::size_t>(k)];
    Tof_Work w = Make_Tof_Work(v, 2, {9000.0f, 11000.0f}, 5000.0f);
    Tof_Peaks_Derivs(1, 10003.0f, w);
    EXPECT_EQ(w.derivs[2], 0.0f);
    EXPECT_EQ(w.derivs[3], 0.0f);
    EXPECT_EQ(w.derivs[4], 0.0f);
    EXPECT_NE(w.derivs[10], 0.0f);
}

TEST(TofModel, BackgroundIsTheLineThroughTheEnclosingPoints) {
    optim::Fit_Parameter_Vector v;
    v.count = Tof_Parameter_Count(3, 0);
    v.values[6] = 10.0f;
    v.values[7] = 30.0f;
    v.values[8] = 20.0f;
    Tof_Work w = Make_Tof_Work(v, 3, {100.0f, 200.0f, 400.0f}, 5000.0f);
    // 150: halfway from 10 to 30; 300: halfway from 30 to 20; the derivatives
    // 1 - g and g on the two enclosing points.
    EXPECT_FLOAT_EQ(Tof_Peaks_Derivs(1, 150.0f, w), 20.0f);
    EXPECT_FLOAT_EQ(w.derivs[6], 0.5f);
    EXPECT_FLOAT_EQ(w.derivs[7], 0.5f);
    EXPECT_EQ(w.derivs[8], 0.0f);
    EXPECT_FLOAT_EQ(Tof_Peaks_Derivs(2, 350.0f, w), 22.5f);
    EXPECT_EQ(w.derivs[6], 0.0f);
    EXPECT_FLOAT_EQ(w.derivs[7], 0.25f);
    EXPECT_FLOAT_EQ(w.derivs[8], 0.75f);
    // Beyond the last point the value of the last point.
    EXPECT_FLOAT_EQ(Tof_Peaks_Value(1, 450.0f, w), 20.0f);
}

struct TofResiduals : ::testing::Test {
    TofResiduals() { gui::Gui_Start_Headless(""); }
    ~TofResiduals() override { gui::Gui_End(); }
};

TEST_F(TofResiduals, ResidualsAndJacobianOfTheFreeParameters) {
    Tof_Work w = model_work(0);
    // Free: the two backgrounds 7 and 9 and the second peak's intensity 17.
    std::fill(w.codes.begin(), w.codes.end(), 0);
    w.codes[6] = w.codes[8] = w.codes[16] = 1;
    Tof_Fit_Data d;
    d.x = {9600.0f, 10300.0f, 10500.0f};
    d.y = {1000.0f, 500.0f, 40.0f};
    d.sigma = {10.0f, 5.0f, 2.0f};
    d.yc.assign(3, 0.0f);
    optim::Fit_Conditions c;
    auto f = Fit_Residuals_Tof(w, d, c);
    const std::vector<float> x = {25.0f, 17.0f, 15000.0f};
    std::vector<float> fvec(3);
    core::Matrix<float> fjac(3, 3);
    int iflag = 1;
    Best_Chi2_Tof() = 1e30f;
    f(3, 3, core::VecView<const float>(x), core::VecView<float>(fvec), fjac.view(), iflag);
    // The same values put by hand into a fresh copy.
    Tof_Work h = model_work(0);
    h.values[6] = 25.0f;
    h.values[8] = 17.0f;
    h.values[16] = 15000.0f;
    for (int i = 0; i < 3; ++i) {
        const float yc = Tof_Peaks_Value(i + 1, d.x[static_cast<std::size_t>(i)], h);
        EXPECT_FLOAT_EQ(d.yc[static_cast<std::size_t>(i)], yc);
        EXPECT_FLOAT_EQ(fvec[static_cast<std::size_t>(i)],
                        (d.y[static_cast<std::size_t>(i)] - yc) / d.sigma[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(c.iteration_count, 1);
    iflag = 2;
    f(3, 3, core::VecView<const float>(x), core::VecView<float>(fvec), fjac.view(), iflag);
    EXPECT_EQ(c.jacobian_count, 1);
    for (int i = 0; i < 3; ++i) {
        Tof_Peaks_Derivs(i + 1, d.x[static_cast<std::size_t>(i)], h);
        const float s = d.sigma[static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(fjac(i, 0), -h.derivs[6] / s);
        EXPECT_FLOAT_EQ(fjac(i, 1), -h.derivs[8] / s);
        EXPECT_FLOAT_EQ(fjac(i, 2), -h.derivs[16] / s);
    }
    // A higher chi-square than the lowest met writes no iteration line.
    const std::vector<float> far = {2500.0f, 17.0f, 15000.0f};
    iflag = 1;
    f(3, 3, core::VecView<const float>(far), core::VecView<float>(fvec), fjac.view(), iflag);
    EXPECT_EQ(c.iteration_count, 1);
}

}  // namespace
}  // namespace kestrel::tracewell
