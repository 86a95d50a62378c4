// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/twofold.hpp"

#include "fixture.hpp"

#include "kestrel/core/fixed_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>

namespace kestrel::crystal {
namespace {

using testing::read_fixture;

Crystal_Cell build(const std::vector<double>& p) {
    Crystal_Cell cell;
    Build_Crystal_Cell({float(p[0]), float(p[1]), float(p[2])}, {float(p[3]), float(p[4]), float(p[5])},
                       cell);
    return cell;
}

struct Conventional {
    Crystal_Cell cell;
    Mat3<int> matrix;
    std::string text = std::string(80, ' ');
    bool ok = false;
    std::string_view trimmed() const { return core::trim_right(text); }
};

Conventional conventional(const Twofold_Axes& axes, float length_tolerance = 0.2f) {
    Conventional r;
    Find_Conventional_Cell(axes, r.cell, r.matrix, r.text, r.ok, length_tolerance);
    return r;
}

// An axis record made by hand: the rows given, in the order given, with the
// cell's Cartesian vectors (for the paths that no lattice reaches).
Twofold_Axes record(const Crystal_Cell& cell, const std::vector<Vec3<int>>& rows,
                    float tolerance = 3.0f) {
    Twofold_Axes t;
    t.Angle_Tolerance = tolerance;
    for (int j = 0; j < 3; ++j) {
        t.Cart_A[j] = cell.Cr_Orth_cel(j, 0);
        t.Cart_B[j] = cell.Cr_Orth_cel(j, 1);
        t.Cart_C[j] = cell.Cr_Orth_cel(j, 2);
    }
    for (const Vec3<int>& r : rows) {
        Vec3<float> x{};
        for (int j = 0; j < 3; ++j)
            x[j] = float(r[0]) * t.Cart_A[j] + float(r[1]) * t.Cart_B[j] + float(r[2]) * t.Cart_C[j];
        t.Axis_Direct[t.Axis_Count] = r;
        t.Axis_Cart[t.Axis_Count] = x;
        t.Axis_Length[t.Axis_Count] = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        ++t.Axis_Count;
    }
    return t;
}

// G' = M G M^T: the metric that the matrix gives the new axes.
Mat3<double> transformed_metric(const Mat3<int>& m, const Mat3<float>& g) {
    Mat3<double> r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) r(i, j) += double(m(i, k)) * g(k, l) * m(j, l);
    return r;
}

// Lattice points of the input cell inside the conventional cell, as
// fractions over |det M|: a primitive vector p_j has conventional
// coordinates row j of M^-1 = adj(M) / det(M), so n (integers) lies at
// n adj(M) / det(M) (mod 1).
std::set<std::array<int, 3>> centring_numerators(const Mat3<int>& m) {
    const int det = core::Determinant_Int_3x3(m);
    const int d = std::abs(det);
    Mat3<int> adj;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            adj(i, j) = m(r0, c0) * m(r1, c1) - m(r0, c1) * m(r1, c0);
        }
    std::set<std::array<int, 3>> points;
    for (int n0 = 0; n0 < d; ++n0)
        for (int n1 = 0; n1 < d; ++n1)
            for (int n2 = 0; n2 < d; ++n2) {
                std::array<int, 3> p{};
                for (int k = 0; k < 3; ++k) {
                    const int v = (n0 * adj(0, k) + n1 * adj(1, k) + n2 * adj(2, k)) * (det < 0 ? -1 : 1);
                    p[k] = ((v % d) + d) % d;
                }
                points.insert(p);
            }
    return points;
}

using Points = std::set<std::array<int, 3>>;
// Centring vectors of each letter as numerators over the multiplicity
// (International Tables A, Table 1.2.1.1): I (1/2,1/2,1/2), A (0,1/2,1/2),
// B (1/2,0,1/2), C (1/2,1/2,0), F the three face centres, R obverse
// (2/3,1/3,1/3), (1/3,2/3,2/3) and reverse (1/3,2/3,1/3), (2/3,1/3,2/3).
const Points centring_P{{0, 0, 0}};
const Points centring_I{{0, 0, 0}, {1, 1, 1}};
const Points centring_A{{0, 0, 0}, {0, 1, 1}};
const Points centring_B{{0, 0, 0}, {1, 0, 1}};
const Points centring_C{{0, 0, 0}, {1, 1, 0}};
const Points centring_F{{0, 0, 0}, {0, 2, 2}, {2, 0, 2}, {2, 2, 0}};
const Points centring_R_obverse{{0, 0, 0}, {2, 1, 1}, {1, 2, 2}};
const Points centring_R_reverse{{0, 0, 0}, {1, 2, 1}, {2, 1, 2}};

// Index into the fixture's TYPES list and the centring the text names.
struct Bravais_Text {
    int type;
    const Points* centring;
};
const std::map<std::string, Bravais_Text, std::less<>> bravais_texts = {
    {"Cubic, Primitive cell", {0, &centring_P}},
    {"Cubic, I-centred cell", {1, &centring_I}},
    {"Cubic, F-centred cell", {2, &centring_F}},
    {"Tetragonal, Primitive cell", {3, &centring_P}},
    {"Tetragonal, I-centred cell", {4, &centring_I}},
    {"Orthorhombic, Primitive cell", {5, &centring_P}},
    {"Orthorhombic, A-centred cell", {6, &centring_A}},
    {"Orthorhombic, B-centred cell", {6, &centring_B}},
    {"Orthorhombic, C-centred cell", {6, &centring_C}},
    {"Orthorhombic, I-centred cell", {7, &centring_I}},
    {"Orthorhombic, F-centred cell", {8, &centring_F}},
    {"Hexagonal, Primitive cell", {9, &centring_P}},
    {"Rhombohedral, obverse setting cell", {10, &centring_R_obverse}},
    {"Rhombohedral, reverse setting cell", {10, &centring_R_reverse}},
    {"Monoclinic, primitive cell", {11, &centring_P}},
    {"Monoclinic, A-centred cell", {12, &centring_A}},
    {"Monoclinic, C-centred cell", {12, &centring_C}},
    {"Monoclinic, I-centred cell", {12, &centring_I}},
};

// [u v w] with its first non-zero component positive.
std::array<int, 3> canonical(const Vec3<int>& v) {
    const int s = (v[0] != 0 ? v[0] : v[1] != 0 ? v[1] : v[2]) < 0 ? -1 : 1;
    return {s * v[0], s * v[1], s * v[2]};
}

// Primitive cells of the 14 Bravais types, Niggli-reduced and in skewed
// bases, against the lattice's two-fold axes (spglib; gemmi in the Niggli
// cells) and the Bravais type and conventional cell of cctbx's best metric
// subgroup (tools/crystal/twofold_oracle.py). Beyond the parameters, the
// matrix must carry the input metric onto the conventional one with the
// centring multiplicity as determinant, and the lattice points it places in
// the conventional cell must be the centring that the text names.
TEST(TwofoldLattices, AxesTypesAndConventionalCellsAgreeWithCctbxAndSpglib) {
    const auto records = read_fixture("twofold_lattices.txt", "cell");
    ASSERT_EQ(records.size(), 101u);
    std::map<std::string, int> texts_seen;
    for (const auto& r : records) {
        const auto& p = r.at("cell");
        std::ostringstream name;
        for (double x : p) name << x << ' ';
        SCOPED_TRACE(name.str());
        const int type = int(r.at("type")[0]);
        const Crystal_Cell input = build(p);
        ASSERT_FALSE(Cell_Error());

        Twofold_Axes axes;
        Find_Twofold_Axes(input, 3.0f, axes);
        std::set<std::array<int, 3>> expected_axes, found_axes;
        if (r.count("axes")) {
            const auto& a = r.at("axes");
            for (std::size_t i = 0; i + 2 < a.size(); i += 3)
                expected_axes.insert({int(a[i]), int(a[i + 1]), int(a[i + 2])});
        }
        ASSERT_EQ(axes.Axis_Count, int(expected_axes.size()));
        for (int i = 0; i < axes.Axis_Count; ++i) {
            found_axes.insert(canonical(axes.Axis_Direct[i]));
            if (i > 0) EXPECT_LE(axes.Axis_Length[i - 1], axes.Axis_Length[i]);
            // An exact lattice's axes have no deviation, and the reciprocal
            // row of a two-fold axis u is parallel to G u.
            EXPECT_NEAR(axes.Axis_Deviation[i], 0.0, 1e-3) << "axis " << i;
            const Vec3<int>& u = axes.Axis_Direct[i];
            const Vec3<int>& h = axes.Axis_Recip[i];
            Vec3<double> gu{};
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) gu[j] += double(input.GD(j, k)) * u[k];
            const double gu_norm = std::hypot(gu[0], gu[1], gu[2]);
            const double h_norm = std::hypot(double(h[0]), double(h[1]), double(h[2]));
            for (int j = 0; j < 3; ++j) {
                const double cross = gu[(j + 1) % 3] * h[(j + 2) % 3] - gu[(j + 2) % 3] * h[(j + 1) % 3];
                EXPECT_NEAR(cross / (gu_norm * h_norm), 0.0, 1e-5) << "axis " << i;
            }
        }
        EXPECT_EQ(found_axes, expected_axes);

        const Conventional c = conventional(axes);
        if (type == 13) {  // triclinic
            EXPECT_FALSE(c.ok);
            EXPECT_EQ(c.trimmed(), "Wrong number of two-fold axes!   0");
            continue;
        }
        ASSERT_TRUE(c.ok) << c.trimmed();
        ASSERT_FALSE(Cell_Error());
        const auto text = bravais_texts.find(c.trimmed());
        ASSERT_NE(text, bravais_texts.end()) << c.trimmed();
        EXPECT_EQ(text->second.type, type) << c.trimmed();
        ++texts_seen[std::string(c.trimmed())];

        EXPECT_EQ(core::Determinant_Int_3x3(c.matrix), int(r.at("mult")[0]));
        EXPECT_EQ(centring_numerators(c.matrix), *text->second.centring) << c.trimmed();
        const Mat3<double> g = transformed_metric(c.matrix, input.GD);
        const double scale = std::max({g(0, 0), g(1, 1), g(2, 2)});
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(g(i, j), c.cell.GD(i, j), 2e-5 * scale) << i << j;

        const auto& conv = r.at("conv");
        const auto& l = c.cell.Lengths;
        const auto& an = c.cell.Angles;
        const auto near_length = [](double x, double y) { EXPECT_NEAR(x, y, 2e-5 * y); };
        const auto near_angle = [](double x, double y) { EXPECT_NEAR(x, y, 2e-3); };
        if (type == 11 || type == 12) {
            // b the two-fold axis; a and c the shortest two rows across it
            const auto& m = r.at("mono");
            near_length(l[1], m[0]);
            near_length(l[0], m[1]);
            near_length(l[2], m[2]);
            near_angle(an[0], 90);
            near_angle(an[1], m[3]);
            near_angle(an[2], 90);
            continue;
        }
        if (type <= 8) {
            // cubic, tetragonal (a = b, c the four-fold axis), orthorhombic
            // (axes by length: conventional lengths sorted)
            std::array<double, 3> want{conv[0], conv[1], conv[2]};
            if (type >= 5) std::sort(want.begin(), want.end());
            for (int i = 0; i < 3; ++i) {
                near_length(l[i], want[i]);
                near_angle(an[i], 90);
            }
            continue;
        }
        // hexagonal and rhombohedral in hexagonal axes
        for (int i = 0; i < 3; ++i) near_length(l[i], conv[i]);
        near_angle(an[0], 90);
        near_angle(an[1], 90);
        near_angle(an[2], 120);
    }
    // The table reaches every centred setting the texts name, both
    // rhombohedral settings and the three monoclinic centrings included.
    for (const auto& [text, _] : bravais_texts) EXPECT_TRUE(texts_seen.count(text)) << text;
}

struct Edge_Case {
    const char* name;
    std::vector<double> cell;
    float tolerance;
    float length_tolerance;
    int axis_count;
    const char* text;
    bool ok;
    std::vector<double> conventional;  // expected cell, when one is built
    int determinant;
};

TEST(TwofoldEdgeCases, ConventionalCellsTextsAndMatrices) {
    const std::vector<Edge_Case> cases = {
        // 3 axes [100] and 6 face diagonals [110]; the cell is its own
        // conventional cell.
        {"cubic P", {4, 4, 4, 90, 90, 90}, 3, 0.2f, 9, "Cubic, Primitive cell", true,
         {4, 4, 4, 90, 90, 90}, 1},
        // fcc primitive: a_conv = 2.8284 sqrt(2) = 3.99997, V_conv / V_prim = 4.
        {"cubic F primitive", {2.8284, 2.8284, 2.8284, 60, 60, 60}, 3, 0.2f, 9, "Cubic, F-centred cell",
         true, {3.99997, 3.99997, 3.99997, 90, 90, 90}, 4},
        // Axes ordered by length, the last reversed to keep det +1.
        {"orthorhombic a > b > c", {9, 7, 5, 90, 90, 90}, 3, 0.2f, 3, "Orthorhombic, Primitive cell", true,
         {5, 7, 9, 90, 90, 90}, 1},
        // No two-fold axis: the count in 3 columns.
        {"triclinic", {5.1, 6.3, 7.7, 78.4, 85.2, 69.9}, 3, 0.2f, 0, "Wrong number of two-fold axes!   0",
         false, {}, 0},
        // a = 5 and c = 9 are the shortest rows across b (|a -+ c| =
        // sqrt(25 + 81 -+ 90 cos 80) >= 9.51); beta 80 turns obtuse by
        // reversing b and c.
        {"monoclinic beta 80", {5, 7, 9, 90, 80, 90}, 3, 0.2f, 1, "Monoclinic, primitive cell", true,
         {5, 7, 9, 90, 100, 90}, 1},
        // Deviation of a diagonal [110] in an orthorhombic cell is
        // |atan(b/a) - atan(a/b)|: 1.43 (a, b), 1.38 (b, c), 3.47 (a, c)
        // degrees, all within 4; the lengths 4, 4.1, 4.25 are not equal
        // within 0.2 ...
        {"pseudo-cubic", {4, 4.1, 4.25, 90, 90, 90}, 4, 0.2f, 9, "Pseudo-cubic but tolerance too small ...",
         false, {}, 0},
        // ... but are within 0.3.
        {"pseudo-cubic, wider length tolerance", {4, 4.1, 4.25, 90, 90, 90}, 4, 0.3f, 9,
         "Cubic, Primitive cell", true, {4, 4.1, 4.25, 90, 90, 90}, 1},
    };
    for (const Edge_Case& e : cases) {
        SCOPED_TRACE(e.name);
        const Crystal_Cell input = build(e.cell);
        Twofold_Axes axes;
        Find_Twofold_Axes(input, e.tolerance, axes);
        EXPECT_EQ(axes.Axis_Count, e.axis_count);
        EXPECT_EQ(axes.Angle_Tolerance, e.tolerance);
        const Conventional c = conventional(axes, e.length_tolerance);
        EXPECT_EQ(c.trimmed(), e.text);
        EXPECT_EQ(c.ok, e.ok);
        if (e.conventional.empty()) continue;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(c.cell.Lengths[i], e.conventional[i], 1e-4 * e.conventional[i]) << i;
            EXPECT_NEAR(c.cell.Angles[i], e.conventional[3 + i], 1e-3) << i;
        }
        EXPECT_EQ(core::Determinant_Int_3x3(c.matrix), e.determinant);
    }
}

// The cubic a = 4 axes come by length: [100] three times, then the face
// diagonals of length 4 sqrt(2) = 5.656854.
TEST(TwofoldEdgeCases, CubicAxesComeByLength) {
    Twofold_Axes axes;
    Find_Twofold_Axes(build({4, 4, 4, 90, 90, 90}), 3.0f, axes);
    ASSERT_EQ(axes.Axis_Count, 9);
    for (int i = 0; i < 9; ++i) {
        const Vec3<int>& u = axes.Axis_Direct[i];
        const int nonzero = (u[0] != 0) + (u[1] != 0) + (u[2] != 0);
        EXPECT_EQ(nonzero, i < 3 ? 1 : 2) << i;
        EXPECT_NEAR(axes.Axis_Length[i], i < 3 ? 4.0 : 5.656854, 1e-5) << i;
        EXPECT_NEAR(axes.Axis_Deviation[i], 0.0, 1e-3) << i;
    }
    for (int i = 9; i < Twofold_Axes_Capacity; ++i) EXPECT_EQ(axes.Axis_Length[i], 0.0f);
}

// The search keeps at most 12 axes and ignores what cannot be a tolerance
// or a cell.
TEST(TwofoldSearch, CapacityAndBadInput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Twofold_Axes axes;
    // Within 89 degrees nearly every row pairs with some (h k l): the search
    // stops at 12.
    Find_Twofold_Axes(build({4, 4, 4, 90, 90, 90}), 89.0f, axes);
    EXPECT_EQ(axes.Axis_Count, 12);
    Conventional c = conventional(axes);
    EXPECT_EQ(c.trimmed(), "Wrong number of two-fold axes!  12");
    EXPECT_FALSE(c.ok);

    for (float tolerance : {-1.0f, nan}) {
        Find_Twofold_Axes(build({4, 4, 4, 90, 90, 90}), tolerance, axes);
        EXPECT_EQ(axes.Axis_Count, 0) << tolerance;
    }
    // A cell of no volume (alpha + beta = gamma) has no reciprocal lattice.
    Crystal_Cell flat;
    Build_Crystal_Cell({4, 4, 4}, {60, 60, 120}, flat);
    Find_Twofold_Axes(flat, 3.0f, axes);
    EXPECT_EQ(axes.Axis_Count, 0);
}

// Counts of an edited record: written in 3 columns (asterisks beyond), in
// the caller's text length.
TEST(TwofoldConventional, WrongCountsInThreeColumns) {
    const Crystal_Cell cubic = build({1, 1, 1, 90, 90, 90});
    for (auto [count, text] : {std::pair{13, "Wrong number of two-fold axes!  13"},
                               std::pair{-1, "Wrong number of two-fold axes!  -1"},
                               std::pair{1000, "Wrong number of two-fold axes! ***"}}) {
        Twofold_Axes axes = record(cubic, {});
        axes.Axis_Count = count;
        EXPECT_EQ(conventional(axes).trimmed(), text);
    }
    Twofold_Axes axes = record(cubic, {});
    Crystal_Cell cell;
    Mat3<int> m;
    std::string text(10, '#');
    bool ok = true;
    Find_Conventional_Cell(axes, cell, m, text, ok);
    EXPECT_EQ(text, "Wrong numb");
    EXPECT_FALSE(ok);
}

struct Record_Case {
    const char* name;
    std::vector<double> cell;
    std::vector<Vec3<int>> rows;
    float tolerance;
    const char* text;  // nullptr: the caller's text is left as it was
    bool ok;
    std::vector<double> conventional;  // expected cell, when one is built
};

// Paths that only a hand-made or edited record reaches: each text of the
// table, and the failures that would otherwise build a cell from axes that
// were never chosen or that span no volume.
TEST(TwofoldConventional, HandMadeRecords) {
    const std::vector<Record_Case> cases = {
        // (1,1,0).(0,-1,1) = -1 = -|x||y|/2: a and b at 120 degrees; no row
        // of the list is perpendicular to both (the normal is [1 -1 -1]).
        {"hexagonal without c", {1, 1, 1, 90, 90, 90},
         {{1, 1, 0}, {0, -1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, -1, 0}}, 3,
         "The c-axis of a hexagonal cell was not found!", false, {}},
        // Equal diagonals meet at 60 or 90 degrees only: no 120-degree pair,
        // no text.
        {"hexagonal without a 120-degree pair", {1, 1, 1, 90, 90, 90},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, -1, 0}, {1, 0, 1}, {1, 0, -1}}, 3, nullptr,
         false, {}},
        // c = [0 0 2] doubles the cell.
        {"hexagonal, doubled c", {1, 1, 1, 90, 90, 120},
         {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, -1, 0}, {1, 2, 0}, {2, 1, 0}, {0, 0, 2}}, 3,
         "Hexagonal, centred cell? possible mistake", true, {1, 1, 2, 90, 90, 120}},
        // Every axis lies at 45 degrees to another one: [101] pairs with
        // [100], so no axis is left for c.
        {"tetragonal without c", {1, 1, 1, 90, 90, 90},
         {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, -1, 0}, {1, 0, 1}}, 3,
         "The c-axis of a tetragonal cell was not found!", false, {}},
        // Both 45-degree pairs keep [100]: a but no b.
        {"tetragonal with a only", {1, 1, 1, 90, 90, 90},
         {{1, 0, 0}, {0, 0, 1}, {1, 1, 0}, {1, -1, 0}, {0, 2, 1}}, 3, "Basis vectors a-b not found!",
         false, {}},
        // c = [0 0 3]: determinant 3.
        {"tetragonal, tripled c", {1, 1, 1, 90, 90, 90},
         {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, -1, 0}, {0, 0, 3}}, 3, "Error in tetragonal cell", false, {}},
        // Angles 45, 45 and 90: neither orthogonal nor trigonal.
        {"three axes, no trigonal pair", {1, 1, 1, 90, 90, 90}, {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 3,
         "Trigonal/Rhombohedral test failed! Supply only one two-fold axis", false, {}},
        // a, b, a + b of a hexagonal net (all of length 1): (b, a) is the
        // 120-degree pair; c = [0 0 -1] is the first row perpendicular,
        // reversed for det +1.
        {"three axes of a hexagonal net", {1, 1, 1.6, 90, 90, 120}, {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 3,
         "Primitive hexagonal cell", true, {1, 1, 1.6, 90, 90, 120}},
        // b = [0 3 0]; a = [-1 0 0] and c = [0 0 -1] the first rows of
        // length 1 across it: determinant 3; the cell is still built.
        {"monoclinic, tripled b", {1, 1, 1, 90, 90, 90}, {{0, 3, 0}}, 3, "Error in monoclinic cell", false,
         {1, 3, 1, 90, 90, 90}},
        // A record that claims one axis but holds none: no row is
        // perpendicular to an axis of no length.
        {"monoclinic, empty axis", {5, 7, 9, 90, 100, 90}, {{0, 0, 0}}, 3,
         "The a- and c-axes of a monoclinic cell were not found!", false, {}},
    };
    const Crystal_Cell untouched = build({2, 3, 4, 90, 90, 90});
    for (const Record_Case& e : cases) {
        SCOPED_TRACE(e.name);
        const Crystal_Cell input = build(e.cell);
        const Twofold_Axes axes = record(input, e.rows, e.tolerance);
        Conventional c;
        c.cell = untouched;
        c.text = core::fixed("previous text", 80);
        Find_Conventional_Cell(axes, c.cell, c.matrix, c.text, c.ok);
        EXPECT_EQ(c.trimmed(), e.text ? e.text : "previous text");
        EXPECT_EQ(c.ok, e.ok);
        if (e.conventional.empty()) {
            EXPECT_EQ(c.cell.Lengths, untouched.Lengths);
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(c.cell.Lengths[i], e.conventional[i], 1e-5 * e.conventional[i]) << i;
            EXPECT_NEAR(c.cell.Angles[i], e.conventional[3 + i], 1e-3) << i;
        }
        EXPECT_GT(core::Determinant_Int_3x3(c.matrix), 0);
    }
}

// An edited record whose axes are perpendicular in space but whose rows are
// coplanar spans no cell.
TEST(TwofoldConventional, CoplanarRowsBuildNoCell) {
    const Crystal_Cell cubic = build({1, 1, 1, 90, 90, 90});
    Twofold_Axes axes = record(cubic, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    axes.Axis_Direct[2] = {1, 1, 0};
    Conventional c;
    c.cell = build({2, 3, 4, 90, 90, 90});
    Find_Conventional_Cell(axes, c.cell, c.matrix, c.text, c.ok);
    EXPECT_EQ(c.trimmed(), "Conventional axes are coplanar!");
    EXPECT_FALSE(c.ok);
    EXPECT_FLOAT_EQ(c.cell.Lengths[0], 2.0f);
}

}  // namespace
}  // namespace kestrel::crystal
