// SPDX-License-Identifier: GPL-3.0-or-later
// Every launch of the tool bar as the argument vector it hands to the system:
// recorded through the layer's command hook, never run. The programs are
// empty executables in scratch directories whose names hold blanks, so that
// a name with blanks must stay one argument.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kestool.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/os.hpp"

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::kestool;

namespace {

struct Launch {
    std::vector<std::string> argv;
    int flags;
    bool operator==(const Launch&) const = default;
};

void touch(const fs::path& p, const std::string& text = "") {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

void make_program(const fs::path& p) {
    touch(p, "#!/bin/sh\nexit 0\n");
    fs::permissions(p, fs::perms::owner_all);
}

class KestoolLaunch : public ::testing::Test {
protected:
    fs::path root, bin, suite, work;
    std::string old_path, old_dir;
    std::vector<Launch> launched;

    void SetUp() override {
        root = fs::temp_directory_path() / ("kestool_launch_" + std::to_string(::getpid()));
        fs::remove_all(root);
        bin = root / "bin dir";
        suite = root / "suite dir";
        work = root / "work";
        for (const auto& d : {bin, suite, work, root / "home", suite / "Html", root / "data"}) fs::create_directories(d);
        for (const char* p : {"x-terminal-emulator", "gmergix", "symsift", "glinkmeter", "ctlcraft", "mapforge",
                              "latticeview", "tracewell", "tracewell-2006", "gsymmodes", "orbiscope", "wkesref",
                              "mapsynth", "VESTA", "plotter", "firefox", "xdg-open", "my editor"})
            make_program(bin / p);
        for (const char* p : {"stackfit", "latbench", "latbenchon", "bisectix06", "treor90", "symcon", "propseek",
                              "coolsearch", "kesref", "nctlcraft"})
            make_program(suite / p);
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
        old_dir = fs::current_path().string();
        fs::current_path(work);
        auto& st = kestool_state();
        st = Kestool_State{};
        st.env = Derive_Environment("LINU", suite.string(), (root / "home").string());
        st.settings = Default_Settings("LINU");
        st.file.working_directory = work.string() + "/";
        Register_Resources();
        gui::Set_Command_Hook([this](const std::vector<std::string>& argv, int flags) {
            launched.push_back({argv, flags});
            return 0;
        });
    }

    void TearDown() override {
        gui::Set_Command_Hook({});
        gui::Gui_End();
        fs::current_path(old_dir);
        ::setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(root);
    }

    // Runs a command with the headless backend answering from script.
    void run(int command_id, const std::string& script = "") {
        launched.clear();
        gui::Gui_End();
        gui::Gui_Start_Headless(script, "", true);
        Toolbar_Command(command_id);
    }

    std::string S(const std::string& name) const { return (suite / name).string(); }

    // The texts of the message boxes shown so far.
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const std::string& l : gui::Headless_Record())
            if (l.rfind("{\"call\":\"WMessageBox\"", 0) == 0) out.push_back(l);
        return out;
    }
};

const std::string T = "x-terminal-emulator";

TEST_F(KestoolLaunch, EveryLaunchRowWithItsFile) {
    auto& st = kestool_state();
    st.file.code = "my run";
    for (const char* ext : {".red", ".skf", ".gni", ".bsx", ".pcr", ".inp", ".smb", "_1.prf", ".cif", ".sat"})
        touch(work / (std::string("my run") + ext));
    st.settings.vesta_program = "VESTA";
    st.settings.tool_count = 2;
    // A command with quotes is split into its words; one without is one word.
    st.settings.tools[0] = {"Plot fast", "\"" + (bin / "plotter").string() + "\" --fast"};
    st.settings.tools[1] = {"Plot", (bin / "plotter").string()};
    const std::string P = (bin / "plotter").string();
    struct Row {
        int id;
        std::vector<std::string> argv;
    };
    // Console programs: the prefix's words, the suite directory + program as
    // one word, the file; windowed ones: the program, the file.
    const std::vector<Row> rows = {
        {40006, {"gmergix", "my run.red"}},
        {40007, {"symsift"}},
        {40053, {T, "-e", S("stackfit"), "my run.skf"}},
        {40067, {T, "-e", S("latbench"), "my run.gni"}},
        {40069, {T, "-e", S("latbenchon"), "my run.gni"}},
        {40101, {"glinkmeter", "my run.gni"}},
        {40102, {T, "-e", S("bisectix06"), "my run.bsx"}},
        {40103, {"ctlcraft", "my run.pcr"}},
        {40105, {"mapforge", "my run.inp"}},
        {40107, {"latticeview", "my run.gni"}},
        {40008, {T, "-e", S("bisectix06"), "my run.bsx"}},
        {40109, {T, "-e", S("treor90"), "my run.inp"}},
        {40110, {"gsymmodes", "my run.smb"}},
        {40111, {"tracewell-2006", "my run_1.prf"}},
        {40108, {"tracewell", "my run_1.prf"}},
        {40113, {T, "-e", S("symcon")}},
        {40115, {"orbiscope"}},
        {40116, {"VESTA", "my run.cif"}},
        {40117, {P, "--fast"}},
        {40112, {P}},
        {40118, {T, "-e", S("propseek"), "my run.sat"}},
        // Found only in the suite directory: started from there.
        {40119, {S("nctlcraft"), "my run.pcr"}},
        {40120, {T, "-e", S("coolsearch"), "my run.gni"}},
        {40011, {T}},
        {40122, {"xdg-open", work.string() + "/"}},
    };
    for (const Row& r : rows) {
        run(r.id);
        EXPECT_EQ(launched, (std::vector<Launch>{{r.argv, 0}})) << r.id;
        EXPECT_TRUE(boxes().empty()) << r.id;
    }
    // Undefined external program 3: nothing.
    run(40114);
    EXPECT_TRUE(launched.empty());
    // The web pages have no address: the browser is not started on nothing.
    for (int id : {40013, 40016, 40106}) {
        run(id);
        EXPECT_TRUE(launched.empty()) << id;
    }
    // The rows that differ on Windows: the windowed indexing and TREOR
    // builds, and Tracewell on its first candidate.
    make_program(bin / "wbisectix06");
    make_program(bin / "wtreor90");
    st.env.system_word = "WIND";
    const std::vector<Row> windows_rows = {
        {40102, {"wbisectix06", "my run.bsx"}},
        {40109, {"wtreor90", "my run.inp"}},
        {40108, {"tracewell", "my run_1.prf"}},
    };
    for (const Row& r : windows_rows) {
        run(r.id);
        EXPECT_EQ(launched, (std::vector<Launch>{{r.argv, 0}})) << r.id;
    }
}

// The refinement writes its scene per phase as <code>1.qsc: the Latticeview
// button opens it as one argument (the blank in the code kept), before a
// gni file of the same code; a scene of the code's own name comes first.
TEST_F(KestoolLaunch, LatticeviewOnTheRefinementScene) {
    auto& st = kestool_state();
    st.file.code = "pb so4";
    touch(work / "pb so4.gni");
    touch(work / "pb so41.qsc", "CELL 8.48 5.40 6.96 90 90 90\n");
    run(40107);
    EXPECT_EQ(launched, (std::vector<Launch>{{{"latticeview", "pb so41.qsc"}, 0}}));
    touch(work / "pb so4.qsc");
    run(40107);
    EXPECT_EQ(launched, (std::vector<Launch>{{{"latticeview", "pb so4.qsc"}, 0}}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(KestoolLaunch, WithoutTheFilesOrTheCode) {
    auto& st = kestool_state();
    st.file.code = "none";
    const std::vector<std::pair<int, std::vector<std::string>>> rows = {
        {40006, {"gmergix"}},
        {40118, {T, "-e", S("propseek")}},
        {40105, {"mapforge"}},
        {40107, {"latticeview"}},
    };
    for (const auto& [id, argv] : rows) {
        run(id);
        EXPECT_EQ(launched, (std::vector<Launch>{{argv, 0}})) << id;
    }
    // Tracewell-2006 from the menu with no candidate: the error box, then the
    // program alone.
    run(40111);
    EXPECT_EQ(launched, (std::vector<Launch>{{{"tracewell-2006"}, 0}}));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("\"text\":\"Sorry, good file for Tracewell-2006 not found!\""), std::string::npos);
    // Tracewell the same way: it runs here too.
    run(40108);
    EXPECT_EQ(launched, (std::vector<Launch>{{{"tracewell"}, 0}}));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("\"text\":\"Sorry, good file for Tracewell not found!\""), std::string::npos);
    // With no code at all: the program alone, no box.
    st.file.code.clear();
    run(40108);
    EXPECT_EQ(launched, (std::vector<Launch>{{{"tracewell"}, 0}}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(KestoolLaunch, MissingProgramsAreNamedInsteadOfStarted) {
    auto& st = kestool_state();
    fs::remove(bin / "symsift");
    fs::remove(suite / "coolsearch");
    run(40007);
    EXPECT_TRUE(launched.empty());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("\"title\":\"Error Message\""), std::string::npos);
    EXPECT_NE(boxes()[0].find("Sorry, the program symsift does not exist yet in this Kestrel Suite (it was found "
                              "neither in the suite directory nor on PATH)!"),
              std::string::npos);
    run(40120);
    EXPECT_TRUE(launched.empty());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("the program coolsearch does not exist yet"), std::string::npos);
    // An outside program and a terminal that are not installed.
    fs::remove(bin / "orbiscope");
    run(40115);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Sorry, the program orbiscope was found neither in the suite directory nor on PATH!"),
              std::string::npos);
    st.settings.prefix = "no-such-terminal -e";
    run(40118);
    EXPECT_TRUE(launched.empty());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("the program no-such-terminal was found neither"), std::string::npos);
}

TEST_F(KestoolLaunch, EditorAndHelpFiles) {
    auto& st = kestool_state();
    st.file.file_name = "my run.pcr";
    // An editor path holding a blank stays one word.
    st.settings.editor = (bin / "my editor").string();
    run(40003);
    EXPECT_EQ(launched, (std::vector<Launch>{{{(bin / "my editor").string(), "my run.pcr"}, 0}}));
    // Help files open with xdg-open; outside Windows the help directory is
    // the suite's Html and the help files end in ".html".
    touch(suite / "Html" / "ctlcraft.html");
    run(40092);
    EXPECT_EQ(launched, (std::vector<Launch>{{{"xdg-open", S("Html/ctlcraft.html")}, 0}}));
    // The Ctlcraft manual lies beside the help directory.
    EXPECT_EQ(Help_File_Path(40050), S("ctlcraft_htman/index.htm"));
    EXPECT_EQ(Help_File_Path(40100), S("Html/LATBENCh/LATBENCH_news.txt"));
    EXPECT_EQ(Help_File_Path(40098), S("Docs/Kestrel_Manual.pdf"));
    // A text file opens in the editor of the settings.
    run(40094);
    EXPECT_EQ(launched, (std::vector<Launch>{{{(bin / "my editor").string(), S("Docs/Propseek.inf")}, 0}}));
}

TEST_F(KestoolLaunch, RefinementRun) {
    auto& st = kestool_state();
    const int wait = gui::Os_Wait, hidden_wait = gui::Os_Wait | gui::Os_Hide;
    touch(work / "ref.pcr", "title\n");
    touch(work / "ref.dat");
    st.file.code = "ref";
    // A data file present: the windowed program on the code, waited for.
    run(40104);
    EXPECT_EQ(launched, (std::vector<Launch>{{{"wkesref", "ref"}, wait}}));
    // The console program in its terminal: code, code, "lprompt".
    st.settings.refinement_program = "kesref";
    run(40104);
    EXPECT_EQ(launched, (std::vector<Launch>{{{T, "-e", S("kesref"), "ref", "ref", "lprompt"}, wait}}));
    st.settings.refinement_program = "wkesref";

    // After the run: Mapsynth on each numbered input in turn (hidden, waited
    // for), then Tracewell on the first candidate.
    touch(work / "ref_1.inp");
    touch(work / "ref_2.inp");
    st.settings.run_mapsynth = st.settings.run_tracewell = true;
    run(40104);
    EXPECT_EQ(launched, (std::vector<Launch>{{{"wkesref", "ref"}, wait},
                                             {{"mapsynth", "ref_1.inp"}, hidden_wait},
                                             {{"mapsynth", "ref_2.inp"}, hidden_wait},
                                             {{"tracewell", "ref.dat"}, 0}}));
    st.settings.run_mapsynth = st.settings.run_tracewell = false;

    // Several patterns (NPATT on line 3): no data file asked for.
    touch(work / "multi.pcr", "title\n! comment\nNPATT 2\n");
    st.file.code = "multi";
    run(40104);
    EXPECT_EQ(launched, (std::vector<Launch>{{{"wkesref", "multi"}, wait}}));
    // A job without data (!Job then -2).
    touch(work / "nodata.pcr", "title\n!Job Npr Nph\n  -2   5   1\n");
    st.file.code = "nodata";
    run(40104);
    EXPECT_EQ(launched, (std::vector<Launch>{{{"wkesref", "nodata"}, wait}}));

    // One pattern, Job 0, no data file: the selector; its file is given by
    // its name alone.
    touch(work / "single.pcr", "title\n!Job Npr\n   0   5\n");
    touch(root / "data" / "run7.xy");
    st.file.code = "single";
    run(40104, "file " + (root / "data" / "run7.xy").string() + "\n");
    EXPECT_EQ(launched, (std::vector<Launch>{{{"wkesref", "single", "run7.xy"}, wait}}));
    EXPECT_EQ(st.file.data_file, "run7.xy");
    fs::current_path(work);
    // Cancelled: nothing.
    run(40104, "file cancel\n");
    EXPECT_TRUE(launched.empty());

    // No control file: the code is cleared and the program starts bare, in
    // its own form, without waiting.
    st.file.code = "absent";
    run(40104);
    EXPECT_EQ(launched, (std::vector<Launch>{{{"wkesref"}, 0}}));
    EXPECT_EQ(st.file.code, "");
    st.settings.refinement_program = "kesref";
    st.file.code = "absent";
    run(40104);
    EXPECT_EQ(launched, (std::vector<Launch>{{{T, "-e", S("kesref")}, 0}}));
    // No code: bare, no wait.
    run(40104);
    EXPECT_EQ(launched, (std::vector<Launch>{{{T, "-e", S("kesref")}, 0}}));
}

TEST_F(KestoolLaunch, ScriptDialogSplitsItsLineIntoTheProgramAndItsArguments) {
    make_program(work / "go it.sh");
    make_program(work / "go.sh");
    const std::string quoted = "\"" + (work / "go it.sh").string() + "\"";
    struct Case {
        std::string line;
        std::vector<std::string> argv;  // after the console prefix's words
    };
    const std::vector<Case> cases = {
        {(work / "go.sh").string() + " -v input.dat", {(work / "go.sh").string(), "-v", "input.dat"}},
        // A double-quoted part is one word, blanks kept.
        {quoted + " \"my data.xy\"", {(work / "go it.sh").string(), "my data.xy"}},
        {"  " + (work / "go.sh").string() + "  ", {(work / "go.sh").string()}},
    };
    for (const Case& c : cases) {
        run(40070, "set 1046 \"" + c.line + "\"\nbutton 1 103\n");
        std::vector<std::string> argv = {T, "-e"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        EXPECT_EQ(launched, (std::vector<Launch>{{argv, 0}})) << c.line;
    }
    // The program of the line is looked for: a missing one is named.
    run(40070, "set 1046 " + (work / "absent.sh").string() + " -v\nbutton 1 103\n");
    EXPECT_TRUE(launched.empty());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("absent.sh was found neither"), std::string::npos);
    // A path chosen by Browse is quoted in the field when it holds a blank,
    // so that it stays one word.
    run(40070, "button 1047 103\nfile " + (work / "go it.sh").string() + "\nbutton 1 103\n");
    EXPECT_EQ(launched, (std::vector<Launch>{{{T, "-e", (work / "go it.sh").string()}, 0}}));
    fs::current_path(work);
    // Outside Windows the selector offers every file: programs have no extension.
    bool filter_seen = false;
    for (const std::string& l : gui::Headless_Record())
        if (l.rfind("{\"call\":\"WSelectFile\"", 0) == 0)
            filter_seen = l.find("\"filter\":\"Programs/Scripts files|*|\"") != std::string::npos;
    EXPECT_TRUE(filter_seen);
    run(40070, "button 2 103\n");
    EXPECT_TRUE(launched.empty());
}

// Each Browse button of the settings and script dialogs with the field it fills.
const std::vector<std::array<int, 3>> browse_fields = {
    {108, 1040, 1014}, {108, 1041, 1015}, {108, 1042, 1001}, {108, 1043, 1003}, {108, 1054, 1053},
    {108, 1034, 1005}, {108, 1035, 1020}, {108, 1036, 1024}, {103, 1047, 1046}};

TEST_F(KestoolLaunch, BrowseButtonsSitOnTheRowsOfTheirFields) {
    gui::Gui_End();
    gui::Gui_Start_Headless("", "", true);
    for (const int dialog : {108, 103}) {
        gui::WDialogLoad(dialog);
        int last = 0;
        for (const auto& [d, button, field] : browse_fields) {
            if (d != dialog) continue;
            EXPECT_GT(gui::Dialog_Field_Row(field), 0) << field;
            EXPECT_EQ(gui::Dialog_Field_Row(button), gui::Dialog_Field_Row(field)) << "Browse " << button;
            // Each on a row of its own: fields before it are above.
            EXPECT_GT(gui::Dialog_Field_Row(field), last) << field;
            last = gui::Dialog_Field_Row(field);
        }
        // OK, Cancel (and Save settings) on the bottom row, below every field.
        const int bottom = gui::Dialog_Field_Row(1);
        EXPECT_GT(bottom, last);
        EXPECT_EQ(gui::Dialog_Field_Row(2), bottom);
        if (dialog == 108) EXPECT_EQ(gui::Dialog_Field_Row(1033), bottom);
        EXPECT_EQ(gui::Dialog_Default_Button(), 1);
        gui::WDialogUnload();
    }
}

TEST_F(KestoolLaunch, ProgramsBesideKestoolComeBeforePathAndTheSuiteDirectory) {
    auto& st = kestool_state();
    // KESTREL unset: no suite directory; the programs built with kestool
    // stand in its own directory, which holds a gmergix as PATH does.
    st.env = Derive_Environment("LINU", "", (root / "home").string());
    const fs::path own = root / "own dir";
    fs::create_directories(own);
    st.env.own_directory = own.string() + "/";
    make_program(own / "bisectix06");
    make_program(own / "gmergix");
    touch(work / "run1.bsx");
    touch(work / "run1.red");
    st.file.code = "run1";
    run(40102);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(launched, (std::vector<Launch>{{{T, "-e", (own / "bisectix06").string(), "run1.bsx"}, 0}}));
    run(40006);
    EXPECT_EQ(launched, (std::vector<Launch>{{{(own / "gmergix").string(), "run1.red"}, 0}}));
    // Found on PATH only: named as it stands.
    run(40007);
    EXPECT_EQ(launched, (std::vector<Launch>{{{"symsift"}, 0}}));
    // Neither beside kestool nor on PATH, without a suite directory: named.
    run(40118);
    EXPECT_TRUE(launched.empty());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("the program propseek does not exist yet"), std::string::npos);
}

}  // namespace
