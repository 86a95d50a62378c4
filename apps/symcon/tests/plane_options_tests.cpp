// SPDX-License-Identifier: GPL-3.0-or-later
// The screens of the plane and zone options, driven with scripted answers
// in a cell set directly: the texts, the layouts of the result lines, the
// answers that mean exit or retry, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/crystal/cell.hpp"
#include "scripted_screen.hpp"
#include "symcon_options.hpp"

namespace kestrel::symcon {
namespace {

struct Scripted_Run {
    std::istringstream in;
    std::ostringstream out;
    Symcon_Screen screen;
    Symcon_State state;
    explicit Scripted_Run(const std::string& typed) : in(typed), screen(in, out) {}
    void cell(float a, float b, float c, float al = 90, float be = 90, float ga = 90) {
        crystal::Build_Crystal_Cell({a, b, c}, {al, be, ga}, state.current_cell.cell);
        state.current_cell.given = true;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> v;
        std::istringstream s(out.str());
        for (std::string l; std::getline(s, l);) v.push_back(l);
        return v;
    }
    // A line of the transcript, or its end: a line written after a prompt
    // follows the prompt on the screen, as the typed answer is not echoed.
    bool has_line(const std::string& line) const {
        for (const std::string& l : lines())
            if (l.size() >= line.size() &&
                l.compare(l.size() - line.size(), line.size(), line) == 0)
                return true;
        return false;
    }
    int count_prefix(const std::string& prefix) const {
        int n = 0;
        for (const std::string& l : lines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }
};

using Option = void (*)(Symcon_Screen&, Symcon_State&);

const std::string Wait_Text = " \n => Press <enter> to continue ...";

TEST(PlaneOptions, EveryOptionRefusesToWorkWithoutACell) {
    struct Case {
        Option option;
        std::string banner;  // the screen before the message
    };
    const std::vector<Case> cases = {
        {Symcon_Planes_At_Zone_Axis,
         " \n                  GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n"
         "    List of planes intersecting a given one at a particular Zone Axis\n"
         "   Forming an angle with the given plane within the interval [ang1,ang2]\n"
         "    =================================================================\n \n \n"},
        {Symcon_Trapezoid_Indexing,
         " \n        GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n          Indexing edges of "
         "trapezoids\n"
         " ===============================================\n \n \n"},
        {Symcon_Polygon_Edge_Indexing,
         " \n        GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n      Zone axis: list of zone planes "
         "and angles\n"
         " =====================================================\n \n \n"},
        {Symcon_Zone_Axis_Special_Angles,
         " \n                   GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n"
         "      Zone axis: list of zone planes and angles, special angles\n"
         " ====================================================================\n \n \n"},
    };
    for (const Case& c : cases) {
        Scripted_Run r("\n");
        c.option(r.screen, r.state);
        EXPECT_EQ(r.out.str(), c.banner + " -> The unit cell must be given first !\n" + Wait_Text);
    }
    // The underlines: one blank and 47, 53 and 68 equals signs.
    EXPECT_NE(cases[1].banner.find("\n " + std::string(47, '=') + "\n"), std::string::npos);
    EXPECT_NE(cases[2].banner.find("\n " + std::string(53, '=') + "\n"), std::string::npos);
    EXPECT_NE(cases[3].banner.find("\n " + std::string(68, '=') + "\n"), std::string::npos);
}

TEST(PlaneOptions, PlanesAtZoneAxisListTheBruteForcePlanes) {
    // The cubic cell of edge 4, (1 0 0) at [0 0 1], all angles, dmin 2; the
    // expected lines are laid out from the numpy brute force's list.
    Scripted_Run r("1 0 0\n0,0,1\n0 180\n2\n\n   \n");
    r.cell(4, 4, 4);
    Symcon_Planes_At_Zone_Axis(r.screen, r.state);
    std::ifstream fixture(std::filesystem::path(SYMCON_TEST_DATA) / "planes" / "zone_cubic4.txt");
    std::string expected =
        " => Enter the (hkl) indices of the     Plane (<cr> for exit): "
        " => Enter the [uvw] indices of the Zone Axis (<cr> for exit): "
        " => Enter the angular range to consider (<cr> for exit): "
        " => Enter the minimum d-spacing of planes (<cr> for exit): \n"
        " => List of planes intersecting (  1  0  0) at the zone axis: [  0  0  1]\n";
    int count = 0;
    for (std::string line; std::getline(fixture, line);) {
        std::istringstream w(line);
        std::string key;
        int h, k, l;
        double a;
        if (!(w >> key) || key != "hit") continue;
        w >> h >> k >> l >> a;
        expected += "    #" + core::fmt_int(++count, 5) + "  (hkl):" + core::fmt_int(h, 4) +
                    core::fmt_int(k, 4) + core::fmt_int(l, 4) +
                    "  Angle:" + core::fmt_fixed(a, 9, 3) + " degrees\n";
    }
    expected += "  \n" + Wait_Text;
    ASSERT_GT(count, 10);
    const std::string out = r.out.str();
    const std::size_t first = out.find(" => Enter the (hkl)");
    const std::size_t second = out.find(" \n                  GENERAL", first);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(out.substr(first, second - first), expected);
    // The Part's own start of the list.
    EXPECT_TRUE(r.has_line("    #    1  (hkl):   0   1   0  Angle:   90.000 degrees"));
    EXPECT_TRUE(r.has_line("    #    3  (hkl):   1   3   0  Angle:  108.435 degrees"));
}

TEST(PlaneOptions, PlanesAtZoneAxisAnswersThatRetryOrFindNothing) {
    struct Case {
        std::string typed;
        std::string message;  // a line of the first pass
        int listed;           // plane lines
    };
    const std::vector<Case> cases = {
        {"1 a 0\n\n\n", " -> Error in the indices ... retry!", 0},
        {"1 0\n\n\n", " -> Error in the indices ... retry!", 0},
        {"1.5 0 0\n\n\n", " -> Error in the indices ... retry!", 0},
        {"1 0 0\n0 0 x\n\n\n", " -> Error in the indices ... retry!", 0},
        // The null zone axis is no direction.
        {"1 0 0\n0 0 0\n\n\n", " -> The zone axis [0 0 0] is not a direction ... retry!", 0},
        {"1 0 0\n0 0 1\n10\n\n\n", " -> Error in ang1-ang2 ... retry!", 0},
        {"1 0 0\n0 0 1\n0 180\nabc\n\n\n", " -> Error in dmin ... retry!", 0},
        // A d_min of 0.001 in a cell of edge 4 gives 4e3 x 8e3 x 8e3 triplets.
        {"1 0 0\n0 0 1\n0 180\n0.001\n\n\n",
         " -> Too many planes to search (more than 100000000 index triplets): increase dmin ... "
         "retry!",
         0},
        // Not in the zone; no search at all; the interval inclusive at both ends.
        {"1 0 0\n1 0 0\n0 180\n2\n\n\n",
         " => List of planes intersecting (  1  0  0) at the zone axis: [  1  0  0]", 0},
        {"1 0 0\n0 0 1\n0 180\n0\n\n\n",
         " => List of planes intersecting (  1  0  0) at the zone axis: [  0  0  1]", 0},
        {"1 0 0\n0 0 1\n90 135\n2\n\n\n", "    #    6  (hkl):   1  -1   0  Angle:  135.000 degrees",
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Scripted_Run r(c.typed);
        r.cell(4, 4, 4);
        Symcon_Planes_At_Zone_Axis(r.screen, r.state);
        EXPECT_TRUE(r.has_line(c.message));
        EXPECT_EQ(r.count_prefix("    #"), c.listed);
    }
    // The end of the input at a prompt ends the option.
    Scripted_Run e("1 0 0\n0 0 1\n");
    e.cell(4, 4, 4);
    EXPECT_THROW(Symcon_Planes_At_Zone_Axis(e.screen, e.state), Symcon_Input_Ended);
}

TEST(PlaneOptions, TrapezoidOfTheCubicFaceIsIndexedExactly) {
    // Tolerances of 0.2 and of a word both work as 1 degree.
    for (const std::string tol : {"1", "0.2", "abc"}) {
        Scripted_Run r("0 0 1\n90\n45\n\n135\n6\n" + tol + "\n\n\n");
        r.cell(4, 4, 4);
        Symcon_Trapezoid_Indexing(r.screen, r.state);
        EXPECT_NE(
            r.out.str().find(
                " => Enter the angle between edge:  1 and edge  2:  => Enter the angle between "
                "edge:  2 and edge  3:  => Enter the angle between edge:  3 and edge  4: "),
            std::string::npos);
        EXPECT_TRUE(r.has_line("    Basis vector-a1: [   1   0   0 ]"));
        EXPECT_TRUE(r.has_line("    Basis vector-a2: [   0   1   0 ]"));
        // The list in order: -1-10, -100, -110, 0-10, 010, 1-10, 100, 110.
        // The first solution: [-1-10] _|_ [-110]; [-1-10] at 45 to [-100];
        // [-100] at 135 to [110]; [-110] _|_ [110].
        EXPECT_TRUE(
            r.has_line("   Sol#     1     -1 -1  0 ---  -1  1  0    90.000   R-factor(%)=  0.000"));
        EXPECT_TRUE(r.has_line("                  -1 -1  0 ---  -1  0  0    45.000"));
        EXPECT_TRUE(r.has_line("                  -1  0  0 ---   1  1  0   135.000"));
        EXPECT_TRUE(r.has_line("                  -1  1  0 ---   1  1  0    90.000"));
        EXPECT_TRUE(
            r.has_line(" -> The best solution is that of number:   1 of R-Factor(%)=  0.000"));
        // 29 solutions in all (numpy brute force), the 28 after the first
        // with the same R.
        EXPECT_TRUE(r.has_line("    and 28 additional equivalent solutions"));
        EXPECT_TRUE(
            r.has_line("           u  v  w  ---  u  v  w   Angle(Obs)  Angle(Cal)    Obs-Cal"));
        EXPECT_TRUE(
            r.has_line("         -1 -1  0 ---  -1  1  0      90.000      90.000       0.000"));
        EXPECT_TRUE(
            r.has_line("         -1  1  0 ---   1  1  0      90.000      90.000       0.000"));
        EXPECT_EQ(r.count_prefix("   Sol#"), 1);
    }
}

TEST(PlaneOptions, TrapezoidAnswersThatRetryOrFindNothing) {
    struct Case {
        std::string typed;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"0 0\n\n\n", " -> Error in the indices ... retry!"},
        {"0 0 1\n90\n45\n135\nfar\n\n\n", " -> Error in n_max ... retry!"},
        // The face's second vector is longer than n_max: no basis.
        {"0 0 1\n90\n45\n135\n3\n1\n\n\n",
         " => Problem in getting the basis in the direct plane perpendicular to [  0  0  1]*"},
        {"0 0 0\n90\n45\n135\n6\n1\n\n\n",
         " => Problem in getting the basis in the direct plane perpendicular to [  0  0  0]*"},
        // An isosceles trapezoid: its 135-degree pairs all enter the table as
        // the second angle, none as the third.
        {"0 0 1\n45.4\n134.7\n135.2\n9\n2\n\n\n", " => NO solution! ... increase tolerance?"},
        // Edges up to 100 angstroms with a tolerance of 10 degrees: some
        // 1200 vectors whose pairs of the first and third angles give far
        // more than 1e8 combinations.
        {"0 0 1\n90\n45\n135\n100\n10\n\n\n",
         " => Too many pairs of edges to combine ... give a smaller n_max or tolerance!"},
        // A face of edges up to 400 angstroms in a cell of 4: too many vectors.
        {"0 0 1\n90\n45\n135\n400\n1\n\n\n",
         " => Too many lattice vectors in the plane within n_max ... give a smaller n_max!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Scripted_Run r(c.typed);
        r.cell(4, 4, 4);
        Symcon_Trapezoid_Indexing(r.screen, r.state);
        EXPECT_TRUE(r.has_line(c.message));
        EXPECT_EQ(r.count_prefix("   Sol#"), 0);
    }
    // Empty answers at the two "<cr> for exit" prompts after the angles.
    for (const std::string typed : {"0 0 1\n90\n45\n135\n\n", "0 0 1\n90\n45\n135\n6\n  \n"}) {
        Scripted_Run r(typed);
        r.cell(4, 4, 4);
        Symcon_Trapezoid_Indexing(r.screen, r.state);
        EXPECT_EQ(r.count_prefix("    Basis"), 0);
    }
    Scripted_Run e("0 0 1\n90\n");
    e.cell(4, 4, 4);
    EXPECT_THROW(Symcon_Trapezoid_Indexing(e.screen, e.state), Symcon_Input_Ended);
}

TEST(PlaneOptions, ZoneAxisPairsAndSpecialAngles) {
    // Zone [001] of the cubic cell of edge 4 at d_min 1.5: the 16 primitive
    // planes (hk0) with h^2 + k^2 <= 7.1.
    {
        Scripted_Run r("0 0 1\n0\n1.5\n\n\n");
        r.cell(4, 4, 4);
        Symcon_Zone_Axis_Special_Angles(r.screen, r.state);
        EXPECT_NE(r.out.str().find(
                      " => Enter the number of special inter-face angles to match (<cr> for exit): "
                      " => Enter the minimum d-spacing of planes (<cr> for exit): "),
                  std::string::npos);
        EXPECT_TRUE(r.has_line("    Face indices    Face indices     Normal Angle     Face Angle"));
        // The first pair: (-2 -1 0) and (-2 1 0), cos = 3/5.
        EXPECT_EQ(r.lines()[9], "      -2  -1   0      -2   1   0         53.1301        126.8699");
        EXPECT_FALSE(r.has_line("    Special angles to compare with calculations"));
        // One line per pair of the numpy brute force, up to the empty line.
        const std::vector<std::string> lines = r.lines();
        int listed = 0;
        for (std::size_t i = 9; i < lines.size() && !lines[i].empty(); ++i) ++listed;
        std::ifstream fixture(std::filesystem::path(SYMCON_TEST_DATA) / "planes" /
                              "zonepairs_cubic4_001.txt");
        int expected = 0;
        for (std::string line; std::getline(fixture, line);)
            expected += line.rfind("pair ", 0) == 0;
        EXPECT_EQ(listed, expected);
        EXPECT_GT(expected, 50);
    }
    {
        // Two special angles and a tolerance of 0.3 that works as 1.
        Scripted_Run r("0 0 1\n2\n90\n45\n0.3\n1.5\n\n\n");
        r.cell(4, 4, 4);
        Symcon_Zone_Axis_Special_Angles(r.screen, r.state);
        EXPECT_NE(r.out.str().find(
                      " => Enter the special angle :  1:  => Enter the special angle :  2: "),
                  std::string::npos);
        EXPECT_TRUE(r.has_line("    Special angles to compare with calculations"));
        EXPECT_TRUE(
            r.has_line("    Face indices    Face indices     Observed Angle     Calculated Angle"));
        // (-2 -1 0) and (-1 -2 0): cos = 4/5, normal angle 36.87, face angle
        // 143.13: no match; (-2 -1 0) and (-1 2 0) are perpendicular: a match.
        EXPECT_TRUE(
            r.has_line("      -2  -1   0      -1   2   0          90.0000          90.0000"));
    }
    struct Case {
        std::string typed;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"0 0\n\n\n", " -> Error in the indices ... retry!"},
        {"0 0 1\nmany\n\n\n", " -> Error in n_angles ... retry!"},
        {"0 0 1\n0\nx\n\n\n", " -> Error in dmin ... retry!"},
        {"0 0 0\n0\n1.5\n\n\n",
         " => Problem in getting the basis in the reciprocal plane perpendicular to [  0  0  0]"},
        {"0 0 1\n0\n0.001\n\n\n",
         " => Too many planes in the zone above d_min ... give a larger d_min!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Scripted_Run r(c.typed);
        r.cell(4, 4, 4);
        Symcon_Zone_Axis_Special_Angles(r.screen, r.state);
        EXPECT_TRUE(r.has_line(c.message));
    }
    Scripted_Run e("0 0 1\n1\n");
    e.cell(4, 4, 4);
    EXPECT_THROW(Symcon_Zone_Axis_Special_Angles(e.screen, e.state), Symcon_Input_Ended);
}

TEST(PlaneOptions, PolygonVariantListsPairsChainsAndVectors) {
    Scripted_Run r("0 0 1\n4\n90\n45\n135\n90\n6\n1\n\n\n");
    r.cell(4, 4, 4);
    Symcon_Polygon_Edge_Indexing(r.screen, r.state);
    EXPECT_NE(r.out.str().find(" => Enter the angle between edge:  4 and edge  1: "),
              std::string::npos);
    EXPECT_TRUE(r.has_line("  a1:    1   0   0"));
    EXPECT_TRUE(r.has_line("  a2:    0   1   0"));
    EXPECT_TRUE(r.has_line("    Edge indices    Edge indices     Normal Angle    Compl. Angle"));
    // The first pair: [-1-10] and [-100] at 45 degrees, entry 1.
    EXPECT_TRUE(
        r.has_line("      -1  -1   0      -1   0   0         45.0000        135.0000  #    1"));
    EXPECT_TRUE(r.has_line("    List of solutions:"));
    EXPECT_GT(r.count_prefix("    Solutions #"), 0);
    EXPECT_TRUE(r.has_line("    Edge indices      n_uvw(Angstroms)"));
    EXPECT_TRUE(r.has_line("      -1  -1   0         5.657"));
    EXPECT_TRUE(r.has_line("       1   0   0         4.000"));

    for (const std::string edges : {"2", "x", "0"}) {
        Scripted_Run e("0 0 1\n" + edges + "\n\n\n");
        e.cell(4, 4, 4);
        Symcon_Polygon_Edge_Indexing(e.screen, e.state);
        EXPECT_TRUE(e.has_line(" -> Error in nedges ... retry!"));
    }
    // No basis: the vectors are written before the message.
    Scripted_Run b("0 0 1\n3\n60\n60\n60\n3\n1\n\n\n");
    b.cell(4, 4, 4);
    Symcon_Polygon_Edge_Indexing(b.screen, b.state);
    EXPECT_TRUE(b.has_line(
        " => Problem in getting the basis in the direct plane perpendicular to [  0  0  1]*"));
    EXPECT_TRUE(b.has_line("  a1:    0   0   0"));  // nothing was found
    EXPECT_TRUE(b.has_line("  a2:    0   0   0"));
}

// Through the menus as a user types it: the cell entered in option 1 of the
// geometry menu, then option 11 with the cubic edge case (a = 4, (1 0 0) at
// [0 0 1], 0 to 180 degrees, dmin 2): (0 1 0) and (0 -1 0) at 90 degrees,
// then (1 3 0) at 180 - acos(1/sqrt(10)) = 108.435.
TEST(PlaneOptions, ReachedThroughTheGeometryMenu) {
    Scripted s("5\n1\n1\nA\n4 4 4 90 90 90\n\n\n11\n1 0 0\n0 0 1\n0 180\n2\n\n\n0\n\n\n");
    EXPECT_EQ(Symcon_Main(s.screen, s.state), 0);
    const std::string out = s.out.str();
    const std::size_t head = out.find(" => List of planes intersecting (  1  0  0) at the zone axis: [  0  0  1]\n");
    ASSERT_NE(head, std::string::npos) << out;
    const std::string first = "    #    1  (hkl):   0   1   0  Angle:   90.000 degrees\n"
                              "    #    2  (hkl):   0  -1   0  Angle:   90.000 degrees\n"
                              "    #    3  (hkl):   1   3   0  Angle:  108.435 degrees\n";
    EXPECT_EQ(out.compare(out.find('\n', head) + 1, first.size(), first), 0) << out.substr(head, 400);
}

}  // namespace
}  // namespace kestrel::symcon
