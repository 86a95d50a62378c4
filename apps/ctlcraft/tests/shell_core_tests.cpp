// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's shell called directly, with the headless backend answering
// its boxes and selectors: the failure table of the jobs (box, the file's
// bytes before and after, Job_Saved, the stamp), the question about edits
// not saved, the run's argument vector and working directory, and the
// settings lines.
#include <unistd.h>

#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/testing/file_size_limit.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using namespace kestrel::ctlcraft::test;
using kestrel::testing::File_Size_Limit;

// A fresh editor working in a scratch directory.
class Shell_Core : public ::testing::Test {
  protected:
    Scratch s{"core"};
    std::string home_dir;

    void SetUp() override {
        home_dir = gui::IOsDirName();
        ASSERT_TRUE(gui::IOsDirChange(s.path().string()));
        Editor& ed = editor();
        ed.job = std::make_unique<engine::Engine_Job>();
        ed.job_open = ed.Job_Saved = ed.New_Job_Flag = ed.Job_Edited = ed.Pcr_Read_Failed = false;
        ed.Pcr_File_Stamp = ed.Job_File_Stamp = {};
        ed.loaded_code.clear();
        ed.Lines_Not_Read.clear();
        ed.settings = Editor_Settings{};
        ed.settings.refinement_program = "kesref";
        engine::engine_session().files = engine::Job_Files{};
    }
    void TearDown() override {
        gui::Set_Command_Hook({});
        gui::Gui_End();
        gui::IOsDirChange(home_dir);
    }
    // Starts the headless layer with the script's answers and loads kcl.pcr.
    void start(const std::string& script, const std::string& code = "kcl") {
        gui::Gui_Start_Headless(script);
        Set_Job_Code(code);
        ASSERT_TRUE(Load_Pcr_Job());
    }
    std::vector<std::string> boxes() const { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }
};

// The argument of the command line, and a selected name, give the code:
// the directory stays, only a final ".pcr" goes.
TEST(ShellArguments, CodeKeepsTheDirectoryAndDropsOnlyAFinalPcr) {
    const std::pair<const char*, const char*> rows[] = {
        {"abc.pcr", "abc"},          {"abc", "abc"},           {"x/my.job.pcr", "x/my.job"},
        {"/data/run 1/si.PCR", "/data/run 1/si"}, {"abc.x.pcr", "abc.x"}, {"  a.pcr  ", "a"},
        {"notes.txt", "notes.txt"},
    };
    for (const auto& [arg, code] : rows) EXPECT_EQ(Code_From_Argument(arg), code) << arg;
}

// Each failure leaves the files as they were and the editor with the job
// it had: the box names the file and the reason; Job_Saved and the stamp
// do not move.
TEST_F(Shell_Core, FailureTable) {
    s.copy("kcl.pcr", "kcl.pcr");
    s.copy("broken.pcr", "broken.pcr");
    const std::string dir = s.path().string();
    struct Row {
        std::string label, script;
        std::function<void()> act;
        std::string box;   // the start of the one box (empty: no box)
        std::string file;  // the file whose bytes must not change
    };
    const std::vector<Row> rows = {
        {"missing file", "file " + dir + "/none.pcr\n", [] { Open_Pcr_Dialog(); },
         "The required input file wasn't found: " + dir + "/none.pcr", "kcl.pcr"},
        {"reader error", "file " + dir + "/broken.pcr\n", [] { Open_Pcr_Dialog(); },
         "The control file " + dir + "/broken.pcr cannot be read:\n", "broken.pcr"},
        {"directory missing", "file " + dir + "/nodir/x.pcr\n", [] { Save_Pcr_As(); },
         "The job was not saved in " + dir + "/nodir/x.pcr:\nError opening file: " + dir + "/nodir/x.pcr (the directory " +
             dir + "/nodir cannot be written: No such file or directory)",
         "kcl.pcr"},
        // The disk full in the middle of the write (here the file-size
        // limit): the system's reason, and the kept file said once.
        {"write fails", "", [] {
             const File_Size_Limit limit(200);
             Save_Pcr();
         },
         "The job was not saved in kcl.pcr:\nError writing file: kcl.pcr (File too large; the file is left as it was)",
         "kcl.pcr"},
        {"Save As cancelled", "file cancel\n", [] { Save_Pcr_As(); }, "", "kcl.pcr"},
        {"values too large", "", [] {
             editor().job->state.r.pattern_params[0].Glb_Value[0] = 1.0e12f;
             Save_Pcr();
         },
         "The job was not saved in kcl.pcr: some values are too large for their fields.\nThe job was written to "
         "kcl.new instead.", "kcl.pcr"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        s.copy("kcl.pcr", "kcl.pcr");
        start(row.script);
        const File_Stamp stamp = editor().Pcr_File_Stamp;
        ASSERT_GT(stamp[0], 0);
        const std::size_t before = bytes_hash(s / row.file);
        row.act();
        const auto b = boxes();
        if (row.box.empty()) {
            EXPECT_TRUE(b.empty());
        } else {
            ASSERT_EQ(b.size(), 1u);
            // The record escapes line breaks.
            std::string expected = row.box;
            for (std::size_t p = 0; (p = expected.find('\n', p)) != std::string::npos; p += 2) expected.replace(p, 1, "\\n");
            EXPECT_EQ(b[0].substr(0, expected.size()), expected) << b[0];
            // Said once.
            EXPECT_EQ(b[0].find("as it was"), b[0].rfind("as it was")) << b[0];
        }
        EXPECT_EQ(bytes_hash(s / row.file), before);
        EXPECT_EQ(Job_Code(), "kcl");
        EXPECT_FALSE(editor().Job_Saved);
        EXPECT_EQ(editor().Pcr_File_Stamp, stamp);
        EXPECT_FALSE(fs::exists(s / "nodir"));
        gui::Gui_End();
    }
    // The diverted values went to the ".new" file, beside the kept one.
    EXPECT_TRUE(fs::exists(s / "kcl.new"));
}

// A read-only directory: the write fails and the file stays (not
// testable as root, who writes anywhere).
TEST_F(Shell_Core, ReadOnlyDirectoryKeepsTheFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    s.copy("kcl.pcr", "ro/kcl.pcr");
    fs::permissions(s / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    start("", "ro/kcl");
    const std::size_t before = bytes_hash(s / "ro/kcl.pcr");
    EXPECT_FALSE(Save_Pcr());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "The job was not saved in ro/kcl.pcr:\\nError opening file: ro/kcl.pcr (the directory ro "
                          "cannot be written: Permission denied; the file is left as it was)");
    EXPECT_EQ(bytes_hash(s / "ro/kcl.pcr"), before);
    EXPECT_FALSE(editor().Job_Saved);
}

// The job's own file fails to read again (changed by another program):
// Reload shows the reader's lines and keeps the job; Close and Run then do
// not write the job over the file; the run still starts, in the job's
// directory. A read of another file that fails leaves the job's own file
// to Close, which writes the job that was read from it.
TEST_F(Shell_Core, CloseAndRunAfterAFailedRead) {
    s.copy("kcl.pcr", "sub/kcl.pcr");
    std::ofstream(s / "sub/kcl.dat") << "\n";
    start("box 2\n", "sub/kcl");
    s.copy("broken.pcr", "sub/kcl.pcr");
    const std::size_t broken = bytes_hash(s / "sub/kcl.pcr");
    EXPECT_FALSE(Reload_Pcr_File());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].rfind("The control file sub/kcl.pcr cannot be read:\\n", 0), 0u) << boxes()[0];
    EXPECT_NE(boxes()[0].find("line:"), std::string::npos) << boxes()[0];
    EXPECT_EQ(editor().job->state.r.run.Nph, 1);
    std::vector<std::string> argv;
    std::string cwd;
    gui::Set_Command_Hook([&](const std::vector<std::string>& a, int flags) {
        argv = a;
        cwd = gui::IOsDirName();
        EXPECT_EQ(flags, gui::Os_Wait);
        return 0;
    });
    Run_Refinement_From_Editor();
    EXPECT_EQ(argv, (std::vector<std::string>{"kesref", "kcl"}));
    EXPECT_EQ(cwd, (s / "sub").string());
    EXPECT_EQ(gui::IOsDirName(), s.path().string());
    EXPECT_EQ(bytes_hash(s / "sub/kcl.pcr"), broken);
    Close_Job();
    EXPECT_EQ(bytes_hash(s / "sub/kcl.pcr"), broken);
    EXPECT_EQ(Job_Code(), "");
    EXPECT_FALSE(editor().job_open);
}

// Edits not saved, asked once in a three-button box: Yes saves them, No
// discards them, Cancel keeps the editor as it is (the action does not
// happen).
TEST_F(Shell_Core, UnsavedEditsAreAskedAbout) {
    const std::string fixture = read_all(fs::path(CTLCRAFT_DATA) / "kcl.pcr");
    struct Row {
        std::string script;
        bool go_on, written;
    } rows[] = {{"box 1\n", true, true}, {"box 2\n", true, false}, {"box 3\n", false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        s.copy("kcl.pcr", "kcl.pcr");
        start(row.script);
        editor().Job_Edited = true;
        EXPECT_EQ(Confirm_Discard_Edits("leaving Ctlcraft"), row.go_on);
        EXPECT_EQ(read_all(s / "kcl.pcr") != fixture, row.written);
        EXPECT_EQ(editor().Job_Saved, row.written);
        ASSERT_EQ(Recorded_Box_Lines().size(), 1u);
        EXPECT_EQ(field(Recorded_Box_Lines().front(), "buttons"), "yes_no_cancel");
        EXPECT_EQ(boxes().front(), "The job kcl.pcr holds changes that are not saved.\\nSave them before leaving "
                                   "Ctlcraft?\\nYes saves them, No discards them, Cancel goes back to the job.");
        gui::Gui_End();
    }
    // New with edits, cancelled: the job stays.
    s.copy("kcl.pcr", "kcl.pcr");
    start("box 3\n");
    editor().Job_Edited = true;
    New_Job();
    EXPECT_EQ(Job_Code(), "kcl");
    EXPECT_EQ(editor().job->state.r.run.Nph, 1);
}

// The job's file replaced from outside by one the reader refuses: the
// reload question (Yes) shows the reader's error and keeps the job; a Save
// then asks before it replaces the changed file (No keeps the file, Yes
// writes the job). Declining the reload asks the same at the Save. The
// editor's own saves ask nothing.
TEST_F(Shell_Core, SaveOverAFileChangedOnDiskAsks) {
    const std::string question = "The file kcl.pcr was changed on disk since the job was read from it.\\nReplace "
                                 "it with the job being edited? The changes made to the file are then lost.";
    for (const bool reload : {true, false}) {
        SCOPED_TRACE(reload ? "reload answered Yes" : "reload answered No");
        s.copy("kcl.pcr", "kcl.pcr");
        start(reload ? "box 1\nbox 2\nbox 1\n" : "box 2\nbox 2\nbox 1\n");
        ASSERT_TRUE(Save_Pcr());  // the editor's own write: no question
        s.copy("broken.pcr", "kcl.pcr");
        const std::size_t outside = bytes_hash(s / "kcl.pcr");
        Check_Pcr_Modified();
        EXPECT_EQ(editor().job->state.r.run.Nph, 1);  // the job as it was
        EXPECT_FALSE(Save_Pcr());
        EXPECT_EQ(bytes_hash(s / "kcl.pcr"), outside);
        EXPECT_TRUE(Save_Pcr());
        EXPECT_NE(bytes_hash(s / "kcl.pcr"), outside);
        const auto b = boxes();
        ASSERT_EQ(b.size(), reload ? 4u : 3u);
        EXPECT_EQ(b[0], "The PCR File was modified by external program\\nRe-load PCR File?");
        if (reload) EXPECT_EQ(b[1].rfind("The control file kcl.pcr cannot be read:", 0), 0u) << b[1];
        EXPECT_EQ(b[b.size() - 2], question);
        EXPECT_EQ(b.back(), question);
        // After that write the file is the job's again: no question.
        ASSERT_TRUE(Save_Pcr());
        EXPECT_EQ(boxes().size(), b.size());
        gui::Gui_End();
    }
}

// Saving twice writes the same bytes, and the stamp follows the file, so
// that the editor's own write is not reported as an outside change.
TEST_F(Shell_Core, TwoSavesGiveTheSameBytesAndNoQuestion) {
    s.copy("kcl.pcr", "kcl.pcr");
    start("");
    ASSERT_TRUE(Save_Pcr());
    const std::string first = read_all(s / "kcl.pcr");
    ASSERT_TRUE(Save_Pcr());
    EXPECT_EQ(read_all(s / "kcl.pcr"), first);
    EXPECT_EQ(editor().Pcr_File_Stamp, gui::IOsFileInfo("kcl.pcr"));
    Check_Pcr_Modified();
    EXPECT_TRUE(boxes().empty());
    EXPECT_NE(first.find("   1   5   1  -5"), std::string::npos);  // Nba keeps its sign
}

// The settings lines: keys by their first five characters (case counts),
// values after the first "=", tools split at "Text=", at most ten tools
// (the eleventh line ends the reading), and the lines written read back.
TEST(ShellSettings, LinesReadAndWrittenBack) {
    std::vector<std::string> lines = {
        "! comment", "", "editor = ignored, lower case", "Editor vi", "  Kestrel = kesref -x",
        "Tools Defined = gedit \"a b.txt\" Text=  Notes", "Tools no equals sign",
        "Tools = a_very_long_program_name_here --flag"};
    for (int k = 3; k <= 11; ++k) lines.push_back("Tools = tool" + std::to_string(k));
    lines.push_back("LastDirectory = /after/the/eleventh");
    Editor_Settings s;
    Parse_Settings_Lines(lines, s);
    EXPECT_EQ(s.editor, "Editor vi");
    EXPECT_EQ(s.refinement_program, "kesref -x");
    EXPECT_EQ(s.last_directory, "");
    ASSERT_EQ(s.tools.size(), 10u);
    EXPECT_EQ(s.tools[0].command_line, "gedit \"a b.txt\"");
    EXPECT_EQ(s.tools[0].text, "Notes");
    EXPECT_EQ(s.tools[1].command_line, "a_very_long_program_name_here --flag");
    EXPECT_EQ(s.tools[1].text, "a_very_long_program_");
    EXPECT_EQ(s.tools[9].command_line, "tool10");
    EXPECT_EQ(s.tools[0].command, 40043);
    EXPECT_EQ(s.tools[1].command, 40145);
    EXPECT_EQ(s.tools[9].command, 40153);
    Editor_Settings back;
    Parse_Settings_Lines(Settings_File_Lines(s), back);
    EXPECT_EQ(back.editor, s.editor);
    EXPECT_EQ(back.refinement_program, s.refinement_program);
    ASSERT_EQ(back.tools.size(), 10u);
    for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_EQ(back.tools[k].command_line, s.tools[k].command_line);
        EXPECT_EQ(back.tools[k].text, s.tools[k].text);
    }
}

// Long values (a deep last directory, an editor's command with its options,
// a tool's command line naming a file far down) are read and written whole,
// the ones of 80 characters and more included.
TEST(ShellSettings, LongLinesComeBackWhole) {
    std::string deep = "/home/user";
    while (deep.size() < 230) deep += "/a directory with blanks " + std::to_string(deep.size());
    Editor_Settings s;
    s.editor = "/usr/bin/emacs --no-splash --geometry 120x60 --font \"DejaVu Sans Mono-11\" -f " + deep;
    s.refinement_program = deep + "/bin/kesref";
    s.browser = "firefox";
    s.last_directory = deep;
    s.tools.push_back({40043, "Notes", "gedit \"" + deep + "/notes.txt\""});
    ASSERT_GT(s.editor.size(), 200u);
    Editor_Settings back;
    Parse_Settings_Lines(Settings_File_Lines(s), back);
    EXPECT_EQ(back.editor, s.editor);
    EXPECT_EQ(back.refinement_program, s.refinement_program);
    EXPECT_EQ(back.last_directory, deep);
    ASSERT_EQ(back.tools.size(), 1u);
    EXPECT_EQ(back.tools[0].command_line, s.tools[0].command_line);
    EXPECT_EQ(back.tools[0].text, "Notes");
}

}  // namespace
