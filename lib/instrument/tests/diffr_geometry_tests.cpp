// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/diffr_geometry.hpp"

#include "diffr_fixture.hpp"

#include "kestrel/core/maths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrel::instrument {
namespace {

using testing::mat_at;
using testing::max_diff;
using testing::norm;
using testing::read_geometry_fixture;
using testing::vec_at;

TEST(DiffrGeometry, AngleReductions) {
    // Hand derivations: Reduce_Angle_180 steps by 360 until within [-180, 180];
    // Angle_Wrap(a) = a - 360 trunc((a + 180 sgn a) / 360).
    struct Case {
        float a, reduced, wrapped;
    };
    const Case cases[] = {
        {540.0f, 180.0f, -180.0f},  {-540.0f, -180.0f, 180.0f}, {181.0f, -179.0f, -179.0f},
        {180.0f, 180.0f, -180.0f},  {-180.0f, -180.0f, 180.0f}, {190.0f, -170.0f, -170.0f},
        {0.0f, 0.0f, 0.0f},         {-190.0f, 170.0f, 170.0f},  {725.5f, 5.5f, 5.5f},
        {-900.0f, -180.0f, 180.0f}, {179.5f, 179.5f, 179.5f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Reduce_Angle_180(c.a), c.reduced) << c.a;
        EXPECT_FLOAT_EQ(Angle_Wrap(c.a), c.wrapped) << c.a;
    }
    // 3960.25 = 11 * 360 + 0.25 reduces through the exact remainder.
    EXPECT_FLOAT_EQ(Reduce_Angle_180(3960.25f), 0.25f);
    // Angles where steps of 360 are lost to rounding, and infinities, end.
    const float huge = Reduce_Angle_180(1.0e10f);
    EXPECT_TRUE(huge >= -180.0f && huge <= 180.0f) << huge;
    EXPECT_TRUE(std::isinf(Reduce_Angle_180(std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(Reduce_Angle_180(std::numeric_limits<float>::quiet_NaN())));
}

TEST(DiffrGeometry, RotationSenses) {
    // At 90 degrees: Phi = Rz(-90) sends x to -y; Chi = Ry(90) sends x to -z;
    // Psi = Rx(90) sends y to z (scipy from_euler('z', -a), ('y', a), ('x', a)).
    Mat3<float> phi, chi, psi;
    Phi_Matrix(90.0f, phi);
    Chi_Matrix(90.0f, chi);
    Psi_Matrix(90.0f, psi);
    const Vec3<float> x{1, 0, 0}, y{0, 1, 0};
    EXPECT_LT(max_diff(core::matrix_vector(phi, x), {0, -1, 0}), 1e-7f);
    EXPECT_LT(max_diff(core::matrix_vector(chi, x), {0, 0, -1}), 1e-7f);
    EXPECT_LT(max_diff(core::matrix_vector(psi, y), {0, 0, 1}), 1e-7f);
    // Each is a proper rotation at any angle.
    for (float a : {-123.4f, 17.0f, 250.0f}) {
        for (auto* make : {&Phi_Matrix, &Chi_Matrix, &Psi_Matrix}) {
            Mat3<float> m;
            make(a, m);
            EXPECT_LT(max_diff(core::matrix_product(core::transposed(m), m), Mat3<float>::identity()), 2e-7f) << a;
            EXPECT_NEAR(core::Determinant_Real_3x3(m), 1.0f, 2e-7f) << a;
        }
    }
    // The written-out changes of frame are the matrix products.
    const Vec3<float> v{0.3f, -0.7f, 1.1f};
    Mat3<float> om;
    Phi_Matrix(33.0f, om);
    Chi_Matrix(-71.0f, chi);
    Phi_Matrix(142.0f, phi);
    const Mat3<float> occ = core::matrix_product(om, core::matrix_product(chi, phi));
    Vec3<float> w, back;
    Z4_From_Z1(v, 33.0f, -71.0f, 142.0f, w);
    EXPECT_LT(max_diff(w, core::matrix_vector(occ, v)), 1e-6f);
    Z1_From_Z4(w, 33.0f, -71.0f, 142.0f, back);
    EXPECT_LT(max_diff(back, v), 1e-6f);
    Z3_From_Z1(v, -71.0f, 142.0f, w);
    Rotate_Chi_Phi(w, -71.0f, 142.0f, back);
    EXPECT_LT(max_diff(back, v), 1e-6f);
    Z4_From_Z3(v, 33.0f, w);
    Z3_From_Z4(w, 33.0f, back);
    EXPECT_LT(max_diff(back, v), 1e-6f);
}

// xrayutilities QConversion(['z-','y+','z-'], ['z-','x+'], [0,1,0])
// .point(omega, chi, phi, gamma, nu, wl) / (2 pi), from
// tools/instrument/geometry_oracle.py.
TEST(DiffrGeometry, ScatteringVectorsMatchXrayutilities) {
    const auto rows = read_geometry_fixture("scattering_vectors.txt", "z1");
    ASSERT_GE(rows.size(), 40u);
    int in_plane = 0;
    for (const auto& rec : rows) {
        const auto& r = rec["z1"];
        const float lam = float(r[0]), chi = float(r[1]), phi = float(r[2]);
        const float gamma = float(r[3]), omega = float(r[4]), nu = float(r[5]);
        const Vec3<float> expected = vec_at(r, 6);
        const float tol = 2e-6f * (1.0f + norm(expected));
        Vec3<float> z1;
        Z1_From_Gamma_Omega_Nu_Chi_Phi(lam, chi, phi, gamma, omega, nu, z1);
        EXPECT_LT(max_diff(z1, expected), tol) << "row lam " << lam << " gamma " << gamma;
        // The laboratory vector is z1 taken forward through the circles.
        Vec3<float> z4, z4_chain, z3;
        Z4_From_Gamma_Nu(lam, gamma, nu, z4);
        Z4_From_Z1(z1, omega, chi, phi, z4_chain);
        EXPECT_LT(max_diff(z4, z4_chain), tol);
        Z3_From_Gamma_Omega_Nu(lam, gamma, omega, nu, z3);
        Z3_From_Z1(z1, chi, phi, z4_chain);
        EXPECT_LT(max_diff(z3, z4_chain), tol);
        if (nu != 0.0f) continue;
        ++in_plane;
        Z1_From_Gamma_Omega_Chi_Phi(lam, gamma, omega, chi, phi, z1);
        EXPECT_LT(max_diff(z1, expected), tol) << "in plane, gamma " << gamma;
        Z1_From_Four_Circle(lam, gamma, omega, chi, phi, z1);
        EXPECT_LT(max_diff(z1, expected), tol) << "four-circle, 2theta " << gamma;
    }
    EXPECT_GE(in_plane, 10);
}

TEST(DiffrGeometry, BisectingPositionIsAlongX) {
    // omega = theta, chi = phi = 0: z1 = (2 sin(theta)/lambda, 0, 0); for
    // 2theta 50 and lambda 1.5, 2 sin(25)/1.5 = 2 * 0.42261826 / 1.5 = 0.5634910.
    Vec3<float> z1;
    Z1_From_Four_Circle(1.5f, 50.0f, 25.0f, 0.0f, 0.0f, z1);
    EXPECT_NEAR(z1[0], 0.5634910f, 1e-6f);
    EXPECT_NEAR(z1[1], 0.0f, 1e-7f);
    EXPECT_NEAR(z1[2], 0.0f, 1e-7f);
}

TEST(DiffrGeometry, VectorOperations) {
    int code = 5;
    Vec3<float> zero{0, 0, 0};
    Normalize_Vector3(zero, code);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(zero, (Vec3<float>{0, 0, 0}));
    // (3, 4, 0) / 5
    Vec3<float> v{3, 4, 0};
    Normalize_Vector3(v, code);
    EXPECT_EQ(code, 0);
    EXPECT_LT(max_diff(v, {0.6f, 0.8f, 0.0f}), 1e-7f);

    // b parallel to a: a normalised, code -1, T kept.
    Mat3<float> t = Mat3<float>::from_rows({{7, 7, 7}, {7, 7, 7}, {7, 7, 7}});
    const Mat3<float> sentinel = t;
    Vec3<float> a{0, 2, 0}, b{0, -5, 0};
    Orthonormal_Frame(a, b, t, code);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(t, sentinel);
    EXPECT_EQ(a, (Vec3<float>{0, 1, 0}));
    // A general pair: T proper orthogonal, first axis along a, third along
    // a x b, second in the plane on the side of b.
    const Vec3<float> a0{1.0f, 2.0f, -0.5f}, b0{-0.3f, 0.4f, 2.0f};
    a = a0;
    b = b0;
    Orthonormal_Frame(a, b, t, code);
    ASSERT_EQ(code, 0);
    EXPECT_LT(max_diff(core::matrix_product(core::transposed(t), t), Mat3<float>::identity()), 3e-7f);
    EXPECT_NEAR(core::Determinant_Real_3x3(t), 1.0f, 3e-7f);
    const Vec3<float> axb = core::Cross_Product_Real(a0, b0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(t(i, 0), a0[std::size_t(i)] / norm(a0), 1e-6f);
        EXPECT_NEAR(t(i, 2), axb[std::size_t(i)] / norm(axb), 1e-6f);
    }
    const Vec3<float> col1{t(0, 1), t(1, 1), t(2, 1)};
    EXPECT_GT(col1[0] * b0[0] + col1[1] * b0[1] + col1[2] * b0[2], 0.0f);
    EXPECT_LT(max_diff(col1, b), 1e-7f);
}

TEST(DiffrGeometry, ChiPhiFromVector) {
    struct Case {
        Vec3<float> v;
        float chi, phi;
    };
    // Hand values: (1, 1, sqrt 2) has phi 45 and chi atan(sqrt2 / sqrt2) = 45.
    const Case cases[] = {
        {{0, 0, 0}, 90.0f, 0.0f},
        {{0, 0, -2}, -90.0f, 0.0f},
        {{1, 1, std::sqrt(2.0f)}, 45.0f, 45.0f},
        {{-1, 0, 0}, 0.0f, 180.0f},
        {{0, -3, -3}, -45.0f, -90.0f},
    };
    for (const Case& c : cases) {
        float chi = 1, phi = 1;
        Chi_Phi_From_Vector(c.v, chi, phi);
        EXPECT_NEAR(chi, c.chi, 1e-5f) << c.v[0] << " " << c.v[1] << " " << c.v[2];
        EXPECT_NEAR(phi, c.phi, 1e-5f) << c.v[0] << " " << c.v[1] << " " << c.v[2];
    }
}

TEST(DiffrGeometry, DThetaFromVector) {
    struct Case {
        float lambda;
        Vec3<float> v;
        int code;
        float d, theta;
    };
    // Hand values: |v| = 0.5, lambda 1: d 2, theta asin(0.25) = 14.477512;
    // lambda 2, |v| 1: sin(theta) exactly 1; lambda 2, |v| 1.5: 1.5 > 1.
    const Case cases[] = {
        {1.0f, {0.3f, 0.4f, 0.0f}, 0, 2.0f, 14.477512f},
        {1.0f, {1.0e-4f, 0.0f, 0.0f}, 1, 0.0f, 0.0f},
        {1.0f, {0.0f, 0.0f, 0.0f}, 1, 0.0f, 0.0f},
        {2.0f, {0.0f, 1.0f, 0.0f}, 0, 1.0f, 90.0f},
        {2.0f, {0.0f, 0.0f, 1.5f}, 2, 1.0f / 1.5f, 0.0f},
    };
    for (const Case& c : cases) {
        float d = -1, theta = -1;
        int code = 9;
        D_Theta_From_Vector(c.lambda, c.v, d, theta, code);
        EXPECT_EQ(code, c.code) << c.lambda << " " << c.v[0];
        EXPECT_NEAR(d, c.d, 1e-6f);
        EXPECT_NEAR(theta, c.theta, 1e-5f);
    }
}

// cctbx unit_cell(p).reciprocal().orthogonalization_matrix(), checked against
// gemmi in tools/instrument/geometry_oracle.py.
TEST(DiffrGeometry, BMatrixMatchesCctbx) {
    const auto cells = read_geometry_fixture("cells.txt", "cell");
    ASSERT_GE(cells.size(), 7u);
    for (const auto& rec : cells) {
        const auto& p = rec["cell"];
        crystal::Crystal_Cell cell;
        crystal::Build_Crystal_Cell(vec_at(p, 0), vec_at(p, 3), cell);
        Mat3<float> b;
        B_Matrix_From_Cell(cell, b);
        const Mat3<float> expected = mat_at(rec["b"], 0);
        EXPECT_LT(max_diff(b, expected), 2e-7f) << p[0] << " " << p[3] << " " << p[4] << " " << p[5];
        EXPECT_LT(max_diff(b, cell.BL_M), 2e-7f);
        EXPECT_EQ(b(1, 0), 0.0f);
        EXPECT_EQ(b(2, 0), 0.0f);
        EXPECT_EQ(b(2, 1), 0.0f);
    }
}

}  // namespace
}  // namespace kestrel::instrument
