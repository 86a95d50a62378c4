// SPDX-License-Identifier: GPL-3.0-or-later
#include "symsift.hpp"

#include <kestrel/symmetry/setting_table.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

using namespace kestrel;
using symsift::Sift_Box;

// Each system's rows: the count the report prints, and the rows hold
// exactly the space-group numbers of the system (3-15, 16-74, 75-142,
// 143-167, 168-194, 195-230) with a neighbour of another system on either side.
TEST(SystemRows, CountsAndNumberRanges) {
    struct Case { char letter; int count; int lo, hi; };
    const Case cases[] = {{'M', 148, 3, 15},   {'O', 247, 16, 74},   {'T', 85, 75, 142},
                          {'R', 32, 143, 167}, {'H', 27, 168, 194}, {'C', 59, 195, 230}};
    for (const Case& c : cases) {
        const auto rows = symsift::crystal_system_rows(c.letter);
        ASSERT_TRUE(rows) << c.letter;
        EXPECT_EQ(rows->last - rows->first + 1, c.count) << c.letter;
        EXPECT_EQ(rows->name.size(), 12u);
        for (int r = rows->first; r <= rows->last; ++r) {
            const int n = symmetry::spgr_rows[r - 1].Number;
            EXPECT_TRUE(n >= c.lo && n <= c.hi) << c.letter << " row " << r << " number " << n;
        }
        EXPECT_LT(symmetry::spgr_rows[rows->first - 2].Number, c.lo);
        if (rows->last < 612) {
            EXPECT_GT(symmetry::spgr_rows[rows->last].Number, c.hi);
        }
    }
    EXPECT_FALSE(symsift::crystal_system_rows(' '));
}

class RunDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("symsift_core_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    static void write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::filesystem::path dir_, old_;
};

// A powder list of 7 well separated peaks of a cubic 4 A cell (Fm-3m
// reflections: 111 200 220 311 222 400 331), CRLF line ends.
std::string powder_file(float intensity_first) {
    std::string t = "Pattern of test  Lambda: 1.5406 CELL: 4 4 4 90 90 90\r\n7 SPGr: F m -3 m <- cubic\r\n";
    const char* rows[] = {"1 1 1", "2 0 0", "2 2 0", "3 1 1", "2 2 2", "4 0 0", "3 3 1"};
    const float tt[] = {38.9, 45.3, 66.0, 79.4, 83.7, 100.9, 113.9};
    for (int i = 0; i < 7; ++i)
        t += std::string(rows[i]) + " 1 " + std::to_string(i == 0 ? intensity_first : 100.0f + i) + " 1.0 " +
             std::to_string(tt[i]) + " 0.1\r\n";
    return t;
}

// The information window's lines, one text.
std::string info_text(const symsift::Sift_Outcome& out) {
    std::string t;
    for (const std::string& l : out.info) t += l + "\n";
    return t;
}

// 3 % of a largest intensity of 1000 is 30 (printed 30.0000), the title is
// taken from line 1 without its carriage return, and the wavelength guard
// stops the powder ranking with an error box and no list (and no report:
// the information window shows what was found).
TEST_F(RunDir, PowderMinimumAndWavelengthGuard) {
    write("cub.hkl", powder_file(1000.0f));
    symsift::Symsift_Settings s;
    s.code = "cub";
    s.reflection_file = "cub";
    s.powder = true;
    s.crystal_system = 'C';
    s.maximum_angle = 120.0f;
    s.wavelength = 0.0f;
    for (int i = 0; i < 3; ++i) s.cell[i] = 4.0f, s.cell[i + 3] = 90.0f;
    const auto out = symsift::Check_Space_Groups(s);
    EXPECT_EQ(s.reflection_file, "cub.hkl");
    EXPECT_EQ(s.title, "Pattern of test  Lambda: 1.5406 CELL: 4 4 4 90 90 90");
    EXPECT_FLOAT_EQ(out.minimum, 30.0f);
    const std::string spg = info_text(out);
    EXPECT_FALSE(std::filesystem::exists("cub.spg"));
    EXPECT_NE(spg.find("    Minimum (for observed)      :      30.0000\n"), std::string::npos) << spg;
    EXPECT_NE(spg.find("    Maximum intensity           :    1000.0000\n"), std::string::npos);
    EXPECT_EQ(out.box, Sift_Box::error);
    EXPECT_TRUE(out.ranked.empty());
    EXPECT_EQ(spg.find("Merit"), std::string::npos);

    // The settings keep the percentage: a second run (as after Browse refills
    // the threshold field from the settings) tests 3 % of 1000 again, not
    // 30 % (30 read back as a percentage would give a minimum of 300).
    EXPECT_FLOAT_EQ(s.threshold, 3.0f);
    const auto again = symsift::Check_Space_Groups(s);
    EXPECT_FLOAT_EQ(again.minimum, 30.0f);
    const std::string spg2 = info_text(again);
    EXPECT_NE(spg2.find("                Threshold in %      :     3.00\n"), std::string::npos) << spg2;
    EXPECT_NE(spg2.find("    Minimum (for observed)      :      30.0000\n"), std::string::npos);
}

// A wavelength far below a real one would put about (4/3) pi (2 s_max)^3 V
// reflections below s_max: at 1e-4 A and 2theta up to 120 degrees,
// s_max = sin(60)/1e-4 = 8660 and a 4 A cubic cell gives 1.4e15; the run
// ends at once with a box, no ranking. At 0.5 A (s_max = 1.732, 11000
// points) it ranks as usual.
TEST_F(RunDir, TinyWavelengthIsRefusedQuickly) {
    write("cub.hkl", powder_file(1000.0f));
    symsift::Symsift_Settings s;
    s.code = "cub";
    s.reflection_file = "cub.hkl";
    s.powder = true;
    s.crystal_system = 'C';
    s.maximum_angle = 120.0f;
    s.wavelength = 1.0e-4f;
    for (int i = 0; i < 3; ++i) s.cell[i] = 4.0f, s.cell[i + 3] = 90.0f;
    const auto start = std::chrono::steady_clock::now();
    auto out = symsift::Check_Space_Groups(s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(out.box, Sift_Box::error);
    EXPECT_EQ(out.box_text.rfind("Too many reflections to rank the groups up to sin(theta)/lambda= 8660.", 0), 0u)
        << out.box_text;
    EXPECT_TRUE(out.ranked.empty());
    s.wavelength = 0.5f;
    out = symsift::Check_Space_Groups(s);
    EXPECT_EQ(out.box, Sift_Box::none) << out.box_text;
    EXPECT_FALSE(out.ranked.empty());
}

// A cell and a group that cannot be built are told apart.
TEST(PowderPositions, BadCellAndBadGroup) {
    const float good[6] = {5, 6, 7, 90, 90, 90};
    const float flat[6] = {5, 6, 0, 90, 90, 90};
    EXPECT_EQ(symsift::Powder_Positions("-P 2ac 2n", flat, 0.5f), symsift::Positions_Bad_Cell);
    EXPECT_EQ(symsift::Powder_Positions("Q 9 9 9", good, 0.5f), symsift::Positions_Bad_Group);
    EXPECT_GT(symsift::Powder_Positions("-P 2ac 2n", good, 0.5f), 1);
}

// A wavelength of 0.01 A over a 12 A cell (s up to sin 60 / 0.01 = 86.6)
// puts some 4 10^10 lattice points in the sphere: the ranking is refused with a
// box naming the limit of sin(theta)/lambda instead of allocating gigabytes.
// The same list ranks at 1.5406 A.
TEST_F(RunDir, PowderSphereTooLargeIsRefused) {
    write("cub.hkl", powder_file(1000.0f));
    const float cube[6] = {12, 12, 12, 90, 90, 90};
    EXPECT_EQ(symsift::Powder_Positions("-F 4 2 3", cube, 86.6f), symsift::Positions_Too_Many);
    EXPECT_GT(symsift::Powder_Positions("-F 4 2 3", cube, 0.56f), 1);
    symsift::Symsift_Settings s;
    s.code = "cub";
    s.reflection_file = "cub.hkl";
    s.powder = true;
    s.crystal_system = 'C';
    s.maximum_angle = 120.0f;
    std::copy(cube, cube + 6, s.cell);
    s.wavelength = 0.01f;
    auto out = symsift::Check_Space_Groups(s);
    EXPECT_EQ(out.box, Sift_Box::error);
    EXPECT_EQ(out.box_text,
              "Too many reflections to rank the groups up to sin(theta)/lambda= 86.6025: check Lambda and the maximum angle");
    EXPECT_TRUE(out.ranked.empty());
    s.threshold = 3.0f;
    s.wavelength = 1.5406f;
    out = symsift::Check_Space_Groups(s);
    EXPECT_EQ(out.box, Sift_Box::none) << out.box_text;
    EXPECT_FALSE(out.ranked.empty());
}

// Too few good reflections end the run with the stop box and leave an
// earlier report as it was; a missing file writes nothing.
TEST_F(RunDir, TooFewGoodAndMissingFile) {
    write("few.hkl", "   1   0   0   100.00    1.00\n   0   1   0     1.00    1.00\n");
    symsift::Symsift_Settings s;
    s.code = "few";
    s.reflection_file = "few.hkl";
    write("few.spg", "an earlier report\n");
    auto out = symsift::Check_Space_Groups(s);
    EXPECT_EQ(out.box, Sift_Box::stop);
    EXPECT_EQ(out.box_text, "Too few GOOD reflections! \r\nHumm..., re-measure your crystal!");
    EXPECT_EQ(read("few.spg"), "an earlier report\n");

    s.reflection_file = "nothere.hkl";
    s.code = "none";
    out = symsift::Check_Space_Groups(s);
    EXPECT_EQ(out.box_text, "Sorry, not found the reflection file nothere.hkl");
    EXPECT_FALSE(std::filesystem::exists("none.spg"));
}

// A free-format list: one reflection to a line (CR LF ends read as LF);
// blank lines hold none. A reflection split over lines is refused at its
// first line: taking the numbers of the next line would lose its
// reflection.
TEST_F(RunDir, FreeFormatReflectionsOneToALine) {
    write("free.hkl", "1 1 0 500 5\r\n2 0 0 800 8\r\n\r\n0 0 2 400 4\n1 1 1 1000 10\n2 1 1 250 2.5\n"
                      "0 2 0 100 1\n\n  \n");
    symsift::Symsift_Settings s;
    s.code = "free";
    s.reflection_file = "free.hkl";
    s.layout = 1;
    auto out = symsift::Check_Space_Groups(s);
    EXPECT_EQ(out.box, Sift_Box::none) << out.box_text;
    EXPECT_EQ(out.good, 6);
    const std::string spg = read("free.spg");
    EXPECT_NE(spg.find("       2   0   0    800.0000      8.0000   1\n       0   0   2"), std::string::npos) << spg;

    write("free.hkl", "1 1 0 500 5\r\n2\r\n0\r\n0 800\r\n8\r\n0 0 2 400 4\n1 1 1 1000 10\n2 1 1 250 2.5\n");
    out = symsift::Check_Space_Groups(s);
    EXPECT_EQ(out.box, Sift_Box::error);
    EXPECT_EQ(out.box_text.rfind("File free.hkl, line 2: the line holds 1 of the 5 numbers of a reflection (\"2\"); "
                                 "1 reflections were read before it.", 0),
              0u)
        << out.box_text;
}

// CIF positioning: the data start after the item names of the loop with the
// sigma item; the cosine item is recognised; the 0 0 0 line ends the list.
TEST_F(RunDir, CifListStopsAtZeroReflection) {
    bool cos = false;
    const std::vector<std::string> lines = {"data_x", "loop_", "_refln_index_h", "_refln_F_squared_sigma",
                                            "_refln_nonius_diffracted_cos_cstar", "   1    0    0   100.00     1.00"};
    EXPECT_EQ(symsift::Read_Cif_Reflections(lines, cos), 5u);
    EXPECT_TRUE(cos);
    EXPECT_EQ(symsift::Read_Cif_Reflections({"a", "b"}, cos), 2u);
}

// The report of a small P 21/c list, golden. Checked by hand: 3 % of 1000 is
// 30; 2 1 0 (40 > 3 x 10) is good, the weak ones are not; P 21/c explains
// 0 1 0, 0 3 0 (0k0, k odd) and 1 0 1, 2 0 1, 0 0 1 (h0l, l odd): 5; P 2/c
// and P c the three h0l; P 21 and P 21/m the two 0k0; every centred setting
// meets a strong reflection it forbids (2 1 1 for C, 1 1 0 for A and I).
TEST_F(RunDir, SingleCrystalReportGolden) {
    std::filesystem::copy_file(std::string(SYMSIFT_DATA) + "/mono.hkl", "mono.hkl");
    symsift::Symsift_Settings s;
    s.code = "mono";
    s.reflection_file = "mono.hkl";
    const float cell[6] = {5, 6, 7, 90, 100, 90};
    std::copy(cell, cell + 6, s.cell);
    const auto out = symsift::Check_Space_Groups(s);
    EXPECT_EQ(out.box, Sift_Box::none) << out.box_text;
    EXPECT_TRUE(out.report_written);
    EXPECT_EQ(read("mono.spg"), read(std::string(SYMSIFT_DATA) + "/mono.spg"));
    ASSERT_EQ(out.ranked.size(), 8u);
    EXPECT_EQ(symmetry::spgr_rows[out.ranked[0].row - 1].Number, 14);
    EXPECT_EQ(out.ranked[0].absences, 5);
    // The window gets the head with a first line of 4 blanks, but not the
    // list of reflections.
    EXPECT_EQ(out.info.front(), "    ");
    for (const std::string& line : out.info) EXPECT_EQ(line.find("List of read reflections"), std::string::npos);
}

// A reflection line that cannot be read refuses the list: the box and the
// report name the file and the line (1-based, the line as it stands), and
// no group is listed. One case per kind of list; blank lines after the last
// reflection are no error.
TEST_F(RunDir, UnreadableReflectionLineRefusesTheList) {
    const std::string good = "1 1 0 500 5\n0 2 0 800 8\n1 0 2 950 9\n0 0 2 400 4\n1 1 1 1000 10\n2 1 1 250 2.5\n";
    const std::string shelx = "   1   1   0  500.00    5.00\n   0   2   0  800.00    8.00\n   1   0   2  950.00    9.00\n"
                              "   0   0   2  400.00    4.00\n   1   1   1 1000.00   10.00\n   2   1   1  250.00    2.50\n";
    const std::string powder_head = "title\n7\n";
    const std::string powder_refs = "1 0 0 1 100 1 10.0 0.1\n0 1 0 1 100 1 12.0 0.1\n0 0 1 1 100 1 14.0 0.1\n"
                                    "1 1 0 1 100 1 16.0 0.1\n1 0 1 1 100 1 18.0 0.1\n";
    const struct {
        const char* what;
        int layout;
        bool powder;
        std::string text;
        int line;
        std::string words;
    } cases[] = {
        {"free format, NaN", 1, false, good + "1 2 1 nan 1\n0 1 0 0.4 1\n", 7, "1 2 1 nan 1"},
        {"free format, a word", 1, false, good + "1 2 x 90 1\n", 7, "1 2 x 90 1"},
        {"free format, cut record", 1, false, good + "1 2 1\n", 7, "1 2 1"},
        // A line short of its sigma, or of intensity and sigma, inside the
        // list: the next line's numbers are no part of it.
        {"free format, no sigma", 1, false, "1 1 0 500 5\n   1    2    3      12.4194\n  -3   -4    2   100.0   2.0\n" + good,
         2, "1    2    3      12.4194"},
        {"free format, h k l alone", 1, false, "1 1 0 500 5\n   1    2    3\n  -3   -4    2   100.0   2.0\n" + good, 2,
         "1    2    3"},
        {"CIF, a line cut before its sigma", 2, false,
         "data_x\nloop_\n_refln_index_h\n_refln_F_squared_sigma\n   1    0    0   100.00     1.00\n"
         "   0    1    0   100.00\n   0    0    1   100.00     1.00\n",
         6, "0    1    0   100.00"},
        {"free format, overflow", 1, false, good + "1 2 1 1e39 1\n", 7, "1 2 1 1e39 1"},
        {"SHELX, a word", 0, false, shelx + "   1   2   1   xx.00    1.00\n   0   1   0    0.40    1.00\n", 7,
         "1   2   1   xx.00    1.00"},
        {"SHELX, a blank line inside the list", 0, false, shelx + "\n   1   2   1   90.00    1.00\n", 7, ""},
        // Fixed columns would read the missing intensity and sigma as 0.
        {"SHELX, a line cut after h k l", 0, false, shelx + "   1   0   1\n   0   1   0    0.40    1.00\n", 7,
         "1   0   1"},
        {"SHELX, a line without its sigma", 0, false, shelx + "   1   0   1   20.00\n", 7, "1   0   1   20.00"},
        // F8.2 reads 1e39 as 1e37 (two implied decimals): finite, but beyond
        // what the report's field (F12.4) can show.
        {"SHELX, a value the report cannot hold", 0, false, shelx + "   1   0   1    1e39    1.00\n", 7,
         "1   0   1    1e39    1.00"},
        {"free format, a value the report cannot hold", 1, false, good + "1 2 1 2e7 1\n", 7, "1 2 1 2e7 1"},
        // Extreme indices: refused with their line, none overflows the
        // extinction test.
        {"free format, h 2147483647", 1, false, "1 1 0 500 5\n2147483647 0 0 10 1\n" + good, 2, "2147483647 0 0 10 1"},
        {"free format, k -2147483648", 1, false, "1 1 0 500 5\n0 -2147483648 0 10 1\n" + good, 2, "0 -2147483648 0 10 1"},
        {"free format, l -2147483647", 1, false, "1 1 0 500 5\n0 0 -2147483647 10 1\n" + good, 2, "0 0 -2147483647 10 1"},
        {"powder, h -2147483648", 0, true, powder_head + "-2147483648 0 0 1 100 1 10.0 0.1\n" + powder_refs, 3,
         "-2147483648 0 0 1 100 1 10.0 0.1"},
        {"powder, a word", 0, true, powder_head + powder_refs + "1 1 1 1 zz 1 20.0 0.1\n", 8,
         "1 1 1 1 zz 1 20.0 0.1"},
        {"powder, a line without its FWHM", 0, true, powder_head + "1 0 0 1 100 1 10.0\n" + powder_refs + "1 1 1 1 50 1 20.0 0.1\n",
         3, "1 0 0 1 100 1 10.0"},
        {"powder, list shorter than announced", 0, true, powder_head + powder_refs + "1 1 1 1 50 1 20.0 0.1\n", 8,
         "1 1 1 1 50 1 20.0 0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("m.hkl", c.text);
        write("m.spg", "an earlier report\n");
        symsift::Symsift_Settings s;
        s.code = "m";
        s.reflection_file = "m.hkl";
        s.layout = c.layout;
        s.powder = c.powder;
        s.wavelength = 1.54f;
        const float cell[6] = {5.1f, 6.2f, 7.3f, 90, 101, 90};
        std::copy(cell, cell + 6, s.cell);
        const auto out = symsift::Check_Space_Groups(s);
        EXPECT_EQ(out.box, Sift_Box::error);
        const std::string where = "File m.hkl, line " + std::to_string(c.line) + ": ";
        EXPECT_EQ(out.box_text.rfind(where, 0), 0u) << out.box_text;
        EXPECT_NE(out.box_text.find("\"" + c.words + "\""), std::string::npos) << out.box_text;
        EXPECT_TRUE(out.ranked.empty());
        // The refused run leaves the earlier report as it was; the
        // information window says why.
        EXPECT_EQ(read("m.spg"), "an earlier report\n");
        EXPECT_FALSE(out.report_written);
        const auto said = [&](const std::string& text) {
            return std::any_of(out.info.begin(), out.info.end(),
                               [&](const std::string& l) { return l.find(text) != std::string::npos; });
        };
        EXPECT_TRUE(said(" => " + where));
        EXPECT_TRUE(said(" => No report written: m.spg is left as it was"));
    }
}

// A monoclinic list with all its lines readable: P 1 21/c 1 comes first with the 4
// absences counted by hand (h0l with l odd: 1 0 1, 2 0 1; 0k0 with k odd:
// 0 1 0, 0 3 0; all below the minimum 1000 x 3 % = 30).
TEST_F(RunDir, CorrectedListRanksP21cFirst) {
    write("m.hkl", "1 1 0 500 5\n0 2 0 800 8\n1 0 2 950 9\n0 0 2 400 4\n1 1 1 1000 10\n2 1 1 250 2.5\n"
                   "-1 0 2 300 3\n1 2 1 90 1\n0 1 0 0.4 1\n0 3 0 0.3 1\n1 0 1 0.2 1\n2 0 1 0.5 1\n\n");
    symsift::Symsift_Settings s;
    s.code = "m";
    s.reflection_file = "m.hkl";
    s.layout = 1;
    const auto out = symsift::Check_Space_Groups(s);
    ASSERT_EQ(out.box, Sift_Box::none) << out.box_text;
    ASSERT_FALSE(out.ranked.empty());
    EXPECT_EQ(symmetry::spgr_rows[out.ranked[0].row - 1].Number, 14);
    EXPECT_EQ(out.ranked[0].absences, 4);
    EXPECT_EQ(symmetry::spgr_rows[out.ranked[0].row - 1].hall_symbol().substr(0, 7), "-P 2ybc");
}

// Each group number is listed under its accepted setting with the most
// absences: for a B-centred P 21/m crystal (-B 2yb) the first accepted
// setting of No. 11 is the primitive P 1 21/m 1, which explains only the 0k0
// absences; the listed one must be -B 2yb with every absence of the list
// (counted here by a plain loop: h + l odd, or 0k0 with k odd), and no
// group may be listed with more.
TEST_F(RunDir, EachNumberUnderItsSettingWithTheMostAbsences) {
    std::string text;
    int absent_count = 0;
    for (int h = -3; h <= 3; ++h)
        for (int k = 0; k <= 3; ++k)
            for (int l = 0; l <= 3; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const bool absent = (h + l) % 2 != 0 || (h == 0 && l == 0 && k % 2 != 0);
                absent_count += absent ? 1 : 0;
                text += std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l) +
                        (absent ? " 0.1 1\n" : " 500 5\n");
            }
    write("b.hkl", text);
    symsift::Symsift_Settings s;
    s.code = "b";
    s.reflection_file = "b.hkl";
    s.layout = 1;
    const auto out = symsift::Check_Space_Groups(s);
    ASSERT_EQ(out.box, Sift_Box::none) << out.box_text;
    int listed_11 = 0;
    for (const auto& c : out.ranked) {
        EXPECT_LE(c.absences, absent_count);
        const auto& row = symmetry::spgr_rows[c.row - 1];
        if (row.Number != 11) continue;
        ++listed_11;
        EXPECT_EQ(std::string(row.hall_symbol().substr(0, 6)), "-B 2yb");
        EXPECT_EQ(c.absences, absent_count);
    }
    EXPECT_EQ(listed_11, 1);
    ASSERT_FALSE(out.ranked.empty());
    EXPECT_EQ(out.ranked[0].absences, absent_count);
}

// A SHELX list ends with its 0 0 0 line, which is kept as a reflection;
// text after it (as some programs append) is not read and refuses nothing.
TEST_F(RunDir, ShelxListEndsAtItsZeroLine) {
    write("s.hkl", "   1   1   0  500.00    5.00\n   0   2   0  800.00    8.00\n   1   0   2  950.00    9.00\n"
                   "   0   0   2  400.00    4.00\n   1   1   1 1000.00   10.00\n   2   1   1  250.00    2.50\n"
                   "   0   0   0    0.00    0.00\nCELL 5.1 6.2 7.3 90 101 90\nwritten by some program\n");
    symsift::Symsift_Settings s;
    s.code = "s";
    s.reflection_file = "s.hkl";
    const auto out = symsift::Check_Space_Groups(s);
    EXPECT_EQ(out.box, Sift_Box::none) << out.box_text;
    EXPECT_EQ(out.good, 6);
    EXPECT_NE(read("s.spg").find("       0   0   0      0.0000      0.0000   0\n"), std::string::npos) << read("s.spg");

    // The closing line written as three zeros alone closes the list alike.
    write("s.hkl", "   1   1   0  500.00    5.00\n   0   2   0  800.00    8.00\n   1   0   2  950.00    9.00\n"
                   "   0   0   2  400.00    4.00\n   1   1   1 1000.00   10.00\n   2   1   1  250.00    2.50\n"
                   "   0   0   0\nwritten by some program\n");
    const auto bare = symsift::Check_Space_Groups(s);
    EXPECT_EQ(bare.box, Sift_Box::none) << bare.box_text;
    EXPECT_EQ(bare.good, 6);
}

}  // namespace
