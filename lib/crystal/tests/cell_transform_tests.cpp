// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/cell_transform.hpp"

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

Crystal_Cell build(const Params& p) {
    Crystal_Cell cell;
    Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell);
    return cell;
}

Params params_of(const Crystal_Cell& c) {
    return {c.Lengths[0], c.Lengths[1], c.Lengths[2], c.Angles[0], c.Angles[1], c.Angles[2]};
}

std::string text(const Params& p) {
    std::ostringstream s;
    for (float x : p) s << x << ' ';
    return s.str();
}

void expect_params(const Params& got, const Params& want, float length_tol, float angle_tol) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], length_tol) << "length " << i;
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(got[i], want[i], angle_tol) << "angle " << i - 3;
}

TEST(TransformCell, RowAndColumnConventions) {
    struct Case {
        Params cell;
        Mat3<float> m;
        const char* convention;
        Params want;
    };
    const Mat3<float> square = Mat3<float>::from_rows({{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}});
    const Mat3<float> shear = Mat3<float>::from_rows({{1, 1, 0}, {0, 1, 0}, {0, 0, 1}});
    const Case cases[] = {
        // Rows a + b, b - a, c of the cube a = 4: 4 sqrt 2 = 5.656854, right angles.
        {{4, 4, 4, 90, 90, 90}, square, nullptr, {5.656854f, 5.656854f, 4, 90, 90, 90}},
        // "IT": the columns a - b, a + b, c; the same lengths.
        {{4, 4, 4, 90, 90, 90}, square, "IT", {5.656854f, 5.656854f, 4, 90, 90, 90}},
        // Rows a + b, b, c of 3 x 4 x 5: |a + b| = 5, cos gamma = b.(a+b)/20 =
        // 16/20, gamma = 36.869898 degrees.
        {{3, 4, 5, 90, 90, 90}, shear, nullptr, {5, 4, 5, 90, 90, 36.869898f}},
        // Columns a, a + b, c: 3, 5, 5 and cos gamma = 9/15, 53.130102 degrees.
        {{3, 4, 5, 90, 90, 90}, shear, "IT", {3, 5, 5, 90, 90, 53.130102f}},
        {{3, 4, 5, 90, 90, 90}, shear, "it", {3, 5, 5, 90, 90, 53.130102f}},
        // Only "IT" and "it" select the columns.
        {{3, 4, 5, 90, 90, 90}, shear, "It", {5, 4, 5, 90, 90, 36.869898f}},
        {{3, 4, 5, 90, 90, 90}, shear, "I", {5, 4, 5, 90, 90, 36.869898f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.convention ? c.convention : "(none)") + " " + text(c.cell));
        Crystal_Cell out;
        if (c.convention)
            Transform_Cell(build(c.cell), c.m, out, c.convention);
        else
            Transform_Cell(build(c.cell), c.m, out);
        EXPECT_FALSE(Cell_Error());
        expect_params(params_of(out), c.want, 2e-6f, 2e-4f);
        EXPECT_EQ(out.Cart_Frame, 'C');
    }
}

// A triclinic cell carried by a unimodular matrix and back by its inverse;
// the transformed metric is M G M^T computed in double precision.
TEST(TransformCell, MetricAndRoundTrip) {
    const Params p{5.1f, 6.3f, 7.7f, 78.4f, 85.2f, 69.9f};
    Crystal_Cell cell;
    Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell, "A",
                       Vec3<float>{0.1f, 0.1f, 0.1f}, Vec3<float>{0.1f, 0.1f, 0.1f});
    // det = 1; the inverse by hand (adjugate).
    const Mat3<float> m = Mat3<float>::from_rows({{1, 1, 0}, {0, 1, -1}, {-1, 0, 0}});
    const Mat3<float> inverse = Mat3<float>::from_rows({{0, 0, -1}, {1, 0, 1}, {1, -1, 1}});
    ASSERT_EQ(core::matrix_product(m, inverse), Mat3<float>::identity());
    Crystal_Cell out, back;
    Transform_Cell_Plain(cell, m, out);
    EXPECT_EQ(out.Cart_Frame, 'C');
    EXPECT_EQ(out.Lengths_Sigma, (Vec3<float>{}));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double g = 0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) g += double(m(i, k)) * cell.GD(k, l) * m(j, l);
            EXPECT_NEAR(out.GD(i, j), g, 2e-5 * 60) << i << j;
        }
    Transform_Cell_Plain(out, inverse, back);
    expect_params(params_of(back), p, 1e-5f, 2e-4f);
}

// The search of the transformations, literally: every matrix in the order
// M00 outermost ... M22 innermost, determinant +1, the cell transformed with
// Transform_Cell_Plain and its six parameters compared with the target.
std::optional<Mat3<int>> brute_force(const Crystal_Cell& cell, const Params& target, float tol) {
    Mat3<int> m;
    int* e[9] = {&m(0, 0), &m(1, 0), &m(2, 0), &m(0, 1), &m(1, 1),
                 &m(2, 1), &m(0, 2), &m(1, 2), &m(2, 2)};
    for (int n = 0; n < 1953125; ++n) {
        int rest = n;
        for (int k = 8; k >= 0; --k) {
            *e[k] = rest % 5 - 2;
            rest /= 5;
        }
        if (core::Determinant_Int_3x3(m) != 1) continue;
        Crystal_Cell t;
        Transform_Cell_Plain(cell, core::as_real(m), t);
        const Params p = params_of(t);
        float sum = 0;
        for (int i = 0; i < 6; ++i) sum += std::fabs(p[i] - target[i]);
        if (sum < tol) return m;
    }
    return std::nullopt;
}

TEST(FindCellTransformation, FirstMatchAsTheLiteralSearch) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Params triclinic{5.1f, 6.3f, 7.7f, 78.4f, 85.2f, 69.9f};
    const Mat3<float> known = Mat3<float>::from_rows({{1, 1, 0}, {0, 1, -1}, {-1, 0, 0}});
    Crystal_Cell moved;
    Transform_Cell_Plain(build(triclinic), known, moved);
    struct Case {
        Params cell, target;
        float tol;
    };
    const Case cases[] = {
        {{5, 5, 5, 90, 90, 90}, {5, 5, 5, 90, 90, 90}, 0.3f},
        // Nearly cubic: the permutations with sign changes all pass 0.3.
        {{5, 5.1f, 5.05f, 90, 90.1f, 89.95f}, {5, 5.1f, 5.05f, 90, 90.1f, 89.95f}, 0.3f},
        {{3.5355339f, 3.5355339f, 3.5355339f, 60, 60, 60},
         {3.5355339f, 3.5355339f, 3.5355339f, 60, 60, 60},
         0.3f},
        {{4, 4, 6, 90, 90, 120}, {4, 4, 6, 90, 90, 120}, 0.3f},
        {triclinic, params_of(moved), 0.3f},
        {triclinic, params_of(moved), 0.01f},
        // A tiny cell: every row is within 0.3 of every length.
        {{0.01f, 0.011f, 0.012f, 90, 90, 90}, {0.01f, 0.011f, 0.012f, 90, 90, 90}, 0.3f},
        // Any matrix of determinant +1 passes: the first one in the order.
        {triclinic, triclinic, 1e9f},
        // Nothing passes: lengths no combination reaches, a zero and a NaN
        // tolerance, a NaN target.
        {triclinic, {100, 100, 100, 90, 90, 90}, 0.3f},
        {triclinic, triclinic, 0.0f},
        {triclinic, triclinic, nan},
        {triclinic, {nan, 6.3f, 7.7f, 78.4f, 85.2f, 69.9f}, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.cell) + "-> " + text(c.target) + "tol " + std::to_string(c.tol));
        const Crystal_Cell cell = build(c.cell);
        const std::optional<Mat3<int>> want = brute_force(cell, c.target, c.tol);
        Mat3<float> m;
        bool found = false;
        Find_Cell_Transformation(cell, c.target, m, found, c.tol);
        EXPECT_EQ(found, want.has_value());
        if (want) {
            EXPECT_FALSE(Cell_Error());
            EXPECT_EQ(m, core::as_real(*want));
        } else {
            EXPECT_EQ(Cell_Error_Message(),
                      " No integer matrix with elements -2..2 transforms the cell into the target "
                      "parameters");
            EXPECT_EQ(m, Mat3<float>::identity());
        }
    }
    // The known matrix itself is found for the triclinic cell (no other
    // matrix gives a cell within 0.3 of it).
    Mat3<float> m;
    bool found = false;
    Find_Cell_Transformation(build(triclinic), params_of(moved), m, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(m, known);
}

TEST(FindPrimitiveCell, CubicCellsAndPlainLetters) {
    const Crystal_Cell cube = build({4, 4, 4, 90, 90, 90});
    struct Case {
        const char* letter;
        Params want;
    };
    const Case cases[] = {
        // F: (a + c)/2 etc., 4/sqrt 2 = 2.828427 at 60 degrees.
        {"F", {2.828427f, 2.828427f, 2.828427f, 60, 60, 60}},
        {"f", {2.828427f, 2.828427f, 2.828427f, 60, 60, 60}},
        {"  F", {2.828427f, 2.828427f, 2.828427f, 60, 60, 60}},
        // I: a, b, (a + b + c)/2 of length 2 sqrt 3 = 3.464102, with
        // cos = 8 / (4 * 2 sqrt 3) = 1/sqrt 3, 54.735610 degrees.
        {"I", {4, 4, 3.464102f, 54.735610f, 54.735610f, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        Crystal_Cell p;
        Mat3<float> m;
        Find_Primitive_Cell(c.letter, cube, p, m);
        EXPECT_FALSE(Cell_Error());
        expect_params(params_of(p), c.want, 2e-6f, 1e-4f);
    }
    // P and letters that name no centring copy the cell whole (its frame too)
    // and give the identity.
    Crystal_Cell framed;
    Build_Crystal_Cell({4, 5, 6}, {90, 100, 90}, framed, "A");
    for (const char* letter : {" P", "P", "", "   ", "X", "p"}) {
        SCOPED_TRACE(letter);
        Crystal_Cell p;
        Mat3<float> m;
        Find_Primitive_Cell(letter, framed, p, m);
        EXPECT_EQ(m, Mat3<float>::identity());
        EXPECT_EQ(p.Cart_Frame, 'A');
        EXPECT_EQ(p.Cr_Orth_cel, framed.Cr_Orth_cel);
    }
}

// Every centring on general cells against cctbx: the volume is V / n and the
// Niggli cell of the primitive cell is that of cctbx's primitive basis.
TEST(FindPrimitiveCell, AgreesWithCctbxPrimitiveLattices) {
    const auto records = read_fixture("niggli_primitive.txt", "cell");
    ASSERT_EQ(records.size(), 18u);
    const char* letters = "ABCIRF";
    for (const auto& r : records) {
        const auto& v = r.at("cell");
        const Params p{float(v[0]), float(v[1]), float(v[2]),
                       float(v[3]), float(v[4]), float(v[5])};
        const char letter[2] = {letters[int(r.at("centring")[0])], 0};
        SCOPED_TRACE(std::string(letter) + " " + text(p));
        const Crystal_Cell cell = build(p);
        Crystal_Cell prim;
        Mat3<float> m;
        Find_Primitive_Cell(letter, cell, prim, m);
        ASSERT_FALSE(Cell_Error());
        const double volume = r.at("volume")[0];
        EXPECT_NEAR(prim.Cell_Volume, volume, 2e-6 * volume);
        EXPECT_NEAR(core::Determinant_Real_3x3(m) * cell.Cell_Volume, volume, 2e-6 * volume);
        Params reduced = params_of(prim);
        Niggli_Cell_Params(reduced);
        ASSERT_FALSE(Cell_Error());
        const auto& n = r.at("niggli");
        expect_params(
            reduced, {float(n[0]), float(n[1]), float(n[2]), float(n[3]), float(n[4]), float(n[5])},
            2e-5f, 2e-4f);
    }
}

TEST(CrystalFamily, Table) {
    struct Case {
        Params p;
        const char *family, *letter, *system;
    };
    const Case cases[] = {
        {{5, 6, 7, 80, 85, 95}, "Triclinic", "a", "Triclinic"},
        // Equal lengths alone add no symmetry.
        {{5, 5, 7, 80, 85, 95}, "Triclinic", "a", "Triclinic"},
        {{5, 6, 5, 80, 85, 95}, "Triclinic", "a", "Triclinic"},
        // Unique axes b, c and a.
        {{5, 6, 7, 90, 100, 90}, "Monoclinic", "m", "Monoclinic"},
        {{5, 6, 7, 90, 90, 100}, "Monoclinic", "m", "Monoclinic"},
        {{5, 6, 7, 100, 90, 90}, "Monoclinic", "m", "Monoclinic"},
        {{5, 5, 7, 100, 90, 90}, "Monoclinic", "m", "Monoclinic"},
        // alpha = beta oblique: a mirror swaps a and b when a = b, nothing
        // when a != b.
        {{5, 5, 7, 80, 80, 100}, "Monoclinic", "m", "Monoclinic"},
        {{5, 5, 7, 80, 80, 120}, "Monoclinic", "m", "Monoclinic"},
        {{5, 6, 7, 80, 80, 100}, "Triclinic", "a", "Triclinic"},
        {{5, 6, 7, 80, 80, 120}, "Triclinic", "a", "Triclinic"},
        {{5, 5, 7, 90, 90, 120}, "Hexagonal", "h", "Hexagonal"},
        {{5, 5, 5, 80, 80, 80}, "Hexagonal", "h", "Trigonal"},
        {{5, 6, 7, 90, 90, 90}, "Orthorhombic", "o", "Orthorhombic"},
        {{5, 6, 6, 90, 90, 90}, "Orthorhombic", "o", "Orthorhombic"},
        {{5, 5, 7, 90, 90, 90}, "Tetragonal", "t", "Tetragonal"},
        {{5, 5, 5, 90, 90, 90}, "Cubic", "c", "Cubic"},
        // Within 1e-4.
        {{5, 5.00009f, 5, 90, 90.00009f, 90}, "Cubic", "c", "Cubic"},
        {{5, 5, 5.0002f, 90, 90, 90}, "Tetragonal", "t", "Tetragonal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.p));
        std::string family = "x", letter = "x", system = "x";
        Clear_Cell_Error();
        Crystal_Family_Of_Cell(c.p, family, letter, system);
        EXPECT_FALSE(Cell_Error());
        EXPECT_EQ(family, c.family);
        EXPECT_EQ(letter, c.letter);
        EXPECT_EQ(system, c.system);
    }
    // Parameters that fit no family, and parameters that are no cell.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Params errors[] = {{5, 7, 5, 90, 90, 90}, {5, 6, 7, 90, 90, 120}, {5, 6, 7, 80, 95, 80},
                             {5, 5, 7, 80, 80, 80}, {5, 6, 7, nan, 90, 90}, {0, 6, 7, 90, 90, 90},
                             {5, 6, 7, 90, -90, 90}};
    for (const Params& p : errors) {
        SCOPED_TRACE(text(p));
        std::string family = "x", letter = "x", system = "x";
        Clear_Cell_Error();
        Crystal_Family_Of_Cell(p, family, letter, system);
        EXPECT_TRUE(Cell_Error());
        EXPECT_EQ(Cell_Error_Message(), " Error obtaining Crystal Familiy");
        EXPECT_EQ(family + letter + system, "");
    }
}

TEST(BasisFromDirection, ShortestPlaneVectors) {
    const Crystal_Cell cube = build({4, 4, 4, 90, 90, 90});
    struct Case {
        Vec3<int> q;
        float limit;
        bool direct, ok;
        Vec3<int> b1, b2;
    };
    const Case cases[] = {
        // Vectors (i, j, 0) of squared length 16 (i^2 + j^2) <= 25: (1,0,0)
        // comes first (i from +2 down), (0,1,0) second.
        {{0, 0, 1}, 5, true, true, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, -1}, 5, true, true, {1, 0, 0}, {0, 1, 0}},
        // Nothing of length 4 fits within 3.
        {{0, 0, 1}, 3, true, false, {}, {}},
        // Perpendicular to (1,1,1), v0 = -(v1 + v2): (-1,1,0) at (i, j) =
        // (1, 0) first, then (0,1,-1) at (1, -1); the others are as long. One
        // negative and one zero component: kept as found.
        {{1, 1, 1}, 6, true, true, {-1, 1, 0}, {0, 1, -1}},
        // Reciprocal space, d >= 1.5: |h|^2 / 16 <= 1/2.25. The shortest,
        // (1,0,0) and (0,1,0), win over the (2,1,0), (2,0,0) and (1,1,0)
        // met before them.
        {{0, 0, 1}, 1.5f, false, true, {1, 0, 0}, {0, 1, 0}},
        // Perpendicular to (1,0,2): v = (i, j, -i/2) with i even, bounds
        // nint(10/4 + 1) = 4. From i = 2 down: (2,1,-1) (squared 96), then
        // (2,0,-1) (80) first and (2,1,-1) second; (0,2,0) (64) first and
        // (2,0,-1) second; (0,1,0) (16) is parallel to (0,2,0) and replaces it.
        {{1, 0, 2}, 10, true, true, {0, 1, 0}, {2, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.q[0]) + "," + std::to_string(c.q[1]) + "," +
                     std::to_string(c.q[2]) + " limit " + std::to_string(c.limit));
        Zone_Plane z;
        z.Zone_Level = 5;
        bool ok = !c.ok;
        Basis_From_Direction(c.limit, c.q, cube, z, ok, c.direct);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(z.Zone_Level, 0);
        EXPECT_EQ(z.Zone_Axis, c.q);
        if (c.ok) {
            EXPECT_EQ(z.Basis_1, c.b1);
            EXPECT_EQ(z.Basis_2, c.b2);
        }
    }
}

TEST(BasisFromDirection, RefusedInputs) {
    const Crystal_Cell cube = build({4, 4, 4, 90, 90, 90});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vec3<int> q;
        float limit;
        bool direct;
        const char* message;
    };
    const Case cases[] = {
        {{0, 0, 0}, 5, true, " The zone axis given to Basis_From_Direction is the zero vector"},
        {{0, 0, 1}, 0, false, " The limit given to Basis_From_Direction must be a positive number"},
        {{0, 0, 1},
         nan,
         true,
         " The limit given to Basis_From_Direction must be a positive number"},
        {{0, 0, 1}, -5, true, " The limit given to Basis_From_Direction must be a positive number"},
        // Indices up to 3 |q| = 6e9 and limit / a + 1 = 2.5e8.
        {{std::numeric_limits<int>::min(), 1, 1},
         1e9f,
         true,
         " Basis_From_Direction: the direction and the limit need indices beyond 3000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Zone_Plane z;
        bool ok = true;
        Clear_Cell_Error();
        Basis_From_Direction(c.limit, c.q, cube, z, ok, c.direct);
        EXPECT_FALSE(ok);
        EXPECT_EQ(Cell_Error_Message(), c.message);
        EXPECT_EQ(z.Zone_Axis, c.q);
    }
    // The largest direction components with a small limit are searched
    // without overflow: nothing short lies in that plane.
    Zone_Plane z;
    bool ok = true;
    Clear_Cell_Error();
    Basis_From_Direction(5, {std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 7},
                         cube, z, ok, true);
    EXPECT_FALSE(Cell_Error());
    EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace kestrel::crystal
