// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/ub_matrix.hpp"

#include "diffr_fixture.hpp"

#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>  // for getpid

namespace kestrel::instrument {
namespace {

using testing::angle_distance;
using testing::mat_at;
using testing::max_diff;
using testing::norm;
using testing::read_geometry_fixture;
using testing::vec_at;

crystal::Crystal_Cell cell_of(const std::vector<double>& p) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell(vec_at(p, 0), vec_at(p, 3), cell);
    EXPECT_FALSE(crystal::Cell_Error()) << crystal::Cell_Error_Message();
    return cell;
}

float dot(const Vec3<float>& a, const Vec3<float>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void expect_params(const std::array<float, 6>& got, const std::vector<double>& want, float rel,
                   float deg, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[std::size_t(i)], want[std::size_t(i)], rel * want[std::size_t(i)]) << what << " length " << i;
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(got[std::size_t(i)], want[std::size_t(i)], deg) << what << " angle " << i;
}

// U = UB B^-1 is a proper rotation and UB^T UB is the reciprocal metric.
void expect_orientation(const Mat3<float>& ub, const crystal::Crystal_Cell& cell) {
    const Mat3<float> u = core::matrix_product(ub, core::Invert_Matrix_3x3(cell.BL_M));
    EXPECT_LT(max_diff(core::matrix_product(core::transposed(u), u), Mat3<float>::identity()), 2e-6f);
    EXPECT_NEAR(core::Determinant_Real_3x3(u), 1.0f, 2e-6f);
    std::array<float, 6> p{};
    Cell_From_UB(ub, std::nullopt, &p);
    std::vector<double> want;
    for (float x : cell.Lengths) want.push_back(x);
    for (float x : cell.Angles) want.push_back(x);
    expect_params(p, want, 2e-5f, 2e-3f, "cell from UB");
}

// cctbx unit_cell(metrical_matrix of inv(UB^T UB)) and its reciprocal
// (tools/instrument/geometry_oracle.py).
TEST(UbMatrix, CellFromUbMatchesCctbx) {
    for (const auto& rec : read_geometry_fixture("cells.txt", "cell")) {
        std::array<float, 6> cell{}, recip{};
        Cell_From_UB(mat_at(rec["ub"], 0), std::nullopt, &cell, &recip);
        expect_params(cell, rec["fromub"], 2e-5f, 2e-3f, "direct");
        expect_params(recip, rec["recipub"], 2e-5f, 2e-3f, "reciprocal");
        // The fixture's cell is the one B was made of.
        expect_params(cell, rec["cell"], 2e-5f, 2e-3f, "input cell");
    }
}

TEST(UbMatrix, CellFromUbReport) {
    // UB = diag(1/4, 1/2, 1/8), all exact in binary: the cell (4, 2, 8, 90,
    // 90, 90), the inverse diag(4, 2, 8) and axis angles 0 on the diagonal,
    // 90 elsewhere; columns written out by hand from the report's layout
    // (3F12.5, 4X, 3F9.4; 3F12.8, 4X, 3F9.4; 3F14.8; 3F12.4).
    const Mat3<float> ub = Mat3<float>::from_rows({{0.25f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.125f}});
    const std::vector<std::string> expected = {
        "",
        " => Parameters deduced from the UB matrix ",
        " => Direct     cell dimensions:      4.00000     2.00000     8.00000      90.0000  90.0000  90.0000",
        " => Reciprocal cell dimensions:   0.25000000  0.50000000  0.12500000      90.0000  90.0000  90.0000",
        "",
        " =>  Inverse of UB-Matrix ",
        "",
        "             X(PH=0,CH=0)  Y(PH=90,CH=0)    Z(CHI=90)",
        "          H    4.00000000    0.00000000    0.00000000",
        "          K    0.00000000    2.00000000    0.00000000",
        "          L    0.00000000    0.00000000    8.00000000",
        "",
        "    With all diffractometer angles set to 0, the angles between the ",
        "    reciprocal (A*,B*,C*) and diffractometer (X,Y,Z) axes are ...",
        "    (A*-X  B*-X  C*-X)  (      0.0000     90.0000     90.0000)",
        "    (A*-Y  B*-Y  C*-Y)  (     90.0000      0.0000     90.0000)",
        "    (A*-Z  B*-Z  C*-Z)  (     90.0000     90.0000      0.0000)",
    };
    std::vector<std::string> records;
    Cell_From_UB_Records(ub, records);
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(records[i], expected[i]) << "line " << i + 1;

    // Without a unit the table is kept; with one the report goes to the unit
    // and the table is updated.
    Mat3<float>& table = diffr_geometry_state().UB_Axis_Angles;
    table = Mat3<float>::from_rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    const Mat3<float> before = table;
    Cell_From_UB(ub);
    EXPECT_EQ(table, before);

    const auto path = std::filesystem::temp_directory_path() /
                      ("kestrel_ub_report_" + std::to_string(::getpid()) + ".txt");
    int unit = -1;
    core::Find_Free_Unit(unit);
    ASSERT_GT(unit, 0);
    ASSERT_EQ(core::unit_open(unit, path.string(), core::Open_Status::Replace, core::Open_Action::Write), 0);
    std::array<float, 6> cell{};
    Cell_From_UB(ub, unit, &cell);
    core::unit_close(unit);
    EXPECT_FLOAT_EQ(cell[0], 4.0f);
    EXPECT_NEAR(table(0, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(table(0, 1), 90.0f, 1e-4f);
    std::ifstream in(path);
    std::vector<std::string> written;
    for (std::string line; std::getline(in, line);) written.push_back(line);
    std::filesystem::remove(path);
    EXPECT_EQ(written, expected);
}

TEST(UbMatrix, VectorPairs) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({5.1f, 6.3f, 7.7f}, {78.4f, 85.2f, 69.9f}, cell);
    const Vec3<float> h1{1, 2, -1}, h2{0, 1, 3};
    const Vec3<float> u1{0.2f, -0.1f, 0.3f}, u2{-0.4f, 0.5f, 0.1f};
    Mat3<float> ub;
    int code = 7;
    UB_From_Vector_Pairs(cell.BL_M, h1, h2, u1, u2, ub, code);
    ASSERT_EQ(code, 0);
    const Vec3<float> z1 = core::matrix_vector(ub, h1), z2 = core::matrix_vector(ub, h2);
    // UB h1 along u1 with the same sense, UB h2 in the plane (u1, u2) on the
    // side of u2, lengths those of B h.
    EXPECT_NEAR(dot(z1, u1) / (norm(z1) * norm(u1)), 1.0f, 1e-6f);
    const Vec3<float> n = core::Cross_Product_Real(u1, u2);
    EXPECT_NEAR(dot(z2, n) / (norm(z2) * norm(n)), 0.0f, 1e-6f);
    EXPECT_GT(dot(core::Cross_Product_Real(z1, z2), n), 0.0f);
    EXPECT_NEAR(norm(z1), norm(core::matrix_vector(cell.BL_M, h1)), 1e-6f);
    expect_orientation(ub, cell);

    // A parallel or zero pair on either side gives code -1 and a zero UB;
    // B (2, 4, -2) and 3 u1 in single precision are parallel to B h1 and u1
    // only up to rounding, which leaves their cross products non-zero.
    for (int side = 0; side < 3; ++side) {
        ub = Mat3<float>::identity();
        if (side == 0)
            UB_From_Vector_Pairs(cell.BL_M, h1, {2, 4, -2}, u1, u2, ub, code);
        else if (side == 1)
            UB_From_Vector_Pairs(cell.BL_M, h1, h2, u1, {0, 0, 0}, ub, code);
        else
            UB_From_Vector_Pairs(cell.BL_M, h1, h2, u1, {0.6f, -0.3f, 0.9f}, ub, code);
        EXPECT_EQ(code, -1) << side;
        EXPECT_EQ(ub, Mat3<float>{}) << side;
    }
}

TEST(UbMatrix, TwoReflections) {
    int cases = 0;
    for (const auto& rec : read_geometry_fixture("cells.txt", "cell")) {
        const crystal::Crystal_Cell cell = cell_of(rec["cell"]);
        const float lambda = 0.9f, omega = 12.5f;
        const Vec3<float> h1{1, 1, 1}, h2{2, -1, 3};
        Mat3<float> ub;
        bool ok = false;
        std::string message = "x";
        UB_From_Two_Reflections(lambda, cell, h1, h2, omega, ub, ok, message);
        ASSERT_TRUE(ok) << message;
        EXPECT_EQ(message, "");
        ++cases;
        expect_orientation(ub, cell);
        // h2 diffracts at omega in the horizontal plane: UB h2 is the
        // four-circle vector of its 2theta there (theta from the cell).
        float d2 = 0, theta2 = 0, d1 = 0, theta1 = 0;
        int code = 0;
        std::array<float, 6> p;
        for (int i = 0; i < 6; ++i) p[std::size_t(i)] = float(rec["cell"][std::size_t(i)]);
        D_Theta_From_Cell(lambda, h2, p, d2, theta2, code);
        D_Theta_From_Cell(lambda, h1, p, d1, theta1, code);
        ASSERT_EQ(code, 0);
        Vec3<float> u2;
        Z1_From_Four_Circle(lambda, 2.0f * theta2, omega, 0.0f, 0.0f, u2);
        const Vec3<float> z1 = core::matrix_vector(ub, h1), z2 = core::matrix_vector(ub, h2);
        EXPECT_LT(max_diff(z2, u2), 2e-6f * (1.0f + norm(u2)));
        // UB h1 also horizontal, of length 1/d1, turned counter-clockwise
        // (seen from +z) from UB h2 by the angle between the reflections.
        EXPECT_NEAR(z1[2], 0.0f, 2e-6f);
        EXPECT_NEAR(norm(z1), 1.0f / d1, 2e-6f);
        const Vec3<float> g1 = core::matrix_vector(cell.GR, h1);
        const float angle = core::Acosd_sp(dot(h2, g1) * d1 * d2);
        EXPECT_LT(angle_distance(core::Atan2d_sp(z1[1], z1[0]) - core::Atan2d_sp(z2[1], z2[0]), angle), 2e-3f);
    }
    EXPECT_GE(cases, 7);

    // Co-linear reflections leave UB untouched.
    const crystal::Crystal_Cell cubic = cell_of({4, 4, 4, 90, 90, 90});
    Mat3<float> ub = Mat3<float>::identity();
    bool ok = true;
    std::string message;
    UB_From_Two_Reflections(1.0f, cubic, {1, 2, 0}, {2, 4, 0}, 0.0f, ub, ok, message);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "The two provided reflections are co-linear, no UB-matrix can be calculated");
    EXPECT_EQ(ub, Mat3<float>::identity());
    // A zero reflection has no frame.
    UB_From_Two_Reflections(1.0f, cubic, {0, 0, 0}, {1, 0, 0}, 0.0f, ub, ok, message);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Error in the calculation of UB-matrix ");
    EXPECT_EQ(ub, Mat3<float>{});
}

TEST(UbMatrix, ReflectionAndAxis) {
    struct Case {
        std::vector<double> cell;
        Vec3<int> direction;
        Vec3<float> h;
    };
    const Case cases[] = {
        {{5, 5, 5, 90, 90, 90}, {0, 0, 1}, {1, 0, 0}},
        {{5.1, 6.3, 7.7, 78.4, 85.2, 69.9}, {1, 1, 0}, {1, -1, 0}},
        {{5.2, 9.1, 6.7, 90, 104.5, 90}, {0, 1, 0}, {2, 0, 1}},
    };
    for (const Case& c : cases) {
        const crystal::Crystal_Cell cell = cell_of(c.cell);
        crystal::Zone_Plane plane;
        plane.Zone_Axis = c.direction;
        Mat3<float> ub;
        bool ok = false;
        std::string message = "x";
        const float lambda = 1.1f, omega = -20.0f;
        UB_From_Reflection_And_Axis(lambda, cell, plane, c.h, omega, ub, ok, message);
        ASSERT_TRUE(ok) << message;
        EXPECT_EQ(message, "");
        expect_orientation(ub, cell);
        // h diffracts at omega, horizontal.
        float d = 0, theta = 0;
        int code = 0;
        D_Theta_From_Vector(lambda, core::matrix_vector(ub, c.h), d, theta, code);
        Vec3<float> u1;
        Z1_From_Four_Circle(lambda, 2.0f * theta, omega, 0.0f, 0.0f, u1);
        EXPECT_LT(max_diff(core::matrix_vector(ub, c.h), u1), 2e-6f);
        // The direct direction, (UB^T)^-1 d in the phi-axis frame, is vertical.
        const Vec3<float> dir{float(c.direction[0]), float(c.direction[1]), float(c.direction[2])};
        const Vec3<float> n = core::matrix_vector(core::Invert_Matrix_3x3(core::transposed(ub)), dir);
        EXPECT_NEAR(std::fabs(n[2]) / norm(n), 1.0f, 1e-6f);
    }

    const crystal::Crystal_Cell cubic = cell_of({5, 5, 5, 90, 90, 90});
    crystal::Zone_Plane plane;
    Mat3<float> ub = Mat3<float>::identity();
    bool ok = true;
    std::string message;
    // h . d = +1 and -1 are refused, 0.01 accepted.
    plane.Zone_Axis = {0, 0, 1};
    UB_From_Reflection_And_Axis(1.0f, cubic, plane, {1, 0, 1}, 0.0f, ub, ok, message);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message,
              "The given reflection:    1.000   0.000   1.000 is not perpendicular to:    0.000   0.000   1.000");
    UB_From_Reflection_And_Axis(1.0f, cubic, plane, {1, 0, -1}, 0.0f, ub, ok, message);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message,
              "The given reflection:    1.000   0.000  -1.000 is not perpendicular to:    0.000   0.000   1.000");
    EXPECT_EQ(ub, Mat3<float>::identity());
    UB_From_Reflection_And_Axis(1.0f, cubic, plane, {1, 0, 0.01f}, 0.0f, ub, ok, message);
    EXPECT_TRUE(ok) << message;
    // A zero direction has no plane.
    plane.Zone_Axis = {0, 0, 0};
    UB_From_Reflection_And_Axis(1.0f, cubic, plane, {1, 0, 0}, 0.0f, ub, ok, message);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Error in the calculation of reflection plane ");
}

TEST(UbMatrix, DThetaFromCell) {
    // cctbx uc.d(hkl) and uc.two_theta(hkl, wl, deg=True)/2.
    int rows = 0;
    for (const auto& rec : read_geometry_fixture("cells.txt", "cell")) {
        std::array<float, 6> p;
        for (int i = 0; i < 6; ++i) p[std::size_t(i)] = float(rec["cell"][std::size_t(i)]);
        for (const auto& dt : rec.all("dt")) {
            float d = 0, theta = 0;
            int code = 0;
            D_Theta_From_Cell(float(dt[0]), vec_at(dt, 1), p, d, theta, code);
            EXPECT_EQ(code, 0);
            EXPECT_NEAR(d, dt[4], 2e-6 * dt[4]);
            EXPECT_NEAR(theta, dt[5], 2e-4);
            ++rows;
        }
    }
    EXPECT_GE(rows, 30);

    struct Case {
        float lambda;
        std::array<float, 6> cell;
        Vec3<float> h;
        int code;
        float d, theta;
    };
    // Hand values: cubic 4, (100), lambda 1: d 4, theta asin(1/8) = 7.1807494;
    // angles 0, 0, 0 give r = 1 - 3 + 2 = 0; h = 0 gives q = 0; (300) of the
    // cubic 1 cell with lambda 1 has lambda/2d = 1.5.
    const Case cases[] = {
        {1.0f, {4, 4, 4, 90, 90, 90}, {1, 0, 0}, 7, 4.0f, 7.1807494f},
        {1.0f, {4, 4, 4, 0, 0, 0}, {1, 0, 0}, -1, 0.0f, 0.0f},
        {1.0f, {4, 4, 4, 90, 90, 90}, {0, 0, 0}, 1, 0.0f, 0.0f},
        {1.0f, {1, 1, 1, 90, 90, 90}, {3, 0, 0}, 2, 1.0f / 3.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float d = -1, theta = -1;
        int code = 7;  // success leaves it
        D_Theta_From_Cell(c.lambda, c.h, c.cell, d, theta, code);
        EXPECT_EQ(code, c.code) << c.cell[3] << " " << c.h[0];
        EXPECT_NEAR(d, c.d, 1e-6f);
        EXPECT_NEAR(theta, c.theta, 1e-5f);
    }
}

}  // namespace
}  // namespace kestrel::instrument
