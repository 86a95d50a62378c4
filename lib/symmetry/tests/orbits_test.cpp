// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/symmetry/orbits.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "group_oracle.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>  // for INT_MIN, INT_MAX
#include <cmath>
#include <cstring>  // for std::memcmp
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

using core::Vec3;
namespace ko = oracle;

const std::string data_dir = KESTREL_SYMMETRY_TEST_DATA;

using oracle::split;

Sym_Op op_of(const ko::ExactOp& e) {
    Sym_Op op;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            op.Rotation_Part(i, j) = e.r[static_cast<std::size_t>(3 * i + j)];
        op.Translation_Part[static_cast<std::size_t>(i)] =
            static_cast<float>(e.t[static_cast<std::size_t>(i)]) / 24.0f;
    }
    return op;
}

Vec3<float> vector_of(const std::string& triplet) {
    const auto e = ko::parse_triplet(triplet);  // a constant triplet: its translation
    EXPECT_TRUE(e.has_value()) << triplet;
    if (!e) return {};
    return {e->t[0] / 24.0f, e->t[1] / 24.0f, e->t[2] / 24.0f};
}

// A complete group as the builder leaves it: the given operators (identity,
// the other coset representatives, their inversion images), then one block
// per centring vector with the vector added and the translation reduced.
Space_Group_Data build_group(const std::vector<std::string>& representatives, char letter,
                             const std::vector<std::string>& centrings = {}) {
    Space_Group_Data g;
    g.Lattice_Letter = std::string(1, letter);
    g.Centring_Vectors.push_back({0, 0, 0});
    for (const auto& c : centrings) g.Centring_Vectors.push_back(vector_of(c));
    g.Centring_Count = static_cast<int>(g.Centring_Vectors.size());
    std::vector<ko::ExactOp> base;
    for (const auto& text : representatives) {
        const auto e = ko::parse_triplet(text);
        EXPECT_TRUE(e.has_value()) << text;
        base.push_back(e.value_or(ko::ExactOp{}));
    }
    for (int l = 0; l < g.Centring_Count; ++l) {
        for (ko::ExactOp e : base) {
            if (l > 0) {
                const auto c = ko::parse_triplet(centrings[static_cast<std::size_t>(l - 1)]);
                for (int i = 0; i < 3; ++i)
                    e.t[static_cast<std::size_t>(i)] =
                        (e.t[static_cast<std::size_t>(i)] + c->t[static_cast<std::size_t>(i)]) % 24;
            }
            g.Operators.push_back(op_of(e));
        }
    }
    g.General_Multiplicity = static_cast<int>(g.Operators.size());
    g.Reduced_Op_Count = static_cast<int>(base.size());
    return g;
}

const Space_Group_Data& p1() {
    static const Space_Group_Data g = build_group({"x,y,z"}, 'P');
    return g;
}
const Space_Group_Data& p_1() {
    static const Space_Group_Data g = build_group({"x,y,z", "-x,-y,-z"}, 'P');
    return g;
}
// C 1 2/m 1 (International Tables vol. A, no. 12, unique axis b, cell choice 1).
const Space_Group_Data& c2m() {
    static const Space_Group_Data g =
        build_group({"x,y,z", "-x,y,-z", "-x,-y,-z", "x,-y,z"}, 'C', {"1/2,1/2,0"});
    return g;
}

bool near(const Vec3<float>& a, const Vec3<float>& b, float tol = 1e-5f) {
    for (std::size_t i = 0; i < 3; ++i)
        if (std::fabs(a[i] - b[i]) > tol) return false;
    return true;
}

std::string show(const Vec3<float>& v) {
    std::ostringstream s;
    s << "(" << v[0] << "," << v[1] << "," << v[2] << ")";
    return s.str();
}

// ---------------------------------------------------------------------------
// Worked cases; every expected value is derived by hand from the operators.

TEST(Orbits, MultiplicityAndOrbitOfWorkedPositions) {
    struct Case {
        const char* name;
        const Space_Group_Data* group;
        Vec3<float> x;
        int multiplicity;                // distinct images mod the lattice, times the centrings
        float ratio;                     // multiplicity / General_Multiplicity
        std::vector<Vec3<float>> orbit;  // Orbit_With_Ops, default switches
        std::vector<int> image_ops;
        int lattice_orbit;  // Orbit_With_Ops length with the group-lattice switch
    };
    const Case cases[] = {
        {"P1 any point", &p1(), {0.3f, 0.7f, 0.1f}, 1, 1.0f, {{0.3f, 0.7f, 0.1f}}, {1}, 1},
        // -x of (0.1,0.2,0.3) reduced: (0.9,0.8,0.7).
        {"P-1 general",
         &p_1(),
         {0.1f, 0.2f, 0.3f},
         2,
         1.0f,
         {{0.1f, 0.2f, 0.3f}, {0.9f, 0.8f, 0.7f}},
         {1, 2},
         2},
        {"P-1 origin", &p_1(), {0, 0, 0}, 1, 0.5f, {{0, 0, 0}}, {1}, 1},
        // The position stays unreduced; its image -1.2 reduces to 0.8.
        {"P-1 unreduced", &p_1(), {1.2f, 0, 0}, 2, 1.0f, {{1.2f, 0, 0}, {0.8f, 0, 0}}, {1, 2}, 2},
        // (0.9996,0,0) is one cell away within 0.001 but not within 1e-5.
        {"P-1 near origin",
         &p_1(),
         {0.0004f, 0, 0},
         1,
         0.5f,
         {{0.0004f, 0, 0}, {0.9996f, 0, 0}},
         {1, 2},
         2},
        // C2/m: the four images of (0.1,0.2,0.3) and their (1/2,1/2,0) copies.
        {"C2/m general",
         &c2m(),
         {0.1f, 0.2f, 0.3f},
         8,
         1.0f,
         {{0.1f, 0.2f, 0.3f},
          {0.9f, 0.2f, 0.7f},
          {0.9f, 0.8f, 0.7f},
          {0.1f, 0.8f, 0.3f},
          {0.6f, 0.7f, 0.3f},
          {0.4f, 0.7f, 0.7f},
          {0.4f, 0.3f, 0.7f},
          {0.6f, 0.3f, 0.3f}},
         {1, 2, 3, 4, 5, 6, 7, 8},
         4},
        // The origin (site 2/m) and its C copy (1/2,1/2,0).
        {"C2/m origin", &c2m(), {0, 0, 0}, 2, 0.25f, {{0, 0, 0}, {0.5f, 0.5f, 0}}, {1, 5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Position_Orbit(c.x, *c.group), c.multiplicity);
        EXPECT_FLOAT_EQ(Site_Multiplicity_Ratio(c.x, *c.group), c.ratio);
        EXPECT_FLOAT_EQ(core::Math_Epsilon(), 1.0e-5f);

        std::vector<Vec3<float>> orbit(48, {9, 9, 9});
        std::vector<int> ops(48, -7);
        int n = -1;
        Orbit_With_Ops(c.x, *c.group, n, orbit, ops);
        EXPECT_FALSE(Symmetry_Error());
        ASSERT_EQ(n, static_cast<int>(c.orbit.size()));
        for (int j = 0; j < n; ++j) {
            EXPECT_TRUE(
                near(orbit[static_cast<std::size_t>(j)], c.orbit[static_cast<std::size_t>(j)]))
                << "point " << j + 1 << " " << show(orbit[static_cast<std::size_t>(j)]);
            EXPECT_EQ(ops[static_cast<std::size_t>(j)], c.image_ops[static_cast<std::size_t>(j)]);
        }
        // Column 1 is the position itself, bit for bit.
        EXPECT_EQ(orbit[0], c.x);
        EXPECT_EQ(ops[static_cast<std::size_t>(n)], -7);  // nothing written past the orbit
        Orbit_With_Ops(c.x, *c.group, n, orbit, {}, true);
        EXPECT_EQ(n, c.lattice_orbit);
    }
}

TEST(Orbits, PositionOrbitResetsTheTolerance) {
    core::Set_Math_Epsilon(0.01f);
    EXPECT_EQ(Position_Orbit({0.1f, 0.2f, 0.3f}, p_1()), 2);
    EXPECT_FLOAT_EQ(core::Math_Epsilon(), 1.0e-5f);
    // Orbit_With_Ops uses the tolerance the caller left: with 0.001 the
    // near-origin point has one image only.
    core::Set_Math_Epsilon(0.001f);
    std::vector<Vec3<float>> orbit(2);
    int n = 0;
    Orbit_With_Ops({0.0004f, 0, 0}, p_1(), n, orbit);
    EXPECT_EQ(n, 1);
    core::Reset_Math_Epsilon();
}

// The multiplicity is a property of the site modulo the lattice: a position
// far outside the cell has the multiplicity of its translate in the cell,
// however much of its fraction single precision keeps (R 3 has order 9; a
// general position gives 9, the 3a axis 3).
TEST(Orbits, PositionOrbitFarFromTheCell) {
    Space_Group_Data g;
    Set_SpaceGroup("R 3", g);
    ASSERT_EQ(g.General_Multiplicity, 9);
    for (const Vec3<float>& x : {Vec3<float>{0.1f, 63000.2f, 0.3f}, Vec3<float>{-70000.1f, 0.2f, 9.3e5f}})
        EXPECT_EQ(Position_Orbit(x, g), 9);
    EXPECT_EQ(Position_Orbit({40000.0f, -20000.0f, 0.37f}, g), 3);
}

TEST(Orbits, ShiftSwitch) {
    // 0.5 and above lose one, once, in every column (the position included);
    // 0.49 stays.
    std::vector<Vec3<float>> orbit(2);
    int n = 0;
    Orbit_With_Ops({0.5f, 0.49f, 0.7f}, p_1(), n, orbit, {}, false, true);
    ASSERT_EQ(n, 2);
    EXPECT_TRUE(near(orbit[0], {-0.5f, 0.49f, -0.3f})) << show(orbit[0]);
    // -(0.5,0.49,0.7) reduced is (0.5,0.51,0.3).
    EXPECT_TRUE(near(orbit[1], {-0.5f, -0.49f, 0.3f})) << show(orbit[1]);
}

TEST(Orbits, SplitByOperators) {
    struct Case {
        const char* name;
        std::vector<int> list;
        bool p_lattice;
        std::vector<int> classes;  // hand-traced through the class rule
    };
    const Case cases[] = {
        {"1,2", {1, 2, 0}, false, {1, 1, 2, 2}},
        {"1,2 whole cells", {1, 2, 0}, true, {1, 1, 2, 2, 3, 3, 4, 4}},
        {"2", {2, 0}, false, {0, 1, 0, 2}},
        {"3", {3, 0}, false, {0, 0, 1, 2}},
        // The list ends at its 0: operator 3 after it is not used.
        {"2 then end", {2, 0, 3}, false, {0, 1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3<float>> orbit(8);
        std::vector<int> classes(8, -3);
        int n = 0;
        Orbit_Split_By_Ops({0.1f, 0.2f, 0.3f}, c2m(), c.list, n, orbit, classes, c.p_lattice);
        EXPECT_FALSE(Symmetry_Error());
        ASSERT_EQ(n, static_cast<int>(c.classes.size()));
        EXPECT_EQ(std::vector<int>(classes.begin(), classes.begin() + n), c.classes);
    }
}

TEST(Orbits, SiteSymmetryOfWorkedPositions) {
    struct Case {
        const char* name;
        const Space_Group_Data* group;
        Vec3<float> x;
        std::vector<int> ops;
        std::vector<Vec3<float>> translations;
    };
    const Case cases[] = {
        {"P1", &p1(), {0.3f, 0.7f, 0.1f}, {1}, {{0, 0, 0}}},
        {"P-1 origin", &p_1(), {0, 0, 0}, {1, 2}, {{0, 0, 0}, {0, 0, 0}}},
        // -0.5 + 1 = 0.5.
        {"P-1 (1/2,0,0)", &p_1(), {0.5f, 0, 0}, {1, 2}, {{0, 0, 0}, {1, 0, 0}}},
        // Deviation 2 * 0.00019 = 0.00038 <= 0.0004 ...
        {"P-1 within", &p_1(), {0.5f, 0.5f, 0.00019f}, {1, 2}, {{0, 0, 0}, {1, 1, 0}}},
        // ... and 2 * 0.00021 = 0.00042 is not.
        {"P-1 beyond", &p_1(), {0.5f, 0.5f, 0.00021f}, {1}, {{0, 0, 0}}},
        {"P-1 general", &p_1(), {0.1f, 0.2f, 0.3f}, {1}, {{0, 0, 0}}},
        // C2/m at (0,1/2,0) (site 2/m): 2-fold -x,y,-z and mirror x,-y,z need
        // (0,0,0) and (0,1,0); inversion (0,1,0). Ordered by translation.
        {"C2/m (0,1/2,0)",
         &c2m(),
         {0, 0.5f, 0},
         {1, 2, 3, 4},
         {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> ops(48, -1);
        std::vector<Vec3<float>> tr(48, {7, 7, 7});
        int n = 0;
        Site_Symmetry_Ops(c.x, *c.group, n, ops, tr);
        EXPECT_FALSE(Symmetry_Error());
        ASSERT_EQ(n, static_cast<int>(c.ops.size()));
        for (int j = 0; j < n; ++j) {
            EXPECT_EQ(ops[static_cast<std::size_t>(j)], c.ops[static_cast<std::size_t>(j)]) << j;
            EXPECT_EQ(tr[static_cast<std::size_t>(j)], c.translations[static_cast<std::size_t>(j)])
                << j;
        }
        // The arrays are zeroed beyond the entries.
        EXPECT_EQ(ops[47], 0);
        EXPECT_EQ(tr[47], (Vec3<float>{0, 0, 0}));
    }
}

TEST(Orbits, CoordinateTextsOfAnOrbit) {
    struct Case {
        const char* name;
        const Space_Group_Data* group;
        std::string text;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"blank", &p_1(), "   ", {}},
        {"P-1 general", &p_1(), "x,y,z", {"x,y,z", "-x,-y,-z"}},
        // (3/4,3/4,0) and (1/4,3/4,0) become kept texts once (1/2,1/2,0) is added.
        {"C2/m fixed point", &c2m(), "1/4,1/4,0", {"1/4,1/4,0", "3/4,1/4,0"}},
        {"C2/m left-adjusted", &c2m(), "  x,y,z", {"x,y,z", "-x,y,-z", "-x,-y,-z", "x,-y,z"}},
        // The text is kept as given, not rewritten, but it is compared in the
        // writer's form: the 2-fold image "0,y,0" is the given point again.
        {"C2/m axis", &c2m(), "0,Y,0", {"0,Y,0", "0,-y,0"}},
        {"C2/m inner blanks", &c2m(), " 1/4, 1/4 ,0", {"1/4, 1/4 ,0", "3/4,1/4,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts(6, "junk");
        int n = -1;
        Wyckoff_Orbit_Texts(*c.group, c.text, n, texts);
        EXPECT_FALSE(Symmetry_Error());
        ASSERT_EQ(n, static_cast<int>(c.texts.size()));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string want = i < c.texts.size() ? c.texts[i] : "";
            EXPECT_EQ(texts[i], core::fixed(want, Orbit_Text_Length)) << i;
        }
    }
    // The determinant-0 complaint of the reader stays as a message only.
    std::vector<std::string> texts(4);
    int n = 0;
    Wyckoff_Orbit_Texts(p_1(), "0,0,z", n, texts);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(n, 2);
    EXPECT_NE(Symmetry_Error_Message().find("The above operator is wrong"), std::string::npos);
}

// Arrays too small for the result: an error, a count of what was written and
// nothing beyond (the sentinel after the span the routine was given stays).
TEST(Orbits, CapacityOfTheCallersArrays) {
    const Vec3<float> sentinel{5, 5, 5};
    {
        std::vector<Vec3<float>> orbit(4, sentinel);
        int n = 0;
        Orbit_With_Ops({0.1f, 0.2f, 0.3f}, c2m(), n, std::span(orbit).first(3));
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_EQ(Symmetry_Error_Message(), " Dimension of the orbit array exceeded");
        EXPECT_EQ(n, 3);
        EXPECT_EQ(orbit[3], sentinel);
    }
    {
        std::vector<Vec3<float>> orbit(8);
        std::vector<int> ops(3, -1);
        int n = 0;
        Orbit_With_Ops({0.1f, 0.2f, 0.3f}, c2m(), n, orbit, std::span(ops).first(2));
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_EQ(n, 2);
        EXPECT_EQ(ops[2], -1);
        Orbit_With_Ops({0.1f, 0.2f, 0.3f}, c2m(), n, std::span<Vec3<float>>{});
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_EQ(n, 0);
    }
    {
        std::vector<Vec3<float>> orbit(8);
        std::vector<int> classes(4, -1);
        int n = 0;
        const std::vector<int> list{1, 2, 0};
        Orbit_Split_By_Ops({0.1f, 0.2f, 0.3f}, c2m(), list, n, orbit, std::span(classes).first(3));
        EXPECT_EQ(Symmetry_Error_Message(), " Dimension of the class array exceeded");
        EXPECT_EQ(classes[3], -1);
        const std::vector<int> wrong{1, 9, 0};
        Orbit_Split_By_Ops({0.1f, 0.2f, 0.3f}, c2m(), wrong, n, orbit, classes);
        EXPECT_EQ(Symmetry_Error_Message(), " Operator number out of range in the operator list");
        EXPECT_EQ(n, 0);
        const std::vector<int> negative{-1, 0};
        Orbit_Split_By_Ops({0.1f, 0.2f, 0.3f}, c2m(), negative, n, orbit, classes);
        EXPECT_TRUE(Symmetry_Error());
    }
    {
        std::vector<int> ops(2, -1);
        std::vector<Vec3<float>> tr(2, sentinel);
        int n = 0;
        // The origin of C2/m has four site operations; room for one.
        Site_Symmetry_Ops({0, 0, 0}, c2m(), n, std::span(ops).first(1), std::span(tr).first(1));
        EXPECT_EQ(Symmetry_Error_Message(), " Dimension of the site-symmetry arrays exceeded");
        EXPECT_EQ(n, 1);
        EXPECT_EQ(ops[1], -1);
        EXPECT_EQ(tr[1], sentinel);
    }
    {
        std::vector<std::string> texts(3, "keep");
        int n = 0;
        Wyckoff_Orbit_Texts(c2m(), "x,y,z", n, std::span(texts).first(2));
        EXPECT_EQ(Symmetry_Error_Message(), " Dimension of the texts array exceeded");
        EXPECT_EQ(n, 2);
        EXPECT_EQ(texts[2], "keep");
    }
}

// Records whose counts do not fit their arrays are read only as far as they go.
TEST(Orbits, InconsistentGroupRecords) {
    Space_Group_Data empty;
    EXPECT_FLOAT_EQ(Site_Multiplicity_Ratio({0.1f, 0.2f, 0.3f}, empty), 0.0f);
    EXPECT_EQ(Symmetry_Error_Message(), " The group has no operators");

    Space_Group_Data short_list = p_1();
    short_list.General_Multiplicity = 4;  // two operators held
    EXPECT_EQ(Position_Orbit({0.1f, 0.2f, 0.3f}, short_list), 2);
    EXPECT_EQ(Symmetry_Error_Message(), " Operator count of the group out of range");
    std::vector<int> ops(48);
    std::vector<Vec3<float>> tr(48);
    int n = 0;
    Site_Symmetry_Ops({0, 0, 0}, short_list, n, ops, tr);
    EXPECT_EQ(n, 2);
    std::vector<std::string> texts(4);
    Wyckoff_Orbit_Texts(short_list, "x,y,z", n, texts);
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(Symmetry_Error());

    // Centring fields that disagree: no vector beyond those held is read.
    Space_Group_Data centred = c2m();
    centred.Centring_Count = 5;
    Wyckoff_Orbit_Texts(centred, "x,y,z", n, texts);
    EXPECT_EQ(n, 1);  // 8 / 5 operators without centring: the identity only

    // A centring count no group has: the product stays in range, the error says so.
    for (const int count : {INT_MAX, INT_MIN, -1, 193}) {
        SCOPED_TRACE(count);
        Space_Group_Data odd = p_1();
        odd.Centring_Count = count;
        // (0.1, 0.2, 0.3) in P -1 has 2 images; the count is clamped to 0..192.
        EXPECT_EQ(Position_Orbit({0.1f, 0.2f, 0.3f}, odd), count > 0 ? 2 * 192 : 0);
        EXPECT_EQ(Symmetry_Error_Message(), " Centring count of the group out of range");
    }
}

// ---------------------------------------------------------------------------
// The routines against their algorithms written out pair by pair: every image
// tested against every kept point with Is_Lattice_Translation of both
// letters, and the site symmetry over the 27 translations in turn. Bit for
// bit the same results, also for positions at the edge of the tolerances,
// outside the cell, far from it or NaN, and for an unconventional lattice.

struct Direct_Orbit {
    std::vector<Vec3<float>> points;
    std::vector<int> operators;
};

Direct_Orbit direct_orbit(const Vec3<float>& x, const Space_Group_Data& g, std::string_view a,
                          std::string_view b) {
    Direct_Orbit o{{x}, {1}};
    for (int k = 1; k < g.General_Multiplicity; ++k) {
        const Vec3<float> y = core::reduce_to_cell(Apply_Sym_Op(g.Operators[static_cast<std::size_t>(k)], x));
        bool known = false;
        for (const Vec3<float>& p : o.points) {
            const Vec3<float> d{p[0] - y[0], p[1] - y[1], p[2] - y[2]};
            known = known || (Is_Lattice_Translation(d, a) && Is_Lattice_Translation(d, b));
        }
        if (known) continue;
        o.points.push_back(y);
        o.operators.push_back(k + 1);
    }
    return o;
}

struct Direct_Site {
    std::vector<int> operators{1};
    std::vector<Vec3<float>> translations{Vec3<float>{}};
};

Direct_Site direct_site(const Vec3<float>& x, const Space_Group_Data& g) {
    Direct_Site s;
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
            for (int c = -1; c <= 1; ++c)
                for (int k = 1; k < g.General_Multiplicity; ++k) {
                    const Vec3<float> y = Apply_Sym_Op(g.Operators[static_cast<std::size_t>(k)], x);
                    const Vec3<float> t{static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)};
                    float deviation = 0.0f;
                    for (std::size_t i = 0; i < 3; ++i) deviation += std::fabs(y[i] + t[i] - x[i]);
                    if (deviation <= 0.0004f) {
                        s.operators.push_back(k + 1);
                        s.translations.push_back(t);
                    }
                }
    return s;
}

bool same_bits(const Vec3<float>& a, const Vec3<float>& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Orbits, AgreeWithTheDirectScan) {
    std::vector<std::pair<std::string, Space_Group_Data>> groups;
    for (const char* symbol : {"P -1", "C 1 2/m 1", "I 41/a m d", "R -3 m", "R -3 m:R", "P 63/m m c",
                               "F d -3 m", "F m -3 m"}) {
        Space_Group_Data g;
        Set_SpaceGroup(symbol, g);
        ASSERT_FALSE(Symmetry_Error()) << symbol << ": " << Symmetry_Error_Message();
        groups.emplace_back(symbol, std::move(g));
    }
    // A lattice given by its vectors (thirds along a), read from the current lattice.
    groups.emplace_back("Z thirds", build_group({"x,y,z", "-x,-y,-z"}, 'Z', {"1/3,0,0", "2/3,0,0"}));
    const std::array<Vec3<float>, 2> thirds{{{1.0f / 3, 0, 0}, {2.0f / 3, 0, 0}}};

    // Special positions and the same moved by amounts on both sides of the
    // tolerances (1e-5 and 0.001 on one component, 0.0004 on the sum).
    std::vector<Vec3<float>> bases = {{0, 0, 0},          {0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.25f},
                                      {0.125f, 0.125f, 0.125f}, {1.0f / 3, 2.0f / 3, 0.25f},
                                      {0.1234f, 0.25f, 0.5678f}, {0.1234f, 0.3456f, 0.5678f}};
    const float moves[] = {0.0f, 1e-5f, 1.2e-5f, 2e-4f, 2.1e-4f, 4e-4f, 4.1e-4f, 5e-4f, 1e-3f, 1.001e-3f, -4e-4f};
    std::vector<Vec3<float>> points;
    for (const Vec3<float>& b : bases)
        for (float m : moves) {
            points.push_back({b[0] + m, b[1], b[2]});
            points.push_back({b[0] + m, b[1] - m, b[2] + m / 2});
        }
    // Outside the cell, far from it, and not a number.
    for (const Vec3<float>& v : std::vector<Vec3<float>>{{1.25f, -2.0f, 0.5f},
                                                         {-13.5f, 0.25f, 7.0f},
                                                         {3.0e6f, 0.5f, 0.25f},
                                                         {1.0e9f, -1.0e9f, 0.0f},
                                                         {NAN, 0.25f, 0.0f},
                                                         {INFINITY, 0.0f, 0.0f}})
        points.push_back(v);

    std::array<Vec3<float>, 192> orbit;
    std::array<int, 192> numbers;
    std::array<int, 48> site_ops;
    std::array<Vec3<float>, 48> site_translations;
    for (const auto& [name, g] : groups) {
        SCOPED_TRACE(name);
        if (name == "Z thirds") Lattice_Centring_From_Symbol("Z", 2, std::span<const Vec3<float>>(thirds));
        const std::string_view letter = g.Lattice_Letter;
        for (const Vec3<float>& x : points) {
            SCOPED_TRACE(show(x));
            for (const float eps : {1e-5f, 1e-3f}) {
                core::Set_Math_Epsilon(eps);
                for (const bool group_lattice : {false, true}) {
                    const Direct_Orbit want = direct_orbit(x, g, letter, group_lattice ? letter : "P");
                    int n = 0;
                    Orbit_With_Ops(x, g, n, orbit, numbers, group_lattice);
                    ASSERT_EQ(n, static_cast<int>(want.points.size())) << eps << " " << group_lattice;
                    for (int j = 0; j < n; ++j) {
                        EXPECT_TRUE(same_bits(orbit[static_cast<std::size_t>(j)], want.points[static_cast<std::size_t>(j)]));
                        EXPECT_EQ(numbers[static_cast<std::size_t>(j)], want.operators[static_cast<std::size_t>(j)]);
                    }
                }
            }
            // The multiplicity is that of the translate in the cell (a lattice
            // translation changes no site's multiplicity; far from the cell the
            // images of the position itself lose their fractions).
            Vec3<float> in_cell = x;
            for (float& c : in_cell)
                if (std::isfinite(c)) c -= std::floor(c);
            core::Set_Math_Epsilon(0.001f);
            const int multiplicity = static_cast<int>(direct_orbit(in_cell, g, letter, letter).points.size()) * g.Centring_Count;
            core::Reset_Math_Epsilon();
            EXPECT_EQ(Position_Orbit(x, g), multiplicity);

            const Direct_Site want = direct_site(x, g);
            int n = 0;
            Site_Symmetry_Ops(x, g, n, site_ops, site_translations);
            ASSERT_EQ(n, static_cast<int>(std::min<std::size_t>(want.operators.size(), 48)));
            for (int j = 0; j < n; ++j) {
                EXPECT_EQ(site_ops[static_cast<std::size_t>(j)], want.operators[static_cast<std::size_t>(j)]);
                EXPECT_TRUE(same_bits(site_translations[static_cast<std::size_t>(j)],
                                      want.translations[static_cast<std::size_t>(j)]));
            }
        }
    }
    core::Reset_Math_Epsilon();
}

// ---------------------------------------------------------------------------
// cctbx's multiplicities and site symmetries (orbits_site_symmetry.txt).

struct OraclePosition {
    std::string letter;
    int multiplicity = 0;
    int site_order = 0;
    Vec3<float> x{};
    std::vector<ko::ExactOp> site_ops;
};

struct OracleGroup {
    std::string name, hall;
    Space_Group_Data group;
    std::vector<OraclePosition> positions;
};

std::vector<OracleGroup> load_site_oracle(std::string& error) {
    std::vector<OracleGroup> out;
    std::ifstream in(data_dir + "/orbits_site_symmetry.txt");
    if (!in) error = "cannot open orbits_site_symmetry.txt";
    std::string line;
    int number = 0;
    while (error.empty() && std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        const auto cols = split(line, '\t');
        const std::string where = "line " + std::to_string(number);
        if (cols[0] == "G" && cols.size() == 6) {
            OracleGroup g;
            g.name = cols[1];
            g.hall = cols[2];
            Space_Group_Data& d = g.group;
            d.Lattice_Letter = cols[3];
            for (const auto& c : split(cols[4], ';')) d.Centring_Vectors.push_back(vector_of(c));
            d.Centring_Count = static_cast<int>(d.Centring_Vectors.size());
            const auto ops = ko::parse_triplet_list(cols[5]);
            if (!ops)
                error = where + ": operators do not read";
            else
                for (const auto& e : *ops) d.Operators.push_back(op_of(e));
            d.General_Multiplicity = static_cast<int>(d.Operators.size());
            out.push_back(std::move(g));
        } else if (cols[0] == "S" && cols.size() == 6 && !out.empty()) {
            OraclePosition p;
            p.letter = cols[1];
            p.multiplicity = std::stoi(cols[2]);
            p.site_order = std::stoi(cols[3]);
            std::istringstream xyz(cols[4]);
            xyz >> p.x[0] >> p.x[1] >> p.x[2];
            const auto ops = ko::parse_triplet_list(cols[5]);
            if (!ops || !xyz)
                error = where + ": position does not read";
            else
                p.site_ops = *ops;
            out.back().positions.push_back(std::move(p));
        } else {
            error = where + ": unexpected record";
        }
    }
    return out;
}

TEST(Orbits, AgreeWithCctbxSiteSymmetry) {
    std::string error;
    const auto groups = load_site_oracle(error);
    ASSERT_EQ(error, "");
    // 61 groups and 511 positions in the file (grep -c '^G', grep -c '^S').
    ASSERT_EQ(groups.size(), 61u);
    std::size_t positions = 0;
    std::vector<std::string> failures;
    for (const OracleGroup& og : groups) {
        const Space_Group_Data& g = og.group;
        for (const OraclePosition& p : og.positions) {
            ++positions;
            const std::string id = og.name + " " + p.letter + " " + show(p.x);
            auto fail = [&](const std::string& what) { failures.push_back(id + ": " + what); };

            const int m = Position_Orbit(p.x, g);
            if (m != p.multiplicity)
                fail("Position_Orbit " + std::to_string(m) + " not " +
                     std::to_string(p.multiplicity));
            const float ratio = Site_Multiplicity_Ratio(p.x, g);
            if (std::fabs(ratio - static_cast<float>(p.multiplicity) /
                                      static_cast<float>(g.General_Multiplicity)) > 1e-6f)
                fail("Site_Multiplicity_Ratio " + std::to_string(ratio));

            std::vector<Vec3<float>> orbit(static_cast<std::size_t>(g.General_Multiplicity));
            int n = 0;
            Orbit_With_Ops(p.x, g, n, orbit);
            if (n != p.multiplicity || Symmetry_Error())
                fail("Orbit_With_Ops length " + std::to_string(n));
            Orbit_With_Ops(p.x, g, n, orbit, {}, true);
            if (n * g.Centring_Count != p.multiplicity)
                fail("Orbit_With_Ops with the group lattice, length " + std::to_string(n));

            std::vector<int> ops(Max_Site_Symmetry_Ops);
            std::vector<Vec3<float>> tr(Max_Site_Symmetry_Ops);
            Site_Symmetry_Ops(p.x, g, n, ops, tr);
            if (n != p.site_order || Symmetry_Error()) {
                fail("Site_Symmetry_Ops count " + std::to_string(n) + " not " +
                     std::to_string(p.site_order));
                continue;
            }
            // The same site operators as cctbx's, compared exactly modulo
            // whole cells, and each one really leaves the point in place.
            std::set<ko::ExactOp> mine, theirs(p.site_ops.begin(), p.site_ops.end());
            for (int j = 0; j < n; ++j) {
                const Sym_Op& op =
                    g.Operators[static_cast<std::size_t>(ops[static_cast<std::size_t>(j)] - 1)];
                const Vec3<float> y = Apply_Sym_Op(op, p.x);
                const Vec3<float>& t = tr[static_cast<std::size_t>(j)];
                float deviation = 0;
                for (std::size_t i = 0; i < 3; ++i) deviation += std::fabs(y[i] + t[i] - p.x[i]);
                if (deviation > 0.0004f)
                    fail("operator " + std::to_string(ops[static_cast<std::size_t>(j)]) +
                         " moves the site");
                mine.insert(ko::exact(op.Rotation_Part, op.Translation_Part));
            }
            std::set<ko::ExactOp> cctbx_reduced;
            for (const auto& e : theirs) {
                ko::ExactOp r = e;
                for (auto& c : r.t) c = ((c % 24) + 24) % 24;
                cctbx_reduced.insert(r);
            }
            if (mine != cctbx_reduced) fail("site operators differ from cctbx's");
        }
    }
    EXPECT_EQ(positions, 511u);
    std::string report;
    for (const auto& f : failures) report += f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << report;
}

// ---------------------------------------------------------------------------
// The listing of special positions. Expected records are written out from the
// layout: columns 1-4 blank, 5-7 the multiplicity (I3), the letter at column
// 15, positions at columns 30, 50 and 70, 109 characters in all.

using oracle::orbit_of;

// A record of the listing built column by column.
std::string listing_record(const std::string& multiplicity, char letter,
                           const std::vector<std::string>& fields) {
    std::string r(109, ' ');
    r.replace(4, multiplicity.size(), multiplicity);  // columns 5-7
    if (letter != ' ') r[14] = letter;                // column 15
    const std::size_t starts[3] = {29, 49, 69};       // columns 30, 50, 70
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t room = i < 2 ? 20 : 40;
        r.replace(starts[i], std::min(room, fields[i].size()), fields[i].substr(0, room));
    }
    return r;
}

const std::string listing_header =
    "    Multp     Site        Representative Coordinates (centring translations excluded)";

TEST(Orbits, SpecialWyckoffListing) {
    Wyckoff_List list;
    list.Orbit_Count = 3;
    // Orbit 1 ("a") one position, orbit 2 ("b") four, orbit 3 ("c") two, the
    // second of them wider than the 20 columns it may show.
    list.Orbits[0] = orbit_of(2, {"0,0,0"});
    list.Orbits[1] = orbit_of(16, {"x,0,0", "-x,0,0", "0,x,0", "0,-x,0"});
    list.Orbits[2] = orbit_of(4, {"1/4,1/4,z", "-x+y+1/2,-x+1/3,z+1/6abcdef"});

    std::vector<std::string> records;
    Special_Wyckoff_Records(list.Orbit_Count, list.Orbits, "P 4/m m m   ", false, records);
    EXPECT_FALSE(Symmetry_Error());
    const std::vector<std::string> expected = {
        "",
        " => Special Wyckoff Positions for P 4/m m m",
        " ",
        listing_header,
        // Orbits from the last one: c, b, a.
        listing_record("  4", 'c', {"1/4,1/4,z", "-x+y+1/2,-x+1/3,z+1/6abcdef"}),
        " ",
        listing_record(" 16", 'b', {"x,0,0", "-x,0,0", "0,x,0"}),
        listing_record("   ", ' ', {"0,-x,0"}),
        " ",
        listing_record("  2", 'a', {"0,0,0"}),
        " ",
    };
    EXPECT_EQ(records, expected);
    // The second field shows 20 characters: column 50 starts the third.
    EXPECT_EQ(records[4].substr(49, 20), "-x+y+1/2,-x+1/3,z+1/");
    EXPECT_EQ(records[4].substr(69), std::string(40, ' '));
    for (std::size_t i = 4; i < records.size(); ++i)
        if (records[i] != " ") EXPECT_EQ(records[i].size(), 109u) << i;

    // Sorted by position count from the largest: b (4), c (2), a (1); the
    // letters follow the print order.
    Special_Wyckoff_Records(list.Orbit_Count, list.Orbits, "P 4/m m m", true, records);
    ASSERT_EQ(records.size(), expected.size());
    EXPECT_EQ(records[4], listing_record(" 16", 'c', {"x,0,0", "-x,0,0", "0,x,0"}));
    EXPECT_EQ(records[7], listing_record("  4", 'b', {"1/4,1/4,z", "-x+y+1/2,-x+1/3,z+1/6abcdef"}));
    EXPECT_EQ(records[9], listing_record("  2", 'a', {"0,0,0"}));

    // Equal counts: the later orbit comes first.
    Wyckoff_List ties;
    ties.Orbit_Count = 2;
    ties.Orbits[0] = orbit_of(1, {"0,0,0"});
    ties.Orbits[1] = orbit_of(1, {"1/2,1/2,1/2"});
    Special_Wyckoff_Records(ties.Orbit_Count, ties.Orbits, "P m -3 m", true, records);
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(records[4], listing_record("  1", 'b', {"1/2,1/2,1/2"}));
    EXPECT_EQ(records[6], listing_record("  1", 'a', {"0,0,0"}));
}

TEST(Orbits, SpecialWyckoffListingEdges) {
    std::vector<std::string> records{"old"};
    Wyckoff_List list;
    Special_Wyckoff_Records(0, list.Orbits, "P 1", false, records);
    EXPECT_TRUE(records.empty());
    EXPECT_FALSE(Symmetry_Error());

    // A default orbit holds NUL characters; slots past the count print blank.
    list.Orbit_Count = 1;
    list.Orbits[0].Multiplicity = 1000;  // I3 overflows to asterisks
    list.Orbits[0].Position_Count = 1;
    list.Orbits[0].Positions[0] = "x,y,1/4";  // shorter than its field
    Special_Wyckoff_Records(1, list.Orbits, "P 1", false, records);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[4], listing_record("***", 'a', {"x,y,1/4"}));

    struct Bad {
        const char* name;
        int orbit_count;
        int position_count;
    };
    const Bad bad[] = {{"negative orbit count", -1, 1},
                       {"orbit count beyond 26", 27, 1},
                       {"position count beyond 48", 1, 49},
                       {"negative position count", 1, -2}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        list.Orbits[0].Position_Count = b.position_count;
        Special_Wyckoff_Records(b.orbit_count, list.Orbits, "P 1", false, records);
        EXPECT_TRUE(records.empty());
        EXPECT_EQ(Symmetry_Error_Message(), " Wyckoff list counts out of range");
    }
    // A list shorter than its count.
    Special_Wyckoff_Records(2, std::span(list.Orbits).first(1), "P 1", false, records);
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(Symmetry_Error());
}

TEST(Orbits, SpecialWyckoffToAUnit) {
    const kestrel::symmetry::test::Scratch_Dir scratch("special_wyckoff");
    const std::string path = scratch.file("special_wyckoff.txt");
    const int unit = 83;
    ASSERT_EQ(core::unit_open(unit, path, core::Open_Status::Replace, core::Open_Action::Write), 0);
    Space_Group_Data g = p_1();
    g.Orbit_Count = 1;
    g.Orbits[0] = orbit_of(1, {"0,0,0"});
    Write_Special_Wyckoff(Wyckoff_List_Of(g), "P -1", unit);
    ASSERT_EQ(core::unit_close(unit), 0);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::vector<std::string> expected = {"",
                                               " => Special Wyckoff Positions for P -1",
                                               " ",
                                               listing_header,
                                               listing_record("  1", 'a', {"0,0,0"}),
                                               " "};
    EXPECT_EQ(lines, expected);
}

// ---------------------------------------------------------------------------
// Every setting of the table, built by Set_SpaceGroup from its Hall symbol:
// group identities that hold for any position (orbit length times site
// symmetry order equals the group order) and agreement with the Wyckoff orbits
// that the completion of the group expanded from the Wyckoff table.

TEST(OrbitsWholeTable, EverySettingOfTheTable) {
    const Vec3<float> generic{0.1372f, 0.2913f, 0.4231f};
    std::vector<std::string> failures;
    int groups = 0, orbits = 0;
    for (int r = 1; r <= spgr_table_rows; ++r) {
        const Spgr_Table_Row& row = spgr_rows[r - 1];
        const std::string hall(core::trim_right(row.hall_symbol()));
        const std::string label = "row " + std::to_string(r) + " \"" + hall + "\"";
        Space_Group_Data g;
        Set_SpaceGroup(hall, g, std::nullopt, std::nullopt, "HAL");
        if (Symmetry_Error() || g.General_Multiplicity <= 0) {
            failures.push_back(label + ": not built: " + Symmetry_Error_Message());
            continue;
        }
        ++groups;
        const int order = g.General_Multiplicity;
        std::vector<Vec3<float>> orbit(static_cast<std::size_t>(order));
        std::vector<int> site_ops(Max_Site_Symmetry_Ops);
        std::vector<Vec3<float>> site_tr(Max_Site_Symmetry_Ops);
        std::vector<std::string> texts(static_cast<std::size_t>(order));
        int n = 0;

        if (Position_Orbit(generic, g) != order)
            failures.push_back(label + ": general multiplicity");
        Orbit_With_Ops(generic, g, n, orbit);
        if (n != order) failures.push_back(label + ": general orbit length " + std::to_string(n));
        Orbit_With_Ops(generic, g, n, orbit, {}, true);
        if (n * g.Centring_Count != order)
            failures.push_back(label + ": general orbit modulo the lattice " + std::to_string(n));
        Site_Symmetry_Ops(generic, g, n, site_ops, site_tr);
        if (n != 1) failures.push_back(label + ": general site symmetry " + std::to_string(n));
        Wyckoff_Orbit_Texts(g, "x,y,z", n, texts);
        if (n * g.Centring_Count != order)
            failures.push_back(label + ": general coordinate texts " + std::to_string(n));

        for (int k = 0; k < g.Orbit_Count; ++k) {
            const Wyckoff_Orbit& w = g.Orbits[static_cast<std::size_t>(k)];
            const std::string text(core::trim_right(w.Positions[0]));
            const std::string where = label + " orbit " + std::to_string(k + 1) + " " + text;
            const auto triple = ko::parse_triplet(text);
            if (!triple) {
                failures.push_back(where + ": does not read");
                continue;
            }
            ++orbits;
            // The orbit's point at the generic parameters, in the cell.
            Vec3<float> x{};
            for (std::size_t i = 0; i < 3; ++i) {
                float s = static_cast<float>(triple->t[i]) / 24.0f;
                for (std::size_t j = 0; j < 3; ++j)
                    s += static_cast<float>(triple->r[3 * i + j]) * generic[j];
                x[i] = s - std::floor(s);
            }
            const int m = Position_Orbit(x, g);
            Site_Symmetry_Ops(x, g, n, site_ops, site_tr);
            // A special position has more than the identity in its site symmetry.
            if (n < 2) failures.push_back(where + ": not a special position");
            if (Symmetry_Error() || m * n != order)
                failures.push_back(where + ": multiplicity " + std::to_string(m) +
                                   " times site order " + std::to_string(n) + " is not " +
                                   std::to_string(order));
            if (m != w.Multiplicity)
                failures.push_back(where + ": multiplicity " + std::to_string(m) + ", orbit says " +
                                   std::to_string(w.Multiplicity));
            Orbit_With_Ops(x, g, n, orbit);
            if (n != m) failures.push_back(where + ": orbit length " + std::to_string(n));
            Wyckoff_Orbit_Texts(g, text, n, texts);
            if (n * g.Centring_Count != m || n != w.Position_Count)
                failures.push_back(where + ": " + std::to_string(n) +
                                   " coordinate texts, orbit holds " +
                                   std::to_string(w.Position_Count));
        }
    }
    EXPECT_EQ(groups, spgr_table_rows);
    // Each of the 1783 orbits of the 273-row Wyckoff table belongs to at least
    // one setting (several settings share some rows): none may go unchecked.
    EXPECT_GE(orbits, 1783);
    std::string report;
    for (const auto& f : failures) report += f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << report;
}

}  // namespace
}  // namespace kestrel::symmetry
