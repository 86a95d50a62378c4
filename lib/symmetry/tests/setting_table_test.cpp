// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the setting table: the whole table against the source document's
// full rows and stated rules, against cctbx's groups of every row's Hall
// symbol (tests/data/setting_groups.txt), and the look-ups and the fill.
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"

#include "group_oracle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <climits>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::symmetry {
namespace {

namespace oracle = kestrel::symmetry::oracle;

// The stored fields are padded with blanks, so the expected texts can be written without padding
// once this has cut them. A field of blanks alone gives npos and becomes "", which is how a row
// without a setting code reads in code_of.
std::string trimmed(std::string_view s) {
    const auto e = s.find_last_not_of(' ');
    return std::string(e == std::string_view::npos ? std::string_view{} : s.substr(0, e + 1));
}
// Row numbers in these tests count from 1 as in the document, while spgr_rows counts from 0, so
// the helpers subtract one. There is no range check: row must lie in 1 to 612.
std::string hm_of(int row) { return trimmed(spgr_rows[row - 1].hm_symbol()); }
std::string hall_of(int row) { return trimmed(spgr_rows[row - 1].hall_symbol()); }
std::string code_of(int row) { return trimmed(spgr_rows[row - 1].setting_code()); }
// The bounds are in 24ths of the cell edges, the three lower ones first and then the three upper
// ones: row 284 gives {0, -6, 0, 6, 6, 24}. Copying them into a std::array lets EXPECT_EQ compare
// and print whole boxes.
std::array<int, 6> box_of(int row) {
    std::array<int, 6> b{};
    std::copy(std::begin(spgr_rows[row - 1].Asu_Bounds), std::end(spgr_rows[row - 1].Asu_Bounds),
              b.begin());
    return b;
}
// The number goes with the symbol because the symbol alone is ambiguous: rows 111 and 113 are both
// "P 1 2/C 1".
std::string row_name(int row) { return "row " + std::to_string(row) + " " + hm_of(row); }

// Fields other than the HM symbol (and, where asked, the Hall symbol).
bool same_data(const Spgr_Table_Row& a, const Spgr_Table_Row& b, bool hall_too) {
    // With hall_too false the Hall symbols are not compared at all, as the centred triclinic rows
    // need: they share the data of "P 1" or "P -1" but have their own lattice letter. A caller
    // that needs equal HM symbols compares them itself.
    return a.Number == b.Number && (!hall_too || a.hall_symbol() == b.hall_symbol()) &&
           a.Laue_Index == b.Laue_Index && a.Point_Group_Index == b.Point_Group_Index &&
           std::equal(std::begin(a.Asu_Bounds), std::end(a.Asu_Bounds), std::begin(b.Asu_Bounds)) &&
           a.setting_code() == b.setting_code();
}

// ---------------------------------------------------------------- the rows

struct FullRow {
    // The row counts from 1, so the row tested is spgr_rows[row - 1].
    int row, number;
    // Both symbols are written without the trailing blanks of the stored fields; the test pads
    // them before it compares.
    const char* hm;
    const char* hall;
    int laue, pg;
    bool box_given;  // false where the document leaves the box open
    // Lower bounds x, y, z, then upper bounds, in 24ths. The zeros in a row with box_given false
    // are placeholders that are not compared.
    std::array<int, 6> box;
    const char* code;
};

// The table of telling rows of the source document's setting-table section,
// transcribed as printed (the double-quote character put back in the Hall
// symbols that the document spells out).
const FullRow full_rows[] = {
    {1, 1, "P 1", "P 1", 1, 1, true, {0, 0, 0, 24, 24, 24}, ""},
    {2, 1, "A 1", "A 1", 1, 1, true, {0, 0, 0, 24, 24, 24}, ""},
    {7, 1, "F 1", "F 1", 1, 1, true, {0, 0, 0, 24, 24, 24}, ""},
    {8, 2, "P -1", "-P 1", 1, 2, true, {0, 0, 0, 12, 24, 24}, ""},
    {14, 2, "F -1", "-F 1", 1, 2, true, {0, 0, 0, 12, 24, 24}, ""},
    {15, 3, "P 1 2 1", "P 2y", 2, 3, true, {0, 0, 0, 24, 24, 12}, "b"},
    {16, 3, "P 2", "P 2y", 2, 3, true, {0, 0, 0, 24, 24, 12}, "b"},
    {17, 3, "P 1 1 2", "P 2", 2, 3, true, {0, 0, 0, 12, 24, 24}, "c"},
    {18, 3, "P 2 1 1", "P 2x", 2, 3, true, {0, 0, 0, 24, 12, 24}, "a"},
    {23, 5, "C 1 2 1", "C 2y", 2, 3, true, {0, 0, 0, 12, 12, 24}, "b1"},
    {24, 5, "C 2", "C 2y", 2, 3, true, {0, 0, 0, 12, 12, 24}, "b1"},
    {25, 5, "A 1 2 1", "A 2y", 2, 3, true, {0, 0, 0, 12, 12, 24}, "b2"},
    {26, 5, "A 2", "A 2y", 2, 3, true, {0, 0, 0, 12, 12, 24}, "b2"},
    {27, 5, "I 1 2 1", "I 2y", 2, 3, true, {0, 0, 0, 12, 12, 24}, "b3"},
    {28, 5, "I 2", "I 2y", 2, 3, true, {0, 0, 0, 12, 12, 24}, "b3"},
    {29, 5, "A 1 1 2", "A 2", 2, 3, true, {0, 0, 0, 24, 12, 12}, "c1"},
    {30, 5, "B 1 1 2", "B 2", 2, 3, true, {0, 0, 0, 24, 12, 12}, "c2"},
    {31, 5, "I 1 1 2", "I 2", 2, 3, true, {0, 0, 0, 24, 12, 12}, "c3"},
    {32, 5, "B 2 1 1", "B 2x", 2, 3, true, {0, 0, 0, 12, 24, 12}, "a1"},
    {33, 5, "C 2 1 1", "C 2x", 2, 3, true, {0, 0, 0, 12, 24, 12}, "a2"},
    {34, 5, "I 2 1 1", "I 2x", 2, 3, true, {0, 0, 0, 12, 24, 12}, "a3"},
    {69, 9, "A 1 A 1", "A -2ya", 2, 4, true, {0, 0, 0, 24, 6, 24}, "-b1"},
    {71, 9, "C 1 N 1", "C -2ybc", 2, 4, true, {0, 0, 0, 24, 6, 24}, "-b2"},
    {73, 9, "I 1 C 1", "I -2yc", 2, 4, true, {0, 0, 0, 24, 6, 24}, "-b3"},
    {78, 9, "B 1 1 B", "B -2b", 2, 4, true, {0, 0, 0, 24, 24, 6}, "-c1"},
    {79, 9, "A 1 1 N", "A -2ac", 2, 4, true, {0, 0, 0, 24, 24, 6}, "-c2"},
    {80, 9, "I 1 1 A", "I -2a", 2, 4, true, {0, 0, 0, 24, 24, 6}, "-c3"},
    {84, 9, "C C 1 1", "C -2xc", 2, 4, true, {0, 0, 0, 6, 24, 24}, "-a1"},
    {85, 9, "B N 1 1", "B -2xbc", 2, 4, true, {0, 0, 0, 6, 24, 24}, "-a2"},
    {86, 9, "I B 1 1", "I -2xb", 2, 4, true, {0, 0, 0, 6, 24, 24}, "-a3"},
    {91, 11, "P 1 21/M 1", "-P 2yb", 2, 5, true, {0, 0, 0, 24, 6, 24}, "b"},
    {95, 11, "B 1 21/M 1", "-B 2yb", 2, 5, true, {0, 0, 0, 24, 6, 24}, "b"},
    {96, 11, "B 21/M", "-B 2yb", 2, 5, true, {0, 0, 0, 24, 6, 24}, "b"},
    {97, 12, "C 1 2/M 1", "-C 2y", 2, 5, true, {0, 0, 0, 12, 6, 24}, "b1"},
    {109, 12, "F 1 2/M 1", "-F 2y", 2, 5, true, {0, 0, 0, 12, 6, 24}, "b1"},
    {110, 12, "F 2/M", "-F 2y", 2, 5, true, {0, 0, 0, 12, 6, 24}, "b1"},
    {111, 13, "P 1 2/C 1", "-P 2yc", 2, 5, true, {0, 0, 0, 12, 24, 12}, "b1"},
    {112, 13, "P 2/C", "-P 2yc", 2, 5, true, {0, 0, 0, 12, 24, 12}, "b1"},
    {113, 13, "P 1 2/C 1", "-P 2yc", 2, 5, true, {0, 0, 0, 12, 24, 12}, "b1"},
    {118, 13, "P 1 1 2/A", "-P 2a", 2, 5, true, {0, 0, 0, 12, 12, 24}, "c1"},
    {119, 13, "C 1 1 2/A", "-C 2a", 2, 5, true, {0, 0, 0, 12, 12, 24}, "c1"},
    {125, 14, "P 1 21/C 1", "-P 2ybc", 2, 5, true, {0, 0, 0, 24, 6, 24}, "b1"},
    {127, 14, "B 1 21/C 1", "-B 2ybc", 2, 5, true, {0, 0, 0, 24, 6, 24}, "b1"},
    {128, 14, "B 21/C", "-B 2ybc", 2, 5, true, {0, 0, 0, 24, 6, 24}, "b1"},
    {163, 16, "P 2 2 2", "P 2 2", 3, 6, true, {0, 0, 0, 12, 12, 24}, ""},
    {164, 17, "P 2 2 21", "P 2c 2", 3, 6, true, {0, 0, 0, 12, 12, 24}, ""},
    {165, 17, "P 21 2 2", "P 2a 2a", 3, 6, true, {0, 0, 0, 24, 12, 12}, "cab"},
    {166, 17, "P 2 21 2", "P 2 2b", 3, 6, true, {0, 0, 0, 12, 24, 12}, "bca"},
    {183, 26, "P M C 21", "P 2c -2", 3, 7, true, {0, 0, 0, 12, 12, 24}, ""},
    {184, 26, "P C M 21", "P 2c -2c", 3, 7, true, {0, 0, 0, 12, 12, 24}, "ba-c"},
    {185, 26, "P 21 M A", "P -2a 2a", 3, 9, true, {0, 0, 0, 24, 12, 12}, "cab"},
    {186, 26, "P 21 A M", "P -2 2a", 3, 9, true, {0, 0, 0, 24, 12, 12}, "-cba"},
    {187, 26, "P B 21 M", "P -2 -2b", 3, 8, true, {0, 0, 0, 12, 24, 12}, "bca"},
    {188, 26, "P M 21 B", "P -2b -2", 3, 8, true, {0, 0, 0, 12, 24, 12}, "a-cb"},
    {283, 48, "P N N N:1", "P 2 2 -1n", 3, 10, true, {0, 0, 0, 6, 12, 24}, "1"},
    {284, 48, "P N N N", "-P 2ab 2bc", 3, 10, true, {0, -6, 0, 6, 6, 24}, "2"},
    {288, 50, "P B A N:1", "P 2 2 -1ab", 3, 10, true, {0, 0, 0, 12, 12, 12}, "1"},
    {289, 50, "P B A N", "-P 2ab 2b", 3, 10, true, {0, 0, 0, 6, 24, 12}, "2"},
    {290, 50, "P N C B:1", "P 2 2 -1bc", 3, 10, true, {0, 0, 0, 12, 12, 12}, "1cab"},
    {291, 50, "P N C B", "-P 2b 2bc", 3, 10, true, {0, 0, 0, 12, 6, 24}, "2cab"},
    {292, 50, "P C N A:1", "P 2 2 -1ac", 3, 10, true, {0, 0, 0, 12, 12, 12}, "1bca"},
    {293, 50, "P C N A", "-P 2a 2c", 3, 10, true, {0, 0, 0, 24, 12, 6}, "2bca"},
    {347, 62, "P N M A", "-P 2ac 2n", 3, 10, true, {0, 0, 0, 12, 6, 24}, ""},
    {348, 62, "P M N B", "-P 2bc 2a", 3, 10, true, {0, 0, 0, 6, 12, 24}, "ba-c"},
    {349, 62, "P M N B:1", "P 2ac 2ab -1ab", 3, 10, true, {0, 0, 0, 6, 12, 24}, ""},
    {350, 62, "P B N M", "-P 2c 2ab", 3, 10, true, {0, 0, 0, 24, 12, 6}, "cab"},
    {351, 62, "P B N M:1", "P 2c 2n -1c", 3, 10, true, {0, 0, 0, 24, 12, 6}, ""},
    {353, 62, "P M C N", "-P 2n 2a", 3, 10, true, {0, 0, 0, 6, 24, 12}, "bca"},
    {354, 62, "P M C N:1", "P 2bc 2a -1a", 3, 10, true, {0, 0, 0, 6, 24, 12}, ""},
    {361, 63, "B M M B", "-B 2b 2", 3, 10, true, {0, 0, 0, 12, 24, 12}, "a-cb"},
    {362, 63, "B M M B:1", "B 2ab 2c -1ac", 3, 10, false, {0, 0, 0, 0, 0, 0}, ""},
    {364, 64, "C C M B", "-C 2bc 2bc", 3, 10, true, {0, 0, 0, 12, 6, 12}, "ba-c"},
    {365, 64, "C C M B:1", "C 2bc 2n -1ab", 3, 10, true, {0, 0, 0, 12, 6, 12}, ""},
    {382, 68, "C C C A:1", "C 2 2 -1bc", 3, 10, true, {0, 0, 0, 6, 12, 12}, "1"},
    {383, 68, "C C C A", "-C 2b 2bc", 3, 10, true, {0, 0, 0, 12, 6, 12}, "2"},
    {384, 68, "C C C B:1", "C 2 2 -1bc", 3, 10, true, {0, 0, 0, 12, 6, 12}, "1ba-c"},
    {385, 68, "C C C B", "-C 2b 2c", 3, 10, true, {0, 0, 0, 6, 12, 12}, "2ba-c"},
    {386, 68, "A B A A:1", "A 2 2 -1ac", 3, 10, true, {0, 0, 0, 12, 12, 6}, "1cab"},
    {387, 68, "A B A A", "-A 2a 2c", 3, 10, true, {0, 0, 0, 12, 12, 6}, "2cab"},
    {388, 68, "A C A A:1", "A 2 2 -1ac", 3, 10, true, {0, 0, 0, 12, 6, 12}, "1-cba"},
    {389, 68, "A C A A", "-A 2ac 2c", 3, 10, true, {0, 0, 0, 12, 6, 12}, "2-cba"},
    {390, 68, "B B C B:1", "B 2 2 -1bc", 3, 10, true, {0, 0, 0, 12, 12, 6}, "1bca"},
    {391, 68, "B B C B", "-B 2bc 2b", 3, 10, true, {0, 0, 0, 6, 12, 12}, "2bca"},
    {392, 68, "B B A B:1", "B 2 2 -1bc", 3, 10, true, {0, 0, 0, 6, 12, 12}, "1a-cb"},
    {393, 68, "B B A B", "-B 2b 2bc", 3, 10, true, {0, 0, 0, 12, 12, 6}, "2a-cb"},
    {395, 70, "F D D D:1", "F 2 2 -1d", 3, 10, true, {0, 0, 0, 3, 6, 24}, "1"},
    {396, 70, "F D D D", "-F 2uv 2vw", 3, 10, true, {0, -3, 0, 3, 3, 24}, "2"},
    {399, 72, "I M C B", "-I 2a 2", 3, 10, true, {0, 0, 0, 12, 6, 12}, "cab"},
    {400, 72, "I C M A:1", "I 2 2 -1b", 3, 10, false, {0, 0, 0, 0, 0, 0}, ""},
    {401, 72, "I C M A", "-I 2b 2b", 3, 10, true, {0, 0, 0, 12, 12, 6}, "bca"},
    {410, 75, "P 4", "P 4", 4, 11, true, {0, 0, 0, 12, 12, 24}, ""},
    {420, 85, "P 4/N:1", "P 4ab -1ab", 4, 13, true, {0, 0, 0, 12, 12, 12}, "1"},
    {421, 85, "P 4/N", "-P 4a", 4, 13, true, {-6, -6, 0, 6, 6, 12}, "2"},
    {428, 90, "P 4 21 2", "P 4ab 2ab", 5, 14, true, {0, 0, 0, 12, 12, 12}, ""},
    {429, 90, "C 4 2 21", "C 4b 2", 5, 14, false, {0, 0, 0, 0, 0, 0}, ""},
    {456, 117, "P -4 B 2", "P -4 -2ab", 5, 17, true, {0, 0, 0, 12, 12, 12}, ""},
    {457, 117, "C -4 B 2", "C -4 2b", 5, 17, true, {0, 0, 0, 12, 12, 12}, ""},
    {462, 122, "I -4 2 D", "I -4 2bw", 5, 16, true, {0, 0, 0, 12, 24, 3}, ""},
    {463, 122, "F -4 D 2", "F -4 -2cd", 5, 16, true, {0, 0, 0, 12, 24, 3}, ""},
    {488, 139, "I 4/M M M", "-I 4 2", 5, 18, true, {0, 0, 0, 12, 12, 6}, ""},
    {489, 139, "F 4/M M M", "-F 4 2", 5, 18, true, {0, 0, 0, 12, 12, 6}, ""},
    {491, 141, "I 41/A M D:1", "I 4bw 2bw -1bw", 5, 18, true, {0, 0, 0, 12, 12, 3}, "1"},
    {492, 141, "I 41/A M D", "-I 4bd 2", 5, 18, true, {0, -6, 0, 12, 6, 3}, "2"},
    {495, 143, "P 3", "P 3", 8, 19, true, {0, 0, 0, 16, 16, 24}, ""},
    {496, 144, "P 31", "P 31", 8, 19, true, {0, 0, 0, 24, 24, 8}, ""},
    {497, 145, "P 32", "P 32", 8, 19, true, {0, 0, 0, 24, 24, 8}, ""},
    {498, 146, "R 3", "R 3", 8, 19, true, {0, 0, 0, 16, 16, 8}, "H"},
    {499, 146, "R 3:R", "P 3*", 6, 19, true, {0, 0, 0, 24, 24, 24}, "R"},
    {500, 147, "P -3", "-P 3", 8, 20, true, {0, 0, 0, 16, 16, 12}, ""},
    {501, 148, "R -3", "-R 3", 8, 20, true, {0, 0, 0, 16, 16, 4}, "H"},
    {502, 148, "R -3:R", "-P 3*", 6, 20, true, {0, 0, 0, 24, 24, 12}, "R"},
    {503, 149, "P 3 1 2", "P 3 2", 10, 24, true, {0, 0, 0, 16, 16, 12}, ""},
    {504, 150, "P 3 2 1", "P 3 2\"", 9, 21, true, {0, 0, 0, 16, 16, 12}, ""},
    {505, 151, "P 31 1 2", "P 31 2c (0 0 1)", 10, 24, true, {0, 0, 0, 24, 24, 4}, ""},
    {506, 152, "P 31 2 1", "P 31 2\"", 9, 21, true, {0, 0, 0, 24, 24, 4}, ""},
    {507, 153, "P 32 1 2", "P 32 2c (0 0 -1)", 10, 24, true, {0, 0, 0, 24, 24, 4}, ""},
    {508, 154, "P 32 2 1", "P 32 2\"", 9, 21, true, {0, 0, 0, 24, 24, 4}, ""},
    {509, 155, "R 3 2", "R 3 2\"", 9, 21, true, {0, 0, 0, 16, 16, 4}, "H"},
    {510, 155, "R 3 2:R", "P 3* 2", 7, 21, true, {0, 0, 0, 24, 24, 12}, "R"},
    {511, 156, "P 3 M 1", "P 3 -2\"", 9, 22, true, {0, 0, 0, 16, 16, 24}, ""},
    {512, 157, "P 3 1 M", "P 3 -2", 10, 25, true, {0, 0, 0, 16, 12, 24}, ""},
    {513, 158, "P 3 C 1", "P 3 -2\"c", 9, 22, true, {0, 0, 0, 16, 16, 12}, ""},
    {514, 159, "P 3 1 C", "P 3 -2c", 10, 25, true, {0, 0, 0, 16, 16, 12}, ""},
    {515, 160, "R 3 M", "R 3 -2\"", 9, 22, true, {0, 0, 0, 16, 16, 8}, "H"},
    {516, 160, "R 3 M:R", "P 3* -2", 7, 22, true, {0, 0, 0, 24, 24, 24}, "R"},
    {517, 161, "R 3 C", "R 3 -2\"c", 9, 22, true, {0, 0, 0, 16, 16, 4}, "H"},
    {518, 161, "R 3 C:R", "P 3* -2n", 7, 22, true, {0, 0, 0, 24, 24, 24}, "R"},
    {519, 162, "P -3 1 M", "-P 3 2", 10, 26, true, {0, 0, 0, 16, 12, 12}, ""},
    {520, 163, "P -3 1 C", "-P 3 2c", 10, 26, true, {0, 0, 0, 16, 16, 6}, ""},
    {521, 164, "P -3 M 1", "-P 3 2\"", 9, 23, true, {0, 0, 0, 16, 8, 24}, ""},
    {522, 165, "P -3 C 1", "-P 3 2\"c", 9, 23, true, {0, 0, 0, 16, 16, 6}, ""},
    {523, 166, "R -3 M", "-R 3 2\"", 9, 23, true, {0, 0, 0, 16, 16, 4}, "H"},
    {524, 166, "R -3 M:R", "-P 3* 2", 7, 23, true, {0, 0, 0, 24, 24, 12}, "R"},
    {525, 167, "R -3 C", "-R 3 2\"c", 9, 23, true, {0, 0, 0, 16, 16, 2}, "H"},
    {526, 167, "R -3 C:R", "-P 3* 2n", 7, 23, true, {6, 6, 6, 30, 30, 18}, "R"},
    {527, 168, "P 6", "P 6", 11, 27, true, {0, 0, 0, 16, 12, 24}, ""},
    {537, 178, "P 61 2 2", "P 61 2 (0 0 -1)", 12, 30, true, {0, 0, 0, 24, 24, 2}, ""},
    {538, 179, "P 65 2 2", "P 65 2 (0 0 1)", 12, 30, true, {0, 0, 0, 24, 24, 2}, ""},
    {539, 180, "P 62 2 2", "P 62 2c (0 0 1)", 12, 30, true, {0, 0, 0, 24, 24, 4}, ""},
    {540, 181, "P 64 2 2", "P 64 2c (0 0 -1)", 12, 30, true, {0, 0, 0, 24, 24, 4}, ""},
    {554, 195, "P 2 3", "P 2 2 3", 13, 35, true, {0, 0, 0, 24, 24, 12}, ""},
    {555, 196, "F 2 3", "F 2 2 3", 13, 35, true, {0, 0, -6, 12, 12, 6}, ""},
    {557, 198, "P 21 3", "P 2ac 2ab 3", 13, 35, true, {0, 0, -12, 12, 12, 12}, ""},
    {559, 200, "P M -3", "-P 2 2 3", 13, 36, true, {0, 0, 0, 12, 12, 12}, ""},
    {560, 200, "P M 3", "-P 2 2 3", 13, 36, true, {0, 0, 0, 12, 12, 12}, ""},
    {561, 201, "P N -3:1", "P 2 2 3 -1n", 13, 36, true, {0, 0, 0, 24, 12, 12}, "1"},
    {562, 201, "P N -3", "-P 2ab 2bc 3", 13, 36, true, {-6, -6, -6, 18, 6, 6}, "2"},
    {563, 201, "P N 3", "-P 2ab 2bc 3", 13, 36, true, {-6, -6, -6, 18, 6, 6}, "2"},
    {566, 203, "F D -3:1", "F 2 2 3 -1d", 13, 36, true, {0, 0, -6, 12, 6, 6}, "1"},
    {567, 203, "F D -3", "-F 2uv 2vw 3", 13, 36, true, {-3, -3, -9, 9, 3, 3}, "2"},
    {568, 203, "F D 3", "-F 2uv 2vw 3", 13, 36, true, {-3, -3, -9, 9, 3, 3}, "2"},
    {580, 212, "P 43 3 2", "P 4acd 2ab 3", 14, 37, true, {0, 0, -12, 12, 18, 6}, ""},
    {582, 214, "I 41 3 2", "I 4bd 2c 3", 14, 37, true, {-9, -3, -3, 3, 3, 9}, ""},
    {603, 227, "F D -3 M:1", "F 4d 2 3 -1d", 14, 39, true, {0, 0, -3, 12, 3, 3}, "1"},
    {604, 227, "F D -3 M", "-F 4vw 2vw 3", 14, 39, true, {-3, -3, -6, 9, 0, 0}, "2"},
    {605, 227, "F D 3 M", "-F 4vw 2vw 3", 14, 39, true, {-3, -3, -6, 9, 0, 0}, "2"},
    {611, 230, "I A -3 D", "-I 4bd 2c 3", 14, 39, true, {-3, -3, 0, 3, 3, 6}, ""},
    {612, 230, "I A 3 D", "-I 4bd 2c 3", 14, 39, true, {-3, -3, 0, 3, 3, 6}, ""},
};

// Compares the padded fields rather than trimmed text, so that a wrong pad character or a shifted
// symbol fails too.
TEST(SettingTableData, FullRowsCharacterForCharacter) {
    // Pins the length of the transcription, since a line lost from full_rows would otherwise just
    // mean one row less tested.
    ASSERT_EQ(std::size(full_rows), 158u);
    for (const FullRow& f : full_rows) {
        SCOPED_TRACE("row " + std::to_string(f.row));
        const Spgr_Table_Row& r = spgr_rows[f.row - 1];
        EXPECT_EQ(r.Number, f.number);
        // stored fields are blank-padded to their whole width
        EXPECT_EQ(r.hm_symbol(), (std::string(f.hm) + std::string(12, ' ')).substr(0, 12));
        // Appending 16 blanks and cutting at 16 pads a text of any length up to the width. "P 32
        // 2c (0 0 -1)" has exactly 16 characters and keeps no blank.
        EXPECT_EQ(r.hall_symbol(), (std::string(f.hall) + std::string(16, ' ')).substr(0, 16));
        EXPECT_EQ(r.Laue_Index, f.laue);
        EXPECT_EQ(r.Point_Group_Index, f.pg);
        // Rows 362, 400 and 429 are the ones without a given box; their boxes are still tested by
        // EveryBoxHoldsAnAsymmetricUnit.
        if (f.box_given) EXPECT_EQ(box_of(f.row), f.box);
        EXPECT_EQ(r.setting_code(), (std::string(f.code) + std::string(5, ' ')).substr(0, 5));
    }
}

// Checks the order of the rows, on which the by-number look-up depends: it gives the first row of
// a number, so a row moved ahead of its neighbours would change the default setting of that
// number.
TEST(SettingTableData, RowOrderAndFamilyRanges) {
    // The loops in these tests run to a literal 612, so a table of another length has to stop the
    // build before they read past its end or leave rows out.
    static_assert(std::size(spgr_rows) == 612);
    // Row range and number range of one crystal family, both inclusive. The row ranges join
    // without gaps, from 1 to 612.
    struct Family { const char* name; int first, last, number_lo, number_hi; };
    const Family families[] = {{"triclinic", 1, 14, 1, 2},       {"monoclinic", 15, 162, 3, 15},
                               {"orthorhombic", 163, 409, 16, 74}, {"tetragonal", 410, 494, 75, 142},
                               {"trigonal", 495, 526, 143, 167},   {"hexagonal", 527, 553, 168, 194},
                               {"cubic", 554, 612, 195, 230}};
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(spgr_rows[f.first - 1].Number, f.number_lo);
        EXPECT_EQ(spgr_rows[f.last - 1].Number, f.number_hi);
        // The two ends alone would not show a stray row inside the family, so the rows between
        // them are tested against the same limits.
        for (int row = f.first; row <= f.last; ++row) {
            EXPECT_GE(spgr_rows[row - 1].Number, f.number_lo) << row_name(row);
            EXPECT_LE(spgr_rows[row - 1].Number, f.number_hi) << row_name(row);
        }
    }
    // numbers run 1 to 230 without gaps
    EXPECT_EQ(spgr_rows[0].Number, 1);
    // Steps of 0 or 1, from number 1 in row 1 to number 230 in row 612 (the cubic family's last
    // row), mean that no number is left out and that the rows of one number stand together.
    for (int row = 2; row <= 612; ++row) {
        const int step = spgr_rows[row - 1].Number - spgr_rows[row - 2].Number;
        EXPECT_TRUE(step == 0 || step == 1) << row_name(row);
    }
    // the first row of a number is what a by-number look-up gives
    const std::map<int, std::string> first_of = {
        {14, "P 1 21/C 1"}, {48, "P N N N:1"}, {146, "R 3"}, {5, "C 1 2 1"}, {227, "F D -3 M:1"}};
    // This overload scans the constant rows it is given, so the test does not depend on the filled
    // table or on what an earlier test left in it.
    for (const auto& [number, hm] : first_of) {
        const auto row = find_spgr_row_by_number(spgr_rows, number);
        ASSERT_TRUE(row) << number;
        EXPECT_EQ(hm_of(*row), hm) << number;
    }
}

// Checks the spelling of both symbols in all rows: alphabet, single blanks, suffixes, and which
// symbols fill their field. Other tests build on it; ExtraRowsEqualTheirModels, for one, counts
// words as blanks plus one, which holds just for single inner blanks.
TEST(SettingTableData, SymbolForms) {
    int colon_1 = 0, colon_r = 0, quote = 0;
    std::set<int> quote_numbers;
    std::vector<std::string> full_hm, full_hall;
    for (int row = 1; row <= 612; ++row) {
        SCOPED_TRACE(row_name(row));
        const std::string hm = hm_of(row), hall = hall_of(row);
        ASSERT_FALSE(hm.empty());
        EXPECT_NE(hm.front(), ' ');
        EXPECT_EQ(hm.find("  "), std::string::npos);
        EXPECT_NE(std::string("PABCIRF").find(hm.front()), std::string::npos);
        // The alphabet has no lower-case letters, so an HM symbol stored as "P 21/c" would fail
        // here.
        EXPECT_EQ(hm.find_first_not_of("PABCIRFMND0123456789 -/:"), std::string::npos);
        const auto colon = hm.find(':');
        if (colon != std::string::npos) {
            // The suffix runs from the colon to the end of the text, so anything after ":1" or
            // ":R" makes the comparison fail.
            const std::string suffix = hm.substr(colon);
            EXPECT_TRUE(suffix == ":1" || suffix == ":R") << suffix;
            (suffix == ":1" ? colon_1 : colon_r)++;
        }
        // Unlike the HM symbols, Hall symbols mix cases: the lattice letter is upper case, while
        // axis and translation letters are lower case.
        EXPECT_EQ(hall.find_first_not_of("PABCIRF0123456 -xyz\"*abcnuvwd()"), std::string::npos);
        EXPECT_NE(hall.front(), ' ');
        EXPECT_EQ(hall.find("  "), std::string::npos);
        if (hall.find('"') != std::string::npos) {
            ++quote;
            // Rows and numbers are counted apart. Both come to 12 below, so none of the listed
            // numbers has two rows with the double quote.
            quote_numbers.insert(spgr_rows[row - 1].Number);
        }
        // A symbol of 12 characters leaves no blank at the end of its field, so code that looks
        // for a trailing blank to find the end would run on. The rows where this happens are
        // listed by name below, as are the Hall symbols of 16.
        if (hm.size() == 12) full_hm.push_back(hm);
        if (hall.size() == 16) full_hall.push_back(hall);
    }
    // This agrees with the counts in SettingCodeCounts: 33 rows have a code that begins with 1 (24
    // + 3 + 3 + 1 + 1 + 1), and rows 349, 351, 354, 362, 365 and 400 bear ":1" with a blank code,
    // which makes 39.
    EXPECT_EQ(colon_1, 39);
    EXPECT_EQ(colon_r, 7);
    EXPECT_EQ(quote, 12);
    EXPECT_EQ(quote_numbers, (std::set<int>{150, 152, 154, 155, 156, 158, 160, 161, 164, 165, 166, 167}));
    EXPECT_EQ(full_hm, (std::vector<std::string>{"P 42/N B C:1", "P 42/N N M:1", "P 42/N M C:1",
                                                 "P 42/N C M:1", "I 41/A M D:1", "I 41/A C D:1"}));
    EXPECT_EQ(full_hall, (std::vector<std::string>{"P 32 2c (0 0 -1)", "P 64 2c (0 0 -1)"}));
    // row 375 keeps the document's symbol "B A M B" (standard tables: "B B M B"); its
    // group is the one of its Hall symbol, number 66
    EXPECT_EQ(hm_of(375), "B A M B");
    // The Hall symbol is what ties the row to its group, and
    // EveryRowAgainstTheGroupOfItsHallSymbol compares that group with the row's number and
    // indices.
    EXPECT_EQ(hall_of(375), "-B 2b 2b");
}

// Counts the rows of each setting code. The expected counts add up to 612, so a row whose code is
// mistyped shows up twice, once as a missing count and once as an unknown code.
TEST(SettingTableData, SettingCodeCounts) {
    // the vocabulary table of setting codes, with its row counts
    const std::map<std::string, int> expected = {
        {"", 219},     {"b", 12},     {"c", 5},      {"a", 5},      {"b1", 21},    {"b2", 16},
        {"b3", 16},    {"c1", 9},     {"c2", 8},     {"c3", 8},     {"a1", 8},     {"a2", 8},
        {"a3", 8},     {"-b1", 4},    {"-b2", 4},    {"-b3", 4},    {"-c1", 2},    {"-c2", 2},
        {"-c3", 2},    {"-a1", 2},    {"-a2", 2},    {"-a3", 2},    {"cab", 44},   {"bca", 44},
        {"ba-c", 25},  {"-cba", 23},  {"a-cb", 23},  {"1", 24},     {"2", 30},     {"1cab", 3},
        {"2cab", 3},   {"1bca", 3},   {"2bca", 3},   {"1ba-c", 1},  {"2ba-c", 1},  {"1-cba", 1},
        {"2-cba", 1},  {"1a-cb", 1},  {"2a-cb", 1},  {"H", 7},      {"R", 7}};
    // operator[] starts a new code at zero. Comparing whole maps therefore also reports codes that
    // are absent from the expected list.
    std::map<std::string, int> counts;
    for (int row = 1; row <= 612; ++row) ++counts[code_of(row)];
    EXPECT_EQ(counts, expected);
    // the rows of number 5 in row order
    std::vector<std::string> five;
    for (int row = 1; row <= 612; ++row)
        if (spgr_rows[row - 1].Number == 5) five.push_back(code_of(row));
    // The twelve rows 23 to 34. The b codes come in pairs because a full symbol such as "C 1 2 1"
    // is followed by its short form "C 2" with the same code; the c and a settings have one row
    // each.
    EXPECT_EQ(five, (std::vector<std::string>{"b1", "b1", "b2", "b2", "b3", "b3", "c1", "c2", "c3",
                                              "a1", "a2", "a3"}));
    // ":R" rows are exactly the code "R" rows; the extra ":1" rows carry no code
    for (int row = 1; row <= 612; ++row) {
        const std::string hm = hm_of(row);
        // An equality of two conditions, so it fails both for a ":R" symbol without the code and
        // for the code without the suffix.
        EXPECT_EQ(hm.ends_with(":R"), code_of(row) == "R") << row_name(row);
        // Numbers 62, 63, 64 and 72 are the ones whose ":1" rows have a blank code; in other
        // numbers a ":1" row may have a code such as "1" or "1cab".
        const int n = spgr_rows[row - 1].Number;
        if (hm.ends_with(":1") && (n == 62 || n == 63 || n == 64 || n == 72))
            EXPECT_EQ(code_of(row), "") << row_name(row);
    }
}

// Many rows are second spellings or centred variants of another row. This test ties each such
// family to its model row, so that a correction made in one row and forgotten in its twin is
// noticed.
TEST(SettingTableData, ExtraRowsEqualTheirModels) {
    // centred triclinic rows: all but the symbols equal "P 1" and "P -1"
    for (int row : {2, 3, 4, 5, 6, 7}) EXPECT_TRUE(same_data(spgr_rows[row - 1], spgr_rows[0], false)) << row;
    for (int row : {9, 10, 11, 12, 13, 14}) EXPECT_TRUE(same_data(spgr_rows[row - 1], spgr_rows[7], false)) << row;
    for (int row = 2; row <= 14; ++row) {
        if (row == 8) continue;
        // the Hall symbol has the text of the HM symbol (with the minus in front for -1)
        const std::string hm = hm_of(row);
        // Rows 2 to 7 have equal HM and Hall texts, such as "A 1". From row 9 on the minus moves
        // to the front: "F -1" keeps its letter F and becomes "-F 1".
        EXPECT_EQ(hall_of(row), row < 8 ? hm : "-" + hm.substr(0, 1) + " 1") << row;
    }
    // every unique-axis-b full symbol is followed by its short symbol with the same data
    int short_rows = 0;
    for (int row = 15; row <= 162; ++row) {
        const std::string hm = hm_of(row);
        // Blanks plus one gives the words: "P 1 21/C 1" has four and "P 21/C" two. Two words mark
        // a short symbol within the monoclinic rows 15 to 162.
        const int words = static_cast<int>(std::count(hm.begin(), hm.end(), ' ')) + 1;
        if (words == 2) {
            ++short_rows;
            // The full symbol must stand directly before its short form, and the Hall symbol is
            // compared as well, since both name the same setting. Row 15 has four words, so the
            // step back stays within the monoclinic rows.
            EXPECT_TRUE(same_data(spgr_rows[row - 1], spgr_rows[row - 2], true)) << row_name(row);
            const std::string full = hm_of(row - 1);
            // "P 1 21/C 1" -> "P 21/C"
            ASSERT_EQ(full.size(), hm.size() + 4) << row_name(row);
            // Takes the lattice letter with its blank and drops "1 " in front and " 1" behind:
            // from "P 1 21/C 1" come "P " and, from position 4, the four characters "21/C". The
            // length check above has to come first, as size() - 6 is unsigned and would wrap for a
            // short text.
            EXPECT_EQ(full.substr(0, 2) + full.substr(4, full.size() - 6), hm) << row_name(row);
        }
    }
    // Without this count the loop would also pass if no short symbol were recognised.
    EXPECT_EQ(short_rows, 38);
    // row 113 repeats row 111 in every field
    EXPECT_EQ(hm_of(113), hm_of(111));
    // Indices 112 and 110 are rows 113 and 111. The repeat means that row 113 can't be the answer
    // of a look-up, as row 111 comes first with the same keys.
    EXPECT_TRUE(same_data(spgr_rows[112], spgr_rows[110], true));
    // a HM symbol occurs twice only there
    std::map<std::string, std::vector<int>> by_hm;
    // Rows are added in ascending order, so a repeated symbol gives a sorted list that can be
    // compared with {111, 113} directly.
    for (int row = 1; row <= 612; ++row) by_hm[hm_of(row)].push_back(row);
    for (const auto& [hm, rows] : by_hm)
        if (rows.size() > 1) EXPECT_EQ(rows, (std::vector<int>{111, 113})) << hm;
    // cubic symbols without the bar follow the barred symbol and equal it otherwise
    int no_bar = 0;
    for (int row = 554; row <= 612; ++row) {
        std::string hm = hm_of(row);
        // Skips the barred symbols themselves and the classes 23, 432 and -43m (indices 35, 37 and
        // 38), which have no pair of spellings with and without the bar. What remains are the
        // unbarred spellings of m-3 and m-3m.
        if (hm.find('-') != std::string::npos || spgr_rows[row - 1].Point_Group_Index == 35 ||
            spgr_rows[row - 1].Point_Group_Index == 37 || spgr_rows[row - 1].Point_Group_Index == 38)
            continue;
        ++no_bar;
        std::string barred = hm_of(row - 1);
        // "P M -3" becomes "P M 3". If the row before had no minus, find would give npos and erase
        // would throw std::out_of_range, which also fails the test.
        barred.erase(barred.find('-'), 1);
        EXPECT_EQ(barred, hm) << row_name(row);
        EXPECT_TRUE(same_data(spgr_rows[row - 1], spgr_rows[row - 2], true)) << row_name(row);
    }
    // One unbarred row for each number of the two classes: 200 to 206 are seven and 221 to 230 are
    // ten.
    EXPECT_EQ(no_bar, 17);
    // two extra rows hold the point group of their number's first row
    EXPECT_EQ(spgr_rows[456].Point_Group_Index, spgr_rows[455].Point_Group_Index);  // C -4 B 2
    EXPECT_EQ(spgr_rows[462].Point_Group_Index, spgr_rows[461].Point_Group_Index);  // F -4 D 2
}

// Checks the two indices by rules that need no operators: their ranges, the special values of the
// trigonal numbers, and agreement between the rows of one number.
TEST(SettingTableData, LaueIndexRules) {
    for (int row = 1; row <= 612; ++row) {
        SCOPED_TRACE(row_name(row));
        const Spgr_Table_Row& r = spgr_rows[row - 1];
        EXPECT_GE(r.Laue_Index, 1);
        EXPECT_LE(r.Laue_Index, 14);
        EXPECT_GE(r.Point_Group_Index, 1);
        EXPECT_LE(r.Point_Group_Index, 39);
        if (r.Number >= 143 && r.Number <= 167) {
            // Rhombohedral axes have Laue indices of their own, 6 and 7, and just the point groups
            // 19 to 23. The indices 24 to 26 tell apart two orientations on hexagonal axes, a
            // distinction that does not arise here.
            if (code_of(row) == "R") {
                EXPECT_TRUE(r.Laue_Index == 6 || r.Laue_Index == 7);
                EXPECT_GE(r.Point_Group_Index, 19);
                EXPECT_LE(r.Point_Group_Index, 23);
            } else {
                EXPECT_TRUE(r.Laue_Index >= 8 && r.Laue_Index <= 10);
            }
        }
        // rows of one number share the Laue index, rhombohedral axes aside
        const auto first = find_spgr_row_by_number(spgr_rows, r.Number);
        // Number 146 shows why the R rows are left out: row 498 has index 8 and row 499 has 6. The
        // dereference is sound because the search must find at least the current row.
        if (code_of(row) != "R") EXPECT_EQ(r.Laue_Index, spgr_rows[*first - 1].Laue_Index);
    }
}

// ------------------------------------------------- against cctbx's groups

const std::vector<oracle::OracleRow>& setting_groups() {
    // Read once, on the first call, and shared by the two oracle tests. A failure to load is
    // therefore reported in whichever test runs first; the other still stops at its own check that
    // there are 612 groups.
    static const std::vector<oracle::OracleRow> rows = [] {
        std::string error;
        auto r = oracle::load_oracle_file(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/setting_groups.txt",
                                          &error);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return the rows.
        EXPECT_EQ(error, "");
        return r;
    }();
    return rows;
}

using Dir = std::array<int, 3>;

// The direction fixed by a twofold rotation r (a non-zero column of r + 1),
// reduced, first non-zero component positive.
Dir twofold_axis(const std::array<int, 9>& r) {
    // For a twofold r, r times r is the identity, so r(r + 1) = r + 1: each column of r + 1 is
    // left unchanged by r and, unless zero, lies along the axis.
    for (int j = 0; j < 3; ++j) {
        // r is stored row by row, so column j is r[j], r[3 + j], r[6 + j], with one added on the
        // diagonal. For diag(-1, 1, -1) column 0 is zero and is skipped, and column 1 is (0, 2,
        // 0), which reduces to (0, 1, 0).
        Dir d{r[j] + (j == 0), r[3 + j] + (j == 1), r[6 + j] + (j == 2)};
        if (d == Dir{0, 0, 0}) continue;
        // At least one component is non-zero here, so the divisor is at least 1.
        const int g = std::gcd(std::gcd(std::abs(d[0]), std::abs(d[1])), std::abs(d[2]));
        for (int& c : d) c /= g;
        // An axis and its opposite are the same line. Making the first non-zero component positive
        // gives one form, which the look-ups in a std::set<Dir> need.
        const int lead = d[0] != 0 ? d[0] : d[1] != 0 ? d[1] : d[2];
        if (lead < 0)
            for (int& c : d) c = -c;
        return d;
    }
    // Not reached for a twofold rotation: its trace is -1, so r + 1 has trace 2 and can't be zero.
    return {0, 0, 0};
}

// What expected_indices needs to know of a group: the class, and the directions that separate
// settings of one class from each other.
struct PointGroupFacts {
    std::string symbol;          // class, e.g. "mm2", "-42m", "-6m2"
    // Directions in the form that twofold_axis gives, in terms of the cell axes of the row's own
    // setting.
    std::set<Dir> twofold, mirror_normal;
};

// The point-group class from the rotation types (det, trace) of the operators.
PointGroupFacts point_group_of(const std::vector<oracle::ExactOp>& ops) {
    // A set drops the copies that differ just in translation. An F-centred group has four
    // operators per rotation, and counting them all would give a wrong order below.
    std::set<std::array<int, 9>> rots;
    for (const auto& op : ops) rots.insert(op.r);
    PointGroupFacts f;
    int inv = 0, two = 0, mir = 0, three = 0, four = 0, m4 = 0, six = 0, m6 = 0;
    for (const auto& r : rots) {
        // Determinant and trace do not depend on the choice of axes, so the same test serves
        // orthogonal, hexagonal and rhombohedral cells. Proper rotations have trace -1, 0, 1, 2
        // for orders 2, 3, 4, 6; the improper ones have the opposite sign in both values.
        const int det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                        r[2] * (r[3] * r[7] - r[4] * r[6]);
        const int tr = r[0] + r[4] + r[8];
        if (det == 1 && tr == -1) { ++two; f.twofold.insert(twofold_axis(r)); }
        if (det == 1 && tr == 0) ++three;
        if (det == 1 && tr == 1) ++four;
        if (det == 1 && tr == 2) ++six;
        if (det == -1 && tr == -3) ++inv;
        if (det == -1 && tr == 1) {
            ++mir;
            // A mirror is a twofold rotation times the inversion. Its negative is thus a twofold
            // whose axis is the normal of the mirror plane.
            std::array<int, 9> minus{};
            for (int k = 0; k < 9; ++k) minus[k] = -r[k];
            f.mirror_normal.insert(twofold_axis(minus));
        }
        if (det == -1 && tr == -1) ++m4;
        if (det == -1 && tr == -2) ++m6;
    }
    // The order narrows the class to a few candidates, and the counts of operator types decide
    // between them. Identity and the improper threefolds have no counter, since no decision needs
    // them.
    const int n = static_cast<int>(rots.size());
    std::string& s = f.symbol;
    switch (n) {
        case 1: s = "1"; break;
        case 2: s = inv ? "-1" : two ? "2" : "m"; break;
        case 3: s = "3"; break;
        // The order of the tests matters: 2/m, 4 and -4 each contain one twofold and are taken out
        // first. Of the two classes left, 222 has three twofolds and mm2 one.
        case 4: s = inv ? "2/m" : four ? "4" : m4 ? "-4" : two == 3 ? "222" : "mm2"; break;
        case 6: s = inv ? "-3" : six ? "6" : m6 ? "-6" : two ? "32" : "3m"; break;
        // -42m contains mirrors as 4mm does, so its improper fourfolds are asked for before the
        // mirrors.
        case 8: s = inv ? (four ? "4/m" : "mmm") : m4 ? "-42m" : mir ? "4mm" : "422"; break;
        case 12:
            // Both groups with a centre contain threefolds, so the sixfolds separate them. Without
            // a centre, eight threefold operations mark 23, as the hexagonal classes of this order
            // have two.
            s = inv ? (six ? "6/m" : "-3m") : m6 ? "-6m2" : three == 8 ? "23" : mir ? "6mm" : "622";
            break;
        case 16: s = "4/mmm"; break;
        case 24: s = inv ? (six ? "6/mmm" : "m-3") : m4 ? "-43m" : "432"; break;
        case 48: s = "m-3m"; break;
        // An order that no crystal class has. expected_indices turns the "?" into {0, 0}, which no
        // row holds, so the row fails with the symbol printed.
        default: s = "?";
    }
    return f;
}

// Laue and point-group indices of a row by the table's rules, from its operators.
std::pair<int, int> expected_indices(const PointGroupFacts& f, bool rhombohedral_axes) {
    // The directions tell apart orientations of one class. ab is the sum of a and b, which on
    // hexagonal axes is equivalent to a and b through the threefold axis.
    const Dir a{1, 0, 0}, b{0, 1, 0}, c{0, 0, 1}, ab{1, 1, 0};
    const std::string& s = f.symbol;
    const auto has = [](const std::set<Dir>& set, const Dir& d) { return set.count(d) > 0; };
    // The twofold of mm2 may lie along c, b or a, giving 7, 8 or 9. Among the rows of number 26,
    // "P M C 21" has 7, "P B 21 M" has 8 and "P 21 M A" has 9.
    if (s == "mm2") return {3, has(f.twofold, c) ? 7 : has(f.twofold, b) ? 8 : 9};
    // Twofolds along the cell edges give 16, as in "I -4 2 D"; twofolds along the diagonals give
    // 17, as in "P -4 B 2".
    if (s == "-42m") return {5, has(f.twofold, a) && has(f.twofold, b) ? 16 : 17};
    if (s == "-6m2") return {12, has(f.twofold, a) ? 32 : 33};
    const std::map<std::string, int> trig = {{"3", 19}, {"-3", 20}, {"32", 21}, {"3m", 22}, {"-3m", 23}};
    if (trig.count(s)) {
        // The classes 3 and -3 have neither twofolds nor mirrors, so there is no orientation to
        // tell apart.
        const bool low = s == "3" || s == "-3";
        if (rhombohedral_axes) return {low ? 6 : 7, trig.at(s)};
        if (low) return {8, trig.at(s)};
        // Asks for a twofold or a mirror normal along an edge. Both sets are needed because 3m has
        // just mirrors and 32 just twofolds.
        const bool along = has(f.twofold, a) || has(f.twofold, b) || has(f.twofold, ab) ||
                           has(f.mirror_normal, a) || has(f.mirror_normal, b) || has(f.mirror_normal, ab);
        // The other orientation has Laue index 10 and a point-group index three higher: "P 3 M 1"
        // has 9 and 22, "P 3 1 M" has 10 and 25.
        return {along ? 9 : 10, trig.at(s) + (along ? 0 : 3)};
    }
    const std::map<std::string, std::pair<int, int>> other = {
        {"1", {1, 1}},     {"-1", {1, 2}},     {"2", {2, 3}},    {"m", {2, 4}},       {"2/m", {2, 5}},
        {"222", {3, 6}},   {"mmm", {3, 10}},   {"4", {4, 11}},   {"-4", {4, 12}},     {"4/m", {4, 13}},
        {"422", {5, 14}},  {"4mm", {5, 15}},   {"4/mmm", {5, 18}}, {"6", {11, 27}},   {"-6", {11, 28}},
        {"6/m", {11, 29}}, {"622", {12, 30}},  {"6mm", {12, 31}}, {"6/mmm", {12, 34}}, {"23", {13, 35}},
        {"m-3", {13, 36}}, {"432", {14, 37}},  {"-43m", {14, 38}}, {"m-3m", {14, 39}}};
    const auto it = other.find(s);
    // {0, 0} lies outside both index ranges, so an unknown class can't match a row by accident.
    return it == other.end() ? std::pair{0, 0} : it->second;
}

// Pure translations (24ths) that the lattice letter of a HM symbol implies.
std::set<std::array<int, 3>> centring_of(const std::string& hm) {
    // A ":R" symbol begins with R, but its cell is the primitive rhombohedral one. It has to be
    // read as P, or two centring vectors would be expected that the group lacks.
    const bool rhombohedral_axes = hm.ends_with(":R");
    switch (rhombohedral_axes ? 'P' : hm.front()) {
        case 'A': return {{0, 0, 0}, {0, 12, 12}};
        case 'B': return {{0, 0, 0}, {12, 0, 12}};
        case 'C': return {{0, 0, 0}, {12, 12, 0}};
        case 'I': return {{0, 0, 0}, {12, 12, 12}};
        // 16 and 8 of 24 are 2/3 and 1/3: the centring (2/3, 1/3, 1/3) and its double on hexagonal
        // axes.
        case 'R': return {{0, 0, 0}, {16, 8, 8}, {8, 16, 16}};
        case 'F': return {{0, 0, 0}, {0, 12, 12}, {12, 0, 12}, {12, 12, 0}};
        default: return {{0, 0, 0}};
    }
}

// True when some image of the point p / den (den a multiple of 24) under the
// operators and a lattice shift lies in the closed box (24ths).
bool has_image_in_box(const std::vector<oracle::ExactOp>& ops, const std::array<int64_t, 3>& p,
                      int64_t den, const std::array<int, 6>& box) {
    // Translations and box bounds are in 24ths and the point is in units of 1/den. The factor k
    // brings all to the same integers, so that points on a face of the box are judged without
    // rounding.
    const int64_t k = den / 24;
    for (const auto& op : ops) {
        bool inside = true;
        // Lattice shifts move each coordinate by whole cells independently, so the three axes can
        // be tested one after the other and the first miss ends the work for this operator.
        for (int i = 0; i < 3 && inside; ++i) {
            const int64_t q = op.r[3 * i] * p[0] + op.r[3 * i + 1] * p[1] + op.r[3 * i + 2] * p[2] +
                              op.t[i] * k;
            // With q the image's coordinate, the shifted value q + n den must lie within the
            // bounds; moving q to the other side gives limits for n den alone.
            const int64_t lo = box[i] * k - q, hi = box[i + 3] * k - q;
            // an integer n with lo <= n den <= hi
            const auto floor_div = [](int64_t a, int64_t d) { return a >= 0 ? a / d : -((-a + d - 1) / d); };
            // The largest multiple of den not above hi is the one candidate needed. For den 24,
            // bounds 0 to 12 and q = 30, lo is -30 and hi is -18; the multiple is -24, which is
            // not below lo, and the point lands at 6.
            inside = floor_div(hi, den) * den >= lo;
        }
        if (inside) return true;
    }
    return false;
}

// Recomputes from each group's operators what the table states in its row: number, lattice letter,
// Laue index and point group. The operators come from the Hall symbol, so a slip in any one of
// these fields makes them disagree.
TEST(SettingTableOracle, EveryRowAgainstTheGroupOfItsHallSymbol) {
    const auto& groups = setting_groups();
    // ASSERT, because the loop indexes groups by row and a short file would be read past its end.
    ASSERT_EQ(groups.size(), 612u) << "setting_groups.txt must hold every row";
    std::map<std::string, int> number_of_hall;
    for (int row = 1; row <= 612; ++row) {
        SCOPED_TRACE(row_name(row));
        const oracle::OracleRow& g = groups[row - 1];
        const Spgr_Table_Row& r = spgr_rows[row - 1];
        ASSERT_EQ(g.row, row);
        // the key: "<number> <HM symbol> | <Hall symbol>" as cctbx was given them; cctbx
        // found the row's number for the group of the Hall symbol
        EXPECT_EQ(g.key, std::to_string(r.Number) + " " + hm_of(row) + " | " + hall_of(row));
        // a group: closed under composition
        ASSERT_FALSE(g.ops.empty());
        // The closure adds missing products, so it is larger than the list when the operators are
        // not a complete group.
        EXPECT_EQ(oracle::closure(g.ops).size(), g.ops.size());
        // the lattice letter of the symbol is the lattice of the group
        std::set<std::array<int, 3>> translations;
        for (const auto& op : g.ops)
            if (op.is_identity_rotation()) translations.insert(op.t);
        EXPECT_EQ(translations, centring_of(hm_of(row)));
        // Laue class and point group by the table's rules (two rows take their number's
        // first row's point group instead)
        auto [laue, pg] = expected_indices(point_group_of(g.ops), code_of(row) == "R");
        // "C -4 B 2" is "P -4 B 2" on a cell turned by 45 degrees. Its twofolds lie along the
        // edges and the rule would give 16, but the table keeps the 17 of row 456. Row 463 is the
        // opposite case.
        if (row == 457) pg = 17;
        if (row == 463) pg = 16;
        EXPECT_EQ(r.Laue_Index, laue) << point_group_of(g.ops).symbol;
        EXPECT_EQ(r.Point_Group_Index, pg) << point_group_of(g.ops).symbol;
        // no Hall text is shared by two numbers
        const auto [it, fresh] = number_of_hall.emplace(hall_of(row), r.Number);
        if (!fresh) EXPECT_EQ(it->second, r.Number);
    }
}

// A box serves its purpose if any point of space can be moved into it by the group. The test tries
// this with a regular grid and with pseudo-random points, then compares the volume of the box with
// the smallest one possible.
TEST(SettingTableOracle, EveryBoxHoldsAnAsymmetricUnit) {
    const auto& groups = setting_groups();
    ASSERT_EQ(groups.size(), 612u);
    int exact = 0, beyond = 0;
    for (int row = 1; row <= 612; ++row) {
        SCOPED_TRACE(row_name(row));
        const auto& ops = groups[row - 1].ops;
        const auto box = box_of(row);
        // Each edge has a positive length, which the volume below relies on: two reversed edges
        // would multiply to a positive product.
        for (int i = 0; i < 3; ++i) ASSERT_LT(box[i], box[i + 3]);
        // every point k/24 (special positions included) and a few thousand
        // pseudo-random points have an image in the closed box
        for (int64_t x = 0; x < 24; ++x)
            for (int64_t y = 0; y < 24; ++y)
                for (int64_t z = 0; z < 24; ++z)
                    ASSERT_TRUE(has_image_in_box(ops, {x, y, z}, 24, box)) << x << " " << y << " " << z;
        // The start value depends on the row alone, so a failing point comes back in the next run
        // and each row gets its own sequence.
        uint64_t state = 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(row);
        // 24 times 65536. It has to stay a multiple of 24 for has_image_in_box, and it is fine
        // enough that the points rarely fall on symmetry elements.
        const int64_t den = 24 << 16;
        for (int n = 0; n < 2000; ++n) {
            std::array<int64_t, 3> p{};
            for (auto& c : p) {
                // Unsigned arithmetic wraps modulo 2 to the 64th by definition, as this generator
                // expects. The next line uses the upper bits because the low bits of such a
                // generator repeat after short periods.
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                c = static_cast<int64_t>((state >> 33) % static_cast<uint64_t>(den));
            }
            ASSERT_TRUE(has_image_in_box(ops, p, den, box)) << p[0] << " " << p[1] << " " << p[2];
        }
        const int volume = (box[3] - box[0]) * (box[4] - box[1]) * (box[5] - box[2]);
        // no box can be smaller than an asymmetric unit
        EXPECT_GE(volume * static_cast<int>(ops.size()), 24 * 24 * 24);
        exact += volume * static_cast<int>(ops.size()) == 24 * 24 * 24;
        // Counts boxes that reach outside the cell, such as row 284 with a lower bound of -6 or
        // row 526 with an upper bound of 30.
        beyond += *std::min_element(box.begin(), box.end()) < 0 ||
                  *std::max_element(box.begin(), box.end()) > 24;
    }
    // the document counts 450 exact units and 42 rows beyond 0..24 for its own boxes;
    // the derived boxes of the rows it does not print are often tighter
    EXPECT_GE(exact, 450);
    // Both counts go into the test report. The number of boxes beyond the cell is recorded without
    // being tested.
    RecordProperty("exact_asymmetric_units", exact);
    RecordProperty("boxes_beyond_the_cell", beyond);
}

// ------------------------------------------------------------- look-ups

class SettingTableLookup : public ::testing::Test {
protected:
    // The table is shared state that tests here change in place and other tests release. A refill
    // before each test puts the constant rows back, so the order of the tests does not matter.
    void SetUp() override { Init_Spgr_Table(); }
};

// The look-ups without a span search the filled table. The cases fix the rules for case, blanks
// and length, and that the first of several matching rows wins: "P N N N" gives 284, since row 283
// ends in ":1", while number 48 gives 283.
TEST_F(SettingTableLookup, DocumentedCases) {
    // got is computed while the array is built, after SetUp has filled the table. An empty
    // optional stands for no matching row.
    struct Case { const char* what; std::optional<int> got; std::optional<int> want; };
    const Case cases[] = {
        {"number 48", find_spgr_row_by_number(48), 283},
        {"symbol P N N N", find_spgr_row_by_symbol("P N N N"), 284},
        {"symbol p n n n", find_spgr_row_by_symbol("p n n n"), 284},
        {"symbol pnnn", find_spgr_row_by_symbol("pnnn"), std::nullopt},
        {"number 146", find_spgr_row_by_number(146), 498},
        {"symbol R 3:R", find_spgr_row_by_symbol("R 3:R"), 499},
        {"symbol r 3:r", find_spgr_row_by_symbol("r 3:r"), 499},
        {"number 3", find_spgr_row_by_number(3), 15},
        {"symbol P 2", find_spgr_row_by_symbol("P 2"), 16},
        {"Hall p 2y", find_spgr_row_by_hall("p 2y"), 15},
        {"symbol P 1 2/C 1", find_spgr_row_by_symbol("P 1 2/C 1"), 111},
        {"symbol P M -3", find_spgr_row_by_symbol("P M -3"), 559},
        {"symbol P M 3", find_spgr_row_by_symbol("P M 3"), 560},
        {"Hall -P 2 2 3", find_spgr_row_by_hall("-P 2 2 3"), 559},
        {"Hall c 2 2 -1BC", find_spgr_row_by_hall("c 2 2 -1BC"), 382},
        {"Hall A 2 2 -1AC", find_spgr_row_by_hall("A 2 2 -1AC"), 386},
        {"Hall b 2 2 -1bc", find_spgr_row_by_hall("b 2 2 -1bc"), 390},
        {"exact Hall C 2 2 -1bc", find_spgr_row_by_hall_exact("C 2 2 -1bc"), 382},
        {"exact Hall C 2 2 -1BC", find_spgr_row_by_hall_exact("C 2 2 -1BC"), std::nullopt},
        {"exact Hall P 2Y", find_spgr_row_by_hall_exact("P 2Y"), std::nullopt},
        {"exact Hall P 3 2\"", find_spgr_row_by_hall_exact("P 3 2\""), 504},
        {"symbol B A M B", find_spgr_row_by_symbol("B A M B"), 375},
        {"symbol B B M B", find_spgr_row_by_symbol("B B M B"), std::nullopt},
        // leading blanks go; a text longer than 12 is judged by its first 12
        {"symbol behind blanks", find_spgr_row_by_symbol("   P 21/C"), 126},
        {"symbol, 12 + blanks", find_spgr_row_by_symbol("P 42/N B C:1      "), 478},
        {"symbol, words after 12", find_spgr_row_by_symbol("P 1 21/C 1  and more"), 125},
        {"symbol, 13th character", find_spgr_row_by_symbol("P 1 21/C 1 x"), std::nullopt},
        {"symbol, prefix only", find_spgr_row_by_symbol("P 21/"), std::nullopt},
        // Hall: the text cut or padded to 16; no removal of leading blanks
        {"Hall, 16 + junk", find_spgr_row_by_hall("P 32 2c (0 0 -1)junk"), 507},
        {"Hall behind a blank", find_spgr_row_by_hall(" P 2y"), std::nullopt},
        {"Hall with trailing blanks", find_spgr_row_by_hall("-P 2ybc      "), 125},
        {"empty symbol", find_spgr_row_by_symbol(""), std::nullopt},
        {"blank symbol", find_spgr_row_by_symbol("      "), std::nullopt},
        {"empty Hall", find_spgr_row_by_hall(""), std::nullopt},
        {"number 0", find_spgr_row_by_number(0), std::nullopt},
        {"number 231", find_spgr_row_by_number(231), std::nullopt},
        {"number INT_MIN", find_spgr_row_by_number(INT_MIN), std::nullopt},
        {"binary symbol", find_spgr_row_by_symbol(std::string_view("P\0\xff\x80 1", 6)), std::nullopt},
        {"binary Hall", find_spgr_row_by_hall(std::string(300, '\xe9')), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // These lines check that the row numbers expected above stand for the intended rows, so that a
    // shift of the table is told apart from a faulty look-up.
    EXPECT_EQ(hm_of(478), "P 42/N B C:1");
    EXPECT_EQ(hall_of(499), "P 3*");
    EXPECT_EQ(spgr_rows[498].Laue_Index, 6);
    EXPECT_EQ(hall_of(284), "-P 2ab 2bc");
    EXPECT_EQ(hall_of(16), hall_of(15));
}

// Takes the expected answers from a plain search of the constant rows, independent of the look-up
// code, and asks for each row by its own keys.
TEST_F(SettingTableLookup, EveryRowsKeysFindTheFirstRowWithThem) {
    for (int row = 1; row <= 612; ++row) {
        SCOPED_TRACE(row_name(row));
        const Spgr_Table_Row& r = spgr_rows[row - 1];
        int first_hm = 0, first_hall = 0;
        // Zero means not found yet. The loop can't end with a zero left, as the row matches itself
        // at k = row at the latest.
        for (int k = 1; k <= row && (!first_hm || !first_hall); ++k) {
            if (!first_hm && spgr_rows[k - 1].hm_symbol() == r.hm_symbol()) first_hm = k;
            if (!first_hall && spgr_rows[k - 1].hall_symbol() == r.hall_symbol()) first_hall = k;
        }
        std::string lower = hm_of(row);
        // tolower is undefined for negative values other than EOF, hence the step through unsigned
        // char.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(find_spgr_row_by_symbol(hm_of(row)), first_hm);
        EXPECT_EQ(find_spgr_row_by_symbol(lower), first_hm);
        EXPECT_EQ(find_spgr_row_by_hall(hall_of(row)), first_hall);
        // The exact look-up gets the stored field with its blanks, whereas the calls above pass
        // trimmed text; both must arrive at the same row.
        EXPECT_EQ(find_spgr_row_by_hall_exact(r.hall_symbol()), first_hall);
        // the row a look-up gives has the key asked for, and row 113 is never it
        EXPECT_NE(first_hm, 113);
        EXPECT_NE(first_hall, 113);
        EXPECT_NE(find_spgr_row_by_number(r.Number), 113);
    }
}

// The look-ups of the filled table (through its index) answer as the scan
// of the constant rows does, for every row's keys in several spellings and
// every number; a row changed in place is found or missed as the scan finds it.
TEST_F(SettingTableLookup, IndexedLookUpsEqualTheScanOfEveryRow) {
    // New storage: no row of it has been taken for writing, so the index answers.
    Free_Spgr_Table();
    Init_Spgr_Table();
    // If a row had been taken for writing, the comparisons below might run without the index and
    // prove nothing about it, so the test stops here.
    ASSERT_FALSE(std::as_const(spgr_tables_state()).Spgr_Table.handed_out_for_writing());
    // Passing a span selects the overloads that scan the given rows; the calls without it go to
    // the filled table.
    const std::span<const Spgr_Table_Row> rows(spgr_rows);
    // Six spellings per key: as stored, lower case, with leading blanks, with trailing blanks,
    // with further text, and the first half alone. Some of them should miss; what counts is that
    // index and scan give the same answer, hit or miss.
    const auto spellings = [](std::string s) {
        std::string lower = s;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return std::vector<std::string>{s, lower, "  " + s, s + "   ", s + " tail text", s.substr(0, s.size() / 2)};
    };
    for (int row = 1; row <= 612; ++row) {
        SCOPED_TRACE(row_name(row));
        for (const std::string& t : spellings(hm_of(row)))
            EXPECT_EQ(find_spgr_row_by_symbol(t), find_spgr_row_by_symbol(rows, t)) << '"' << t << '"';
        for (const std::string& t : spellings(hall_of(row)))
            EXPECT_EQ(find_spgr_row_by_hall(t), find_spgr_row_by_hall(rows, t)) << '"' << t << '"';
    }
    // Goes beyond 1 to 230 at both ends, so that a number used as an index without a range check
    // would be noticed.
    for (int number = -1; number <= 232; ++number)
        EXPECT_EQ(find_spgr_row_by_number(number), find_spgr_row_by_number(rows, number)) << number;

    // Access through this non-const reference takes rows for writing. From here on the index, made
    // from the constant rows, may no longer match the table.
    auto& table = spgr_tables_state().Spgr_Table;
    table[283].HM_Symbol[0] = 'X';
    table[283].Hall_Symbol[1] = 'Q';
    table[14].Number = 999;
    // The reference is now a scan of the changed table itself, not of spgr_rows.
    EXPECT_EQ(find_spgr_row_by_symbol("P N N N"), find_spgr_row_by_symbol(std::span<const Spgr_Table_Row>(table), "P N N N"));
    EXPECT_EQ(find_spgr_row_by_hall("-P 2ab 2bc"), find_spgr_row_by_hall(std::span<const Spgr_Table_Row>(table), "-P 2ab 2bc"));
    // Row 15 was the first of number 3 and has become 999, so the answer moves on to row 16.
    EXPECT_EQ(find_spgr_row_by_number(3), 16);
    // A row before the image's answer given its key, and a row given a key
    // that no constant row has, are found where the scan finds them.
    std::memcpy(table[4].HM_Symbol, "P 21/C      ", 12);      // row 5, "I 1"
    std::memcpy(table[5].Hall_Symbol, "-P 2ybc         ", 16);  // row 6, "R 1"
    std::memcpy(table[6].HM_Symbol, "Q 9         ", 12);      // row 7, "F 1"
    std::memcpy(table[7].Hall_Symbol, "Q 9             ", 16);  // row 8, "-P 1"
    // Row 9 now precedes row 16, the answer to number 3 a moment ago.
    table[8].Number = 3;                                       // row 9, "A -1"
    table[9].Number = 231;                                     // row 10, "B -1"
    EXPECT_EQ(find_spgr_row_by_symbol("P 21/C"), 5);
    EXPECT_EQ(find_spgr_row_by_hall("-P 2ybc"), 6);
    EXPECT_EQ(find_spgr_row_by_symbol("Q 9"), 7);
    EXPECT_EQ(find_spgr_row_by_hall("q 9"), 8);
    EXPECT_EQ(find_spgr_row_by_number(3), 9);
    EXPECT_EQ(find_spgr_row_by_number(231), 10);
    // Row 7 was the one row with "F 1" and has been overwritten, so the index entry for that
    // symbol must not be believed.
    EXPECT_EQ(find_spgr_row_by_symbol("F 1"), std::nullopt);
    // The refill has to undo both kinds of change: lost keys are found again at their old rows,
    // and the invented key "Q 9" is gone.
    Init_Spgr_Table();
    EXPECT_EQ(find_spgr_row_by_symbol("P N N N"), 284);
    EXPECT_EQ(find_spgr_row_by_number(3), 15);
    EXPECT_EQ(find_spgr_row_by_symbol("P 21/C"), 126);
    EXPECT_EQ(find_spgr_row_by_symbol("Q 9"), std::nullopt);
    // A row taken for writing before a refill and written after it is still
    // found where the scan finds it (the refill keeps the storage).
    Spgr_Table_Row& row_5 = table[4];
    Init_Spgr_Table();
    std::memcpy(row_5.HM_Symbol, "P 21/C      ", 12);
    EXPECT_EQ(find_spgr_row_by_symbol("P 21/C"), 5);
    // Puts row 5 back, so that the write through the old reference does not outlive the test.
    Init_Spgr_Table();
}

// The builder reads the tables through const rows only, so that a table
// filled once keeps answering through its index.
TEST_F(SettingTableLookup, BuildingGroupsTakesNoRowForWriting) {
    // Both tables are released first, since rows taken for writing by earlier tests would make the
    // final checks fail whatever the builder does.
    Free_Spgr_Table();
    Free_Wyckoff_Table();
    Init_Spgr_Table();
    Init_Wyckoff_Table();
    Space_Group_Data g;
    // The calls go through different ways of naming a group: short and full symbols, a number, and
    // rhombohedral axes. The groups themselves are not checked here, just how the tables were
    // accessed.
    for (const char* symbol : {"P 21/c", "F d -3 m", "14", "P 1 21/c 1", "R -3 m:R", "P 2 2 2a"}) Set_SpaceGroup(symbol, g);
    Set_SpaceGroup("-F 4 2 3", g, std::nullopt, std::nullopt, "HAL");
    Set_SpaceGroup("-P 2yac", g, std::nullopt, std::nullopt, "HAL");  // a Hall symbol no row spells so
    // One non-const access to a row inside the builder would be enough to set this mark and fail
    // the test.
    EXPECT_FALSE(std::as_const(spgr_tables_state()).Spgr_Table.handed_out_for_writing());
    EXPECT_FALSE(std::as_const(spgr_tables_state()).Wyckoff_Table.handed_out_for_writing());
}

TEST_F(SettingTableLookup, BoxesInFractions) {
    // "R -3 C:R": 6/24 to 30/24 along x and y, 6/24 to 18/24 along z
    const auto row = find_spgr_row_by_symbol("R -3 C:R");
    // The row has to be confirmed before *row is used, as dereferencing an empty optional is
    // undefined.
    ASSERT_EQ(row, 526);
    const auto b = box_of(*row);
    // Elements 0 to 2 are the lower bounds and 3 to 5 the upper ones, so b[i] and b[i + 3] belong
    // to one axis. The upper bound 30 gives 1.25: a box may reach past the end of the cell.
    EXPECT_DOUBLE_EQ(b[0] / 24.0, 0.25);
    EXPECT_DOUBLE_EQ(b[3] / 24.0, 1.25);
    EXPECT_DOUBLE_EQ(b[4] / 24.0, 1.25);
    EXPECT_DOUBLE_EQ(b[2] / 24.0, 0.25);
    EXPECT_DOUBLE_EQ(b[5] / 24.0, 0.75);
    // "P N N N": 0 to 1/4, -1/4 to 1/4, 0 to 1
    EXPECT_EQ(box_of(284), (std::array<int, 6>{0, -6, 0, 6, 6, 24}));
}

// ---------------------------------------------------------------- the fill

TEST(SettingTableFill, FillRefillAndRelease) {
    // The reference names the table object and not its rows, so it stays usable while the storage
    // behind it is released and filled again.
    auto& table = spgr_tables_state().Spgr_Table;
    Free_Spgr_Table();
    EXPECT_TRUE(table.empty());
    // A capacity of zero shows that the memory was given back; clearing the table alone would
    // leave it allocated.
    EXPECT_EQ(table.capacity(), 0u);
    EXPECT_EQ(find_spgr_row_by_number(1), std::nullopt);  // not allocated: nothing to find
    Free_Spgr_Table();                                      // release of a released table
    EXPECT_TRUE(table.empty());

    Init_Spgr_Table();
    ASSERT_EQ(table.size(), 612u);
    // Kept to show that a refill reuses the memory, on which references to rows held across a
    // refill depend.
    const Spgr_Table_Row* storage = table.data();
    // a reader changes a row; the next fill restores it in the same storage
    table[283].Number = 999;
    table[283].HM_Symbol[0] = 'X';
    Init_Spgr_Table();
    EXPECT_EQ(table.data(), storage);
    ASSERT_EQ(table.size(), 612u);
    // Compares all rows and not just the changed one, as the refill must restore the whole table.
    // same_data leaves out the HM symbol, so that is compared separately.
    for (int row = 1; row <= 612; ++row)
        EXPECT_TRUE(same_data(table[row - 1], spgr_rows[row - 1], true) &&
                    table[row - 1].hm_symbol() == spgr_rows[row - 1].hm_symbol())
            << row_name(row);
    EXPECT_EQ(find_spgr_row_by_symbol("P N N N"), 284);

    Free_Spgr_Table();
    EXPECT_TRUE(table.empty());
    // A fill after a release has to allocate afresh. It also leaves the shared table filled when
    // the test ends.
    Init_Spgr_Table();
    EXPECT_EQ(table.size(), 612u);
    EXPECT_EQ(table[283].hm_symbol(), spgr_rows[283].hm_symbol());
}

}  // namespace
}  // namespace kestrel::symmetry
