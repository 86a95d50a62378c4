// SPDX-License-Identifier: GPL-3.0-or-later
// gsymmodes as a user runs it: the real executable with the headless
// backend, a script of user actions, the record of its calls and of its
// launches (KESTREL_OS_RECORD), in scratch directories under the build
// tree. Runs of symmodes go to stand-in scripts written by the tests into a
// directory of their own, the only one on PATH besides the system's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/gui/os.hpp"
#include "kestrel/testing/headless_run.hpp"
#include "kestrel/testing/text_files.hpp"

namespace fs = std::filesystem;
using kestrel::gui::Json_String;

namespace {

using kestrel::testing::Lines_Of;
using kestrel::testing::Read_File;
using kestrel::testing::Write_File;

std::string error_box(const std::string& text) {
    return "{\"call\":\"WMessageBox\",\"title\":\"Error Message\",\"text\":" + Json_String(text) +
           ",\"buttons\":\"ok\",\"icon\":\"exclamation\",\"default\":1,\"pressed\":1}";
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> boxes(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind("{\"call\":\"WMessageBox\"", 0) == 0) out.push_back(l);
    return out;
}

// A job that passes the check: code job, a group, k = (0, 0, 1/2) at Z (typed
// in lower case: the field turns it to upper case) and one atom.
const std::vector<std::string> Job_Entries = {
    "set 1002 job", "set 1004 Nickel modes", "set 1006 P 4/m m m", "cell 1007 1 1 0", "cell 1007 1 2 0",
    "cell 1007 1 3 0.5", "set 1012 z", "set 1020 1", "change 1020 1020", "cell 1013 1 1 Ni",
    "cell 1013 1 2 0", "cell 1013 1 3 0", "cell 1013 1 4 0"};

// What the writer makes of Job_Entries (columns as in the writer's tests).
const std::string Job_Smb =
    "TITLE Nickel modes\n"
    "SPGR  P 4/m m m\n"
    "KVEC   0.0000  0.0000  0.5000 Z \n"
    "BASIR\n"
    "ATOM Ni   Ni    0.00000  0.00000  0.00000\n";

class GsymmodesProgram : public ::testing::Test {
protected:
    fs::path root, work, stubs, os_record;
    kestrel::testing::Headless_Run result;
    std::vector<std::string> launches;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(GSYMMODES_SCRATCH) / (std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(root);
        work = root / "work";
        stubs = root / "stubs";
        fs::create_directories(work);
        fs::create_directories(stubs);
        os_record = root / "os.jsonl";
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root);
    }

    // A stand-in symmodes: a shell script with the body given.
    void stub(const std::string& body) {
        const fs::path p = stubs / "symmodes";
        Write_File(p, "#!/bin/sh\n" + body);
        ::chmod(p.c_str(), 0755);
    }

    int run(std::vector<std::string> script, const std::vector<std::string>& args = {}, bool record = true,
            std::vector<std::string> env = {}) {
        script.push_back("menu 40004");
        if (record) env.push_back("KESTREL_OS_RECORD=" + os_record.string());
        env.push_back("PATH=" + stubs.string() + ":/usr/bin:/bin");
        fs::remove(os_record);
        result = kestrel::testing::Run_Headless(GSYMMODES_EXE, root, work, env, args, script, true);
        launches = Lines_Of(Read_File(os_record));
        return result.status;
    }
    const std::vector<std::string>& rec() const { return result.record; }
    std::string w(const std::string& name) const { return (work / name).string(); }
};

// The status-bar line of each menu item and of the Results pop-up, shown
// while it is highlighted: the Load_Root_Menu record lists them in menu
// order, spelled as the program's table has them.
TEST_F(GsymmodesProgram, MenuStatusLines) {
    ASSERT_EQ(run({}), 0) << result.errors;
    const std::vector<std::pair<int, std::string>> expected = {
        {40005, "New Data"},
        {40006, "Open file"},
        {40008, "Save data"},
        {40009, "Save data as..."},
        {40011, "Exit of the  program"},
        {40002, "Run Calculations"},
        {40012, "View Calculations"},
        {40007, "View a IGR extension files"},
        {40010, "View a KR extenxion files"},
        {40003, "Help"},
        {40004, "Quit of the Program"}};
    EXPECT_EQ(kestrel::testing::Menu_Status_Lines(rec()), expected);
}

// An empty dialog: the four complaints in the check's order, nothing
// written, nothing started.
TEST_F(GsymmodesProgram, EmptyDialogComplainsInOrderAndWritesNothing) {
    ASSERT_EQ(run({"set 1002 \"\"", "menu 40002"}), 0) << result.errors;
    const std::vector<std::string> expected = {
        error_box("Codefil isn't defined, please enter a code for files!"), error_box("Space Group isn't defined"),
        error_box("K-Vector isn't defined"), error_box("Brillouin zone isn't defined")};
    EXPECT_EQ(boxes(rec()), expected);
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_TRUE(launches.empty());
}

// The atom grid follows the number of atoms: two rows labelled with the
// numbers, available; back to 0: greyed with three rows. Five atoms with one
// z cell left empty: the atom complaint once, after the others.
TEST_F(GsymmodesProgram, AtomGridFollowsTheCount) {
    ASSERT_EQ(run({"set 1020 2", "change 1020 1020", "set 1020 0", "change 1020 1020", "set 1020 5",
                   "change 1020 1020", "cell 1013 1 1 Fe", "cell 1013 2 1 O", "cell 1013 3 1 O", "cell 1013 4 1 O",
                   "cell 1013 5 1 O", "menu 40008"}),
              0)
        << result.errors;
    const auto at = [&](const std::string& l) { return std::find(rec().begin(), rec().end(), l) - rec().begin(); };
    const std::string two = "{\"call\":\"WGridRows\",\"dialog\":101,\"field\":1013,\"rows\":2}";
    const std::string label1 = "{\"call\":\"WGridLabelRow\",\"dialog\":101,\"field\":1013,\"row\":1,\"text\":\"Atom #           1\"}";
    const std::string label2 = "{\"call\":\"WGridLabelRow\",\"dialog\":101,\"field\":1013,\"row\":2,\"text\":\"Atom #           2\"}";
    const std::string enabled = "{\"call\":\"WDialogFieldState\",\"dialog\":101,\"field\":1013,\"state\":\"enabled\"}";
    ASSERT_TRUE(has_line(rec(), two));
    EXPECT_LT(at(enabled), at(two));
    EXPECT_LT(at(two), at(label1));
    EXPECT_LT(at(label1), at(label2));
    const std::string three = "{\"call\":\"WGridRows\",\"dialog\":101,\"field\":1013,\"rows\":3}";
    const auto later_three = std::find(rec().begin() + at(label2), rec().end(), three);
    ASSERT_NE(later_three, rec().end());
    EXPECT_EQ(*(later_three + 1), "{\"call\":\"WDialogFieldState\",\"dialog\":101,\"field\":1013,\"state\":\"disabled\"}");
    const auto b = boxes(rec());
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b.back(), error_box("Maybe some cells on Atoms informations aren't defined"));
    EXPECT_TRUE(fs::is_empty(work));
}

// Run with the launch recorded: the .smb written as the writer lays it out,
// symmodes started by argument vector in the working directory, waited for.
// Nothing ran, so no new job.igr came: that is said, and no older file is
// shown as the result.
TEST_F(GsymmodesProgram, RunRecordsArgumentVectorAndFolder) {
    Write_File(work / "job.igr", "an older result\n");
    auto script = Job_Entries;
    script.push_back("menu 40002");
    ASSERT_EQ(run(script), 0) << result.errors;
    EXPECT_EQ(Read_File(work / "job.smb"), Job_Smb);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], "{\"call\":\"IOsCommand\",\"argv\":[\"symmodes\",\"job\"],\"flags\":3,\"directory\":" +
                               Json_String(fs::canonical(work).string()) + "}");
    EXPECT_EQ(boxes(rec()), std::vector<std::string>{error_box(
                                "The program symmodes wrote no new job.igr in " + fs::canonical(work).string() +
                                ": an older file is not shown as its result")});
    for (const auto& l : rec()) EXPECT_EQ(l.find("\"call\":\"WEditFile\""), std::string::npos) << l;
}

// A code with blanks stays one argument; help opens the suite's page.
TEST_F(GsymmodesProgram, CodeWithBlanksAndHelp) {
    fs::create_directories(root / "suite" / "Html");
    Write_File(root / "suite" / "Html" / "symmodes.html", "<html></html>\n");
    auto script = Job_Entries;
    script[0] = "set 1002 my job";
    script.push_back("menu 40002");
    script.push_back("menu 40003");
    ASSERT_EQ(run(script, {}, true, {"KESTREL=" + (root / "suite").string()}), 0) << result.errors;
    EXPECT_TRUE(fs::exists(work / "my job.smb"));
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].rfind("{\"call\":\"IOsCommand\",\"argv\":[\"symmodes\",\"my job\"],\"flags\":3,", 0), 0u)
        << launches[0];
    EXPECT_EQ(launches[1], "{\"call\":\"IOsCommand\",\"argv\":[\"xdg-open\"," +
                               Json_String((root / "suite" / "Html" / "symmodes.html").string()) + "],\"flags\":0}");
}

// A stand-in that writes job.igr with its arguments and folder: the editor
// window shows the new file after the run.
TEST_F(GsymmodesProgram, RunShowsTheNewIgrInTheEditor) {
    stub("printf 'args %s %s\\nfolder %s\\n' \"$#\" \"$1\" \"$(pwd)\" > \"$1.igr\"\n");
    auto script = Job_Entries;
    script.push_back("menu 40002");
    script.push_back("close 1");
    ASSERT_EQ(run(script, {}, false), 0) << result.errors;
    const std::string igr = Read_File(work / "job.igr");
    EXPECT_EQ(igr, "args 1 job\nfolder " + fs::canonical(work).string() + "\n");
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WindowOpenChild\",\"window\":1,\"title\":\"Symmodes Text Editor\",\"width\":800,\"height\":600}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WEditFile\",\"window\":1,\"file\":\"job.igr\",\"options\":1,\"length\":" +
                                    std::to_string(igr.size()) + "}"));
    EXPECT_TRUE(boxes(rec()).empty());
}

// The editor is a window beside the main window, whose commands go on
// acting: Run again while it is open renews the file in the same editor,
// and Quit closes the editor with the main window (the program ends 0).
TEST_F(GsymmodesProgram, MainWindowCommandsActWhileTheEditorIsOpen) {
    stub("date +%N > \"$1.igr\"\n");
    auto script = Job_Entries;
    script.push_back("menu 40002");
    script.push_back("menu 40002");
    ASSERT_EQ(run(script, {}, false), 0) << result.errors;
    const auto count = [&](const std::string& part) {
        return std::count_if(rec().begin(), rec().end(),
                             [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_EQ(count("\"call\":\"WindowOpenChild\""), 1);
    EXPECT_EQ(count("{\"call\":\"WEditFile\",\"window\":1,\"file\":\"job.igr\""), 2);
    const auto quit = std::find_if(rec().begin(), rec().end(), [](const std::string& l) {
        return l.rfind("{\"call\":\"Get_Message\",\"kind\":\"menu\"", 0) == 0 && l.find("40004") != std::string::npos;
    });
    const auto closed = std::find(rec().begin(), rec().end(), "{\"call\":\"WindowCloseChild\",\"window\":1}");
    ASSERT_NE(quit, rec().end());
    ASSERT_NE(closed, rec().end());
    EXPECT_LT(quit, closed);
    EXPECT_TRUE(boxes(rec()).empty());
}

// A stand-in that fails, and no symmodes at all: each said by name, no
// editor opened.
TEST_F(GsymmodesProgram, FailedRunsAreReported) {
    stub("echo partial > \"$1.igr\"\nexit 1\n");
    auto script = Job_Entries;
    script.push_back("menu 40002");
    ASSERT_EQ(run(script, {}, false), 0) << result.errors;
    EXPECT_EQ(boxes(rec()), std::vector<std::string>{error_box(
                                "The program symmodes ended with status 1: job.igr is not shown as its result")});
    fs::remove(stubs / "symmodes");
    ASSERT_EQ(run(script, {}, false), 0) << result.errors;
    const auto b = boxes(rec());
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].find("The program symmodes could not be started: Cannot start program"), std::string::npos) << b[0];
    for (const auto& l : rec()) EXPECT_EQ(l.find("\"call\":\"WEditFile\""), std::string::npos) << l;
}

// Save as left with Cancel writes nothing; Save as on a folder that is not
// there says so and keeps the code, so KR Files still shows job.kr.
TEST_F(GsymmodesProgram, SaveAsCancelledOrFailed) {
    auto script = Job_Entries;
    script.push_back("menu 40009");
    script.push_back("file cancel");
    script.push_back("menu 40009");
    script.push_back("file " + w("nowhere/other.smb"));
    script.push_back("menu 40010");
    script.push_back("close 1");
    ASSERT_EQ(run(script), 0) << result.errors;
    EXPECT_TRUE(fs::is_empty(work));
    const auto b = boxes(rec());
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].find("The input file " + w("nowhere/other") + ".smb was not written: "), std::string::npos) << b[0];
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WEditFile\",\"window\":1,\"file\":\"job.kr\",\"options\":1,\"length\":0}"));
}

// A .smb that cannot be created (its code names a folder that is not
// there): a message, the dialog kept, nothing started.
TEST_F(GsymmodesProgram, UnwritableInputFileIsReported) {
    auto script = Job_Entries;
    script[0] = "set 1002 missing/job";
    script.push_back("menu 40002");
    ASSERT_EQ(run(script), 0) << result.errors;
    const auto b = boxes(rec());
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].find("The input file missing/job.smb was not written: "), std::string::npos) << b[0];
    EXPECT_TRUE(launches.empty());
    EXPECT_FALSE(fs::exists(work / "missing"));
}

// The file named on the command line: the first dot of the base name cuts,
// so ./x.smb reads x.smb (title and group shown, axial without a BASI line
// at start); a name without a dot reads nothing; a missing file says so.
TEST_F(GsymmodesProgram, CommandLineFile) {
    Write_File(work / "x.smb", "TITLE From x\nSPGR  P 1\nKVEC 0 0 0 GM\n");
    ASSERT_EQ(run({}, {"./x.smb"}), 0) << result.errors;
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WDialogPutString\",\"dialog\":101,\"field\":1004,\"text\":\"From x\"}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WDialogPutString\",\"dialog\":101,\"field\":1002,\"text\":\"x\"}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WDialogPutRadioButton\",\"dialog\":101,\"field\":1016}"));
    EXPECT_TRUE(boxes(rec()).empty());
    ASSERT_EQ(run({}, {"x"}), 0) << result.errors;
    for (const auto& l : rec()) EXPECT_EQ(l.find("\"field\":1004,\"text\":\"From x\""), std::string::npos);
    ASSERT_EQ(run({}, {"absent.smb"}), 0) << result.errors;
    EXPECT_EQ(boxes(rec()), std::vector<std::string>{error_box("File not exists")});
}

// A damaged file: the message names the file and the line; what was
// readable is shown.
TEST_F(GsymmodesProgram, DamagedFileNamesTheLine) {
    Write_File(work / "bad.smb", "TITLE Cut short\nSUBL Fe 2\nAt   0 0 0\n");
    ASSERT_EQ(run({}, {"bad.smb"}), 0) << result.errors;
    EXPECT_EQ(boxes(rec()), std::vector<std::string>{error_box(
                                "File bad.smb, line 2: the sublattice Fe announces 2 atoms, the file ends after 1")});
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WGridPutCellString\",\"dialog\":101,\"field\":1013,\"column\":1,\"row\":1,\"text\":\"Fe_1\"}"));
}

// Save writes the file; Open of it after New brings it back; Save as on
// another name writes there and leaves the code field as it was.
TEST_F(GsymmodesProgram, SaveOpenAndSaveAs) {
    auto script = Job_Entries;
    script.push_back("check 1025 1");
    script.push_back("menu 40008");
    script.push_back("menu 40005");
    script.push_back("menu 40006");
    script.push_back("file " + w("job.smb"));
    script.push_back("menu 40009");
    script.push_back("file " + w("copy.v1.smb"));
    // The code holds the chosen file's folder until the next check.
    script.push_back("menu 40010");
    script.push_back("close 1");
    ASSERT_EQ(run(script), 0) << result.errors;
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WEditFile\",\"window\":1,\"file\":" + Json_String(w("copy.v1.kr")) +
                                    ",\"options\":1,\"length\":0}"));
    const std::string with_warning =
        "TITLE Nickel modes\nSPGR  P 4/m m m\n! Warning! The writing of the Irreps from the database PIR_data failed! \n"
        "KVEC   0.0000  0.0000  0.5000 Z \nBASIR\nATOM Ni   Ni    0.00000  0.00000  0.00000\n";
    EXPECT_EQ(Read_File(work / "job.smb"), with_warning);
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WDialogPutCheckBox\",\"dialog\":101,\"field\":1025,\"checked\":false}"));
    // The warning line is no key: the file opened again has the box clear,
    // and Save as writes it without the line.
    EXPECT_EQ(Read_File(work / "copy.v1.smb"), Job_Smb);
    // The one box: the table's irreps were not written (no PIR_data.txt in
    // the working directory), with the reason.
    const auto b = boxes(rec());
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].find("The irreducible representations of the table were not written into job.smb: "),
              std::string::npos)
        << b[0];
    EXPECT_NE(b[0].find("PIR_data.txt"), std::string::npos) << b[0];
    EXPECT_TRUE(launches.empty());
}

// Numbers that do not read are no zeros: the box names the file and the line
// of the first (and counts the others), the fields that did not read stay
// blank, and Save asks for them instead of writing KVEC 0.0000 ...
TEST_F(GsymmodesProgram, UnreadNumbersStayBlankAndAreNotSaved) {
    const std::string text = "TITLE t\nSPGR  P n m a\nKVEC   0.5000  nan  0.0000 X\nBASIR\nATOM Fe1  Fe1   0.10000  0.25000\n";
    Write_File(work / "b.smb", text);
    ASSERT_EQ(run({"menu 40008"}, {"b.smb"}), 0) << result.errors;
    const auto b = boxes(rec());
    ASSERT_GE(b.size(), 1u);
    EXPECT_EQ(b[0], error_box("File b.smb, line 3: the k-vector \"0.5000  nan  0.0000\" does not hold three finite "
                              "numbers; what did not read is left blank (and 1 more)"));
    // k: 0.5 shown, the other two cleared; the atom shown with z cleared.
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WGridClearCell\",\"dialog\":101,\"field\":1007,\"column\":2,\"row\":1}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WGridClearCell\",\"dialog\":101,\"field\":1007,\"column\":3,\"row\":1}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WGridClearCell\",\"dialog\":101,\"field\":1013,\"column\":4,\"row\":1}"));
    EXPECT_TRUE(has_line(rec(), "{\"call\":\"WGridPutCellString\",\"dialog\":101,\"field\":1013,\"column\":1,\"row\":1,\"text\":\"Fe1\"}"));
    // Save: the check names the blank fields; the file is as it was.
    EXPECT_TRUE(has_line(b, error_box("K-Vector isn't defined")));
    EXPECT_TRUE(has_line(b, error_box("Maybe some cells on Atoms informations aren't defined")));
    EXPECT_EQ(Read_File(work / "b.smb"), text);

    // An exponent mark without digits is no number either.
    const std::string k = "TITLE t\nSPGR  P n m a\nKVEC   1e  0.0000  0.5000 X\n";
    Write_File(work / "k.smb", k);
    ASSERT_EQ(run({}, {"k.smb"}), 0) << result.errors;
    EXPECT_EQ(boxes(rec()), std::vector<std::string>{error_box(
                                "File k.smb, line 3: the k-vector \"1e  0.0000  0.5000\" does not hold three finite "
                                "numbers; what did not read is left blank")});
    EXPECT_EQ(Read_File(work / "k.smb"), k);
}

// A value that reads but that its field cannot hold (a coordinate in F9.5,
// a k component in F8.4) would be saved as asterisks, which the reader then
// refuses: read from a file, the box names the file and the line and the
// cell stays blank; typed into the dialog, Save and Run refuse it by name.
// Either way the file on disk keeps its bytes.
TEST_F(GsymmodesProgram, ValuesTooWideForTheirFieldAreRefusedAndTheFileKept) {
    const std::string good = "TITLE t\nSPGR  P n m a\nKVEC   0.5000  0.0000  0.0000 X\nBASIR\n";
    struct Case {
        std::string name, file, entry, box;
    };
    const std::vector<Case> cases = {
        {"read y", good + "ATOM Fe1  Fe1   0.10000 99999999999999999999  0.25000\n", "",
         "File c.smb, line 5: the atom Fe1's y 0.1000E+21 does not fit its field F9.5; it is left blank"},
        {"read k", "TITLE t\nSPGR  P n m a\nKVEC   0.5000  12345.5  0.0000 X\nBASIR\nATOM Fe1  Fe1   0.1 0.2 0.3\n", "",
         "File c.smb, line 3: the k-vector \"0.5000  12345.5  0.0000\" holds a value that does not fit its field "
         "F8.4; it is left blank"},
        {"typed y", good + "ATOM Fe1  Fe1   0.10000  0.20000  0.25000\n", "cell 1013 1 3 99999999999999999999",
         "The y 0.1000E+21 of the atom Fe1 does not fit its field F9.5"},
        {"typed k", good + "ATOM Fe1  Fe1   0.10000  0.20000  0.25000\n", "cell 1007 1 1 -100",
         "The k-vector component 1 -100.0 does not fit its field F8.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write_File(work / "c.smb", c.file);
        std::vector<std::string> script;
        if (!c.entry.empty()) script.push_back(c.entry);
        script.push_back("menu 40008");
        script.push_back("menu 40002");
        ASSERT_EQ(run(script, {"c.smb"}), 0) << result.errors;
        const auto b = boxes(rec());
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(b[0], error_box(c.box));
        EXPECT_EQ(Read_File(work / "c.smb"), c.file);
        EXPECT_TRUE(launches.empty());
    }
}

// With Explicit Sublattices ticked, labels that give no species (Fe1, O1)
// are refused by Save and by Run with a box naming the first: no file is
// written (an earlier one keeps its bytes), nothing is run.
TEST_F(GsymmodesProgram, SublatticeLabelsWithoutSpeciesAreRefused) {
    const std::string earlier = "! an earlier job.smb\n";
    Write_File(work / "job.smb", earlier);
    auto script = Job_Entries;
    script.push_back("set 1020 2");
    script.push_back("change 1020 1020");
    script.push_back("cell 1013 1 1 Fe1");
    script.push_back("cell 1013 2 1 O1");
    script.push_back("cell 1013 2 2 0.5");
    script.push_back("cell 1013 2 3 0.5");
    script.push_back("cell 1013 2 4 0.5");
    script.push_back("check 1026 1");
    script.push_back("menu 40008");
    script.push_back("menu 40002");
    ASSERT_EQ(run(script), 0) << result.errors;
    const std::string box =
        error_box("The label Fe1 gives no species: with Explicit Sublattices a label is the species, \"_\" and a "
                  "number (Fe_1)");
    const auto b = boxes(rec());
    ASSERT_EQ(b.size(), 2u) << (b.empty() ? "" : b[0]);
    EXPECT_EQ(b[0], box);
    EXPECT_EQ(b[1], box);
    EXPECT_EQ(Read_File(work / "job.smb"), earlier);
    EXPECT_TRUE(launches.empty());
}

// A line of no keyword (a keyword mistyped) is passed over and named with
// its line; comments, the warning line and the lines of an irreps block
// after its key line are the file's own and pass without a word.
TEST_F(GsymmodesProgram, ALineOfNoKeywordIsNamed) {
    const std::string text =
        "TITLE t\nSPGR  P n m a\n! a comment\nFULL_GROUP_IR    8   1  1\nSG_SYMM: x,y,z\nIRREPR#1    1\n"
        "KVEC   0.5000  0.0000  0.0000 X\nBASIR\nATMO Fe1  Fe1   0.10000  0.20000  0.25000\n";
    Write_File(work / "d.smb", text);
    ASSERT_EQ(run({}, {"d.smb"}), 0) << result.errors;
    EXPECT_EQ(boxes(rec()), std::vector<std::string>{error_box(
                                "File d.smb, line 9: \"ATMO Fe1  Fe1   0.10000  0.20000  0.25000\" begins with no "
                                "keyword; the line is passed over")});
    Write_File(work / "d.smb", text.substr(0, text.find("ATMO")) + "ATOM Fe1  Fe1   0.10000  0.20000  0.25000\n");
    ASSERT_EQ(run({}, {"d.smb"}), 0) << result.errors;
    EXPECT_TRUE(boxes(rec()).empty());
}

}  // namespace
