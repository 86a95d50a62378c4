// SPDX-License-Identifier: GPL-3.0-or-later
// The plot mode under the headless backend: entry and exit (the bars
// swapped, the title, the colours of the settings kept), the kinds with
// their check marks and pointer messages, the section axis, the layers and
// the animation, the pointer and atoms switches, the colours, the loop's
// pointer and close messages, the sizes and names of the exports, the
// PostScript export rendered by ghostscript, the refused SVG and printer
// jobs, and the section text export.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "map_data.hpp"
#include "plot.hpp"
#include "resources.hpp"
#include "section_geometry.hpp"
#include "section_view.hpp"
#include "settings.hpp"
#include "state.hpp"

namespace kestrel::mapforge {
namespace {

namespace fs = std::filesystem;
namespace c = plot_cmd;

constexpr int White = 255 + 256 * 255 + 65536 * 255;

bool enabled(int id) { return gui::Menu_Item_Enabled(id); }
bool checked(int id) { return gui::Menu_Item_Checked(id); }

// A main menu and tool bar standing for the shell's (same ids: the plot
// mode loads them again on exit).
void register_main_bars() {
    gui::Register_Menu({Main_Menu,
                        {gui::Menu_Item{40001, "&File", {{40025, "&New"}, {40026, "&Open"}, {40027, "&Save"}}},
                         gui::Menu_Item{40022, "&Plot"}, gui::Menu_Item{40024, "&Quit"}}});
    gui::Register_Tool_Bar({Main_Tool_Bar, {{40025, "", "New"}, {40026, "", "Open"}, {40022, "", "Plot"}}});
}

class Plot_Mode : public ::testing::Test {
protected:
    testing::Scratch_Dir scratch{"mapforge_plot"};

    void SetUp() override { start({}); }
    void TearDown() override { gui::Gui_End(); }

    // A fresh headless layer answering with the script, the root window
    // with the main bars and its canvas, and fresh records holding a 4 x 5 x 6
    // map of a cubic cell of 1 angstrom.
    void start(const std::vector<std::string>& script) {
        gui::Gui_End();
        std::string text;
        for (const std::string& l : script) text += l + "\n";
        gui::Gui_Start_Headless(text);
        The_Mapforge_State() = Mapforge_State{};
        The_Map_Data() = Map_Data{};
        The_Section_View() = Section_View{};
        The_Mapforge_Settings() = Mapforge_Settings{};
        The_Plot_Page_Sizes() = Plot_Page_Sizes{};
        register_main_bars();
        Register_Plot_Resources();
        gui::Window_Options o;
        o.title = "Mapforge Program";
        o.width = 800;
        o.height = 600;
        o.menu = Main_Menu;
        o.tool_bar = Main_Tool_Bar;
        gui::WindowOpen(o);
        gui::WindowStatusBarParts(3, {5000, 3000, -1});
        Plot_Pane();
        Map_Data& m = The_Map_Data();
        crystal::Build_Crystal_Cell({1, 1, 1}, {90, 90, 90}, m.Cell);
        m.Grid_Size = {4, 5, 6};
        Allocate_Map_Arrays();
        for (int k = 0; k < 6; ++k)
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 4; ++i) m.Density[m.density_index(i, j, k)] = float(i + 2 * j - k);
        m.Box_Limits = {0, 1, 0, 1, 0, 1};
        m.Box_Step = {0.25f, 0.2f, 1.0f / 6.0f};
        Fill_Map_Box();
    }
    static std::size_t mark() { return gui::Headless_Record().size(); }
    // The record lines since `from` that hold the text.
    std::size_t count_since(std::size_t from, const std::string& text) const {
        const auto& r = gui::Headless_Record();
        return static_cast<std::size_t>(
            std::count_if(r.begin() + static_cast<long>(from), r.end(),
                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    // The pictures put on the pane since `from`: one per drawing.
    // The pictures put on the pane since `from`.
    std::size_t puts_since(std::size_t from) const { return count_since(from, "\"kind\":\"bitmap\""); }
    // The drawings since `from`: the puts counted in units of one drawing
    // of the section (measured by a layer step that stays on layer 1).
    std::size_t drawings_since(std::size_t from) {
        const std::size_t puts = puts_since(from);
        Section_View& v = The_Section_View();
        const auto kept = v.Layer;
        const bool plane = v.Plane_Mode;
        const float offset = v.Plane_Offset;
        v.Plane_Mode = false;
        v.Layer = {1, 1, 1};
        const std::size_t before = mark();
        Plot_Command(plot_cmd::Layer_Down);
        const std::size_t one = puts_since(before);
        v.Layer = kept;
        v.Plane_Mode = plane;
        v.Plane_Offset = offset;
        return one == 0 ? 0 : puts / one;
    }
};

// Entry swaps the main menu and tool bar for the two plot bars (the
// menu's commands are gone: the plot mode's own menu bar is empty), titles
// the window with the whole 80-character map title, rebuilds the states
// (all on but 40006, a mark on the current kind), keeps the settings'
// colours and draws the first picture; the exit puts everything back.
TEST_F(Plot_Mode, EntryAndExitSwapTheBars) {
    The_Map_Data().Title = std::string("NaCl map").append(72, ' ');
    Mapforge_Settings& s = The_Mapforge_Settings();
    s.Background_Colour = White;
    s.Foreground_Colour = 255;  // red
    ASSERT_EQ(gui::Tool_Bar_In_Slot(1), Main_Tool_Bar);
    ASSERT_EQ(gui::Menu_Item_Text(40022), "&Plot");
    const std::size_t from = mark();
    Enter_Plot_Mode();
    EXPECT_EQ(gui::Tool_Bar_In_Slot(1), Plot_Tool_Bar_1);
    EXPECT_EQ(gui::Tool_Bar_In_Slot(2), Plot_Tool_Bar_2);
    EXPECT_EQ(gui::Menu_Item_Text(40022), "");  // no main menu
    EXPECT_EQ(Plot_Window_Title(), "Mapforge Program: NaCl map" + std::string(72, ' '));
    for (int id : {c::Contour_2D, c::Fill_Contour_2D, c::Contour_3D, c::Isosurface, c::Next_Axis, c::Layer_Up,
                   c::Layer_Down, c::Add_Layers, c::Animation, c::Pointer, c::Atoms, c::Print, c::Metafile,
                   c::PostScript, c::Ascii, c::Reset_Graphics, c::Exit, c::Limits, c::Plane, c::Levels, c::Legend,
                   c::Background, c::Foreground})
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled(c::Perspective));
    EXPECT_TRUE(checked(c::Contour_2D));
    EXPECT_FALSE(checked(c::Fill_Contour_2D));
    // The saved colours stay: a white background, not the black of old.
    EXPECT_EQ(s.Background_Colour, White);
    EXPECT_EQ(s.Foreground_Colour, 255);
    EXPECT_EQ(Palette_Colour(0), White);
    EXPECT_EQ(Palette_Colour(120), 255);
    const int bitmap = The_Section_View().Picture_Bitmap;
    ASSERT_GT(bitmap, 0);
    const auto& list = gui::Gr_Display_List(gui::Gr_Select_Bitmap, bitmap);
    const auto fill = std::find_if(list.begin(), list.end(), [](const gui::Gr_Primitive& p) {
        return (p.kind == gui::Gr_Kind::Rectangle || p.kind == gui::Gr_Kind::Polygon) && p.fill == gui::Gr_Solid;
    });
    ASSERT_NE(fill, list.end());
    EXPECT_EQ(fill->colour, (gui::Colour{255, 255, 255}));
    EXPECT_EQ(drawings_since(from), 1u);  // the first picture at once

    Leave_Plot_Mode();
    EXPECT_EQ(gui::Tool_Bar_In_Slot(1), Main_Tool_Bar);
    EXPECT_EQ(gui::Tool_Bar_In_Slot(2), 0);
    EXPECT_EQ(gui::Menu_Item_Text(40022), "&Plot");
    EXPECT_EQ(Plot_Window_Title(), "Mapforge Program");
    EXPECT_EQ(gui::Status_Bar_Text(1), std::string(14, ' '));
    EXPECT_EQ(The_Section_View().Picture_Bitmap, 0);
    EXPECT_EQ(gui::Current_Cursor_Shape(), gui::Cursor_Shape::Arrow);
}

// Without colours of their own (the start values, both black) the plot
// draws white on black.
TEST_F(Plot_Mode, StartColoursGiveWhiteOnBlack) {
    Enter_Plot_Mode();
    EXPECT_EQ(The_Mapforge_Settings().Background_Colour, 0);
    EXPECT_EQ(The_Mapforge_Settings().Foreground_Colour, White);
    EXPECT_FALSE(The_Mapforge_State().Settings_Changed);
    Leave_Plot_Mode();
}

// The loop: the tool bar's exit, and the main window's close request,
// leave the plot mode; a child's close request closes the output viewer
// only; presses and releases keep the button and position.
TEST_F(Plot_Mode, LoopLeavesOnExitOrClose) {
    for (const char* leave : {"tool 40033", "close 0"}) {
        // The release reaches the loop while the pointer mode is on.
        start({"tool 40030", "press 102 1 0.25 0.75", "release 102 1 0.25 0.75", leave});
        Plot_Map_Window();
        EXPECT_EQ(gui::Tool_Bar_In_Slot(1), Main_Tool_Bar) << leave;
        EXPECT_EQ(The_Section_View().Mouse_Button, 0);
        EXPECT_FLOAT_EQ(The_Section_View().Mouse_Position[0], 0.25f);
        EXPECT_FLOAT_EQ(The_Section_View().Mouse_Position[1], 0.75f);
    }
    // Without it a release is not delivered; leaving the plot mode switches
    // the releases on again, which ends that press (a stale button would
    // turn the 3-D views on plain moves later).
    start({"press 102 3 0.5 0.5", "release 102 3 0.5 0.5", "tool 40033"});
    Plot_Map_Window();
    EXPECT_EQ(The_Section_View().Mouse_Button, 0);
    // A resize message takes a new picture of the window's size.
    start({"resize 102", "tool 40033"});
    const std::size_t from = mark();
    Plot_Map_Window();
    EXPECT_EQ(count_since(from, "\"call\":\"WBitmapCreate\""), 2u);
}

// The pointer's read-out through the loop: with the pointer on, a move
// over the section of axis 1 writes the fractional point and the density
// into the status bar. The plot area of the 800 x 600 window for a cell
// of 1 angstrom spans 0.245 .. 0.755 across and 0.16 .. 0.84 up (408
// pixels per unit), so (0.5, 0.5) is x = y = 0.5; layer 1 of z is z = 0.
TEST_F(Plot_Mode, PointerReadOutThroughTheLoop) {
    start({"tool 40030", "move 102 0.5 0.5", "tool 40033"});
    Section_View& v = The_Section_View();
    // What the contour drawing leaves for a plain section of axis 1.
    v.Grid_Min = {0, 0, 0};
    v.Grid_Max = {1, 1, 1};
    v.Grid_Step = {0.25f, 0.2f, 1.0f / 6.0f};
    v.Section_Columns = 5;
    v.Section_Rows = 6;
    v.Section_Values.assign(30, 2.0f);
    Plot_Map_Window();
    EXPECT_EQ(gui::Status_Bar_Text(1), std::string(14, ' '));  // the exit's blanks
    const auto& r = gui::Headless_Record();
    const auto out = std::find_if(r.rbegin(), r.rend(), [](const std::string& l) {
        return l.find("\"call\":\"WindowOutStatusBar\",\"part\":1,\"text\":\"X:") != std::string::npos;
    });
    ASSERT_NE(out, r.rend());
    const std::string density = core::fmt_fixed(Section_Value_At(0.5f, 0.5f), 9, 3);
    EXPECT_NE(out->find("\"text\":\"X:  0.500   Y:  0.500   Z:  0.000   Density:" + density + "\""), std::string::npos)
        << *out;
}

// The kinds: the marks follow, the same kind draws nothing, Contour 3D
// turns the pointer command off and the drag messages on, the plain kinds
// the other way; leaving the Isosurface kind enables nine of its eleven
// commands again (not the plane, not the pointer before step 5).
TEST_F(Plot_Mode, KindsCheckAndSwitchMessages) {
    Enter_Plot_Mode();
    std::size_t from = mark();
    Plot_Command(c::Contour_2D);
    EXPECT_EQ(mark(), from);  // already shown: nothing at all
    Plot_Command(c::Fill_Contour_2D);
    EXPECT_EQ(The_Section_View().Plot_Kind, Plot_Fill_Contour_2D);
    EXPECT_TRUE(checked(c::Fill_Contour_2D));
    EXPECT_FALSE(checked(c::Contour_2D));
    Plot_Command(c::Contour_3D);
    EXPECT_TRUE(checked(c::Contour_3D));
    EXPECT_FALSE(checked(c::Fill_Contour_2D));
    EXPECT_FALSE(enabled(c::Pointer));
    EXPECT_TRUE(gui::Message_Enabled(gui::Message_Kind::Mouse_Move));
    EXPECT_TRUE(gui::Message_Enabled(gui::Message_Kind::Mouse_Up));
    from = mark();
    Plot_Command(c::Contour_2D);
    EXPECT_EQ(drawings_since(from), 1u);
    EXPECT_TRUE(enabled(c::Pointer));
    EXPECT_FALSE(gui::Message_Enabled(gui::Message_Kind::Mouse_Move));
    EXPECT_FALSE(gui::Message_Enabled(gui::Message_Kind::Mouse_Up));

    // The state the iso-surface command leaves.
    Section_View& v = The_Section_View();
    v.Plot_Kind = Plot_Isosurface;
    v.Iso_Frame_Fixed = true;
    for (int id : {c::Next_Axis, c::Layer_Up, c::Layer_Down, c::Add_Layers, c::Animation, c::Pointer, c::Atoms,
                   c::Ascii, c::Legend, c::Plane, c::Foreground})
        gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Disabled);
    Plot_Command(c::Fill_Contour_2D);
    for (int id : {c::Next_Axis, c::Layer_Up, c::Layer_Down, c::Add_Layers, c::Animation, c::Atoms, c::Ascii,
                   c::Legend, c::Foreground, c::Pointer})
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled(c::Plane));
    EXPECT_FALSE(v.Iso_Frame_Fixed);
    EXPECT_FALSE(checked(c::Isosurface));
    // A new visit rebuilds the states: the plane is back, the kind marked.
    Leave_Plot_Mode();
    Enter_Plot_Mode();
    EXPECT_TRUE(enabled(c::Plane));
    EXPECT_TRUE(checked(c::Fill_Contour_2D));
    Leave_Plot_Mode();
    // Entered in the Isosurface kind the commands of that kind are off.
    v.Plot_Kind = Plot_Isosurface;
    Enter_Plot_Mode();
    EXPECT_TRUE(checked(c::Isosurface));
    EXPECT_FALSE(enabled(c::Plane));
    EXPECT_FALSE(enabled(c::Layer_Up));
    EXPECT_TRUE(enabled(c::Background));
    Leave_Plot_Mode();
}

// The section axis cycles 1, 2, 3, 1 and leaves the layers; the sums and
// the plane are dropped.
TEST_F(Plot_Mode, SectionAxisCycles) {
    Enter_Plot_Mode();
    Section_View& v = The_Section_View();
    v.Layer = {2, 3, 4};
    for (int expected : {2, 3, 1, 2}) {
        v.Added_Layers = v.Plane_Mode = v.Sum_Negative = true;
        v.Sum_All = false;
        v.Layer_Range_Count = 2;
        Plot_Command(c::Next_Axis);
        EXPECT_EQ(v.Section_Axis, expected);
        EXPECT_FALSE(v.Added_Layers);
        EXPECT_FALSE(v.Plane_Mode);
        EXPECT_TRUE(v.Sum_All);
        EXPECT_FALSE(v.Sum_Negative);
        EXPECT_EQ(v.Layer_Range_Count, 1);
        EXPECT_EQ(v.Layer, (std::array<int, 3>{2, 3, 4}));
    }
    Leave_Plot_Mode();
}

// Layers: axis 1 steps z (6 divisions: layers 1..7), axis 2 steps x (4:
// 1..5), axis 3 steps y (5: 1..6); the ends hold. In plane mode the
// offset moves by 0.1.
TEST_F(Plot_Mode, LayersStepWithinTheGrid) {
    Enter_Plot_Mode();
    Section_View& v = The_Section_View();
    struct Case {
        int axis, index, top;
    };
    for (const Case cs : {Case{1, 2, 7}, Case{2, 0, 5}, Case{3, 1, 6}}) {
        v.Section_Axis = cs.axis;
        v.Layer = {1, 1, 1};
        Plot_Command(c::Layer_Down);
        EXPECT_EQ(v.Layer[cs.index], 1);
        for (int i = 0; i < 10; ++i) Plot_Command(c::Layer_Up);
        EXPECT_EQ(v.Layer[cs.index], cs.top) << cs.axis;
        Plot_Command(c::Layer_Down);
        EXPECT_EQ(v.Layer[cs.index], cs.top - 1);
        int others = 0;
        for (int i = 0; i < 3; ++i)
            if (i != cs.index) others += v.Layer[i];
        EXPECT_EQ(others, 2);
    }
    v.Added_Layers = true;
    v.Layer_Range_Count = 2;
    v.Plane_Mode = true;
    v.Plane_Offset = 1.0f;
    const std::array<int, 3> kept = v.Layer;
    Plot_Command(c::Layer_Up);
    EXPECT_FLOAT_EQ(v.Plane_Offset, 1.1f);
    Plot_Command(c::Layer_Down);
    Plot_Command(c::Layer_Down);
    EXPECT_FLOAT_EQ(v.Plane_Offset, 0.9f);
    EXPECT_EQ(v.Layer, kept);
    EXPECT_FALSE(v.Added_Layers);
    EXPECT_EQ(v.Layer_Range_Count, 1);
    Leave_Plot_Mode();
}

// The animation draws every layer 1..N+1 and stays at N+1; in plane mode
// 21 pictures and the offset back where it was; the legend goes off.
TEST_F(Plot_Mode, AnimationRunsThroughTheLayers) {
    Enter_Plot_Mode();
    Section_View& v = The_Section_View();
    Plot_Command(c::Legend);
    ASSERT_TRUE(checked(c::Legend));
    v.Section_Axis = 2;  // layers along x: 4 divisions
    std::size_t from = mark();
    Plot_Command(c::Animation);
    EXPECT_EQ(drawings_since(from), 5u);
    EXPECT_EQ(v.Layer[0], 5);
    EXPECT_FALSE(v.Show_Legend);
    EXPECT_FALSE(checked(c::Legend));
    v.Plane_Mode = true;
    v.Plane_Offset = 0.3f;
    from = mark();
    Plot_Command(c::Animation);
    EXPECT_EQ(drawings_since(from), 21u);
    EXPECT_EQ(v.Plane_Offset, 0.3f);
    Leave_Plot_Mode();
}

// Contour 3D is off while the pointer or the atoms are on; the pointer
// switches the drag messages and the cursor; the atoms ask for the peaks.
TEST_F(Plot_Mode, PointerAndAtomsGuardContour3D) {
    start({"box 1", "box 2"});
    Enter_Plot_Mode();
    Section_View& v = The_Section_View();
    Plot_Command(c::Pointer);
    EXPECT_TRUE(v.Pointer_Active);
    EXPECT_TRUE(checked(c::Pointer));
    EXPECT_FALSE(enabled(c::Contour_3D));
    EXPECT_TRUE(gui::Message_Enabled(gui::Message_Kind::Mouse_Move));
    EXPECT_EQ(gui::Current_Cursor_Shape(), gui::Cursor_Shape::Cross_Hair);
    const std::size_t from = mark();
    Plot_Command(c::Atoms);  // answered Yes
    EXPECT_TRUE(v.Show_Atoms);
    EXPECT_TRUE(v.Show_Peaks);
    EXPECT_EQ(count_since(from, "\"title\":\"Showing Peaks\",\"text\":\"Do you want plot also Peaks? \""), 1u);
    Plot_Command(c::Pointer);  // off, atoms still on
    EXPECT_FALSE(enabled(c::Contour_3D));
    EXPECT_FALSE(gui::Message_Enabled(gui::Message_Kind::Mouse_Move));
    EXPECT_EQ(gui::Current_Cursor_Shape(), gui::Cursor_Shape::Arrow);
    Plot_Command(c::Atoms);  // off: both off now
    EXPECT_TRUE(enabled(c::Contour_3D));
    EXPECT_TRUE(v.Show_Peaks);  // kept
    Plot_Command(c::Atoms);     // on again, answered No
    EXPECT_FALSE(v.Show_Peaks);
    EXPECT_TRUE(checked(c::Atoms));
    Leave_Plot_Mode();
    // A new visit keeps the atoms on, marked, with Contour 3D off.
    Enter_Plot_Mode();
    EXPECT_TRUE(checked(c::Atoms));
    EXPECT_FALSE(enabled(c::Contour_3D));
    Leave_Plot_Mode();
}

// The colour picker: OK stores the colour (palette 0 or 120) and marks the
// settings changed; Cancel changes nothing.
TEST_F(Plot_Mode, ColoursFromThePicker) {
    start({"colour 10 20 30", "colour cancel", "colour 255 0 0"});
    Enter_Plot_Mode();
    Plot_Command(c::Background);
    EXPECT_EQ(The_Mapforge_Settings().Background_Colour, 10 + 256 * 20 + 65536 * 30);
    EXPECT_EQ(Palette_Rgb(0), (gui::Colour{10, 20, 30}));
    EXPECT_TRUE(The_Mapforge_State().Settings_Changed);
    Plot_Command(c::Foreground);
    EXPECT_EQ(The_Mapforge_Settings().Foreground_Colour, White);
    Plot_Command(c::Foreground);
    EXPECT_EQ(Palette_Colour(120), 255);
    Leave_Plot_Mode();
}

// Picture sizes: a window of 800 x 600 printed on a page of 4000 x 6000
// (s = 4000, r = min(4000/800, 4000/600) = 5) gives 4000 x 3000; exported
// at a hard-copy size of 1000 x 1000 (r = min(1.25, 1.667)) 1000 x 750.
// Halves round away from zero: 3 x 1.5 = 4.5 gives 5.
TEST(Plot_Sizes, PictureSizesAndDarkBackground) {
    EXPECT_EQ(Print_Picture_Size(4000, 6000, 800, 600), (std::array<int, 2>{4000, 3000}));
    EXPECT_EQ(Hardcopy_Picture_Size(1000, 1000, 800, 600), (std::array<int, 2>{1000, 750}));
    EXPECT_EQ(Hardcopy_Picture_Size(4.5, 100, 3, 1), (std::array<int, 2>{5, 2}));
    EXPECT_TRUE(Dark_Background(4013372));  // 0x3D3D3C
    EXPECT_FALSE(Dark_Background(4013373));
}

// Export names: the job code or "mapforge", and the extension forced on
// the chosen name at its last dot (of the file name, not of a directory).
TEST(Plot_Names, DefaultAndForcedExtensions) {
    The_Mapforge_State() = Mapforge_State{};
    for (const char* ext : {".ps", ".svg", ".asc"}) {
        EXPECT_EQ(Default_Export_Name(ext), std::string("mapforge") + ext);
    }
    The_Mapforge_State().Job_Code = "nacl   ";
    EXPECT_EQ(Default_Export_Name(".ps"), "nacl.ps");
    struct Case {
        const char* chosen;
        const char* ext;
        const char* expected;
    };
    for (const Case cs : {Case{"plot", ".svg", "plot.svg"}, Case{"a.b.c", ".svg", "a.b.svg"},
                          Case{"result.eps", ".ps", "result.ps"}, Case{"/d.x/plot", ".ps", "/d.x/plot.ps"},
                          Case{"/d/sec.txt  ", ".asc", "/d/sec.asc"}})
        EXPECT_EQ(Forced_Extension(cs.chosen, cs.ext), cs.expected) << cs.chosen;
    The_Mapforge_State() = Mapforge_State{};
}

// Line types of the stored style codes: "Solid" (1) and the start value 0
// draw solid, 2 dots, 3 dashes, 4 dot-dash (the layer's 1, 2, 3).
TEST(Plot_Styles, LineStyleOfTheStoredCodes) {
    const std::array<std::array<int, 2>, 7> table{
        {{0, gui::Gr_Solid_Line}, {1, gui::Gr_Solid_Line}, {2, gui::Gr_Dotted}, {3, gui::Gr_Dashed},
         {4, gui::Gr_Dot_Dash}, {5, gui::Gr_Solid_Line}, {-1, gui::Gr_Solid_Line}}};
    for (const auto& [code, type] : table) {
        EXPECT_EQ(Line_Style_Of(code), type) << code;
    }
}

// The PostScript export: the name chosen gets ".ps", the page has the
// picture's size and ghostscript renders the background the screen shows
// (a colour the plot mode itself draws) at every probe.
TEST_F(Plot_Mode, PostScriptExportRendersTheScreen) {
    const fs::path chosen = scratch.path() / "view.eps";
    start({"file " + chosen.string(), "file cancel"});
    The_Mapforge_Settings().Background_Colour = 40 + 256 * 120 + 65536 * 200;
    The_Mapforge_Settings().Foreground_Colour = White;
    The_Plot_Page_Sizes().export_width = 400;  // r = min(400/800, 1000/600) = 0.5
    The_Plot_Page_Sizes().export_height = 1000;
    Enter_Plot_Mode();
    Plot_Command(c::PostScript);
    const fs::path ps = scratch.path() / "view.ps";
    ASSERT_TRUE(fs::exists(ps));
    EXPECT_EQ(The_Section_View().PostScript_File, ps.string());
    Plot_Command(c::PostScript);  // cancelled: nothing else
    // The screen's picture stays at the window's size.
    const auto& screen = gui::Gr_Display_List(gui::Gr_Select_Pane, Plot_Pane());
    ASSERT_FALSE(screen.empty());
    Leave_Plot_Mode();
    if (gui::Find_On_Path("gs").empty()) GTEST_SKIP() << "ghostscript is not installed";
    const std::string ppm = (scratch.path() / "view.ppm").string();
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -sOutputFile='" + ppm + "' '" +
                                ps.string() + "' > /dev/null 2>&1";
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
    ASSERT_EQ(words[0], "P6");
    const int w = std::stoi(words[1]), h = std::stoi(words[2]);
    ASSERT_EQ(w, 400);  // 0.5 x 800
    ASSERT_EQ(h, 300);
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3);
    in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
    // The corners lie outside the plot area (0.16 to 0.84 of the height),
    // where only the background is drawn.
    for (const auto& [x, y] : {std::array<int, 2>{3, 3}, {396, 3}, {3, 296}, {396, 296}}) {
        const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
        EXPECT_EQ((std::array<int, 3>{px[i], px[i + 1], px[i + 2]}), (std::array<int, 3>{40, 120, 200})) << x << "," << y;
    }
}

// The headless backend makes no SVG and prints nothing: the export and
// the print job are tried, recorded, and their failure shown in a box;
// no file is left.
TEST_F(Plot_Mode, SvgAndPrintFailuresAreReported) {
    const fs::path chosen = scratch.path() / "plot";
    start({"file " + chosen.string(), "file " + (scratch.path() / "no_such_dir" / "x.ps").string()});
    Enter_Plot_Mode();
    const std::size_t from = mark();
    Plot_Command(c::Metafile);
    EXPECT_EQ(The_Section_View().Metafile_File, (scratch.path() / "plot.svg").string());
    EXPECT_FALSE(fs::exists(scratch.path() / "plot.svg"));
    EXPECT_EQ(count_since(from, "\"format\":\"svg\",\"path\":"), 1u);
    Plot_Command(c::Print);
    // The printer's picture: s = 595 (A4 width), r = min(595/800, 595/600): 595 x 446.
    EXPECT_EQ(count_since(from, ",\"width\":595,\"height\":446}"), 1u);
    EXPECT_EQ(count_since(from, "\"format\":\"printer\",\"path\":\"\",\"written\":false"), 1u);
    // A PostScript file that cannot be written is reported too.
    Plot_Command(c::PostScript);
    EXPECT_EQ(count_since(from, "\"title\":\"Error Message\""), 3u);
    EXPECT_EQ(count_since(from, "\"format\":\"ps\""), 1u);
    EXPECT_FALSE(fs::exists(scratch.path() / "no_such_dir"));
    Leave_Plot_Mode();
}

// The section text: the chosen name with ".asc" becomes the ASCII map
// file and the section is written there; Cancel writes nothing.
TEST_F(Plot_Mode, SectionTextExport) {
    start({"file cancel", "file " + (scratch.path() / "sec.txt").string()});
    Enter_Plot_Mode();
    Plot_Command(c::Ascii);
    EXPECT_TRUE(fs::is_empty(scratch.path()));
    Plot_Command(c::Ascii);
    EXPECT_EQ(The_Mapforge_State().Ascii_Map_File, (scratch.path() / "sec.asc").string());
    EXPECT_TRUE(fs::exists(scratch.path() / "sec.asc"));
    EXPECT_FALSE(The_Mapforge_State().Error_Flag);
    Leave_Plot_Mode();
}


// A press whose release came while releases were off (the pointer off in
// Contour 2D) does not make bare moves turn the 3-D or iso view later; the
// pointer, left on across the Isosurface kind, reads again back in 2-D.
TEST_F(Plot_Mode, StalePressTurnsNothingAndThePointerSurvivesTheIsoKind) {
    start({"press 102 1 0.5 0.5", "release 102 1 0.5 0.5", "tool 40075", "move 102 0.6 0.5", "move 102 0.7 0.5",
           "tool 40033"});
    Plot_Map_Window();
    EXPECT_EQ(The_Section_View().Mouse_Button, 0);
    EXPECT_FLOAT_EQ(The_Section_View().View_Azimuth, -90.0f);
    start({"press 102 1 0.5 0.5", "release 102 1 0.5 0.5", "tool 40076", "move 102 0.6 0.5", "tool 40033"});
    Plot_Map_Window();
    EXPECT_FLOAT_EQ(The_Section_View().Iso_Rotation(0, 0), 1.0f);

    start({});
    Enter_Plot_Mode();
    Plot_Command(40030);
    Plot_Command(40076);
    Plot_Command(40072);
    EXPECT_TRUE(The_Section_View().Pointer_Active);
    EXPECT_TRUE(gui::Menu_Item_Checked(40030));
    EXPECT_TRUE(gui::Message_Enabled(gui::Message_Kind::Mouse_Move));
}
}  // namespace
}  // namespace kestrel::mapforge
