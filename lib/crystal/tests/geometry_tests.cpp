// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/geometry.hpp"

#include "kestrel/crystal/crystal_state.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrel::crystal {
namespace {

Crystal_Cell triclinic(std::optional<std::string_view> frame = std::nullopt) {
    Crystal_Cell c;
    Build_Crystal_Cell({5.1f, 6.3f, 7.7f}, {78.4f, 85.2f, 69.9f}, c, frame, Vec3<float>{0.002f, 0.003f, 0.001f},
                       Vec3<float>{0.03f, 0.05f, 0.02f});
    return c;
}

// The distance by the metric tensor, d^2 = dx . G . dx, in double precision
// from the cell parameters: a second route to the same number.
double metric_distance(const std::array<double, 6>& p, const std::array<double, 3>& dx) {
    const double r = M_PI / 180;
    const double g[3][3] = {{p[0] * p[0], p[0] * p[1] * std::cos(p[5] * r), p[0] * p[2] * std::cos(p[4] * r)},
                            {p[0] * p[1] * std::cos(p[5] * r), p[1] * p[1], p[1] * p[2] * std::cos(p[3] * r)},
                            {p[0] * p[2] * std::cos(p[4] * r), p[1] * p[2] * std::cos(p[3] * r), p[2] * p[2]}};
    double s = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s += dx[i] * g[i][j] * dx[j];
    return std::sqrt(s);
}

TEST(Distances, AgreeWithTheMetricTensor) {
    const Crystal_Cell c = triclinic();
    const Vec3<float> x0{0.11f, 0.27f, 0.38f}, x1{0.42f, -0.13f, 0.61f};
    const double expected = metric_distance({5.1, 6.3, 7.7, 78.4, 85.2, 69.9}, {0.31, -0.40, 0.23});
    EXPECT_NEAR(Distance_Metric(x0, x1, c), expected, 2e-6 * expected);
    EXPECT_NEAR(Distance_Metric_dp({0.11, 0.27, 0.38}, {0.42, -0.13, 0.61}, c), expected, 2e-6 * expected);
}

// sigma(d) by a Jacobian of central differences of the metric distance in
// the twelve parameters (six of the cell, three of each point).
TEST(Distances, SigmaAgreesWithANumericalJacobianInBothFrames) {
    const std::array<double, 6> p = {5.1, 6.3, 7.7, 78.4, 85.2, 69.9};
    const std::array<double, 6> sp = {0.002, 0.003, 0.001, 0.03, 0.05, 0.02};
    const std::array<double, 3> x0 = {0.11, 0.27, 0.38}, x1 = {0.42, -0.13, 0.61};
    const std::array<double, 3> s0 = {0.001, 0.002, 0.0015}, s1 = {0.0005, 0.001, 0.002};
    double sum = 0;
    for (int k = 0; k < 12; ++k) {
        auto eval = [&](double h) {
            auto q = p;
            auto a = x0, b = x1;
            if (k < 6) q[k] += h;
            else if (k < 9) a[k - 6] += h;
            else b[k - 9] += h;
            return metric_distance(q, {b[0] - a[0], b[1] - a[1], b[2] - a[2]});
        };
        const double h = 1e-6;
        const double d = (eval(h) - eval(-h)) / (2 * h);
        const double s = k < 6 ? sp[k] : (k < 9 ? s0[k - 6] : s1[k - 9]);
        sum += d * d * s * s;
    }
    const double expected = std::sqrt(sum);
    for (std::optional<std::string_view> frame : {std::optional<std::string_view>{},
                                                  std::optional<std::string_view>{"A"}}) {
        const Crystal_Cell c = triclinic(frame);
        std::array<Mat3<float>, 6> derivatives;
        Cart_Matrix_Derivatives(c, derivatives, frame);
        float d = 0, sigma = 0;
        Atom_Distance_Sigma(c, derivatives, {0.11f, 0.27f, 0.38f}, {0.42f, -0.13f, 0.61f},
                            {0.001f, 0.002f, 0.0015f}, {0.0005f, 0.001f, 0.002f}, d, sigma);
        EXPECT_NEAR(sigma, expected, 1e-3 * expected);
    }
}

TEST(Distances, CartesianAndSphericalModes) {
    EXPECT_NEAR(Distance_Cart_Spher({1, 90, 0}, {1, 90, 90}, "s"), std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(Distance_Cart_Spher({1, 2, 3}, {4, 6, 3}), 5.0f, 1e-6f);
    EXPECT_NEAR(Distance_Cart_Spher({1, 2, 3}, {4, 6, 3}, "C"), 5.0f, 1e-6f);
    EXPECT_EQ(Distance_Cart_Spher({1, 2, 3}, {4, 6, 3}, "X"), 0.0f);
}

TEST(Angles, MetricAnglesAndZeroVectors) {
    const Crystal_Cell c = triclinic();
    // The angle between a and b in the direct metric is gamma.
    const std::array<float, 3> a{1, 0, 0}, b{0, 1, 0}, zero{0, 0, 0};
    EXPECT_NEAR(Vector_Angle_Metric(a, b, c.GD.view()), 69.9f, 1e-4f);
    EXPECT_NEAR(Vector_Angle_Metric(a, b), 90.0f, 1e-5f);
    EXPECT_EQ(Vector_Angle_Metric(a, zero, c.GD.view()), 0.0f);
    const std::array<int, 3> ia{1, 0, 0}, ic{0, 0, 1};
    EXPECT_NEAR(Vector_Angle_Metric_I(ia, ic, c.GD.view()), 85.2f, 1e-4f);
}

TEST(Angles, TorsionSignAndDegenerateCases) {
    EXPECT_NEAR(Torsion_Angle({1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 1}), 90.0f, 1e-5f);
    EXPECT_NEAR(Torsion_Angle({1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, -1}), -90.0f, 1e-5f);
    // Collinear first three points: 0.
    EXPECT_EQ(Torsion_Angle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}), 0.0f);
}

// Worked by hand: b1 = (0,0,-1), b2 = (1,0,0), b3 = (0,1,0); q1 = b1 x b2 =
// (0,-1,0), q2 = b2 x b3 = (0,0,1), q1.q2 = 0 so the angle is 90;
// (q1 x q2).b2 = (-1,0,0).(1,0,0) = -1 < 0, so the sign is +: +90. cctbx
// gives -90 for the same points (IUPAC sign):
//   /usr/bin/python3 -c "from cctbx import geometry_restraints as g;
//     print(g.dihedral(sites=[(0,0,1),(0,0,0),(1,0,0),(1,1,0)],
//     angle_ideal=0, weight=1).angle_model)"   -> -90.0
TEST(Angles, DihedralAngleMetricIsTheTorsionOfTheLibrary) {
    EXPECT_NEAR(Dihedral_Angle_Metric({0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}), 90.0f, 1e-5f);
    // The mirror image of the fourth point turns the sign.
    EXPECT_NEAR(Dihedral_Angle_Metric({0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, -1, 0}), -90.0f, 1e-5f);
    // Trans (180) and a zero cross product (0).
    EXPECT_NEAR(std::fabs(Dihedral_Angle_Metric({0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, -1, 0})), 180.0f, 1e-4f);
    EXPECT_EQ(Dihedral_Angle_Metric({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}), 0.0f);
    const Vec3<float> p[4] = {{0.3f, -1.2f, 0.7f}, {0.1f, 0.2f, 0.05f}, {1.4f, 0.3f, -0.2f}, {1.9f, 1.1f, 0.8f}};
    EXPECT_EQ(Dihedral_Angle_Metric(p[0], p[1], p[2], p[3]), Torsion_Angle(p[0], p[1], p[2], p[3]));
}

TEST(Angles, Reductions) {
    EXPECT_NEAR(Reduce_Angle_Rad(4.0f), 4.0f - 2 * M_PI, 1e-6);
    EXPECT_NEAR(Reduce_Angle_Rad(-4.0f), 2 * M_PI - 4.0f, 1e-6);
    // The single-precision pi lies above pi and comes back near -pi.
    EXPECT_NEAR(Reduce_Angle_Rad(3.1415927f), -M_PI, 1e-6);
    EXPECT_NEAR(Reduce_Coordinate(-0.25f), 0.75f, 1e-6f);
    EXPECT_NEAR(Reduce_Coordinate(2.5f), 0.5f, 1e-6f);
    std::array<float, 2> xs{-1.75f, 0.25f};
    Reduce_Coordinates(xs);
    EXPECT_NEAR(xs[0], 0.25f, 1e-6f);
}

void expect_same(const Mat3<float>& a, const Mat3<float>& b, float tol = 2e-6f) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << i << "," << j;
}

TEST(Rotations, ElementaryMatricesCompose) {
    // Euler = Rz Ry Rz; Set_Rotation_Matrix = Rx Ry Rz, in degrees.
    const Mat3<float> e = Euler_Angles_Matrix(30, 40, 50, "D");
    expect_same(e, core::matrix_product(core::matrix_product(Rotation_Matrix_Z(30, "D"), Rotation_Matrix_Y(40, "d")),
                                        Rotation_Matrix_Z(50, "D")));
    Mat3<float> s;
    Set_Rotation_Matrix({10, 20, 30}, s);
    expect_same(s, core::matrix_product(core::matrix_product(Rotation_Matrix_X(10, "D"), Rotation_Matrix_Y(20, "D")),
                                        Rotation_Matrix_Z(30, "D")));
    // Radians without a mode.
    expect_same(Rotation_Matrix_Z(float(M_PI / 2)), Rotation_Matrix_Z(90, "D"));
}

TEST(Rotations, BetweenVectors) {
    Mat3<float> m;
    Vec3<float> axis{9, 9, 9};
    float angle = 9;
    Rotation_Between_Vectors({1, 0, 0}, {-2, 0, 0}, m, &axis, &angle);
    expect_same(m, core::negated(Mat3<float>::identity()));
    EXPECT_EQ(axis, (Vec3<float>{}));
    EXPECT_EQ(angle, 0.0f);
    Rotation_Between_Vectors({1, 0, 0}, {0, 1, 0}, m, &axis, &angle);
    expect_same(m, Rotation_Matrix_Z(90, "D"));
    EXPECT_EQ(axis, (Vec3<float>{0, 0, 1}));
    EXPECT_NEAR(angle, 90.0f, 1e-5f);
    // A general pair: the image of u lies along v.
    const Vec3<float> u{1, 2, -0.5f}, v{-0.3f, 0.4f, 2};
    Rotation_Between_Vectors(u, v, m);
    const Vec3<float> w = core::matrix_vector(m, u);
    const float nu = std::hypot(u[0], u[1], u[2]), nv = std::hypot(v[0], v[1], v[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i] / nu, v[i] / nv, 1e-5f);
}

TEST(Rotations, AngleAndAxisOfARotation) {
    // The axis comes out as -2 sin(angle) times the axis of Rotation_Matrix_Axis.
    Vec3<float> axis;
    float angle = 0;
    Rotation_Angle_Axis(Rotation_Matrix_Axis({1, 1, 0}, 60), axis, angle);
    EXPECT_NEAR(angle, 60.0f, 1e-4f);
    const float k = -2 * std::sin(float(M_PI / 3)) / std::sqrt(2.0f);
    EXPECT_NEAR(axis[0], k, 1e-5f);
    EXPECT_NEAR(axis[1], k, 1e-5f);
    EXPECT_NEAR(axis[2], 0.0f, 1e-5f);
    // A half turn about z: the diagonal formula.
    Rotation_Angle_Axis(Rotation_Matrix_Z(180, "D"), axis, angle);
    EXPECT_NEAR(angle, 180.0f, 1e-4f);
    EXPECT_NEAR(axis[2], std::sqrt(2.0f), 1e-3f);
    EXPECT_FALSE(std::isnan(axis[0]) || std::isnan(axis[1]));
}

// Every branch of both readers rebuilds its input matrix.
TEST(MatrixAngles, EveryBranchRebuildsTheMatrix) {
    struct Case {
        float a, b, c;
    };
    const Case cases[] = {{30, 40, 50}, {-120, 100, 170}, {30, 0, 50}, {-30, 0, -50},
                          {0, 180, 50}, {0, 180, -130},   {10, 20, 30}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.a << " " << k.b << " " << k.c);
        const Mat3<float> e = Euler_Angles_Matrix(k.a, k.b, k.c, "D");
        float phi = 0, theta = 0, chi = 0;
        Clear_Geometry_Error();
        Get_PhiTheChi(e, phi, theta, chi, "D");
        EXPECT_FALSE(Geometry_Error());
        expect_same(Euler_Angles_Matrix(phi, theta, chi, "D"), e, 1e-5f);
        // Omega(w) Chi(x) Phi(p) = Rz(-w) Ry(x) Rz(-p).
        const Mat3<float> f = core::matrix_product(
            core::matrix_product(Rotation_Matrix_Z(-k.a, "D"), Rotation_Matrix_Y(k.b, "D")), Rotation_Matrix_Z(-k.c, "D"));
        float w = 0, x = 0, p = 0;
        Get_OmegaChiPhi(f, w, x, p, "D");
        const Mat3<float> g = core::matrix_product(
            core::matrix_product(Rotation_Matrix_Z(-w, "D"), Rotation_Matrix_Y(x, "D")), Rotation_Matrix_Z(-p, "D"));
        expect_same(g, f, 1e-5f);
    }
    float phi = 0, theta = 0, chi = 0;
    Get_PhiTheChi(Euler_Angles_Matrix(30, 40, 50, "D"), phi, theta, chi, "D");
    EXPECT_NEAR(phi, 30, 1e-3);
    EXPECT_NEAR(theta, 40, 1e-3);
    EXPECT_NEAR(chi, 50, 1e-3);
    Get_PhiTheChi(Euler_Angles_Matrix(30, 0, 50, "D"), phi, theta, chi, "D");
    EXPECT_NEAR(phi, 0, 1e-3);
    EXPECT_NEAR(theta, 0, 1e-3);
    EXPECT_NEAR(chi, 80, 1e-3);
    // Radians without the mode.
    Get_PhiTheChi_Rad(Euler_Angles_Matrix(30, 40, 50, "D"), phi, theta, chi);
    EXPECT_NEAR(theta, 40 * M_PI / 180, 1e-5);
}

TEST(MatrixAngles, NonOrthogonalMatricesAreRefused) {
    Mat3<float> m = Euler_Angles_Matrix(30, 40, 50, "D");
    for (float& x : m.e) x *= 1.0001f;
    float phi = 7, theta = 8, chi = 9;
    Clear_Geometry_Error();
    Get_PhiTheChi(m, phi, theta, chi, "D");
    EXPECT_TRUE(Geometry_Error());
    EXPECT_EQ(Geometry_Error_Message(), " Error in Get_PhiTheChi ... the input matrix is not orthogonal! ");
    EXPECT_EQ(phi, 7.0f);
    EXPECT_EQ(chi, 9.0f);
    Clear_Geometry_Error();
    Get_OmegaChiPhi(m, phi, theta, chi, "D");
    EXPECT_EQ(Geometry_Error_Message(), " Error in Get_OmegaChiPhi ... the input matrix is not orthogonal! ");
    // Deviations of about 1e-6 pass.
    Mat3<float> n = Euler_Angles_Matrix(30, 40, 50, "D");
    n(0, 1) += 1e-6f;
    Clear_Geometry_Error();
    Get_PhiTheChi(n, phi, theta, chi, "D");
    EXPECT_FALSE(Geometry_Error());
}

TEST(MatrixAngles, FrameOfThreePoints) {
    Crystal_Cell c;
    Build_Crystal_Cell({4, 5, 6}, {90, 90, 90}, c);
    Mat3<float> f;
    float phi = 0, theta = 0, chi = 0;
    Clear_Geometry_Error();
    // e along z (po -> pa), w along x (po -> pb): n = z x x = y, q = n x e = x,
    // so the frame is the identity and its angles rebuild it.
    Frame_Angles_From_Points({0.1f, 0.2f, 0.8f}, {0.6f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, c.Cr_Orth_cel, phi, theta, chi,
                             &f, "D");
    EXPECT_FALSE(Geometry_Error());
    expect_same(f, Mat3<float>::identity());
    expect_same(Euler_Angles_Matrix(phi, theta, chi, "D"), f, 1e-5f);
    // Collinear points are reported.
    Frame_Angles_From_Points({0.2f, 0, 0}, {0.4f, 0, 0}, {0, 0, 0}, c.Cr_Orth_cel, phi, theta, chi);
    EXPECT_TRUE(Geometry_Error());
}

}  // namespace
}  // namespace kestrel::crystal
