// SPDX-License-Identifier: GPL-3.0-or-later
// kestool as a user runs it: the executable with the headless backend, a
// script of user actions (KESTREL_GUI_SCRIPT), the record of its calls
// (KESTREL_GUI_LOG) and of its launches (KESTREL_OS_RECORD), in scratch
// directories with HOME pointing into them. Expected texts are written by
// hand from the layouts of the dimension and settings files.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/gui/os.hpp"
#include "kestrel/testing/text_files.hpp"

extern char** environ;

namespace fs = std::filesystem;
using kestrel::gui::Json_String;

namespace {

using kestrel::testing::Lines_Of;
using kestrel::testing::Read_File;

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

void make_program(const fs::path& p) {
    write_file(p, "#!/bin/sh\nexit 0\n");
    fs::permissions(p, fs::perms::owner_all);
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string box_line(const std::string& title, const std::string& text, bool yes_no, const std::string& icon,
                     int pressed) {
    return "{\"call\":\"WMessageBox\",\"title\":" + Json_String(title) + ",\"text\":" + Json_String(text) +
           ",\"buttons\":\"" + (yes_no ? "yes_no" : "ok") + "\",\"icon\":\"" + icon +
           "\",\"default\":1,\"pressed\":" + std::to_string(pressed) + "}";
}

std::string state_line(int item, bool enabled) {
    return "{\"call\":\"WMenuSetState\",\"item\":" + std::to_string(item) + ",\"kind\":\"enabled\",\"value\":\"" +
           (enabled ? "enabled" : "disabled") + "\"}";
}

std::string string_line(int item, const std::string& text) {
    return "{\"call\":\"WMenuSetString\",\"item\":" + std::to_string(item) + ",\"text\":" + Json_String(text) + "}";
}

std::string status_line(int part, const std::string& text) {
    return "{\"call\":\"WindowOutStatusBar\",\"part\":" + std::to_string(part) + ",\"text\":" + Json_String(text) + "}";
}

class KestoolProgram : public ::testing::Test {
protected:
    fs::path root, home, work, bin;
    std::vector<std::string> record, launches;

    void SetUp() override {
        // Short enough that the status bar shows the directories whole.
        static int count = 0;
        root = fs::temp_directory_path() / ("kp" + std::to_string(::getpid()) + "_" + std::to_string(++count));
        fs::remove_all(root);
        home = root / "home";
        work = root / "work dir";
        bin = root / "bin";
        for (const auto& d : {home, work, bin}) fs::create_directories(d);
        make_program(bin / "x-terminal-emulator");
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path settings_file() const { return home / ".kss" / "kestool.set"; }

    // Runs kestool in the working directory with the script; returns its
    // exit status and fills the record and the launches.
    int run(const std::string& script, const std::vector<std::string>& args = {},
            const std::map<std::string, std::string>& extra_env = {}) {
        write_file(root / "script.txt", script);
        fs::remove(root / "log.jsonl");
        fs::remove(root / "os.jsonl");
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            const std::size_t eq = kv.find('=');
            if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        env.erase("KESTREL");
        env["HOME"] = home.string();
        env["PATH"] = bin.string() + ":/usr/bin:/bin";
        env["KESTREL_GUI"] = "headless";
        env["KESTREL_GUI_SCRIPT"] = (root / "script.txt").string();
        env["KESTREL_GUI_LOG"] = (root / "log.jsonl").string();
        env["KESTREL_OS_RECORD"] = (root / "os.jsonl").string();
        for (const auto& [k, v] : extra_env) env[k] = v;
        std::vector<std::string> env_text, argv_text = {KESTOOL_EXE};
        for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> envp, argv;
        for (auto& s : env_text) envp.push_back(s.data());
        envp.push_back(nullptr);
        for (auto& s : argv_text) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, KESTOOL_EXE, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        record = Lines_Of(Read_File(root / "log.jsonl"));
        launches = Lines_Of(Read_File(root / "os.jsonl"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(KestoolProgram, DimensionDialogWritesTheTemplateWithTheValues) {
    ASSERT_EQ(run("menu 40071\nbutton 1 101\nmenu 40009\n"), 0);
    // The five template lines with the values rewritten: "=" in column 11,
    // each value right-aligned to end in column 18 (MaxPOINT, two blanks, "=",
    // two blanks, 50000, four blanks, "!"), 0.700 in columns 14-18.
    EXPECT_EQ(Read_File(work / "kestrel.dim"),
              "MaxPOINT  =  50000    ! Maximum number of data points per pattern\n"
              "MaxREFLX  =  20000    ! Maximum number of reflections\n"
              "MaxPARAM  =    300    ! Maximum number of free parameters\n"
              "MaxOVERL  =   2000    ! Maximum number of reflections contributing to a point\n"
              "shorten   =  0.700    ! Control the size of the window corresponding to the wkesref program\n");
    EXPECT_TRUE(has_line(record, "{\"call\":\"WDialogPutInteger\",\"dialog\":101,\"field\":1048,\"value\":50000}"));
    // The settings are written at every exit, under HOME.
    EXPECT_TRUE(fs::exists(settings_file()));
}

TEST_F(KestoolProgram, DimensionDialogTypedValuesAndCancel) {
    write_file(work / "kestrel.dim",
               "MaxPOINT  = 70000     ! points\nMaxREFLX  = 20000     ! r\nMaxPARAM  =   300     ! p\n"
               "MaxOVERL  =  2000     ! o\n");
    ASSERT_EQ(run("menu 40071\nbutton 2 101\nmenu 40009\n"), 0);
    EXPECT_EQ(Read_File(work / "kestrel.dim"),
              "MaxPOINT  = 70000     ! points\nMaxREFLX  = 20000     ! r\nMaxPARAM  =   300     ! p\n"
              "MaxOVERL  =  2000     ! o\n");
    ASSERT_EQ(run("menu 40071\nset 1048 120000\nset 1051 12345678\nbutton 1 101\nmenu 40009\n"), 0);
    // Four lines: no shorten line is added; eight digits take their own width.
    EXPECT_EQ(Read_File(work / "kestrel.dim"),
              "MaxPOINT  = 120000    ! points\nMaxREFLX  =  20000    ! r\nMaxPARAM  =    300    ! p\n"
              "MaxOVERL  = 12345678  ! o\n");
}

// A dimension file whose window share does not read: the box names the
// file and the line, no dialog opens and the file keeps its bytes.
TEST_F(KestoolProgram, DimensionFileThatDoesNotReadIsNamedAndKept) {
    const std::string text =
        "MaxPOINT  = 70000     ! points\nMaxREFLX  = 20000     ! r\nMaxPARAM  =   300     ! p\n"
        "MaxOVERL  =  2000     ! o\nshorten   =  nan      ! w\n";
    write_file(work / "kestrel.dim", text);
    ASSERT_EQ(run("menu 40071\nmenu 40009\n"), 0);
    EXPECT_TRUE(has_line(record, box_line("Error Message",
                                          " File kestrel.dim, line 5: the value \"nan\" of shorten does not read as "
                                          "one number; the dimension file is left as it is",
                                          false, "exclamation", 1)));
    for (const auto& l : record) EXPECT_EQ(l.find("\"call\":\"WDialogLoad\",\"dialog\":101"), std::string::npos) << l;
    EXPECT_EQ(Read_File(work / "kestrel.dim"), text);
}

TEST_F(KestoolProgram, SettingsDialogSavesAndMovesTheExternalPrograms) {
    fs::create_directories(settings_file().parent_path());
    write_file(settings_file(),
               "r_fou\n  Tools Defined = first Text= One\n  Tools Defined = /opt/two prog Text= Two\n");
    ASSERT_EQ(run("menu 40010\nset 1005 \"\"\nbutton 1033 108\nbutton 1 108\nclose 0\nbox 1\n"), 0);
    // At start: two programs defined.
    EXPECT_TRUE(has_line(record, string_line(40117, "One")));
    EXPECT_TRUE(has_line(record, string_line(40112, "Two")));
    // Program 1 cleared: program 2 moves up, the second item is disabled.
    const std::vector<std::string> after = {
        state_line(40117, true),  string_line(40117, "Two"),
        state_line(40112, false), string_line(40112, "---- Not Defined ----"),
        state_line(40114, false), string_line(40114, "---- Not Defined ----"),
        state_line(40044, true),
    };
    const auto from = std::find(record.begin(), record.end(), "{\"call\":\"WDialogShow\",\"dialog\":108,\"x\":-1,\"y\":-1,\"focus\":0,\"mode\":\"semi_modeless\"}");
    ASSERT_NE(from, record.end());
    const auto found = std::search(from, record.end(), after.begin(), after.end());
    EXPECT_NE(found, record.end());
    EXPECT_TRUE(has_line(record, box_line("Information Message",
                                          " Preferences have been saved in " + settings_file().string() +
                                              " setting file",
                                          false, "information", 1)));
    EXPECT_TRUE(has_line(record, box_line("Exit", "Do you really want to quit the Kestrel Suite toolbar ?", true,
                                          "question", 1)));
    const std::string set = Read_File(settings_file());
    // The after-run flag read as "r_fou" is written "r_revavuz".
    EXPECT_NE(set.find("\nr_revavuz     !Run Revavuz after Kestrel\n"), std::string::npos);
    EXPECT_NE(set.find("\n! External Programs\n  Tools Defined = /opt/two prog Text= Two\n \n"), std::string::npos);
    EXPECT_EQ(set.find("first"), std::string::npos);
    EXPECT_NE(set.find("\n  LastDirectory = " + work.string() + "\n"), std::string::npos);
}

TEST_F(KestoolProgram, ExitQuestionAnsweredNoKeepsTheToolBar) {
    ASSERT_EQ(run("close 0\nbox 2\nclose 0\nbox 1\n"), 0);
    const std::string no = box_line("Exit", "Do you really want to quit the Kestrel Suite toolbar ?", true, "question", 2);
    EXPECT_TRUE(has_line(record, no));
}

TEST_F(KestoolProgram, FileMenuShowsTheTypesPresent) {
    write_file(work / "run1.pcr", "");
    write_file(work / "run1.dat", "");
    ASSERT_EQ(run("menu 40009\n"), 0);
    int enabled = 0;
    for (const std::string& l : record)
        if (l.find("\"call\":\"WMenuSetState\"") != std::string::npos && l.find("\"value\":\"enabled\"") != std::string::npos &&
            l.find("\"item\":400") != std::string::npos)
            ++enabled;
    EXPECT_TRUE(has_line(record, state_line(40018, true)));
    EXPECT_TRUE(has_line(record, state_line(40019, true)));
    EXPECT_TRUE(has_line(record, state_line(40059, false)));
    EXPECT_EQ(enabled, 2);
}

// No web site is set: Check for Updates, the web news and the web
// calculator are greyed from the start.
TEST_F(KestoolProgram, WebPagesWithoutAnAddressAreGreyed) {
    ASSERT_EQ(run("menu 40009\n"), 0);
    for (int id : {40013, 40016, 40106}) {
        EXPECT_TRUE(has_line(record, state_line(id, false))) << id;
        EXPECT_FALSE(has_line(record, state_line(id, true))) << id;
    }
}

TEST_F(KestoolProgram, CurrentFileFromTheCommandLineAndTheSelectors) {
    write_file(work / "a.b.pcr", "");
    ASSERT_EQ(run("menu 40009\n", {(work / "a.b.pcr").string()}), 0);
    EXPECT_TRUE(has_line(record, status_line(2, work.string() + "/")));
    EXPECT_TRUE(has_line(record, status_line(4, "a.b")));
    EXPECT_TRUE(has_line(record, status_line(6, "pcr")));
    // From a File-menu item and from Search Input Files: split at the last
    // dot, type in capitals; removal blanks code and type.
    const std::string f = "file " + (work / "a.b.pcr").string() + "\n";
    ASSERT_EQ(run("menu 40018\n" + f + "tool 40005\n" + f + "menu 40055\nmenu 40009\n", {(work / "a.b.pcr").string()}), 0);
    const std::vector<std::string> expected = {status_line(2, work.string() + "/"), status_line(4, "a.b"),
                                               status_line(6, "PCR")};
    EXPECT_NE(std::search(record.begin(), record.end(), expected.begin(), expected.end()), record.end());
    const std::vector<std::string> expected2 = {status_line(2, work.string() + "/"), status_line(4, "a.b"),
                                                status_line(6, "PCR")};
    EXPECT_NE(std::search(record.begin(), record.end(), expected2.begin(), expected2.end()), record.end());
    const std::vector<std::string> cleared = {status_line(4, ""), status_line(6, "")};
    EXPECT_NE(std::search(record.begin(), record.end(), cleared.begin(), cleared.end()), record.end());
    // Three arguments: no file.
    ASSERT_EQ(run("menu 40009\n", {"x.pcr", "y", "z"}), 0);
    EXPECT_TRUE(has_line(record, status_line(4, "")));
}

TEST_F(KestoolProgram, WorkingDirectoryBecomesTheLastDirectory) {
    fs::create_directories(root / "other");
    write_file(root / "other" / "x.sat", "");
    // Cancelled: the status bar keeps the directory.
    ASSERT_EQ(run("menu 40043\ndir cancel\nmenu 40009\n"), 0);
    EXPECT_FALSE(has_line(record, status_line(2, (root / "other").string() + "/")));
    ASSERT_EQ(run("menu 40043\ndir " + (root / "other").string() + "\nmenu 40009\n"), 0);
    EXPECT_TRUE(has_line(record, status_line(2, (root / "other").string() + "/")));
    EXPECT_TRUE(has_line(record, state_line(40065, true)));
    EXPECT_NE(Read_File(settings_file()).find("  LastDirectory = " + (root / "other").string() + "\n"),
              std::string::npos);
    // The next start opens in the last directory.
    ASSERT_EQ(run("menu 40009\n"), 0);
    EXPECT_TRUE(has_line(record, status_line(2, (root / "other").string() + "/")));
}

TEST_F(KestoolProgram, LaunchesAreRecorded) {
    // The suite directory is where the built programs are: propseek,
    // ctlcraft, gmergix and symsift exist. (A program that is missing is
    // named in a box: the launch tests show it with a suite of their own.)
    write_file(work / "run1.sat", "");
    write_file(work / "run1.pcr", "");
    const std::string suite = fs::path(KESTOOL_EXE).parent_path().string() + "/";
    ASSERT_EQ(run("tool 40118\ntool 40103\nmenu 40006\nmenu 40007\nmenu 40009\n", {"run1.pcr"}, {{"KESTREL", suite}}), 0);
    ASSERT_EQ(launches.size(), 4u);
    EXPECT_EQ(launches[0], "{\"call\":\"IOsCommand\",\"argv\":[\"x-terminal-emulator\",\"-e\"," +
                               Json_String(suite + "propseek") + ",\"run1.sat\"],\"flags\":0}");
    // The editor gets the job's control file.
    EXPECT_EQ(launches[1], "{\"call\":\"IOsCommand\",\"argv\":[" + Json_String(suite + "ctlcraft") +
                               ",\"run1.pcr\"],\"flags\":0}");
    // Mergix starts gmergix (no run1.red: without an argument).
    EXPECT_EQ(launches[2], "{\"call\":\"IOsCommand\",\"argv\":[" + Json_String(suite + "gmergix") + "],\"flags\":0}");
    // Symsift starts symsift, without an argument.
    EXPECT_EQ(launches[3], "{\"call\":\"IOsCommand\",\"argv\":[" + Json_String(suite + "symsift") + "],\"flags\":0}");
    for (const std::string& l : record) EXPECT_EQ(l.find("WMessageBox"), std::string::npos) << l;
}

// A job whose name holds a dot: the programs are started on that job's file,
// not on the name cut at its first dot (a.pcr does not exist).
TEST_F(KestoolProgram, AJobNameWithADotStartsTheProgramsOnThatJob) {
    write_file(work / "a.b.pcr", "");
    const std::string suite = fs::path(KESTOOL_EXE).parent_path().string() + "/";
    const std::string f = "file " + (work / "a.b.pcr").string() + "\n";
    ASSERT_EQ(run("tool 40103\nmenu 40018\n" + f + "tool 40103\nmenu 40009\n", {"a.b.pcr"}, {{"KESTREL", suite}}), 0);
    const std::string started = "{\"call\":\"IOsCommand\",\"argv\":[" + Json_String(suite + "ctlcraft") +
                                ",\"a.b.pcr\"],\"flags\":0}";
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0], started);
    EXPECT_EQ(launches[1], started);
}

TEST_F(KestoolProgram, ProgramsBuiltBesideKestoolStartWithoutKestrel) {
    // KESTREL unset and the build's bin directory not on PATH: bisectix06
    // and propseek stand beside kestool and are started from there.
    write_file(work / "run1.bsx", "");
    write_file(work / "run1.sat", "");
    const std::string own = fs::path(KESTOOL_EXE).parent_path().string() + "/";
    ASSERT_EQ(run("tool 40102\ntool 40118\nmenu 40009\n", {"run1.bsx"}), 0);
    for (const std::string& l : record) EXPECT_EQ(l.find("WMessageBox"), std::string::npos) << l;
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0], "{\"call\":\"IOsCommand\",\"argv\":[\"x-terminal-emulator\",\"-e\"," +
                               Json_String(own + "bisectix06") + ",\"run1.bsx\"],\"flags\":0}");
    EXPECT_EQ(launches[1], "{\"call\":\"IOsCommand\",\"argv\":[\"x-terminal-emulator\",\"-e\"," +
                               Json_String(own + "propseek") + ",\"run1.sat\"],\"flags\":0}");
}

TEST_F(KestoolProgram, CoolsearchBuiltBesideKestoolStartsOnTheJobFile) {
    // The structure search is built into bin/ beside kestool; KESTREL unset
    // and bin/ not on PATH: the Coolsearch button starts it from there, in
    // the terminal, on the current file's job file (the program takes the
    // code from it).
    write_file(work / "run1.gni", "");
    const std::string own = fs::path(KESTOOL_EXE).parent_path().string() + "/";
    ASSERT_TRUE(fs::exists(own + "coolsearch"));
    ASSERT_EQ(run("tool 40120\nmenu 40009\n", {"run1.gni"}), 0);
    for (const std::string& l : record) EXPECT_EQ(l.find("WMessageBox"), std::string::npos) << l;
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], "{\"call\":\"IOsCommand\",\"argv\":[\"x-terminal-emulator\",\"-e\"," +
                               Json_String(own + "coolsearch") + ",\"run1.gni\"],\"flags\":0}");
}

TEST_F(KestoolProgram, TracewellBuiltBesideKestoolStartsOnTheProfileFile) {
    // The plotter is built into bin/ beside kestool; KESTREL unset and bin/
    // not on PATH: the Tracewell button starts it from there on the code's
    // profile file.
    write_file(work / "run1.pcr", "");
    write_file(work / "run1.prf", "");
    const std::string own = fs::path(KESTOOL_EXE).parent_path().string() + "/";
    ASSERT_TRUE(fs::exists(own + "tracewell"));
    ASSERT_EQ(run("tool 40108\nmenu 40009\n", {"run1.pcr"}), 0);
    // No box: neither "does not exist yet" nor any other.
    for (const std::string& l : record) EXPECT_EQ(l.find("WMessageBox"), std::string::npos) << l;
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], "{\"call\":\"IOsCommand\",\"argv\":[" + Json_String(own + "tracewell") +
                               ",\"run1.prf\"],\"flags\":0}");
}

}  // namespace

namespace {

TEST_F(KestoolProgram, BuiltInEditorOpensOnceUntilClosed) {
    write_file(work / "run1.pcr", "title\n");
    // No editor in the settings: the built-in one; a second Editor command
    // while it is open does nothing; after its close it opens again and the
    // tool bar goes on.
    ASSERT_EQ(run("menu 40003\nmenu 40003\nclose 1\nmenu 40003\nmenu 40009\n", {"run1.pcr"}), 0);
    int opened = 0;
    // A size that shows a control file's lines (the headless display is
    // 1280 x 1024, so the editor's 900 x 700 fits).
    for (const std::string& l : record)
        if (l.rfind("{\"call\":\"WindowOpenChild\"", 0) == 0) {
            ++opened;
            EXPECT_EQ(l, "{\"call\":\"WindowOpenChild\",\"window\":" + std::to_string(opened) +
                             ",\"title\":\"Kestrel Suite Editor\",\"width\":900,\"height\":700}");
        }
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(has_line(record, "{\"call\":\"WindowCloseChild\",\"window\":1}"));
    EXPECT_TRUE(launches.empty());
}

}  // namespace

namespace {

TEST_F(KestoolProgram, BrowseTakesEffectAtOnceEvenWhenTheDialogIsCancelled) {
    make_program(bin / "my editor");
    const std::string editor = (bin / "my editor").string();
    ASSERT_EQ(run("menu 40010\nbutton 1040 108\nfile " + editor + "\nbutton 2 108\nmenu 40009\n"), 0);
    EXPECT_TRUE(has_line(record, "{\"call\":\"WSelectFile\",\"title\":\"Select editor program\",\"filter\":"
                                 "\"Programs files|*|\",\"flags\":0,\"start\":\"\",\"ok\":true,\"path\":" +
                                     Json_String(editor) + "}"));
    EXPECT_NE(Read_File(settings_file()).find("\n  Editor = " + editor + "\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(KestoolProgram, FilesThatCannotBeWrittenAreReported) {
    // Directories stand where the files would go: neither can be replaced.
    fs::create_directories(settings_file());
    fs::create_directories(work / "kestrel.dim");
    ASSERT_EQ(run("menu 40071\nbutton 1 101\nmenu 40009\n"), 0);
    EXPECT_TRUE(has_line(record, box_line("Error Message",
                                          " The dimension file kestrel.dim cannot be written; the previous one is kept",
                                          false, "exclamation", 1)));
    EXPECT_TRUE(has_line(record, box_line("Error Message",
                                          " The settings file " + settings_file().string() +
                                              " cannot be written; the previous one is kept",
                                          false, "exclamation", 1)));
    EXPECT_TRUE(fs::is_directory(settings_file()));
    EXPECT_TRUE(fs::is_directory(work / "kestrel.dim"));
}

}  // namespace

namespace {

// The Kestrel manual (Help > PDF Files) as the settings' PDF viewer opens
// it: a viewer of the tests that writes its arguments, one a line, to
// NAME.args beside itself once it has them all.
class KestoolPdfViewer : public KestoolProgram {
protected:
    fs::path suite, manual;
    void SetUp() override {
        KestoolProgram::SetUp();
        suite = root / "suite";
        fs::create_directories(suite / "Docs");
        manual = suite / "Docs" / "Kestrel_Manual.pdf";
        write_file(manual, "%PDF-1.4\n");
        for (const char* name : {"recpdf", "other viewer"}) {
            write_file(bin / name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.args\"\n");
            fs::permissions(bin / name, fs::perms::owner_all);
        }
    }
    void set_viewer(const std::string& value) {
        fs::create_directories(settings_file().parent_path());
        write_file(settings_file(), "  PDFViewer = " + value + "\n");
    }
    // Runs kestool with the launches made for real (no launch record).
    int run_for_real(const std::string& script) {
        return run(script, {}, {{"KESTREL", suite.string() + "/"}, {"KESTREL_OS_RECORD", ""}});
    }
    // The arguments the viewer wrote, waiting for it up to 10 s.
    static std::vector<std::string> arguments_of(const fs::path& viewer) {
        const fs::path args = viewer.string() + ".args";
        for (int k = 0; k < 200 && !fs::exists(args); ++k) ::usleep(50000);
        return Lines_Of(Read_File(args));
    }
    bool any_box() const {
        return std::any_of(record.begin(), record.end(),
                           [](const std::string& l) { return l.find("WMessageBox") != std::string::npos; });
    }
};

// A viewer named in quotes (its path holds a blank) with an option.
TEST_F(KestoolPdfViewer, ManualOpensWithTheViewerOfTheSettings) {
    set_viewer("\"" + bin.string() + "/other viewer\" -fit");
    ASSERT_EQ(run_for_real("menu 40098\nmenu 40009\n"), 0);
    EXPECT_EQ(arguments_of(bin / "other viewer"), (std::vector<std::string>{"-fit", manual.string()}));
    EXPECT_FALSE(any_box());
}

// A viewer typed into the settings dialog opens the manual from its OK on.
TEST_F(KestoolPdfViewer, ViewerSetInTheDialogOpensTheManual) {
    ASSERT_EQ(run_for_real("menu 40010\nset 1001 " + bin.string() + "/recpdf --page 2\nbutton 1 108\nmenu 40098\nmenu 40009\n"),
              0);
    EXPECT_EQ(arguments_of(bin / "recpdf"), (std::vector<std::string>{"--page", "2", manual.string()}));
    EXPECT_FALSE(fs::exists(bin / "other viewer.args"));
}

TEST_F(KestoolPdfViewer, ViewerThatCannotStartIsReported) {
    set_viewer("/nonexistent/viewer");
    ASSERT_EQ(run_for_real("menu 40098\nmenu 40009\n"), 0);
    EXPECT_TRUE(has_line(record, box_line("Help File",
                                          "Cannot start program \"/nonexistent/viewer\": No such file or directory",
                                          false, "exclamation", 1)));
}

// Without a PDF viewer the desktop's opener opens the manual (recorded).
TEST_F(KestoolPdfViewer, WithoutViewerTheDesktopOpenerOpensIt) {
    set_viewer("");
    ASSERT_EQ(run("menu 40098\nmenu 40009\n", {}, {{"KESTREL", suite.string() + "/"}}), 0);
    EXPECT_EQ(launches, (std::vector<std::string>{"{\"call\":\"IOsCommand\",\"argv\":[\"xdg-open\"," +
                                                  Json_String(manual.string()) + "],\"flags\":0}"}));
}

}  // namespace
