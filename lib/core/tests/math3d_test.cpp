// SPDX-License-Identifier: GPL-3.0-or-later
// Products, determinants, inverses, rotations, conversions, planes and
// polyhedra of the 3-D maths module.
#include "kestrel/core/math3d.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kc = kestrel::core;
using kc::Mat3;
using kc::Vec3;

namespace {

// Held in double because the conversion test compares double angles to 1e-13; a single-precision
// pi would already be off by about 9e-8.
constexpr double pi = 3.14159265358979323846;

// Reference product with v as a column vector, written out here so that the library's matrices are
// checked against code that doesn't depend on them.
template <class T>
Vec3<T> mat_vec(const Mat3<T>& m, const Vec3<T>& v) {
    // The value-initialised result matters: the loops only accumulate into r.
    Vec3<T> r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i] += m(i, j) * v[j];
    return r;
}
// The row-vector counterpart, which sums over the first index of m. For an antisymmetric matrix it
// gives the negative of mat_vec, so the tests need both to pin down the sign convention.
template <class T>
Vec3<T> vec_mat(const Vec3<T>& v, const Mat3<T>& m) {
    Vec3<T> r{};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) r[j] += v[i] * m(i, j);
    return r;
}

// Points as the columns of a 3 x n array.
kc::Matrix<float> columns(const std::vector<Vec3<float>>& pts) {
    // The array gets exactly as many columns as there are points. The error tests rely on that
    // when they pass a count larger than the array.
    kc::Matrix<float> m(3, static_cast<std::ptrdiff_t>(pts.size()));
    for (std::size_t c = 0; c < pts.size(); ++c)
        for (int i = 0; i < 3; ++i) m(i, static_cast<std::ptrdiff_t>(c)) = pts[c][i];
    return m;
}

}  // namespace

// ---------------------------------------------------------------------------
// Products and determinants

TEST(Math3dProducts, CrossProductsByHand) {
    // (1,2,3) x (4,5,6) = (2*6-3*5, 3*4-1*6, 1*5-2*4) = (-3, 6, -3).
    EXPECT_EQ(kc::Cross_Product_Int({1, 2, 3}, {4, 5, 6}), (Vec3<int>{-3, 6, -3}));
    EXPECT_EQ(kc::Cross_Product_Real({1, 2, 3}, {4, 5, 6}), (Vec3<float>{-3, 6, -3}));
    EXPECT_EQ(kc::Cross_Product_Real_dp({1, 0, 0}, {0, 1, 0}), (Vec3<double>{0, 0, 1}));
    // No conjugation: (i, 0, 0) x (0, i, 0) = (0, 0, i*i) = (0, 0, -1).
    using cf = std::complex<float>;
    using cd = std::complex<double>;
    const cf i1(0, 1);
    EXPECT_EQ(kc::Cross_Product_Complex({i1, 0, 0}, {0, i1, 0}), (Vec3<cf>{0, 0, cf(-1, 0)}));
    // (1+i, 2, 0) x (0, 1, i) = (2i - 0, 0 - (1+i)i, (1+i) - 0) = (2i, 1 - i, 1 + i).
    const Vec3<cd> c = kc::Cross_Product_Complex_dp({cd(1, 1), 2, 0}, {0, 1, cd(0, 1)});
    // Exact comparison is fine here because the products and sums are small integers, which
    // floating point represents without rounding.
    EXPECT_EQ(c, (Vec3<cd>{cd(0, 2), cd(1, -1), cd(1, 1)}));

    // The cross-product matrix of (1,2,3), and v.M = u x v, M.v = v x u.
    EXPECT_EQ(kc::Cross_Matrix_Int({1, 2, 3}),
              Mat3<int>::from_rows({{0, 3, -2}, {-3, 0, 1}, {2, -1, 0}}));
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int n = 0; n < 20; ++n) {
        const Vec3<double> a{u(gen), u(gen), u(gen)}, b{u(gen), u(gen), u(gen)};
        // The matrix is built from a alone. Multiplying b from the left must give a x b, and from
        // the right b x a, so a transposed matrix would fail both comparisons.
        const Mat3<double> m = kc::Cross_Matrix_Real_dp(a);
        const Vec3<double> axb = kc::Cross_Product_Real_dp(a, b),
                           bxa = kc::Cross_Product_Real_dp(b, a);
        const Vec3<double> vm = vec_mat(b, m), mv = mat_vec(m, b);
        for (int k = 0; k < 3; ++k) {
            // Factors are below 3 in size, so a component stays below 18, where one double step is
            // about 3.6e-15. The tolerance leaves room for only a few such steps.
            EXPECT_NEAR(vm[k], axb[k], 1e-14);
            EXPECT_NEAR(mv[k], bxa[k], 1e-14);
        }
    }
    // Same layout as the integer matrix above, where element (1,2) is the first component and
    // (2,1) its negative. Conjugation would swap the two signs for the purely imaginary input.
    const Mat3<cf> mc = kc::Cross_Matrix_Complex({i1, 0, 0});
    EXPECT_EQ(mc(1, 2), i1);
    EXPECT_EQ(mc(2, 1), -i1);
    EXPECT_EQ(kc::Cross_Matrix_Real({1, 2, 3})(2, 0), 2.0f);
}

TEST(Math3dProducts, TensorProductsAndDeterminants) {
    // Element (i,j) is u[i] * v[j]. The arguments differ so that a transposed result shows: (0,1)
    // is 1*5 = 5 while (1,0) is 2*4 = 8.
    const Mat3<int> t = kc::Tensor_Product_Int({1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(t, Mat3<int>::from_rows({{4, 5, 6}, {8, 10, 12}, {12, 15, 18}}));
    EXPECT_EQ(kc::Tensor_Product_Real({1, 2, 3}, {0, 1, 0})(2, 1), 3.0f);
    EXPECT_EQ(kc::Tensor_Product_Real_dp({1, 2, 3}, {0, 1, 0})(1, 1), 2.0);
    using cf = std::complex<float>;
    // i * i = -1; a product that conjugated one factor would give +1.
    EXPECT_EQ(kc::Tensor_Product_Complex({cf(0, 1), 0, 0}, {cf(0, 1), 0, 0})(0, 0), cf(-1, 0));
    EXPECT_EQ(kc::Tensor_Product_Complex_dp({1, 0, 0}, {0, 0, 2})(0, 2),
              std::complex<double>(2, 0));

    // det [[2,0,1],[1,3,2],[1,1,4]] = 2(12-2) - 0 + 1(1-3) = 18.
    const Mat3<int> a = Mat3<int>::from_rows({{2, 0, 1}, {1, 3, 2}, {1, 1, 4}});
    EXPECT_EQ(kc::Determinant_Int_3x3(a), 18);
    Mat3<float> af;
    // Copies through the flat storage. Both matrices use the same index, so the storage order has
    // no influence on the result.
    for (std::size_t e = 0; e < 9; ++e) af.e[e] = static_cast<float>(a.e[e]);
    EXPECT_EQ(kc::Determinant_Real_3x3(af), 18.0f);
    // The same matrix as rows a, b, c.
    EXPECT_EQ(kc::Determinant_Int_Vectors({2, 0, 1}, {1, 3, 2}, {1, 1, 4}), 18);
    EXPECT_EQ(kc::Determinant_Vectors({2, 0, 1}, {1, 3, 2}, {1, 1, 4}), 18.0f);
    // The rows are dependent (the third is twice the second minus the first), and integer
    // arithmetic must give exactly 0.
    EXPECT_EQ(kc::Determinant_Int_3x3(Mat3<int>::from_rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})), 0);

    // Against Eigen on random single matrices.
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(-2, 2);
    for (int n = 0; n < 20; ++n) {
        Mat3<float> m;
        Eigen::Matrix3d e;
        // The chained assignment rounds the draw into m first and widens that value into e, so
        // both determinants start from identical numbers.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) e(i, j) = m(i, j) = u(gen);
        // Each of the six triple products can reach 8 in size, so single-precision rounding rules
        // out an exact comparison.
        EXPECT_NEAR(kc::Determinant_Real_3x3(m), e.determinant(), 1e-5);
    }

    // 32-bit products that overflow wrap (two's complement) instead of
    // trapping: det diag(2^16, 2^16, 2) = 2^33 = 0 mod 2^32.
    EXPECT_EQ(
        kc::Determinant_Int_3x3(Mat3<int>::from_rows({{65536, 0, 0}, {0, 65536, 0}, {0, 0, 2}})),
        0);
    const int big = std::numeric_limits<int>::max();
    // The third component is big * (-big) - big * big = -2 big^2. With big = 2^31 - 1 this is
    // -(2^63 - 2^33 + 2), which still fits in 64 bits, and its low 32 bits read as -2.
    EXPECT_EQ(kc::Cross_Product_Int({big, big, big}, {big, -big, 1})[2],
              static_cast<int>(static_cast<std::uint32_t>(-2LL * big * big)));
}

TEST(Math3dProducts, UncheckedInverses) {
    EXPECT_EQ(kc::Invert_Matrix_3x3(Mat3<float>::identity()), Mat3<float>::identity());
    EXPECT_EQ(kc::Invert_Matrix_3x3_dp(Mat3<double>::identity()), Mat3<double>::identity());
    // Singular: all zeros, nothing reported.
    kc::Clear_Math3d_Error();
    // The second row is twice the first, so the determinant of these small integers is exactly 0
    // and doesn't hinge on rounding.
    const Mat3<float> sing = Mat3<float>::from_rows({{1, 2, 3}, {2, 4, 6}, {0, 1, 1}});
    EXPECT_EQ(kc::Invert_Matrix_3x3(sing), Mat3<float>{});
    // This says something about the inversion only because the error state was cleared just before
    // it.
    EXPECT_FALSE(kc::Math3d_Error_Flag());
    // A tiny but normal determinant is still inverted in double.
    const Mat3<double> tiny =
        Mat3<double>::from_rows({{1e-100, 0, 0}, {0, 1e-100, 0}, {0, 0, 1e-100}});
    // The determinant is 1e-300, still above the smallest normal double of about 2.2e-308. The
    // allowed error of 1e86 is 1e-14 relative to the expected 1e100.
    EXPECT_NEAR(kc::Invert_Matrix_3x3_dp(tiny)(1, 1), 1e100, 1e86);
    // M . M^-1 = I for a general matrix.
    const Mat3<double> m = Mat3<double>::from_rows({{4, -2, 1}, {0.5, 3, -1}, {2, 1, 5}});
    // The determinant is 64 + 9 - 5.5 = 67.5, far from singular, which is what makes the tight
    // residual bound below reasonable.
    const Mat3<double> inv = kc::Invert_Matrix_3x3_dp(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += m(i, k) * inv(k, j);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-15);
        }
}

TEST(Math3dProducts, MatrixVectorLength) {
    // [[1,2,0],[0,1,0],[0,0,2]] (3, 0, 2) = (3, 0, 4): length 5.
    EXPECT_NEAR(kc::Matrix_Vector_Length(Mat3<float>::from_rows({{1, 2, 0}, {0, 1, 0}, {0, 0, 2}}),
                                         {3, 0, 2}),
                5.0f, 1e-6f);
}

// ---------------------------------------------------------------------------
// Rotations

TEST(Math3dRotations, ExactAnglesAndRoundTrip) {
    // The sine and cosine of 45 degrees, taken in double and rounded once to single.
    const float h = static_cast<float>(std::sqrt(0.5));
    // One rotation: the axis letter, the input vector, the angle in degrees and the expected
    // image.
    struct Case {
        char axis;
        Vec3<float> v;
        float angle;
        Vec3<float> expect;
    } const cases[] = {
        // Counter-clockwise seen from the positive axis.
        {'z', {1, 0, 0}, 90, {0, 1, 0}},
        {'z', {0, 1, 0}, 90, {-1, 0, 0}},
        {'x', {0, 1, 0}, 90, {0, 0, 1}},
        {'x', {0, 0, 1}, 90, {0, -1, 0}},
        {'y', {0, 0, 1}, 90, {1, 0, 0}},
        {'y', {1, 0, 0}, 90, {0, 0, -1}},
        {'z', {1, 0, 5}, 45, {h, h, 5}},
        {'x', {7, 0, 2}, 180, {7, 0, -2}},
        {'y', {2, 3, 0}, -30, {2 * std::sqrt(3.0f) / 2, 3, 1}},
        {'z', {0.5f, 0, 0}, 120, {-0.25f, 0.5f * std::sqrt(3.0f) / 2, 0}},
    };
    // Selects the library function by axis letter; whatever is neither x nor y goes to the z
    // rotation.
    const auto rotate = [](char axis, const Vec3<float>& v, float a) {
        return axis == 'x'   ? kc::Rotate_Vector_X(v, a)
               : axis == 'y' ? kc::Rotate_Vector_Y(v, a)
                             : kc::Rotate_Vector_Z(v, a);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axis << " " << c.angle);
        const Vec3<float> r = rotate(c.axis, c.v, c.angle);
        // Single-precision values between 4 and 8 are about 4.8e-7 apart, more than this
        // tolerance. The on-axis coordinates 5 and 7 must therefore come through unchanged.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(r[k], c.expect[k], 3e-7f);
        // Turns back the computed vector, not the expected one, so the rounding of two rotations
        // adds up and the bound is wider.
        const Vec3<float> back = rotate(c.axis, r, -c.angle);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], c.v[k], 1e-6f);
    }
}

// ---------------------------------------------------------------------------
// Coordinate conversions

TEST(Math3dConversions, RoundTripsInBothPrecisionsAndUnits) {
    // The signs cover several quadrants. For (-2, -2, 0) phi must be -135 degrees, where a plain
    // arctangent of y/x would give 45. No point lies on the z axis, where phi has no defined
    // value.
    const Vec3<double> points[] = {{1, 2, 3},   {-1, 0.5, -2},  {0, -3, 1},
                                   {-2, -2, 0}, {0.3, 0, -0.1}, {5, -1e-3, 2}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p[0] << "," << p[1] << "," << p[2]);
        // The null entry stands for no mode at all; it needs the cast because the braced list must
        // deduce a single element type.
        for (const char* mode : {static_cast<const char*>(nullptr), "D", "d", "R", " D"}) {
            // A string_view must not be built from a null pointer, so that entry becomes an empty
            // optional.
            const auto m = mode ? std::optional<std::string_view>(mode) : std::nullopt;
            // Only the first character decides. " D" starts with a blank, so radians are expected
            // for it, as for "R" and for no mode.
            const bool deg = mode && (mode[0] == 'D' || mode[0] == 'd');
            const double unit = deg ? 180.0 / pi : 1.0;
            double rho, phi, z, r, th, ph;
            Vec3<double> back;
            kc::Cylindrical_From_Cartesian_Vector_dp(p, rho, phi, z, m);
            // For the point with x = 5 the allowed error is about one double step, so rho has to
            // be almost correctly rounded.
            EXPECT_NEAR(rho, std::hypot(p[0], p[1]), 1e-15);
            // atan2 returns angles from -pi to pi, so negative phi values are expected and not
            // ones shifted into 0 to 360 degrees.
            EXPECT_NEAR(phi, std::atan2(p[1], p[0]) * unit, 1e-13);
            // The way back gets the same mode. With a different one, degrees would be read as
            // radians and the round trip would fail.
            kc::Cartesian_From_Cylindrical_Vector_dp(rho, phi, z, back, m);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], p[k], 1e-14);
            kc::Spherical_From_Cartesian_Vector_dp(p, r, th, ph, m);
            EXPECT_NEAR(r, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1e-15);
            EXPECT_NEAR(th, std::acos(p[2] / r) * unit, 1e-13);
            kc::Cartesian_From_Spherical_Vector_dp(r, th, ph, back, m);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], p[k], 1e-14);

            // Coordinates such as 0.3 change when narrowed to single, so the round trips below are
            // compared with pf and not with p.
            const Vec3<float> pf{float(p[0]), float(p[1]), float(p[2])};
            float rhof, phif, zf, rf, thf, phf;
            Vec3<float> backf;
            kc::Cylindrical_From_Cartesian_Vector(pf, rhof, phif, zf, m);
            kc::Cartesian_From_Cylindrical_Vector(rhof, phif, zf, backf, m);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(backf[k], pf[k], 2e-6f);
            kc::Spherical_From_Cartesian_Vector(pf, rf, thf, phf, m);
            // The bound scales with the unit: 2e-6 radians become about 1.1e-4 in degrees.
            EXPECT_NEAR(thf, th, 2e-6 * unit);
            kc::Cartesian_From_Spherical_Vector(rf, thf, phf, backf, m);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(backf[k], pf[k], 2e-6f);
        }
    }
}

TEST(Math3dConversions, AxisAndNullVectors) {
    float r, th, ph, rho, phi, z;
    kc::Spherical_From_Cartesian_Vector({0, 0, -2}, r, th, ph);
    EXPECT_EQ(r, 2.0f);
    // The negative z axis gives theta = pi, in radians because no mode is passed.
    EXPECT_NEAR(th, pi, 1e-6);
    EXPECT_EQ(ph, 0.0f);
    kc::Spherical_From_Cartesian_Vector({0, 0, -2}, r, th, ph, "D");
    EXPECT_NEAR(th, 180.0f, 1e-5f);
    // Off the axis by less than the tolerance in theta: phi is still 0.
    kc::Spherical_From_Cartesian_Vector({1e-6f, 1e-6f, 1}, r, th, ph);
    // Theta is about 1.4e-6 here, below the default tolerance of 1e-5, although x and y are not
    // zero.
    EXPECT_EQ(ph, 0.0f);
    kc::Spherical_From_Cartesian_Vector({0, 0, 0}, r, th, ph, "d");
    EXPECT_EQ(r, 0.0f);
    // A null vector has no direction and z/r would be 0/0, so the angles are set to 0.
    EXPECT_EQ(th, 0.0f);
    EXPECT_EQ(ph, 0.0f);
    double rd, thd, phd;
    kc::Spherical_From_Cartesian_Vector_dp({0, 0, 0}, rd, thd, phd);
    // A NaN in one of the three outputs would carry into the sum and fail the comparison.
    EXPECT_EQ(rd + thd + phd, 0.0);

    // Both components below the tolerance: phi = 0, rho still from them.
    kc::Cylindrical_From_Cartesian_Vector({1e-6f, 1e-6f, 3}, rho, phi, z);
    EXPECT_EQ(phi, 0.0f);
    EXPECT_NEAR(rho, std::sqrt(2.0) * 1e-6, 1e-12);
    EXPECT_EQ(z, 3.0f);
    // The tolerance is read at call time.
    kc::Set_Math3d_Epsilon(1e-7f);
    kc::Cylindrical_From_Cartesian_Vector({1e-6f, 1e-6f, 3}, rho, phi, z);
    // With the tolerance lowered to 1e-7 the components of 1e-6 count as non-zero, so the same
    // point now yields 45 degrees.
    EXPECT_NEAR(phi, pi / 4, 1e-6);
    // The tolerance outlives the call that sets it. Without this reset, tests that run later in
    // the same process would work with 1e-7.
    kc::Reset_Math3d_Epsilon();
    EXPECT_EQ(kc::Math3d_Epsilon(), 1.0e-5f);
}

// ---------------------------------------------------------------------------
// Planes

TEST(Math3dGeometry, PlaneThroughPoints) {
    // Coefficients of the plane a x + b y + c z + d = 0.
    float a, b, c, d;
    // u = (-1,1,0), w = (-1,0,1): u x w = (1,1,1); d = -(0 + 1 + 0) = -1.
    kc::Plane_Through_Points({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, a, b, c, d);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(d, -1.0f);
    kc::Plane_Through_Points({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, a, b, c, d);
    // Collinear points have parallel difference vectors, (1,1,1) and (2,2,2), whose cross product
    // vanishes. The zero normal is how a caller can tell that there is no plane.
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(d, 0.0f);
}

// ---------------------------------------------------------------------------
// Polyhedron volume

TEST(Math3dGeometry, PolyhedronVolumes) {
    // Unit cube moved off the origin, so a volume that wrongly depended on the origin would show.
    // The z coordinate varies fastest: cube[0] is (2, -1, 0.5) and cube[5] is (3, -1, 1.5).
    std::vector<Vec3<float>> cube;
    for (float x : {0.0f, 1.0f})
        for (float y : {0.0f, 1.0f})
            for (float z : {0.0f, 1.0f}) cube.push_back({x + 2, y - 1, z + 0.5f});
    const Vec3<float> cube_centre{2.5f, -0.5f, 1.0f};
    struct Case {
        const char* what;
        std::vector<Vec3<float>> v;
        Vec3<float> centre;
        double volume;
    };
    // Works on a copy because the plain cube is used again below. One repeat goes into the middle
    // and one at the end: ten columns, eight distinct vertices.
    std::vector<Vec3<float>> cube_dup = cube;
    cube_dup.insert(cube_dup.begin() + 3, cube[5]);
    cube_dup.push_back(cube[0]);
    // On the divisor 6: a square's four vertices form four triangles of area 1/2, which cover the
    // face twice. At distance 1/2 from the centre they add up to 4 * 1/2 * 1/2 / 6 = 1/6 per face,
    // and six faces give 1.
    const Case cases[] = {
        // Square faces through their four triangles with divisor 6.
        {"unit cube", cube, cube_centre, 1.0},
        // Vertices (+-1, 0, 0) and permutations: 8 triangles, volume 4/3.
        {"octahedron",
         {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
         {0, 0, 0},
         4.0 / 3},
        // Regular tetrahedron of edge 2 sqrt 2: a^3 / (6 sqrt 2) = 8/3.
        {"tetrahedron", {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}, {0, 0, 0}, 8.0 / 3},
        // The same vertex given twice counts once.
        {"cube with repeated vertices", cube_dup, cube_centre, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kc::Matrix<float> m = columns(c.v);
        const float vol = kc::Polyhedron_Volume(static_cast<int>(c.v.size()), m, c.centre);
        EXPECT_FALSE(kc::Math3d_Error_Flag()) << kc::Math3d_Error_Message();
        EXPECT_NEAR(vol, c.volume, 1e-5);
    }

    // Three collinear distinct vertices (a cube edge's midpoint added): no
    // plane for those triples, never NaN.
    std::vector<Vec3<float>> cube_mid = cube;
    cube_mid.push_back({2.5f, -1, 0.5f});
    const kc::Matrix<float> mm = columns(cube_mid);
    // The call only has to return a finite number; no value is pinned for this vertex set.
    EXPECT_TRUE(std::isfinite(kc::Polyhedron_Volume(9, mm, cube_centre)));

    const kc::Matrix<float> cm = columns(cube);
    // The array holds eight vertices, but the count passed is what decides: three points can't
    // enclose a volume, so the result is 0 with an error.
    EXPECT_EQ(kc::Polyhedron_Volume(3, cm, cube_centre), 0.0f);
    EXPECT_TRUE(kc::Math3d_Error_Flag());
    EXPECT_EQ(kc::Math3d_Error_Message(),
              "The number of vertices for polyhedron volume is less than 4");
    // Four copies of one point are one vertex.
    const kc::Matrix<float> same = columns({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    // The count of 4 is enough by itself, so this error can only come from counting distinct
    // vertices.
    EXPECT_EQ(kc::Polyhedron_Volume(4, same, {0, 0, 0}), 0.0f);
    EXPECT_EQ(kc::Math3d_Error_Message(),
              "The number of vertices for polyhedron volume is less than 4");
    // A count beyond the array is refused, nothing read past it.
    EXPECT_EQ(kc::Polyhedron_Volume(9, cm, cube_centre), 0.0f);
    EXPECT_EQ(kc::Math3d_Error_Message(),
              "Number of vertices exceeds the dimension of the vertex array");
    // A view with two rows lacks the third coordinate and must be refused. It spans 16 of the 24
    // stored values, so the view itself stays inside the buffer.
    EXPECT_EQ(kc::Polyhedron_Volume(4, kc::MatView<const float>(cm.data(), 2, 8), cube_centre),
              0.0f);
    EXPECT_TRUE(kc::Math3d_Error_Flag());
}

// ---------------------------------------------------------------------------
// Circumcentre and centroid

TEST(Math3dGeometry, CircumcentreOfThreePoints) {
    Vec3<float> centre, centroid;
    kc::Circumcentre_And_Centroid(3, columns({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}), centre, centroid);
    EXPECT_FALSE(kc::Math3d_Error_Flag());
    // In a right triangle the circumcentre is the midpoint of the hypotenuse, here (1, 1, 0). The
    // centroid is the mean of the corners, so swapped outputs would be noticed.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(centre[k], (Vec3<float>{1, 1, 0})[k], 1e-6f);
        EXPECT_NEAR(centroid[k], (Vec3<float>{2.0f / 3, 2.0f / 3, 0})[k], 1e-6f);
    }
    // Random triangles: the centre lies in their plane, equidistant.
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(-4, 4);
    for (int n = 0; n < 20; ++n) {
        // Braced initialisers are evaluated from left to right, so the draws reach the coordinates
        // in a fixed order.
        const std::vector<Vec3<float>> p = {
            {u(gen), u(gen), u(gen)}, {u(gen), u(gen), u(gen)}, {u(gen), u(gen), u(gen)}};
        SCOPED_TRACE(n);
        kc::Circumcentre_And_Centroid(3, columns(p), centre, centroid);
        ASSERT_FALSE(kc::Math3d_Error_Flag());
        double dist[3];
        for (int i = 0; i < 3; ++i)
            dist[i] = std::hypot(centre[0] - p[i][0], centre[1] - p[i][1], centre[2] - p[i][2]);
        // Ratios are compared because a nearly flat triangle can have a very large circumradius,
        // for which an absolute bound would be too strict.
        EXPECT_NEAR(dist[1] / dist[0], 1.0, 1e-4);
        EXPECT_NEAR(dist[2] / dist[0], 1.0, 1e-4);
        float a, b, c, d;
        kc::Plane_Through_Points(p[0], p[1], p[2], a, b, c, d);
        // Dividing by the length of the normal turns the plane equation into a true distance,
        // which is then judged relative to the circumradius.
        EXPECT_NEAR(
            (a * centre[0] + b * centre[1] + c * centre[2] + d) / std::sqrt(a * a + b * b + c * c),
            0.0, 1e-4 * dist[0]);
    }

    // A point set that must be refused, with the exact message expected for it.
    struct Bad {
        std::vector<Vec3<float>> p;
        const char* message;
    } const bad[] = {
        {{{0, 0, 0}, {1, 1, 1}, {3, 3, 3}},
         "Imposible to define a Plane with the three given points "},
        {{{0, 0, 0}, {0, 0, 0}, {1, 2, 3}},
         "Imposible to define a Plane with the three given points "},
        // |N| = 0.0005 passes, |e1| = 0.00005 does not.
        {{{0, 0, 0}, {0.00005f, 0, 0}, {0, 10, 0}},
         "Check your points! Seems that two of them are equal"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        // Non-zero start values prove that the failing call itself writes the zeros checked below.
        centre = centroid = {7, 7, 7};
        kc::Circumcentre_And_Centroid(3, columns(b.p), centre, centroid);
        EXPECT_TRUE(kc::Math3d_Error_Flag());
        EXPECT_EQ(kc::Math3d_Error_Message(), b.message);
        EXPECT_EQ(centre, (Vec3<float>{0, 0, 0}));
        EXPECT_EQ(centroid, (Vec3<float>{0, 0, 0}));
    }
    kc::Circumcentre_And_Centroid(2, columns({{0, 0, 0}, {1, 0, 0}}), centre, centroid);
    EXPECT_EQ(kc::Math3d_Error_Message(), "Centroid calculation needs 3 vertives as minimum");
    // Four points are announced but the array has three columns.
    kc::Circumcentre_And_Centroid(4, columns({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), centre, centroid);
    EXPECT_EQ(kc::Math3d_Error_Message(),
              "Number of points exceeds the dimension of the point array");
}

TEST(Math3dGeometry, LeastSquaresSphereCentre) {
    // Points on the sphere of centre (10, -20, 5), radius 2: the six axis
    // points and four on diagonals.
    const Vec3<float> c0{10, -20, 5};
    std::vector<Vec3<float>> p;
    // A diagonal offset (s, s, s) has length s * sqrt(3) = 2, so these points lie on the same
    // sphere as the axis points.
    const float s = 2.0f / std::sqrt(3.0f);
    // The offsets deliberately don't cancel: the diagonals sum to (2s, 2s, -2s), which moves the
    // mean of the ten points by about 0.23 along each axis. Centre and centroid thus have
    // different expected values.
    for (const Vec3<float>& d : std::vector<Vec3<float>>{{2, 0, 0},
                                                         {-2, 0, 0},
                                                         {0, 2, 0},
                                                         {0, -2, 0},
                                                         {0, 0, 2},
                                                         {0, 0, -2},
                                                         {s, s, s},
                                                         {-s, s, -s},
                                                         {s, -s, -s},
                                                         {s, s, -s}})
        p.push_back({c0[0] + d[0], c0[1] + d[1], c0[2] + d[2]});
    Vec3<float> centre, centroid;
    kc::Circumcentre_And_Centroid(static_cast<int>(p.size()), columns(p), centre, centroid);
    ASSERT_FALSE(kc::Math3d_Error_Flag()) << kc::Math3d_Error_Message();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], c0[k], 1e-4f) << k;
    // Starts at zero and accumulates in double, so that the reference mean adds little rounding of
    // its own.
    Vec3<double> mean{};
    for (const auto& q : p)
        for (int k = 0; k < 3; ++k) mean[k] += q[k] / p.size();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(centroid[k], mean[k], 1e-5) << k;

    // Coplanar points: no sphere.
    kc::Circumcentre_And_Centroid(4, columns({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}), centre,
                                  centroid);
    // For these four points each position (0.5, 0.5, z) is equally far from all of them, so no
    // single centre exists.
    EXPECT_EQ(kc::Math3d_Error_Message(), "Determinant is singular to calculate Centroid point");
    // The centroid is zeroed as well, although the plain mean (0.5, 0.5, 0) would exist; callers
    // must check the error flag before using either output.
    EXPECT_EQ(centroid, (Vec3<float>{0, 0, 0}));
}
