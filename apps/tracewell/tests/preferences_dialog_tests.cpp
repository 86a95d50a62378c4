// SPDX-License-Identifier: GPL-3.0-or-later
// The Preferences dialog's tables and rules in-process, with the headless
// layer: Palette A against the table of colours typed column by column,
// Set_Custom_Palette's reach, the 108 controls of the style grid (unique,
// and each of its kind on page 116), the page opened for every plot mode,
// the contour page's granularity and level count brought into range when
// the dialog opens, the "All" lists of page 116, and the Profile PRF page's
// consistency stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/preferences_dialog.hpp"

namespace kestrel::tracewell {
namespace {

using gui::Field_Kind;

// Palette A by granularity, as its table gives each column (red, green, blue).
const std::vector<std::vector<Rgb_Triple>> Palette_Columns = {
    {{255, 255, 0}, {0, 255, 0}, {0, 0, 255}, {255, 0, 0}},
    {{255, 255, 192}, {255, 255, 0}, {192, 255, 0}, {0, 255, 0}, {0, 128, 128}, {0, 0, 255}, {128, 0, 128}, {255, 0, 0}},
    {{255, 255, 255}, {255, 255, 162}, {255, 255, 0}, {212, 255, 0}, {150, 255, 0}, {0, 255, 0}, {0, 192, 64},
     {0, 128, 128}, {0, 0, 255}, {64, 0, 192}, {128, 0, 128}, {255, 0, 0}},
    {{255, 255, 255}, {255, 255, 162}, {255, 255, 0}, {212, 255, 0}, {150, 255, 0}, {0, 255, 0}, {0, 192, 64},
     {0, 128, 128}, {200, 193, 255}, {0, 169, 255}, {0, 0, 255}, {100, 0, 115}, {170, 0, 153}, {255, 0, 137},
     {100, 0, 115}, {255, 0, 0}},
};

TEST(Preferences_Dialog_Tables, PaletteAHoldsTheTablesOfEachGranularity) {
    std::vector<Rgb_Triple> expected;
    for (const auto& column : Palette_Columns) expected.insert(expected.end(), column.begin(), column.end());
    // The 20-colour table repeats the 16-colour one, then colours 13 to 16 again.
    expected.insert(expected.end(), Palette_Columns[3].begin(), Palette_Columns[3].end());
    expected.insert(expected.end(), Palette_Columns[3].begin() + 12, Palette_Columns[3].end());
    ASSERT_EQ(expected.size(), 60u);
    for (std::size_t i = 0; i < 60; ++i)
        EXPECT_EQ(Palette_A[i], expected[i]) << "entry " << i;
}

TEST(Preferences_Dialog_Tables, SetCustomPaletteChangesTheLeadingColoursOnly) {
    for (int g : {4, 8, 12, 16, 20}) {
        Working_Copy().Contour_Palette.fill(7);
        Set_Custom_Palette(g);
        const auto& column = g == 20 ? std::vector<Rgb_Triple>{} : Palette_Columns[static_cast<std::size_t>(g / 4 - 1)];
        for (int k = 0; k < 20; ++k) {
            const std::int32_t c = Working_Copy().Contour_Palette[static_cast<std::size_t>(k)];
            if (k >= g) {
                EXPECT_EQ(c, 7) << g << " " << k;
            } else if (g < 20) {
                const Rgb_Triple& t = column[static_cast<std::size_t>(k)];
                EXPECT_EQ(c, t.Red + 256 * t.Green + 65536 * t.Blue) << g << " " << k;
            }
        }
    }
    // Colour 20 of the 20-colour table: RGB(255,0,0) = 255.
    EXPECT_EQ(Working_Copy().Contour_Palette[19], 255);
    for (int g : {0, 2, 10, 24, 30}) {
        Working_Copy().Contour_Palette.fill(7);
        Set_Custom_Palette(g);
        EXPECT_TRUE(std::all_of(Working_Copy().Contour_Palette.begin(), Working_Copy().Contour_Palette.end(),
                                [](std::int32_t c) { return c == 7; }))
            << g;
    }
}

// The 108 ids of the style grid are unique, and page 116 holds each once,
// of the kind of its column; the "All" row's controls are other ids.
TEST(Preferences_Dialog_Tables, StyleGridIdsAreUniqueAndOfTheirKinds) {
    std::set<int> ids;
    for (const Style_Row_Ids& r : Style_Grid_Ids)
        for (int id : {r.Line_Colour_Button, r.Line_Swatch, r.Style_List, r.Width_List, r.Marker_Colour_Button,
                       r.Marker_Swatch, r.Marker_List, r.Size_Spin, r.Match_Box})
            ids.insert(id);
    EXPECT_EQ(ids.size(), 108u);
    for (int id : {All_Line_Colour, All_Style_List, All_Width_List, All_Marker_Colour, All_Marker_List})
        EXPECT_EQ(ids.count(id), 0u) << id;
    // Row 1 and row 12 as the page's table gives them.
    const Style_Row_Ids& r1 = Style_Grid_Ids[0];
    EXPECT_EQ(std::vector<int>({r1.Line_Colour_Button, r1.Line_Swatch, r1.Style_List, r1.Width_List,
                                r1.Marker_Colour_Button, r1.Marker_Swatch, r1.Marker_List, r1.Size_Spin, r1.Match_Box}),
              std::vector<int>({1187, 1107, 1108, 1109, 1199, 1110, 1213, 1082, 1114}));
    const Style_Row_Ids& r12 = Style_Grid_Ids[11];
    EXPECT_EQ(std::vector<int>({r12.Line_Colour_Button, r12.Line_Swatch, r12.Style_List, r12.Width_List,
                                r12.Marker_Colour_Button, r12.Marker_Swatch, r12.Marker_List, r12.Size_Spin,
                                r12.Match_Box}),
              std::vector<int>({1179, 1178, 1180, 1181, 1183, 1173, 1184, 1185, 1186}));

    const gui::Dialog_Resource page = Preferences_Dialog_Resource(Pref_Page_Profiles);
    const auto kind_of = [&](int id) {
        int n = 0;
        Field_Kind k = Field_Kind::Label;
        for (const auto& f : page.fields)
            if (f.id == id) {
                ++n;
                k = f.kind;
            }
        EXPECT_EQ(n, 1) << id;
        return k;
    };
    for (const Style_Row_Ids& r : Style_Grid_Ids) {
        EXPECT_EQ(kind_of(r.Line_Colour_Button), Field_Kind::Push_Button);
        EXPECT_EQ(kind_of(r.Marker_Colour_Button), Field_Kind::Push_Button);
        EXPECT_EQ(kind_of(r.Line_Swatch), Field_Kind::Label);
        EXPECT_EQ(kind_of(r.Marker_Swatch), Field_Kind::Label);
        EXPECT_EQ(kind_of(r.Style_List), Field_Kind::Drop_List);
        EXPECT_EQ(kind_of(r.Width_List), Field_Kind::Drop_List);
        EXPECT_EQ(kind_of(r.Marker_List), Field_Kind::Drop_List);
        EXPECT_EQ(kind_of(r.Size_Spin), Field_Kind::Integer);
        EXPECT_EQ(kind_of(r.Match_Box), Field_Kind::Check_Box);
    }
    // Every page's ids are unique within the page, and no page shares a
    // field id with the shell's buttons.
    for (int p : Pref_Pages) {
        std::set<int> seen;
        for (const auto& f : Preferences_Dialog_Resource(p).fields) {
            EXPECT_TRUE(seen.insert(f.id).second) << "page " << p << " field " << f.id;
            for (int b : {Pref_Apply, Pref_Exit, Pref_Save_Global, Pref_Save_Local, Pref_Load_Local, Pref_Tab_Control})
                EXPECT_NE(f.id, b) << p;
        }
    }
}

TEST(Preferences_Dialog_Tables, OpeningPageByPlotMode) {
    struct Case {
        const char* mode;
        bool quick_view, prf;
        int page;
        bool disabled;
    };
    const Case cases[] = {
        {"none", false, false, Pref_Page_Environment, false},
        {"single", false, false, Pref_Page_Graph2D, false},
        {"multi   ", false, false, Pref_Page_Graph2D, false},
        {"single", false, true, Pref_Page_Prf, false},
        {"graph2dcontour", false, false, Pref_Page_Contour, true},
        {"graph_2dcontour", false, true, Pref_Page_Contour, true},
        {"graph3d", false, false, Pref_Page_Graph3D, true},
        {"graph3dsurf ", false, false, Pref_Page_Surface3D, true},
        {"calculation", false, false, Pref_Page_Environment, false},
        {" single", false, false, Pref_Page_Environment, false},  // compared exactly: a leading blank is another word
        {"graph3d", true, false, Pref_Page_QuickView, true},
        {"none", true, false, Pref_Page_QuickView, false},
        {"single", true, true, Pref_Page_QuickView, false},
    };
    for (const Case& c : cases) {
        const Opening_Page o = Pref_Opening_Page(c.mode, c.quick_view, c.prf);
        EXPECT_EQ(o.Page, c.page) << "\"" << c.mode << "\" " << c.quick_view << c.prf;
        EXPECT_EQ(o.Profile_Pages_Disabled, c.disabled) << "\"" << c.mode << "\"";
    }
}

// The dialog run in-process on a headless script.
class Preferences_Dialog_Run : public ::testing::Test {
  protected:
    void SetUp() override {
        Set_Default_Preferences();
        Plot().PlotMode = "none";
        Plot().QuickView_Open = false;
        Store().Prf_Loaded = false;
        Register_Preferences_Resources();
    }
    void TearDown() override {
        gui::Gui_End();
        Set_Default_Preferences();
    }
    void run(const std::string& script) {
        gui::Gui_End();
        gui::Gui_Start_Headless(script, "", true);
        Preferences_Dialog();
    }
    static bool has(const std::string& line) {
        const auto& r = gui::Headless_Record();
        return std::find(r.begin(), r.end(), line) != r.end();
    }
};

// A granularity of 10 shows as 8 and is stored so on Apply; 2 shows as 4; a
// level count of 0 is stored as 3 at the opening, without Apply; 77 as 50.
TEST_F(Preferences_Dialog_Run, ContourGranularityAndLevelsBroughtIntoRange) {
    Preferences().Contour_Granularity = 10;
    Preferences().Contour_Levels = 0;
    run("button 2\n");
    EXPECT_TRUE(has("{\"call\":\"WDialogPutMenu\",\"dialog\":125,\"field\":1442,\"items\":[\"4\",\"8\",\"12\",\"16\",\"20\"],\"option\":2}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogPutInteger\",\"dialog\":125,\"field\":1484,\"value\":3}"));
    EXPECT_EQ(Preferences().Contour_Levels, 3);
    EXPECT_EQ(Preferences().Contour_Granularity, 10);  // the working copy's until Apply
    // Columns 9 to 20 grey, their buttons disabled; 5 to 8 in their colours.
    EXPECT_TRUE(has("{\"call\":\"WDialogColour\",\"dialog\":125,\"field\":1452,\"colour\":[192,192,192]}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogFieldState\",\"dialog\":125,\"field\":1472,\"state\":\"disabled\"}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogFieldState\",\"dialog\":125,\"field\":1471,\"state\":\"enabled\"}"));

    Preferences().Contour_Granularity = 2;
    Preferences().Contour_Levels = 77;
    run("button 1\nbutton 2\n");
    EXPECT_TRUE(has("{\"call\":\"WDialogPutMenu\",\"dialog\":125,\"field\":1442,\"items\":[\"4\",\"8\",\"12\",\"16\",\"20\"],\"option\":1}"));
    EXPECT_EQ(Preferences().Contour_Levels, 50);
    EXPECT_EQ(Preferences().Contour_Granularity, 4);
}

// "All" style "-None-" greys every width list and the "All" width list, and
// the style lists then offer the six styles; "All" markers give every row
// the marker chosen, read into the preferences on Apply.
TEST_F(Preferences_Dialog_Run, AllListsOfTheProfilesPage) {
    run("tab 1075 116\nchoose 1189 2\nchoose 1193 4\nbutton 1\nbutton 2\n");
    for (const Style_Row_Ids& r : Style_Grid_Ids) {
        EXPECT_TRUE(has("{\"call\":\"WDialogFieldState\",\"dialog\":116,\"field\":" + std::to_string(r.Width_List) +
                        ",\"state\":\"disabled\"}"));
        EXPECT_TRUE(has("{\"call\":\"WDialogPutMenu\",\"dialog\":116,\"field\":" + std::to_string(r.Style_List) +
                        ",\"items\":[\"-None-\",\"Solid\",\"Dotted\",\"Dashed\",\"DotDash\",\"DotDotDash\"],\"option\":1}"));
    }
    EXPECT_TRUE(has("{\"call\":\"WDialogFieldState\",\"dialog\":116,\"field\":1190,\"state\":\"disabled\"}"));
    for (const Line_Style& s : Preferences().Multi_Line_Styles) {
        EXPECT_EQ(s.Line_Type, -1);
        EXPECT_EQ(s.Marker_Type, 3);  // entry 4 of "--------", "-none-", "circle", "custom1"
    }
}

// Before any "All" marker choice, row 7 offers all eight markers and the
// others six; ticking a row's Match copies its line colour to its marker
// and greys its marker button.
TEST_F(Preferences_Dialog_Run, MarkerListsAndMatch) {
    Preferences().Multi_Line_Styles[8].Match_Colour = 0;
    Preferences().Multi_Line_Styles[8].Marker_Colour = Rgb(1, 2, 3);
    run("tab 1075 116\ncheck 1159 1\nfield 1159 115\nbutton 2\n");
    EXPECT_TRUE(has("{\"call\":\"WDialogPutMenu\",\"dialog\":116,\"field\":1218,\"items\":[\"-none-\",\"circle\",\"custom1\",\"custom2\",\"custom3\",\"custom4\",\"custom5\",\"custom6\"],\"option\":2}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogPutMenu\",\"dialog\":116,\"field\":1213,\"items\":[\"-none-\",\"circle\",\"custom1\",\"custom2\",\"custom3\",\"custom4\"],\"option\":2}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogFieldState\",\"dialog\":116,\"field\":1156,\"state\":\"disabled\"}"));
    // Row 9's line colour, RGB(255,255,0) (the third of the six default colours), now its marker's.
    EXPECT_TRUE(has("{\"call\":\"WDialogColour\",\"dialog\":116,\"field\":1146,\"colour\":[255,255,0]}"));
    // Exit: the preference keeps its own marker colour.
    EXPECT_EQ(Preferences().Multi_Line_Styles[8].Marker_Colour, Rgb(1, 2, 3));
}

// In a 3-D plot mode the dialog opens on Graphic 3D with the two profile
// pages greyed, and the user cannot show them.
TEST_F(Preferences_Dialog_Run, ThreeDModeGreysTheProfilePages) {
    Plot().PlotMode = "graph3d";
    run("tab 1075 114\nbutton 2\n");
    EXPECT_TRUE(has("{\"call\":\"WDialogTabState\",\"dialog\":115,\"field\":1075,\"page\":116,\"state\":\"disabled\"}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogTabState\",\"dialog\":115,\"field\":1075,\"page\":117,\"state\":\"disabled\"}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogSetTab\",\"dialog\":115,\"field\":1075,\"page\":112}"));
    EXPECT_EXIT(
        {
            Plot().PlotMode = "graph3d";
            run("tab 1075 116\n");
        },
        ::testing::ExitedWithCode(1), "page 116 of field 1075 of dialog 115 is disabled");
}

// Apply cuts the environment's texts to their widths: the refinement
// program's name, as the other programs', to 200 characters (a path of 40
// is kept whole), the directory to 512.
TEST_F(Preferences_Dialog_Run, ApplyCutsTheEnvironmentTextsToTheirWidths) {
    Plot().PlotMode = "graph3d";  // nothing of the main window to draw
    const std::string exe = "/opt/kestrel-2027/bin/kesref" + std::string(12, 'k'),
                      dir = "/" + std::string(600, 'd');
    ASSERT_EQ(exe.size(), 40u);
    run("tab 1075 118\nset 1563 " + exe + "\nset 1232 " + dir + "\nbutton 1\nbutton 2\n");
    EXPECT_EQ(Configuration().Exe_Refinement, exe);
    EXPECT_EQ(Configuration().Suite_Directory, dir.substr(0, 512));
    run("tab 1075 118\nset 1563 " + std::string(250, 'k') + "\nbutton 1\nbutton 2\n");
    EXPECT_EQ(Configuration().Exe_Refinement, std::string(200, 'k'));
}

// Profile PRF with a profile file active at index 0, or past the profiles
// loaded: the fault text, and the program ends with a failure status.
TEST(Preferences_Dialog_Fault, ProfilePrfPageStopsOnAnInconsistentState) {
    struct Case {
        int index;
        const char* text;
    };
    const Case cases[] = {{0, "Fault: /pwk_preferences/PutFieldSubD_Pref_PRF/020 ProfilePRFactive=0"},
                          {3, "Fault: /pwk_preferences/PutFieldSubD_Pref_PRF/020 ProfilePRFactive>nperfiles"}};
    for (const Case& c : cases)
        EXPECT_EXIT(
            {
                Register_Preferences_Resources();
                gui::Gui_Start_Headless("button 2\n", "", true);
                Store().Profile_Count = 2;
                Store().Prf_Loaded = true;
                Store().Prf_Profile_Index = c.index;
                Preferences_Dialog();
            },
            ::testing::ExitedWithCode(1), c.text);
}

}  // namespace
}  // namespace kestrel::tracewell
