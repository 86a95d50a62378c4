// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/niggli.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace kestrel::crystal {
namespace {

using testing::read_fixture;

using Params = std::array<float, 6>;

Params params_of(const std::vector<double>& v) {
    return {float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]), float(v[5])};
}

// The metric of six parameters in double precision.
Mat3<double> metric(const Params& p) {
    const double d = 0.017453292519943295;
    const double ca = std::cos(p[3] * d), cb = std::cos(p[4] * d), cg = std::cos(p[5] * d);
    Mat3<double> g;
    g(0, 0) = double(p[0]) * p[0];
    g(1, 1) = double(p[1]) * p[1];
    g(2, 2) = double(p[2]) * p[2];
    g(0, 1) = g(1, 0) = double(p[0]) * p[1] * cg;
    g(0, 2) = g(2, 0) = double(p[0]) * p[2] * cb;
    g(1, 2) = g(2, 1) = double(p[1]) * p[2] * ca;
    return g;
}

// M G M^T in double precision.
Mat3<double> transform_metric(const Mat3<float>& m, const Mat3<double>& g) {
    Mat3<double> md;
    for (std::size_t k = 0; k < 9; ++k) md.e[k] = m.e[k];
    return core::matrix_product(core::matrix_product(md, g), core::transposed(md));
}

std::string text(const Params& p) {
    std::ostringstream s;
    for (float x : p) s << x << ' ';
    return s.str();
}

void expect_params(const Params& got, const std::vector<double>& want, double length_tol,
                   double angle_tol, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], length_tol * want[i]) << what << " length " << i;
    for (int i = 3; i < 6; ++i)
        EXPECT_NEAR(got[i], want[i], angle_tol) << what << " angle " << i - 3;
}

// Records of niggli_cells.txt: 'cell' the input, 'cctbx', 'gemmi', 'spglib'
// the three oracles' Niggli cells, 'matrix' cctbx's transformation (row by
// row), 'kind' 0 random, 1 boundary, 2 skewed, 3 far (a reduced cell times a
// matrix of determinant +1 with elements up to 4; the way back needs an
// element beyond 2).
const std::vector<testing::Fixture_Record>& oracle_cells() {
    static const auto records = read_fixture("niggli_cells.txt", "cell");
    return records;
}

// The parameters are single precision (relative 6e-8), the oracles saw the
// same single-precision inputs in double: 2e-6 of a length and 2e-4 degrees
// leave room for the rounding of the single-precision cosines of the input
// angles, amplified by the skewed bases.
constexpr double length_tol = 2e-6;
constexpr double angle_tol = 2e-4;

TEST(NiggliOracles, ParamsAgreeWithCctbxGemmiAndSpglib) {
    const auto& records = oracle_cells();
    ASSERT_EQ(records.size(), 408u);
    for (const auto& r : records) {
        const Params input = params_of(r.at("cell"));
        SCOPED_TRACE(text(input));
        Params p = input;
        Niggli_Values values{};
        Crystal_Cell reduced;
        Niggli_Cell_Params(p, &values, &reduced);
        ASSERT_FALSE(Cell_Error()) << Cell_Error_Message();
        for (const char* oracle : {"cctbx", "gemmi", "spglib"})
            expect_params(p, r.at(oracle), length_tol, angle_tol, oracle);
        const auto& c = r.at("cctbx");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(reduced.Lengths[i], p[i]);
            EXPECT_EQ(reduced.Angles[i], p[i + 3]);
        }
        // (A/C, B/C, 2D/C, 2E/C, 2F/C) of the cctbx cell.
        const double C = c[2] * c[2];
        const double d = 0.017453292519943295;
        const double want[5] = {
            c[0] * c[0] / C, c[1] * c[1] / C, 2 * c[1] * c[2] * std::cos(c[3] * d) / C,
            2 * c[0] * c[2] * std::cos(c[4] * d) / C, 2 * c[0] * c[1] * std::cos(c[5] * d) / C};
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(values[i], want[i], 1e-5) << "value " << i;
    }
}

// The transformation maps the input metric onto the reduced one, with
// determinant +1. It lies within -2..2 whenever cctbx's does. For random,
// skewed and far cells (no symmetry, so cctbx's matrix is the only one) it is
// cctbx's matrix: where that needs an element beyond 2, the product of the
// reduction's own steps, never the identity of a cell it does not map. The
// error stays clear.
TEST(NiggliOracles, TransformationMapsTheInputOntoTheReducedCell) {
    int beyond = 0;
    for (const auto& r : oracle_cells()) {
        const Params input = params_of(r.at("cell"));
        SCOPED_TRACE(text(input));
        int largest = 0;
        for (double x : r.at("matrix")) largest = std::max(largest, std::abs(int(x)));
        const int kind = int(r.at("kind")[0]);
        Params p = input;
        Mat3<float> m;
        Niggli_Cell_Params(p, nullptr, nullptr, &m);
        EXPECT_FALSE(Cell_Error()) << Cell_Error_Message();
        expect_params(p, r.at("cctbx"), length_tol, angle_tol, "cctbx");
        EXPECT_NEAR(core::Determinant_Real_3x3(m), 1.0f, 0.0f);
        const Mat3<double> g = transform_metric(m, metric(input));
        const Mat3<double> want = metric(p);
        const Mat3<double> gin = metric(input);
        const double scale = std::max({gin(0, 0), gin(1, 1), gin(2, 2)});
        for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(g.e[k], want.e[k], 2e-5 * scale) << "metric element " << k;
        float ours = 0;
        for (float x : m.e) ours = std::max(ours, std::fabs(x));
        if (largest <= 2) EXPECT_LE(ours, 2.0f);
        if (kind != 1) {
            Mat3<float> cctbx;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) cctbx(i, j) = float(r.at("matrix")[static_cast<std::size_t>(3 * i + j)]);
            EXPECT_EQ(m, cctbx);
        }
        if (ours > 2) ++beyond;
    }
    // The 40 far cells and the random ones that need more than -2..2.
    EXPECT_GT(beyond, 40);
}

// The four front ends agree on every oracle cell: the six numbers, the
// record (reduced into itself and into a second record) and the basis
// vectors (the columns of the input cell's Cr_Orth_cel). These start from the
// single-precision metric of a built cell, whose rounding grows in the
// reduced cell with the square of the ratio of the longest input axis to the
// shortest reduced one (up to 240 for the skewed cells). For the far cells
// the reduced metric is M G M^T with larger elements: an error in G grows
// by up to the square of the largest sum of |M(i,j)| over a row.
TEST(NiggliOracles, FrontEndsAgree) {
    for (const auto& r : oracle_cells()) {
        const Params input = params_of(r.at("cell"));
        SCOPED_TRACE(text(input));
        const auto& want = r.at("cctbx");
        const double ratio = std::max({input[0], input[1], input[2]}) / want[0];
        double row_sum = 1;
        if (int(r.at("kind")[0]) == 3)
            for (std::size_t i = 0; i < 3; ++i)
                row_sum = std::max(row_sum, std::fabs(r.at("matrix")[3 * i]) + std::fabs(r.at("matrix")[3 * i + 1]) +
                                                std::fabs(r.at("matrix")[3 * i + 2]));
        const double amplification = std::max(1.0, ratio * ratio) * row_sum * row_sum;
        const double ltol = length_tol * amplification, atol = angle_tol * amplification;
        const auto expect_cell = [&](const Crystal_Cell& c, const char* what) {
            expect_params(
                {c.Lengths[0], c.Lengths[1], c.Lengths[2], c.Angles[0], c.Angles[1], c.Angles[2]},
                want, ltol, atol, what);
        };
        // Flat cells, one angle within 1 degree of the sum of the others,
        // are refused by the angle test.
        const float al = input[3], be = input[4], ga = input[5];
        const bool flat = al + be < ga + 1 || al + ga < be + 1 || be + ga < al + 1;
        Params six = input;
        Niggli_Cell_Angles(six[0], six[1], six[2], six[3], six[4], six[5]);
        if (flat) {
            EXPECT_EQ(Cell_Error_Message(), " The provided angles cannot set a unit cell!");
            EXPECT_EQ(six, input);
        } else {
            ASSERT_FALSE(Cell_Error()) << Cell_Error_Message();
            expect_params(six, want, ltol, atol, "angles");
            Crystal_Cell to_cell;
            Params kept = input;
            Niggli_Cell_Angles(kept[0], kept[1], kept[2], kept[3], kept[4], kept[5], nullptr,
                               &to_cell);
            EXPECT_EQ(kept, input);
            expect_cell(to_cell, "angles to a record");
        }

        Crystal_Cell cell, other;
        Build_Crystal_Cell({input[0], input[1], input[2]}, {input[3], input[4], input[5]}, cell);
        const Crystal_Cell given = cell;
        Niggli_Cell_Record(cell, nullptr, &other);
        EXPECT_EQ(cell.Lengths, given.Lengths);
        expect_cell(other, "record to a second record");
        Niggli_Cell_Record(cell);
        expect_cell(cell, "record in place");

        Vec3<float> v[3];
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) v[j][i] = given.Cr_Orth_cel(i, j);
        Crystal_Cell from_vectors;
        Niggli_Cell_Vectors(v[0], v[1], v[2], nullptr, &from_vectors);
        ASSERT_FALSE(Cell_Error()) << Cell_Error_Message();
        expect_cell(from_vectors, "vectors");

        Niggli_Matrix nm;
        nm(0, 0) = given.GD(0, 0);
        nm(0, 1) = given.GD(1, 1);
        nm(0, 2) = given.GD(2, 2);
        nm(1, 0) = given.GD(1, 2);
        nm(1, 1) = given.GD(0, 2);
        nm(1, 2) = given.GD(0, 1);
        Niggli_Cell_NiggliMat(nm);
        ASSERT_FALSE(Cell_Error());
        const double d = 0.017453292519943295;
        // A, D, B, E, C, F of the cctbx cell.
        const double g[6] = {want[0] * want[0], want[1] * want[2] * std::cos(want[3] * d),
                             want[1] * want[1], want[0] * want[2] * std::cos(want[4] * d),
                             want[2] * want[2], want[0] * want[1] * std::cos(want[5] * d)};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(nm.e[k], g[k], 4e-6 * amplification * g[4]) << "Niggli matrix " << k;
    }
}

// The six parameters asked for alone are those of the reduced cell's record
// (the record's build also clears an error left by an earlier call), and a
// form that cannot make a cell is refused either way: 80, 80, 170 stops at
// the pass limit, and a form of no volume (a row of zeros in the metric's
// determinant: 90, 90, 0 with equal lengths) is no cell.
TEST(NiggliOracles, ParamsAloneAreThoseOfTheReducedRecord) {
    for (const auto& r : oracle_cells()) {
        const Params input = params_of(r.at("cell"));
        SCOPED_TRACE(text(input));
        Params with_record = input, alone = input;
        Crystal_Cell reduced;
        Niggli_Cell_Params(with_record, nullptr, &reduced);
        ASSERT_FALSE(Cell_Error()) << Cell_Error_Message();
        Set_Cell_Error(" left by an earlier call");
        Niggli_Cell_Params(alone);
        EXPECT_FALSE(Cell_Error()) << Cell_Error_Message();
        EXPECT_EQ(alone, with_record);
    }
    for (const Params& bad : {Params{5, 6, 7, 80, 80, 170}, Params{5, 5, 5, 90, 90, 0}}) {
        SCOPED_TRACE(text(bad));
        Params with_record = bad, alone = bad;
        Crystal_Cell reduced;
        Niggli_Cell_Params(with_record, nullptr, &reduced);
        const bool refused = Cell_Error();
        const std::string message = Cell_Error_Message();
        Niggli_Cell_Params(alone);
        EXPECT_EQ(Cell_Error(), refused);
        EXPECT_EQ(Cell_Error_Message(), message);
        EXPECT_EQ(alone, with_record);
        EXPECT_TRUE(refused);
        EXPECT_EQ(alone, bad);
    }
}

// The edge cases: an already reduced cubic cell and its first matching
// transformation; descending lengths; the primitive fcc cell.
TEST(NiggliEdges, ReducedCellsAndTheirTransformations) {
    struct Case {
        Params input, want;
        Mat3<float> matrix;
    };
    const Case cases[] = {
        // Search order M00, M10, M20, M01, ...: rows with a -2 are 10 long;
        // M00 = -1 forces row 0 = (-1,0,0), M10 = M20 = 0 (no row may be
        // parallel to it), then M11 = -1 and M22 = +1 for det +1.
        {{5, 5, 5, 90, 90, 90},
         {5, 5, 5, 90, 90, 90},
         Mat3<float>::from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}})},
        // Rows must be (0,0,+-1), (0,+-1,0), (+-1,0,0): M20 = -1 first, then
        // M11 = -1, and det = -M02 = 1 gives M02 = -1.
        {{7, 6, 5, 90, 90, 90},
         {5, 6, 7, 90, 90, 90},
         Mat3<float>::from_rows({{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}})},
        // 5/sqrt(2) = 3.5355339 at 60 degrees is reduced already. With
        // a.b = a.c = b.c = A/2, |-2a + m b + n c|^2 = A (4 + m^2 + n^2 - 2m -
        // 2n + mn) is never A, so M00 = -1; the rows -a + m b + n c of length
        // a are -a, c - a and b - a ((m, n) = (0,0), (0,1), (1,0)), all at 60
        // degrees to each other, so the first column is (-1,-1,-1) and the
        // least second column (0,0,1) puts c - a in row 1; det = +1.
        {{3.5355339f, 3.5355339f, 3.5355339f, 60, 60, 60},
         {3.5355339f, 3.5355339f, 3.5355339f, 60, 60, 60},
         Mat3<float>::from_rows({{-1, 0, 0}, {-1, 0, 1}, {-1, 1, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.input));
        Params p = c.input;
        Mat3<float> m;
        Niggli_Values values{};
        Niggli_Cell_Params(p, &values, nullptr, &m);
        ASSERT_FALSE(Cell_Error()) << Cell_Error_Message();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.want[i], 2e-6f * c.want[i]);
        for (int i = 3; i < 6; ++i) EXPECT_NEAR(p[i], c.want[i], 1e-4f);
        EXPECT_EQ(m, c.matrix);
    }
    // The matrix form asked for the transformation alone: 7, 6, 5 again.
    Niggli_Matrix nm;
    nm(0, 0) = 49;
    nm(0, 1) = 36;
    nm(0, 2) = 25;
    Mat3<float> m;
    Clear_Cell_Error();
    Niggli_Cell_NiggliMat(nm, nullptr, nullptr, &m);
    EXPECT_FALSE(Cell_Error());
    EXPECT_EQ(nm(0, 0), 25.0f);
    EXPECT_EQ(nm(0, 2), 49.0f);
    EXPECT_EQ(m, Mat3<float>::from_rows({{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}));
    // fcc primitive: A = B = C and 2D = 2 A cos 60 = A: all five values 1.
    Params fcc{3.5355339f, 3.5355339f, 3.5355339f, 60, 60, 60};
    Niggli_Values values{};
    Niggli_Cell_Params(fcc, &values);
    for (float v : values) EXPECT_NEAR(v, 1.0f, 1e-6f);
}

TEST(NiggliEdges, RefusedInputs) {
    const std::string angles = " The provided angles cannot set a unit cell!";
    const std::string bad = " Bad cell parameters ";
    // 80 + 80 < 170 + 1.
    float a = 5, b = 6, c = 7, alpha = 80, beta = 80, gamma = 170;
    Niggli_Cell_Angles(a, b, c, alpha, beta, gamma);
    EXPECT_TRUE(Cell_Error());
    EXPECT_EQ(Cell_Error_Message(), angles);
    EXPECT_EQ(gamma, 170.0f);

    // Coplanar: the third vector is the sum of the first two.
    Crystal_Cell out;
    out.Cell_Volume = -1;
    Clear_Cell_Error();
    Niggli_Cell_Vectors({1, 0, 0}, {0, 2, 0}, {1, 2, 0}, nullptr, &out);
    EXPECT_EQ(Cell_Error_Message(), " The three input vectors are nor linearly independent!");
    EXPECT_EQ(out.Cell_Volume, -1.0f);

    // Forms that are no lattice: NaN anywhere, a zero or negative square.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float forms[][6] = {{nan, 0, 25, 0, 36, 0},
                              {25, 0, 36, nan, 49, 0},
                              {0, 0, 36, 0, 49, 0},
                              {-25, 0, 36, 0, 49, 0},
                              {25, 0, 36, 0, inf, 0}};
    for (const auto& f : forms) {
        Niggli_Matrix m;
        for (int k = 0; k < 6; ++k) m.e[k] = f[k];
        const Niggli_Matrix given = m;
        Niggli_Values values{};
        Mat3<float> t = Mat3<float>::identity();
        t(0, 1) = 7;
        Clear_Cell_Error();
        Niggli_Cell_NiggliMat(m, &values, &out, &t);
        EXPECT_EQ(Cell_Error_Message(), bad);
        for (int k = 0; k < 6; ++k)
            EXPECT_TRUE(m.e[k] == given.e[k] || (std::isnan(m.e[k]) && std::isnan(given.e[k])));
        EXPECT_EQ(t(0, 1), 7.0f);
        EXPECT_EQ(values[0], 0.0f);
    }
    // The same through the parameters, which stay as given.
    const Params cells[] = {{5, 6, 7, nan, 90, 90}, {0, 6, 7, 90, 90, 90}, {5, nan, 7, 90, 90, 90}};
    for (const Params& cell : cells) {
        Params p = cell;
        Niggli_Cell_Params(p);
        EXPECT_EQ(Cell_Error_Message(), bad);
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(p[i] == cell[i] || std::isnan(p[i]));
    }
}

// a = (1,0,0), b = (0,1,0), c = (0,0,1) + 250 a: A = B = 1, C = 62501,
// E = a.c = 250. Every pass turns E negative (the product of the signs is 0)
// and step 6 adds a to c: after pass n, E = -(250 - n), C = (250 - n)^2 + 1.
// The 101st pass is refused: E = -150, C = 22501, and no output is filled.
TEST(NiggliEdges, PassLimitStopsALongReduction) {
    Niggli_Matrix m;
    m(0, 0) = 1;
    m(0, 1) = 1;
    m(0, 2) = 62501;
    m(1, 1) = 250;
    Niggli_Values values{};
    Crystal_Cell out;
    out.Cell_Volume = -1;
    Niggli_Cell_NiggliMat(m, &values, &out);
    EXPECT_TRUE(Cell_Error());
    EXPECT_EQ(Cell_Error_Message(),
              " The limit of iterations in Niggli_Cell_NiggliMat has been reached!");
    EXPECT_EQ(m(0, 0), 1.0f);
    EXPECT_EQ(m(0, 1), 1.0f);
    EXPECT_EQ(m(0, 2), 22501.0f);
    EXPECT_EQ(m(1, 0), 0.0f);
    EXPECT_EQ(m(1, 1), -150.0f);
    EXPECT_EQ(m(1, 2), 0.0f);
    EXPECT_EQ(values[0], 0.0f);
    EXPECT_EQ(out.Cell_Volume, -1.0f);

    // Angles that span no cell, given to the front end that does not test
    // them: the form is indefinite, the steps never end, the limit stops them
    // and the parameters stay.
    Params p{5, 6, 7, 80, 80, 170};
    Niggli_Cell_Params(p);
    EXPECT_EQ(Cell_Error_Message(),
              " The limit of iterations in Niggli_Cell_NiggliMat has been reached!");
    EXPECT_EQ(p, (Params{5, 6, 7, 80, 80, 170}));
}

// c = c0 + 3 a0 over the orthorhombic cell 4, 5, 6: the reduced cell is
// 4, 5, 6 again, but c0 = c - 3 a needs an element -3, beyond the search.
// The transformation is then the product of the reduction's own steps: its
// rows give axes of lengths 4, 5, 6 at right angles (M G M^T = diag(16, 25,
// 36)), determinant +1; the error state stays clear.
TEST(NiggliEdges, TransformationBeyondTheSearchIsTheReductionsOwnSteps) {
    const auto expect_maps = [](const Mat3<float>& m, const Mat3<double>& g) {
        EXPECT_NEAR(core::Determinant_Real_3x3(m), 1.0f, 0.0f);
        const Mat3<double> t = transform_metric(m, g);
        const double want[3] = {16, 25, 36};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(t(i, j), i == j ? want[i] : 0.0, 2e-3) << i << j;
    };
    // |c|^2 = 36 + 9 * 16 = 180; a.c = 3 * 16 = 48: beta = acos(48 / (4 sqrt 180)).
    const float beta = float(std::acos(48.0 / (4.0 * std::sqrt(180.0))) * 57.29577951308232);
    Params p{4, 5, float(std::sqrt(180.0)), 90, beta, 90};
    const Mat3<double> g = metric(p);
    Mat3<float> m;
    Crystal_Cell reduced;
    Niggli_Values values{};
    Niggli_Cell_Params(p, &values, &reduced, &m);
    EXPECT_FALSE(Cell_Error()) << Cell_Error_Message();
    expect_maps(m, g);
    const Params want{4, 5, 6, 90, 90, 90};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(p[i], want[i], 2e-4f) << i;
    EXPECT_NEAR(reduced.Lengths[2], 6.0f, 2e-5f);
    EXPECT_NEAR(values[1], 25.0f / 36.0f, 1e-5f);

    // The same lattice from its basis vectors: the reduced cell is filled.
    Clear_Cell_Error();
    Crystal_Cell from_vectors;
    Niggli_Cell_Vectors({4, 0, 0}, {0, 5, 0}, {12, 0, 6}, nullptr, &from_vectors, &m);
    EXPECT_FALSE(Cell_Error()) << Cell_Error_Message();
    Mat3<double> gv{};  // a.a = 16, b.b = 25, c.c = 144 + 36, a.c = 48
    gv(0, 0) = 16;
    gv(1, 1) = 25;
    gv(2, 2) = 180;
    gv(0, 2) = gv(2, 0) = 48;
    expect_maps(m, gv);
    EXPECT_NEAR(from_vectors.Lengths[2], 6.0f, 2e-5f);
    EXPECT_NEAR(from_vectors.Angles[1], 90.0f, 2e-4f);
}

}  // namespace
}  // namespace kestrel::crystal

namespace kestrel::crystal {
namespace {

// Cells of near ties (tools/crystal/niggli_tie_oracle.py): two reduced axes
// 0.01-0.15 A apart or angles 0.01-0.2 degrees from 90, 60 or 120, where a
// matrix that swaps the two axes or flips the angle passes a sum-of-parameter
// test of 0.3. The first two are the reported cells. The reduced cell is
// gemmi's and cctbx's, and the transformation returned maps the input metric
// onto it: M G M^T = G_reduced.
TEST(NiggliOracles, NearTiesGetATransformationOntoTheReducedCell) {
    const auto records = read_fixture("niggli_ties.txt", "cell");
    ASSERT_EQ(records.size(), 121u);
    for (const auto& r : records) {
        const Params input = params_of(r.at("cell"));
        SCOPED_TRACE(text(input));
        Params p = input;
        Mat3<float> m;
        Crystal_Cell reduced;
        Niggli_Cell_Params(p, nullptr, &reduced, &m);
        ASSERT_FALSE(Cell_Error()) << Cell_Error_Message();
        // gemmi and cctbx reduce with a tolerance ten times smaller: the
        // second reported cell's 89.9999 is a right angle to this reduction
        // and an obtuse one to theirs, 1e-4 degrees apart.
        for (const char* oracle : {"gemmi", "cctbx"})
            expect_params(p, r.at(oracle), length_tol, 2 * angle_tol, oracle);
        EXPECT_NEAR(core::Determinant_Real_3x3(m), 1.0f, 0.0f);
        const Mat3<double> g = transform_metric(m, metric(input));
        const Mat3<double> want = metric(p);
        const double scale = std::max({want(0, 0), want(1, 1), want(2, 2)});
        // A wrong axis order or angle sign is off by at least 0.01 A of a
        // length or 0.01 degrees of an angle, well over 2e-5 of the largest
        // square here.
        for (std::size_t k = 0; k < 9; ++k)
            EXPECT_NEAR(g.e[k], want.e[k], 2e-5 * scale) << "G' element " << k;
    }
}

}  // namespace
}  // namespace kestrel::crystal
