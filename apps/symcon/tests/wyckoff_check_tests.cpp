// SPDX-License-Identifier: GPL-3.0-or-later
// The Wyckoff positions check (offered by no menu): the reading of position
// texts, the derived special orbits of all 230 groups against cctbx, and the
// two dialogues with their file "Wyckoff_Positions.inf".
//
// tests/data/wyckoff holds what cctbx says (tools/apps/symcon_wyckoff.py):
// wyckoff_counts.txt, per group the number of special positions
// (wyckoff_table().size() - 1) and their multiplicities, and itgen.spg, the
// 230 groups by cctbx's symbols in the layout the scan reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "kestrel/testing/text_files.hpp"
#include "symcon_options.hpp"
#include "wyckoff_check.hpp"
#include "scripted_screen.hpp"

namespace kestrel::symcon {
namespace {

using core::Vec3;
namespace fs = std::filesystem;

const std::string data_dir = std::string(SYMCON_TEST_DATA) + "/wyckoff";

// The working directory of the dialogues, for the length of one test.
class In_Directory {
public:
    explicit In_Directory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~In_Directory() { fs::current_path(old_); }

private:
    fs::path old_;
};

using Dialogue = Scripted;

struct Cctbx_Row {
    int number = 0;
    int count = 0;
    std::string multiplicities;  // ascending, "-" when none
    std::string symbol;
};

std::vector<Cctbx_Row> cctbx_rows() {
    std::vector<Cctbx_Row> rows;
    std::ifstream in(data_dir + "/wyckoff_counts.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        Cctbx_Row r;
        is >> r.number >> r.count >> r.multiplicities;
        std::getline(is >> std::ws, r.symbol);
        rows.push_back(r);
    }
    return rows;
}

std::string multiplicities_of(const symmetry::Wyckoff_List& list) {
    std::vector<int> m;
    for (int k = 0; k < list.Orbit_Count; ++k) m.push_back(list.Orbits[static_cast<std::size_t>(k)].Multiplicity);
    std::sort(m.begin(), m.end());
    std::string s;
    for (int v : m) s += (s.empty() ? "" : ",") + std::to_string(v);
    return s.empty() ? "-" : s;
}

symmetry::Space_Group_Data built(const std::string& symbol) {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g);
    EXPECT_FALSE(symmetry::Symmetry_Error()) << symbol << ": " << symmetry::Symmetry_Error_Message();
    return g;
}

// The blocks of a file in the layout of the special-positions listing: per
// block its symbol and the number of orbit lines (those with a site letter).
std::vector<std::pair<std::string, int>> blocks_of(const std::string& text) {
    std::vector<std::pair<std::string, int>> blocks;
    const std::string title = " => Special Wyckoff Positions for ";
    for (const std::string& line : testing::Lines_Of(text)) {
        if (line.rfind(title, 0) == 0) {
            blocks.emplace_back(line.substr(title.size()), 0);
        } else if (!blocks.empty() && line.size() > 14 && line[14] >= 'a' && line[14] <= 'z' &&
                   line.compare(0, 4, "    ") == 0 && line[6] >= '0' && line[6] <= '9') {
            ++blocks.back().second;
        }
    }
    return blocks;
}

TEST(SymconWyckoff, PositionTextsReadIntoTheirParts) {
    struct Case {
        std::string text;
        Vec3<float> x, c;
        Vec3<int> p;
    };
    const std::vector<Case> cases = {
        {"x,1/4,-x+1/2", {0, 0.25f, 0.5f}, {1, 0, -1}, {1, 0, 1}},
        {"0,y,0", {0, 0, 0}, {0, 1, 0}, {0, 2, 0}},
        {"2x,x,z", {0, 0, 0}, {2, 1, 1}, {1, 1, 3}},
        {"1/2,1/2,1/2", {0.5f, 0.5f, 0.5f}, {0, 0, 0}, {0, 0, 0}},
        {"x-y,0,z", {0, 0, 0}, {-1, 0, 1}, {2, 0, 3}},  // the last non-zero column wins
    };
    for (const Case& c : cases) {
        Vec3<float> x{}, co{};
        Vec3<int> p{};
        Position_Text_Parts(c.text, x, co, p);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(x[i], c.x[i], 1e-6) << c.text;
            EXPECT_EQ(co[i], c.c[i]) << c.text;
        }
        EXPECT_EQ(p, c.p) << c.text;
    }

    // Free coordinates lose their constants and coefficients; one free
    // coordinate is named after its own axis.
    Vec3<float> x{0.25f, 0.5f, 0.75f}, c{-1, 2, 0};
    Vec3<int> p{1, 1, 0};
    Normalise_Free_Coordinates(x, c, p);
    EXPECT_EQ(x, (Vec3<float>{0, 0, 0.75f}));
    EXPECT_EQ(c, (Vec3<float>{1, 1, 0}));
    EXPECT_EQ(p, (Vec3<int>{1, 1, 0}));
    Vec3<float> y{0.25f, 0.5f, 0.75f}, d{0, -1, 0};
    Vec3<int> q{0, 3, 0};
    Normalise_Free_Coordinates(y, d, q);
    EXPECT_EQ(q, (Vec3<int>{0, 2, 0}));
    EXPECT_EQ(Position_Text(y, {0, 1, 0}, q).substr(0, 9), "1/4,y,3/4");
    EXPECT_EQ(Position_Text(y, {0, 1, 0}, q).size(), 40u);
}

// The table's and the derived counts of special positions, for the 230
// groups, against cctbx. The derivation is exact for the groups whose
// symmetry elements lie along the cell edges (1 to 92): the same count and
// the same multiplicities. From 93 on it differs for many groups, because of
// what it is made of: free coordinates lose their constants and signs
// (x,x+1/2,1/4 becomes x,x,1/4, x,-x,0 becomes x,x,0), the point -x (with
// -c) is taken as equivalent whether or not the group has an inversion
// (P 3 loses 1/3,2/3,z), and only the lattice translations 0 and 1 are
// tried. Those groups are listed on the test's output.
//
// (cctbx lists the same multiplicities as International Tables; the file is
// written by tools/apps/symcon_wyckoff.py.)
TEST(SymconWyckoff, AllGroupsAgainstCctbx) {
    const std::vector<Cctbx_Row> rows = cctbx_rows();
    ASSERT_EQ(rows.size(), 230u);
    int differ = 0;
    std::string listing;
    for (const Cctbx_Row& r : rows) {
        ASSERT_EQ(r.number, &r - rows.data() + 1);
        const symmetry::Space_Group_Data g = built(std::to_string(r.number));
        const Wyckoff_Check w = Derive_Wyckoff_Check(g);
        EXPECT_FALSE(w.overflow) << r.symbol;
        // A monoclinic group built by its number carries the full symbol
        // ("P 1 21/c 1"); the table's row of its short symbol gives its
        // orbits all the same.
        EXPECT_EQ(g.Orbit_Count, r.count) << r.symbol;
        const std::string derived = multiplicities_of(w.computed);
        // The rhombohedral groups on hexagonal axes, whose centring copies of
        // a point are found only when a coordinate summing to 1 in single
        // precision is read as 0: R -3 has 3a, 3b, 6c, 9d, 9e, R 3 2 the same
        // multiplicities, R -3 c 6a, 6b, 12c, 18d, 18e (International
        // Tables, vol. A).
        const bool rhombohedral_exact = r.number == 148 || r.number == 155 || r.number == 167;
        if (r.number <= 92 || rhombohedral_exact) {
            EXPECT_EQ(w.computed.Orbit_Count, r.count) << r.symbol;
            EXPECT_EQ(derived, r.multiplicities) << r.symbol;
        }
        if (w.computed.Orbit_Count != r.count) ++differ;
        if (derived != r.multiplicities)
            listing += "  " + std::to_string(r.number) + " " + r.symbol + ": derived " +
                       std::to_string(w.computed.Orbit_Count) + " [" + derived + "], cctbx " + std::to_string(r.count) +
                       " [" + r.multiplicities + "]\n";
    }
    std::printf("Derived special positions unlike cctbx's (%d groups with another count):\n%s", differ,
                listing.c_str());
}

// The scan over the 230 groups by cctbx's symbols: one line per group, and
// "Wyckoff_Positions.inf" holds blocks for exactly the groups whose table
// and derived counts differ, in the order of the file (the table's block,
// when it has orbits, then the derived one), each with as many orbits as its
// count; an older file is replaced.
TEST(SymconWyckoff, ScanWritesTheGroupsWhoseCountsDiffer) {
    testing::Scratch_Dir dir("symcon_wyckoff_scan");
    fs::copy_file(data_dir + "/itgen.spg", dir.file("itgen.spg"));
    testing::Write_File(dir.file("Wyckoff_Positions.inf"), "an older file\n");
    Dialogue d("\n");
    {
        In_Directory here(dir.path());
        Symcon_Wyckoff_Scan(d.screen, d.state);
    }
    const std::vector<std::string> lines = d.lines();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[3], "             Wyckoff Information ");
    EXPECT_EQ(lines[4], "         ===========================");

    std::vector<std::pair<std::string, int>> expected;
    std::string written;
    int scanned = 0;
    for (const std::string& line : lines) {
        if (line.rfind(" Grupo Espacial: ", 0) != 0) continue;
        ASSERT_EQ(line.size(), 17u + 40u);
        ++scanned;
        const symmetry::Space_Group_Data g = built(line.substr(17));
        const Wyckoff_Check w = Derive_Wyckoff_Check(g);
        if (g.Orbit_Count == w.computed.Orbit_Count) continue;
        const std::string symbol(core::trim_right(g.HM_Symbol));
        written += " " + std::to_string(g.Group_Number) + "(" + std::to_string(g.Orbit_Count) + "/" +
                   std::to_string(w.computed.Orbit_Count) + ")";
        if (g.Orbit_Count > 0) expected.emplace_back(symbol, g.Orbit_Count);
        if (w.computed.Orbit_Count > 0) expected.emplace_back(symbol, w.computed.Orbit_Count);
    }
    EXPECT_EQ(scanned, 230);
    std::printf("Groups written, number(table/derived):%s\n", written.c_str());
    EXPECT_EQ(lines[lines.size() - 3], "  ");
    EXPECT_EQ(lines.back(), " => Press <enter> to continue ...");
    const std::string file = testing::Read_File(dir.file("Wyckoff_Positions.inf"));
    EXPECT_EQ(file.find("an older file"), std::string::npos);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(blocks_of(file), expected);
}

TEST(SymconWyckoff, ScanPassesOverOtherLinesAndUnknownGroups) {
    testing::Scratch_Dir dir("symcon_wyckoff_lines");
    // P -1: the same count (8) both ways, nothing written; P 4/m m m: 20 in
    // the table, fewer derived, both blocks.
    testing::Write_File(dir.file("itgen.spg"), "spgr       P 4/m m m\n"
                                               " SPGR      P 4/m m m\n"
                                               "SPGR       P -1\n"
                                               "SPGR       Q 9 9\n"
                                               "SPGR       P 4/m m m                                  cut here\n");
    Dialogue d("\n");
    {
        In_Directory here(dir.path());
        Symcon_Wyckoff_Scan(d.screen, d.state);
    }
    const std::vector<std::string> lines = d.lines();
    const auto grupo = [](const std::string& s) { return " Grupo Espacial: " + s + std::string(40 - s.size(), ' '); };
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[7], grupo("P -1"));
    EXPECT_EQ(lines[8], grupo("Q 9 9"));
    EXPECT_EQ(lines[9].rfind(" => ", 0), 0u);  // the library's message for the unknown group
    EXPECT_EQ(lines[10], grupo("P 4/m m m"));  // the line is read in 40 characters
    const auto blocks = blocks_of(testing::Read_File(dir.file("Wyckoff_Positions.inf")));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], (std::pair<std::string, int>{"P 4/m m m", 20}));
    EXPECT_EQ(blocks[1].first, "P 4/m m m");
}

TEST(SymconWyckoff, MissingDataFileIsReportedAndNotCreated) {
    testing::Scratch_Dir dir("symcon_wyckoff_missing");
    Dialogue d("");  // no wait: the input is never read
    {
        In_Directory here(dir.path());
        EXPECT_NO_THROW(Symcon_Wyckoff_Scan(d.screen, d.state));
    }
    const std::vector<std::string> lines = d.lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[7], " ");
    EXPECT_EQ(lines[8], " The file ITGEN.SPG is not present or some problems are present");
    EXPECT_EQ(lines[9], " ");
    EXPECT_FALSE(fs::exists(dir.file("itgen.spg")));
    EXPECT_FALSE(fs::exists(dir.file("Wyckoff_Positions.inf")));
}

TEST(SymconWyckoff, OneGroupDialogue) {
    testing::Scratch_Dir dir("symcon_wyckoff_one");
    In_Directory here(dir.path());
    // A rejected group: its message, the wait, the screen again; then P -1,
    // whose counts agree: an empty file.
    Dialogue d("Q 9 9\n\nP -1\n\n");
    Symcon_Wyckoff_One_Group(d.screen, d.state);
    const std::vector<std::string> l = d.lines();
    const std::vector<std::string> screen = {" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                                             "             Wyckoff Information ", "        ===========================",
                                             " ", " "};
    for (std::size_t i = 0; i < screen.size(); ++i) EXPECT_EQ(l[i], screen[i]) << i;
    EXPECT_EQ(std::count(l.begin(), l.end(), screen[3]), 2);
    EXPECT_EQ(testing::Read_File("Wyckoff_Positions.inf"), "");
    EXPECT_EQ(l.back(), " => Press <enter> to continue ...");

    // P 4/m m m: both blocks, the table's 20 orbits first.
    Dialogue e("P 4/m m m\n\n");
    Symcon_Wyckoff_One_Group(e.screen, e.state);
    const auto blocks = blocks_of(testing::Read_File("Wyckoff_Positions.inf"));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].second, 20);

    // An empty answer returns at once, without a wait.
    Dialogue f("\n");
    EXPECT_NO_THROW(Symcon_Wyckoff_One_Group(f.screen, f.state));
}

TEST(SymconWyckoff, UnwritableFileGivesAMessage) {
    testing::Scratch_Dir dir("symcon_wyckoff_unwritable");
    In_Directory here(dir.path());
    fs::create_directory("Wyckoff_Positions.inf");  // a directory of that name cannot be replaced
    Dialogue d("P 4/m m m\n\n");
    EXPECT_NO_THROW(Symcon_Wyckoff_One_Group(d.screen, d.state));
    EXPECT_NE(d.out.str().find(" => The file Wyckoff_Positions.inf could not be written: "), std::string::npos);
    EXPECT_TRUE(fs::is_directory("Wyckoff_Positions.inf"));

    testing::Write_File("itgen.spg", "SPGR       P 4/m m m\n");
    Dialogue s("\n");
    EXPECT_NO_THROW(Symcon_Wyckoff_Scan(s.screen, s.state));
    EXPECT_NE(s.out.str().find(" => The file Wyckoff_Positions.inf could not be written: "), std::string::npos);
    EXPECT_EQ(s.lines().back(), " => Press <enter> to continue ...");
}

}  // namespace
}  // namespace kestrel::symcon
