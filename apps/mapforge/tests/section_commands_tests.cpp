// SPDX-License-Identifier: GPL-3.0-or-later
// The section commands worked through their dialogs by headless scripts:
// the layer sums (the table of ranges and the two refusals), the levels
// (count and range in density or sigma units, Cancel, the levels drawn
// against numpy's linspace), the level colours and line types, the reset
// of the graphics parameters, the plane of three points, the map limits,
// and the pointer: its text over a section and the 3-D drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "contour.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "map_data.hpp"
#include "plot.hpp"
#include "section_geometry.hpp"
#include "section_view.hpp"
#include "settings.hpp"
#include "state.hpp"

namespace kestrel::mapforge {
namespace {

namespace c = plot_cmd;

class Section_Commands : public ::testing::Test {
protected:
    void TearDown() override { gui::Gui_End(); }

    // A fresh headless layer answering with the script, the root window
    // with a status bar and its canvas, a 4 x 5 x 6 map of a cubic cell of
    // 1 angstrom (density i + 2j - k: -5 .. 11 over the cell) and the start
    // values of the records.
    void start(const std::vector<std::string>& script) {
        gui::Gui_End();
        std::string text;
        for (const std::string& l : script) text += l + "\n";
        gui::Gui_Start_Headless(text);
        The_Mapforge_State() = Mapforge_State{};
        The_Map_Data() = Map_Data{};
        The_Section_View() = Section_View{};
        The_Mapforge_Settings() = Mapforge_Settings{};
        Register_Plot_Resources();
        gui::WindowOpen("Mapforge Program", 800, 600);
        gui::WindowStatusBarParts(3, {5000, 3000, -1});
        Plot_Pane();
        gui::Load_Tool_Bar(Plot_Tool_Bar_1, 1);
        gui::Load_Tool_Bar(Plot_Tool_Bar_2, 2);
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
        m.Density_Sigma = 0.5f;
        mark = gui::Headless_Record().size();
    }
    std::vector<std::string> since_mark(const std::string& text) const {
        std::vector<std::string> out;
        const auto& r = gui::Headless_Record();
        for (std::size_t i = mark; i < r.size(); ++i)
            if (r[i].find(text) != std::string::npos) out.push_back(r[i]);
        return out;
    }
    std::size_t mark = 0;
};

// The sums of layer ranges, as the dialog's From and To give them.
TEST_F(Section_Commands, AddLayersRangeTable) {
    struct Case {
        const char *from, *to;
        std::array<float, 4> ranges;
        int count;
        std::array<float, 2> shown;
        const char* error;
    };
    const std::vector<Case> cases{
        {"0.8", "1.2", {0.8f, 1.0f, 0.0f, 0.2f}, 2, {0.8f, 1.2f}, nullptr},
        {"-0.2", "0.3", {0.0f, 0.3f, 0.8f, 1.0f}, 2, {-0.2f, 0.3f}, nullptr},
        {"-0.4", "-0.1", {0.6f, 0.9f, 0.0f, 0.0f}, 1, {0.6f, 0.9f}, nullptr},
        {"1.2", "1.5", {0.2f, 0.5f, 0.0f, 0.0f}, 1, {0.2f, 0.5f}, nullptr},
        {"0.7", "0.2", {0.2f, 0.7f, 0.0f, 0.0f}, 1, {0.2f, 0.7f}, nullptr},
        {"-0.5", "1.6", {0, 0, 0, 0}, 1, {-0.5f, 1.6f}, "Interval exceedes 2 units"},
        {"-0.5", "1.2", {0, 0, 0, 0}, 1, {-0.5f, 1.2f}, "Upper conditions exceedes the unit"},
    };
    for (const Case& cs : cases) {
        start({std::string("set 1115 ") + cs.from, std::string("set 1173 ") + cs.to, "radio 1099", "button 1"});
        Add_Layers_Command();
        const Section_View& v = The_Section_View();
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(v.Layer_Ranges[i], cs.ranges[i], 1e-6) << cs.from << " " << i;
        }
        EXPECT_EQ(v.Layer_Range_Count, cs.count) << cs.from;
        EXPECT_NEAR(v.Added_Range[0], cs.shown[0], 1e-6) << cs.from;
        EXPECT_NEAR(v.Added_Range[1], cs.shown[1], 1e-6) << cs.from;
        EXPECT_TRUE(v.Sum_Positive);
        EXPECT_FALSE(v.Sum_All);
        const auto errors = since_mark("\"title\":\"Error Message\"");
        const auto drawn = since_mark("\"kind\":\"bitmap\"");
        if (cs.error == nullptr) {
            EXPECT_TRUE(v.Added_Layers) << cs.from;
            EXPECT_TRUE(errors.empty());
            EXPECT_FALSE(drawn.empty());
        } else {
            // Refused: the message, no sum left switched on, no drawing.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(cs.error), std::string::npos) << errors[0];
            EXPECT_FALSE(v.Added_Layers);
            EXPECT_TRUE(drawn.empty());
        }
    }
}

// The dialog opens with 0.0000 and 1.0000 whatever came last; Cancel
// leaves no sum and draws nothing.
TEST_F(Section_Commands, AddLayersOpensAtTheWholeCellAndCancels) {
    start({"set 1115 0.3", "set 1173 0.6", "button 1", "button 2"});
    Add_Layers_Command();
    ASSERT_TRUE(The_Section_View().Added_Layers);
    mark = gui::Headless_Record().size();
    Add_Layers_Command();
    EXPECT_EQ(since_mark("\"field\":1115,\"value\":0,\"text\":\"0.0000\"").size(), 1u);
    EXPECT_EQ(since_mark("\"field\":1173,\"value\":1,\"text\":\"1.0000\"").size(), 1u);
    EXPECT_FALSE(The_Section_View().Added_Layers);
    EXPECT_EQ(The_Section_View().Layer_Range_Count, 1);
    EXPECT_TRUE(since_mark("\"kind\":\"bitmap\"").empty());
}

// Levels entered in sigma units are stored as densities (1.0 to 3.0 sigma
// with sigma 0.5: 0.5 to 1.5), and the levels drawn are those of numpy:
// np.linspace(0.5, 1.5, 7)[1:-1] = 0.66667 0.83333 1.0 1.16667 1.33333.
TEST_F(Section_Commands, LevelsInSigmaUnits) {
    // The switch of the radio button puts the stored count back: the new
    // count is typed after it.
    start({"radio 1180", "field 1180 114", "set 1088 5", "set 1089 1.0", "set 1090 3.0", "button 1"});
    Levels_Command();
    const Section_View& v = The_Section_View();
    EXPECT_EQ(v.Level_Count, 5);
    EXPECT_TRUE(v.Levels_In_Sigma);
    EXPECT_TRUE(v.Levels_Fixed);
    EXPECT_FLOAT_EQ(v.Sigma_Level_Range[0], 0.5f);
    EXPECT_FLOAT_EQ(v.Sigma_Level_Range[1], 1.5f);
    // The levels the drawing took (the command redraws the section).
    const std::vector<float> levels = The_Contour_Work().Level_Values;
    const std::array<double, 5> numpy{0.66666667, 0.83333333, 1.0, 1.16666667, 1.33333333};
    ASSERT_EQ(levels.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_NEAR(levels[k], numpy[k], 1e-6);
    }
    // The box holds -5 .. 11 (i + 2j - k over i < 4, j < 5, k < 6, the
    // repeated planes adding nothing new): shown at first in density
    // units, then divided by sigma 0.5 after the switch.
    EXPECT_EQ(since_mark("\"field\":1089,\"value\":-5,").size(), 1u);
    EXPECT_EQ(since_mark("\"field\":1090,\"value\":11,").size(), 1u);
    EXPECT_EQ(since_mark("\"field\":1089,\"value\":-10,").size(), 1u);
    EXPECT_EQ(since_mark("\"field\":1090,\"value\":22,").size(), 1u);
    // The increment shown: |max - min| / count = 16 / 20, then 32 / 20.
    EXPECT_EQ(since_mark("\"field\":1183,\"value\":0.8,").size(), 1u);
    EXPECT_EQ(since_mark("\"field\":1183,\"value\":1.6,").size(), 1u);
    EXPECT_FALSE(since_mark("\"kind\":\"bitmap\"").empty());
}

// Density levels, the unfixed range of the map, and Cancel: it restores
// the count and the switches, the ranges being those of the box.
TEST_F(Section_Commands, LevelsInDensityUnitsAndCancel) {
    start({"set 1088 20", "set 1089 -2", "set 1090 3", "button 1", "set 1088 3", "set 1089 7", "button 2"});
    Levels_Command();
    Section_View& v = The_Section_View();
    EXPECT_FALSE(v.Levels_In_Sigma);
    EXPECT_TRUE(v.Levels_Fixed);
    // np.linspace(-2, 3, 22)[1:-1]: steps of 5/21, as the drawing took them.
    const std::vector<float> levels = The_Contour_Work().Level_Values;
    ASSERT_EQ(levels.size(), 20u);
    EXPECT_NEAR(levels.front(), -1.7619047619047619, 1e-6);
    EXPECT_NEAR(levels[9], 0.38095238095238093, 1e-6);
    EXPECT_NEAR(levels.back(), 2.761904761904762, 1e-6);
    Levels_Command();  // cancelled
    EXPECT_EQ(v.Level_Count, 20);
    EXPECT_EQ(v.Density_Level_Range, (std::array<float, 2>{-2.0f, 3.0f}));
    EXPECT_TRUE(v.Levels_Fixed);
    // A single level lies half-way; without fixed levels the range is
    // that of the density.
    EXPECT_EQ(Contour_Levels(1.0f, 3.0f, 1), (std::vector<float>{2.0f}));
    // -5 + 16/21 for the first of 20 levels over the box's -5 .. 11.
    v.Levels_Fixed = false;
    Draw_Contour_Map();
    ASSERT_EQ(The_Contour_Work().Level_Values.size(), 20u);
    EXPECT_NEAR(The_Contour_Work().Level_Values.front(), -5.0 + 16.0 / 21.0, 1e-5);
}

// The style button is there for Contour 2D only.
TEST_F(Section_Commands, StyleButtonOnlyForLineContours) {
    start({"button 2"});
    The_Section_View().Plot_Kind = Plot_Fill_Contour_2D;
    Levels_Command();
    EXPECT_EQ(since_mark("\"field\":1244,\"state\":\"disabled\"").size(), 1u);
}

// The user's colours: with "Use Set User" a swatch opens the picker for
// its level; OK stores the set and the colour, marks them defined and the
// settings changed, and the palette gives the level that colour. A swatch
// pressed with set #1 chosen opens nothing.
TEST_F(Section_Commands, LevelColoursOfTheUser) {
    start({"button 1243", "button 1223", "radio 1242", "button 1222", "colour 255 0 0", "button 1", "button 1"});
    Levels_Command();
    const Mapforge_Settings& s = The_Mapforge_Settings();
    EXPECT_EQ(s.Level_Colour_Set, 3);
    EXPECT_EQ(s.User_Colours[0].red, 255);
    EXPECT_EQ(s.User_Colours[0].green, 0);
    EXPECT_EQ(since_mark("\"call\":\"WSelectColour\"").size(), 1u);
    EXPECT_TRUE(The_Section_View().User_Colours_Defined);
    EXPECT_TRUE(The_Mapforge_State().Settings_Changed);
    EXPECT_EQ(Palette_Colour(197), 255);
    EXPECT_EQ(Palette_Rgb(198), (gui::Colour{0, 0, 0}));
    // Opened again the swatches show the user's colours.
    start({"button 1243", "button 2", "button 2"});
    The_Section_View().User_Colours_Defined = true;
    The_Mapforge_Settings().User_Colours[0] = Rgb{255, 0, 0};
    Levels_Command();
    EXPECT_EQ(since_mark("\"field\":1222,\"colour\":[255,0,0]").size(), 1u);
}

// The line types: OK keeps the dialog open for the next level, Finish
// closes it; a type or width that differs replaces the stored one.
TEST_F(Section_Commands, LevelTypesReplaceStoredStyles) {
    start({"button 1244", "set 1246 3", "set 1245 2", "radio 1249", "button 1", "set 1246 5", "set 1245 1",
           "radio 1247", "button 1254", "button 2"});
    Levels_Command();
    const Mapforge_Settings& s = The_Mapforge_Settings();
    EXPECT_EQ(s.Level_Styles[2].line_style, 3);
    EXPECT_EQ(s.Level_Styles[2].line_width, 2);
    EXPECT_EQ(s.Level_Styles[4].line_style, 1);  // "Solid"
    EXPECT_EQ(s.Level_Styles[4].line_width, 1);
    EXPECT_EQ(s.Level_Styles[0].line_style, 0);
    EXPECT_TRUE(The_Mapforge_State().Settings_Changed);
    // Drawn: "Solid" solid, "Dashes" dashed.
    EXPECT_EQ(Line_Style_Of(s.Level_Styles[4].line_style), gui::Gr_Solid_Line);
    EXPECT_EQ(Line_Style_Of(s.Level_Styles[2].line_style), gui::Gr_Dashed);
}

// The map limits: x 0 to 0.5 gives the step 0.5 / 4 and a resampled box;
// the reset of the graphics parameters brings back the whole cell with the
// steps 1/n, the start angles and the switches off.
TEST_F(Section_Commands, LimitsAndReset) {
    start({"set 1074 0.5", "button 1"});
    Section_View& v = The_Section_View();
    v.Layer = {2, 3, 4};
    v.Added_Layers = true;
    Map_Limits_Command();
    Map_Data& m = The_Map_Data();
    EXPECT_EQ(m.Box_Limits, (std::array<float, 6>{0, 0.5f, 0, 1, 0, 1}));
    EXPECT_FLOAT_EQ(m.Box_Step[0], 0.125f);
    EXPECT_FLOAT_EQ(m.Box_Step[1], 0.2f);
    EXPECT_EQ(v.Layer, (std::array<int, 3>{1, 1, 1}));
    EXPECT_FALSE(v.Added_Layers);
    // x from 0 to 0.5 over 4 steps: density i + 2j - k at x = 0.5 is i = 2.
    EXPECT_FLOAT_EQ(m.Box_Density[m.box_index(4, 0, 0)], 2.0f);
    EXPECT_EQ(since_mark("\"field\":1074,\"value\":1,\"text\":\"1.000\"").size(), 1u);

    v.Show_Atoms = v.Show_Legend = v.Plane_Mode = v.Levels_Fixed = true;
    v.Sum_Negative = true;
    v.Sum_All = false;
    v.View_Azimuth = 10.0f;
    v.View_Elevation = 40.0f;
    v.Layer = {3, 3, 3};
    gui::WMenuSetState(c::Contour_3D, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Disabled);
    Reset_Graphics_Command();
    EXPECT_EQ(m.Box_Limits, (std::array<float, 6>{0, 1, 0, 1, 0, 1}));
    EXPECT_FLOAT_EQ(m.Box_Step[0], 0.25f);
    EXPECT_FLOAT_EQ(m.Box_Step[2], 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(m.Box_Density[m.box_index(4, 0, 0)], 0.0f);  // x = 1 is x = 0 again
    EXPECT_FALSE(v.Show_Atoms || v.Show_Legend || v.Plane_Mode || v.Levels_Fixed || v.Sum_Negative);
    EXPECT_TRUE(v.Sum_All);
    EXPECT_EQ(v.Layer, (std::array<int, 3>{1, 1, 1}));
    EXPECT_FLOAT_EQ(v.View_Azimuth, -90.0f);
    EXPECT_FLOAT_EQ(v.View_Elevation, 22.5f);
    EXPECT_TRUE(gui::Menu_Item_Enabled(c::Contour_3D));
    EXPECT_FALSE(gui::Message_Enabled(gui::Message_Kind::Mouse_Move));
}

// A minimum typed above its maximum is the lower end: y from 0.8 down to
// 0.2 is the box 0.2 .. 0.8 (drawn upwards, never mirrored).
TEST_F(Section_Commands, LimitsTypedBackwards) {
    start({"set 1072 0.8", "set 1075 0.2", "button 1"});
    Map_Limits_Command();
    const Map_Data& m = The_Map_Data();
    EXPECT_FLOAT_EQ(m.Box_Limits[2], 0.2f);
    EXPECT_FLOAT_EQ(m.Box_Limits[3], 0.8f);
    EXPECT_GT(m.Box_Step[1], 0.0f);
}

// The plane of three points (a cubic cell of 1 angstrom: Cartesian equals
// fractional). Points in one z plane need no plane, points on a line make
// none; both leave the plane mode off and draw nothing.
TEST_F(Section_Commands, PlaneRefusals) {
    struct Case {
        const char *p1, *p2, *p3, *text;
    };
    for (const Case cs : {Case{"0 0 0.5", "1 0 0.5", "0 1 0.5", "For these points you don't need define a plane"},
                          Case{"0 0 0", "1 1 1", "2 2 2", "The points aren't defining a plane"}}) {
        start({std::string("set 1095 ") + cs.p1, std::string("set 1096 ") + cs.p2, std::string("set 1097 ") + cs.p3,
               "button 1"});
        Define_Plane_Command();
        const auto boxes = since_mark("\"title\":\"Information Message\"");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(std::string("\"text\":\"") + cs.text + "\""), std::string::npos) << boxes[0];
        EXPECT_FALSE(The_Section_View().Plane_Mode);
        EXPECT_TRUE(since_mark("\"kind\":\"bitmap\"").empty());
    }
}

// A plane through (1,0,0), (0,1,0), (0,0,1): n = (-1,1,0) x (-1,0,1) =
// (1,1,1), turn = atan2(1, 1) = 45 degrees, tilt = acos(1/sqrt 3) =
// 54.7356 degrees. The box spans the radius around the midpoints of the
// points in the plane's frame and the offset is the third point's depth.
// A text without exactly three numbers is refused, the dialog shown again.
TEST_F(Section_Commands, PlaneThroughThreePoints) {
    start({"set 1095 1 0 0", "set 1096 0 1 0", "set 1097 0 0 1", "set 1059 2.0", "button 1", "set 1095 1 2",
           "set 1096 0 1 0 4", "button 1", "button 2", "button 2"});
    The_Section_View().Plane_Point_Texts = {"0.5 0.5 0.5  ", "", ""};
    Define_Plane_Command();
    const Section_View& v = The_Section_View();
    EXPECT_EQ(since_mark("\"field\":1095,\"text\":\"0.5 0.5 0.5\"").size(), 1u);
    EXPECT_EQ(since_mark("\"field\":1059,\"value\":5,\"text\":\"5.00\"").size(), 1u);
    EXPECT_FLOAT_EQ(v.Plane_Normal[0], 1.0f);
    EXPECT_FLOAT_EQ(v.Plane_Normal[1], 1.0f);
    EXPECT_FLOAT_EQ(v.Plane_Normal[2], 1.0f);
    EXPECT_NEAR(v.Plane_Turn, 45.0, 1e-4);
    EXPECT_NEAR(v.Plane_Tilt, 54.735610317, 1e-4);
    EXPECT_TRUE(v.Plane_Mode);
    // The frame of the plane as the geometry gives it.
    std::array<core::Vec3<float>, 3> q{Rotate_To_Plane(Transform_Map_Vector({1, 0, 0})),
                                       Rotate_To_Plane(Transform_Map_Vector({0, 1, 0})),
                                       Rotate_To_Plane(Transform_Map_Vector({0, 0, 1}))};
    const float uc = 0.5f * (std::min({q[0][0], q[1][0], q[2][0]}) + std::max({q[0][0], q[1][0], q[2][0]}));
    EXPECT_NEAR(v.Plane_U_Range[0], uc - 2.0f, 1e-5);
    EXPECT_NEAR(v.Plane_U_Range[1], uc + 2.0f, 1e-5);
    EXPECT_FLOAT_EQ(v.Plane_Offset, q[2][2]);
    // Each coordinate in F12.4 with its trailing blanks cut (its leading
    // ones stay: "      0.0000"), joined by three blanks, left-adjusted.
    EXPECT_EQ(v.Plane_Point_Texts[0], "1.0000         0.0000         0.0000");
    EXPECT_EQ(v.Plane_Point_Texts[2], "0.0000         0.0000         1.0000");
    const std::size_t drawn = since_mark("\"kind\":\"bitmap\"").size();
    EXPECT_GE(drawn, 1u);
    // "1 2" and "0 1 0 4" hold two and four numbers: both named in one box,
    // the dialog shown again and then cancelled: no plane (the origin taken
    // for both would have defined none, or another).
    Define_Plane_Command();
    EXPECT_EQ(v.Plane_Point_Texts[0], "1.0000         0.0000         0.0000");  // unchanged: no plane
    const auto refused = since_mark("\"title\":\"Error Message\"");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("Point 1 \\\"1 2\\\" is not three numbers x y z\\nPoint 2 \\\"0 1 0 4\\\" is not three "
                              "numbers x y z"),
              std::string::npos)
        << refused[0];
    EXPECT_TRUE(since_mark("\"text\":\"The points aren't defining a plane\"").empty());
    // The plane shown stays: its tilt and turn (acos(1/sqrt 3) = 54.7356
    // and 45 degrees) are kept, refused or cancelled.
    EXPECT_NEAR(v.Plane_Tilt, 54.7356f, 1e-3);
    EXPECT_NEAR(v.Plane_Turn, 45.0f, 1e-3);
    Define_Plane_Command();  // cancelled: nothing more
    EXPECT_EQ(since_mark("\"kind\":\"bitmap\"").size(), drawn);
    EXPECT_NEAR(v.Plane_Tilt, 54.7356f, 1e-3);
}

// The pointer over a plain section of axis 1 (x/a across, y/b up, layer 3
// of z, the layer's z = 2 / 6): the window of 800 x 600 gives the plot
// area from 0.5 - 408/1600 to 0.5 + 408/1600 across and 0.16 to 0.84 up
// (s = min(0.75 * 800 / 1, 0.68 * 600 / 1) = 408 pixels per unit), so the
// graphics point (0.245 + 0.25 * 0.51, 0.16 + 0.5 * 0.68) is x = 0.25,
// y = 0.5. Outside the section the status text is left to the section's
// own status line.
TEST_F(Section_Commands, PointerTextOverThePlainSection) {
    EXPECT_EQ(Pointer_Text(0.25f, 0.5f, 1.0f / 3.0f, -1.5f),
              "X:  0.250   Y:  0.500   Z:  0.333   Density:   -1.500");
    start({});
    Section_View& v = The_Section_View();
    v.Grid_Min = {0, 0, 0};
    v.Grid_Max = {1, 1, 1};
    v.Grid_Step = {0.25f, 0.2f, 1.0f / 6.0f};
    v.Layer = {1, 1, 3};
    // The displayed section: 5 x 6 points of the plain grid.
    v.Section_Columns = 5;
    v.Section_Rows = 6;
    v.Section_Values.resize(30);
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 5; ++i) v.Section_Values[static_cast<std::size_t>(i + 5 * j)] = float(i + 10 * j);
    std::array<double, 4> area{}, units{};
    Section_Plot_Frame(800, 600, area, units);
    EXPECT_NEAR(area[0], 0.245, 1e-12);
    EXPECT_NEAR(area[2], 0.755, 1e-12);
    EXPECT_NEAR(area[1], 0.16, 1e-12);
    EXPECT_NEAR(area[3], 0.84, 1e-12);
    gui::Message m;
    m.kind = gui::Message_Kind::Mouse_Move;
    m.x = 0.245 + 0.25 * 0.51;
    m.y = 0.5;
    Set_Plot_Message(m);
    gui::WindowOutStatusBar(1, "before");
    Pointer_Move_Handler();
    const std::string density = core::fmt_fixed(Section_Value_At(0.25f, 0.5f), 9, 3);
    EXPECT_EQ(gui::Status_Bar_Text(1), "X:  0.250   Y:  0.500   Z:  0.333   Density:" + density);
    m.x = 0.1;  // left of the plot area
    Set_Plot_Message(m);
    gui::WindowOutStatusBar(1, "before");
    Pointer_Move_Handler();
    EXPECT_EQ(gui::Status_Bar_Text(1).rfind("X:", 0), std::string::npos);
}

// The read-out names the point in x, y, z whatever the section axis: axis
// 2 shows y across and z up with layers along x, axis 3 z across and x up
// with layers along y. Layer 2 of x is x = 0.25, layer 3 of y is y = 0.4.
// In plane mode the point is the plane's (p, q, offset) taken back to
// fractional coordinates.
TEST_F(Section_Commands, PointerTextOfEachAxisAndThePlane) {
    start({});
    Section_View& v = The_Section_View();
    v.Grid_Min = {0, 0, 0};
    v.Grid_Max = {1, 1, 1};
    v.Layer = {2, 3, 3};
    v.Section_Columns = 5;
    v.Section_Rows = 5;
    v.Section_Values.assign(25, 1.0f);
    gui::Message m;
    m.kind = gui::Message_Kind::Mouse_Move;
    m.x = 0.245 + 0.25 * 0.51;  // u = 0.25
    m.y = 0.5;                  // v = 0.5
    Set_Plot_Message(m);
    struct Case {
        int axis;
        const char* point;
    };
    for (const Case cs : {Case{2, "X:  0.250   Y:  0.250   Z:  0.500"}, Case{3, "X:  0.500   Y:  0.400   Z:  0.250"}}) {
        v.Section_Axis = cs.axis;
        Pointer_Move_Handler();
        EXPECT_EQ(gui::Status_Bar_Text(1).substr(0, 33), cs.point) << cs.axis;
    }
    // A plane box of 4 x 2 angstroms: s = min(0.75 * 800 / 4, 0.68 * 600 / 2)
    // = min(150, 204) = 150 pixels per angstrom, the area 0.5 -+ 4 * 150 /
    // 1600 across and 0.5 -+ 2 * 150 / 1200 up.
    v.Plane_Mode = true;
    v.Plane_U_Range = {-2.0f, 2.0f};
    v.Plane_V_Range = {1.0f, 3.0f};
    v.Plane_Offset = 0.75f;
    std::array<double, 4> area{}, units{};
    Section_Plot_Frame(800, 600, area, units);
    EXPECT_NEAR(area[0], 0.125, 1e-12);
    EXPECT_NEAR(area[2], 0.875, 1e-12);
    EXPECT_NEAR(area[1], 0.25, 1e-12);
    EXPECT_NEAR(area[3], 0.75, 1e-12);
    EXPECT_EQ(units, (std::array<double, 4>{-2.0, 1.0, 2.0, 3.0}));
    m.x = 0.5;   // p = 0
    m.y = 0.625; // q = 2.5
    Set_Plot_Message(m);
    Pointer_Move_Handler();
    const core::Vec3<float> f = Inverse_Map_Vector(Rotate_From_Plane({0.0f, 2.5f, 0.75f}));
    EXPECT_EQ(gui::Status_Bar_Text(1),
              Pointer_Text(f[0], f[1], f[2], Section_Value_At(0.0f, 2.5f)));
    // The legend narrows the width to 0.68 and centres the plot at 0.45:
    // s = min(544 / 4, 204) = 136, the area 0.45 -+ 4 * 136 / 1600.
    v.Show_Legend = true;
    Section_Plot_Frame(800, 600, area, units);
    EXPECT_NEAR(area[0], 0.11, 1e-12);
    EXPECT_NEAR(area[2], 0.79, 1e-12);
}

// Contour 3D: a drag with button 1 turns the azimuth by one degree per
// message whatever the distance and moves the elevation by 0.75 within
// 0..45; without the button only the position follows.
TEST_F(Section_Commands, DragTurnsTheContour3DView) {
    start({});
    Section_View& v = The_Section_View();
    v.Plot_Kind = Plot_Contour_3D;
    v.Mouse_Button = 1;
    v.Mouse_Position = {0.5f, 0.5f};
    auto move = [](double x, double y) {
        gui::Message m;
        m.kind = gui::Message_Kind::Mouse_Move;
        m.x = x;
        m.y = y;
        Set_Plot_Message(m);
        Pointer_Move_Handler();
    };
    move(0.9, 0.5);  // dx > 0, dy = 0
    EXPECT_FLOAT_EQ(v.View_Azimuth, -89.0f);
    EXPECT_FLOAT_EQ(v.View_Elevation, 21.75f);
    move(0.9, 0.6);  // dx = 0, dy > 0
    EXPECT_FLOAT_EQ(v.View_Azimuth, -90.0f);
    EXPECT_FLOAT_EQ(v.View_Elevation, 22.5f);
    for (int i = 0; i < 40; ++i) move(0.9, 0.6 + 0.01 * (i + 1));
    EXPECT_FLOAT_EQ(v.View_Elevation, 45.0f);
    for (int i = 0; i < 280; ++i) move(0.9 - 0.001 * (i + 1), 0.2);
    EXPECT_FLOAT_EQ(v.View_Elevation, 0.0f);
    // -90 - 40 - 280 = -410: the remainder keeps the sign, -50.
    EXPECT_FLOAT_EQ(v.View_Azimuth, -50.0f);
    v.Mouse_Button = 0;
    move(0.1, 0.1);
    EXPECT_FLOAT_EQ(v.View_Azimuth, -50.0f);
    EXPECT_FLOAT_EQ(v.Mouse_Position[0], 0.1f);
}

}  // namespace
}  // namespace kestrel::mapforge
