// SPDX-License-Identifier: GPL-3.0-or-later
// The commands: in this process under the headless backend, the states a
// loaded crystal leads to (status texts, the second tool-bar row, menu
// enable and check states), Close, the switch between the plane and
// lattice views, a failed Open that keeps what was shown, and the exports
// (PostScript rendered by ghostscript). Then the real program run with a
// script: the argument kinds, the settings file, an editor window's close
// request and the Open of a fixture through the file selector.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builders.hpp"
#include "input.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/testing/headless_run.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "kestrel/testing/text_files.hpp"
#include "mouse.hpp"
#include "resources.hpp"
#include "shell.hpp"

namespace kestrel::spotscope {
namespace {

namespace fs = std::filesystem;

const std::string NaCl_Status = "      5.6400      5.6400      5.6400   90.00   90.00   90.00";

bool enabled(int id) { return gui::Menu_Item_Enabled(id); }
bool checked(int id) { return gui::Menu_Item_Checked(id); }

class SpotscopeCommands : public ::testing::Test {
protected:
    testing::Scratch_Dir scratch{"spotscope_commands"};
    std::string saved_cwd;

    void SetUp() override {
        saved_cwd = fs::current_path().string();
        ::setenv("KESTREL_GUI", "headless", 1);
        ::unsetenv("KESTREL_GUI_SCRIPT");
        ::unsetenv("KESTREL_GUI_LOG");
        The_Shell() = Shell_State{};
        The_Crystal() = Viewed_Crystal{};
        The_View() = View_State{};
        Show_Spotscope_Title();
        Reset_Shell_State();
        Apply_Enable_Matrix(Shell_Mode::Start);
    }
    void TearDown() override {
        gui::Gui_End();
        ::unsetenv("KESTREL_GUI_SCRIPT");
        fs::current_path(saved_cwd);
    }
    // Starts the window again with a script that answers the modal dialogs
    // the test's commands open.
    void restart_with_script(const std::vector<std::string>& lines) {
        gui::Gui_End();
        const fs::path file = scratch.path() / "answers.txt";
        std::ofstream out(file);
        for (const std::string& l : lines) out << l << '\n';
        out.close();
        ::setenv("KESTREL_GUI_SCRIPT", file.c_str(), 1);
        The_Shell() = Shell_State{};
        Show_Spotscope_Title();
        Reset_Shell_State();
        Apply_Enable_Matrix(Shell_Mode::Start);
    }
    // The crystal a read of the NaCl fixture gives: its cell and group.
    static void nacl(int geometry = Geometry_None, bool planes = false) {
        Viewed_Crystal& c = The_Crystal();
        crystal::Build_Crystal_Cell({5.64f, 5.64f, 5.64f}, {90, 90, 90}, c.cells[0]);
        c.cell_count = 1;
        symmetry::Set_SpaceGroup("F m -3 m", c.space_group);
        c.geometry_code = geometry;
        c.planes_present = planes;
        c.read_failed = false;
    }
};

TEST_F(SpotscopeCommands, StartState) {
    for (int id : {40010, 40107, 40117, 40112}) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    for (int id : {40007, 40115, 40018, 40005, 40113}) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    EXPECT_EQ(gui::Tool_Bar_In_Slot(1), 30101);
    EXPECT_EQ(gui::Tool_Bar_In_Slot(Second_Row), 0);
    EXPECT_EQ(gui::Status_Bar_Parts(), 7);
    EXPECT_EQ(gui::Status_Bar_Text(1), "Cell Parameters:");
    EXPECT_EQ(gui::Status_Bar_Text(3), "Space group:");
    EXPECT_EQ(gui::Status_Bar_Text(5), "HKL:");
    EXPECT_EQ(The_View().spot_window, -1);
}

// A crystal without geometry or planes opens in the plane view along c*;
// Close returns to the start state with the status values blank.
TEST_F(SpotscopeCommands, PlaneViewOpenAndClose) {
    nacl();
    Show_Loaded_Crystal();
    EXPECT_EQ(gui::Status_Bar_Text(2), NaCl_Status);
    EXPECT_EQ(gui::Status_Bar_Text(4), "F m -3 m");
    EXPECT_EQ(gui::Tool_Bar_In_Slot(Second_Row), 30102);
    for (int id : {40010, 40107, 40117, 40112}) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    EXPECT_FALSE(enabled(40023));
    EXPECT_TRUE(checked(40117));
    EXPECT_FALSE(checked(40112));
    EXPECT_TRUE(checked(40102));
    for (int id : {40101, 40114, 40103}) {
        EXPECT_FALSE(checked(id)) << id;
    }
    const View_State& v = The_View();
    EXPECT_TRUE(v.show_2d);
    EXPECT_FALSE(v.show_3d);
    EXPECT_EQ(v.view_direction, 3);
    EXPECT_EQ(v.plane_axes[0], (Vec3<float>{1, 0, 0}));
    EXPECT_EQ(v.plane_axes[1], (Vec3<float>{0, 1, 0}));

    The_Shell().export_base = "somewhere/nacl";
    // What the mouse and the builders keep goes with the crystal too: a cell
    // held still in the lattice view moves again, the stored turn is gone.
    Cell_Moves_With_Mouse()[1] = false;
    The_Builder_Results().combined = Mat3<float>::identity();
    Spotscope_Command(cmd::Close);
    EXPECT_TRUE(Cell_Moves_With_Mouse()[1]);
    EXPECT_FALSE(The_Builder_Results().combined.has_value());
    for (int id : {40010, 40107, 40117, 40112}) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    EXPECT_FALSE(checked(40117));
    EXPECT_FALSE(checked(40112));
    EXPECT_EQ(gui::Tool_Bar_In_Slot(Second_Row), 0);
    for (int part : {2, 4, 6}) {
        EXPECT_EQ(gui::Status_Bar_Text(part), " ") << part;
    }
    EXPECT_FALSE(The_View().show_2d);
    EXPECT_FALSE(The_View().show_3d);
    EXPECT_EQ(The_Shell().export_base, "");
    EXPECT_EQ(The_Shell().input_file, "");
    EXPECT_EQ(The_Shell().lattice_bitmap, 0);
}

// Planes or a geometry open the lattice view: 2D disabled, 3D checked, the
// rotation tool; the planes' angles command only with planes.
TEST_F(SpotscopeCommands, LatticeViewOpen) {
    struct Case {
        int geometry;
        bool planes;
        bool angles_enabled;
    };
    for (const Case c : {Case{Geometry_ED_Planes, true, true}, Case{Geometry_Bisecting, false, false}}) {
        SCOPED_TRACE(c.geometry);
        nacl();
        Show_Loaded_Crystal();  // a plane view first: it disables the angles command
        nacl(c.geometry, c.planes);
        Show_Loaded_Crystal();
        EXPECT_EQ(gui::Status_Bar_Text(2), NaCl_Status);
        EXPECT_EQ(gui::Tool_Bar_In_Slot(Second_Row), 30103);
        EXPECT_FALSE(enabled(40117));
        for (int id : {40010, 40107, 40112}) {
            EXPECT_TRUE(enabled(id)) << id;
        }
        EXPECT_TRUE(checked(40112));
        EXPECT_TRUE(checked(40118));
        for (int id : {40116, 40119, 40120}) {
            EXPECT_FALSE(checked(id)) << id;
        }
        EXPECT_EQ(enabled(40023), c.angles_enabled);
        EXPECT_TRUE(The_View().show_3d);
        EXPECT_FALSE(The_View().show_2d);
        EXPECT_TRUE(The_View().mouse_tool[0]);
        EXPECT_NE(The_Shell().lattice_bitmap, 0);
        Spotscope_Command(cmd::Close);
        EXPECT_EQ(The_Shell().lattice_bitmap, 0);
        EXPECT_EQ(gui::Tool_Bar_In_Slot(Second_Row), 0);
    }
}

// 3D and 2D swap the second row; a view already checked does nothing.
TEST_F(SpotscopeCommands, ViewSwitchAndMouseTools) {
    nacl();
    Show_Loaded_Crystal();
    Spotscope_Command(cmd::View_3D);
    EXPECT_EQ(gui::Tool_Bar_In_Slot(Second_Row), 30103);
    EXPECT_TRUE(checked(40112));
    EXPECT_FALSE(checked(40117));
    EXPECT_TRUE(The_View().show_3d);
    const int bitmap = The_Shell().lattice_bitmap;
    EXPECT_NE(bitmap, 0);
    Spotscope_Command(cmd::View_3D);  // already checked: nothing
    EXPECT_EQ(The_Shell().lattice_bitmap, bitmap);

    // The mouse tools are exclusive.
    for (int item : {40116, 40120, 40119, 40118}) {
        Spotscope_Command(item);
        for (int other : {40116, 40120, 40119, 40118}) {
            EXPECT_EQ(checked(other), other == item) << item << " " << other;
        }
    }
    Spotscope_Command(cmd::Zoom);
    The_View().pan = {0.3f, -0.2f};
    Spotscope_Command(cmd::New_Centre);
    EXPECT_TRUE(checked(40118));
    EXPECT_FALSE(checked(40119));
    EXPECT_EQ(The_View().pan, (std::array<float, 2>{0, 0}));

    Spotscope_Command(cmd::View_2D);
    EXPECT_EQ(gui::Tool_Bar_In_Slot(Second_Row), 30102);
    EXPECT_TRUE(checked(40117));
    EXPECT_FALSE(checked(40112));
    EXPECT_TRUE(The_View().show_2d);
    EXPECT_EQ(The_Shell().lattice_bitmap, 0);
}

// Directions, layers and the display switches of the plane view.
TEST_F(SpotscopeCommands, DirectionsLayersAndSwitches) {
    restart_with_script({"button 2 110"});  // Change d_min: cancelled
    nacl();
    Show_Loaded_Crystal();
    View_State& v = The_View();
    struct Case {
        int item, direction;
        Vec3<float> u1, u2;
    };
    for (const Case c : {Case{40114, 1, {0, 1, 0}, {0, 0, 1}}, Case{40101, 2, {1, 0, 0}, {0, 0, 1}},
                         Case{40102, 3, {1, 0, 0}, {0, 1, 0}}}) {
        Spotscope_Command(c.item);
        EXPECT_EQ(v.view_direction, c.direction);
        EXPECT_EQ(v.plane_axes[0], c.u1);
        EXPECT_EQ(v.plane_axes[1], c.u2);
        for (int id : {40114, 40101, 40102, 40103}) {
            EXPECT_EQ(checked(id), id == c.item);
        }
        for (int id : {40104, 40110, 40109}) {
            EXPECT_TRUE(enabled(id));
        }
    }
    // Up and down stop at the bounds of the direction's layers.
    v.layer_range[2] = {-1, 2};
    v.layer[2] = 0;
    for (int i = 0; i < 4; ++i) Spotscope_Command(cmd::Up);
    EXPECT_EQ(v.layer[2], 2);
    for (int i = 0; i < 5; ++i) Spotscope_Command(cmd::Down);
    EXPECT_EQ(v.layer[2], -1);
    EXPECT_EQ(v.layer[0], 0);
    // The switches follow their check marks.
    for (auto [item, flag] : {std::pair{40106, &v.show_absences}, std::pair{40111, &v.show_resolution_circles},
                              std::pair{40105, &v.show_observed}}) {
        const bool before = checked(item);
        Spotscope_Command(item);
        EXPECT_EQ(checked(item), !before);
        EXPECT_EQ(*flag, !before);
        Spotscope_Command(item);
        EXPECT_EQ(*flag, before);
    }
    for (auto [item, mode] : {std::pair{40014, 1}, std::pair{40017, 2}, std::pair{40013, 0}}) {
        Spotscope_Command(item);
        EXPECT_EQ(v.intensity_mode, mode);
        for (int id : {40013, 40014, 40017}) {
            EXPECT_EQ(checked(id), id == item);
        }
    }
    // The zoom of the drawn axes is undone by the d_min and limits commands,
    // cancelled or not.
    v.zoom_factor = 2.0f;
    v.cell_frames[0][1] = {0.5f, 1.0f, -2.0f};
    Spotscope_Command(cmd::Change_D_Min);
    EXPECT_EQ(v.zoom_factor, 1.0f);
    EXPECT_EQ(v.cell_frames[0][1], (Vec3<float>{0.25f, 0.5f, -1.0f}));
    EXPECT_FALSE(The_Shell().exit_request);
    Spotscope_Command(cmd::Exit);
    EXPECT_TRUE(The_Shell().exit_request);
    Spotscope_Command(cmd::Help);
    EXPECT_FALSE(The_Shell().exit_request);
}

// A new file after a user's zone and another intensity: c* with its layer
// commands usable, I_obs shown and checked alone.
TEST_F(SpotscopeCommands, OpenAfterUserZoneAndCalculatedIntensities) {
    // The zone [001] twice (the second time from c* again).
    restart_with_script({"set 1034 \"0 0 1\"", "button 1 105", "set 1034 \"0 0 1\"", "button 1 105"});
    nacl();
    The_Crystal().enabling_count = 12;
    Show_Loaded_Crystal();
    Spotscope_Command(cmd::I_Calc);
    Spotscope_Command(cmd::View_User);
    EXPECT_TRUE(checked(40103));
    EXPECT_FALSE(enabled(40104));
    EXPECT_FALSE(enabled(40110));
    EXPECT_FALSE(enabled(40109));
    Show_Loaded_Crystal();
    for (int id : {40104, 40110, 40109}) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    EXPECT_TRUE(checked(40102));
    EXPECT_FALSE(checked(40103));
    EXPECT_EQ(The_View().intensity_mode, 0);
    EXPECT_TRUE(checked(40013));
    EXPECT_FALSE(checked(40014));
    EXPECT_TRUE(checked(40105));
    EXPECT_TRUE(The_View().show_observed);
    // View on user choice when checked returns to c*.
    Spotscope_Command(cmd::View_User);
    Spotscope_Command(cmd::View_User);
    EXPECT_TRUE(checked(40102));
    EXPECT_FALSE(checked(40103));
    EXPECT_EQ(The_View().view_direction, 3);
}

// The user's zone is the plane every rebuild of that view makes (a new
// group, d_min or cell): [110] gives nodes with h + k = 0; the principal
// axes are kept for the return to c*.
TEST_F(SpotscopeCommands, UserZoneSurvivesARebuild) {
    restart_with_script({"set 1034 \"1 1 0\"", "button 1 105"});
    nacl();
    Show_Loaded_Crystal();
    Spotscope_Command(cmd::View_User);
    ASSERT_EQ(The_View().view_direction, 4);
    Redraw_Plane_View();
    const auto& nodes = The_Nodes().list;
    ASSERT_GT(nodes.Num_Refs, 0);
    for (int i = 0; i < nodes.Num_Refs; ++i) {
        const auto& h = nodes.Refs[static_cast<std::size_t>(i)].H;
        EXPECT_EQ(h[0] + h[1], 0) << h[0] << " " << h[1] << " " << h[2];
    }
    EXPECT_EQ(The_View().plane_axes[0], (Vec3<float>{1, 0, 0}));
    EXPECT_EQ(The_View().plane_axes[1], (Vec3<float>{0, 1, 0}));
}

// Close ends the modeless dialogs (they act on the crystal shown) and the
// display switches' items follow the reset; closing dialog 106 lets every
// cell move with the mouse again.
TEST_F(SpotscopeCommands, CloseEndsTheModelessDialogsAndTheSwitches) {
    nacl(Geometry_None, true);
    Show_Loaded_Crystal();
    ASSERT_TRUE(The_View().show_3d);
    Spotscope_Command(cmd::Reciprocal_Cell);
    ASSERT_TRUE(The_Shell().dialog_106_open);
    EXPECT_EQ(gui::Current_Dialog(), 106);
    Cell_Moves_With_Mouse()[0] = false;
    Close_Modeless_Dialog(106);
    EXPECT_TRUE(Cell_Moves_With_Mouse()[0]);
    EXPECT_FALSE(The_Shell().dialog_106_open);
    EXPECT_FALSE(checked(cmd::Reciprocal_Cell));

    Spotscope_Command(cmd::Reciprocal_Cell);
    ASSERT_TRUE(The_Shell().dialog_106_open);
    Spotscope_Command(cmd::Observed);
    Spotscope_Command(cmd::I_Calc);
    Spotscope_Command(cmd::Close);
    EXPECT_FALSE(The_Shell().dialog_106_open);
    EXPECT_NE(gui::Current_Dialog(), 106);
    for (int id : {cmd::Observed, cmd::Absences, cmd::Reciprocal_Cell, cmd::Circles, cmd::I_Calc, cmd::I_Diff})
        EXPECT_FALSE(checked(id)) << id;
    EXPECT_TRUE(checked(cmd::I_Obs));
}

// Without a file the plane commands draw nothing over the start screen.
TEST_F(SpotscopeCommands, NoFileNoPlane) {
    const auto before = gui::Gr_Display_List(gui::Gr_Select_Pane, The_Shell().canvas).size();
    for (int id : {40114, 40104, 40013, 40106, 40111}) Spotscope_Command(id);
    EXPECT_EQ(gui::Gr_Display_List(gui::Gr_Select_Pane, The_Shell().canvas).size(), before);
    EXPECT_FALSE(The_View().show_2d);
}

// A read that fails keeps what was shown: the status, the view, the tool
// bar and the export name of the crystal before.
TEST_F(SpotscopeCommands, FailedOpenKeepsTheShownCrystal) {
    nacl();
    Show_Loaded_Crystal();
    The_Shell().export_base = (scratch.path() / "shell_nacl").string();
    Open_Input_File((scratch.path() / "missing.gni").string());
    EXPECT_TRUE(The_Crystal().read_failed);
    EXPECT_EQ(gui::Status_Bar_Text(2), NaCl_Status);
    EXPECT_EQ(gui::Tool_Bar_In_Slot(Second_Row), 30102);
    EXPECT_TRUE(The_View().show_2d);
    EXPECT_TRUE(enabled(40010));
    EXPECT_EQ(The_Shell().export_base, (scratch.path() / "shell_nacl").string());
    EXPECT_FLOAT_EQ(The_Crystal().cells[0].Lengths[0], 5.64f);
}

// The exports: the input's directory and file code with the format's
// extension; nothing at all without a file (never a hidden ".ps").
TEST_F(SpotscopeCommands, ExportNames) {
    fs::current_path(scratch.path());
    EXPECT_EQ(Export_File_Name(".ps"), "");
    Spotscope_Command(cmd::Export_PS);  // an error box, no file
    EXPECT_FALSE(fs::exists(scratch.path() / ".ps"));
    EXPECT_TRUE(fs::is_empty(scratch.path()));
    The_Shell().export_base = "/data/run/nacl";
    EXPECT_EQ(Export_File_Name(".ps"), "/data/run/nacl.ps");
    EXPECT_EQ(Export_File_Name(".svg"), "/data/run/nacl.svg");
}

// The PostScript of the plane view, written by the layer from the page and
// rendered by ghostscript: a red square on black at a known place.
TEST_F(SpotscopeCommands, PostScriptExportRenders) {
    nacl();
    Show_Loaded_Crystal();
    The_Shell().export_base = (scratch.path() / "shell_nacl").string();
    const std::string ps = Export_File_Name(".ps");
    const int W = gui::Pane_Width(The_Shell().canvas), H = gui::Pane_Height(The_Shell().canvas);
    ASSERT_GT(W, 0);
    std::string message;
    // The page in units of its pixels (y up): black, and a red square whose
    // centre is at 1/4 of the width and 3/4 of the height.
    auto draw = [&] {
        gui::IGrUnits(0, 0, W, H);
        gui::Gr_Fill_Style(gui::Gr_Solid);
        gui::IGrColourN(0, 0, 0);
        gui::IGrRectangle(0, 0, W, H);
        gui::IGrColourN(255, 0, 0);
        gui::IGrRectangle(W / 4.0 - 20, 3 * H / 4.0 - 20, W / 4.0 + 20, 3 * H / 4.0 + 20);
    };
    ASSERT_TRUE(Write_Plot_File(gui::Hardcopy_Format::PostScript, ps, message, draw)) << message;
    ASSERT_TRUE(fs::exists(ps));
    const std::string head = testing::Read_File(ps).substr(0, 4);
    EXPECT_EQ(head, "%!PS");
    if (gui::Find_On_Path("gs").empty()) GTEST_SKIP() << "ghostscript is not installed";
    const std::string ppm = (scratch.path() / "page.ppm").string();
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -sOutputFile='" + ppm + "' '" +
                                ps + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(ppm, std::ios::binary);
    // The header: magic, width, height, maximum; "#" comments between.
    std::vector<std::string> words;
    while (words.size() < 4 && in) {
        std::string word;
        in >> word;
        if (!word.empty() && word[0] == '#') {
            std::getline(in, word);
            continue;
        }
        words.push_back(word);
    }
    in.get();
    ASSERT_EQ(words.size(), 4u);
    const std::string magic = words[0];
    const int w = std::stoi(words[1]), h = std::stoi(words[2]);
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3);
    in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
    auto rgb = [&](int x, int y) {  // y from the top, as the image is stored
        const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
        return std::array<int, 3>{px[i], px[i + 1], px[i + 2]};
    };
    EXPECT_EQ(rgb(W / 4, H / 4), (std::array<int, 3>{255, 0, 0}));  // 3/4 up is 1/4 down
    EXPECT_EQ(rgb(3 * W / 4, H / 4), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(rgb(W / 4, 3 * H / 4), (std::array<int, 3>{0, 0, 0}));
    // The pane keeps its own picture: the page's drawing went to the page only.
    for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Pane, The_Shell().canvas))
        EXPECT_FALSE(p.colour == (gui::Colour{255, 0, 0}) && p.kind == gui::Gr_Kind::Rectangle);
}

// The console's lines appear in the info window, each once.
TEST_F(SpotscopeCommands, ConsoleReportInTheInfoWindow) {
    Console_Report().clear();
    Show_Console_Report();
    EXPECT_FALSE(formats::Windowed_Messages().Info_Window_Open);
    Console_Line(" => first line");
    Console_Line("   second line");
    Show_Console_Report();
    const auto& info = formats::Windowed_Messages();
    ASSERT_TRUE(info.Info_Window_Open);
    EXPECT_EQ(gui::Edit_Text(info.Info_Window_Handle), " => first line\r\n   second line\r\n");
    Show_Console_Report();
    Console_Line("third");
    Show_Console_Report();
    EXPECT_EQ(gui::Edit_Text(info.Info_Window_Handle), " => first line\r\n   second line\r\nthird\r\n");
    EXPECT_EQ(gui::Current_Window(), gui::Root_Window);
}

// ---------------------------------------------------------------- the program

class SpotscopeProgram : public ::testing::Test {
protected:
    fs::path root, home, work;
    testing::Headless_Run result;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::weakly_canonical(fs::path(SPOTSCOPE_SCRATCH) / (std::string(info->name()) + "_" + std::to_string(::getpid())));
        fs::remove_all(root);
        home = root / "home";
        work = root / "work";
        fs::create_directories(home);
        fs::create_directories(work);
        fs::copy_file(fs::path(SPOTSCOPE_DATA) / "shell_nacl.gni", work / "shell_nacl.gni");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root);
    }
    int run(const std::vector<std::string>& args, std::vector<std::string> script, const fs::path& dir) {
        script.push_back("close 0");
        result = testing::Run_Headless(SPOTSCOPE_EXE, root, dir, {"HOME=" + home.string()}, args, script, true);
        return result.status;
    }
    bool has(const std::string& line) const {
        return std::find(result.record.begin(), result.record.end(), line) != result.record.end();
    }
    bool has_part(const std::string& part) const {
        return std::any_of(result.record.begin(), result.record.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::string selector_start() const {
        for (const auto& l : result.record)
            if (l.rfind("{\"call\":\"WSelectFile\"", 0) == 0) {
                const auto p = l.find("\"start\":\"") + 9;
                return l.substr(p, l.find('"', p) - p);
            }
        return {};
    }
    std::string last_directory() const {
        const std::string t = testing::Read_File(home / ".kss" / "spotsc.set");
        const auto p = t.find("LastDirectory = ");
        return p == std::string::npos ? std::string() : t.substr(p + 16, t.find('\n', p) - p - 16);
    }
    // The real input reader writes its banner on the console, which the
    // shell shows in the info window; without it the reader is a stand-in.
    bool reader_linked() const { return has_part("Output screen of the program Spotscope"); }
};

// The working directory follows the argument (a directory, or a file's
// directory), else the settings file; the exit writes it back there.
TEST_F(SpotscopeProgram, ArgumentsAndTheSettingsFile) {
    const fs::path data = work / "data", elsewhere = work / "elsewhere";
    fs::create_directories(data);
    fs::create_directories(elsewhere);
    // A directory: the selector starts there, and the settings keep it.
    ASSERT_EQ(run({data.string()}, {"menu 40007", "file cancel"}, elsewhere), 0) << result.errors;
    EXPECT_EQ(selector_start(), data.string() + "/*.gni");
    EXPECT_EQ(last_directory(), data.string());
    EXPECT_EQ(fs::status(home / ".kss").permissions() & fs::perms::all, fs::perms::owner_all);
    // None: the remembered directory.
    ASSERT_EQ(run({}, {"menu 40007", "file cancel"}, elsewhere), 0) << result.errors;
    EXPECT_EQ(selector_start(), data.string() + "/*.gni");
    // A path that names nothing: a message naming it, the remembered directory.
    const std::string missing = (work / "nothing" / "gone.gni").string();
    ASSERT_EQ(run({missing}, {"menu 40007", "file cancel"}, elsewhere), 0) << result.errors;
    EXPECT_TRUE(has("{\"call\":\"WMessageBox\",\"title\":\"Error Message\",\"text\":\"The file or directory " + missing +
                    " does not exist\",\"buttons\":\"ok\",\"icon\":\"exclamation\",\"default\":1,\"pressed\":1}"));
    EXPECT_EQ(selector_start(), data.string() + "/*.gni");
    // A file: its directory.
    ASSERT_EQ(run({(work / "shell_nacl.gni").string()}, {"menu 40007", "file cancel"}, elsewhere), 0)
        << result.errors;
    EXPECT_EQ(selector_start(), work.string() + "/*.gni");
    EXPECT_EQ(last_directory(), work.string());
    // A relative name is taken where it was typed, not in the remembered
    // directory (which the settings enter first): the file in "data" opens.
    fs::copy_file(work / "shell_nacl.gni", data / "relative.gni");
    ASSERT_EQ(run({"relative.gni"}, {"menu 40007", "file cancel"}, data), 0) << result.errors;
    EXPECT_FALSE(has_part("does not exist")) << result.errors;
    EXPECT_EQ(selector_start(), data.string() + "/*.gni");
    EXPECT_EQ(last_directory(), data.string());
}

// Ctrl+O opens the file selector exactly as the Open command does; F1 is the
// help command, which shows nothing. The loaded menu lists both keys and the
// status texts.
TEST_F(SpotscopeProgram, ShortcutKeysEnterTheirCommands) {
    auto selector_line = [&] {
        for (const auto& l : result.record)
            if (l.rfind("{\"call\":\"WSelectFile\"", 0) == 0) return l;
        return std::string();
    };
    ASSERT_EQ(run({work.string()}, {"menu 40007", "file cancel"}, work), 0) << result.errors;
    const std::string by_menu = selector_line();
    ASSERT_NE(by_menu, "");
    ASSERT_EQ(run({work.string()}, {"key F1", "key Ctrl+O", "file cancel"}, work), 0) << result.errors;
    EXPECT_EQ(selector_line(), by_menu);
    EXPECT_TRUE(has("{\"call\":\"key\",\"key\":\"Ctrl+O\",\"item\":40007}"));
    EXPECT_TRUE(has("{\"call\":\"Get_Message\",\"kind\":\"menu\",\"window\":0,\"value1\":40006,\"value2\":0}"));
    EXPECT_TRUE(has_part(
        "\"accelerators\":[{\"item\":40007,\"key\":\"Ctrl+O\"},{\"item\":40006,\"key\":\"F1\"}],"
        "\"status\":[{\"item\":40107,\"text\":\"Print current plot\"},"
        "{\"item\":40008,\"text\":\"Export current plot to PostScript File\"},"
        "{\"item\":40009,\"text\":\"Export current Plot to EMF file\"},"
        "{\"item\":40113,\"text\":\"Exit of the Spotscope Program\"},"
        "{\"item\":40012,\"text\":\"Set resolution circles\"}]}"));
}

// An editor window's close request closes that window; the program goes on
// (the about box comes after it) until the main window's close request.
TEST_F(SpotscopeProgram, EditorCloseKeepsTheProgram) {
    ASSERT_EQ(run({}, {"menu 40018", "file " + (work / "shell_nacl.gni").string(), "close 1", "menu 40005",
                       "button 1"},
                  work),
              0)
        << result.errors;
    const auto& r = result.record;
    auto at = [&](const std::string& part) {
        return std::find_if(r.begin(), r.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    const auto editor = at("\"title\":\"Spotscope ASCII Editor\"");
    const auto closed = at("\"kind\":\"close\",\"window\":1");
    const auto about = at("{\"call\":\"WDialogLoad\",\"dialog\":122}");
    ASSERT_NE(editor, r.end());
    ASSERT_NE(closed, r.end());
    ASSERT_NE(about, r.end());
    EXPECT_LT(editor, closed);
    EXPECT_LT(closed, about);
    EXPECT_TRUE(has("{\"call\":\"WindowCloseChild\",\"window\":1}")) << "the editor window closed";
}

// Exit ends the loop and writes the settings; the push buttons of the
// dialogs the loop serves: "Calculate Cell" without a cell says so, OK of
// the reciprocal-cells dialog takes the cell grid's check away.
TEST_F(SpotscopeProgram, ExitAndDialogButtons) {
    ASSERT_EQ(run({}, {"button 1066 112", "button 1 106", "button 7 112", "menu 40113"}, work), 0) << result.errors;
    EXPECT_TRUE(has("{\"call\":\"WMessageBox\",\"title\":\"Error Message\",\"text\":\" Problem! The unit cell has "
                    "not been determined! \",\"buttons\":\"ok\",\"icon\":\"exclamation\",\"default\":1,\"pressed\":1}"));
    EXPECT_TRUE(has_part("{\"call\":\"WMenuSetState\",\"item\":40109,\"kind\":\"checked\""));
    EXPECT_EQ(last_directory(), work.string());
    // The loop ended on Exit: the main window's close request is never read.
    EXPECT_FALSE(has_part("\"kind\":\"close\",\"window\":0"));
}

// Export without a file: a message, and no file in the working directory.
TEST_F(SpotscopeProgram, ExportWithoutAFile) {
    ASSERT_EQ(run({}, {"menu 40008", "menu 40009"}, work), 0) << result.errors;
    EXPECT_TRUE(has_part("\"text\":\"There is no plot to export: no file is loaded\""));
    EXPECT_FALSE(fs::exists(work / ".ps"));
    EXPECT_FALSE(fs::exists(work / ".svg"));
}

// Open of the NaCl fixture through the selector, and by the argument: the
// cell in status part 2 and the plane view's tool bar in the second row;
// PostScript export beside the input. Needs the input reader.
TEST_F(SpotscopeProgram, OpenNaClFixture) {
    const std::string file = (work / "shell_nacl.gni").string();
    ASSERT_EQ(run({}, {"menu 40007", "file " + file, "menu 40008"}, root), 0) << result.errors;
    if (!reader_linked()) GTEST_SKIP() << "the input reader is a stand-in in this tree";
    EXPECT_TRUE(has("{\"call\":\"WindowOutStatusBar\",\"part\":2,\"text\":\"" + NaCl_Status + "\"}"));
    EXPECT_TRUE(has("{\"call\":\"WindowOutStatusBar\",\"part\":4,\"text\":\"F m -3 m\"}"));
    EXPECT_TRUE(has("{\"call\":\"Load_Tool_Bar\",\"slot\":2,\"tool_bar\":30102}"));
    EXPECT_TRUE(fs::exists(work / "shell_nacl.ps"));
    EXPECT_FALSE(fs::exists(work / ".ps"));
    ASSERT_EQ(run({file}, {}, root), 0) << result.errors;
    EXPECT_TRUE(has("{\"call\":\"WindowOutStatusBar\",\"part\":2,\"text\":\"" + NaCl_Status + "\"}"));
    EXPECT_TRUE(has("{\"call\":\"Load_Tool_Bar\",\"slot\":2,\"tool_bar\":30102}"));
}

// Print asks the printer-options dialog first: Cancel prints nothing, OK
// sends the plot to the printer (headless: a print job it cannot make).
TEST_F(SpotscopeProgram, PrintAsksThePrinterOptions) {
    const std::string file = (work / "shell_nacl.gni").string();
    ASSERT_EQ(run({}, {"menu 40007", "file " + file, "menu 40107", "printer cancel"}, root), 0) << result.errors;
    if (!reader_linked()) GTEST_SKIP() << "the input reader is a stand-in in this tree";
    EXPECT_TRUE(has("{\"call\":\"WHardcopyOptions\",\"ok\":false}")) << result.errors;
    EXPECT_FALSE(has_part("\"format\":\"printer\""));
    ASSERT_EQ(run({}, {"menu 40007", "file " + file, "menu 40107", "printer ok"}, root), 0) << result.errors;
    EXPECT_TRUE(has("{\"call\":\"WHardcopyOptions\",\"ok\":true}"));
    EXPECT_TRUE(has_part("{\"call\":\"Hardcopy\",\"page\":1,\"format\":\"printer\",\"path\":\"\""));
}

}  // namespace
}  // namespace kestrel::spotscope
