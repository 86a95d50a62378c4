// SPDX-License-Identifier: GPL-3.0-or-later
// The element table, the vector operations and the blanking of standard
// deviations.
#include <cmath>

#include "scene_test_support.hpp"

using namespace latticeview_test;

namespace {

// The symbols of H to Rn as gemmi names them (tools/apps/latticeview_geometry.py).
TEST(Element_Table, SymbolsAreThoseOfElementsOneToEightySix) {
    std::string expected;
    // The prefix "ELEMENTS " is nine characters long, so substr(9) leaves just the symbols. If
    // several lines carry it, the last one counts.
    for (const std::string& line : oracle_lines("geometry_oracle.txt"))
        if (line.rfind("ELEMENTS ", 0) == 0) expected = line.substr(9);
    ASSERT_FALSE(expected.empty());
    std::istringstream in(expected);
    for (const lv::Element_Row& row : lv::Element_Table()) {
        // A fresh string for each row: once the list runs out it stays empty, so a table longer
        // than the list fails here instead of matching the previous symbol again.
        std::string symbol;
        in >> symbol;
        EXPECT_EQ(row.symbol, symbol);
    }
}

// The column sums of the table as published with it: a typing slip in any
// row shows in at least one of them.
TEST(Element_Table, ColumnSumsMatchThePublishedChecksums) {
    double r = 0, g = 0, b = 0, radius = 0;
    for (const lv::Element_Row& row : lv::Element_Table()) {
        r += row.red, g += row.green, b += row.blue, radius += row.radius;
        // Each symbol must lead back to its own row, so two rows with the same symbol but
        // different radii fail here.
        EXPECT_EQ(lv::Element_Default_Radius(row.symbol), row.radius) << row.symbol;
    }
    // The tolerance absorbs the rounding of the running sums, yet is far below a slip of 0.01 in
    // one entry.
    EXPECT_NEAR(r, 42.18, 1e-9);
    EXPECT_NEAR(g, 40.46, 1e-9);
    EXPECT_NEAR(b, 44.64, 1e-9);
    EXPECT_NEAR(radius, 91.01, 1e-9);
}

// A trailing blank is ignored, a leading one is not. A symbol that isn't found gives grey and
// radius 1.0.
TEST(Element_Table, SymbolsMatchWithCapitalsOrCapitalAndSmallOnly) {
    struct Case {
        const char* symbol;
        lv::Rgba colour;
        double radius;
    };
    const lv::Rgba grey{0.5, 0.5, 0.5, 1.0};
    // For Ne and AR the expected colour equals the fallback grey, so only the radius (0.38, 0.71)
    // shows that their rows were found.
    const Case cases[] = {
        {"Rb", {0.55, 0.05, 0.59, 1.0}, 1.7},
        {"RB", {0.55, 0.05, 0.59, 1.0}, 1.7},
        {"rb", grey, 1.0},
        {"rB", grey, 1.0},
        {"H ", {0.8, 0.8, 0.8, 1.0}, 0.37},
        {"H", {0.8, 0.8, 0.8, 1.0}, 0.37},
        {"h ", grey, 1.0},
        {"C ", {0.6, 0.6, 0.6, 1.0}, 0.77},
        {"Rn", {0.35, 0.35, 0.59, 1.0}, 1.2},
        {"Fr", grey, 1.0},
        {"Xx", grey, 1.0},
        {"  ", grey, 1.0},
        {" H", grey, 1.0},
        {"Ne", grey, 0.38},
        {"AR", grey, 0.71},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lv::Element_Default_Colour(c.symbol), c.colour) << '"' << c.symbol << '"';
        EXPECT_EQ(lv::Element_Default_Radius(c.symbol), c.radius) << '"' << c.symbol << '"';
    }
}

// The result holds the length, the azimuth in the x-y plane and the elevation above it, in
// degrees. With x = y = 0 the azimuth is 0; the zero vector has elevation 90.
TEST(Vector_Operations, DirectionAnglesOfTheAxesAndTheZeroVector) {
    struct Case {
        lv::Vec3 v, angles;
    };
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 90}},
        {{1, 0, 0}, {1, 0, 0}},
        {{0, 1, 0}, {1, 90, 0}},
        {{0, 0, -2}, {2, 0, -90}},
        {{0, 0, 0}, {0, 0, 90}},
        {{-1, 0, 0}, {1, 180, 0}},
        // (1, 1, sqrt 2): length 2, azimuth 45, elevation asin(sqrt2 / 2) = 45.
        {{1, 1, std::sqrt(2.0)}, {2, 45, 45}},
    };
    for (const Case& c : cases) {
        const lv::Vec3 a = lv::Direction_Angles(c.v);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i], c.angles[i], 1e-12) << c.v[0] << c.v[1] << c.v[2];
    }
    // A vector along z whose cosine rounds past 1 stays finite.
    EXPECT_TRUE(std::isfinite(lv::Direction_Angles({1e-300, 0, 1})[2]));
}

TEST(Vector_Operations, LengthUnitVectorAndDotProduct) {
    EXPECT_DOUBLE_EQ(lv::Vector_Length({3, 4, 12}), 13.0);
    // The zero vector comes back unchanged; a division by its length would give NaN, which equals
    // nothing.
    EXPECT_EQ(lv::Unit_Vector({0, 0, 0}), (lv::Vec3{0, 0, 0}));
    const lv::Vec3 u = lv::Unit_Vector({3, 4, 12});
    EXPECT_DOUBLE_EQ(u[0], 3.0 / 13);
    EXPECT_DOUBLE_EQ(u[1], 4.0 / 13);
    EXPECT_DOUBLE_EQ(u[2], 12.0 / 13);
    // -4 + 10 + 1.5 = 7.5.
    EXPECT_DOUBLE_EQ(lv::Dot_Product3({1, 2, 3}, {-4, 5, 0.5}), 7.5);
}

// Blanks replace a group one for one, so the text keeps its length and later columns stay in
// place. A group runs from the first "(" to the first ")": in "(a(b)c)" the five characters
// "(a(b)" go, and "c)" stays because no "(" is left.
TEST(Blank_Parenthesised, BlanksEachGroupWhileBothParenthesesStandInOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"0.1234(5)  0.25 0.5", "0.1234     0.25 0.5"},
        {"5.4(1) 5.4(12) 90(2)", "5.4    5.4     90   "},
        {"no groups", "no groups"},
        {"x) (y)", "x) (y)"},  // the first ")" stands before the first "(": stop
        {"1.0(3", "1.0(3"},
        {"(a(b)c)", "     c)"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(lv::Blank_Parenthesised(in), out) << in;
}

}  // namespace
