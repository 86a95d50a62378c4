// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's state: reciprocal constants against the cell metric, the
// transition factor, coordinates to phases and the unit fold.
#include <cmath>

#include "engine_fixture.hpp"

namespace kestrel::stackfit::testing {
namespace {

using Model_Tests = Engine_Test;

// 1/d^2 = h^2 a0 + k^2 b0 + l^2 c0 + h k d0 must equal the metric of the cell
// a, b, c, 90, 90, gamma: for a monoclinic-c cell (unique axis c)
// 1/d^2 = (h^2/a^2 + k^2/b^2 - 2 h k cos(gamma)/(a b)) / sin^2(gamma) + l^2/c^2
// (International Tables A, the reciprocal metric), here written out again.
TEST_F(Model_Tests, ReciprocalConstantsGiveTheCellMetric) {
    struct Case { double a, b, c, gamma; };
    // At gamma = 90 the cross term vanishes, while 75 and 100 give cosines of opposite sign, so a
    // wrong sign in d0 cannot pass unnoticed.
    const Case cases[] = {{1, 1, 2, 90}, {2.46, 2.46, 6.7, 120}, {5.1, 8.9, 7.2, 100}, {3.0, 4.0, 5.0, 75}};
    for (const Case& cs : cases) {
        set_cell(cs.a, cs.b, cs.c, cs.gamma);
        const Stack_Model& m = model();
        const double g = cs.gamma * std::numbers::pi / 180.0;
        const double s2 = std::sin(g) * std::sin(g);
        for (int h = -3; h <= 3; ++h)
            for (int k = -3; k <= 3; ++k)
                for (double l : {0.0, 0.5, 2.25}) {
                    const double want = (h * h / (cs.a * cs.a) + k * k / (cs.b * cs.b) -
                                         2.0 * h * k * std::cos(g) / (cs.a * cs.b)) / s2 +
                                        l * l / (cs.c * cs.c);
                    const double got = h * h * m.a0 + k * k * m.b0 + l * l * m.c0 + h * k * m.d0;
                    // The added 1 makes the tolerance absolute near the origin, where want is 0,
                    // and relative for large values.
                    EXPECT_NEAR(got, want, 1e-14 * (1 + want)) << cs.a << " " << cs.gamma << " " << h << k << l;
                }
        EXPECT_NEAR(m.root_ab, std::sqrt(m.a0 * m.b0), 1e-15);
        EXPECT_NEAR(m.root_bc, std::sqrt(m.b0 * m.c0), 1e-15);
        EXPECT_NEAR(m.root_ca, std::sqrt(m.a0 * m.c0), 1e-15);
    }
    // Hexagonal: -2 cos(120) = 1, so d0 = a0 and 4 a0 b0 - d0^2 = 3 a0^2.
    set_cell(2.5, 2.5, 2.04, 120);
    // In numbers, a0 = 1 / (6.25 * 0.75) = 0.2133 and the second expression is 3 * 0.0455 =
    // 0.1365.
    EXPECT_NEAR(model().d0, model().a0, 1e-15);
    EXPECT_NEAR(4 * model().a0 * model().b0 - model().d0 * model().d0, 3 * model().a0 * model().a0, 1e-14);
}

// With three layer types the used corner is indices 0 to 2. The two planted values sit just
// outside it, one in the next row and one in the next column, and must survive the reset.
TEST_F(Model_Tests, ResetStackWorkSetsOnlyTheUsedCorner) {
    Stack_Model& m = model();
    m.num_layer_types = 3;
    m.alpha_scale[3][0] = 0.5;
    m.alpha_scale[0][3] = 0.25;
    Reset_Stack_Work();
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(m.alpha_scale[j][i], 0.999);
    EXPECT_EQ(m.alpha_scale[3][0], 0.5);
    EXPECT_EQ(m.alpha_scale[0][3], 0.25);
}

// An empty layer stands between two filled ones, so the conversion has to respect each layer's own
// atom count and still reach the third. A coordinate of 0.25 must become 1.571; multiplying it
// twice would give 9.87.
TEST_F(Model_Tests, CoordinatesToPhasesMultipliesEachAtomOnce) {
    set_layer(1, {{"C", 0.25, 0.5, 0.125}, {"O", -0.5, 1.0, 0.0}});
    set_layer(2, {});
    set_layer(3, {{"N", 0.1, 0.2, 0.3}});
    Coordinates_To_Phases();
    const Stack_Model& m = model();
    const double tp = 2 * std::numbers::pi;
    EXPECT_DOUBLE_EQ(m.atom_xyz[0][0][0], 0.25 * tp);
    EXPECT_DOUBLE_EQ(m.atom_xyz[0][1][1], 1.0 * tp);
    EXPECT_DOUBLE_EQ(m.atom_xyz[2][0][2], 0.3 * tp);
    EXPECT_EQ(m.atom_xyz[1][0][0], 0.0);
    EXPECT_TRUE(m.coordinates_in_phases);
}

TEST_F(Model_Tests, FoldUnitTable) {
    struct Case { double x, want; };
    // Values just below 1 count as 1 and fold to 0, so that rounding noise does not separate
    // equivalent positions. The pair 0.99999, which is kept, and 0.999995, which folds, brackets
    // the limit. Negative input moves up into the unit: -1.3 leaves -0.3, which becomes 0.7.
    const Case cases[] = {{2.5, 0.5}, {-0.3, 0.7}, {-1.3, 0.7}, {0.999995, 0.0}, {1.0, 0.0},
                          {-0.0, 0.0}, {0.9999, 0.9999}, {0.99999, 0.99999}, {0.0, 0.0}};
    for (const Case& c : cases) EXPECT_NEAR(Fold_Unit(c.x), c.want, 1e-12) << c.x;
}

// The sum runs over the destination j for a fixed source i, since some layer must follow each
// layer. Repeated trials cover different random draws, and the tolerance allows for rounding in
// the normalisation.
TEST_F(Model_Tests, RandomTransitionsGiveColumnsThatSumToOne) {
    Stack_Model& m = model();
    m.num_layer_types = 4;
    for (int trial = 0; trial < 50; ++trial) {
        ASSERT_TRUE(Random_Transitions());
        for (int i = 0; i < 4; ++i) {
            double sum = 0;
            for (int j = 0; j < 4; ++j) {
                EXPECT_GE(m.alpha_ij[j][i], 0.0);
                EXPECT_LE(m.alpha_ij[j][i], 1.0);
                sum += m.alpha_ij[j][i];
            }
            EXPECT_NEAR(sum, 1.0, 1e-12);
        }
    }
}

// Symbols are padded with blanks to a fixed width, so comparisons must include the padding. The
// two codes outside the list behave differently: -1 gives UNKNOWN, while 12 gives only blanks.
TEST_F(Model_Tests, PointGroupSymbolsAreTwelveCharacters) {
    EXPECT_EQ(Point_Group_Symbol(1), "-1          ");
    EXPECT_EQ(Point_Group_Symbol(10), "6/MMM       ");
    EXPECT_EQ(Point_Group_Symbol(11), "AXIAL       ");
    EXPECT_EQ(Point_Group_Symbol(-1), "UNKNOWN     ");
    EXPECT_EQ(Point_Group_Symbol(12), std::string(12, ' '));
}

// The result is the number of characters before the first blank, whatever the name suggests: "my
// file.sfc" gives 2, and a leading blank gives 0. Trailing blanks therefore do not change the
// result for a name without inner blanks.
TEST_F(Model_Tests, LastWordEnd) {
    EXPECT_EQ(Last_Word_End("data.sfc"), 8);
    EXPECT_EQ(Last_Word_End("data.sfc   "), 8);
    EXPECT_EQ(Last_Word_End("my file.sfc"), 2);
    EXPECT_EQ(Last_Word_End(" lead"), 0);
    EXPECT_EQ(Last_Word_End(""), 0);
}

}  // namespace
}  // namespace kestrel::stackfit::testing
