// SPDX-License-Identifier: GPL-3.0-or-later
#include "magnetic_database.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace kestrel::spinsym;

const std::string committed_file = std::string(SPINSYM_DOCS_ROOT) + "/Docs/magnetic_data.txt";

std::string committed_text() {
    std::ifstream in(committed_file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Load {
    Magnetic_Database db;
    bool ok = false;
    std::string message;
};

Load load_text(const std::string& text) {
    Load l;
    std::istringstream in(text);
    Read_Magnetic_Database_Stream(in, "magnetic_data.txt", l.db, l.ok, l.message);
    return l;
}

TEST(MagneticDatabase, CommittedFileLoadsWhole) {
    const Load l = load_text(committed_text());
    ASSERT_TRUE(l.ok) << l.message;
    ASSERT_EQ(l.db.groups.size(), 1651u);
    int types[5] = {};
    for (const auto& g : l.db.groups) ++types[g.magnetic_type];
    // spglib's magnetic database: 230 groups of type 1 and 2, 674 and 517.
    EXPECT_EQ(types[1], 230);
    EXPECT_EQ(types[2], 230);
    EXPECT_EQ(types[3], 674);
    EXPECT_EQ(types[4], 517);
    // Serial 335 is BNS 45.237 (spglib uni number 335); 55.4.444 is serial 454.
    EXPECT_EQ(l.db.groups[334].bns_number, (std::array<int, 2>{45, 237}));
    EXPECT_EQ(l.db.groups[453].og_number, (std::array<int, 3>{55, 4, 444}));
    // Symbols with a slash are quoted in the file and read whole.
    bool found = false;
    for (const auto& g : l.db.groups)
        if (g.bns_number == std::array<int, 2>{194, 263}) {
            EXPECT_EQ(g.bns_symbol, "P6_3/mmc      ");
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST(MagneticDatabase, PathUnderKestrel) {
    EXPECT_EQ(Magnetic_Database_Path("/opt/kestrel"), "/opt/kestrel/Docs/magnetic_data.txt");
    EXPECT_EQ(Magnetic_Database_Path("/opt/kestrel/"), "/opt/kestrel/Docs/magnetic_data.txt");
}

// Replaces the line of the committed file that starts with prefix (the first
// one after line from) by replacement; empty replacement drops everything from there.
std::string edited(const std::string& text, int line_index, const std::string& replacement, bool truncate = false) {
    std::istringstream in(text);
    std::string line, out;
    int i = 0;
    while (std::getline(in, line)) {
        if (i == line_index) {
            if (truncate) return out;
            out += replacement + "\n";
        } else {
            out += line + "\n";
        }
        ++i;
    }
    return out;
}

TEST(MagneticDatabase, DamagedFilesNameTheGroupAndItem) {
    const std::string text = committed_text();
    // Lines 0..71 are the point operators; group 1 (P1) starts at line 72:
    // symbols, type, operator count, operators, lattice count, lattice, site
    // count, site 1, its position.
    struct Case {
        int line;
        std::string replacement;
        bool truncate;
        std::string expected;
    };
    const Case cases[] = {
        {3, "5 \"2z\" \"-x,-y,z\" -1 0 0 0 -1 0 0 0 1", false, "Error in numbering of nonhexagonal point operators"},
        {49, "3 \"6z\" \"x-y,x,z\" 1 -1 0 1 0 0 0 0 1", false, "Error in numbering of hexagonal point operators"},
        {74, "97", false, "group 1 (BNS 1.1), operator_count: 97 outside 0..96"},
        {76, "7", false, "group 1 (BNS 1.1), bns_lattice_count: 7 outside 0..6"},
        {78, "28", false, "group 1 (BNS 1.1), wyckoff_site_count: 28 outside 0..27"},
        {75, "1 0 0 x 1 1", false, "group 1 (BNS 1.1), operator 1: \"x\" is not an integer"},
        {75, "1 0 0 0 0 1", false, "group 1 (BNS 1.1), operator 1: denominator 0"},
        {75, "49 0 0 0 1 1", false, "group 1 (BNS 1.1), operator 1: point operator or time inversion out of range"},
        {80, "0 0 0 1 1 0 0 / 0 0 0 1", false, "group 1 (BNS 1.1), Wyckoff site 1 position 1: missing"},
        {73, "", true, "group 1 (BNS 1.1), magnetic_type: end of file"},
        // The type on line 74 (index 73) of the file, types 1 to 4.
        {73, "0", false, "group 1 (BNS 1.1), magnetic_type: 0 outside 1..4 (line 74)"},
        {73, "5", false, "group 1 (BNS 1.1), magnetic_type: 5 outside 1..4 (line 74)"},
    };
    for (const Case& c : cases) {
        const Load l = load_text(edited(text, c.line, c.replacement, c.truncate));
        EXPECT_FALSE(l.ok) << c.expected;
        EXPECT_NE(l.message.find(c.expected), std::string::npos) << l.message;
        EXPECT_LE(l.message.size(), 140u);
        EXPECT_TRUE(l.db.groups.empty());
    }
}

// A magnetic type of 0 is refused with its own value and line (the next
// statement is not read as a second type); a word too long for the message is
// quoted in part, so that the line number is kept within the 140 characters.
TEST(MagneticDatabase, RefusalsKeepTheirValueAndLine) {
    const std::string text = committed_text();
    const struct {
        int line;
        std::string replacement;
        std::string expected;
    } cases[] = {
        {73, "0", "group 1 (BNS 1.1), magnetic_type: 0 outside 1..4 (line 74)"},
        {73, "5", "group 1 (BNS 1.1), magnetic_type: 5 outside 1..4 (line 74)"},
        {75, "1 0 0 " + std::string(200, '7') + " 1 1",
         "group 1 (BNS 1.1), operator 1: \"77777777777777777777...\" is not an integer (line 76)"},
    };
    for (const auto& c : cases) {
        const Load l = load_text(edited(text, c.line, c.replacement));
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.message.rfind(c.expected, 0), 0u) << l.message;
        EXPECT_LE(l.message.size(), 140u);
    }
}

// Group 3 (1.3, type 4): its OG block with one operator where the BNS block
// has two. One count serves both listings, so the file is refused rather
// than the BNS listing reading an operator it does not have.
TEST(MagneticDatabase, OgCountsMustMatchTheBnsBlock) {
    const std::string text = edited(edited(committed_text(), 101, "1"), 102, "1 0 0 0 1 1");
    const Load l = load_text(text);
    EXPECT_FALSE(l.ok);
    EXPECT_NE(l.message.find("group 3 (BNS 1.3), OG operator_count: differs from the BNS count"), std::string::npos)
        << l.message;
}

TEST(MagneticDatabase, TruncatedFileNamesTheNextGroup) {
    const std::string text = committed_text();
    const Load l = load_text(text.substr(0, text.size() / 2));
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.message.rfind("group ", 0), 0u) << l.message;
}

}  // namespace
