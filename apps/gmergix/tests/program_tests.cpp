// SPDX-License-Identifier: GPL-3.0-or-later
// gmergix as a user runs it: the real executable with the headless backend,
// a script of user actions, the record of its calls and of its launches
// (KESTREL_OS_RECORD), in scratch directories under the build tree. The
// control files expected are written by hand from the record layouts
// (field widths counted in the comments).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/gui/os.hpp"
#include "kestrel/testing/text_files.hpp"
#include "kestrel/testing/headless_run.hpp"

namespace fs = std::filesystem;
using kestrel::gui::Json_String;

namespace {

using kestrel::testing::Lines_Of;
using kestrel::testing::Read_File;
using kestrel::testing::Write_File;

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool has_part(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

std::string box(const std::string& title, const std::string& text, const std::string& icon) {
    return "{\"call\":\"WMessageBox\",\"title\":" + Json_String(title) + ",\"text\":" + Json_String(text) +
           ",\"buttons\":\"ok\",\"icon\":\"" + icon + "\",\"default\":1,\"pressed\":1}";
}
std::string error_box(const std::string& text) { return box("Error Message", text, "exclamation"); }
std::string info_box(const std::string& text) { return box("Information Message", text, "information"); }

// The viewer's window (its id aside).
bool editor_opened(const std::string& line) {
    return line.rfind("{\"call\":\"WindowOpenChild\",\"window\":", 0) == 0 &&
           line.find(",\"title\":\"Mergix Text Editor\",\"width\":800,\"height\":600}") != std::string::npos;
}

// A control file with a cell, a propagation vector with averaging and a
// twin law of two domains (the diffractometer followed by a comment).
const std::string Ni3_Red =
    "TITLE Nickel test\n"
    "INPFIL ni3.hkl\n"
    "OUTFIL ni3\n"
    "cell 5.431 5.431 5.431 90 90 90\n"
    "SPGR F d -3 m\n"
    "WAVE 0.8\n"
    "HKL_T 3\n"
    "WARN 0.3\n"
    "KVEC 0.5 0 0\n"
    "DOMAIN\n"
    "TWIN\n"
    "TWIN_nam Twin by hand\n"
    "TWIN_typ 1\n"
    "TWIN_mat 1 0 0 0 1 0 0 0 1\n"
    "TWIN_mat 0 1 0 1 0 0 0 0 -1\n"
    "TWIN_mac D9 ! the diffractometer\n"
    "TWIN_end\n";

class GmergixProgram : public ::testing::Test {
protected:
    fs::path root, work, os_record;
    kestrel::testing::Headless_Run result;
    std::vector<std::string> launches;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(GMERGIX_SCRATCH) / (std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(root);
        work = root / "work";
        fs::create_directories(work);
        os_record = root / "os.jsonl";
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root);
    }

    // Runs exe (the built gmergix by default) in dir (the work directory by
    // default) with the script; launches are recorded unless record is false.
    int run(const std::vector<std::string>& script, const std::vector<std::string>& args = {},
            std::vector<std::string> env = {}, bool record = true, std::string exe = GMERGIX_EXE,
            fs::path dir = {}) {
        if (record) env.push_back("KESTREL_OS_RECORD=" + os_record.string());
        env.push_back("PATH=/usr/bin:/bin");
        fs::remove(os_record);
        result = kestrel::testing::Run_Headless(exe, root, dir.empty() ? work : dir, env, args, script, true);
        launches = Lines_Of(Read_File(os_record));
        return result.status;
    }
    const std::vector<std::string>& rec() const { return result.record; }
    std::string w(const std::string& name) const { return (work / name).string(); }
};

// The file written from Ni3_Red by hand: CELL (3F12.6,3F12.4) gives
// "    5.431000" (8 characters in 12) three times and "     90.0000" three
// times; WAVE (F12.5) "     0.80000"; HKL_T (I4) "   3"; a scale factor never
// given is shown as 1 and written in G12.4: F8.3 "   1.000" and four
// blanks; KVEC (3F12.4) "      0.5000      0.0000      0.0000"; the
// matrices (9F12.4) trimmed; TWIN_nam and TWIN_mac are read with the blank
// after the item, written back with that one blank, and TWIN_mac loses its
// comment; WARN is not written back.
std::string ni3_written(const std::string& code, const std::string& title = "Nickel test",
                        const std::string& second_matrix = "      0.0000      1.0000      0.0000      1.0000"
                                                           "      0.0000      0.0000      0.0000      0.0000"
                                                           "     -1.0000") {
    return "TITLE " + title + "\n"
           "INPFIL ni3.hkl\n"
           "OUTFIL " + code + "\n"
           "CELL     5.431000    5.431000    5.431000     90.0000     90.0000     90.0000\n"
           "SPGR F d -3 m\n"
           "WAVE      0.80000\n"
           "HKL_T    3\n"
           "SCALE    1.000    \n"
           "KVEC       0.5000      0.0000      0.0000\n"
           "DOMAIN \n"
           "TWIN \n"
           "TWIN_nam Twin by hand\n"
           "TWIN_typ    1\n"
           "TWIN_mat       1.0000      0.0000      0.0000      0.0000      1.0000      0.0000      0.0000      0.0000      1.0000\n"
           "TWIN_mat " + second_matrix + "\n"
           "TWIN_mac D9\n"
           "TWIN_end \n";
}

TEST_F(GmergixProgram, OpenEditFieldsAndGridRowSaveAndReadBackStable) {
    Write_File(work / "ni3.red", Ni3_Red);
    ASSERT_EQ(run({"menu 40003", "file " + w("ni3.red"), "set 1002 Edited title", "cell 1038 2 1 1 0 0 0 1 0 0 0 2",
                   "menu 40005", "file " + w("first.red"), "menu 40003", "file " + w("first.red"), "menu 40005",
                   "file " + w("second.red"), "menu 40007"}),
              0)
        << result.errors;
    // The grid row typed as plain numbers is written in 9F12.4.
    const std::string expected =
        ni3_written("first", "Edited title",
                    "      1.0000      0.0000      0.0000      0.0000      1.0000      0.0000      0.0000      0.0000"
                    "      2.0000");
    EXPECT_EQ(Read_File(work / "first.red"), expected);
    // Read -> write -> read: the file written from the file written is the
    // same but for its code.
    std::string again = expected;
    again.replace(again.find("OUTFIL first"), 12, "OUTFIL second");
    EXPECT_EQ(Read_File(work / "second.red"), again);
    // The status bar follows the file.
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WindowOutStatusBar\",\"part\":4,\"text\":\"second\"}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WindowOutStatusBar\",\"part\":2,\"text\":" + Json_String(work.string() + "/") + "}"));
}

// A mistyped keyword (SPGX for SPGR) is named on opening with its line, as
// is the WARN line, which gmergix reads and never writes: the Save that
// follows writes the file without them, as the box said.
TEST_F(GmergixProgram, OpeningNamesTheLinesASaveLeavesOut) {
    std::string red = Ni3_Red;
    red.replace(red.find("SPGR"), 4, "SPGX");
    Write_File(work / "ni3.red", red);
    ASSERT_EQ(run({"menu 40003", "file " + w("ni3.red"), "menu 40005", "file " + w("first.red"), "menu 40007"}), 0)
        << result.errors;
    EXPECT_TRUE(has_line(rec(), box("Warning Message",
                                    "These lines of ni3.red hold no keyword that gmergix keeps: they are passed over, "
                                    "and a Save writes the file without them.\nline 5: SPGX F d -3 m\nline 8: WARN 0.3",
                                    "exclamation")))
        << testing::PrintToString(rec());
    EXPECT_EQ(Read_File(work / "first.red").find("SPG"), std::string::npos);
    // The file as written holds nothing to name.
    ASSERT_EQ(run({"menu 40003", "file " + w("first.red"), "menu 40007"}), 0) << result.errors;
    EXPECT_FALSE(has_part(rec(), "Warning Message"));
}

TEST_F(GmergixProgram, StartUpTakesTheFolderAndCodeOfTheArgument) {
    fs::create_directories(work / "ni3");
    Write_File(work / "ni3" / "ni3.red", Ni3_Red);
    // Started elsewhere with the full path: the current folder becomes the
    // file's, so the control file is found by its bare name.
    ASSERT_EQ(run({"menu 40013", "close 1", "menu 40007"}, {w("ni3/ni3.red")}), 0) << result.errors;
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WindowOutStatusBar\",\"part\":2,\"text\":" +
                                    Json_String(work.string() + "/ni3/") + "}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WindowOutStatusBar\",\"part\":4,\"text\":\"ni3\"}"));
    EXPECT_EQ(std::count_if(rec().begin(), rec().end(), editor_opened), 1);
    EXPECT_TRUE(has_part(rec(), "{\"call\":\"WEditFile\",\"window\":1,\"file\":\"ni3.red\",\"options\":2,"));
    // Window, menu, tool bar, dialog, status bar and the three commands.
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WindowStatusBarParts\",\"count\":6,\"widths\":[2100,3000,1500,1000,900,-1],"
                                "\"styles\":[0,1,0,1,0,1]}"));
    EXPECT_TRUE(has_part(rec(), "\"title\":\"GUI Mergix Program\""));
    EXPECT_TRUE(has_part(rec(), "\"menu\":30001,\"tool_bar\":30101"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"Window_Dialog_Client\",\"window\":0,\"dialog\":102}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WDialogPutString\",\"dialog\":102,\"field\":1006,\"text\":"
                                "\"    5.431000    5.431000    5.431000       90.0000     90.0000     90.0000\"}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WDialogPutReal\",\"dialog\":102,\"field\":1016,\"value\":0.8,\"text\":\"0.80000\"}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WDialogPutReal\",\"dialog\":102,\"field\":1045,\"value\":1,\"text\":\"1.000\"}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WGridRows\",\"dialog\":102,\"field\":1038,\"rows\":3}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WGridLabelRow\",\"dialog\":102,\"field\":1038,\"row\":2,\"text\":\"Domain 2\"}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WGridStateCell\",\"dialog\":102,\"field\":1038,\"column\":1,\"row\":3,\"state\":\"read_only\"}"));
    // The date: two digits of day and month, four of the year.
    const auto date = std::find_if(rec().begin(), rec().end(), [](const std::string& l) {
        return l.rfind("{\"call\":\"WindowOutStatusBar\",\"part\":6,", 0) == 0;
    });
    ASSERT_NE(date, rec().end());
    EXPECT_EQ(date->size(), std::string("{\"call\":\"WindowOutStatusBar\",\"part\":6,\"text\":\"dd/mm/yyyy\"}").size());
}

// Started from the folder above with a relative path (as the README's
// "gmergix examples/mergix/fepso.red"): the file opens, and the work
// directory shown, from which Run, View and Save compose their paths, is
// absolute; Run then starts mergix on the file's code in that folder.
TEST_F(GmergixProgram, ARelativePathOpensTheFileAndGivesAnAbsoluteFolder) {
    fs::create_directories(work / "ex" / "ni3");
    Write_File(work / "ex" / "ni3" / "ni3.red", Ni3_Red);
    ASSERT_EQ(run({"menu 40013", "close 1", "menu 40007"}, {"ex/ni3/ni3.red"}), 0) << result.errors;
    EXPECT_FALSE(has_line(rec(), error_box("Cannot Found the Input Mergix File!")));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WindowOutStatusBar\",\"part\":2,\"text\":" +
                                    Json_String(work.string() + "/ex/ni3/") + "}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WindowOutStatusBar\",\"part\":4,\"text\":\"ni3\"}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WDialogPutReal\",\"dialog\":102,\"field\":1016,\"value\":0.8,\"text\":\"0.80000\"}"));
}

TEST_F(GmergixProgram, MissingFileOnTheCommandLineEndsAfterItsMessage) {
    // "ni3" without ".red" names a file ni3, which is not there.
    Write_File(work / "ni3.red", Ni3_Red);
    EXPECT_EQ(run({}, {"ni3"}), 1);
    EXPECT_TRUE(has_line(rec(), error_box("Cannot Found the Input Mergix File!")));
}

TEST_F(GmergixProgram, EachRefusalOfTheCheckShowsItsBoxAndGmergixGoesOn) {
    Write_File(work / "ni3.red", Ni3_Red);
    struct Case {
        std::string line;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"set 1006 5.431 5.431 5.431 90 90", "Bad Cell Parameters were introduced!"},
        {"set 1006", "Bad Cell Parameters were introduced!"},
        {"set 1019 1 0 0 0 1 0 0 0", "Incorrect Transformation Matrix!"},
        {"set 1021 0.5 0", "Incorrect Propagation Vector!"},
        {"set 1021 0.5 0 x", "Incorrect Propagation Vector!"},
        {"cell 1038 1 1 1 0 0", "Bad TWIN Matrix parameters!"},
        {"set 1042 1 2 3", "Bad UB Matrix parameters!"},
        {"set 1043 1 0 0 0 1 0 0 0 1 0", "Bad UB-Tranf Vector parameters!"},
        // Values that read but that their field of the file cannot hold.
        {"set 1016 99999999999999999999", "The value 0.1000000E+21 of WAVE does not fit its field F12.5!"},
        {"set 1021 0.5 0 123456789", "The value 0.1234568E+09 of KVEC does not fit its field F12.4!"},
        {"set 1006 5.431 5.431 5431000 90 90 90", "The value 5431000. of CELL does not fit its field F12.6!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // No file line follows the save: a save that got past the check
        // would wait for one and end the script with status 1.
        EXPECT_EQ(run({c.line, "menu 40005", "menu 40007"}, {"ni3.red"}), 0) << result.errors;
        EXPECT_TRUE(has_line(rec(), error_box(c.message)));
        EXPECT_FALSE(has_part(rec(), "\"title\":\"Save Mergix Files\""));
    }
    // An empty transformation field is no transformation: accepted.
    ASSERT_EQ(run({"set 1019", "menu 40005", "file " + w("t.red"), "menu 40007"}, {"ni3.red"}), 0);
    EXPECT_EQ(Read_File(work / "t.red"), ni3_written("t"));
}

TEST_F(GmergixProgram, FailedSaveKeepsRunningWithTheDialogContent) {
    Write_File(work / "ni3.red", Ni3_Red);
    ASSERT_EQ(run({"set 1002 Kept title", "menu 40005", "file " + w("no/such/dir/x.red"), "menu 40005",
                   "file " + w("kept.red"), "menu 40007"},
                  {"ni3.red"}),
              0)
        << result.errors;
    EXPECT_TRUE(has_line(rec(), error_box("Save procedure was impossible for the Input Mergix File!")));
    EXPECT_FALSE(fs::exists(work / "no"));
    // The second save proposes the code in force (ni3), not the failed one.
    EXPECT_TRUE(has_part(rec(), "\"title\":\"Save Mergix Files\",\"filter\":\"Mergix Input Files (*.red) |*.red|\",\"flags\":1,\"start\":\"ni3.red\""));
    EXPECT_EQ(Read_File(work / "kept.red"), ni3_written("kept", "Kept title"));
}

TEST_F(GmergixProgram, FailedOpenWhileRunningKeepsThePreviousContent) {
    Write_File(work / "ni3.red", Ni3_Red);
    std::string type4 = Ni3_Red;
    type4.replace(type4.find("TWIN_typ 1"), 10, "TWIN_typ 4");
    Write_File(work / "rot.red", type4);
    std::string bad_kvec = Ni3_Red;
    bad_kvec.replace(bad_kvec.find("KVEC 0.5 0 0"), 12, "KVEC 0.5 x 0");
    Write_File(work / "badk.red", bad_kvec);
    ASSERT_EQ(run({"menu 40003", "file " + w("missing.red"), "menu 40003", "file " + w("rot.red"), "menu 40003",
                   "file " + w("badk.red"), "menu 40003", "file cancel", "menu 40005", "file " + w("same.red"),
                   "menu 40007"},
                  {"ni3.red"}),
              0)
        << result.errors;
    EXPECT_TRUE(has_line(rec(), error_box("Cannot Found the Input Mergix File!")));
    EXPECT_TRUE(has_line(rec(), error_box("Illegal TWIN_typ: It should be 1,2 or 3!")));
    EXPECT_TRUE(has_line(rec(), error_box("Error reading the propagation vector!")));
    EXPECT_EQ(Read_File(work / "same.red"), ni3_written("same"));
    // The code shown never left ni3 before the save.
    EXPECT_FALSE(has_line(rec(), "{\"call\":\"WindowOutStatusBar\",\"part\":4,\"text\":\"rot\"}"));
}

TEST_F(GmergixProgram, TwinTypeFourOnTheCommandLineShowsTheMessageAndGoesOn) {
    std::string type4 = Ni3_Red;
    type4.replace(type4.find("TWIN_typ 1"), 10, "TWIN_typ 4");
    Write_File(work / "rot.red", type4);
    EXPECT_EQ(run({"set 1006 4 4 4 90 90 90", "change 1006 1008", "menu 40005", "file cancel", "menu 40007"}, {"rot.red"}),
              0)
        << result.errors;
    EXPECT_TRUE(has_line(rec(), error_box("Illegal TWIN_typ: It should be 1,2 or 3!")));
    // The file it could not take is not the current one: a save proposes no name.
    EXPECT_TRUE(has_part(rec(), "\"title\":\"Save Mergix Files\",\"filter\":\"Mergix Input Files (*.red) |*.red|\","
                                "\"flags\":1,\"start\":\"\""));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WindowOutStatusBar\",\"part\":4,\"text\":\"\"}"));
    EXPECT_EQ(Read_File(work / "rot.red"), type4);
    // Nothing of the file was taken: Save, Print and Run stay disabled.
    EXPECT_FALSE(has_line(rec(), "{\"call\":\"WMenuSetState\",\"item\":40006,\"kind\":\"enabled\",\"value\":\"enabled\"}"));
}

TEST_F(GmergixProgram, RunStartsMergixByItsArgumentVectorAndShowsTheListing) {
    Write_File(work / "ni3.red", Ni3_Red);
    Write_File(work / "ni3.out", "listing\n");
    ASSERT_EQ(run({"menu 40008", "close 1", "tool 40009", "close 1", "menu 40007"}, {"ni3.red"}), 0) << result.errors;
    const std::string mergix = (fs::path(GMERGIX_EXE).parent_path() / "mergix").string();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], "{\"call\":\"IOsCommand\",\"argv\":[" + Json_String(mergix) +
                               ",\"ni3\"],\"flags\":2,\"directory\":" + Json_String(work.string()) + "}");
    // The listing after the run, and again from the tool bar's button.
    EXPECT_EQ(std::count_if(rec().begin(), rec().end(), editor_opened), 2);
    EXPECT_TRUE(has_part(rec(), "{\"call\":\"WEditFile\",\"window\":1,\"file\":\"ni3.out\",\"options\":2,"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WCursorShape\",\"shape\":\"wait\"}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WCursorShape\",\"shape\":\"arrow\"}"));
}

// The listings are windows beside the main window, whose commands go on
// acting while they are open: a second file opens a second viewer, the
// same file shown again is renewed in its own viewer, a viewer's close
// request closes that viewer only, and Exit closes the viewers with the
// main window. The main window's close request ends gmergix as well.
TEST_F(GmergixProgram, MainWindowCommandsActWhileListingsAreOpen) {
    Write_File(work / "ni3.red", Ni3_Red);
    Write_File(work / "ni3.out", "listing\n");
    ASSERT_EQ(run({"menu 40008", "menu 40013", "menu 40008", "close 2", "menu 40007"}, {"ni3.red"}), 0)
        << result.errors;
    EXPECT_EQ(launches.size(), 2u) << "both runs started mergix";
    EXPECT_EQ(std::count_if(rec().begin(), rec().end(), editor_opened), 2);
    EXPECT_TRUE(has_part(rec(), "{\"call\":\"WEditFile\",\"window\":2,\"file\":\"ni3.red\",\"options\":2,"));
    EXPECT_EQ(std::count_if(rec().begin(), rec().end(),
                            [](const std::string& l) {
                                return l.rfind("{\"call\":\"WEditFile\",\"window\":1,\"file\":\"ni3.out\",", 0) == 0;
                            }),
              2);
    // Viewer 2 closed on its request, viewer 1 by Exit, then the main window.
    const auto at = [&](const std::string& line) { return std::find(rec().begin(), rec().end(), line); };
    const auto closed2 = at("{\"call\":\"WindowCloseChild\",\"window\":2}");
    const auto closed1 = at("{\"call\":\"WindowCloseChild\",\"window\":1}");
    const auto closed0 = at("{\"call\":\"WindowClose\",\"window\":0}");
    ASSERT_NE(closed2, rec().end());
    ASSERT_NE(closed1, rec().end());
    ASSERT_NE(closed0, rec().end());
    EXPECT_LT(closed2, closed1);
    EXPECT_LT(closed1, closed0);
    const auto exit_taken = std::find_if(rec().begin(), rec().end(), [](const std::string& l) {
        return l.rfind("{\"call\":\"Get_Message\",\"kind\":\"menu\"", 0) == 0 && l.find("40007") != std::string::npos;
    });
    EXPECT_LT(closed2, exit_taken);
    EXPECT_LT(exit_taken, closed1);

    // The main window's close request while a listing is open.
    ASSERT_EQ(run({"menu 40008", "close 0"}, {"ni3.red"}), 0) << result.errors;
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WindowCloseChild\",\"window\":1}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WindowClose\",\"window\":0}"));
}

TEST_F(GmergixProgram, NewThenSaveSetsTheOutputCodeSoRunFindsTheListing) {
    Write_File(work / "fresh.out", "listing\n");
    ASSERT_EQ(run({"menu 40002", "set 1006 4 4 4 90 90 90", "set 1011 fresh.hkl", "change 1011 1006", "menu 40005",
                   "file " + w("fresh.red"), "menu 40008", "close 1", "menu 40007"}),
              0)
        << result.errors;
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_NE(launches[0].find(",\"fresh\"],\"flags\":2,"), std::string::npos) << launches[0];
    EXPECT_TRUE(has_part(rec(), "{\"call\":\"WEditFile\",\"window\":1,\"file\":\"fresh.out\","));
    // A scale factor never given is saved as shown: 1, mergix's own
    // default. A wavelength never given, shown as 1, stays not given: a
    // WAVE 1 would run mergix with a wavelength nobody gave.
    EXPECT_EQ(Read_File(work / "fresh.red"),
              "TITLE \nINPFIL fresh.hkl\nOUTFIL fresh\n"
              "CELL     4.000000    4.000000    4.000000     90.0000     90.0000     90.0000\n"
              "HKL_T    0\nSCALE    1.000    \n");
}

// A wavelength typed in the field is saved, 1 included once typed over a
// given one; the 1 shown for none is not.
TEST_F(GmergixProgram, OnlyAWavelengthGivenIsSaved) {
    Write_File(work / "plain.red", "TITLE plain\nINPFIL p.hkl\nOUTFIL plain\nCELL 4 4 4 90 90 90\nHKL_T 1\n");
    ASSERT_EQ(run({"menu 40003", "file " + w("plain.red"), "menu 40005", "file " + w("a.red"), "set 1016 1.54056",
                   "menu 40005", "file " + w("b.red"), "set 1016 1", "menu 40005", "file " + w("c.red"), "menu 40007"}),
              0)
        << result.errors;
    EXPECT_FALSE(has_part(Lines_Of(Read_File(work / "a.red")), "WAVE"));
    EXPECT_TRUE(has_line(Lines_Of(Read_File(work / "b.red")), "WAVE      1.54056"));
    EXPECT_TRUE(has_line(Lines_Of(Read_File(work / "c.red")), "WAVE      1.00000"));
}

TEST_F(GmergixProgram, RunWithABlankCodeOrAMissingListing) {
    // Blank code: nothing is started. A listing missing after a run: its box.
    ASSERT_EQ(run({"menu 40002", "set 1006 4 4 4 90 90 90", "set 1004", "change 1004 1006", "menu 40008", "menu 40014", "menu 40007"}), 0)
        << result.errors;
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(has_line(rec(), info_box("The input file passed to Mergix program was empty!")));
    EXPECT_TRUE(has_line(rec(), info_box("The file .rej does not exist!")));
}

TEST_F(GmergixProgram, MergixThatFailsGivesTheFailureBoxAndNoOldListing) {
    // gmergix linked into a directory of its own beside a stand-in mergix:
    // the program beside gmergix is the one started.
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    const fs::path exe = bin / "gmergix";
    std::error_code ec;
    fs::create_hard_link(GMERGIX_EXE, exe, ec);
    if (ec) fs::copy_file(GMERGIX_EXE, exe);
    Write_File(work / "ni3.red", Ni3_Red);
    Write_File(work / "ni3.out", "an older listing\n");
    struct Case {
        std::string stand_in;
        std::string message;
    };
    const std::string mergix = (bin / "mergix").string();
    const std::vector<Case> cases = {
        {"#!/bin/sh\n[ \"$1\" = ni3 ] && [ -f ni3.red ] && exit 1\nexit 0\n",
         "Mergix (" + mergix + ") ended with status 1: its listing is not shown."},
        // An interpreter that does not exist: the start itself fails.
        {"#!/nonexistent/interpreter\n", "Mergix could not be started (" + mergix + "): "},
    };
    for (const Case& c : cases) {
        Write_File(bin / "mergix", c.stand_in);
        fs::permissions(bin / "mergix", fs::perms::owner_all);
        ASSERT_EQ(run({"menu 40008", "menu 40007"}, {"ni3.red"}, {}, false, exe.string()), 0) << result.errors;
        EXPECT_TRUE(has_part(rec(), ",\"text\":" + Json_String(c.message).substr(0, Json_String(c.message).size() - 1)))
            << c.message;
        EXPECT_EQ(std::count_if(rec().begin(), rec().end(), editor_opened), 0);
    }
    // The run's arguments reached the stand-in in the control file's folder
    // (the test above exits 1 only for "ni3" beside ni3.red); the older
    // listing is left in place.
    EXPECT_EQ(Read_File(work / "ni3.out"), "an older listing\n");
}

TEST_F(GmergixProgram, AveragingNeedsAVectorAndTheTwinBoxFollows) {
    Write_File(work / "ni3.red", Ni3_Red);
    ASSERT_EQ(run({"set 1021 0.5 0", "change 1021 1022", "check 1022 1", "change 1022 1022", "check 1025 0",
                   "change 1025 1025", "menu 40007"},
                  {"ni3.red"}),
              0)
        << result.errors;
    const auto from = std::find(rec().begin(), rec().end(),
                                "{\"call\":\"check\",\"dialog\":102,\"field\":1022,\"checked\":true}");
    ASSERT_NE(from, rec().end());
    EXPECT_NE(std::find(from, rec().end(), "{\"call\":\"WDialogPutCheckBox\",\"dialog\":102,\"field\":1022,\"checked\":false}"),
              rec().end());
    const auto twin_off = std::find(rec().begin(), rec().end(),
                                    "{\"call\":\"check\",\"dialog\":102,\"field\":1025,\"checked\":false}");
    ASSERT_NE(twin_off, rec().end());
    for (int id : {1026, 1027, 1037, 1038, 1043})
        EXPECT_NE(std::find(twin_off, rec().end(),
                            "{\"call\":\"WDialogFieldState\",\"dialog\":102,\"field\":" + std::to_string(id) +
                                ",\"state\":\"disabled\"}"),
                  rec().end())
            << id;
}

TEST_F(GmergixProgram, DomainSpinChangesOneRowPerStep) {
    Write_File(work / "ni3.red", Ni3_Red);
    ASSERT_EQ(run({"set 1037 3", "change 1037 1037", "set 1037 4", "change 1037 1037", "set 1037 3",
                   "change 1037 1037", "set 1037 1", "change 1037 1037", "set 1037 2", "change 1037 1042", "menu 40005",
                   "file " + w("one.red"),
                   "menu 40007"},
                  {"ni3.red"}),
              0)
        << result.errors;
    auto after = [&](const std::string& anchor, const std::vector<std::string>& lines) {
        const auto from = std::find(rec().begin(), rec().end(), anchor);
        if (from == rec().end()) return false;
        return std::search(from, rec().end(), lines.begin(), lines.end()) != rec().end();
    };
    const std::string grid = "\"dialog\":102,\"field\":1038,";
    // 2 -> 3: row 3 enabled as "Domain 3".
    EXPECT_TRUE(after("{\"call\":\"set\",\"dialog\":102,\"field\":1037,\"text\":\"3\"}",
                      {"{\"call\":\"WGridStateCell\"," + grid + "\"column\":1,\"row\":3,\"state\":\"enabled\"}",
                       "{\"call\":\"WGridLabelRow\"," + grid + "\"row\":3,\"text\":\"Domain 3\"}"}));
    // 3 -> 4: a fourth row.
    EXPECT_TRUE(after("{\"call\":\"set\",\"dialog\":102,\"field\":1037,\"text\":\"4\"}",
                      {"{\"call\":\"WGridRows\"," + grid + "\"rows\":4}",
                       "{\"call\":\"WGridLabelRow\"," + grid + "\"row\":4,\"text\":\"Domain 4\"}"}));
    // 4 -> 3: row 4 deleted.
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WGridDeleteRows\"," + grid + "\"row\":4,\"count\":1,\"rows\":3}"));
    // 3 -> 1 typed: two steps, rows 3 and then 2 emptied, disabled, unlabelled.
    EXPECT_TRUE(after("{\"call\":\"set\",\"dialog\":102,\"field\":1037,\"text\":\"1\"}",
                      {"{\"call\":\"WGridClearCell\"," + grid + "\"column\":1,\"row\":3}",
                       "{\"call\":\"WGridStateCell\"," + grid + "\"column\":1,\"row\":3,\"state\":\"disabled\"}",
                       "{\"call\":\"WGridLabelRow\"," + grid + "\"row\":3,\"text\":\" \"}",
                       "{\"call\":\"WGridClearCell\"," + grid + "\"column\":1,\"row\":2}",
                       "{\"call\":\"WGridStateCell\"," + grid + "\"column\":1,\"row\":2,\"state\":\"disabled\"}",
                       "{\"call\":\"WGridLabelRow\"," + grid + "\"row\":2,\"text\":\" \"}"}));
    // 1 -> 2 typed over the spin and reported by the move out of it alone:
    // row 2 follows, enabled as "Domain 2" (it was emptied on the way down).
    EXPECT_TRUE(after("{\"call\":\"set\",\"dialog\":102,\"field\":1037,\"text\":\"2\"}",
                      {"{\"call\":\"WGridStateCell\"," + grid + "\"column\":1,\"row\":2,\"state\":\"enabled\"}",
                       "{\"call\":\"WGridLabelRow\"," + grid + "\"row\":2,\"text\":\"Domain 2\"}"}));
    // Two domains are saved: the first as read, the emptied row as the zero matrix.
    const std::vector<std::string> saved = Lines_Of(Read_File(work / "one.red"));
    std::vector<std::string> matrices;
    for (const std::string& l : saved)
        if (l.rfind("TWIN_mat", 0) == 0) matrices.push_back(l);
    ASSERT_EQ(matrices.size(), 2u);
    EXPECT_EQ(matrices[0], "TWIN_mat       1.0000      0.0000      0.0000      0.0000      1.0000      0.0000      0.0000"
                           "      0.0000      1.0000");
    EXPECT_EQ(matrices[1], "TWIN_mat       0.0000      0.0000      0.0000      0.0000      0.0000      0.0000      0.0000"
                           "      0.0000      0.0000");
}

TEST_F(GmergixProgram, HelpPrintAboutAndTheOtherViews) {
    Write_File(work / "ni3.red", Ni3_Red);
    Write_File(work / "ni3.int", "merged\n");
    const fs::path kestrel = root / "kestrel";
    fs::create_directories(kestrel / "Html");
    Write_File(kestrel / "Html" / "mergix.html", "<html></html>\n");
    ASSERT_EQ(run({"menu 40010", "button 9", "menu 40006", "menu 40011", "button 1 104", "menu 40015", "close 1",
                   "menu 40007"},
                  {"ni3.red"}, {"KESTREL=" + kestrel.string()}),
              0)
        << result.errors;
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0], "{\"call\":\"IOsCommand\",\"argv\":[\"xdg-open\"," +
                               Json_String((kestrel / "Html" / "mergix.html").string()) + "],\"flags\":0}");
    EXPECT_EQ(launches[1], launches[0]);
    EXPECT_TRUE(has_part(rec(), "{\"call\":\"IGrHardCopyTextFile\",\"file\":" + Json_String(w("ni3.red")) + ","));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WDialogPutString\",\"dialog\":104,\"field\":1047,\"text\":\"Version: July - 2010\"}"));
    EXPECT_TRUE(has_part(rec(), "{\"call\":\"WEditFile\",\"window\":1,\"file\":\"ni3.int\","));
    // Without KESTREL the manual opens nothing.
    ASSERT_EQ(run({"menu 40010", "menu 40007"}, {"ni3.red"}), 0);
    EXPECT_TRUE(launches.empty());
}

TEST_F(GmergixProgram, BrowseFillsTheReflectionFileAndEnablesSaveAndRun) {
    ASSERT_EQ(run({"button 1012", "file " + w("data.hkl"), "menu 40007"}), 0) << result.errors;
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WSelectFile\",\"title\":\"Select Reflections Files\",\"filter\":"
                                "\"Reflection Files (*.hkl) |*.hkl|*.int|\",\"flags\":0,\"start\":\"\",\"ok\":true,"
                                "\"path\":" + Json_String(w("data.hkl")) + "}"));
    const auto put = std::find(rec().begin(), rec().end(),
                               "{\"call\":\"WDialogPutString\",\"dialog\":102,\"field\":1011,\"text\":" +
                                   Json_String(w("data.hkl")) + "}");
    ASSERT_NE(put, rec().end());
    EXPECT_EQ(*(put + 1), "{\"call\":\"WMenuSetState\",\"item\":40005,\"kind\":\"enabled\",\"value\":\"enabled\"}");
    EXPECT_EQ(*(put + 2), "{\"call\":\"WMenuSetState\",\"item\":40008,\"kind\":\"enabled\",\"value\":\"enabled\"}");
}

}  // namespace

namespace {

TEST_F(GmergixProgram, NewKeepsTheGridCellsForARowEnabledAgain) {
    Write_File(work / "ni3.red", Ni3_Red);
    // After New the twin law is off and the grid disabled with its three
    // rows; ticking Twin and raising the spin to 1 shows row 1's old text,
    // which the save takes.
    ASSERT_EQ(run({"menu 40002", "check 1025 1", "change 1025 1025", "set 1037 1", "change 1037 1037",
                   "set 1006 4 4 4 90 90 90", "menu 40005", "file " + w("again.red"), "menu 40007"},
                  {"ni3.red"}),
              0)
        << result.errors;
    const std::vector<std::string> saved = Lines_Of(Read_File(work / "again.red"));
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(saved[2], "OUTFIL again");
    EXPECT_TRUE(has_line(saved, "TWIN_mat       1.0000      0.0000      0.0000      0.0000      1.0000      0.0000"
                                "      0.0000      0.0000      1.0000"));
    EXPECT_EQ(std::count_if(saved.begin(), saved.end(), [](const std::string& l) { return l.rfind("TWIN_mat", 0) == 0; }), 1);
    // Nothing else of ni3 came back: no KVEC, and no WAVE (the 1 shown
    // for none is not saved).
    EXPECT_FALSE(has_part(saved, "KVEC"));
    EXPECT_FALSE(has_part(saved, "WAVE"));
}

TEST_F(GmergixProgram, AFileWithoutTwinBlockReadAfterOneWithShowsNoTwinLaw) {
    Write_File(work / "ni3.red", Ni3_Red);
    Write_File(work / "plain.red", "TITLE plain\nINPFIL p.hkl\nOUTFIL plain\nCELL 4 4 4 90 90 90\nHKL_T 1\n");
    ASSERT_EQ(run({"menu 40003", "file " + w("plain.red"), "menu 40005", "file " + w("plain2.red"), "menu 40007"},
                  {"ni3.red"}),
              0)
        << result.errors;
    EXPECT_EQ(Read_File(work / "plain2.red"),
              "TITLE plain\nINPFIL p.hkl\nOUTFIL plain2\n"
              "CELL     4.000000    4.000000    4.000000     90.0000     90.0000     90.0000\n"
              "HKL_T    1\nSCALE    1.000    \n");
    const auto open = std::find_if(rec().begin(), rec().end(), [](const std::string& l) {
        return l.find("\"title\":\"Open Mergix Files\"") != std::string::npos;
    });
    ASSERT_NE(open, rec().end());
    EXPECT_NE(std::find(open, rec().end(), "{\"call\":\"WDialogPutCheckBox\",\"dialog\":102,\"field\":1025,\"checked\":false}"),
              rec().end());
}

}  // namespace

// A control file that mergix refuses for a value it cannot read is not
// opened as zeros: gmergix shows mergix's reader's message, which names the
// file and the line, keeps what it showed before, and leaves the file as it
// was (a later Save writes the settings it had, never the zeros over the
// user's values); the same file on the command line is not taken either.
TEST_F(GmergixProgram, AFileMergixRefusesIsShownWithItsLineAndKept) {
    Write_File(work / "ni3.red", Ni3_Red);
    struct Case {
        const char* from;
        const char* to;
        const char* message;  // with the file's path and the line
    };
    const Case cases[] = {
        {"cell 5.431 5.431 5.431 90 90 90", "CELL 5.1200 6.3500 nan 90 103.5 90",
         " => Error reading the value of CELL: file %s, line 4"},
        {"WAVE 0.8", "WAVE 1e39", " => Error reading the value of WAVE: file %s, line 6"},
        {"HKL_T 3", "HKL_T", " => Error reading the value of HKL_T: file %s, line 7"},
        // A value that reads but would be saved as asterisks.
        {"WAVE 0.8", "WAVE 99999999999999999999",
         "File %s, line 6: the value 0.1000000E+21 of WAVE does not fit its field F12.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string text = Ni3_Red;
        text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        Write_File(work / "bad.red", text);
        std::string message = c.message;
        message.replace(message.find("%s"), 2, w("bad.red"));
        ASSERT_EQ(run({"menu 40003", "file " + w("bad.red"), "menu 40005", "file " + w("saved.red"), "menu 40007"},
                      {"ni3.red"}),
                  0)
            << result.errors;
        EXPECT_TRUE(has_line(rec(), error_box(message))) << message;
        EXPECT_EQ(Read_File(work / "bad.red"), text);
        EXPECT_EQ(Read_File(work / "saved.red"), ni3_written("saved"));

        // Named on the command line: the message, and gmergix ends as on a
        // file it cannot read.
        EXPECT_EQ(run({}, {"bad.red"}), 1);
        message = c.message;
        message.replace(message.find("%s"), 2, w("bad.red"));
        EXPECT_TRUE(has_line(rec(), error_box(message))) << message;
        EXPECT_EQ(Read_File(work / "bad.red"), text);
    }
}
