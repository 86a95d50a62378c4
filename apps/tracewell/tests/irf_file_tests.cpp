// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of a resolution file's peak-fitting keywords: two fixtures whose
// values are read back as they stand in the files (each expected number is the
// text of the fixture line named beside it), the keyword columns and edge
// cases written into a scratch directory, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "files/irf_file.hpp"
#include "headless_boxes.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/testing/scratch_dir.hpp"

namespace kestrel::tracewell {
namespace {

// The trailing slash is part of the prefix, so a test appends the bare fixture name, as in Data +
// "cw_inst.irf".
const std::string Data = std::string(TRACEWELL_DATA) + "/peakfit/";

// GoogleTest builds a new fixture object for each test, so each one gets its own scratch directory
// object and a freshly started headless backend. The parsed values are not held here: they are
// fetched through Peakfit_Resolution() after a read.
class Irf_Reader : public ::testing::Test {
  protected:
    kestrel::testing::Scratch_Dir scratch{"tracewell_irf"};
    void SetUp() override { gui::Gui_Start_Headless(""); }
    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is returned for reading. Writing the same name again replaces the
    // earlier text.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(scratch.file(name)) << text;
        return scratch.file(name);
    }
    static int read(const std::string& name) {
        // The tests expect 0 or 1, so a reader that returned without setting ierr would leave -5
        // and fail either check.
        int ierr = -5;
        Read_Irf_Peakfit(name, ierr);
        return ierr;
    }
};

TEST_F(Irf_Reader, ConstantWavelengthFixture) {
    ASSERT_EQ(read(Data + "cw_inst.irf"), 0);
    const auto& r = Peakfit_Resolution();
    EXPECT_EQ(r.Title, "Cu tube diffractometer, test resolution");
    EXPECT_EQ(r.ireso, 0);
    EXPECT_EQ(r.Jobt_Flag, 1);
    EXPECT_EQ(r.Job_Type, 2);  // "XRC"
    EXPECT_EQ(r.Wave_Flag, 1);  // lower-case "wave"
    // EXPECT_FLOAT_EQ allows a difference of a few units in the last place, so the decimal text
    // need not convert to exactly the same bits as the literal.
    EXPECT_FLOAT_EQ(r.Wave[0], 1.540560f);
    EXPECT_FLOAT_EQ(r.Wave[1], 1.544390f);
    EXPECT_FLOAT_EQ(r.Wave[2], 0.5f);
    EXPECT_EQ(r.Geom_Flag, 1);
    EXPECT_EQ(r.Geometry, 1);
    EXPECT_EQ(r.Prof_Flag, 1);
    EXPECT_EQ(r.Prof_Integer, 7);
    EXPECT_FLOAT_EQ(r.Prof[2], 0.3f);
    EXPECT_EQ(r.Thrg_Flag, 1);
    EXPECT_FLOAT_EQ(r.Range[2], 120.0f);
    EXPECT_EQ(r.Six_Rows_Flag, 1);
    EXPECT_EQ(r.Six_Row_Count, 2);
    const std::array<float, 6> row1{0.0045f, -0.0032f, 0.011f, 0.0005f, 0.002f, 0.1f};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(r.Six_Rows[0][static_cast<std::size_t>(k)], row1[static_cast<std::size_t>(k)]) << k;
    // The last number of the second row shows that rows are stored one after the other and that
    // the first is not overwritten.
    EXPECT_FLOAT_EQ(r.Six_Rows[1][5], 0.006f);
    EXPECT_EQ(r.Asym_Flag, 1);
    EXPECT_FLOAT_EQ(r.Asym[0], 0.023f);
    EXPECT_FLOAT_EQ(r.Asym[1], 0.041f);
    EXPECT_EQ(r.Cthm_Flag, 1);
    EXPECT_FLOAT_EQ(r.Cthm, 0.7998f);
    EXPECT_EQ(r.Rkk_Flag, 1);  // "RKK 0.3": the value from column 4
    EXPECT_FLOAT_EQ(r.Rkk, 0.3f);
    EXPECT_EQ(r.Three_Row_Count, 2);
    EXPECT_FLOAT_EQ(r.Three_Rows[1][0], 20.0f);
    EXPECT_FLOAT_EQ(r.Three_Rows[1][2], 0.03f);
    EXPECT_EQ(r.Single_Integer, 42);
    // A constant-wavelength file must leave the five time-of-flight keywords unset; the flags are
    // added so that one check covers them.
    EXPECT_EQ(r.D2tof_Flag + r.Sigma_Flag + r.Alfbe_Flag + r.Alfbt_Flag + r.Tofrg_Flag, 0);
    EXPECT_TRUE(headless_test::Box_Lines().empty());
}

TEST_F(Irf_Reader, TimeOfFlightFixture) {
    ASSERT_EQ(read(Data + "tof_inst.irf"), 0);
    const auto& r = Peakfit_Resolution();
    EXPECT_EQ(r.ireso, 6);  // "ireso 6" in the title: D2TOF reads two values
    EXPECT_EQ(r.Job_Type, 5);
    EXPECT_EQ(r.Tofrg_Flag, 1);
    // TOFRG fills the same Range array that THRG fills in the constant-wavelength fixture; the
    // flags tell which keyword was met.
    EXPECT_FLOAT_EQ(r.Range[0], 5000.0f);
    EXPECT_EQ(r.D2tof_Flag, 1);
    EXPECT_FLOAT_EQ(r.D2tof[0], 7000.0f);
    EXPECT_FLOAT_EQ(r.D2tof[1], -1.5f);
    EXPECT_FLOAT_EQ(r.Twoth, 145.0f);
    EXPECT_FLOAT_EQ(r.Sigma[1], 3.25f);
    EXPECT_FLOAT_EQ(r.Gamma[1], 1.5f);
    EXPECT_FLOAT_EQ(r.Alfbe[2], 0.21f);
    EXPECT_FLOAT_EQ(r.Alfbt[1], 0.045f);
    EXPECT_FLOAT_EQ(r.D2tot[1], -1.5f);
    EXPECT_EQ(r.Geometry, 3);
    EXPECT_FLOAT_EQ(r.Geometry_Value, 2.5f);  // "GEOM  SYNC 2.5": column 11 on
}

TEST_F(Irf_Reader, NamesAndOpenFailures) {
    write("inst.irf", "title\nRKK 0.25\n");
    EXPECT_EQ(read(scratch.file("inst")), 0);  // no dot: ".irf" added
    EXPECT_FLOAT_EQ(Peakfit_Resolution().Rkk, 0.25f);
    // Only inst.irf was written, so this read succeeds only if the reader wrongly swaps or adds an
    // extension.
    EXPECT_EQ(read(scratch.file("inst.res")), 1);  // a dot: the name as given
    auto boxes = headless_test::Box_Lines();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Error when openning the IRF File: " + scratch.file("inst.res")), std::string::npos);
    EXPECT_EQ(Peakfit_Resolution().Rkk_Flag, 0);  // the record stays reset
    // An empty file opens but has no title line to read, so it takes the reading error rather than
    // the opening one.
    write("empty.irf", "");
    EXPECT_EQ(read(scratch.file("empty.irf")), 1);
    boxes = headless_test::Box_Lines();
    // Boxes accumulate within a test: the opening failure is still entry 0 and the new one is
    // entry 1.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find("Error reading IRF File: " + scratch.file("empty.irf")), std::string::npos);
}

TEST_F(Irf_Reader, KeywordEdgeCases) {
    // One row of the table: body is the text after the title line, what labels a failure, and
    // check inspects the record after the read.
    struct Case {
        const char* body;
        const char* what;
        std::function<bool(const Peakfit_Resolution_Record&)> check;
    };
    const std::vector<Case> cases = {
        {"JOBT XRAY\n", "XRAY is no job word, and no job type was set", [](const auto& r) {
             return r.Jobt_Flag == 0 && r.Job_Type == 0;
         }},
        {"JOBT XR\n", "XR", [](const auto& r) { return r.Jobt_Flag == 1 && r.Job_Type == 1; }},
        {"JOBT NEUT\nJOBT XRAY\n", "an unknown word keeps the type", [](const auto& r) {
             // NEUT gives type 3, and the XRAY line after it neither clears the flag nor changes
             // the type.
             return r.Jobt_Flag == 1 && r.Job_Type == 3;
         }},
        {"THRG 1 2 3\nTOFRG 4 5 6\n", "the later range wins", [](const auto& r) {
             // Both flags are set, but the shared Range holds 4 5 6 because the second line
             // overwrites 1 2 3.
             return r.Thrg_Flag == 1 && r.Tofrg_Flag == 1 && r.Range[0] == 4.0f && r.Range[2] == 6.0f;
         }},
        {"D2TOF 7000.0\n", "from column 6", [](const auto& r) { return r.D2tof_Flag == 1 && r.D2tof[0] == 7000.0f; }},
        {"D2TOF 7000.0\n", "ireso 0 reads one value", [](const auto& r) { return r.D2tof[1] == 0.0f; }},
        {"1 2 3 4 5 6\n", "six numbers before any keyword", [](const auto& r) {
             return r.Six_Rows_Flag == 1 && r.Six_Row_Count == 1 && r.Six_Rows[0][5] == 6.0f;
         }},
        {"1 2 3 abc 5 6\n", "GETNUM stops at a word: three numbers", [](const auto& r) {
             // The count decides where a line goes: reading ends at abc with three numbers, so the
             // line becomes a row of three and the 5 and 6 are dropped.
             return r.Six_Row_Count == 0 && r.Three_Row_Count == 1 && r.Three_Rows[0][2] == 3.0f;
         }},
        {"WAVE 1.54 x 0.5\n", "values that do not read set no flag", [](const auto& r) { return r.Wave_Flag == 0; }},
        {"ASYM 0.1\n", "a missing value sets no flag", [](const auto& r) { return r.Asym_Flag == 0; }},
        {"GEOM DSP 0.5\nGEOM FOO\n", "DSP value from column 10; unknown word keeps the code", [](const auto& r) {
             // In "GEOM DSP 0.5" the word fills columns 6 to 8 and the value starts at 10. FOO
             // then leaves code 4 and the value 0.5 in place.
             return r.Geom_Flag == 1 && r.Geometry == 4 && r.Geometry_Value == 0.5f;
         }},
        {"1 2 3 4\n1 2\n", "other counts are ignored", [](const auto& r) {
             // Four and two numbers match none of the stored forms, which take one, three or six.
             return r.Six_Row_Count == 0 && r.Three_Row_Count == 0 && r.Single_Integer == 0;
         }},
    };
    for (const auto& c : cases) {
        const std::string f = write("case.irf", std::string("title\n") + c.body);
        EXPECT_EQ(read(f), 0) << c.what;
        EXPECT_TRUE(c.check(Peakfit_Resolution())) << c.what;
    }
    // Unknown words, unreadable values and odd counts are passed over silently: no case in the
    // table may have raised a box.
    EXPECT_TRUE(headless_test::Box_Lines().empty());
}

// More rows than the record keeps, or more than ten numbers on a line, would
// index past its tables: the file is refused with its line named and the
// record left reset.
TEST_F(Irf_Reader, RowsBeyondTheTablesAreRefused) {
    std::string three = "title\nWAVE 1 1 0\n";
    for (int k = 0; k < 61; ++k) three += "1 2 3\n";
    const struct {
        std::string body, message;
    } cases[] = {
        {"title\nWAVE 1 1 0\n1 2 3 4 5 6\n1 2 3 4 5 6\n1 2 3 4 5 6\n", "line 5: more than 2 rows of six numbers"},
        {three, "line 63: more than 60 rows of three numbers"},
        {"title\nWAVE 1 1 0\n1 2 3 4 5 6 7 8 9 10 11\n", "line 3: more than 10 numbers on a line"},
    };
    for (const auto& c : cases) {
        // Restarting the backend empties the list of boxes, so each case can expect exactly one.
        gui::Gui_Start_Headless("");
        const std::string f = write("rows.irf", c.body);
        EXPECT_EQ(read(f), 1) << c.message;
        EXPECT_EQ(Peakfit_Resolution().Wave_Flag, 0) << c.message;
        const auto boxes = headless_test::Box_Lines();
        // This must stop the test on a mismatch, since boxes[0] is read next and would not exist
        // in an empty list.
        ASSERT_EQ(boxes.size(), 1u) << c.message;
        EXPECT_NE(boxes[0].find("Error reading IRF File: " + f + ", " + c.message), std::string::npos) << boxes[0];
    }
    // Ten numbers are no refusal (and no row either).
    EXPECT_EQ(read(write("ten.irf", "title\n1 2 3 4 5 6 7 8 9 10\n")), 0);
}

}  // namespace
}  // namespace kestrel::tracewell
