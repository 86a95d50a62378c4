// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/cell.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace kestrel::crystal {
namespace {

using testing::read_fixture;

Crystal_Cell build(const std::vector<double>& p, std::optional<std::string_view> frame = std::nullopt) {
    Crystal_Cell cell;
    Build_Crystal_Cell({float(p[0]), float(p[1]), float(p[2])}, {float(p[3]), float(p[4]), float(p[5])},
                       cell, frame);
    return cell;
}

// Element (i, j) of a matrix given row by row in the fixture.
double row_major(const std::vector<double>& v, int i, int j) { return v[3 * i + j]; }

void expect_matrix(const Mat3<float>& m, const std::vector<double>& rows, double scale,
                   const std::string& what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m(i, j), row_major(rows, i, j), 2e-6 * scale) << what << " (" << i << "," << j << ")";
}

double largest(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s = std::max(s, std::fabs(x));
    return s;
}

// Every cell of the table against cctbx (volume, reciprocal cell, metric
// tensors, the x // a matrix) and the Busing-Levy and z // c matrices that
// follow from cctbx's reciprocal metric (B = cholesky(G*)^T, inv(B)^T).
TEST(CellMetrics, AgreeWithCctbxInBothFrames) {
    const auto records = read_fixture("cell_metrics.txt", "cell");
    ASSERT_EQ(records.size(), 12u);
    for (const auto& r : records) {
        const auto& p = r.at("cell");
        std::ostringstream name;
        for (double x : p) name << x << ' ';
        SCOPED_TRACE(name.str());
        for (std::optional<std::string_view> frame : {std::optional<std::string_view>{},
                                                      std::optional<std::string_view>{"A"}}) {
            const Crystal_Cell c = build(p, frame);
            ASSERT_FALSE(Cell_Error());
            const double v = r.at("vol")[0];
            EXPECT_NEAR(c.Cell_Volume, v, 2e-6 * v);
            EXPECT_NEAR(c.Recip_Volume, r.at("vol")[1], 2e-6 * r.at("vol")[1]);
            const auto& rp = r.at("recip");
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(c.Recip_Lengths[i], rp[i], 2e-6 * rp[i]);
                EXPECT_NEAR(c.Recip_Angles[i], rp[i + 3], 2e-4);
            }
            expect_matrix(c.GD, r.at("gd"), largest(r.at("gd")), "GD");
            expect_matrix(c.GR, r.at("gr"), largest(r.at("gr")), "GR");
            const auto& orth = frame ? r.at("orthA") : r.at("orthC");
            expect_matrix(c.Cr_Orth_cel, orth, largest(orth), "Cr_Orth_cel");
            expect_matrix(c.BL_M, r.at("bl"), largest(r.at("bl")), "BL_M");
            // The record's own identities.
            const Mat3<float> one = core::matrix_product(c.Orth_Cr_cel, c.Cr_Orth_cel);
            const Mat3<float> bl_one = core::matrix_product(c.BL_M, c.BL_Minv);
            const Mat3<float> g_one = core::matrix_product(c.GD, c.GR);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    const double e = i == j ? 1.0 : 0.0;
                    EXPECT_NEAR(one(i, j), e, 1e-5);
                    EXPECT_NEAR(bl_one(i, j), e, 1e-5);
                    EXPECT_NEAR(g_one(i, j), e, 1e-5);
                }
            EXPECT_EQ(c.Cart_Frame, frame ? 'A' : 'C');
        }
    }
}

TEST(CellBuild, AnglesBelowTheLimitBecomeNinety) {
    Crystal_Cell c;
    Build_Crystal_Cell({4, 5, 6}, {0, 1e-6f, 0}, c);
    EXPECT_FALSE(Cell_Error());
    for (float a : c.Angles) EXPECT_EQ(a, 90.0f);
    EXPECT_NEAR(c.Cell_Volume, 120.0f, 1e-4f);
}

// A cell angle lies strictly between 0 and 180 degrees, and the three angles
// must close a cell: gamma = 190 would give a volume of 13.89 and
// c* = -0.2, alpha = -30 no cell at all, and 120 120 120 (Gram determinant
// 1 - 3/4 - 2/8 = 0) spans no volume. Each is refused with the bad-cell
// message; the near-limit cases build. Volumes by hand: abc sin(gamma) for
// 90 90 gamma.
TEST(CellBuild, AnglesOutsideTheOpenIntervalAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        core::Vec3<float> angles;
        bool refused;
        double volume;
    } cases[] = {
        {{90, 90, 190}, true, 0},
        {{90, 90, -30}, true, 0},
        {{-1e-6f, 90, 90}, true, 0},
        {{90, 180, 90}, true, 0},
        {{90, 90, 360}, true, 0},
        {{120, 120, 120}, true, 0},
        {{60, 60, 150}, true, 0},  // alpha + beta < gamma: no cell
        {{nan, 90, 90}, true, 0},
        {{90, 90, 120}, false, 4.0 * 4.0 * 5.0 * 0.8660254037844386},
        {{90, 90, 179}, false, 80.0 * 0.01745240643728351},  // sin 179 = sin 1
        {{90, 90, 1}, false, 80.0 * 0.01745240643728351},
    };
    for (const auto& c : cases) {
        Crystal_Cell cell;
        Build_Crystal_Cell({4, 4, 5}, c.angles, cell);
        EXPECT_EQ(Cell_Error(), c.refused) << c.angles[0] << " " << c.angles[1] << " " << c.angles[2];
        if (c.refused)
            EXPECT_EQ(Cell_Error_Message(), " Bad cell parameters ");
        else
            EXPECT_NEAR(cell.Cell_Volume, c.volume, 1e-3 * c.volume);
    }
}

TEST(CellBuild, CubicCellInBothFrames) {
    for (std::optional<std::string_view> frame : {std::optional<std::string_view>{},
                                                  std::optional<std::string_view>{"A"}}) {
        const Crystal_Cell c = build({10, 10, 10, 90, 90, 90}, frame);
        EXPECT_NEAR(c.Cell_Volume, 1000.0f, 1e-3f);
        EXPECT_NEAR(c.Recip_Volume, 0.001f, 1e-9f);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(c.GD(i, j), i == j ? 100.0 : 0.0, 1e-4);
                EXPECT_NEAR(c.GR(i, j), i == j ? 0.01 : 0.0, 1e-8);
                EXPECT_NEAR(c.Cr_Orth_cel(i, j), i == j ? 10.0 : 0.0, 1e-5);
                EXPECT_NEAR(c.BL_M(i, j), i == j ? 0.1 : 0.0, 1e-7);
            }
    }
}

// The z // c frame takes BL_M as the transpose of Orth_Cr_cel, the x // a
// frame from its own formula: both are the same upper-triangular matrix.
TEST(CellBuild, HexagonalBusingLevyMatrixIsFrameIndependent) {
    const Crystal_Cell c = build({3, 3, 5, 90, 90, 120});
    const Crystal_Cell a = build({3, 3, 5, 90, 90, 120}, "A");
    EXPECT_EQ(c.Cart_Frame, 'C');
    const Mat3<float> t = core::transposed(c.Orth_Cr_cel);
    EXPECT_EQ(c.BL_M, t);
    EXPECT_NEAR(a.Cr_Orth_cel(0, 0), 3.0f, 1e-6f);
    EXPECT_NEAR(a.Cr_Orth_cel(1, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(a.Cr_Orth_cel(2, 0), 0.0f, 1e-6f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(a.BL_M(i, j), c.BL_M(i, j), 1e-6f);
            if (i > j) EXPECT_EQ(c.BL_M(i, j), 0.0f);
        }
}

TEST(CellBuild, SigmasAreKeptOnlyWhenBothAreGiven) {
    Crystal_Cell c;
    Build_Crystal_Cell({5, 6, 7}, {90, 100, 90}, c, std::nullopt, Vec3<float>{0.01f, 0.01f, 0.01f});
    EXPECT_EQ(c.Lengths_Sigma, (Vec3<float>{}));
    EXPECT_EQ(Cell_Volume_Sigma(c), 0.0f);
    Build_Crystal_Cell({5, 6, 7}, {90, 100, 90}, c, std::nullopt, Vec3<float>{0.01f, 0.02f, 0.03f},
                       Vec3<float>{0, 0.1f, 0});
    EXPECT_EQ(c.Lengths_Sigma, (Vec3<float>{0.01f, 0.02f, 0.03f}));
    EXPECT_EQ(c.Angles_Sigma, (Vec3<float>{0, 0.1f, 0}));
}

TEST(CellBuild, ImpossibleCellsAreReported) {
    struct Case {
        Vec3<float> lengths, angles;
        float volume = 0;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A zero length; angles whose sum leaves no volume (alpha = beta + gamma);
    // a negative length (a = -5 once built a cell of volume -5 without an
    // error), lengths or angles that are not numbers or infinite, and lengths
    // whose volume overflows a real (1e15^3 = 1e45 > 3.4e38).
    const Case cases[] = {{{0, 5, 5}, {90, 90, 90}},       {{5, 5, 5}, {120, 60, 60}},
                          {{-5, 5, 5}, {90, 90, 90}},      {{5, -6, 7}, {90, 100, 90}},
                          {{5, 6, -1e-3f}, {80, 85, 95}},  {{-5, -6, -7}, {90, 90, 90}},
                          {{nan, 5, 5}, {90, 90, 90}},     {{5, inf, 5}, {90, 90, 90}},
                          {{5, 5, 5}, {90, nan, 90}},      {{5, 5, 5}, {inf, 90, 90}},
                          {{1e15f, 1e15f, 1e15f}, {90, 90, 90}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.lengths[0] << " " << k.lengths[1] << " "
                                          << k.lengths[2] << " " << k.angles[0] << " "
                                          << k.angles[1] << " " << k.angles[2]);
        Crystal_Cell c;
        c.GD(0, 0) = 42;
        Build_Crystal_Cell(k.lengths, k.angles, c);
        EXPECT_TRUE(Cell_Error());
        EXPECT_EQ(Cell_Error_Message(), " Bad cell parameters ");
        EXPECT_EQ(c.GD(0, 0), 42.0f);  // left as it was
    }
    // Real cells near those limits stay good: the volume a b c sqrt(D), with
    // D = 1 - c1^2 - c2^2 - c3^2 + 2 c1 c2 c3 by hand: rhombohedral 60 degrees
    // D = 1/2, (100, 110, 120) D = 0.543477 (cosines -0.173648, -0.342020, -0.5),
    // small lengths 1e-3 A give 1e-9 A^3.
    const Case good[] = {{{10, 10, 10}, {60, 60, 60}, 1000 * std::sqrt(0.5f)},
                         {{5, 6, 7}, {100, 110, 120}, 210 * std::sqrt(0.543477f)},
                         {{1e-3f, 1e-3f, 1e-3f}, {90, 90, 90}, 1e-9f}};
    for (const Case& k : good) {
        Crystal_Cell c;
        Build_Crystal_Cell(k.lengths, k.angles, c);
        EXPECT_FALSE(Cell_Error()) << k.angles[0];
        EXPECT_NEAR(c.Cell_Volume, k.volume, 2e-5f * k.volume) << k.angles[0];
    }
    Clear_Cell_Error();
    EXPECT_FALSE(Cell_Error());
    EXPECT_EQ(Cell_Error_Message(), "");
}

// Very acute cells are real cells: the primitive rhombohedral cell
// 118.47 118.47 118.47 1.487 1.487 1.487 (Gram determinant 3.4e-7) and
// angle sets below about 1.95 degrees are built, their metrics taken in
// double where single precision cannot resolve them. Expected values
// by numpy from the metric tensor G = a^2 [[1, c, c], [c, 1, c], [c, c, 1]]
// with c = cos(float(1.487) degrees): V = sqrt(det G) = 969.748974,
// a* = sqrt(inv(G)[0,0]) = 0.3755753, alpha* = 119.994429 degrees; the
// 0.5-degree cell of edges 10: V = 1000 sqrt(4.349449e-9) = 0.06595035.
TEST(CellBuild, VeryAcuteCellsAreBuiltWithTheirMetrics) {
    const struct {
        float a, angle;
        double volume, recip_length, recip_angle;
    } cases[] = {{118.47f, 1.487f, 969.748974, 0.3755753, 119.994429},
                 {10.0f, 0.5f, 0.06595035, 0, 0}};
    for (const auto& k : cases)
        for (std::optional<std::string_view> frame : {std::optional<std::string_view>{},
                                                      std::optional<std::string_view>{"A"}}) {
            SCOPED_TRACE(::testing::Message() << k.a << " " << k.angle << " frame " << frame.value_or("-"));
            Crystal_Cell c;
            Build_Crystal_Cell({k.a, k.a, k.a}, {k.angle, k.angle, k.angle}, c, frame);
            ASSERT_FALSE(Cell_Error());
            EXPECT_NEAR(c.Cell_Volume, k.volume, 2e-5 * k.volume);
            EXPECT_NEAR(c.Recip_Volume * c.Cell_Volume, 1.0, 1e-6);
            if (k.recip_length > 0) {
                for (int i = 0; i < 3; ++i) {
                    EXPECT_NEAR(c.Recip_Lengths[i], k.recip_length, 2e-5 * k.recip_length);
                    EXPECT_NEAR(c.Recip_Angles[i], k.recip_angle, 1e-3);
                }
                // The Cartesian matrix spans the cell: its columns have the
                // lengths and mutual angles given, and its determinant is V.
                const Mat3<float>& m = c.Cr_Orth_cel;
                for (int j = 0; j < 3; ++j) {
                    const double len = std::hypot(double(m(0, j)), double(m(1, j)), double(m(2, j)));
                    EXPECT_NEAR(len, k.a, 1e-5 * k.a) << j;
                }
                const double det = double(m(0, 0)) * (double(m(1, 1)) * m(2, 2) - double(m(1, 2)) * m(2, 1)) -
                                   double(m(0, 1)) * (double(m(1, 0)) * m(2, 2) - double(m(1, 2)) * m(2, 0)) +
                                   double(m(0, 2)) * (double(m(1, 0)) * m(2, 1) - double(m(1, 1)) * m(2, 0));
                EXPECT_NEAR(det, k.volume, 1e-3 * k.volume);
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        double p = 0;
                        for (int l = 0; l < 3; ++l) p += double(c.GD(i, l)) * c.GR(l, j);
                        EXPECT_NEAR(p, i == j ? 1.0 : 0.0, 2e-3) << i << j;
                    }
            }
        }
}

// Finite differences of the volume formula in double precision, the sum of
// squares of the six terms.
double sigma_by_differences(const std::array<double, 6>& p, const std::array<double, 6>& s) {
    auto volume = [](std::array<double, 6> q) {
        const double r = M_PI / 180;
        const double c1 = std::cos(q[3] * r), c2 = std::cos(q[4] * r), c3 = std::cos(q[5] * r);
        return q[0] * q[1] * q[2] * std::sqrt(1 - c1 * c1 - c2 * c2 - c3 * c3 + 2 * c1 * c2 * c3);
    };
    double sum = 0;
    for (int k = 0; k < 6; ++k) {
        const double h = k < 3 ? 1e-6 : 1e-5;
        auto up = p, down = p;
        up[k] += h;
        down[k] -= h;
        const double d = (volume(up) - volume(down)) / (2 * h);
        sum += d * d * s[k] * s[k];
    }
    return std::sqrt(sum);
}

TEST(CellVolumeSigma, BothRoutesAgreeWithFiniteDifferences) {
    const std::array<double, 6> cells[] = {{5.2, 9.1, 6.7, 90, 104.5, 90},
                                           {7.1, 8.3, 9.5, 90, 120, 90},
                                           {5.1, 6.3, 7.7, 78.4, 85.2, 69.9},
                                           {4.9134, 4.9134, 5.4052, 90, 90, 120}};
    const std::array<double, 6> sigmas = {0.002, 0.003, 0.001, 0.03, 0.05, 0.02};
    for (const auto& p : cells) {
        const double expected = sigma_by_differences(p, sigmas);
        const Vec3<float> l{float(p[0]), float(p[1]), float(p[2])};
        const Vec3<float> a{float(p[3]), float(p[4]), float(p[5])};
        const Vec3<float> ls{float(sigmas[0]), float(sigmas[1]), float(sigmas[2])};
        const Vec3<float> as{float(sigmas[3]), float(sigmas[4]), float(sigmas[5])};
        float v = 0, sv = 0;
        Volume_And_Sigma(l, a, ls, as, v, sv);
        EXPECT_NEAR(sv, expected, 1e-4 * expected) << p[4];
        Crystal_Cell c;
        Build_Crystal_Cell(l, a, c, std::nullopt, ls, as);
        EXPECT_NEAR(Cell_Volume_Sigma(c), expected, 1e-4 * expected) << p[4];
        EXPECT_NEAR(v, c.Cell_Volume, 1e-5 * v);
    }
}

TEST(CellDerivatives, MatchCentralDifferencesInBothFrames) {
    const std::vector<double> p = {5.1, 6.3, 7.7, 78.4, 85.2, 69.9};
    for (std::optional<std::string_view> frame : {std::optional<std::string_view>{},
                                                  std::optional<std::string_view>{"A"}}) {
        const Crystal_Cell c = build(p);
        std::array<Mat3<float>, 6> d;
        Cart_Matrix_Derivatives(c, d, frame);
        for (int k = 0; k < 6; ++k) {
            // Steps in angstroms and degrees; angle derivatives are per radian.
            const float h = k < 3 ? 1e-2f : 0.5f;
            Vec3<float> l = c.Lengths, a = c.Angles, l2 = l, a2 = a;
            if (k < 3) {
                l[k] += h;
                l2[k] -= h;
            } else {
                a[k - 3] += h;
                a2[k - 3] -= h;
            }
            Mat3<float> up, down;
            Set_Orthogonal_Matrix_Frame(l, a, up, frame);
            Set_Orthogonal_Matrix_Frame(l2, a2, down, frame);
            const double step = k < 3 ? 2 * h : 2 * h * M_PI / 180;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(d[k](i, j), (up(i, j) - down(i, j)) / step, 2e-3 * (1 + std::fabs(d[k](i, j))))
                        << "p " << k << " (" << i << "," << j << ")";
        }
    }
}

TEST(CellVectors, ModesAreMatchedExactly) {
    const Crystal_Cell c = build({5.1, 6.3, 7.7, 78.4, 85.2, 69.9}, "A");
    const Vec3<float> x{0.3f, -0.2f, 0.7f};
    const Vec3<float> d = core::matrix_vector(c.Cr_Orth_cel, x);
    const Vec3<float> r = core::matrix_vector(c.Cr_Orth_cel, core::matrix_vector(c.GR, x));
    const Vec3<float> bl = core::matrix_vector(c.BL_M, x);
    const Vec3<float> bld = core::matrix_vector(c.BL_M, core::matrix_vector(c.GD, x));
    struct Case {
        const char* mode;
        Vec3<float> expected;
    };
    const Case cases[] = {{"D", d},    {"d  ", d},  {"R", r},     {"r", r},    {"BL", bl},
                          {"bl", bl},  {"BLD", bld}, {"bld ", bld}, {" D", {}}, {"Bl", {}},
                          {"X", {}}};
    for (const Case& k : cases) EXPECT_EQ(Vector_To_Cartesian(k.mode, x, c), k.expected) << k.mode;
    // A reciprocal vector h in Cartesian axes is the same through both
    // routes: Cr_Orth_cel . GR . h = BL_M . h up to the frame's rotation, so
    // their lengths agree (both |h| = 1/d).
    const Vec3<float> rr = Vector_To_Cartesian("R", x, c), bb = Vector_To_Cartesian("BL", x, c);
    EXPECT_NEAR(std::hypot(rr[0], rr[1], rr[2]), std::hypot(bb[0], bb[1], bb[2]), 1e-6);
    const Vec3<float> u = Unit_Vector_To_Cartesian("D", x, c);
    EXPECT_NEAR(std::hypot(u[0], u[1], u[2]), 1.0, 1e-6);
    EXPECT_EQ(Unit_Vector_To_Cartesian("D", Vec3<float>{}, c), (Vec3<float>{}));
}

TEST(CellRotation, RightHandedAboutTheAxis) {
    // 90 degrees about z carries x to y.
    const Mat3<float> r = Rotation_Matrix_Axis({0, 0, 2}, 90);
    const Vec3<float> y = core::matrix_vector(r, Vec3<float>{1, 0, 0});
    EXPECT_NEAR(y[0], 0, 1e-7);
    EXPECT_NEAR(y[1], 1, 1e-7);
    EXPECT_NEAR(y[2], 0, 1e-7);
    // A zero axis is z.
    EXPECT_EQ(Rotation_Matrix_Axis({0, 0, 0}, 30), Rotation_Matrix_Axis({0, 0, 1}, 30));
    // About the hexagonal c axis (fractional [0 0 1]) by 120 degrees, a
    // carries to b in Cartesian axes.
    const Crystal_Cell h = build({3, 3, 5, 90, 90, 120});
    const Mat3<float> r3 = Rotation_Matrix_Axis({0, 0, 1}, 120, &h);
    const Vec3<float> a = core::matrix_vector(h.Cr_Orth_cel, Vec3<float>{1, 0, 0});
    const Vec3<float> b = core::matrix_vector(h.Cr_Orth_cel, Vec3<float>{0, 1, 0});
    const Vec3<float> ra = core::matrix_vector(r3, a);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(ra[i], b[i], 1e-5);
}

TEST(CellReport, LayoutOfACubicCell) {
    std::vector<std::string> lines;
    Crystal_Cell c = build({10, 10, 10, 90, 90, 90});
    Crystal_Cell_Records(c, lines);
    ASSERT_EQ(lines.size(), 36u);
    // Counted by hand from the layout: blank, two headings, "/" lines, F12.4.
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "        Metric information:");
    EXPECT_EQ(lines[6], "         a =      10.0000      b =      10.0000      c =      10.0000");
    EXPECT_EQ(lines[7], "     alpha =       90.000   beta =       90.000  gamma =       90.000");
    EXPECT_EQ(lines[8], "                        Direct Cell Volume =    1000.0000");
    EXPECT_EQ(lines[12], "         a*=     0.100000      b*=     0.100000      c*=     0.100000");
    EXPECT_EQ(lines[14], "                    Reciprocal Cell Volume =   0.00100000");
    EXPECT_EQ(lines[19], "    100.0000      0.0000      0.0000" "      " "    0.010000    0.000000    0.000000");
    EXPECT_EQ(lines[23], " =>  Cartesian frame: z // c; y is in the bc-plane; x is y ^ z   ");
    EXPECT_EQ(lines[35], "    0.000000    0.000000    0.100000" "      " "      0.0000      0.0000     10.0000");
    c = build({10, 10, 10, 90, 90, 90}, "a");
    EXPECT_EQ(c.Cart_Frame, 'a');
    Crystal_Cell_Records(c, lines);
    EXPECT_EQ(lines[23], " =>  Cartesian frame: x // a; y is in the ab-plane; z is x ^ y   ");
}

TEST(CellBinary, RoundTripsBitForBit) {
    Crystal_Cell c;
    Build_Crystal_Cell({5.1f, 6.3f, 7.7f}, {78.4f, 85.2f, 69.9f}, c, "A", Vec3<float>{0.001f, 0.002f, 0.003f},
                       Vec3<float>{0.01f, 0.02f, 0.03f});
    std::ostringstream out;
    ASSERT_TRUE(Write_Bin_Crystal_Cell(c, out));
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), Crystal_Cell_Binary_Size);
    // Little-endian a at byte 0, the frame letter last.
    float a;
    std::memcpy(&a, bytes.data(), 4);
    EXPECT_EQ(a, 5.1f);
    EXPECT_EQ(bytes[296], 'A');
    std::istringstream in(bytes);
    Crystal_Cell back;
    bool ok = false;
    Read_Bin_Crystal_Cell(back, in, ok);
    ASSERT_TRUE(ok);
    std::ostringstream again;
    Write_Bin_Crystal_Cell(back, again);
    EXPECT_EQ(again.str(), bytes);
}

TEST(CellBinary, TruncatedOrCorruptRecordsAreRefused) {
    const Crystal_Cell c = build({5.2, 9.1, 6.7, 90, 104.5, 90});
    std::ostringstream out;
    Write_Bin_Crystal_Cell(c, out);
    const std::string bytes = out.str();
    for (std::size_t n : {0u, 1u, 4u, 150u, 295u, 296u}) {
        std::istringstream in(bytes.substr(0, n));
        Crystal_Cell back;
        bool ok = true;
        Read_Bin_Crystal_Cell(back, in, ok);
        EXPECT_FALSE(ok) << n;
        EXPECT_EQ(Cell_Error_Message(),
                  " Binary cell record: end of data after " + std::to_string(n) + " of 297 bytes");
    }
    struct Corruption {
        std::size_t offset;
        float value;
        const char* message;
    };
    const Corruption cases[] = {
        {0, NAN, " Binary cell record: a value is not a finite number"},
        {4, -9.1f, " Binary cell record: a length is not positive"},
        {72, 30.0f, " Binary cell record: the metric tensor does not match the cell lengths"},
        {292, 1.0f, " Binary cell record: the reciprocal volume does not match the volume"},
    };
    for (const Corruption& k : cases) {
        std::string bad = bytes;
        std::memcpy(bad.data() + k.offset, &k.value, 4);
        std::istringstream in(bad);
        Crystal_Cell back;
        bool ok = true;
        Read_Bin_Crystal_Cell(back, in, ok);
        EXPECT_FALSE(ok) << k.offset;
        EXPECT_EQ(Cell_Error_Message(), k.message);
    }
}

}  // namespace
}  // namespace kestrel::crystal
