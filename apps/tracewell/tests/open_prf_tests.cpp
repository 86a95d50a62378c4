// SPDX-License-Identifier: GPL-3.0-or-later
// Opening profile files into the main window's store through the headless
// GUI backend: the new slot, the overwrite question and both answers, the
// refusals that leave the store as it was, and the fault stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/open_prf.hpp"
#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "plot/plot_state.hpp"
#include "headless_boxes.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

std::string fixture(const char* name) {
    return (fs::path(TRACEWELL_DATA) / "prf" / name).string();
}

// The store and the window as after a reset, the GUI started on script.
void start(const std::string& script) {
    Store() = Profile_Store{};
    Plot().XSpace = "----";
    gui::Gui_Start_Headless(script);
}

// The record lines of message boxes.
std::vector<std::string> boxes() { return headless_test::Box_Lines(); }

// A pattern-file profile already in slot 1.
void add_data_profile(const char* scat_var) {
    auto& s = Store();
    s.Profile_Count = 1;
    core::assign_fixed(s.Pattern(1).scat_var, scat_var);
    s.Record(1).Kind = "DATA";
    Plot().XSpace = scat_var;
}

TEST(OpenPrfFile, ProfileFileJoinsPatternFilesAsTheLastProfileWithoutAQuestion) {
    start("");
    add_data_profile("2theta");
    Open_Prf_File(fixture("cw3_separate.prf"));
    const auto& s = Store();
    EXPECT_EQ(s.Profile_Count, 2);
    EXPECT_TRUE(s.Prf_Loaded);
    EXPECT_EQ(s.Prf_Profile_Index, 0);  // set by the next redraw
    EXPECT_EQ(s.Prf_Records[1].Kind, "PRF");
    EXPECT_EQ(s.Prf_Records[1].File_Name, "cw3_separate.prf");
    EXPECT_EQ(s.Patterns[1].npts, 241);
    EXPECT_EQ(Plot().XSpace, "2theta");
    EXPECT_TRUE(boxes().empty());
}

TEST(OpenPrfFile, SecondProfileFileAsksAndNoKeepsTheFirst) {
    start("box 2\n");
    Open_Prf_File(fixture("cw3_separate.prf"));
    auto& s = Store();
    ASSERT_EQ(s.Profile_Count, 1);
    s.Prf_Profile_Index = 1;  // as the redraw records it
    Open_Prf_File(fixture("p16_separate.prf"));
    EXPECT_EQ(s.Profile_Count, 1);
    EXPECT_EQ(s.Prf_Records[0].File_Name, "cw3_separate.prf");
    EXPECT_EQ(s.Patterns[0].npts, 241);
    EXPECT_TRUE(s.Prf_Loaded);
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(
        b[0],
        "{\"call\":\"WMessageBox\",\"title\":\"Warning\",\"text\":\"The main window contain a PRF "
        "profile:\\r\\rcw3_separate.prf\\r\\rDo you want overwrite this "
        "profile?\",\"buttons\":\"yes_no\","
        "\"icon\":\"question\",\"default\":2,\"pressed\":2}");
}

TEST(OpenPrfFile, AnswerYesPutsTheSecondFileInTheFirstOnesSlot) {
    start("box 1\n");
    add_data_profile("2theta");
    Open_Prf_File(fixture("cw3_separate.prf"));
    auto& s = Store();
    ASSERT_EQ(s.Profile_Count, 2);
    s.Prf_Profile_Index = 2;
    Open_Prf_File(fixture("p16_separate.prf"));
    EXPECT_EQ(s.Profile_Count, 2);
    EXPECT_EQ(s.Prf_Records[1].File_Name, "p16_separate.prf");
    EXPECT_EQ(s.Prf_Records[1].N_Phases, 16);
    EXPECT_EQ(s.Patterns[1].npts, 81);
    EXPECT_EQ(s.Prf_Records[0].Kind, "DATA");
    ASSERT_EQ(boxes().size(), 1u);
}

// A refused file: its message in a box, the count and the flag as before.
TEST(OpenPrfFile, RefusedFilesLeaveTheStoreAsItWas) {
    kestrel::testing::Scratch_Dir dir("open_prf");
    std::ofstream(dir.file("truncated.prf"))
        << "t\n  1      1     1.54056     1.54056     0.00000     0.00000     "
           "0.00000    0\n     0     0     0\n";
    struct Case {
        std::string name;
        std::string text;
    };
    const Case cases[] = {
        {dir.file("truncated.prf"), "Error reading headings of columns\\rin truncated.prf, line 4"},
        {dir.file("none.prf"), "ERROR 00: File not found\\rin none.prf"},
        // A time-of-flight profile in a window of 2theta patterns.
        {fixture("tof2_combined.prf"),
         "Present space: 2theta, file in TOF,\\rIt is not possible to merge different scattering "
         "variables "},
        {std::string("a.prf") + '\0' + "b.prf" + '\0', "Trying to select more than one file!"},
    };
    for (const Case& c : cases) {
        start("");
        add_data_profile("2theta");
        Open_Prf_File(c.name);
        const auto& s = Store();
        EXPECT_EQ(s.Profile_Count, 1) << c.text;
        EXPECT_FALSE(s.Prf_Loaded) << c.text;
        EXPECT_EQ(s.Prf_Records[0].Kind, "DATA");
        EXPECT_EQ(Plot().XSpace, "2theta");
        const auto b = boxes();
        ASSERT_EQ(b.size(), 1u) << c.text;
        EXPECT_NE(b[0].find("\"title\":\"Error Message\",\"text\":\"" + c.text + "\""),
                  std::string::npos)
            << b[0];
    }
    // The store full.
    start("");
    Store().Profile_Count = Max_Profiles;
    Open_Prf_File(fixture("cw3_separate.prf"));
    EXPECT_EQ(Store().Profile_Count, Max_Profiles);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("The maximum number of profiles has been attained!"),
              std::string::npos);
}

// A profile file whose path is longer than 250 characters opens, and the
// recent-file list keeps its whole path to reopen it.
TEST(OpenPrfFile, LongPathOpensAndIsListedWhole) {
    kestrel::testing::Scratch_Dir dir("open_prf_long");
    const fs::path deep = fs::path(dir.file(std::string(150, 'd'))) / std::string(150, 'e');
    fs::create_directories(deep);
    const fs::path prf = deep / "cw3_separate.prf";
    fs::copy_file(fixture("cw3_separate.prf"), prf);
    ASSERT_GT(prf.string().size(), 300u);
    start("");
    Configuration().Recent_Files.fill("-");
    Open_Prf_File(prf.string());
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
    ASSERT_EQ(Store().Profile_Count, 1);
    EXPECT_EQ(Store().Patterns[0].npts, 241);
    EXPECT_EQ(Configuration().Recent_Files[0], prf.string());
}

// The selector's single name ends in a NUL and a blank, which go.
TEST(OpenPrfFile, SelectorsEndOfNameIsDropped) {
    start("");
    Open_Prf_File(fixture("cw3_separate.prf") + '\0' + "x");
    EXPECT_EQ(Store().Profile_Count, 1);
    EXPECT_TRUE(Store().Prf_Loaded);
}

// A profile-file profile flagged without its slot stops the program with
// the fault in a box and a failure status.
TEST(OpenPrfFileDeathTest, LoadedFlagWithoutItsSlotStopsTheProgram) {
    kestrel::testing::Scratch_Dir dir("open_prf_fault");
    const std::string log = dir.file("record.jsonl");
    EXPECT_EXIT(
        {
            Store() = Profile_Store{};
            Plot().XSpace = "----";
            gui::Gui_Start_Headless("", log, false);
            Store().Prf_Loaded = true;
            Store().Prf_Profile_Index = 0;
            Open_Prf_File(fixture("cw3_separate.prf"));
        },
        ::testing::ExitedWithCode(1), "Fault /pwk_io_files/Open_Prf_File/37");
    std::ifstream in(log);
    std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(record.find(
                  "\"title\":\"Error Message\",\"text\":\"Fault /pwk_io_files/Open_Prf_File/37\""),
              std::string::npos)
        << record;
}

}  // namespace
}  // namespace kestrel::tracewell
