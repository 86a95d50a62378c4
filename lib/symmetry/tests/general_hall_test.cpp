// SPDX-License-Identifier: GPL-3.0-or-later
// Generalised Hall symbols of generator lists: worked cases, error and
// capacity behaviour, every row of the generator table, and hostile input.
#include "kestrel/symmetry/general_hall.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/generator_table.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

std::string hall_of(const std::vector<std::string>& texts, int ngen, std::size_t length = 90) {
    std::string symbol(length, '#');
    Hall_Symbol_From_Generators(texts, ngen, symbol);
    EXPECT_EQ(symbol.size(), length);
    return std::string(core::trim_right(symbol));
}
std::string hall_of(const std::vector<std::string>& texts) {
    return hall_of(texts, static_cast<int>(texts.size()));
}

struct HallCase {
    std::vector<std::string> texts;
    const char* symbol;
};

// Expected symbols by hand from the element of each generator: kind, then the
// screw or glide vector when there is one; the pure translations and the
// inversion are taken out.
TEST(General_Hall, WorkedCases) {
    const std::vector<HallCase> cases = {
        // (1/2,1/2,1/2) names I; -x,-y,z is the two-fold along c.
        {{"x+1/2,y+1/2,z+1/2", "-x,-y,z"}, "I 2"},
        // A lattice item is kept and the operators follow it.
        {{"-C", "-x,y,-z"}, "-C 2"},
        {{"P", "-x,y+1/2,-z"}, "P 2(0,1/2,0)"},
        {{"B", "x,-y,z"}, "B m"},
        // Inversion at the origin taken out: "-" and the letter.
        {{"-x,-y,-z", "-x,y,-z"}, "-P 2"},
        {{"x+1/2,y+1/2,z", "-x,-y,-z", "x,y,-z"}, "-C m"},
        // Inversion through (1/4,1/4,1/4) = t/2 with t = (1/2,1/2,1/2).
        {{"-x+1/2,-y+1/2,-z+1/2", "x,-y,z"}, "P m -1(1/4,1/4,1/4)"},
        {{"x,y+1/2,z+1/2", "-x,-y+1/2,-z", "x,y,-z"}, "A m -1(0,1/4,0)"},
        // An operator in capitals is an operator, not a lattice item: X,Y,Z
        // is the null pure translation, as x,y,z below.
        {{"X,Y,Z", "-x,-y,z"}, "P 2"},
        // The two-character items are searched before the single letters,
        // each list in its own order: "-I" wins over "-A" and over "C".
        {{"C -A -I", "x,-y,z"}, "-I m"},
        {{"ZPI", "x,-y,z"}, "I m"},
        // x,y,z alone is a null pure translation.
        {{"x,y,z"}, "P"},
        // Rhombohedral centring on hexagonal axes.
        {{"x+2/3,y+1/3,z+1/3", "-y,x-y,z"}, "R 3"},
        // Shortening of the element symbols: 4+ with screw (0,0,1/4), 3+, 3-,
        // -3+, n glide (1/2,1/2,0); after a lattice item the pure
        // translations stay as t(...) and 1; 2x,y,z has order 0.
        {{"P", "-y,x,z+1/4", "z,x,y", "y,z,x", "-z,-x,-y", "x+1/2,y+1/2,-z",
          "x+1/2,y+1/2,z", "x,y,z", "2x,y,z"},
         "P 4(0,0,1/4) 3 3- -3 n(1/2,1/2,0) t(1/2,1/2,0) 1 0"},
        // Only the first inversion is taken out; the second is an element.
        {{"-x,-y,-z", "-x+1/2,-y,-z"}, "-P -1"},
    };
    for (const HallCase& c : cases) {
        SCOPED_TRACE(c.symbol);
        Clear_Symmetry_Error();
        EXPECT_EQ(hall_of(c.texts), c.symbol);
        EXPECT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    }
    // The operator reader takes capitals as their lower-case letters, so the
    // symbol of operators written in capitals is that of the same operators
    // in lower case.
    EXPECT_EQ(hall_of({"-X,Y,-Z", "-x,-y,z"}), hall_of({"-x,y,-z", "-x,-y,z"}));
    EXPECT_EQ(hall_of({"-X,Y+1/2,-Z+1/2", "-X,-Y,-Z"}), hall_of({"-x,y+1/2,-z+1/2", "-x,-y,-z"}));
}

TEST(General_Hall, CountsAndEmptyLists) {
    // ngen = 0 with a blank first text, and with no texts at all.
    EXPECT_EQ(hall_of({"   "}, 0), "P");
    EXPECT_EQ(hall_of({}, 0), "P");
    EXPECT_EQ(hall_of({"P"}), "P");
    // Counts beyond the texts held or below zero are brought into range.
    EXPECT_EQ(hall_of({"P", "x,-y,z"}, 7), "P m");
    EXPECT_EQ(hall_of({"x+1/2,y+1/2,z+1/2", "-x,-y,z"}, -3), "P");
    // Only the first ngen texts are read.
    EXPECT_EQ(hall_of({"x+1/2,y+1/2,z+1/2", "-x,-y,z"}, 1), "I");
}

// The plain algorithm would write "-P 2" here, dropping the C centring the
// caller named; a "-X" item with an inversion at the origin stays "-X".
TEST(General_Hall, CentricItemWithOriginInversionKeepsLattice) {
    EXPECT_EQ(hall_of({"-C", "-x,-y,-z", "-x,y,-z"}), "-C 2");
    EXPECT_EQ(hall_of({"-I", "-x,-y,-z"}), "-I");
}

TEST(General_Hall, OutputCutToCallersLength) {
    const std::vector<std::string> texts = {"-x+1/2,-y+1/2,-z+1/2", "x,-y,z"};
    EXPECT_EQ(hall_of(texts, 2, 3), "P m");
    EXPECT_EQ(hall_of(texts, 2, 8), "P m -1(1");
    EXPECT_EQ(hall_of(texts, 2, 0), "");
}

TEST(General_Hall, RejectedTexts) {
    // A text rejected at its first character leaves a zero rotation and is
    // passed over; the next element symbol clears the reader's error.
    Clear_Symmetry_Error();
    EXPECT_EQ(hall_of({"P", "q,y,z", "-x,-y,z"}), "P 2");
    EXPECT_FALSE(Symmetry_Error());
    // With nothing after it, the reader's message is what remains.
    EXPECT_EQ(hall_of({"P", "q"}), "P");
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(Symmetry_Error_Message(), " Invalid character... q in operator string");
    // A text rejected after two components keeps them: rows x, y, 0 make no
    // rotation (order 0).
    EXPECT_EQ(hall_of({"P", "x,y,q"}), "P 0");
    // The operation itself never clears an error it finds.
    Set_Symmetry_Error("earlier");
    EXPECT_EQ(hall_of({"   "}, 0), "P");
    EXPECT_EQ(Symmetry_Error_Message(), "earlier");
    Clear_Symmetry_Error();
}

TEST(General_Hall, GeneratorCapacity) {
    // 24 mirrors after the item fit; a 25th is not read and is reported.
    std::vector<std::string> texts(1, "P");
    texts.insert(texts.end(), 24, "x,y,-z");
    std::string expected = "P";
    for (int i = 0; i < 24; ++i) expected += " m";
    Clear_Symmetry_Error();
    EXPECT_EQ(hall_of(texts), expected);
    EXPECT_FALSE(Symmetry_Error());
    texts.push_back("-x,-y,z");
    EXPECT_EQ(hall_of(texts), expected);
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(Symmetry_Error_Message(),
              " Too many generators for the Hall symbol: only 24 are used");

    // Without an item the count starts at the first text: 24 read, the 25th
    // (an inversion) is not, so no "-".
    std::vector<std::string> plain(24, "x,-y,z");
    plain.push_back("-x,-y,-z");
    std::string mirrors = "P";
    for (int i = 0; i < 24; ++i) mirrors += " m";
    EXPECT_EQ(hall_of(plain), mirrors);
    EXPECT_EQ(Symmetry_Error_Message(),
              " Too many generators for the Hall symbol: only 24 are used");

    // Pure translations whose sums exceed the 191 centrings of a lattice
    // (5 x 7 x 11 = 385 distinct vectors): the closure stops and says so, and
    // the element symbols after it do not hide that.
    Clear_Symmetry_Error();
    EXPECT_EQ(hall_of({"x+1/5,y,z", "x,y+1/7,z", "x,y,z+1/11", "-x,-y,z"}), "Z 2");
    EXPECT_EQ(Symmetry_Error_Message(), "Centring vectors exceed the capacity of the array");
    Clear_Symmetry_Error();
}

std::vector<std::string> split_generators(std::string_view part) {
    std::vector<std::string> texts;
    std::string item;
    std::istringstream in{std::string(part)};
    while (std::getline(in, item, ';')) texts.emplace_back(core::trim(item));
    return texts;
}

// Every row of the generator table gives a well-formed symbol: a lattice
// part (the row's Hermann-Mauguin letter, "-" exactly when -x,-y,-z is a
// generator), then one element per generator that is neither a centring
// translation nor the first inversion, then a shifted centre if any.
TEST(General_Hall, GeneratorTableRows) {
    const std::regex element(
        R"((-?[1-6]-?)|([2-6]\([0-9/,-]+\))|m|[abc]|[abcdegn]\([0-9/,-]+\))");
    const std::regex centre(R"(-1\([0-9/,-]+\))");
    for (std::size_t row = 0; row < generator_table_rows_count; ++row) {
        const std::string_view text = generator_row_text(generator_table_rows[row]);
        SCOPED_TRACE("group " + std::to_string(row + 1) + " " +
                     std::string(text.substr(0, generator_symbol_length)));
        const std::vector<std::string> gens = split_generators(
            core::trim(text.substr(generator_part_offset, generator_part_length)));
        Clear_Symmetry_Error();
        const std::string symbol = hall_of(gens);
        EXPECT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();

        std::vector<std::string> tokens;
        std::istringstream in(symbol);
        for (std::string t; in >> t;) tokens.push_back(t);
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(symbol.find("  "), std::string::npos) << symbol;

        bool origin_inversion = false;
        int taken_out = 0;
        bool inversion_seen = false;
        for (const std::string& g : gens) {
            const bool centring = g.rfind("x", 0) == 0 && g.find(",y") != std::string::npos &&
                                  g.find(",z") != std::string::npos && g.find('-') == std::string::npos;
            const bool inversion = g.rfind("-x", 0) == 0 && g.find(",-y") != std::string::npos &&
                                   g.find(",-z") != std::string::npos;
            if (centring) ++taken_out;
            if (inversion && !inversion_seen) {
                inversion_seen = true;
                ++taken_out;
                origin_inversion = g == "-x,-y,-z";
            }
        }
        const std::string lattice = std::string(origin_inversion ? "-" : "") + text[0];
        EXPECT_EQ(tokens[0], lattice) << symbol;
        std::size_t last = tokens.size();
        if (inversion_seen && !origin_inversion) {
            ASSERT_GE(tokens.size(), 2u);
            EXPECT_TRUE(std::regex_match(tokens.back(), centre)) << symbol;
            --last;
        }
        EXPECT_EQ(last - 1, gens.size() - static_cast<std::size_t>(taken_out)) << symbol;
        for (std::size_t k = 1; k < last; ++k)
            EXPECT_TRUE(std::regex_match(tokens[k], element)) << tokens[k] << " in " << symbol;
    }
}

TEST(General_Hall, HostileInput) {
    std::mt19937 rng(20240613u);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> size(0, 300);
    const std::string alphabet = "xyzXYZ+-/.,;0123456789 -1PICZ()";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<std::string> texts(static_cast<std::size_t>(size(rng) % 30));
        for (std::string& t : texts) {
            t.resize(static_cast<std::size_t>(size(rng)));
            for (char& ch : t)
                ch = trial % 2 ? static_cast<char>(byte(rng)) : alphabet[pick(rng)];
        }
        std::string symbol(static_cast<std::size_t>(size(rng)), ' ');
        Hall_Symbol_From_Generators(texts, static_cast<int>(texts.size()) + trial % 3 - 1, symbol);
    }
    // Overflowing constants give infinite translations.
    const std::string huge(400, '9');
    EXPECT_EQ(hall_of({"P", "-x+" + huge + ",-y,-z"}).substr(0, 4), "P -1");
    hall_of({"-x+" + huge + ",-y," + huge, "x+" + huge + ",y,z"});
    hall_of({std::string(100000, 'x')});
    Clear_Symmetry_Error();
}

}  // namespace
}  // namespace kestrel::symmetry
