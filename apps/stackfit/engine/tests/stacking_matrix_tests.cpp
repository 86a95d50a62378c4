// SPDX-License-Identifier: GPL-3.0-or-later
// The reciprocal metric and the stacking matrix: 1/d^2 and the damping of
// the stacking-uncertainty tensors against cctbx and gemmi, the probability
// and phase of each element, and the shared-tensor path against the
// per-transition path.
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine_fixture.hpp"
#include "model_table.hpp"

namespace kestrel::stackfit::testing {
namespace {

using Stacking_Matrix_Tests = Engine_Test;

struct Reference_Line { std::string kind; std::vector<double> v; };

std::vector<Reference_Line> metric_reference() {
    std::ifstream in(STACKFIT_TEST_DATA "/metric_reference.txt");
    std::vector<Reference_Line> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Reference_Line r;
        s >> r.kind;
        double x;
        while (s >> x) r.v.push_back(x);
        out.push_back(r);
    }
    return out;
}

// gemmi's calculate_1_d2 and cctbx's d_star_sq (tools/apps/stackfit_metric_reference.py).
TEST_F(Stacking_Matrix_Tests, MetricConstantsAgreeWithGemmiAndCctbx) {
    int compared = 0;
    for (const Reference_Line& r : metric_reference()) {
        if (r.kind != "metric") continue;
        set_cell(r.v[0], r.v[1], r.v[2], r.v[3]);
        const Stack_Model& m = model();
        const double h = r.v[4], k = r.v[5], l = r.v[6];
        const double got = h * h * m.a0 + k * k * m.b0 + l * l * m.c0 + h * k * m.d0;
        EXPECT_NEAR(got, r.v[7], 2e-15 * r.v[7]) << r.v[3] << " " << h << k << l;
        EXPECT_NEAR(got, r.v[8], 2e-15 * r.v[8]);
        ++compared;
    }
    EXPECT_EQ(compared, 28);
}

// One transition of probability 1 with a zero stacking vector and a factor
// of 1: the matrix element is the damping alone, which must be cctbx's
// Debye-Waller factor of u_cif = C / (8 pi^2), on both the per-transition
// and the shared-tensor paths.
TEST_F(Stacking_Matrix_Tests, DampingIsCctbxDebyeWallerFactor) {
    Stack_Model& m = model();
    m.num_layer_types = 1;
    set_transition(1, 1, 1.0, 0, 0, 0);
    int compared = 0;
    for (const Reference_Line& r : metric_reference()) {
        if (r.kind != "damping") continue;
        set_cell(r.v[0], r.v[1], r.v[2], r.v[3]);
        m.FW_11[0][0] = r.v[4];
        m.FW_22[0][0] = r.v[5];
        m.FW_33[0][0] = r.v[6];
        m.FW_12[0][0] = r.v[7];
        m.FW_23[0][0] = r.v[8];
        m.FW_31[0][0] = r.v[9];
        const int h = static_cast<int>(r.v[10]), k = static_cast<int>(r.v[11]);
        const double l = r.v[12];
        for (bool shared : {false, true}) {
            derive_intensity_flags();
            m.alpha_scale[0][0] = 1.0;
            m.same_fw = shared;
            if (shared) m.fw_shared = {r.v[4], r.v[5], r.v[6], r.v[7], r.v[8], r.v[9]};
            Prepare_Stacking_Matrix(h, k);
            Stacking_Matrix(h, k, l);
            EXPECT_NEAR(m.stack_mat[0][0].real(), r.v[13], 4e-16) << shared << " " << h << k << l;
            EXPECT_NEAR(m.stack_mat[0][0].imag(), 0.0, 1e-300);
        }
        ++compared;
    }
    EXPECT_EQ(compared, 63);
}

// Probabilities, phases, forbidden transitions and the (h, k) part.
TEST_F(Stacking_Matrix_Tests, ElementsCarryProbabilityPhaseAndFactor) {
    Stack_Model& m = model();
    set_cell(2.5, 2.5, 2.04, 120);
    m.num_layer_types = 2;
    set_transition(1, 1, 0.7, 0, 0, 1);
    set_transition(1, 2, 0.3, 1.0 / 3, 2.0 / 3, 1);
    set_transition(2, 1, 1.0, 2.0 / 3, 1.0 / 3, 1.05);
    set_transition(2, 2, 5e-8, 0, 0, 1);  // below 1e-7: no such transition
    derive_intensity_flags();
    Reset_Stack_Work();
    ASSERT_FALSE(m.transition_on[1][1]);
    const int h = 1, k = -2;
    const double l = 0.61;
    Prepare_Stacking_Matrix(h, k);
    Stacking_Matrix(h, k, l);
    auto expect = [&](int i, int j, double alpha, double rx, double ry, double rz) {
        const std::complex<double> want =
            0.999 * alpha * std::exp(std::complex<double>(0, 2 * std::numbers::pi * (h * rx + k * ry + l * rz)));
        EXPECT_NEAR(std::abs(m.stack_mat[i - 1][j - 1] - want), 0.0, 1e-15) << i << j;
    };
    expect(1, 1, 0.7, 0, 0, 1);
    expect(1, 2, 0.3, 1.0 / 3, 2.0 / 3, 1);
    expect(2, 1, 1.0, 2.0 / 3, 1.0 / 3, 1.05);
    EXPECT_EQ(m.stack_mat[1][1], Complex(0.0));
    // At l = 0 the matrix is its (h, k) part; at h = k = 0 that part is
    // 0.999 alpha and the shared in-plane damping is 1.
    Stacking_Matrix(h, k, 0.0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(m.stack_mat[i][j], m.stack_mat_hk[i][j]);
    Prepare_Stacking_Matrix(0, 0);
    EXPECT_EQ(m.stack_mat_hk[0][1], Complex(0.999 * 0.3));
    EXPECT_EQ(m.fw_hk, 1.0);
}

// One tensor on every transition: the shared path takes one exponential
// per call and must give the per-transition matrix.
TEST_F(Stacking_Matrix_Tests, SharedTensorPathEqualsPerTransitionPath) {
    Stack_Model& m = model();
    set_cell(3.1, 3.1, 4.8, 120);
    m.num_layer_types = 3;
    const double rz[3][3] = {{1, 1.1, 0.9}, {1.02, 1, 0.97}, {1, 1, 1.2}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            set_transition(i, j, 1.0 / 3, 0.1 * i, 0.2 * j, rz[i - 1][j - 1]);
            m.FW_11[j - 1][i - 1] = m.FW_22[j - 1][i - 1] = 0.04;
            m.FW_33[j - 1][i - 1] = 0.02;
            m.FW_12[j - 1][i - 1] = 0.01;
            m.FW_23[j - 1][i - 1] = 0.003;
            m.FW_31[j - 1][i - 1] = -0.002;
        }
    derive_intensity_flags();
    Reset_Stack_Work();
    ASSERT_TRUE(m.same_fw);
    ASSERT_FALSE(m.no_fw);
    for (auto [h, k, l] : {std::tuple{1, 0, 0.5}, {-2, 1, 1.7}, {0, 3, 2.2}}) {
        Prepare_Stacking_Matrix(h, k);
        Stacking_Matrix(h, k, l);
        const Complex_Matrix shared = m.stack_mat;
        m.same_fw = false;
        Prepare_Stacking_Matrix(h, k);
        Stacking_Matrix(h, k, l);
        m.same_fw = true;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(std::abs(shared[i][j] - m.stack_mat[i][j]), 0.0, 1e-15 * std::abs(shared[i][j]))
                    << h << k << l << i << j;
    }
}

}  // namespace
}  // namespace kestrel::stackfit::testing
