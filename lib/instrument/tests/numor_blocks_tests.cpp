// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/numor_blocks.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace kestrel::instrument;
using K = Numor_Block_Kind;

std::string sep(char c) { return std::string(10, c) + std::string(70, '-'); }

// Integers right-adjusted in fields of w columns.
std::string ints(std::initializer_list<long long> v, int w = 8) {
    std::string s;
    for (long long x : v) {
        std::string t = std::to_string(x);
        s += std::string(static_cast<std::size_t>(w) - t.size(), ' ') + t;
    }
    return s;
}

void index_lines(const std::vector<std::string>& lines) {
    Count_Numor_Blocks(lines, static_cast<int>(lines.size()));
    Set_Numor_Block_Index(lines, static_cast<int>(lines.size()));
}

TEST(NumorBlocks, CountsAndIndexOfRAAFI) {
    // Lines: 1 R, 2 count, 3 A, 4 count, 5 text, 6 A, 7 count, 8 F, 9 count,
    // 10 data, 11 I, 12 count, 13 data.
    const std::vector<std::string> lines = {
        sep('R'), ints({1234, 0, 5}), sep('A'), ints({10, 0}), "K7R  header",
        sep('A'), ints({0, 0}),       sep('F'), ints({1, 0}),  "  1.00000000E+00",
        sep('I'), ints({1, 0}),       ints({42})};
    index_lines(lines);
    const auto& st = numor_block_state();
    EXPECT_EQ(st.Numor_Block_Counts, (std::array<int, 7>{1, 2, 0, 1, 1, 0, 0}));
    EXPECT_EQ(Numor_Block_Start(K::R, 1), 1);
    EXPECT_EQ(Numor_Block_Last(K::R, 1), 2);
    EXPECT_EQ(Numor_Block_Start(K::A, 1), 3);
    EXPECT_EQ(Numor_Block_Last(K::A, 1), 5);  // two blocks in a row
    EXPECT_EQ(Numor_Block_Start(K::A, 2), 6);
    EXPECT_EQ(Numor_Block_Last(K::A, 2), 7);
    EXPECT_EQ(Numor_Block_Start(K::I, 1), 11);
    EXPECT_EQ(Numor_Block_Last(K::I, 1), 13);  // ends on the file's last line
    EXPECT_EQ(Numor_Block_Start(K::S, 1), 0);
    EXPECT_EQ(Numor_Block_Start(K::A, 3), 0);

    int numor = -1, v3 = -1;
    Read_Numor_Block_R(lines, 1, 2, numor, v3);
    EXPECT_FALSE(Numor_Error());
    EXPECT_EQ(numor, 1234);
    EXPECT_EQ(v3, 5);
}

TEST(NumorBlocks, ValueBlocksTakeOnlyTheirCount) {
    // F block, NV 12, no comment lines: three data lines of 5, 5 and 2 values;
    // fields 3 to 5 of the last line are not stored (they are not numbers).
    const std::vector<std::string> f12 = {
        sep('F'), ints({12, 0}),
        "  1.00000000E+00  2.00000000E+00  3.00000000E+00  4.00000000E+00  5.00000000E+00",
        "  6.00000000E+00  7.00000000E+00  8.00000000E+00  9.00000000E+00  1.00000000E+01",
        "  1.10000000E+01 -1.20000000E+01 garbage garbage garbage garbage garbage garbage"};
    Read_Numor_Block_F(f12, 1, 5);
    const auto& st = numor_block_state();
    EXPECT_FALSE(Numor_Error());
    ASSERT_EQ(st.N_Block_Real_Values, 12);
    for (int i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(st.Block_Real_Values[i], i + 1.0f);
    EXPECT_FLOAT_EQ(st.Block_Real_Values[11], -12.0f);

    // A field without a point takes its last 8 digits as decimals:
    // "123456789" reads 1.23456789; blanks inside are ignored.
    const std::vector<std::string> implied = {sep('F'), ints({2, 0}),
                                              "       123456789   1 . 5E+0 1"};
    Read_Numor_Block_F(implied, 1, 3);
    ASSERT_EQ(st.N_Block_Real_Values, 2);
    EXPECT_FLOAT_EQ(st.Block_Real_Values[0], 1.23456789f);
    EXPECT_FLOAT_EQ(st.Block_Real_Values[1], 15.0f);

    // I block of ten values, one comment line; J block of eight in I10.
    const std::vector<std::string> i10 = {sep('I'), ints({10, 1}), "a comment",
                                          ints({1, 2, 3, 4, 5, 6, 7, 8, 9, -10})};
    Read_Numor_Block_I(i10, 1, 4);
    ASSERT_EQ(st.N_Block_Int_Values, 10);
    EXPECT_EQ(st.Block_Int_Values[9], -10);
    // The same line ending before its tenth field has lost a value: refused
    // with its line, not read as 0. A blank field inside the line reads 0.
    std::vector<std::string> cut = i10;
    cut[3].resize(72);
    Read_Numor_Block_I(cut, 1, 4);
    EXPECT_TRUE(Numor_Error());
    EXPECT_EQ(Numor_Error_Message(), " Block I-Type at line 4: the line ends at column 72, before field 10 of its 10 values");
    EXPECT_EQ(st.N_Block_Int_Values, 0);
    cut[3] = ints({1, 2, 3, 4, 5, 6, 7, 8, 9, -10});
    cut[3].replace(8, 8, std::string(8, ' '));
    Read_Numor_Block_I(cut, 1, 4);
    EXPECT_FALSE(Numor_Error());
    ASSERT_EQ(st.N_Block_Int_Values, 10);
    EXPECT_EQ(st.Block_Int_Values[1], 0);
    EXPECT_EQ(st.Block_Int_Values[9], -10);
    ASSERT_EQ(st.N_Block_Text_Lines, 1);
    EXPECT_EQ(st.Block_Text_Lines[0], "a comment" + std::string(71, ' '));
    const std::vector<std::string> j9 = {sep('J'), ints({9, 0}),
                                         ints({1, 2, 3, 4, 5, 6, 7, 2000000000}, 10), ints({9}, 10)};
    Read_Numor_Block_J(j9, 1, 4);
    ASSERT_EQ(st.N_Block_Int_Values, 9);
    EXPECT_EQ(st.Block_Int_Values[7], 2000000000);
    EXPECT_EQ(st.Block_Int_Values[8], 9);

    // NV 0: nothing allocated.
    const std::vector<std::string> i0 = {sep('I'), ints({0, 0})};
    Read_Numor_Block_I(i0, 1, 2);
    EXPECT_FALSE(Numor_Error());
    EXPECT_EQ(st.N_Block_Int_Values, 0);
    EXPECT_TRUE(st.Block_Int_Values.empty());
}

TEST(NumorBlocks, TextBlocks) {
    // NC 100, NT 0: two 80-character lines, each followed by a line feed.
    const std::string l1(80, 'x'), l2 = "tail";
    const std::vector<std::string> a = {sep('A'), ints({100, 0}), l1, l2};
    int nc = 0;
    std::string text(200, '?');
    Read_Numor_Block_A(a, 1, 4, nc, text);
    EXPECT_FALSE(Numor_Error());
    EXPECT_EQ(nc, 100);
    EXPECT_EQ(text, l1 + "\n" + l2 + std::string(76, ' ') + "\n" + std::string(38, ' '));
    std::string short_text(10, '?');
    Read_Numor_Block_A(a, 1, 4, nc, short_text);
    EXPECT_EQ(short_text, std::string(10, 'x'));

    // S block: fields 1-4 and 6, NT in field 5.
    const std::vector<std::string> s = {sep('S'), ints({1, 2, 3, 4, 1, 6}), "c"};
    int v1, v2, v3, v4, v6;
    Read_Numor_Block_S(s, 1, 3, v1, v2, v3, v4, v6);
    EXPECT_FALSE(Numor_Error());
    EXPECT_EQ((std::array<int, 5>{v1, v2, v3, v4, v6}), (std::array<int, 5>{1, 2, 3, 4, 6}));

    // V block: every line after the separator; none when it is the last line.
    const std::vector<std::string> v = {sep('V'), "one", "two", sep('V')};
    Read_Numor_Block_V(v, 1, 3);
    ASSERT_EQ(numor_block_state().N_Block_Text_Lines, 2);
    EXPECT_EQ(numor_block_state().Block_Text_Lines[1].substr(0, 4), "two ");
    Read_Numor_Block_V(v, 4, 4);
    EXPECT_FALSE(Numor_Error());
    EXPECT_EQ(numor_block_state().N_Block_Text_Lines, 0);
}

// Malformed blocks: the message, released buffers, and a block error that
// the next good block read does not clear.
TEST(NumorBlocks, MalformedBlocksAreReportedAndRemembered) {
    const std::vector<std::string> lines = {
        sep('I'), ints({2, 0}), ints({1, 2}),                   // 1-3
        sep('F'), ints({7, 0}),                                 // 4-5: NV 7, no data line
        sep('F'), ints({2, 3}), "c1",                           // 6-8: NT 3 past the block
        sep('F'), ints({2, 0}), "  1.0E+00       x.5",          // 9-11: non-numeric field
        sep('R'), ints({1, 5}),                                 // 12-13: NT 5 past the block
        sep('F'), "      1x       0",                           // 14-15: bad count field
        sep('J'), ints({99999999, 0}), ints({1}, 10),           // 16-18: huge count
        sep('A'), ints({200, 0}), "only one line",              // 19-21
        sep('S'), ints({0, 0, 0, 0, 2, 0}),                     // 22-23
        sep('F')};                                              // 24: no count line
    struct Case {
        int start, last;
        char kind;
        const char* message;
    };
    const Case cases[] = {
        {1, 3, 'F', " A bad Block F-Type has been found"},
        {0, 3, 'I', " A bad Block I-Type has been found"},  // a missing block
        {4, 5, 'F', " Block F-Type at line 4: 7 values announced, room for 0"},
        {6, 8, 'F', " Impossible to read a line for this block!"},
        {9, 11, 'F', " Block F-Type at line 11: field 2 is not a number"},
        {12, 13, 'R', "  Impossible to read a line for this block!"},
        {14, 15, 'F', " Block F-Type at line 15: count field 1 is not an integer"},
        {16, 18, 'J', " Block J-Type at line 16: 99999999 values announced, room for 8"},
        {19, 21, 'A', " Block A-Type at line 19: 200 characters announced, room for 80"},
        {22, 23, 'S', " Impossible to read a line for this block!"},
        {24, 24, 'F', " Impossible to read a line for this block!"},
        {9, 11, 'V', " A bad Block V-Type has been found"},
    };
    const auto& st = numor_block_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Clear_Numor_Error();
        Clear_Numor_Block_Error();
        int a = 0, b = 0, d = 0, e = 0, f = 0;
        std::string text(80, ' ');
        switch (c.kind) {
            case 'F': Read_Numor_Block_F(lines, c.start, c.last); break;
            case 'I': Read_Numor_Block_I(lines, c.start, c.last); break;
            case 'J': Read_Numor_Block_J(lines, c.start, c.last); break;
            case 'R': Read_Numor_Block_R(lines, c.start, c.last, a, b); break;
            case 'A': Read_Numor_Block_A(lines, c.start, c.last, a, text); break;
            case 'S': Read_Numor_Block_S(lines, c.start, c.last, a, b, d, e, f); break;
            case 'V': Read_Numor_Block_V(lines, c.start, c.last); break;
        }
        EXPECT_TRUE(Numor_Error());
        EXPECT_EQ(Numor_Error_Message(), c.message);
        if (c.kind == 'F') {
            EXPECT_EQ(st.N_Block_Real_Values, 0);
            EXPECT_TRUE(st.Block_Real_Values.empty());
        }
        if (c.kind == 'I' || c.kind == 'J') EXPECT_EQ(st.N_Block_Int_Values, 0);
        // A good block read clears the flag, the block error stays.
        Read_Numor_Block_I(lines, 1, 3);
        EXPECT_FALSE(Numor_Error());
        EXPECT_EQ(st.N_Block_Int_Values, 2);
        EXPECT_TRUE(Raise_Numor_Block_Error());
        EXPECT_EQ(Numor_Error_Message(), c.message);
    }
    // Only the first fault is remembered.
    Clear_Numor_Block_Error();
    Read_Numor_Block_F(lines, 1, 3);
    Read_Numor_Block_V(lines, 1, 3);
    EXPECT_TRUE(Raise_Numor_Block_Error());
    EXPECT_EQ(Numor_Error_Message(), " A bad Block F-Type has been found");
    Clear_Numor_Block_Error();
    Clear_Numor_Error();
    EXPECT_FALSE(Raise_Numor_Block_Error());
    EXPECT_FALSE(Numor_Error());
}

TEST(NumorBlocks, HeaderAndFrameLines) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kestrel_numor_blocks_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string framed = (dir / "framed").string();
    {
        std::ofstream out(framed);
        for (int i = 0; i < 30; ++i) out << "header " << i << "\n";
        for (int f = 0; f < 3; ++f) {
            out << std::string(10, 'S') << "\n";
            for (int i = 0; i < 40; ++i) out << "frame line\n";
        }
    }
    int nh = -1, nf = -1;
    Count_Header_Frame_Lines(framed, nh, nf);
    EXPECT_FALSE(Numor_Error()) << Numor_Error_Message();
    EXPECT_EQ(nh, 30);
    EXPECT_EQ(nf, 41);

    const std::string flat = (dir / "flat").string();
    { std::ofstream(flat) << "a\nb\nc\n"; }
    Count_Header_Frame_Lines(flat, nh, nf);
    EXPECT_EQ(Numor_Error_Message(), " " + flat + " has no frame.");
    EXPECT_EQ(nh, 3);

    const std::string headless = (dir / "headless").string();
    { std::ofstream(headless) << std::string(10, 'S') << "\nx\n"; }
    Count_Header_Frame_Lines(headless, nh, nf);
    EXPECT_EQ(Numor_Error_Message(), " " + headless + " has no header.");

    Count_Header_Frame_Lines((dir / "none").string(), nh, nf);
    EXPECT_EQ(Numor_Error_Message(), " The file " + (dir / "none").string() + " does not exist.");
    std::filesystem::remove_all(dir);
}

}  // namespace
