// SPDX-License-Identifier: GPL-3.0-or-later
// The direction options of the geometry menu: the angle between two
// directions (direct, reciprocal, one of each) and the unit vectors of one
// direction, against angles worked out by hand in cubic and hexagonal cells.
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

using Option = void (*)(Symcon_Screen&, Symcon_State&);

// The angle and the supplementary value of the first angle line.
std::pair<double, double> angles_of(const std::string& out) {
    // The caption is matched with its five leading blanks, so the later "180-Angle:" on the same
    // line cannot be taken for it. find stops at the first match, so when an option ran several
    // passes only the first result is read.
    const std::size_t at = out.find("     Angle:");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no angle line in\n" << out;
        // ADD_FAILURE does not end the test, so a pair must still be returned. NAN fails every
        // EXPECT_NEAR it meets, so a missing line cannot pass as an angle.
        return {NAN, NAN};
    }
    // 11 is the length of the caption, five blanks and "Angle:". What is kept runs up to, and
    // without, the line end.
    const std::string line = out.substr(at + 11, out.find('\n', at) - at - 11);
    // The angle fills the first ten characters after the caption, for example "  90.00000".
    const double angle = std::stod(line.substr(0, 10));
    // The first caption is already cut off, so this "Angle:" is the one inside "180-Angle:", and 6
    // is its length. stod skips leading blanks, which matters because the options pad this second
    // number differently.
    const double other = std::stod(line.substr(line.find("Angle:") + 6));
    return {angle, other};
}

// It ends without a newline, since the prompt waits on its own line. Whatever an option writes
// next follows directly, and the expected texts below join it that way.
const std::string wait_text = " \n => Press <enter> to continue ...";

// The title holds its own leading blanks. The underline counts only the "=" characters, not the
// blank written before them.
struct Named_Option {
    Option option;
    const char* title;
    std::size_t underline;
};

// The underline lengths cannot be worked out from the titles: the second title is four characters
// longer than the first, its underline only three (55 against 52). Each count is therefore given
// by itself.
const Named_Option all_options[] = {
    {Symcon_Angle_Two_Direct, "     Angle between two directions in direct space", 52},
    {Symcon_Angle_Two_Reciprocal, "     Angle between two directions in reciprocal space", 55},
    {Symcon_Angle_Reciprocal_Direct,
     "     Angle between two directions one in reciprocal space and the other in direct space", 91},
    {Symcon_Direct_To_Reciprocal, "     Direction in direct space => unitary direction in reciprocal space", 75},
    {Symcon_Reciprocal_To_Direct, "     Direction in reciprocal space => unitary direction in direct space", 75},
};

TEST(Directions, WithoutACellEveryOptionShowsItsTitleAndReturns) {
    for (const Named_Option& o : all_options) {
        // A fresh state for each option holds no cell, which is the case under test.
        Symcon_State state;
        // The whole output is compared, so an extra prompt or a missing blank line fails as well
        // as a wrong title.
        const std::string expected = std::string(" \n        GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n") + o.title + "\n " +
                                     std::string(o.underline, '=') + "\n \n \n" + std::string(No_Cell_Text) + "\n" +
                                     wait_text;
        // One line typed: the wait's; nothing else is asked.
        EXPECT_EQ(Run_Option(o.option, state, "\n"), expected) << o.title;
    }
}

TEST(Directions, ReciprocalToDirectTranscriptInACubicCell) {
    Symcon_State state = State_With_Cell({5, 5, 5}, {90, 90, 90}, "A");
    // Binary mode keeps the line ends as stored, because the comparison is byte for byte. A file
    // that cannot be opened leaves the expected text empty, and the test then fails.
    std::ifstream in(std::string(SYMCON_TEST_DATA) + "/geometry/reciprocal_to_direct.txt", std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    // The typed lines are a direction, the wait, a null direction, its wait, and the empty answer
    // that leaves the option.
    EXPECT_EQ(Run_Option(Symcon_Reciprocal_To_Direct, state, "1 0 0\n\n0 0 0\n\n\n"), golden.str());
}

TEST(Directions, DirectToReciprocalInACubicCell) {
    // [1 0 0] of length 5: unit vector (0.2 0 0) on the direct basis,
    // (1 0 0) Cartesian; GD.(1 0 0) = (25 0 0) has the Cartesian length
    // 25 |a*| = 5, so (5 0 0) on the reciprocal basis.
    Symcon_State state = State_With_Cell({5, 5, 5}, {90, 90, 90}, "A");
    const std::string out = Run_Option(Symcon_Direct_To_Reciprocal, state, "1 0 0\n\n\n");
    EXPECT_NE(out.find("                        [uvw] : [   1.0000   0.0000   0.0000]  -> Unit vector: [   0.2000   "
                       "0.0000   0.0000]\n"
                       "   Cartesian Unit vector[uvw]c: [   1.0000   0.0000   0.0000]\n"
                       "  Reciprocal Unit vector[hkl]*: [   5.0000   0.0000   0.0000]*\n\n"),
              std::string::npos)
        << out;
}

TEST(Directions, AnglesInAHexagonalCell) {
    // a = b = 3, c = 5, gamma = 120. By hand: a.b = 9 cos 120 = -4.5, so
    // [100]^[010] = 120 and [100]^[110] = acos(4.5 / (3 . 3)) = 60, and
    // (a+b).(a-b) = 0; a* and b* make 180 - 120 = 60 degrees; a*.a = 1 with
    // |a*| = 1 / (a sin 120), so cos(a*, a) = sin 120 and the angle is 30;
    // a*.b = 0 and c*.c = 1 = |c*| |c|.
    struct Case {
        Option option;
        const char* first;
        const char* second;
        double angle;
    };
    // An angle depends on the cell alone, not on how the Cartesian axes are laid on it, so both
    // frames must give the same values.
    for (const char* frame : {"A", "C"}) {
        Symcon_State state = State_With_Cell({3, 3, 5}, {90, 90, 120}, frame);
        // Lengths must cancel: [0 0 2] and [0 0 -1] are 180 degrees apart although one is twice
        // the other. The 0 and 180 cases sit at the ends of the range of acos, where a cosine
        // rounded just past 1 would give NaN. In the last case (a*+b*).(a-b) = 1 - 1 = 0 in any
        // cell.
        for (const Case& c : {Case{Symcon_Angle_Two_Direct, "1 0 0", "0 1 0", 120},
                              Case{Symcon_Angle_Two_Direct, "1 0 0", "1 1 0", 60},
                              Case{Symcon_Angle_Two_Direct, "1 1 0", "1 -1 0", 90},
                              Case{Symcon_Angle_Two_Direct, "0 0 2", "0 0 -1", 180},
                              Case{Symcon_Angle_Two_Reciprocal, "1 0 0", "0 1 0", 60},
                              Case{Symcon_Angle_Two_Reciprocal, "1 1 0", "2 2 0", 0},
                              Case{Symcon_Angle_Reciprocal_Direct, "1 0 0", "1 0 0", 30},
                              Case{Symcon_Angle_Reciprocal_Direct, "1 0 0", "0 1 0", 90},
                              Case{Symcon_Angle_Reciprocal_Direct, "0 0 1", "0 0 3", 0},
                              Case{Symcon_Angle_Reciprocal_Direct, "1 1 0", "1 -1 0", 90}}) {
            // After the two directions, one empty line answers the wait and the next leaves the
            // option.
            const auto [angle, other] =
                angles_of(Run_Option(c.option, state, std::string(c.first) + "\n" + c.second + "\n\n\n"));
            // The angle is printed with five decimals, so 2e-5 allows two units in the last place.
            EXPECT_NEAR(angle, c.angle, 2e-5) << frame << " " << c.first << " / " << c.second;
            EXPECT_NEAR(other, 180 - c.angle, 2e-5) << frame << " " << c.first << " / " << c.second;
        }
    }
}

TEST(Directions, ResultLinesOfTheAngleOptions) {
    // Cubic a = 5: [hkl]* = (1 1 0) is 0.2 (1 1 0) Cartesian and GR.(1 1 0) =
    // 0.04 (1 1 0); [uvw] = (1 1 0) is GD.(1 1 0) = 25 (1 1 0) on the
    // reciprocal basis and 5 (1 1 0) Cartesian. Parallel: 0 and 180 exactly.
    Symcon_State state = State_With_Cell({5, 5, 5}, {90, 90, 90}, "A");
    // The wait text is joined to the result block, so this also checks that nothing is written
    // between them.
    EXPECT_NE(Run_Option(Symcon_Angle_Reciprocal_Direct, state, "1 1 0\n1 1 0\n\n\n")
                  .find("             Reciprocal space[A*]      Cartesian components[e]     Direct Components[A]\n"
                        "  h- First:  1.0000  1.0000  0.0000    0.2000  0.2000  0.0000    0.0400  0.0400  0.0000  \n"
                        "  u-Second: 25.0000 25.0000  0.0000    5.0000  5.0000  0.0000    1.0000  1.0000  0.0000  \n"
                        "     Angle:   0.00000 degrees  or 180-Angle: 180.00000\n\n" +
                        wait_text),
              std::string::npos);
    // Here |a*| = 1/5 = 0.2 and the metric term is 1/25 = 0.04. The supplementary value takes
    // twelve characters in this option, against ten in the other two.
    EXPECT_NE(Run_Option(Symcon_Angle_Two_Reciprocal, state, "1 0 0\n0 1 0\n\n\n")
                  .find("     First:  1.0000  0.0000  0.0000    0.2000  0.0000  0.0000    0.0400  0.0000  0.0000  \n"
                        "    Second:  0.0000  1.0000  0.0000    0.0000  0.2000  0.0000    0.0000  0.0400  0.0000  \n"
                        "     Angle:  90.00000 degrees  or  180-Angle:   90.00000\n"),
              std::string::npos);
    // The last column has three decimals and no trailing blanks here, while the other two options
    // write four decimals and two blanks.
    EXPECT_NE(Run_Option(Symcon_Angle_Two_Direct, state, "1 0 0\n0 1 0\n\n\n")
                  .find("               Direct space[A]         Cartesian components[e]    Reciprocal Components[A*]\n"
                        "     First:  1.0000  0.0000  0.0000    5.0000  0.0000  0.0000     25.000    0.000    0.000\n"
                        "    Second:  0.0000  1.0000  0.0000    0.0000  5.0000  0.0000      0.000   25.000    0.000\n"
                        "     Angle:  90.00000 degrees  or  180-Angle:  90.00000\n"),
              std::string::npos);
}

TEST(Directions, NullDirectionsAndUnreadableLinesStartANewPass) {
    Symcon_State state = State_With_Cell({5, 5, 5}, {90, 90, 90}, "C");
    struct Case {
        Option option;
        const char* typed;
        const char* message;
    };
    const char* one_null = " -> One of the directions is [0 0 0] ... retry!";
    const char* error = " -> Error in the indices ... retry!";
    // The null message comes only after both directions; 1e-6 a is 5e-6 A
    // long and 1e-5 a* is 2e-6 / A long, both below 1e-5.
    for (const Case& c : {Case{Symcon_Angle_Two_Direct, "0 0 0\n1 0 0\n", one_null},
                          Case{Symcon_Angle_Two_Direct, "1 0 0\n0.000001 0 0\n", one_null},
                          Case{Symcon_Angle_Two_Reciprocal, "0.00001 0 0\n1 0 0\n", one_null},
                          Case{Symcon_Angle_Reciprocal_Direct, "1 0 0\n0,0,0\n", one_null},
                          Case{Symcon_Direct_To_Reciprocal, "0.000001 0 0\n", " -> The directions is [0 0 0] ... retry!"},
                          Case{Symcon_Angle_Two_Direct, "1 1\n", error},
                          Case{Symcon_Angle_Two_Direct, "1 a 0\n", error},
                          Case{Symcon_Angle_Two_Direct, "1 0 0\n1,,0\n", error},
                          Case{Symcon_Reciprocal_To_Direct, "nan 0 0\n", error},
                          // Read, but 5 . 1e38 A overflows the Cartesian vector.
                          Case{Symcon_Direct_To_Reciprocal, "1e38 0 0\n", error},
                          Case{Symcon_Angle_Two_Direct, "1 0 0\n3e38 3e38 0\n", error}}) {
        // Of the two added newlines the first answers the wait after the message, the second is
        // the empty answer that ends the new pass. An unreadable first line is reported at once,
        // without asking for the second direction.
        const std::string out = Run_Option(c.option, state, std::string(c.typed) + "\n\n");
        EXPECT_NE(out.find(std::string(c.message) + "\n" + wait_text + " \n        GENERAL"), std::string::npos)
            << c.typed;
        // One heading belongs to the failed pass and one to the retry; a third would mean that the
        // empty answer did not leave.
        EXPECT_EQ(Count_Of(out, "     GENERAL CRYSTALLOGRAPHY CALCULATOR \n"), 2u) << c.typed;
        EXPECT_EQ(out.find("Angle:"), std::string::npos) << c.typed;
    }
    // 3e-6 a is 1.5e-5 A long: no null direction; its unit vector is 0.2 a.
    EXPECT_NE(Run_Option(Symcon_Direct_To_Reciprocal, state, "0.000003 0 0\n\n\n").find("Unit vector: [   0.2000"),
              std::string::npos);
}

TEST(Directions, FreeFormLinesAndEmptySecondAnswer) {
    Symcon_State state = State_With_Cell({5, 5, 5}, {90, 90, 90}, "A");
    // Commas, leading blanks, a fourth number ignored.
    for (const char* typed : {"1,1,0\n", "     1 1 0 9\n"}) {
        const std::string out = Run_Option(Symcon_Angle_Two_Direct, state, std::string(typed) + "1 1 0\n\n\n");
        EXPECT_NE(out.find("     First:  1.0000  1.0000  0.0000"), std::string::npos) << typed;
        // The tolerance is far below the five printed decimals, so the text itself must read
        // 0.00000.
        EXPECT_NEAR(angles_of(out).first, 0.0, 1e-9) << typed;
    }
    // An empty second answer returns without a result or a wait.
    const std::string out = Run_Option(Symcon_Angle_Reciprocal_Direct, state, "1 0 0\n  \n");
    EXPECT_EQ(out.find("Angle:"), std::string::npos);
    EXPECT_EQ(out.find("Press <enter>"), std::string::npos);
    const std::string tail = " => Enter the [uvw]  indices of the   direct   direction (<cr> for exit): ";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST(Directions, ReadingNumbersFromOneLine) {
    struct Case {
        const char* line;
        bool ok;
        core::Vec3<float> v;
    };
    // A D exponent is read like an E, so 1d0 is 1. 1e39 is above the largest float (about 3.4e38)
    // and is refused here, while the 1e38 used above is read and overflows only later.
    for (const Case& c : {Case{"1 1 0", true, {1, 1, 0}}, Case{"1,1,0", true, {1, 1, 0}},
                          Case{"   1 1 0 9", true, {1, 1, 0}}, Case{"-0.5 2e1 1d0", true, {-0.5f, 20, 1}},
                          Case{"1 1", false, {}}, Case{"1 a 0", false, {}}, Case{"", false, {}},
                          Case{"1,,0", false, {}}, Case{"1 /", false, {}}, Case{"inf 1 0", false, {}},
                          Case{"1e39 0 0", false, {}}}) {
        core::Vec3<float> v{};
        EXPECT_EQ(Read_Line_Reals(c.line, v), c.ok) << c.line;
        // After a refused line the content of v is not checked, so callers should not rely on it.
        if (c.ok) {
            // Exact equality is right here, because -0.5, 20 and the other expected values are
            // exact in a float.
            EXPECT_EQ(v, c.v) << c.line;
        }
    }
}

TEST(Directions, ACellEnteredThroughTheMenuTakesEffectAtOnce) {
    // The angle of [100] and [010] in the cell 5 5 5 90 90 60, entered in the
    // same menu session: 60 degrees.
    Symcon_State state;
    // The first 3 runs the option without a cell and the empty line answers its wait. Then 1, 1, A
    // and the six parameters enter the cell, and 0 comes back to the geometry menu. The second 3
    // takes the two directions, the wait and the empty answer, and the last 0 leaves.
    const std::string out = Run_Option(Symcon_Geometry_Menu, state, "3\n\n1\n1\nA\n5 5 5 90 90 60\n\n0\n3\n1 0 0\n0 1 0\n\n\n0\n");
    // Exactly one: the option chosen before the cell was entered complains, the one chosen after
    // it does not.
    EXPECT_EQ(Count_Of(out, std::string(No_Cell_Text)), 1u);
    EXPECT_NEAR(angles_of(out).first, 60.0, 2e-5);
}

TEST(Directions, EndOfInputAtEachPrompt) {
    // These scripts start one menu higher, where 5 opens the geometry menu. The input ends at the
    // first direction, at the second, after the one direction given to option 7, and, with no cell
    // entered, at the wait after the no-cell message.
    for (const char* typed : {"5\n1\n1\nA\n5 5 5 90 90 90\n\n0\n3\n", "5\n1\n1\nA\n5 5 5 90 90 90\n\n0\n3\n1 0 0\n",
                              "5\n1\n1\nA\n5 5 5 90 90 90\n\n0\n7\n1 0 0\n", "5\n3\n"}) {
        EXPECT_TRUE(Stops_At_End_Of_Input(typed));
    }
}

}  // namespace
}  // namespace kestrel::symcon
