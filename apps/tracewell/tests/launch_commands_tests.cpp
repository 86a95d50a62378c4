// SPDX-License-Identifier: GPL-3.0-or-later
// Launches from the main window, recorded through the gui layer's command
// hook: the argument vector of every launch row (names with blanks kept
// whole, programs found as kestool finds them), a program that cannot be
// started, and the refinement and pair-distribution runs that load only a
// profile file the run wrote, leaving the window as it was otherwise.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/startup.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/resources.hpp"
#include "files/store.hpp"
#include "headless_boxes.hpp"
#include "kesref_job.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "shell/dispatch.hpp"
#include "shell/launch_commands.hpp"
#include "shell/pdf_job.hpp"
#include "shell/refinement_runs.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

void make_executable(const fs::path& p) {
    std::ofstream(p) << "#!/bin/sh\nexit 0\n";
    ::chmod(p.c_str(), 0755);
}

// The hook records every launch and answers with a given status after an
// optional action (a program's output).
struct Recorder {
    std::vector<Argv> calls;
    std::vector<int> flags;
    int status = 0;
    std::function<void()> action;
    void install() {
        gui::Set_Command_Hook([this](const Argv& argv, int f) {
            calls.push_back(argv);
            flags.push_back(f);
            if (action) action();
            return status;
        });
    }
    ~Recorder() { gui::Set_Command_Hook({}); }
};

// The headless run of a script with the main window open, as the program
// has it when a command runs.
void start_window(const std::string& script) {
    gui::Gui_Start_Headless(script);
    Set_Default_Preferences();
    Register_Main_Window_Resources();
    gui::Window_Options options;
    options.title = "tracewell launches";
    options.menu = Main_Menu_Id;
    options.tool_bar = Tool_Bar_None_Mode;
    gui::WindowOpen(options);
    Plot().Main_Pane = gui::Window_Canvas(gui::Root_Window);
}

class Launches : public ::testing::Test {
  protected:
    kestrel::testing::Scratch_Dir scratch{"tracewell_launch"};
    fs::path suite = scratch.path() / "suite", work = scratch.path() / "my work";
    std::string old_dir;

    void SetUp() override {
        fs::create_directories(suite);
        fs::create_directories(work);
        old_dir = gui::IOsDirName();
        ASSERT_TRUE(Configure_For_System("LINU"));
        Configuration().Suite_Directory = suite.string();
        Configuration().Last_Control_File.clear();
    }
    void TearDown() override {
        gui::IOsDirChange(old_dir);
        Store() = Profile_Store{};
    }
};

TEST_F(Launches, EveryRowGivesItsArgumentVector) {
    // Two programs stand in the suite directory (KESTREL) and are started by
    // their full path; the others are found nowhere and keep their bare
    // names (never "/name").
    make_executable(suite / "ctlcraft");
    make_executable(suite / "propseek");
    const std::string s = suite.string() + "/";
    const std::string control = (work / "ab c.pcr").string();
    const std::string code = (work / "ab c").string();
    std::ofstream(control) << "x\n";
    std::ofstream(code + ".gni") << "x\n";
    std::ofstream(code + ".inp") << "x\n";  // "ab c1.qsc" is missing
    Configuration().Last_Control_File = control;
    const std::string chosen = (work / "peak list.bsx").string();
    const std::string docs = s + "docs/";

    struct Row {
        int id;
        Argv argv;
    } const rows[] = {
        {40128, {"xterm"}},
        {40132, {"gnome-open"}},
        {40107, {"gedit"}},
        {40104, {"gedit", control}},
        {40117, {s + "ctlcraft", control}},
        {40129, {"glinkmeter", code + ".gni"}},
        {40142, {"gsymmodes"}},
        {40134, {"mapforge", code + ".inp"}},
        {40108, {"latticeview"}},
        {40188, {"bisectix06", chosen}},
        {40192, {"rad15", "ito_inp.dat"}},
        {40178, {"xterm", "-e", s + "propseek", chosen}},
        {40193, {"treor90", chosen}},
        {40197, {"xterm", "-e", "Rawpull", "-fil", chosen}},
        {40082, {"gedit", docs + "kestrel.ins"}},
        {40085, {"acroread", docs + "Kestrel_Manual.pdf"}},
        {40084, {"firefox", docs + "kr_frame.htm"}},
        {40086, {"acroread", docs + "Manual_Latticeview.pdf"}},
        {40076, {"gedit", docs + "tracewell-2006_news.txt"}},
        {40121, {"gedit", docs + "kesref.inf"}},
        {40156, {"firefox", docs + "Kestrel_News.htm"}},
        {40130, {"firefox", "https://kestrel.invalid"}},
        {40080, {"firefox", "https://kestrel.invalid/download"}},
        {40079, {"firefox", "https://kestrel.invalid/download"}},
    };
    ASSERT_EQ(std::size(rows), Launch_Row_Ids().size());
    for (const Row& r : rows) EXPECT_EQ(Launch_Row_Argv(r.id, chosen), r.argv) << r.id;

    // Tool settings of several words are split; a quoted part stays whole.
    Configuration().Web_Browser = "open -a \"Fire Fox\"";
    EXPECT_EQ(Launch_Row_Argv(40130), (Argv{"open", "-a", "Fire Fox", "https://kestrel.invalid"}));
    // Without a control file the companion rows start the program alone.
    Configuration().Last_Control_File.clear();
    EXPECT_EQ(Launch_Row_Argv(40129), Argv{"glinkmeter"});
    EXPECT_EQ(Launch_Row_Argv(40117), Argv{s + "ctlcraft"});
}

TEST_F(Launches, MenuRowsThroughTheirSelectors) {
    const fs::path chosen = work / "a b; rm -rf x.inp";
    std::ofstream(chosen) << "x\n";
    gui::Gui_Start_Headless("file " + chosen.string() + "\nfile cancel\nfile " + chosen.string() + "\n");
    Command_Handlers c;
    Wire_Launch_Commands(c);
    Recorder rec;
    rec.install();
    ASSERT_TRUE(c.Run(40197));  // Rawpull: the name as one argument
    ASSERT_TRUE(c.Run(40193));  // cancelled: no launch
    ASSERT_TRUE(c.Run(40192));  // ITO: the file copied to ito_inp.dat
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0], (Argv{"xterm", "-e", "Rawpull", "-fil", chosen.string()}));
    EXPECT_EQ(rec.flags[0], 0);
    EXPECT_EQ(rec.calls[1], (Argv{"rad15", "ito_inp.dat"}));
    EXPECT_TRUE(fs::exists(work / "ito_inp.dat"));  // the selector made work current
}

// "Edit a PCR file" and "Text editor" open the plotter's own editor window
// with the internal-editor preference (one window, reused, closed by its
// close box), and the outside editor without it.
TEST_F(Launches, TheEditorRowsFollowTheInternalEditorPreference) {
    const std::string control = (work / "ab c.pcr").string();
    std::ofstream(control) << "COMM x\n";
    Configuration().Last_Control_File = control;
    gui::Gui_Start_Headless("");
    Set_Default_Preferences();
    Command_Handlers c;
    Wire_Launch_Commands(c);
    Recorder rec;
    rec.install();
    ASSERT_TRUE(Preferences().Use_Internal_Editor);  // the default
    ASSERT_TRUE(c.Run(40104));
    ASSERT_TRUE(c.Run(40107));  // the open window takes the empty text
    EXPECT_TRUE(rec.calls.empty());
    std::vector<std::string> opened, edited;
    for (const std::string& l : gui::Headless_Record()) {
        if (l.find("\"WindowOpenChild\"") != std::string::npos) opened.push_back(l);
        if (l.find("\"WEditFile\"") != std::string::npos) edited.push_back(l);
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("\"title\":\"Tracewell text editor\",\"width\":600,\"height\":400"), std::string::npos)
        << opened[0];
    ASSERT_EQ(edited.size(), 2u);
    EXPECT_NE(edited[0].find("\"file\":" + gui::Json_String(control) + ",\"options\":1,\"length\":7"),
              std::string::npos)
        << edited[0];
    EXPECT_NE(edited[1].find("\"file\":\"\""), std::string::npos) << edited[1];

    const int viewer = Shell().Viewer_Window;
    ASSERT_TRUE(gui::Window_Is_Open(viewer));
    Window_Handlers h;
    h.Ihand_Viewer_Window = [] { Ihand_Viewer_Window(); };
    Route_Message(gui::Message{gui::Message_Kind::Close_Request, viewer}, h);
    EXPECT_FALSE(gui::Window_Is_Open(viewer));

    Preferences().Use_Internal_Editor = false;
    ASSERT_TRUE(c.Run(40104));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], (Argv{"gedit", control}));
}

TEST_F(Launches, AProgramThatCannotStartGetsABoxNamingIt) {
    gui::Gui_Start_Headless("");
    Configuration().Exe_Irreps = "no_such_program_kestrel";
    Store().Profile_Count = 3;
    EXPECT_FALSE(Start_Program(Launch_Row_Argv(40142), 0));
    const auto boxes = headless_test::Box_Lines();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("no_such_program_kestrel"), std::string::npos) << boxes[0];
    EXPECT_EQ(Store().Profile_Count, 3);
}

// ---- Runs that load a profile file ------------------------------------

class Runs : public Launches {
  protected:
    fs::path made = scratch.path() / "kesref";
    void SetUp() override {
        Launches::SetUp();
        fs::create_directories(made);
    }
    // Two profiles in the window before a run.
    void fill_store() {
        Store().Profile_Count = 2;
        Store().Pattern(1).title = "first";
        Store().Pattern(2).title = "second";
    }
    void expect_store_kept() {
        EXPECT_EQ(Store().Profile_Count, 2);
        EXPECT_EQ(Store().Pattern(1).title, "first");
        EXPECT_EQ(Store().Pattern(2).title, "second");
    }
};

TEST_F(Runs, RunKestrelLoadsTheProfileFileOfARealRun) {
    const testing::Job job{"pbso4", "examples/kesref", "pbso4", 3, false, 1};
    ASSERT_TRUE(testing::Run_Kesref_Job(made, job));
    fs::copy_file(made / "job.pcr", work / "my job.pcr");
    fs::copy_file(made / "job.dat", work / "my job.dat");
    // An old profile file from an earlier run stands there already.
    std::ofstream(work / "my job.prf") << "stale\n";
    fs::last_write_time(work / "my job.prf", fs::last_write_time(work / "my job.pcr") - std::chrono::hours(1));
    fill_store();
    start_window("file " + (work / "my job.pcr").string() + "\n");
    Recorder rec;
    rec.action = [&] {
        fs::copy_file(made / "job.prf", "my job.prf", fs::copy_options::overwrite_existing);
    };
    rec.install();
    EXPECT_EQ(Run_Refinement_Program(), 0);
    ASSERT_EQ(rec.calls.size(), 1u);
    // The windowed build: program and code, a name with blanks whole. The
    // control file as kesref rewrote it names its patterns ("NPATT"), so
    // the run takes no data argument.
    EXPECT_EQ(rec.calls[0], (Argv{"wkesref", "my job"}));
    EXPECT_EQ(rec.flags[0], gui::Os_Wait);
    EXPECT_EQ(Store().Profile_Count, 1);
    EXPECT_TRUE(Store().Prf_Loaded);
    const std::vector<std::string> l = testing::lines_of(made / "job.prf");
    std::istringstream g(l.at(1));
    int nph = 0, npts = 0;
    g >> nph >> npts;
    EXPECT_EQ(Store().Pattern(1).npts, npts);
    EXPECT_EQ(Configuration().Last_Control_File, (work / "my job.pcr").string());
    EXPECT_TRUE(headless_test::Box_Lines().empty());
}

TEST_F(Runs, AFailedOrEmptyRunLeavesTheWindowAsItWas) {
    std::ofstream(work / "j.pcr") << "COMM test\n!Job Npr Nph\n   0   5   1\n";
    std::ofstream(work / "j.dat") << "data\n";
    // An old profile file that a run writing nothing must not load.
    std::ofstream(work / "j.prf") << "stale\n";
    struct Case {
        int status;
        const char* box;  // a fragment of the one box
    } const cases[] = {
        {0, "wrote no profile file j.prf"},
        {3, "exit status 3"},
        {-1, "wkesref\\\": No such file or directory"},
    };
    for (const Case& k : cases) {
        fill_store();
        start_window("file " + (work / "j.pcr").string() + "\n");
        Recorder rec;
        rec.status = k.status;
        rec.install();
        EXPECT_EQ(Run_Refinement_Program(), -1);
        ASSERT_EQ(rec.calls.size(), 1u);
        // j.dat stands beside the control file: the code is the data argument.
        EXPECT_EQ(rec.calls[0], (Argv{"wkesref", "j", "j"}));
        expect_store_kept();
        const auto boxes = headless_test::Box_Lines();
        ASSERT_EQ(boxes.size(), 1u) << k.box;
        EXPECT_NE(boxes[0].find(k.box), std::string::npos) << boxes[0];
    }
    // A cancelled selector: no launch, no box, the store kept.
    fill_store();
    start_window("file cancel\n");
    Recorder rec;
    rec.install();
    EXPECT_EQ(Run_Refinement_Program(), -1);
    EXPECT_TRUE(rec.calls.empty());
    expect_store_kept();
}

TEST_F(Runs, ConsoleBuildAndControlFilesWithoutData) {
    Configuration().Exe_Refinement = "kesref";
    Configuration().Console_Prefix = "xterm -e";
    EXPECT_EQ(Refinement_Argv("a b", ""), (Argv{"xterm", "-e", "kesref", "a b", "lprompt"}));
    EXPECT_EQ(Refinement_Argv("c", "d.xy"), (Argv{"xterm", "-e", "kesref", "c", "d.xy", "lprompt"}));
    struct Case {
        const char* text;
        bool no_data;
    } const cases[] = {
        {"COMM x\nNPATT 2 1 1\n", true},
        {"COMM x\n!Job Npr\n  -3  5\n", true},
        {"COMM x\n!Job Npr\n   2  5\n", true},
        {"COMM x\n!Job Npr\n   0  5\n", false},
        // The "!Job" line beyond the six lines looked at.
        {"1\n2\n3\n4\n5\n6\n!Job\n 3\n", false},
    };
    for (const Case& k : cases) {
        std::ofstream(work / "c.pcr") << k.text;
        EXPECT_EQ(Control_File_Needs_No_Data((work / "c.pcr").string()), k.no_data) << k.text;
    }
}

TEST_F(Runs, RadialsumLoadsOnlyAProfileFileItWrote) {
    const testing::Job job{"pbso4", "examples/kesref", "pbso4", 3, false, 1};
    ASSERT_TRUE(testing::Run_Kesref_Job(made, job));
    std::ofstream(work / "pdf job.gni") << "x\n";
    fill_store();
    start_window("");
    {
        Recorder rec;
        rec.install();
        EXPECT_EQ(Run_Pair_Distribution_Program((work / "pdf job.gni").string()), -1);
        ASSERT_EQ(rec.calls.size(), 1u);
        // The bare name, blanks and all, as one argument after the prefix.
        EXPECT_EQ(rec.calls[0], (Argv{"xterm", "-e", "radialsum", "pdf job.gni"}));
        expect_store_kept();
    }
    Recorder rec;
    rec.action = [&] { fs::copy_file(made / "job.prf", "pdf job.prf", fs::copy_options::overwrite_existing); };
    rec.install();
    EXPECT_EQ(Run_Pair_Distribution_Program((work / "pdf job.gni").string()), 0);
    EXPECT_EQ(Store().Profile_Count, 1);
}

}  // namespace
}  // namespace kestrel::tracewell

namespace kestrel::tracewell {
namespace {

TEST_F(Launches, SequentialDialogWritesTheScriptAndRunsItsArguments) {
    // A script asked for before any control file was chosen: refused with a
    // box, the dialog stays; Cancel then ends it.
    start_window("check 1736 1\nbutton 1\nbutton 2\n");
    const Sequence_Result refused = Run_Temperature_Sequence();
    EXPECT_EQ(refused.status, -1);
    EXPECT_EQ(refused.message, "Cancelled");
    const auto boxes = headless_test::Box_Lines();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Select PCR file"), std::string::npos) << boxes[0];
    EXPECT_TRUE(fs::is_empty(work));

    // The temperature file lies in another directory, chosen before the
    // control file (whose selector changes the current directory): the run
    // gets it by its whole name.
    fs::create_directories(work / "temperatures");
    const std::string pcr = (work / "run 1.pcr").string(), temps = (work / "temperatures/temps.txt").string();
    std::ofstream(pcr) << "x\n";
    std::ofstream(temps) << "10\n20\n";
    start_window("button 1711\nfile " + temps + "\nbutton 1400\nfile " + pcr +
                 "\nset 1407 pb.dat\nset 1402 20\ncheck 1403 1\n"
                 "check 1710 1\ncheck 1736 1\nbutton 1\n");
    Command_Handlers c;
    Wire_Launch_Commands(c);
    Recorder rec;
    rec.install();
    ASSERT_TRUE(c.Run(40161));
    const std::string code = (work / "run 1").string();
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], (Argv{"wkesref", "seq", code, "pb.dat", "1", "20", "Y", "N", "N", "N", "Y", "-temp",
                                  temps}));
    EXPECT_EQ(rec.flags[0], gui::Os_Wait);
    // By hand: I6 of 1 and of 20, the five letters, the temperature file
    // with its directory.
    EXPECT_EQ(testing::lines_of(code + "_KRseq.sh"),
              std::vector<std::string>{"kesref seq " + code + " pb.dat      1     20 Y N N N Y -temp " + temps});
    EXPECT_TRUE(headless_test::Box_Lines().empty());
}

}  // namespace
}  // namespace kestrel::tracewell

namespace kestrel::tracewell {
namespace {

TEST_F(Launches, SavedPeakFilesStartTheirPrograms) {
    make_executable(suite / "propseek");
    const std::string s = suite.string() + "/";
    const std::string peaks = (work / "peaks of x.dat").string();
    std::ofstream(peaks) << "  10.0 100\n";
    struct Row {
        const char* word;
        Argv argv;
        int flags;
    } const rows[] = {
        {"BisectixFormat", {"bisectix06", peaks}, gui::Os_Wait},
        {"ItoFormat", {"rad15", "ito_inp.dat"}, gui::Os_Wait},
        {"TreorFormat", {"treor90", peaks}, gui::Os_Wait},
        {"propseekFormat", {"xterm", "-e", s + "propseek", peaks}, 0},
    };
    for (const Row& r : rows) {
        const Peak_Program p = Peak_Program_For(r.word, peaks);
        EXPECT_EQ(p.argv, r.argv) << r.word;
        EXPECT_EQ(p.flags, r.flags) << r.word;
    }
    EXPECT_TRUE(Peak_Program_For("FreeFormat", peaks).argv.empty());

    // No: nothing starts; Yes: ITO on its copy in the current directory.
    ASSERT_TRUE(gui::IOsDirChange(work.string()));
    start_window("box 2\nbox 1\n");
    Recorder rec;
    rec.install();
    Run_Peak_Program("ItoFormat", peaks);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_FALSE(fs::exists(work / "ito_inp.dat"));
    Run_Peak_Program("ItoFormat", peaks);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], (Argv{"rad15", "ito_inp.dat"}));
    EXPECT_EQ(testing::lines_of(work / "ito_inp.dat"), std::vector<std::string>{"  10.0 100"});
}

}  // namespace
}  // namespace kestrel::tracewell
