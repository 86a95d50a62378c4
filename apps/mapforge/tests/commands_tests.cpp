// SPDX-License-Identifier: GPL-3.0-or-later
// The job commands in this process under the headless backend: the
// classification of a named file (its directory becomes the current one),
// Open of each kind with the menu states it leaves, the Edit pages and New,
// the run of the map program (the argument vector it is started with, the
// stand-in program of tests/fake_mapsynth first on PATH writing a map,
// failing or writing nothing), the listing viewer, the exit questions, the
// date of the status bar and the help command.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "binary_map.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "map_data.hpp"
#include "map_input.hpp"
#include "map_test_support.hpp"
#include "resources.hpp"
#include "section_view.hpp"
#include "settings.hpp"
#include "shell.hpp"
#include "state.hpp"

namespace kestrel::mapforge {
namespace {

namespace fs = std::filesystem;
using mapforge_test::data_file;

const std::string Fake_Directory = std::string(MAPFORGE_DATA) + "/../fake_mapsynth";

bool enabled(int id) { return gui::Menu_Item_Enabled(id); }

class MapforgeCommands : public ::testing::Test {
protected:
    testing::Scratch_Dir scratch{"mapforge_commands"};
    fs::path saved_cwd, home, data, elsewhere;
    std::string saved_path;
    std::size_t mark = 0;

    void SetUp() override {
        saved_cwd = fs::current_path();
        saved_path = gui::IOsVariable("PATH");
        home = scratch.path() / "home";
        data = scratch.path() / "data";
        elsewhere = scratch.path() / "elsewhere";
        for (const auto& d : {home, data, elsewhere}) fs::create_directories(d);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("PATH", (Fake_Directory + ":" + saved_path).c_str(), 1);
        ::setenv("FAKE_MAPSYNTH_FIXTURE", data_file("numpy_map.bin").c_str(), 1);
        for (const char* v : {"KESTREL", "MAPFORGE", "KESTREL_OS_RECORD", "FAKE_MAPSYNTH_MODE", "FAKE_MAPSYNTH_LOG"})
            ::unsetenv(v);
        fs::current_path(elsewhere);
        start("");
    }
    void TearDown() override {
        gui::Gui_End();
        ::setenv("PATH", saved_path.c_str(), 1);
        fs::current_path(saved_cwd);
    }
    void start(const std::string& script) {
        gui::Gui_End();
        gui::Gui_Start_Headless(script);
        The_Mapforge_State() = Mapforge_State{};
        The_Map_Data() = Map_Data{};
        The_Map_Input() = Map_Input{};
        The_Section_View() = Section_View{};
        Init_Mapforge_Defaults();
        Open_Mapforge_Window();
        mark = gui::Headless_Record().size();
    }
    std::vector<std::string> boxes() const { return mapforge_test::error_boxes(mark); }
    bool recorded(const std::string& part) const {
        const auto& r = gui::Headless_Record();
        for (std::size_t i = mark; i < r.size(); ++i)
            if (r[i].find(part) != std::string::npos) return true;
        return false;
    }
    // An input file of the current settings in dir.
    static void input_file(const fs::path& path) {
        ASSERT_TRUE(Write_Map_Input_File(path.string()));
    }
    static std::string text_of(const fs::path& p) { return mapforge_test::slurp(p.string()); }
};

// A file named with its directory: the kind by the three characters after
// the first dot (any case), the names split, and the current directory the
// file's own, so that the later steps open that file.
TEST_F(MapforgeCommands, ClassifiesNamedFiles) {
    struct Case {
        const char* file;     // created in data (empty: not created)
        const char* named;    // the argument, relative to elsewhere
        int kind;             // -1: unknown type
        const char* input, *job, *binary, *ascii;
    };
    const Case cases[] = {
        {"abc.inp", "../data/abc", Loaded_Input, "abc.inp", "abc", "", ""},
        {"x.INP", "../data/x.INP", Loaded_Input, "x.INP", "x", "", ""},
        {"abc.inpx", "../data/abc.inpx", Loaded_Input, "abc.inpx", "abc", "", ""},
        {"m.bin", "../data/m.bin", Loaded_Binary, "", "m", "m.bin", ""},
        {"s.asc", "../data/s.asc", Loaded_Ascii, "", "s", "", "s.asc"},
        {"my.map.asc", "../data/my.map.asc", Loaded_Map_Text, "", "my", "", "my.map.asc"},
        {"abc.in", "../data/abc.in", -1, "", "abc", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        std::ofstream(data / c.file) << "x\n";
        fs::current_path(elsewhere);
        Mapforge_State& st = The_Mapforge_State();
        st = Mapforge_State{};
        st.Job_Code = c.named;
        mark = gui::Headless_Record().size();
        Load_Map_Input_By_Type();
        EXPECT_EQ(st.Input_File, c.input);
        EXPECT_EQ(st.Job_Code, c.job);
        EXPECT_EQ(st.Binary_Map_File, c.binary);
        EXPECT_EQ(st.Ascii_Map_File, c.ascii);
        EXPECT_EQ(fs::current_path(), data);
        EXPECT_EQ(st.Work_Directory, data.string());
        if (c.kind < 0) {
            EXPECT_TRUE(st.Error_Flag);
            EXPECT_EQ(boxes(), std::vector<std::string>{"Input file type is unknown"});
        } else {
            EXPECT_FALSE(st.Error_Flag);
            EXPECT_EQ(st.Loaded_Kind, c.kind);
            EXPECT_TRUE(boxes().empty());
        }
    }
    // A missing file: the message, the names blank, the current directory kept.
    fs::current_path(elsewhere);
    Mapforge_State& st = The_Mapforge_State();
    st = Mapforge_State{};
    st.Job_Code = (data / "gone.inp").string();
    mark = gui::Headless_Record().size();
    Load_Map_Input_By_Type();
    EXPECT_TRUE(st.Error_Flag);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Input Control File Not Found"});
    EXPECT_EQ(st.Input_File, "");
    EXPECT_EQ(st.Job_Code, "");
    EXPECT_EQ(st.Work_Directory, elsewhere.string());
    EXPECT_EQ(fs::current_path(), elsewhere);
}

// The map program is started from an argument vector: a long name with
// blanks and quotes reaches it whole. Under KESTREL_OS_RECORD nothing runs,
// so no map is written and the run is reported as failed.
TEST_F(MapforgeCommands, RunRecordsTheArgumentVector) {
    const fs::path record = scratch.path() / "launches.txt";
    ::setenv("KESTREL_OS_RECORD", record.c_str(), 1);
    const std::string name = std::string(150, 'n') + " with \"quotes\" and blanks.inp";
    fs::current_path(data);
    input_file(data / name);
    Mapforge_State& st = The_Mapforge_State();
    st.Input_File = name;
    mark = gui::Headless_Record().size();
    Run_Map_Calculation();
    EXPECT_EQ(text_of(record), "{\"call\":\"IOsCommand\",\"argv\":[\"mapsynth\"," + gui::Json_String(name) +
                                   "],\"flags\":3}\n");
    // Nothing ran, so no map was written.
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error executing Revavuz Calculations: the program \"mapsynth\" wrote "
                                                "no new map " +
                                                name.substr(0, name.rfind('.')) + ".bin"});
    EXPECT_TRUE(st.Error_Flag);
    EXPECT_FALSE(st.Calculated);
    EXPECT_EQ(gui::Status_Bar_Text(2), "File: " + name);
    EXPECT_EQ(gui::Status_Bar_Text(1), "");
    // With the error flag or Cancelled set nothing is started.
    fs::remove(record);
    Run_Map_Calculation();
    st.Error_Flag = false;
    st.Cancelled = true;
    Run_Map_Calculation();
    EXPECT_FALSE(fs::exists(record));
}

// The stand-in program on PATH: a run that writes a new map loads it; a run
// that fails, one that writes nothing (an old map lies beside the input)
// and a program that is not installed each give the message, and the map
// of the first run stays.
TEST_F(MapforgeCommands, RunWithTheStandInProgram) {
    const fs::path log = scratch.path() / "fake.log";
    ::setenv("FAKE_MAPSYNTH_LOG", log.c_str(), 1);
    fs::current_path(data);
    input_file(data / "run.inp");
    Mapforge_State& st = The_Mapforge_State();
    st.Input_File = "run.inp";
    st.Loaded_Kind = Loaded_Input;
    Apply_Menu_Event(Menu_Event::Input_Read);
    Run_Map_Calculation();
    ASSERT_TRUE(st.Calculated) << ::testing::PrintToString(boxes());
    EXPECT_EQ(text_of(log), "[\"mapsynth\", \"run.inp\"]\n");
    // The run's listing can be shown; its map is plotted only once read
    // (a map that fails to read must not be plotted half-read).
    EXPECT_TRUE(enabled(40008));
    EXPECT_FALSE(enabled(40022));
    Read_Map_Binary(false);
    ASSERT_FALSE(st.Error_Flag) << ::testing::PrintToString(boxes());
    const Map_Data& m = The_Map_Data();
    EXPECT_EQ(std::string(core::trim_right(m.Title)), "Mapsynth fake: run.inp");
    // The stand-in's density on the 6 x 5 x 4 grid is
    // 5 exp(-d1^2/0.02) + 2 exp(-d0^2/0.05); its largest value is at the
    // grid point (3/6, 2/5, 1/4) = the first centre, where the second term
    // adds 2 exp(-(0.25 + 0.16 + 0.0625)/0.05) = 2 exp(-9.45).
    EXPECT_NEAR(m.Density_Max, 5.0 + 2.0 * std::exp(-9.45), 2e-5);
    // Its statistics come through the header unchanged.
    std::ifstream fake(data / "run.fake");
    std::string key;
    double max = 0, mean = 0, sigma = 0;
    fake >> key >> max >> key >> mean >> key >> sigma;
    EXPECT_NEAR(m.Density_Mean, mean, 1e-5);
    EXPECT_NEAR(m.Density_Sigma, sigma, 1e-5);
    // After the map of an input file: Run grey, the rest on.
    EXPECT_FALSE(enabled(40005));
    for (int id : {40011, 40021, 40022, 40027, 40028}) {
        EXPECT_TRUE(enabled(id)) << id;
    }

    const float kept_max = m.Density_Max;
    // The message names the program and why no map came: the stand-in's
    // status 1 for "fail", no new map for "none" (the first run's map lies
    // there), and the layer's reason for a program not on PATH.
    struct Failing {
        const char* mode;
        bool on_path;
        const char* why;
    };
    for (const Failing f : {Failing{"fail", true, "the program \"mapsynth\" ended with status 1"},
                            Failing{"none", true, "the program \"mapsynth\" wrote no new map run.bin"},
                            Failing{"write", false, "Cannot start program \"mapsynth\": No such file or directory"}}) {
        SCOPED_TRACE(f.mode);
        ::setenv("FAKE_MAPSYNTH_MODE", f.mode, 1);
        if (!f.on_path) ::setenv("PATH", "/nonexistent", 1);
        st.Error_Flag = false;
        // The map read names the input its run was made from (the
        // fixture's): the input of these runs is named again.
        st.Input_File = "run.inp";
        mark = gui::Headless_Record().size();
        Run_Map_Calculation();
        EXPECT_EQ(boxes(), std::vector<std::string>{std::string("Error executing Revavuz Calculations: ") + f.why});
        EXPECT_TRUE(st.Error_Flag);
        EXPECT_FALSE(st.Calculated);
        // The command's next step (reading the map) does not come: the map stays.
        EXPECT_FALSE(Mapforge_Command(cmd::Run));
        EXPECT_EQ(std::string(core::trim_right(m.Title)), "Mapsynth fake: run.inp");
        EXPECT_EQ(m.Density_Max, kept_max);
    }
}

// Open of each kind through the selector (the selector makes the file's
// directory current), and the menu states it leaves; a cancelled Open.
TEST_F(MapforgeCommands, OpenAndTheEnableMatrix) {
    input_file(data / "open.inp");
    fs::copy_file(data_file("numpy_map.bin"), data / "numpy_map.bin");
    fs::copy_file(data_file("small.map"), data / "small.map");
    start("file " + (data / "open.inp").string() + "\nfile " + (data / "numpy_map.bin").string() + "\nfile " +
          (data / "small.map").string() + "\nfile cancel\n");
    // Start: Edit, Calculations, Run, Plot, Save and the output viewer grey.
    for (int id : {40011, 40021, 40005, 40022, 40027, 40008}) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    for (int id : {40025, 40026, 40028, 40029, 40016, 40007, 40024}) {
        EXPECT_TRUE(enabled(id)) << id;
    }

    Mapforge_State& st = The_Mapforge_State();
    Open_Map_File();
    ASSERT_FALSE(st.Error_Flag) << ::testing::PrintToString(boxes());
    EXPECT_EQ(st.Loaded_Kind, Loaded_Input);
    EXPECT_EQ(st.Work_Directory, data.string());
    EXPECT_EQ(gui::Status_Bar_Text(2), "File: open.inp");
    for (int id : {40011, 40021, 40005}) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    EXPECT_FALSE(enabled(40022));

    Open_Map_File();
    ASSERT_FALSE(st.Error_Flag) << ::testing::PrintToString(boxes());
    EXPECT_EQ(st.Loaded_Kind, Loaded_Binary);
    EXPECT_EQ(gui::Status_Bar_Text(2), "File: numpy_map.bin");
    EXPECT_EQ(The_Map_Data().Grid_Size, (std::array<int, 3>{6, 5, 4}));
    for (int id : {40011, 40021, 40022}) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    EXPECT_FALSE(enabled(40005));

    Open_Map_File();
    ASSERT_FALSE(st.Error_Flag) << ::testing::PrintToString(boxes());
    EXPECT_EQ(st.Loaded_Kind, Loaded_Map_Text);
    EXPECT_EQ(st.Binary_Map_File, "small.bin");
    EXPECT_TRUE(fs::exists(data / "small.bin"));
    EXPECT_EQ(The_Map_Data().Grid_Size, (std::array<int, 3>{5, 4, 3}));
    EXPECT_EQ(gui::Status_Bar_Text(2), "File: small.map");

    Open_Map_File();  // cancelled: the working directory blank, the map kept
    EXPECT_TRUE(st.Cancelled);
    EXPECT_EQ(st.Work_Directory, "");
    EXPECT_EQ(The_Map_Data().Grid_Size, (std::array<int, 3>{5, 4, 3}));
    EXPECT_EQ(st.Loaded_Kind, Loaded_Map_Text);
}

// A damaged map (cut in its density) or a missing one after a good map:
// the message, and the good map kept whole with its Plot command.
TEST_F(MapforgeCommands, DamagedMapKeepsTheLoadedOne) {
    fs::copy_file(data_file("numpy_map.bin"), data / "numpy_map.bin");
    std::ifstream in(data / "numpy_map.bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(data / "cut.bin", std::ios::binary) << bytes.substr(0, bytes.size() - 40);
    start("file " + (data / "numpy_map.bin").string() + "\nfile " + (data / "cut.bin").string() + "\nfile " +
          (data / "gone.bin").string() + "\n");
    Mapforge_State& st = The_Mapforge_State();
    Open_Map_File();
    ASSERT_FALSE(st.Error_Flag) << ::testing::PrintToString(boxes());
    const Map_Data good = The_Map_Data();
    for (int k = 0; k < 2; ++k) {
        Open_Map_File();
        EXPECT_TRUE(st.Error_Flag) << k;
        EXPECT_EQ(The_Map_Data().Title, good.Title) << k;
        EXPECT_EQ(The_Map_Data().Grid_Size, good.Grid_Size) << k;
        EXPECT_EQ(The_Map_Data().Density, good.Density) << k;
        EXPECT_EQ(st.Binary_Map_File, "numpy_map.bin") << k;
        EXPECT_TRUE(enabled(40022)) << k;
    }
    EXPECT_EQ(boxes().size(), 2u) << ::testing::PrintToString(boxes());
}

// The Edit pages (the dialog is another module's: the change flag is set
// here as the dialog would set it), and New with its save selector.
TEST_F(MapforgeCommands, EditPagesAndNew) {
    Mapforge_State& st = The_Mapforge_State();
    // The dialog stands in: it changes the input when asked to, and records
    // the pages it was opened on.
    bool change = false;
    std::vector<int> pages;
    const auto real_dialog = Input_Dialog_Step();
    Input_Dialog_Step() = [&](std::optional<int> page) {
        pages.push_back(page.value_or(0));
        The_Mapforge_State().Input_Modified = change;
    };
    gui::WMenuSetState(40022, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Enabled);
    EXPECT_EQ(Edit_Map_Input_Page(103), 0);  // no change: no state changes
    EXPECT_TRUE(enabled(40022));
    EXPECT_FALSE(enabled(40005));
    change = true;
    EXPECT_EQ(Edit_Map_Input_Page(-1), 1);  // the title keeps Plot
    for (int id : {40005, 40027, 40028, 40022}) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    EXPECT_EQ(Edit_Map_Input_Page(118), 1);  // another page: the map no longer matches
    EXPECT_FALSE(enabled(40022));

    start("file " + (data / "fresh.inp").string() + "\nfile cancel\n");
    st.Job_Code = "fresh";
    st.Work_Directory = data.string();
    New_Map_Input();
    EXPECT_FALSE(st.Error_Flag) << ::testing::PrintToString(boxes());
    EXPECT_TRUE(fs::exists(data / "fresh.inp"));
    EXPECT_EQ(fs::current_path(), data);
    EXPECT_EQ(gui::Status_Bar_Text(2), "File: " + (data / "fresh.inp").string());
    for (int id : {40011, 40021, 40005}) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    EXPECT_EQ(pages, (std::vector<int>{103, -1, 118, 0}));
    Input_Dialog_Step() = real_dialog;
}

// The listing beside the input ('.fout', else '.out'; "fout" and "out" for
// a name without a dot) in the child window "View of calculations", which a
// close request closes; none: the selector.
TEST_F(MapforgeCommands, ViewTheListing) {
    fs::current_path(data);
    Mapforge_State& st = The_Mapforge_State();
    std::ofstream("job.out") << " listing\n";
    st.Input_File = "job.inp";
    View_Map_Output();
    EXPECT_EQ(st.Output_File, "job.out");
    ASSERT_GT(st.View_Window, 0);
    EXPECT_TRUE(recorded("\"title\":\"View of calculations\""));
    std::ofstream("job.fout") << " listing\n";
    const int window = st.View_Window;
    View_Map_Output();
    EXPECT_EQ(st.Output_File, "job.fout");
    EXPECT_EQ(st.View_Window, window);  // the open viewer is used again
    gui::Message close{gui::Message_Kind::Close_Request, window};
    EXPECT_FALSE(Mapforge_Message(close));
    EXPECT_EQ(st.View_Window, -1);
    EXPECT_FALSE(gui::Window_Is_Open(window));

    std::ofstream("out") << " listing\n";
    st.Input_File = "job";
    View_Map_Output();
    EXPECT_EQ(st.Output_File, "out");

    start("file cancel\n");
    fs::current_path(elsewhere);
    st.Input_File = "job.inp";
    View_Map_Output();
    EXPECT_EQ(st.Output_File, "");
    EXPECT_TRUE(recorded("\"title\":\"Load Output Revavuz File\""));
}

// The exit questions in their order; No saves nothing, Yes saves the input
// (through its selector) and the settings; the directory file always.
TEST_F(MapforgeCommands, ExitQuestions) {
    fs::current_path(data);
    start("box 2\nbox 2\n");
    Mapforge_State& st = The_Mapforge_State();
    st.Input_Modified = true;
    st.Settings_Changed = true;
    Exit_Mapforge();
    const auto& r = gui::Headless_Record();
    std::vector<std::string> questions;
    for (std::size_t i = mark; i < r.size(); ++i)
        if (r[i].find("\"call\":\"WMessageBox\"") != std::string::npos) questions.push_back(mapforge_test::json_text(r[i]));
    EXPECT_EQ(questions, (std::vector<std::string>{"Do you want to save the last modifications?",
                                                   "Do you want to save the present settings?"}));
    EXPECT_FALSE(fs::exists(home / ".kss" / "mapforge.set"));
    EXPECT_EQ(text_of(home / ".mapforge_dir"), data.string() + "\n");

    fs::current_path(elsewhere);
    start("box 1\nfile " + (data / "kept.inp").string() + "\nfile cancel\nbox 1\n");
    st.Input_Modified = true;
    st.Settings_Changed = true;
    The_Mapforge_Settings().Background_Colour = 4660;
    Exit_Mapforge();
    EXPECT_TRUE(fs::exists(data / "kept.inp"));
    Reset_Mapforge_Settings();
    Read_Mapforge_Settings("KESTREL");
    EXPECT_EQ(The_Mapforge_Settings().Background_Colour, 4660);
    EXPECT_EQ(text_of(home / ".mapforge_dir"), elsewhere.string() + "\n");
}

// Status part 3: "Date: " and the day, month and year right-aligned in 2,
// 2 and 4 columns, blank-filled.
TEST_F(MapforgeCommands, DateAndMenuStatesKept) {
    EXPECT_EQ(Status_Date_Text(7, 3, 2026), "Date:  7- 3-2026");
    EXPECT_EQ(Status_Date_Text(17, 12, 2026), "Date: 17-12-2026");
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char expected[32];
    std::snprintf(expected, sizeof expected, "Date: %2d-%2d-%4d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    const std::string shown = gui::Status_Bar_Text(3);
    // Around midnight the day may have turned between the two readings.
    if (shown != expected) GTEST_SKIP() << "the date turned during the test";
    EXPECT_EQ(shown, expected);

    // The five items kept across the plot window come back as saved.
    gui::WMenuSetState(40011, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Enabled);
    gui::WMenuSetState(40027, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Enabled);
    Save_Menu_States();
    for (int id : {40011, 40022, 40027, 40028, 40005})
        gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Disabled);
    Restore_Menu_States();
    EXPECT_TRUE(enabled(40011));
    EXPECT_TRUE(enabled(40027));
    EXPECT_TRUE(enabled(40028));
    EXPECT_FALSE(enabled(40022));
    EXPECT_FALSE(enabled(40005));
}

// The example of examples/mapforge (written by tools/apps/mapforge_example.py):
// rutile as a sum of Gaussian atoms, each holding its Z electrons, so the
// map integrates to F000 = 2 x 22 + 4 x 8 = 76 electrons: mean x V = 76.
// The largest value is the Ti centre, 22 (4 pi / B)^(3/2) with B = 0.45 + 6
// = 6.45 A^2: 22 x 1.94828^1.5 = 59.83 (the O atoms, 1.95 A away, add
// e^-23 of theirs). The input of the example reads back its cell and group.
TEST_F(MapforgeCommands, TheRutileExample) {
    const fs::path examples = fs::path(MAPFORGE_DATA) / ".." / ".." / ".." / ".." / "examples" / "mapforge";
    for (const char* name : {"rutile.map", "rutile.inp", "rutile.fou"}) fs::copy_file(examples / name, data / name);
    start("file " + (data / "rutile.map").string() + "\nfile " + (data / "rutile.inp").string() + "\n");
    Open_Map_File();
    ASSERT_FALSE(The_Mapforge_State().Error_Flag) << ::testing::PrintToString(boxes());
    const Map_Data& m = The_Map_Data();
    EXPECT_EQ(m.Grid_Size, (std::array<int, 3>{32, 32, 20}));
    EXPECT_NEAR(m.Density_Mean * 4.5937 * 4.5937 * 2.9587, 76.0, 0.05);
    EXPECT_NEAR(m.Density_Max, 22.0 * std::pow(4.0 * M_PI / 6.45, 1.5), 0.01);
    Open_Map_File();
    ASSERT_FALSE(The_Mapforge_State().Error_Flag) << ::testing::PrintToString(boxes());
    EXPECT_FLOAT_EQ(m.Cell.Lengths[0], 4.5937f);
    EXPECT_FLOAT_EQ(m.Cell.Lengths[2], 2.9587f);
    EXPECT_EQ(The_Map_Input().Spgr_Symbol, "P 42/M N M");  // the reader keeps symbols in capitals
    EXPECT_EQ(m.Grid_Size, (std::array<int, 3>{32, 32, 20}));
    EXPECT_EQ(m.Atoms.Num_Atoms, 2);
}

// The menu texts and tool-bar tips as the command table gives them, and the
// order of the tool bar (0 a separator).
TEST_F(MapforgeCommands, MenuAndToolBar) {
    struct Row {
        int id;
        const char* text;
        const char* tip;
    };
    const Row rows[] = {
        {40025, "&New", "Interactive Input Data"},
        {40026, "&Open", "Open an Input Data File"},
        {40027, "&Save", "Save the Current Data in a File"},
        {40028, "Print &File", ""},
        {40007, "E&xit", ""},
        {40010, "&Title", ""},
        {40017, "Data Files", ""},
        {40013, "&Cell Parameters", ""},
        {40014, "&Space Group", ""},
        {40009, "&Atoms", ""},
        {40019, "&List Informations", ""},
        {40015, "&Revavuz Procedure", ""},
        {40012, "&Reflections", ""},
        {40020, "Scan &Peaks", ""},
        {40005, "Revavuz Program", "Revavuz Calculations"},
        {40008, "Output Revavuz", "View the Revavuz Calculations Output"},
        {40022, "&Plot", "Plot the Revavuz Maps"},
        {40029, "H&elp", "Help File"},
        {40016, "&About...", ""},
        {40024, "&Quit", "Exit of the Graphic Part"},
        {40001, "&File", ""},
        {40011, "&Edit", ""},
        {40021, "&Calculations", ""},
        {40023, "&Help", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(gui::Menu_Item_Text(r.id), r.text) << r.id;
        EXPECT_EQ(Tool_Tip(r.id), r.tip) << r.id;
    }
    std::vector<int> order;
    const gui::Tool_Bar_Resource bar = Mapforge_Tool_Bar();
    for (const auto& b : bar.buttons) {
        order.push_back(b.separator ? 0 : b.id);
        // A text the button shows, so that the buttons can be told apart.
        if (!b.separator) EXPECT_FALSE(b.label.empty()) << b.id;
    }
    EXPECT_EQ(order, (std::vector<int>{40025, 40026, 40027, 0, 40005, 40008, 0, 40022, 0, 40029, 0, 40024}));
    // Separators after Open, Save and Print File in File.
    std::vector<int> file;
    const gui::Menu_Resource menu = Mapforge_Menu();
    for (const auto& i : menu.items[0].children) file.push_back(i.separator ? 0 : i.id);
    EXPECT_EQ(file, (std::vector<int>{40025, 40026, 0, 40027, 0, 40028, 0, 40007}));
}

// Help: nothing without KESTREL; else the HTML help under it, by the opener
// or by the settings' browser.
TEST_F(MapforgeCommands, Help) {
    const fs::path record = scratch.path() / "launches.txt";
    ::setenv("KESTREL_OS_RECORD", record.c_str(), 1);
    Show_Mapforge_Help();
    EXPECT_FALSE(fs::exists(record));
    const fs::path suite = scratch.path() / "suite";
    fs::create_directories(suite / "Html");
    std::ofstream(suite / "Html" / "mapsynth.html") << "<html></html>\n";
    The_Mapforge_State().Suite_Directory = suite.string();
    Show_Mapforge_Help();
    The_Mapforge_Settings().Browser = "firefox";
    EXPECT_FALSE(Mapforge_Message(gui::Message{gui::Message_Kind::Push_Button, 0, 9}));
    const std::string html = gui::Json_String((suite / "Html" / "mapsynth.html").string());
    EXPECT_EQ(text_of(record), "{\"call\":\"IOsCommand\",\"argv\":[\"xdg-open\"," + html + "],\"flags\":0}\n" +
                                   "{\"call\":\"IOsCommand\",\"argv\":[\"firefox\"," + html + "],\"flags\":1}\n");
}

}  // namespace
}  // namespace kestrel::mapforge
