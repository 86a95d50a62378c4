// SPDX-License-Identifier: GPL-3.0-or-later
// The information listing of -inf and the log of its run.
#include <gtest/gtest.h>

#include "info_listing.hpp"
#include "run_fixture.hpp"
#include "run_sequence.hpp"

namespace kestrel::rawpull::test {
namespace {

using Info_Listing_Run = Run_Scratch;

TEST(Info_Listing_Lines, HeadAndRule) {
    Rawpull_Options o;
    o.instrument_name = "k5m";
    o.block_count = 1;
    o.first_numor[0] = 1000;
    o.last_numor[0] = 1002;
    EXPECT_EQ(Info_Head_Line(o), "  INFORMATION ABOUT NUMORS 001000 TO 001002 FROM K5M");
    EXPECT_EQ(Info_Rule_Line(o), "  " + std::string(62, '='));
    o.year_cycle_valid = true;
    o.year = 2014;
    o.cycle = 3;
    EXPECT_EQ(Info_Head_Line(o),
              "  INFORMATION ABOUT NUMORS 001000 TO 001002 OF CYCLE000003 AND YEAR 002014 FROM K5M");
    EXPECT_EQ(Info_Rule_Line(o), "  " + std::string(67, '='));
    EXPECT_EQ(Info_Column_Heads(true).size(), 132u);
    EXPECT_EQ(Info_Column_Heads(false).size(), 166u);
}

TEST(Info_Listing_Lines, NumorLinesInTheirColumns) {
    instrument::Numor_Powder_Record p;
    p.Numor = 1000;
    p.Title = "Title";
    p.Header = "Header";
    p.Time = 90.0f;
    p.Monitor = 12345.67f;
    p.Conditions = {1.5f, 2.25f, -3.0f, 0, 0};
    p.Wavelength = 1.594f;
    // I8, 2X, A32, 2X, A32, F8.2, F12.1, 3F8.2, F12.5
    const std::string head = "    1000  Title" + std::string(27, ' ') + "  Header" + std::string(26, ' ');
    EXPECT_EQ(Info_Powder_Line(p, false),
              head + "   90.00" + "     12345.7" + "    1.50    2.25   -3.00" + "     1.59400");
    EXPECT_EQ(Info_Powder_Line(p, true), head);

    instrument::Numor_Sxtal_Record s;
    s.Numor = 4711;
    s.Title = "T";
    s.Header = "H";
    s.Hkl_Min = {-2, -3, -4};
    s.Hkl_Max = {2, 3, 4.5f};
    s.Conditions = {300, 299.5f, 298, 0, 0};
    s.Wavelength = 1.54f;
    // I8, 2X, A32, 2X, A32, 3 x (3F8.2, 2X), F12.5: 166 columns.
    const std::string line = Info_Sxtal_Line(s);
    EXPECT_EQ(line, "    4711  T" + std::string(31, ' ') + "  H" + std::string(31, ' ') +
                        "   -2.00   -3.00   -4.00  " + "    2.00    3.00    4.50  " +
                        "  300.00  299.50  298.00  " + "     1.54000");
    EXPECT_EQ(line.size(), 166u);
}

// The blocks 102576-102577 and 102579-102581: 102578 lies in no block and is
// not read though present; 102579 and 102581 are missing; 102580 exists only
// compressed. The values are those the fixture generator wrote (time 90 s,
// monitor 5000, 11.5/11.75/12.0 K, 1.25 A for layout A; 30 s and 4000 for B).
TEST_F(Info_Listing_Run, ListingAndLogAreGolden) {
    copy_numors({"102576", "102577", "102578", "102580.Z"});
    const auto data_before = listing(root / "data");
    EXPECT_EQ(run({"-inf", "-ins", "k5m", "-num", "102576", "102577", "102579", "102581", "-dir", data}), 0);
    EXPECT_EQ(testing::Read_File(work / "info_data_k5m.inf"),
              testing::Read_File(Run_Data("golden_info_data_k5m.inf")));
    EXPECT_EQ(testing::Read_File(work / "rawpull.log"), expand(testing::Read_File(Run_Data("golden_info.log"))));
    // Only the log and the listing are new; the data directory is as it was.
    EXPECT_EQ(listing(work), (std::set<std::string>{"info_data_k5m.inf", "rawpull.log"}));
    EXPECT_EQ(listing(root / "data"), data_before);

    const std::vector<std::string> tail(screen.end() - 6, screen.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        " => Message Error: The Numor " + data + "/102579 doesn't exist",
                        testing::Lines_Of(testing::Read_File(work / "info_data_k5m.inf")).back(),
                        " => Message Error: The Numor " + data + "/102581 doesn't exist",
                        " => The information about read Numors are in file: info_data_k5m.inf", "",
                        " => Press <enter> to finish "}));
    EXPECT_EQ(screen[1], " => PROGRAM  Rawpul running ... ");
}

TEST_F(Info_Listing_Run, SingleCrystalListing) {
    copy_numors({"004711"});
    EXPECT_EQ(run({"-inf", "-ins", "s5", "-num", "4711", "-dir", data}), 0);
    const auto lines = testing::Lines_Of(testing::Read_File(work / "info_data_s5.inf"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "  INFORMATION ABOUT NUMORS 004711 TO 004711 FROM S5");
    EXPECT_EQ(lines[3], Info_Column_Heads(false));
    // hkl -2 -3 -4 to 2 3 4, 300/299.5/298 K, 1.54 A as the generator wrote them.
    EXPECT_EQ(lines[4].substr(76), "   -2.00   -3.00   -4.00      2.00    3.00    4.00    300.00  299.50  298.00  "
                                   "     1.54000");
}

// A powder numor the reader rejects keeps its short line in the file, and
// the reader's message follows on the screen; with no numor read the run
// fails.
TEST_F(Info_Listing_Run, RejectedPowderNumorKeepsItsShortLine) {
    copy_numors({"102576"});
    EXPECT_EQ(run({"-inf", "-ins", "xyz", "-num", "102576", "-dir", data}), 1);
    const auto lines = testing::Lines_Of(testing::Read_File(work / "info_data_xyz.inf"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4].size(), 76u);
    EXPECT_EQ(lines[4].substr(0, 8), "       0");
    EXPECT_TRUE(screen_has(" => Message Error:  Not Implemented for the Powder Instrument name: XYZ"));
}

}  // namespace
}  // namespace kestrel::rawpull::test
