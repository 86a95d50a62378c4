// SPDX-License-Identifier: GPL-3.0-or-later
// The editor run as a user runs it: the real program with the headless
// backend and a script of user actions, its record of calls, the files it
// leaves and the programs it starts (KESTREL_OS_RECORD).
#include <algorithm>
#include <regex>

#include "shell_test_support.hpp"

namespace {

using namespace kestrel::ctlcraft::test;

bool matches(const std::string& text, const char* pattern) { return std::regex_match(text, std::regex(pattern)); }

// The command-line argument names the control file with its directory;
// only a final ".pcr" is dropped. The status bar shows the code, the
// pattern and phase counts (one pattern, one phase in the fixture) and
// the date and time in blank-padded fields.
TEST(ShellProgram, ArgumentsKeepTheDirectoryAndTheNameStatusBarShowsTheJob) {
    Scratch s("args");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    s.copy("kcl.pcr", "work/x/my.job.pcr");
    s.copy("kcl.pcr", "abs/kcl.pcr");
    struct Row {
        std::string argument, code;
    } rows[] = {
        {"kcl.pcr", "kcl"},
        {"kcl", "kcl"},
        {"x/my.job.pcr", "x/my.job"},
        {(s / "abs/kcl.pcr").string(), (s / "abs/kcl").string()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        const Program_Run r = run_editor(s, work, {row.argument}, {"close 0"});
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.part(1), row.code);
        EXPECT_EQ(r.part(2), "Profiles:  1");
        EXPECT_EQ(r.part(3), "Phases:  1");
        EXPECT_TRUE(matches(r.part(4), "[ 1-3][0-9]/[ 1][0-9]/[0-9]{4}")) << r.part(4);
        EXPECT_TRUE(matches(r.part(5), "[ 12][0-9]:[ 0-5][0-9]:[ 0-5][0-9]")) << r.part(5);
        EXPECT_TRUE(r.boxes().empty());
        EXPECT_EQ(r.menu_state(40008), "enabled");
    }
    // A file that is not there: the box names it, and the editor starts with no job.
    const Program_Run r = run_editor(s, work, {"none.pcr"}, {"close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.boxes(), std::vector<std::string>{"The required input file wasn't found: none.pcr"});
    EXPECT_EQ(r.part(1), " ");
    EXPECT_EQ(r.part(2), "Profiles:  0");
    EXPECT_EQ(r.menu_state(40008), "disabled");
}

// Save, Reload, Save again, Save As, Close, New and Open in one session:
// the two saves give the same bytes; Save As under a new name writes the
// same job, in the layout with an NPATT line that names the data file its
// one-pattern file named by the control file's own name (and says so);
// Close of a saved job writes nothing, Open takes the selected file.
TEST(ShellProgram, SaveReloadSaveAsCloseNewOpen) {
    Scratch s("file_menu");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    // A first session's save, to compare with.
    ASSERT_EQ(run_editor(s, work, {"kcl.pcr"}, {"menu 40008", "close 0"}).status, 0);
    const std::string first = read_all(work / "kcl.pcr");
    const Program_Run r = run_editor(
        s, work, {"kcl.pcr"},
        {"menu 40036", "menu 40008", "menu 40009", "file " + (work / "copy.pcr").string(), "menu 40041",
         "menu 40006", "menu 40007", "file " + (work / "kcl.pcr").string(), "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.boxes().size(), 1u);
    EXPECT_NE(r.boxes()[0].find("names the data file kcl: it is written with an NPATT line"), std::string::npos)
        << r.boxes()[0];
    EXPECT_EQ(read_all(work / "kcl.pcr"), first);
    EXPECT_NE(first.find("PCR-file: kcl\n"), std::string::npos);
    // The occupancies of kcl.pcr (0.02083333, eight decimals) are saved
    // with their digits, not rounded to the five of their field.
    EXPECT_NE(first.find("  1.10000   0.02083333   0"), std::string::npos) << first;
    // Save As: the same job, its data file named; the blocks that both
    // layouts write alike are the same.
    const std::string copy = read_all(work / "copy.pcr");
    EXPECT_NE(copy.find("\nNPATT      1       1 <- Flags"), std::string::npos) << copy;
    EXPECT_NE(copy.find("\n!File names of data(patterns) files\nkcl\n"), std::string::npos) << copy;
    const auto between = [](const std::string& t, const std::string& from, const std::string& to) {
        const std::size_t a = t.find(from), b = t.find(to, a);
        EXPECT_NE(b, std::string::npos) << from;
        return a == std::string::npos || b == std::string::npos ? std::string() : t.substr(a, b - a);
    };
    EXPECT_EQ(between(copy, "!Number of refined parameters", "!  Data for PHASE"),
              between(first, "!Number of refined parameters", "!  Data for PHASE"));
    EXPECT_EQ(between(copy, "<--Space group symbol", "Pattern to plot"),
              between(first, "<--Space group symbol", "Pattern to plot"));
    EXPECT_EQ(r.part(1), (work / "kcl").string());
    EXPECT_EQ(r.part(3), "Phases:  1");
    // Close greyed the job's items; New and Open enabled them again.
    std::vector<std::string> save_states;
    for (const auto& l : r.calls("WMenuSetState"))
        if (field(l, "item") == "40008") save_states.push_back(field(l, "value").value_or(""));
    ASSERT_GE(save_states.size(), 4u);
    EXPECT_EQ(save_states.back(), "enabled");
    EXPECT_NE(std::find(save_states.begin(), save_states.end(), "disabled"), save_states.end());
    EXPECT_TRUE(r.has("\"call\":\"WindowOutStatusBar\",\"part\":2,\"text\":\"Profiles:  0\""));
}

// An edit made after a Save is a change not saved: Close (40041) writes the
// job, and so does a refinement run (40013) before it starts the program, as
// both do for a job never saved. The General dialog of the main window marks
// the job changed, not unsaved.
TEST(ShellProgram, AnEditAfterASaveIsWrittenByCloseAndByARun) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"close", {"menu 40041", "close 0"}}, {"run", {"menu 40013", "box 2", "close 0"}}};
    for (const auto& [name, after_edit] : cases) {
        SCOPED_TRACE(name);
        Scratch s(std::string("edit_after_save_") + name);
        const fs::path work = s / "work";
        s.copy("kcl.pcr", "work/kcl.pcr");
        std::ofstream(work / "kcl.dat") << "\n";  // the run's data file, so that none is asked for
        std::vector<std::string> script{"menu 40008", "button 1002", "set 1023 Potassium chloride, renamed",
                                        "button 1"};
        script.insert(script.end(), after_edit.begin(), after_edit.end());
        const fs::path launches = s / "launch.jsonl";
        const Program_Run r = run_editor(s, work, {"kcl.pcr"}, script, {"KESTREL_OS_RECORD=" + launches.string()});
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_NE(read_all(work / "kcl.pcr").find("COMM Potassium chloride, renamed\n"), std::string::npos);
        if (std::string(name) == "run") EXPECT_NE(read_all(launches).find("\"kcl\"]"), std::string::npos);
    }
}

// Another program changes the control file (here the external editor of
// the settings, cp, copying another file over it, waited for): the next
// message asks once whether to reload it; Yes reads it, and the following
// messages ask nothing until it changes again.
TEST(ShellProgram, OutsideChangeAsksOnceToReload) {
    Scratch s("reload");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    {
        std::string text = read_all(fs::path(CTLCRAFT_DATA) / "kcl.pcr");
        text.replace(0, text.find('\n'), "Potassium chloride, changed by another program");
        std::ofstream(work / "changed.pcr", std::ios::binary) << text;
    }
    fs::create_directories(s / "home/.kss");
    std::ofstream(s / "home/.kss/ctlcraft.set") << "  Editor = /bin/cp " << (work / "changed.pcr").string() << "\n";
    const Program_Run r =
        run_editor(s, work, {"kcl.pcr"}, {"menu 40023", "box 1", "expose 0", "expose 0", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.boxes(), std::vector<std::string>{"The PCR File was modified by external program\\nRe-load PCR File?"});
    EXPECT_EQ(read_all(work / "kcl.pcr"), read_all(work / "changed.pcr"));
}

// The viewer items follow the job's files; a viewer and the scratch copy
// open the built-in editor window, and "Unsaved.pcr" is gone afterwards;
// Print prints the file chosen.
TEST(ShellProgram, ViewerItemsFollowTheFilesAndUnsavedCopyIsDeleted) {
    Scratch s("viewers");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    std::ofstream(work / "kcl.out") << "listing\n";
    std::ofstream(work / "other.sum") << "another job's summary\n";
    const Program_Run r =
        run_editor(s, work, {"kcl.pcr"}, {"menu 40025", "close 1", "menu 40037", "close 2", "menu 40022",
                                          "file " + (work / "kcl.out").string(), "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.menu_state(40023), "enabled");
    EXPECT_EQ(r.menu_state(40025), "enabled");
    EXPECT_EQ(r.menu_state(40024), "disabled");  // other.sum is not the job's
    EXPECT_EQ(r.menu_state(40010), "disabled");
    const auto edits = r.calls("WEditFile");
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(field(edits[0], "file"), "kcl.out");
    EXPECT_EQ(field(edits[1], "file"), "Unsaved.pcr");
    EXPECT_TRUE(r.has("\"title\":\"External Ctlcraft Text Editor\""));
    EXPECT_FALSE(fs::exists(work / "Unsaved.pcr"));
    // Print: the chosen file printed as text (the headless layer records it).
    EXPECT_TRUE(r.has("\"title\":\"Print Kestrel Files\""));
    EXPECT_TRUE(r.has("{\"call\":\"IGrHardCopyTextFile\",\"file\":\"" + (work / "kcl.out").string() +
                      "\",\"output\":\"\",\"lines\":1}"));
}

// The job's picture (kcl.png beside it, 3 x 2 pixels) is shown in the main
// dialog at its size; New and Close put the picture of no job back (the
// field's own, empty), so the closed job's picture is not shown with the
// next one.
TEST(ShellProgram, NewAndCloseShowTheDefaultPicture) {
    for (const char* command : {"menu 40006", "menu 40041"}) {
        SCOPED_TRACE(command);
        Scratch s("picture");
        const fs::path work = s / "work";
        s.copy("kcl.pcr", "work/kcl.pcr");
        s.copy("job_picture.png", "work/kcl.png");
        const Program_Run r = run_editor(s, work, {"kcl.pcr"}, {command, "close 0"});
        ASSERT_EQ(r.status, 0) << r.errors;
        std::vector<std::string> shown;
        for (const auto& l : r.calls("WDialogPutImage"))
            if (field(l, "field") == "1287") shown.push_back(l);
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown.front(), "{\"call\":\"WDialogPutImage\",\"dialog\":181,\"field\":1287,\"bitmap\":0,"
                                 "\"width\":3,\"height\":2,\"primitives\":0}");
        EXPECT_EQ(field(shown.back(), "width"), "0");
        EXPECT_TRUE(r.boxes().empty());
    }
}

// A picture file that is no image leaves the field as it was, with one box
// naming the file however often the picture is drawn again; no picture file
// leaves the field as it was without a word.
TEST(ShellProgram, PictureThatIsNoImageIsNamed) {
    Scratch s("picture_bad");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    std::ofstream(work / "kcl.png") << "not a picture\n";
    const Program_Run r = run_editor(s, work, {"kcl.pcr"}, {"expose 0", "resize 0", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    for (const auto& l : r.calls("WDialogPutImage")) EXPECT_NE(field(l, "field"), "1287") << l;
    ASSERT_EQ(r.boxes().size(), 1u);
    EXPECT_NE(r.boxes()[0].find("The picture file "), std::string::npos) << r.boxes()[0];
    EXPECT_NE(r.boxes()[0].find("kcl.png"), std::string::npos) << r.boxes()[0];
    EXPECT_NE(r.boxes()[0].find("cannot be read: it is no PNG or BMP image"), std::string::npos) << r.boxes()[0];
    fs::remove(work / "kcl.png");
    const Program_Run none = run_editor(s, work, {"kcl.pcr"}, {"expose 0", "close 0"});
    ASSERT_EQ(none.status, 0) << none.errors;
    for (const auto& l : none.calls("WDialogPutImage")) EXPECT_NE(field(l, "field"), "1287") << l;
    EXPECT_TRUE(none.boxes().empty());
}

// The scratch copy is deleted after viewing: a file "Unsaved.pcr" that the
// editor did not make (the job's own control file, or another one in the
// current directory) is refused with a box naming it, and stays as it was.
TEST(ShellProgram, UnsavedCopyNeverReplacesAFileOfThatName) {
    struct Row {
        const char* what;
        std::string argument;
    } rows[] = {{"the job's own control file", "Unsaved.pcr"}, {"another file", "kcl.pcr"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Scratch s("unsaved_kept");
        const fs::path work = s / "work";
        s.copy("kcl.pcr", "work/kcl.pcr");
        s.copy("kcl.pcr", "work/Unsaved.pcr");
        const std::string before = read_all(work / "Unsaved.pcr");
        const Program_Run r = run_editor(s, work, {row.argument}, {"menu 40037", "close 0"});
        ASSERT_EQ(r.status, 0) << r.errors;
        ASSERT_TRUE(fs::exists(work / "Unsaved.pcr"));
        EXPECT_EQ(read_all(work / "Unsaved.pcr"), before);
        EXPECT_TRUE(r.calls("WEditFile").empty());
        ASSERT_EQ(r.boxes().size(), 1u);
        EXPECT_NE(r.boxes()[0].find("The file Unsaved.pcr exists already"), std::string::npos) << r.boxes()[0];
    }
}

// Run writes the job (never saved), then starts the refinement program
// of the settings (a quoted path with a blank is one word) with the
// control file's name alone, waited for, and no data name (kcl.dat is
// beside it); the
// settings file written at exit reads back with its tools; the tools menu
// is built from it and each tool starts its own argument vector.
TEST(ShellProgram, RunToolsAndSettingsFile) {
    Scratch s("run_tools");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/x/kcl.pcr");
    std::ofstream(work / "x/kcl.dat") << "\n";
    fs::create_directories(s / "home/.kss");
    std::ofstream(s / "home/.kss/ctlcraft.set") << "! settings\n"
                                                   "  Kestrel = \"/opt/my kesref\"\n"
                                                   "  LastDirectory = /nowhere\n"
                                                   "  Tools Defined = gedit \"my notes.txt\" Text= Notes\n"
                                                   "  Tools = xterm\n"
                                                   "  editor = lower case keys are ignored\n";
    const fs::path launches = s / "launch.jsonl";
    const Program_Run r = run_editor(s, work, {"x/kcl.pcr"},
                                     {"menu 40013", "box 2", "menu 40145", "menu 40043", "close 0"},
                                     {"KESTREL_OS_RECORD=" + launches.string()});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(read_all(launches), "{\"call\":\"IOsCommand\",\"argv\":[\"/opt/my kesref\",\"kcl\"],\"flags\":2}\n"
                                  "{\"call\":\"IOsCommand\",\"argv\":[\"xterm\"],\"flags\":0}\n"
                                  "{\"call\":\"IOsCommand\",\"argv\":[\"gedit\",\"my notes.txt\"],\"flags\":0}\n");
    EXPECT_EQ(r.boxes(), std::vector<std::string>{"Re-load PCR File?"});
    EXPECT_TRUE(r.has("{\"call\":\"WMenuSetString\",\"item\":40043,\"text\":\"Notes\"}"));
    EXPECT_TRUE(r.has("{\"call\":\"WMenuItemInsert\",\"anchor\":40043,\"item\":40145,\"text\":\"xterm\"}"));
    EXPECT_EQ(read_all(s / "home/.kss/ctlcraft.set"),
              "! External ASCII Editor for Ctlcraft\n  Editor = \n \n"
              "! Executable Kestrel program\n  Kestrel = \"/opt/my kesref\"\n \n"
              "! Browser for Linux version\n  Browser = \n \n"
              "! Last Directory Worked\n  LastDirectory = " + work.string() + "\n \n"
              "! External Programs\n"
              "  Tools Defined = gedit \"my notes.txt\" Text= Notes\n"
              "  Tools Defined = xterm Text= xterm\n \n");
    // A tool that cannot be started is named in a box.
    std::ofstream(s / "home/.kss/ctlcraft.set") << "  Tools Defined = no_such_program_here -v Text= Broken\n";
    const Program_Run b = run_editor(s, work, {}, {"menu 40043", "close 0"});
    ASSERT_EQ(b.status, 0) << b.errors;
    ASSERT_EQ(b.boxes().size(), 1u);
    EXPECT_NE(b.boxes()[0].find("The program no_such_program_here cannot be started"), std::string::npos)
        << b.boxes()[0];
}

// The main dialog's Help without the suite's help pages installed names the
// missing page.
TEST(ShellProgram, HelpWithoutItsPagesNamesTheMissingPage) {
    Scratch s("help_page");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    const Program_Run r = run_editor(s, work, {"kcl.pcr"}, {"button 9 181", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.boxes(), (std::vector<std::string>{
                             "The help file \\\"" + (s / "suite/ctlcraft_htman/dialog_main.htm").string() +
                                 "\\\" does not exist"}));
}

}  // namespace
