// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/adp.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrel::crystal {
namespace {

Crystal_Cell build(const std::vector<double>& p) {
    Crystal_Cell cell;
    Build_Crystal_Cell({float(p[0]), float(p[1]), float(p[2])}, {float(p[3]), float(p[4]), float(p[5])},
                       cell, "A");
    return cell;
}

Tensor6 tensor(const std::vector<double>& v) {
    Tensor6 t;
    for (int k = 0; k < 6; ++k) t[k] = float(v[k]);
    return t;
}

// Each case of the table against cctbx adptbx: betas (u_cif -> u_star ->
// beta), B, U_eq; the inverse conversions return the input.
TEST(AdpConversions, AgreeWithCctbx) {
    const auto cases = testing::read_fixture("adp_conversions.txt", "cell");
    ASSERT_EQ(cases.size(), 6u);
    for (const auto& r : cases) {
        const Crystal_Cell cell = build(r.at("cell"));
        const Tensor6 u = tensor(r.at("ucif"));
        const Tensor6 beta = Convert_U_Betas(u, cell);
        const Tensor6 b = Convert_U_B(u);
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(beta[k], r.at("beta")[k], 1e-5 * std::fabs(r.at("beta")[0])) << k;
            EXPECT_NEAR(b[k], r.at("b")[k], 1e-6 * std::fabs(r.at("b")[0])) << k;
        }
        const double ueq = r.at("ueq")[0];
        EXPECT_NEAR(Equivalent_Isotropic_U(cell, u), ueq, 2e-6 * ueq);
        // U_eq of a B tensor is B_eq.
        EXPECT_NEAR(Equivalent_Isotropic_U(cell, b), 78.95683 * ueq, 2e-6 * 78.95683 * ueq);
        const Tensor6 u_back = Convert_Betas_U(beta, cell);
        const Tensor6 b_from_beta = Convert_Betas_B(beta, cell);
        const Tensor6 beta_from_b = Convert_B_Betas(b, cell);
        const Tensor6 u_from_b = Convert_B_U(b);
        for (int k = 0; k < 6; ++k) {
            const float scale = std::fabs(u[0]);
            EXPECT_NEAR(u_back[k], u[k], 1e-6f * scale);
            EXPECT_NEAR(u_from_b[k], u[k], 1e-6f * scale);
            EXPECT_NEAR(b_from_beta[k], b[k], 1e-6f * 78.96f * scale);
            EXPECT_NEAR(beta_from_b[k], beta[k], 1e-6f * std::fabs(beta[0]));
        }
    }
}

TEST(AdpConversions, CubicValuesByHand) {
    const Crystal_Cell cell = build({10, 10, 10, 90, 90, 90});
    // 2 pi^2 U / a^2 = 19.739208 * 0.01 / 100.
    const Tensor6 beta = Convert_U_Betas({0.01f, 0.01f, 0.01f, 0, 0, 0}, cell);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(beta[k], 0.0019739208f, 5e-10f);  // two single-precision ulps
    EXPECT_NEAR(Equivalent_Isotropic_U(cell, {0.01f, 0.01f, 0.01f, 0, 0, 0}), 0.01f, 1e-9f);
}

TEST(AdpConversions, BetasOfAnIsotropicB) {
    // B = 0 gives zeros; in any cell the betas of B are B/4 times GR, the
    // betas of the isotropic tensor B_ij = B GR_ij / (a*_i a*_j).
    const Crystal_Cell zero_cell = build({5, 6, 7, 90, 90, 90});
    for (float x : Betas_From_Biso(0, zero_cell)) EXPECT_EQ(x, 0.0f);
    const Tensor6 ortho = Betas_From_Biso(1.5f, zero_cell);
    for (int k = 3; k < 6; ++k) EXPECT_NEAR(ortho[k], 0.0f, 1e-9f);
    const Crystal_Cell tri = build({5.1, 6.3, 7.7, 78.4, 85.2, 69.9});
    const Tensor6 beta = Betas_From_Biso(2.0f, tri);
    const int pi[6] = {0, 1, 2, 0, 0, 1}, pj[6] = {0, 1, 2, 1, 2, 2};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(beta[k], 0.5f * tri.GR(pi[k], pj[k]), 1e-7f) << k;
    // Its equivalent isotropic B is B itself.
    EXPECT_NEAR(Equivalent_Isotropic_U(tri, Convert_Betas_B(beta, tri)), 2.0f, 1e-5f);
}

}  // namespace
}  // namespace kestrel::crystal
