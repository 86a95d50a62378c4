// SPDX-License-Identifier: GPL-3.0-or-later
// The frame viewer's loading arithmetic without a window: the UB dialog's
// text both ways, the numbers of directory entries and the range a listing
// offers, the entries a read takes, the search's year and cycle, the
// directory of a found numor, and the detector grid.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "frames/frame_mode.hpp"
#include "frames/frame_state.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/instrument/instrument_state.hpp"

namespace kestrel::tracewell {
namespace {

core::Mat3<float> filled(float v) {
    core::Mat3<float> m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = v;
    return m;
}

std::array<float, 3> row(const core::Mat3<float>& m, int i) { return {m(i, 0), m(i, 1), m(i, 2)}; }

using Row = std::array<float, 3>;
constexpr Row Nines = {9, 9, 9};

struct UB_Case {
    const char* name;
    std::string text;
    std::string separator;
    bool ok;
    Row r1, r2, r3;  // the rows afterwards (a matrix of 9s before)
};

TEST(Frame_UB_Text, RowsBetweenTheSeparators) {
    const std::string long_gap(250, ' ');
    const std::vector<UB_Case> cases = {
        {"identity in three lines", "1 0 0\n0 1 0\n0 0 1", "\n", true, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        // The kit's text ends its lines in CR LF: with LF as the separator the
        // CR is a line-break character and separates like a blank.
        {"kit's line ends, LF separator", "1,2,3\r\n4,5,6\r\n7,8,9", "\n", true, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
        {"kit's line ends, CR LF separator", "1 2 3\r\n4 5 6\r\n7 8 9", "\r\n", true, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
        // No separator: b = d = 0, rows 1 and 2 empty, the line is row 3.
        {"one line", "1 2 3", "\n", false, Nines, Nines, {1, 2, 3}},
        // A break after row 3 is the last separator: row 2 takes the first
        // three numbers between the first and the last break, row 3 is empty.
        {"break after the third row", "1 2 3\n4 5 6\n7 8 9\n", "\n", false, {1, 2, 3}, {4, 5, 6}, Nines},
        {"a word that is no number", "1 x 0\n0 1 0\n0 0 1", "\n", false, Nines, {0, 1, 0}, {0, 0, 1}},
        {"two values in a row", "1 0\n0 1 0\n0 0 1", "\n", false, Nines, {0, 1, 0}, {0, 0, 1}},
        {"not a finite number", "nan 0 0\n0 1 0\n0 0 inf", "\n", false, Nines, {0, 1, 0}, Nines},
        {"exponents and signs", "1.5e-1 -2D0 +3\n.5,-.25,1E+1\n0.000001 0 -0", "\n", true, {0.15f, -2, 3},
         {0.5f, -0.25f, 10}, {1e-6f, 0, 0}},
        {"more than three values: the rest is not read", "1 2 3 4\n5 6 7 8\n9 10 11 12", "\n", true, {1, 2, 3},
         {5, 6, 7}, {9, 10, 11}},
        // "1 0 0\n" is 6 characters, then 250 blanks end the 256 read: the
        // second break and row 3 lie beyond, so the first break is also the
        // last and both rows 2 and 3 come out empty.
        {"text beyond 256 characters", "1 0 0\n" + long_gap + "\n0 1 0\n0 0 1", "\n", false, {1, 0, 0}, Nines,
         Nines},
        {"empty text", "", "\n", false, Nines, Nines, Nines},
    };
    for (const auto& c : cases) {
        core::Mat3<float> ub = filled(9);
        EXPECT_EQ(Parse_UB_Matrix_Text(c.text, c.separator, ub), c.ok) << c.name;
        EXPECT_EQ(row(ub, 0), c.r1) << c.name;
        EXPECT_EQ(row(ub, 1), c.r2) << c.name;
        EXPECT_EQ(row(ub, 2), c.r3) << c.name;
    }
}

// The dialog takes a typed matrix only when its three rows read: a text
// refused with the message leaves the matrix given before whole (its rows 2
// and 3 were replaced by the readable rows of the refused text).
TEST(Frame_UB_Text, RefusedTextLeavesTheGivenMatrixWhole) {
    struct Case {
        const char* text;
        bool taken;
    };
    const Case cases[] = {{"1 x 0\\n0 1 0\\n0 0 1", false}, {"1 0 0\\n0 1 0", false}, {"1 0 0\\n0 1 0\\n0 0 1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        gui::Gui_Start_Headless(std::string("set ") + std::to_string(Frame_UB_Text) + " " + c.text + "\nbutton 1\n");
        Register_Frame_Mode_Resources();
        gui::WDialogLoad(Frame_Panel_Dialog);
        User_UB() = User_UB_Matrix{};
        User_UB().ub = filled(9);
        User_UB().given = true;
        Read_UB_Matrix_Dialog();
        // Taken: the identity typed; refused: the 9s given before.
        for (int i = 0; i < 3; ++i) {
            Row want = Nines;
            if (c.taken) want = {i == 0 ? 1.f : 0.f, i == 1 ? 1.f : 0.f, i == 2 ? 1.f : 0.f};
            EXPECT_EQ(row(User_UB().ub, i), want) << "row " << i + 1;
        }
        EXPECT_TRUE(User_UB().given);
        gui::Gui_End();
    }
}

TEST(Frame_UB_Text, WrittenAsF10_6RowsAndReadBack) {
    core::Mat3<float> ub;
    const float v[3][3] = {{0.11f, -0.12f, 1.0f}, {-12.5f, 0.0f, 0.0000004f}, {123.5f, -0.0000006f, 3}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ub(i, j) = v[i][j];
    // F10.6: ten characters, six decimals, the value rounded (4e-7 gives
    // 0.000000, -6e-7 gives -0.000001).
    const std::string want =
        "  0.110000 -0.120000  1.000000\r\n"
        "-12.500000  0.000000  0.000000\r\n"
        "123.500000 -0.000001  3.000000";
    EXPECT_EQ(UB_Matrix_Text(ub, "\r\n"), want);
    core::Mat3<float> back = filled(9);
    ASSERT_TRUE(Parse_UB_Matrix_Text(want, "\r\n", back));
    EXPECT_FLOAT_EQ(back(0, 1), -0.12f);
    EXPECT_FLOAT_EQ(back(1, 0), -12.5f);
    EXPECT_FLOAT_EQ(back(2, 1), -0.000001f);
    EXPECT_EQ(UB_Matrix_Text(filled(0), "\n"), "  0.000000  0.000000  0.000000\n"
                                               "  0.000000  0.000000  0.000000\n"
                                               "  0.000000  0.000000  0.000000");
}

TEST(Frame_Dir_Listing, NumbersOfEntryNames) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"000123", 123},       {"123", 123},       {" 12 ", 12},      {"+7", 7},
        {"-5", -5},            {"0", 0},           {"readme", -1},    {"000125.Z", -1},
        {"12a", -1},           {"1 2", -1},        {"", -1},          {"-", -1},
        {"2147483647", INT_MAX}, {"2147483648", -1}, {"00000000000000000000042", 42},
    };
    for (const auto& [name, number] : cases) EXPECT_EQ(Numor_Name_Number(name), number) << '"' << name << '"';
}

TEST(Frame_Dir_Listing, RangeOffered) {
    // Entry n/2 = 2 of 4 in listing order is 000125.
    Numor_Listing_Range r = Listing_Range(Make_Dir_Listing({"000123", "000125", "000124", "readme"}));
    EXPECT_EQ(r.lowest, 123);
    EXPECT_EQ(r.highest, 125);
    EXPECT_TRUE(r.any_numor);
    EXPECT_EQ(r.suggested_last, 125);

    r = Listing_Range(Make_Dir_Listing({"000042"}));
    EXPECT_EQ(r.lowest, 42);
    EXPECT_EQ(r.suggested_last, 42);
    // Three entries: entry 1.
    r = Listing_Range(Make_Dir_Listing({"000007", "000009", "000008"}));
    EXPECT_EQ(r.suggested_last, 7);

    // Names that are no numbers: the largest int and -1, nothing to read.
    r = Listing_Range(Make_Dir_Listing({"readme", "notes"}));
    EXPECT_EQ(r.lowest, INT_MAX);
    EXPECT_EQ(r.highest, -1);
    EXPECT_FALSE(r.any_numor);

    // Zero and negative numbers are no numors but count for the highest.
    r = Listing_Range(Make_Dir_Listing({"0", "-3"}));
    EXPECT_EQ(r.lowest, INT_MAX);
    EXPECT_EQ(r.highest, 0);
    EXPECT_FALSE(r.any_numor);
}

TEST(Frame_Dir_Listing, EntriesAReadTakes) {
    const Numor_Dir_Listing l = Make_Dir_Listing({"000123", "000125", "000124", "readme", "0", "000122"});
    bool capped = true;
    // In listing order, numbers of the range only.
    EXPECT_EQ(Numor_Read_Entries(l, 123, 124, 2, capped), (std::vector<int>{0, 2}));
    EXPECT_FALSE(capped);
    EXPECT_EQ(Numor_Read_Entries(l, 0, 200, 200, capped), (std::vector<int>{0, 1, 2, 5}));
    EXPECT_TRUE(Numor_Read_Entries(l, 200, 300, 101, capped).empty());
    EXPECT_FALSE(capped);

    // One numor written with and without leading zeros: three entries for a
    // range of one; the read stops at its one record.
    const Numor_Dir_Listing twice = Make_Dir_Listing({"123", "000123", "0123"});
    EXPECT_EQ(Numor_Read_Entries(twice, 123, 123, 1, capped), (std::vector<int>{0}));
    EXPECT_TRUE(capped);
    EXPECT_TRUE(Numor_Read_Entries(Numor_Dir_Listing{}, 1, 10, 10, capped).empty());
    EXPECT_FALSE(capped);
}

TEST(Frame_Search, YearAndCycleOfTheLists) {
    EXPECT_EQ(Search_Year(1, "----"), -1);
    EXPECT_EQ(Search_Year(0, ""), -1);
    EXPECT_EQ(Search_Year(2, "1973"), 73);
    EXPECT_EQ(Search_Year(37, "2008"), 8);
    // The year 2000 gives 0, the cycle directories' "00" of that year.
    EXPECT_EQ(Search_Year(29, "2000"), 0);
    EXPECT_EQ(Search_Cycle(8), -1);
    EXPECT_EQ(Search_Cycle(0), -1);
    EXPECT_EQ(Search_Cycle(1), 1);
    EXPECT_EQ(Search_Cycle(7), 7);
}

TEST(Frame_Search, DirectoryOfTheFoundNumor) {
    EXPECT_EQ(Path_Directory("/nfx/data/s5/s5_0/000123", '/'), "/nfx/data/s5/s5_0/");
    EXPECT_EQ(Path_Directory("c:\\nfx\\083\\s5\\000123", '\\'), "c:\\nfx\\083\\s5\\");
    // The other system's separator is no separator.
    EXPECT_EQ(Path_Directory("c:\\nfx\\000123", '/'), "");
    EXPECT_EQ(Path_Directory("000123", '/'), "");
    EXPECT_EQ(Path_Directory("/", '/'), "/");
}

TEST(Frame_Detector_Grid, SizedFromTheDetector) {
    Detector_Mode_State& m = Detector_Mode();
    const Detector_Mode_State saved = m;
    m.load_settings = false;
    m.horizontal_pixels = 3;
    m.vertical_pixels = 2;
    Frame_Map().cells.assign(4, 7.0f);
    Setup_Detector_Grid();
    const Plot2D_Map& map = Frame_Map();
    EXPECT_EQ(map.columns, 3);
    EXPECT_EQ(map.rows, 2);
    EXPECT_EQ(map.n_cells, 6);
    EXPECT_EQ(map.cells, std::vector<float>(6, 0.0f));
    EXPECT_EQ(map.x_axis, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(map.y_axis, (std::vector<float>{1, 2}));
    EXPECT_EQ(m.pixels_per_frame, 6);
    EXPECT_EQ(m.plot_limits, (std::array<float, 4>{1, 3, 1, 2}));

    // A 0 x 0 detector leaves the map as it was.
    m.horizontal_pixels = m.vertical_pixels = 0;
    Setup_Detector_Grid();
    EXPECT_EQ(m.pixels_per_frame, 0);
    EXPECT_EQ(Frame_Map().columns, 3);
    EXPECT_EQ(Frame_Map().cells.size(), 6u);

    // Loaded settings: the current instrument's detector and name.
    instrument::Diffractometer& d = instrument::Current_Instrm();
    const instrument::Diffractometer saved_instrument = d;
    d.Horiz_Pixels = 4;
    d.Vert_Pixels = 5;
    d.Name = "D19         ";
    m.load_settings = true;
    m.instrument_known = false;
    Setup_Detector_Grid();
    EXPECT_TRUE(m.instrument_known);
    EXPECT_EQ(m.instrument_name, "D19         ");
    EXPECT_EQ(m.pixels_per_frame, 20);
    EXPECT_EQ(Frame_Map().columns, 4);
    EXPECT_EQ(Frame_Map().rows, 5);

    // A negative count is no detector, even when the product is positive.
    d.Horiz_Pixels = -4;
    d.Vert_Pixels = -5;
    Setup_Detector_Grid();
    EXPECT_EQ(m.pixels_per_frame, 0);
    EXPECT_EQ(Frame_Map().columns, 4);

    d = saved_instrument;
    m = saved;
}

}  // namespace
}  // namespace kestrel::tracewell
