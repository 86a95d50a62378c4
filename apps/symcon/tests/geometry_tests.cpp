// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry menu and its own options: the current cell (entered, shown,
// adopted from a loaded structure, refused when the library refuses it), the
// zone axis of two planes and the cell in a new basis.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "geometry_options.hpp"
#include "kestrel/crystal/cell.hpp"
#include "symcon_menus.hpp"
#include "scripted_screen.hpp"

namespace kestrel::symcon {
namespace {

std::string golden(const std::string& name) {
    std::ifstream in(std::string(SYMCON_TEST_DATA) + "/geometry/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs one option on typed lines; the transcript is what it wrote.
// The number written after the first occurrence of label.
double number_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << label;
        return NAN;
    }
    return std::stod(text.substr(at + label.size(), 40));
}

crystal::Crystal_Cell cell_of(float a, float b, float c, float alpha, float beta, float gamma,
                              std::string_view frame = "C") {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({a, b, c}, {alpha, beta, gamma}, cell, frame);
    return cell;
}

const std::string continue_wait = " \n => Press <enter> to continue ...";

// ---------------------------------------------------------------------------
// The menu

TEST(GeometryMenu, ScreenIsTheTwelveEntriesAndBannersHaveTheirLengths) {
    Symcon_State state;
    const std::string menu = golden("menu.txt");
    EXPECT_EQ(Run_Option(Symcon_Geometry_Menu, state, "\n"), menu);
    // The banners of the menu, of the geometry options and of the Euler
    // option: 5, 8 and 18 leading blanks, 40, 43 and 53 characters.
    EXPECT_NE(menu.find("\n     GENERAL CRYSTALLOGRAPHY CALCULATOR \n"), std::string::npos);
    EXPECT_EQ(std::string("     GENERAL CRYSTALLOGRAPHY CALCULATOR ").size(), 40u);
    const std::string basis = Run_Option(Symcon_Basis_Change, state, "\n");
    EXPECT_NE(basis.find("\n" + std::string(8, ' ') + "GENERAL CRYSTALLOGRAPHY CALCULATOR \n"), std::string::npos);
    EXPECT_EQ(std::string(8, ' ').size() + std::string("GENERAL CRYSTALLOGRAPHY CALCULATOR ").size(), 43u);
    const std::string euler = Run_Option(Symcon_Euler_Cartesian, state, "\n");
    EXPECT_NE(euler.find("\n" + std::string(18, ' ') + "GENERAL CRYSTALLOGRAPHY CALCULATOR \n"), std::string::npos);
}

TEST(GeometryMenu, AnswersAreLeftAdjustedAndComparedExactly) {
    Symcon_State state;
    // " 8" runs the basis change (no cell: its message, the wait); "08" and
    // "13" only draw the menu again.
    const std::string out = Run_Option(Symcon_Geometry_Menu, state, "08\n13\n 8\n\n0\n");
    EXPECT_EQ(Count_Of(out, " OPTION: "), 4u);
    EXPECT_EQ(Count_Of(out, "     Basis change matrix => get new unit cell parameters\n"), 1u);
    EXPECT_EQ(Count_Of(out, std::string(No_Cell_Text)), 1u);
    // Entry 12 is the Euler frame, entry 2 the zone axis.
    EXPECT_NE(Run_Option(Symcon_Geometry_Menu, state, "12\n\n\n").find("Enter Euler angles"), std::string::npos);
    EXPECT_NE(Run_Option(Symcon_Geometry_Menu, state, "2\n\n\n").find("Zone axis common to two planes\n"),
              std::string::npos);
}

TEST(GeometryMenu, LoadedStructureGivesTheCellOnlyWhileNoneIsGiven) {
    Symcon_State state;
    state.structure.cell = cell_of(4, 5, 6, 90, 100, 90);
    EXPECT_EQ(Run_Option(Symcon_Geometry_Menu, state, "\n"), golden("menu.txt"));
    EXPECT_FALSE(state.current_cell.given);  // nothing loaded yet

    state.structure.loaded = true;
    // Shown at once through option 1, answer 2.
    const std::string shown = Run_Option(Symcon_Geometry_Menu, state, "1\n2\n\n0\n0\n");
    EXPECT_TRUE(state.current_cell.given);
    EXPECT_NE(shown.find("         a =       4.0000      b =       5.0000      c =       6.0000"), std::string::npos);
    EXPECT_FLOAT_EQ(state.current_cell.cell.Angles[1], 100.0f);

    // A cell entered replaces it; a structure loaded later leaves it.
    Run_Option(Symcon_Geometry_Menu, state, "1\n1\nA\n7 7 7 90 90 90\n\n0\n0\n");
    state.structure.cell = cell_of(9, 9, 9, 90, 90, 90);
    Run_Option(Symcon_Geometry_Menu, state, "\n");
    EXPECT_FLOAT_EQ(state.current_cell.cell.Lengths[0], 7.0f);
    EXPECT_EQ(state.current_cell.cell.Cart_Frame, 'A');
}

// ---------------------------------------------------------------------------
// Option 1: the cell

TEST(CellEntry, FrameLetterChoosesXAlongAOrZAlongC) {
    // A monoclinic cell 5 6 7 90 100 90: with x // a the first column of the
    // Cartesian matrix is (5, 0, 0); with z // c the third one is (0, 0, 7).
    struct Case {
        const char* typed;
        char frame;
    };
    for (const Case c : {Case{"A", 'A'}, Case{"a", 'A'}, Case{"C", 'C'}, Case{"c", 'C'}, Case{"x", 'C'},
                         Case{"", 'C'}, Case{"AB", 'A'}}) {
        Symcon_State state;
        Run_Option(Symcon_Cell_Entry, state, std::string("1\n") + c.typed + "\n5 6 7 90 100 90\n\n0\n");
        ASSERT_TRUE(state.current_cell.given) << c.typed;
        const auto& m = state.current_cell.cell.Cr_Orth_cel;
        EXPECT_EQ(state.current_cell.cell.Cart_Frame, c.frame) << c.typed;
        if (c.frame == 'A') {
            EXPECT_NEAR(m(0, 0), 5.0f, 1e-5f);
            EXPECT_NEAR(m(1, 0), 0.0f, 1e-5f);
            EXPECT_NEAR(m(2, 0), 0.0f, 1e-5f);
        } else {
            EXPECT_NEAR(m(0, 2), 0.0f, 1e-5f);
            EXPECT_NEAR(m(1, 2), 0.0f, 1e-5f);
            EXPECT_NEAR(m(2, 2), 7.0f, 1e-5f);
        }
    }
}

TEST(CellEntry, UnreadableOrRefusedNumbersKeepTheCell) {
    Symcon_State state;
    state.current_cell.cell = cell_of(3, 4, 5, 90, 90, 90);
    state.current_cell.given = true;
    struct Case {
        const char* line;
        const char* message;
    };
    // Three numbers, a word, an empty item; then numbers that are read but
    // give no cell: a length that is not positive, angles that span no
    // volume (120 + 120 + 120 = 360 degrees), a length too large to be a
    // real number.
    for (const Case c : {Case{"5 5 5", " -> Error in the unit cell parameters ... retry!"},
                         Case{"5 5 5 90 x 90", " -> Error in the unit cell parameters ... retry!"},
                         Case{"5,,5 90 90 90", " -> Error in the unit cell parameters ... retry!"},
                         Case{"-5 5 5 90 90 90", " Bad cell parameters"},
                         Case{"5 5 5 120 120 120", " Bad cell parameters"},
                         Case{"5 5 5 0 0 180", " Bad cell parameters"},
                         // An angle of 180 or more, or below 0, is no cell angle.
                         Case{"4 4 5 90 90 190", " Bad cell parameters"},
                         Case{"4 4 5 90 90 -30", " Bad cell parameters"},
                         Case{"4 4 5 90 90 nan", " -> Error in the unit cell parameters ... retry!"},
                         Case{"1e39 5 5 90 90 90", " -> Error in the unit cell parameters ... retry!"}}) {
        const std::string out = Run_Option(Symcon_Cell_Entry, state, std::string("1\nA\n") + c.line + "\n\n0\n");
        EXPECT_NE(out.find(std::string(c.message) + "\n" + continue_wait), std::string::npos) << c.line;
        EXPECT_EQ(out.find("Metric information"), std::string::npos) << c.line;
        EXPECT_EQ(Count_Of(out, " OPTION: "), 2u) << c.line;  // the submenu again after the wait
        EXPECT_FLOAT_EQ(state.current_cell.cell.Lengths[2], 5.0f) << c.line;
        EXPECT_EQ(state.current_cell.cell.Cart_Frame, 'C') << c.line;
    }
}

TEST(CellEntry, RightAnglesForZerosEmptyLineLeavesShowBeforeAnyCell) {
    Symcon_State state;
    const std::string none = Run_Option(Symcon_Cell_Entry, state, "2\n\n0\n");
    EXPECT_NE(none.find(" -> You have to provide first the cell parameters!\n  \n" + continue_wait),
              std::string::npos);

    // An empty cell line leaves the option at once: no wait after it.
    const std::string left = Run_Option(Symcon_Cell_Entry, state, "1\nC\n   \n");
    const std::string prompt = " => Enter a,b,c,alpha,beta,gamma: ";
    EXPECT_EQ(left.substr(left.size() - prompt.size()), prompt);
    EXPECT_FALSE(state.current_cell.given);

    // 5 6 7 0 0 0: a 5 x 6 x 7 cell with right angles (an angle below 1e-5
    // counts as 90), volume 210; commas separate as blanks do. Only the first
    // character of the submenu answer counts.
    const std::string out = Run_Option(Symcon_Cell_Entry, state, "1x\nC\n5,6 7 0 0 0\n\n0\n");
    ASSERT_TRUE(state.current_cell.given);
    EXPECT_EQ(state.current_cell.cell.Angles, (core::Vec3<float>{90, 90, 90}));
    EXPECT_NEAR(state.current_cell.cell.Cell_Volume, 210.0f, 1e-3f);
    EXPECT_NE(out.find("                        Direct Cell Volume =     210.0000\n"), std::string::npos);
    EXPECT_NE(out.find(" =>  Cartesian frame: z // c; y is in the bc-plane; x is y ^ z"), std::string::npos);
    // The replacement is said, angle by angle, before the cell is shown.
    EXPECT_NE(out.find(" => alpha given as 0: taken as 90 degrees\n => beta given as 0: taken as 90 degrees\n"
                       " => gamma given as 0: taken as 90 degrees\n"),
              std::string::npos)
        << out;
    const std::string one = Run_Option(Symcon_Cell_Entry, state, "1\nC\n5 6 7 90 0 120\n\n0\n");
    EXPECT_EQ(Count_Of(one, "taken as 90 degrees"), 1u);
    EXPECT_NE(one.find(" => beta given as 0: taken as 90 degrees\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Option 2: the zone axis

TEST(ZoneAxis, TranscriptOfTwoPlanesAndAnUnreadableLine) {
    Symcon_State state;  // needs no cell
    EXPECT_EQ(Run_Option(Symcon_Zone_Axis_Two_Planes, state, "2 0 0\n0,2,0\n\n1 0\n\n\n"), golden("zone_axis.txt"));
}

TEST(ZoneAxis, CrossProductNotReduced) {
    struct Case {
        const char* planes;
        const char* line;
    };
    // [u v w] = [k1 l2 - l1 k2, l1 h2 - h1 l2, h1 k2 - k1 h2]:
    // (1 2 3) x (4 5 6) = (12 - 15, 12 - 6, 5 - 8) = (-3, 6, -3), not reduced.
    for (const Case c : {Case{"1 0 0\n0 1 0\n", "         1   0   0         0   1   0         0   0   1"},
                         Case{"1 1 0\n2 2 0\n", "         1   1   0         2   2   0         0   0   0"},
                         Case{"1 2 3\n4 5 6\n", "         1   2   3         4   5   6        -3   6  -3"}}) {
        Symcon_State state;
        const std::string out = Run_Option(Symcon_Zone_Axis_Two_Planes, state, std::string(c.planes) + "\n\n");
        EXPECT_NE(out.find(std::string("\n") + c.line + "\n  \n"), std::string::npos) << c.planes;
    }
}

TEST(ZoneAxis, IndicesThatAreNoIntegersOrTooLargeAskBothPlanesAgain) {
    for (const char* bad : {"1.5 0 0", "1 x 0", "40000 0 0", "2147483648 0 0"}) {
        Symcon_State state;
        const std::string out = Run_Option(Symcon_Zone_Axis_Two_Planes, state, std::string("1 0 0\n") + bad + "\n\n\n");
        EXPECT_NE(out.find(" -> Error in the indices ... retry!\n"), std::string::npos) << bad;
        EXPECT_EQ(out.find("[Zone Axis]"), std::string::npos) << bad;
        EXPECT_EQ(Count_Of(out, "of the  first plane"), 2u) << bad;
    }
}

// ---------------------------------------------------------------------------
// Option 8: the basis change

TEST(BasisChange, MatrixRowsAndNewCellKeepTheCurrentOne) {
    Symcon_State state;
    // Monoclinic a = 4, b = 5, c = 6, beta = 110; frame x // a.
    state.current_cell.cell = cell_of(4, 5, 6, 90, 110, 90, "A");
    state.current_cell.given = true;
    const crystal::Crystal_Cell before = state.current_cell.cell;
    for (const char* typed : {"2a+b,c,-b", "  2A+B,C,-B"}) {
        const std::string out = Run_Option(Symcon_Basis_Change, state, std::string(typed) + "\n\n\n");
        EXPECT_NE(out.find(" => Matrix corresponding to trasformation: 2a+b,c,-b\n"
                           "           2.00000  1.00000  0.00000\n"
                           "           0.00000  0.00000  1.00000\n"
                           "           0.00000 -1.00000  0.00000\n"
                           "\n ============================\n => New metric information <=\n"
                           " ============================\n\n        Metric information:"),
                  std::string::npos)
            << typed;
        // |2a + b|^2 = 4 a^2 + b^2 (a . b = 0) = 64 + 25 = 89; the new cell is
        // built in the frame z // c whatever the frame of the current one.
        EXPECT_NE(out.find(" =>  Cartesian frame: z // c"), std::string::npos);
        EXPECT_NEAR(number_after(out, "         a ="), std::sqrt(89.0), 2e-4);
        // |b'| = |c| = 6, |c'| = |b| = 5, V' = |det M| V = 2 . 4 . 5 . 6 sin 110.
        EXPECT_NE(out.find("      b =       6.0000      c =       5.0000\n"), std::string::npos);
        EXPECT_NEAR(number_after(out, "Direct Cell Volume ="), 240.0 * std::sin(110.0 * M_PI / 180.0), 2e-3);
    }
    EXPECT_EQ(state.current_cell.cell.GD, before.GD);
    EXPECT_EQ(state.current_cell.cell.Cart_Frame, 'A');
}

TEST(BasisChange, SingularOrUnreadableTransformationsGiveNoCell) {
    Symcon_State state;
    state.current_cell.cell = cell_of(5, 5, 5, 90, 90, 90);
    state.current_cell.given = true;
    struct Case {
        const char* typed;
        const char* message;
    };
    const char* singular = " => The transformation matrix is singular: no new cell can be obtained";
    // A missing part leaves its row zero, and a+b+c repeats the sum of the
    // first two rows: neither spans a volume. A letter written twice in one
    // part is the parser's error; a letter other than a, b, c (which the
    // parser would drop as a constant) is refused the same way.
    for (const Case c : {Case{"x,y,z", " =>  The provided symbol is illegal: x,y,z"},
                         Case{"a+x,b,c", " =>  The provided symbol is illegal: a+x,b,c"},
                         Case{"a,b", singular}, Case{"a,b,a+b", singular},
                         Case{"a+b,b+c,a+2b+c", singular}, Case{"a/3,b/3,a/3+b/3", singular},
                         Case{"a+a,b,c", " =>  The provided symbol is illegal: a+a"}}) {
        const std::string out = Run_Option(Symcon_Basis_Change, state, std::string(c.typed) + "\n\n\n");
        EXPECT_NE(out.find(std::string(c.message) + "\n" + continue_wait), std::string::npos) << c.typed;
        EXPECT_EQ(out.find("New metric information"), std::string::npos) << c.typed;
        EXPECT_EQ(Count_Of(out, " => Enter the transformation (<cr> for exit), e.g. 2a+b,c,-b: "), 2u) << c.typed;
    }
    // A small but regular matrix is no singular one: a/3, b/3, c/3.
    const std::string small = Run_Option(Symcon_Basis_Change, state, "a/3,b/3,c/3\n\n\n");
    EXPECT_NE(small.find("New metric information"), std::string::npos);
}

TEST(BasisChange, SingularTestIsRelativeToTheRows) {
    struct Case {
        core::Mat3<float> m;
        bool singular;
    };
    const float t = 1.0f / 3.0f;
    for (const Case& c : {Case{core::Mat3<float>::identity(), false},
                          Case{core::Mat3<float>::from_rows({{t, 0, 0}, {0, t, 0}, {0, 0, t}}), false},
                          Case{core::Mat3<float>::from_rows({{1e-3f, 0, 0}, {0, 1e-3f, 0}, {0, 0, 1e-3f}}), false},
                          Case{core::Mat3<float>::from_rows({{t, t, 0}, {0, t, t}, {t, 2 * t, t}}), true},
                          Case{core::Mat3<float>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}), true},
                          Case{core::Mat3<float>::from_rows({{NAN, 0, 0}, {0, 1, 0}, {0, 0, 1}}), true}})
        EXPECT_EQ(Singular_Transformation(c.m), c.singular);
}

TEST(GeometryEndOfInput, EveryPromptEndsTheProgramWithStatusOne) {
    // Typed lines that stop at each prompt of the menu's own options.
    for (const char* typed : {"5\n", "5\n1\n", "5\n1\n1\n", "5\n1\n1\nA\n", "5\n1\n1\nA\n5 5 5 90 90 90\n",
                              "5\n2\n", "5\n2\n1 0 0\n", "5\n2\n1 0 0\n0 1 0\n", "5\n1\n1\nA\n5 5 5\n"}) {
        EXPECT_TRUE(Stops_At_End_Of_Input(typed));
    }
}

}  // namespace
}  // namespace kestrel::symcon
