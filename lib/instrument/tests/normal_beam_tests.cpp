// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/normal_beam.hpp"

#include "diffr_fixture.hpp"

#include "kestrel/core/maths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrel::instrument {
namespace {

using testing::angle_distance;
using testing::diffracted;
using testing::mat_at;
using testing::max_diff;
using testing::norm;
using testing::read_geometry_fixture;
using testing::Reflection;
using testing::reflection_table;
using testing::vec_at;

float tolerance(const Vec3<float>& z) { return 1e-5f * (1.0f + norm(z)); }

TEST(NormalBeam, SettingsReproduceUbH) {
    int reached = 0, refused = 0;
    for (const Reflection& r : reflection_table()) {
        const std::string what = "h " + std::to_string(r.h[0]) + " " + std::to_string(r.h[1]) + " " +
                                 std::to_string(r.h[2]) + " lambda " + std::to_string(r.lambda);
        // From the omega-axis frame: Omega(omega) z = z4(gamma, nu), gamma >= 0.
        float gamma = 0, omega = 0, nu = 0;
        int code = 9;
        Normal_Beam_Angles_From_Z3(r.lambda, r.z1, gamma, omega, nu, code);
        std::array<float, 4> angles{};
        int side = 1, code_hkl = 9;
        Normal_Beam_Angles_From_Hkl(r.lambda, r.ub, r.h, side, angles, code_hkl);
        if (code != 0) {
            // Out of reach on this geometry: both routines agree.
            EXPECT_TRUE(code == -2 || code == -1) << what << " code " << code;
            EXPECT_EQ(code_hkl, code == -1 ? 2 : 3) << what;
            EXPECT_EQ(gamma, 0.0f);
            EXPECT_EQ(omega, 0.0f);
            EXPECT_EQ(nu, 0.0f);
            ++refused;
            continue;
        }
        ++reached;
        EXPECT_GE(gamma, 0.0f);
        EXPECT_LE(std::fabs(omega), 180.0f);
        EXPECT_LT(max_diff(diffracted(r.lambda, 0, 0, gamma, omega, nu), r.z1), tolerance(r.z1)) << what;

        // From Miller indices, both sides of the beam.
        ASSERT_EQ(code_hkl, 0) << what;
        EXPECT_LT(max_diff(diffracted(r.lambda, 0, 0, angles[0], angles[1], angles[2]), r.z1),
                  tolerance(r.z1))
            << what;
        EXPECT_NEAR(angles[0], gamma, 2e-3f) << what;
        EXPECT_LT(angle_distance(angles[1], omega), 2e-3f) << what;
        EXPECT_NEAR(angles[2], nu, 2e-3f) << what;
        EXPECT_NEAR(angles[3], core::Asind_sp(0.5f * r.lambda * norm(r.z1)), 2e-4f) << what;
        std::array<float, 4> left{};
        side = -1;
        Normal_Beam_Angles_From_Hkl(r.lambda, r.ub, r.h, side, left, code_hkl);
        ASSERT_EQ(code_hkl, 0) << what;
        EXPECT_FLOAT_EQ(left[0], -angles[0]) << what;
        EXPECT_FLOAT_EQ(left[2], angles[2]) << what;
        EXPECT_FLOAT_EQ(left[3], -angles[3]) << what;
        EXPECT_LT(max_diff(diffracted(r.lambda, 0, 0, left[0], left[1], left[2]), r.z1), tolerance(r.z1))
            << what << " (detector on the -x side)";

        // From the phi-axis frame at a chi and phi: z3 = Chi Phi z1.
        const float chi = -37.5f, phi = 121.0f;
        Normal_Beam_Angles_From_Z1(r.lambda, r.z1, chi, phi, gamma, omega, nu, code);
        if (code == 0)
            EXPECT_LT(max_diff(diffracted(r.lambda, chi, phi, gamma, omega, nu), r.z1), tolerance(r.z1))
                << what;
        else
            EXPECT_TRUE(code == -2 || code == -1) << what << " code " << code;
    }
    EXPECT_GE(reached, 40);
    EXPECT_GE(refused, 1);
}

TEST(NormalBeam, FromZ3EdgeCases) {
    float gamma = 1, omega = 1, nu = 1;
    int code = 9;
    // Along the rotation axis.
    Normal_Beam_Angles_From_Z3(1.0f, {0, 0, 0.3f}, gamma, omega, nu, code);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(gamma + omega + nu, 0.0f);
    // Horizontal: nu 0 and gamma = 2theta = 2 asin(0.5 * 1.2 * 0.5) = 34.915206.
    Normal_Beam_Angles_From_Z3(1.2f, {0.3f, -0.4f, 0.0f}, gamma, omega, nu, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(nu, 0.0f);
    EXPECT_NEAR(gamma, 34.915206f, 1e-4f);
    struct Case {
        float lambda;
        Vec3<float> z;
        int code;
    };
    // |z| = 1e-4; lambda |z| / 2 = 1.5; a vector of 1/d = 1 at 60 degrees
    // from the axis with lambda 1.9: 2 sin^2(theta)/(lambda h) = 1.04 > 1;
    // lambda 0: no condition to solve.
    const Case failures[] = {
        {1.0f, {1e-4f, 0, 0}, 1},
        {3.0f, {0, 1, 0}, 2},
        {1.9f, {0.8660254f, 0.0f, 0.5f}, -2},
        {0.0f, {0.3f, 0.1f, 0.2f}, -2},
    };
    for (const Case& c : failures) {
        gamma = omega = nu = 1;
        Normal_Beam_Angles_From_Z3(c.lambda, c.z, gamma, omega, nu, code);
        EXPECT_EQ(code, c.code) << c.lambda;
        EXPECT_EQ(gamma, 0.0f);
        EXPECT_EQ(omega, 0.0f);
        EXPECT_EQ(nu, 0.0f);
    }
}

TEST(NormalBeam, FromHklOptions) {
    const Mat3<float> ub = Mat3<float>::from_rows({{0.2f, 0.01f, 0.0f}, {-0.03f, 0.18f, 0.02f}, {0.0f, 0.05f, 0.15f}});
    const Vec3<float> h{1, 2, 1};
    const float lambda = 1.3f;
    std::array<float, 4> plain{}, a{};
    int side = 0, code = 9;
    Normal_Beam_Angles_From_Hkl(lambda, ub, h, side, plain, code);
    EXPECT_EQ(side, 1);  // 0 is written back as 1
    ASSERT_EQ(code, 0);
    // Offsets are added to gamma, omega and nu.
    const Vec3<float> offsets{0.5f, -1.25f, 2.0f};
    Normal_Beam_Angles_From_Hkl(lambda, ub, h, side, a, code, &offsets);
    ASSERT_EQ(code, 0);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(a[i], plain[i] + offsets[i]) << i;
    EXPECT_FLOAT_EQ(a[3], plain[3]);
    // A factor of -1 reverses the sense of nu only.
    Normal_Beam_Angles_From_Hkl(lambda, ub, h, side, a, code, nullptr, -1);
    ASSERT_EQ(code, 0);
    EXPECT_FLOAT_EQ(a[0], plain[0]);
    EXPECT_FLOAT_EQ(a[1], plain[1]);
    EXPECT_FLOAT_EQ(a[2], -plain[2]);

    struct Case {
        float lambda;
        Vec3<float> h;
        int code;
    };
    // UB 0 = 0; |UB (10,0,0)| = 2.02 with lambda 1.3 (0.5 lambda L = 1.31);
    // UB (0,0,1) = (0, 0.02, 0.15) has x^2 + y^2 = 4e-4 but lambda 7 puts
    // sin nu at 1.05; UB (0.1,0,0) = (0.02, -0.003, 0) is reached.
    const Case cases[] = {
        {1.3f, {0, 0, 0}, 4},
        {1.3f, {10, 0, 0}, 1},
        {7.0f, {0, 0, 1}, 2},
        {1.3f, {0.1f, 0, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        a.fill(5.0f);
        Normal_Beam_Angles_From_Hkl(c.lambda, ub, c.h, side, a, code);
        EXPECT_EQ(code, c.code) << c.h[0] << " " << c.h[2];
        if (c.code != 0)
            for (float x : a) EXPECT_EQ(x, 0.0f);
    }
    // Vertical vector: x^2 + y^2 below 1e-5.
    const Mat3<float> vertical = Mat3<float>::from_rows({{0, 0, 0}, {0, 0, 0}, {0, 0, 0.2f}});
    Normal_Beam_Angles_From_Hkl(1.0f, vertical, {0, 0, 1}, side, a, code);
    EXPECT_EQ(code, 2);
}

// The bisecting settings of every reflection of the table, the plain one
// (chi in [-90, 90]), its twin (180 - chi, phi + 180) and the one with the
// detector on the -x side (-2theta, -chi, phi + 180), each checked to
// diffract z1 before it is converted.
TEST(NormalBeam, FourCircleConversionsReproduceUbH) {
    int converted = 0;
    for (const Reflection& r : reflection_table()) {
        float chi = 0, phi = 0, d = 0, theta = 0;
        int code = 0;
        Chi_Phi_From_Vector(r.z1, chi, phi);
        D_Theta_From_Vector(r.lambda, r.z1, d, theta, code);
        ASSERT_EQ(code, 0);
        const std::array<float, 4> settings[3] = {
            {2 * theta, theta, chi, phi},
            {2 * theta, theta, 180.0f - chi, phi + 180.0f},
            {-2 * theta, -theta, -chi, phi + 180.0f},
        };
        for (int k = 0; k < 3; ++k) {
            const std::array<float, 4>& fc = settings[k];
            const std::string what = "setting " + std::to_string(k) + " 2theta " + std::to_string(fc[0]) +
                                     " chi " + std::to_string(fc[2]) + " phi " + std::to_string(fc[3]);
            Vec3<float> z1;
            Z1_From_Four_Circle(r.lambda, fc[0], fc[1], fc[2], fc[3], z1);
            ASSERT_LT(max_diff(z1, r.z1), tolerance(r.z1)) << what;
            std::array<float, 3> nb{};
            Four_Circle_To_Normal_Beam(fc, nb, code);
            if (code != 0) {
                EXPECT_EQ(code, 2) << what;  // out of reach of the normal beam
                continue;
            }
            ++converted;
            EXPECT_EQ(nb[0] < 0.0f, fc[0] < 0.0f) << what;
            EXPECT_LT(max_diff(diffracted(r.lambda, 0, 0, nb[0], nb[1], nb[2]), r.z1), tolerance(r.z1)) << what;
            // And back: a bisecting setting of the same vector; the plain one
            // returns as it was, phi modulo 360.
            std::array<float, 4> back{};
            Normal_Beam_To_Four_Circle(nb, back);
            EXPECT_LT(max_diff(diffracted(r.lambda, back[2], back[3], back[0], back[1], 0.0f), r.z1),
                      tolerance(r.z1))
                << what;
            EXPECT_NEAR(back[0], fc[0], 2e-3f) << what;
            EXPECT_NEAR(back[1], fc[1], 1e-3f) << what;
            if (k != 1) {
                EXPECT_NEAR(back[2], fc[2], 2e-3f) << what;
                EXPECT_LT(angle_distance(back[3], fc[3]), 2e-3f) << what;
            }
        }
    }
    EXPECT_GE(converted, 120);
}

TEST(NormalBeam, FourCircleConversionEdgeCases) {
    // nu 0, gamma 40: 2theta 40, omega 20, chi 0 and q = 2 sin^2(20) /
    // (2 sin 20) = sin 20, so phi = acos(sin 20) - 90 + omega_nb = omega_nb - 20.
    std::array<float, 4> fc{};
    Normal_Beam_To_Four_Circle({40.0f, 15.0f, 0.0f}, fc);
    EXPECT_NEAR(fc[0], 40.0f, 1e-4f);
    EXPECT_NEAR(fc[1], 20.0f, 1e-4f);
    EXPECT_NEAR(fc[2], 0.0f, 1e-5f);
    EXPECT_NEAR(fc[3], -5.0f, 1e-4f);

    std::array<float, 3> nb{7, 7, 7};
    int code = 9;
    // 2 sin(85) sin(90) = 1.9924 > 1: code 1, nu holds it, gamma and omega kept.
    Four_Circle_To_Normal_Beam({170.0f, 85.0f, 90.0f, 0.0f}, nb, code);
    EXPECT_EQ(code, 1);
    EXPECT_NEAR(nb[2], 1.9923894f, 1e-6f);
    EXPECT_EQ(nb[0], 7.0f);
    EXPECT_EQ(nb[1], 7.0f);
    // 2theta 170, chi 6: sin nu = 2 sin 85 sin 6 = 0.2082614, cos nu =
    // 0.9780732, cos 170 / cos nu = -1.0068855 (numpy: e = 2*sin(85)*sin(6);
    // cos(170)/cos(arcsin(e)) in degrees): code 2, gamma holds it.
    nb = {7, 7, 7};
    Four_Circle_To_Normal_Beam({170.0f, 85.0f, 6.0f, 0.0f}, nb, code);
    EXPECT_EQ(code, 2);
    EXPECT_NEAR(nb[0], -1.0068855f, 1e-5f);
    EXPECT_EQ(nb[1], 7.0f);
    // The direct beam (2theta 0) has no omega: code 3, omega kept.
    nb = {7, 7, 7};
    Four_Circle_To_Normal_Beam({0.0f, 0.0f, 30.0f, 10.0f}, nb, code);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(nb[1], 7.0f);
}

// lambda, gamma, nu and z4 = xrayutilities .point(0, 0, 0, gamma, nu, wl)/(2 pi).
TEST(NormalBeam, LaueAnglesRecoverWavelengthAndDetector) {
    for (const auto& rec : read_geometry_fixture("laue.txt", "laue")) {
        const auto& r = rec["laue"];
        float lambda = 0, gamma = 0, nu = 0;
        int code = 0;
        Laue_Angles_From_Z4(vec_at(r, 3), lambda, gamma, nu, code);
        EXPECT_EQ(code, 0) << r[0] << " " << r[1] << " " << r[2];
        EXPECT_NEAR(lambda, r[0], 2e-6 * r[0]);
        EXPECT_LT(angle_distance(gamma, float(r[1])), 2e-3f) << r[1];
        EXPECT_NEAR(nu, r[2], 2e-3);
    }
    struct Case {
        Vec3<float> z4;
        int code;
        float lambda, gamma, nu;
    };
    // (0, -1, 0): lambda = 2 / 1, back-scattering; (0, 1, 0) and 0 have no
    // wavelength; (0, -1, -1): lambda = 2 / 2 = 1 and sin nu = -1 exactly.
    const Case cases[] = {
        {{0, -1, 0}, 5, 2.0f, 180.0f, 0.0f},
        {{0, 1, 0}, 1, 0.0f, 0.0f, 0.0f},
        {{0, 0, 0}, 1, 0.0f, 0.0f, 0.0f},
        {{0, -1, -1}, 5, 1.0f, 0.0f, -90.0f},
    };
    for (const Case& c : cases) {
        float lambda = 9, gamma = 9, nu = 9;
        int code = 5;  // success leaves it
        Laue_Angles_From_Z4(c.z4, lambda, gamma, nu, code);
        EXPECT_EQ(code, c.code) << c.z4[1] << " " << c.z4[2];
        EXPECT_FLOAT_EQ(lambda, c.lambda);
        EXPECT_FLOAT_EQ(gamma, c.gamma);
        EXPECT_FLOAT_EQ(nu, c.nu);
    }
}

}  // namespace
}  // namespace kestrel::instrument

namespace kestrel::instrument {
namespace {

// A value that is not a number fails the first range test it meets instead
// of passing through as a success.
TEST(NormalBeam, NotANumberIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float gamma = 1, omega = 1, nu = 1;
    int code = 0;
    Normal_Beam_Angles_From_Z3(1.0f, {nan, 0.1f, 0.1f}, gamma, omega, nu, code);
    EXPECT_EQ(code, 1);
    std::array<float, 4> angles{};
    int side = 1;
    Normal_Beam_Angles_From_Hkl(1.0f, Mat3<float>::identity(), {nan, 0, 0}, side, angles, code);
    EXPECT_EQ(code, 4);
    std::array<float, 3> nb{};
    Four_Circle_To_Normal_Beam({nan, 0.0f, 10.0f, 0.0f}, nb, code);
    EXPECT_EQ(code, 1);
    float lambda = 1;
    code = 0;
    Laue_Angles_From_Z4({0.1f, nan, 0.0f}, lambda, gamma, nu, code);
    EXPECT_EQ(code, 1);
    float d = 1, theta = 1;
    D_Theta_From_Vector(1.0f, {nan, 0, 0}, d, theta, code);
    EXPECT_EQ(code, 1);
    Vec3<float> v{nan, 1, 0};
    Normalize_Vector3(v, code);
    EXPECT_EQ(code, -1);
}

}  // namespace
}  // namespace kestrel::instrument
