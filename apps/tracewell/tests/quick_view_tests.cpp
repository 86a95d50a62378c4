// SPDX-License-Identifier: GPL-3.0-or-later
// The quick view's routines in the process: its texts, the drawing of a
// profile on the headless record (ticks from the offset baseline, markers
// of integrated intensities, legends, excluded regions, background), and
// the refusals: a full store refuses a send, a listed file that can no
// longer be read keeps the profile shown, and the profile-file flag without
// its profile stops the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/dispatch.hpp"
#include "shell/quick_view.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

TEST(QuickViewTexts, TemperatureAndCountFollowTheirFixedFormats) {
    // F8.1 of T and of T - 273.16: 300 - 273.16 = 26.84, 0 - 273.16 = -273.16,
    // 10.5 - 273.16 = -262.66.
    const struct {
        float t;
        const char* text;
    } temperatures[] = {{300.0f, "   Temperature:    300.0 K --     26.8 C"},
                        {0.0f, "   Temperature:      0.0 K --   -273.2 C"},
                        {10.5f, "   Temperature:     10.5 K --   -262.7 C"},
                        {123456789.0f, "   Temperature: ******** K -- ******** C"}};
    for (const auto& c : temperatures) EXPECT_EQ(Quick_View_Temperature_Text(c.t), c.text) << c.t;
    const struct {
        int n;
        const char* text;
    } counts[] = {{1, "  1"}, {3, "  3"}, {999, "999"}, {1000, "***"}, {2000, "***"}};
    for (const auto& c : counts) EXPECT_EQ(Quick_View_Count_Text(c.n), c.text) << c.n;
}

// A fresh layer, main window and quick-view window, with the default
// preferences and an empty store.
void open_quick_view(std::string_view script = {}) {
    gui::Gui_End();
    gui::Gui_Start_Headless(script, "", true);
    Register_Main_Window_Resources();
    Register_Quick_View_Resources();
    gui::WindowOpen("main", 800, 500);
    Set_Default_Preferences();
    Reset_Profiles();
    Plot().PlotMode = "none";
    Quick_View() = Quick_View_State{};
    Open_Quick_View_Window();
}

// A profile of five points from x = 10 to 50 and intensities lo..hi, with
// reflections at the given positions and phases.
void set_profile(float lo, float hi, const std::vector<float>& refl, const std::vector<int>& phases,
                 const std::string& kind = "PRF", const std::string& scat_var = "2theta") {
    Quick_View_State& q = Quick_View();
    q.Pattern = instrument::Diffraction_Pattern{};
    q.Pattern.npts = 5;
    q.Pattern.x = {10, 20, 30, 40, 50};
    q.Pattern.y = {lo, hi, lo, hi, lo};
    q.Pattern.y_calc = {lo, hi, lo, lo, lo};
    q.Pattern.xmin = 10;
    q.Pattern.xmax = 50;
    q.Pattern.ymin = lo;
    q.Pattern.ymax = hi;
    q.Pattern.scat_var = scat_var;
    q.Pattern.title = "a series member";
    q.Prf = Prf_Data{};
    q.Prf.Kind = kind;
    q.Prf.N_Reflections = static_cast<int>(refl.size());
    q.Prf.Position = refl;
    q.Prf.Phase_Index = phases;
    q.Has_Profile = true;
}

const std::vector<gui::Gr_Primitive>& drawn() {
    return gui::Gr_Display_List(gui::Gr_Select_Bitmap, Quick_View().Bitmap);
}

std::vector<const gui::Gr_Primitive*> with(std::string_view tag, gui::Gr_Kind kind) {
    std::vector<const gui::Gr_Primitive*> v;
    for (const auto& p : drawn())
        if (p.tag == tag && p.kind == kind) v.push_back(&p);
    return v;
}

TEST(QuickViewDrawing, TicksHangFromTheOffsetBaseline) {
    open_quick_view();
    // 0..1000: b = 0 - 0.14 * 1000 = -140; phase 1 from 0.3 b = -42 to
    // 0.385 b = -53.9, phase 2 from 0.4 b = -56 to 0.485 b = -67.9. The
    // reflections at x1 = 10 and x2 = 50 get none.
    set_profile(0, 1000, {10, 20, 30, 50}, {1, 1, 2, 1});
    Draw_Quick_View_Plot(10, 50, -200, 1100);
    const gui::Colour green{0, 128, 0};
    std::vector<const gui::Gr_Primitive*> ticks;
    for (const auto* p : with("pg_line", gui::Gr_Kind::Line))
        if (p->colour == green) ticks.push_back(p);
    ASSERT_EQ(ticks.size(), 2u);
    const double want[2][3] = {{20, -42, -53.9}, {30, -56, -67.9}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(ticks[i]->ux[0], want[i][0]);
        EXPECT_DOUBLE_EQ(ticks[i]->ux[1], want[i][0]);
        EXPECT_NEAR(ticks[i]->uy[0], want[i][1], 1e-3);
        EXPECT_NEAR(ticks[i]->uy[1], want[i][2], 1e-3);
    }
    // A tick row below y1 is cut at y1: with y1 = -60 phase 2 (ya = -56)
    // ends at -60.
    Draw_Quick_View_Plot(10, 50, -60, 1100);
    ticks.clear();
    for (const auto* p : with("pg_line", gui::Gr_Kind::Line))
        if (p->colour == green) ticks.push_back(p);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_NEAR(ticks[1]->uy[1], -60, 1e-6);
    EXPECT_FLOAT_EQ(Quick_View().Limits[2], -60.0f);

    // 1000..2000 from its full range (y1 = 800): b = 860, ya = 258 is below
    // y1, so no tick.
    set_profile(1000, 2000, {20, 30}, {1, 1});
    Draw_Quick_View_Plot(10, 50, 800, 2000);
    for (const auto* p : with("pg_line", gui::Gr_Kind::Line)) EXPECT_FALSE(p->colour == green);
}

TEST(QuickViewDrawing, SeriesLegendsBackgroundAndExcludedRegions) {
    open_quick_view();
    set_profile(0, 1000, {}, {});
    Draw_Quick_View_Plot(10, 50, -200, 1000);
    // The window's background first, then the plot area in the foreground.
    ASSERT_GE(drawn().size(), 3u);
    const gui::Gr_Primitive& back = drawn()[0].kind == gui::Gr_Kind::Clear ? drawn()[1] : drawn()[0];
    EXPECT_EQ(back.kind, gui::Gr_Kind::Rectangle);
    EXPECT_EQ(back.fill, gui::Gr_Solid);
    EXPECT_EQ(back.colour, (gui::Colour{164, 202, 246}));
    // Observed as markers and a line (red), calculated (black) and the
    // difference (blue) as lines: observed + b - calculated, b = -140.
    EXPECT_EQ(with("pg_data", gui::Gr_Kind::Markers).size(), 1u);
    const auto lines = with("pg_data", gui::Gr_Kind::Polyline);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->colour, (gui::Colour{255, 0, 0}));
    EXPECT_EQ(lines[1]->colour, (gui::Colour{0, 0, 0}));
    EXPECT_EQ(lines[2]->colour, (gui::Colour{0, 0, 255}));
    EXPECT_NEAR(lines[2]->uy[3], 1000 - 140 - 0, 1e-3);
    EXPECT_EQ(drawn()[0].kind == gui::Gr_Kind::Clear ? 1 : 0, 0);
    std::vector<std::string> legends;
    for (const auto* p : with("pg_legend", gui::Gr_Kind::Text)) legends.push_back(p->text);
    EXPECT_EQ(legends, (std::vector<std::string>{"2Theta", "Intensity (arb. units)"}));

    // Integrated intensities: every series as markers; the "mono" legends.
    set_profile(0, 1000, {}, {}, "MONO", "mono");
    Draw_Quick_View_Plot(10, 50, -200, 1000);
    EXPECT_TRUE(with("pg_data", gui::Gr_Kind::Polyline).empty());
    const auto marks = with("pg_data", gui::Gr_Kind::Markers);
    ASSERT_EQ(marks.size(), 3u);
    for (const auto* m : marks) EXPECT_EQ(m->symbol, 221);
    EXPECT_EQ(marks[2]->colour, (gui::Colour{0, 0, 255}));  // the Ydif colour
    legends.clear();
    for (const auto* p : with("pg_legend", gui::Gr_Kind::Text)) legends.push_back(p->text);
    EXPECT_EQ(legends, (std::vector<std::string>{"Intensity (arb. units)", "Fcalc. - Fobs."}));
    // Another variable: blank legends.
    set_profile(0, 1000, {}, {}, "PRF", "Lambda");
    Draw_Quick_View_Plot(10, 50, -200, 1000);
    EXPECT_TRUE(with("pg_legend", gui::Gr_Kind::Text).empty());

    // An excluded region painted over the plot area from y1 to y2 in the
    // foreground colour, clipped to the area; none with the flag off.
    set_profile(0, 1000, {}, {});
    Quick_View().Prf.N_Excluded = 1;
    Quick_View().Prf.Excluded_Low[0] = 20;
    Quick_View().Prf.Excluded_High[0] = 30;
    const auto regions = [] {
        std::vector<const gui::Gr_Primitive*> v;
        for (const auto& p : drawn())
            if (p.kind == gui::Gr_Kind::Rectangle && p.clip && p.fill == gui::Gr_Solid) v.push_back(&p);
        return v;
    };
    Draw_Quick_View_Plot(10, 50, -200, 1000);
    auto r = regions();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->colour, (gui::Colour{255, 255, 255}));
    EXPECT_EQ(r[0]->ux, (std::vector<double>{20, 30}));
    EXPECT_EQ(r[0]->uy, (std::vector<double>{-200, 1000}));
    EXPECT_NEAR(r[0]->ax1, 0.15, 1e-12);
    EXPECT_NEAR(r[0]->ay2, 0.85, 1e-12);
    Preferences().QuickView_Show_Excluded = false;
    Draw_Quick_View_Plot(10, 50, -200, 1000);
    EXPECT_TRUE(regions().empty());
    Preferences().QuickView_Show_Excluded = true;
}

void command(int id) {
    Shell().Current_Message = gui::Message{gui::Message_Kind::Menu, Quick_View().Window, id, 0, 0, 0};
    ihand_winqvprf();
}

bool recorded(std::string_view fragment) {
    for (const auto& l : gui::Headless_Record())
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

TEST(QuickViewFaults, AFullStoreRefusesTheSendAndKeepsTheMainWindow) {
    open_quick_view();
    set_profile(0, 1000, {}, {});
    Store().Profile_Count = Max_Profiles;
    const std::string xspace = Plot().XSpace;
    command(Quick_View_Send);
    EXPECT_EQ(Store().Profile_Count, Max_Profiles);
    EXPECT_FALSE(Store().Prf_Loaded);
    EXPECT_EQ(Plot().XSpace, xspace);
    EXPECT_TRUE(recorded("\"title\":\"Error Message\",\"text\":\"The maximum number of profiles has been attained!\""));
    Store().Profile_Count = 0;
}

TEST(QuickViewFaults, AListedFileThatCanNoLongerBeReadKeepsTheProfileShown) {
    kestrel::testing::Scratch_Dir scratch{"quick_view"};
    const fs::path src = fs::path(KESTREL_SOURCE_DIR) / "apps/tracewell/tests/data/prf_layouts";
    fs::copy_file(src / "fixed2.prf", scratch.path() / "a.prf");
    fs::copy_file(src / "fixtof.prf", scratch.path() / "b.prf");
    open_quick_view("dir " + scratch.path().string() + "\n");
    command(Quick_View_Scan);
    Quick_View_State& q = Quick_View();
    ASSERT_EQ(q.N, 2);
    const int npts = q.Pattern.npts;
    const std::string title = q.Pattern.title;
    std::ofstream(scratch.path() / "b.prf") << "cut\n";
    command(Quick_View_Next);
    EXPECT_EQ(Store().Profile_Count, 0);
    EXPECT_FALSE(Store().Prf_Loaded);
    EXPECT_EQ(q.Current, 1);
    EXPECT_EQ(q.Pattern.npts, npts);
    EXPECT_EQ(q.Pattern.title, title);
    EXPECT_EQ(gui::Child_Status_Bar_Text(q.Window, 2), "( 1 /   2 )");
    EXPECT_TRUE(recorded("\"title\":\"Error Message\""));
    EXPECT_TRUE(gui::Menu_Item_Enabled(Quick_View_Next));
    EXPECT_FALSE(gui::Menu_Item_Enabled(Quick_View_Previous));
}

TEST(QuickViewSend, RefusedOutsideTheSingleMultiAndEmptyModes) {
    open_quick_view();
    set_profile(0, 1000, {}, {});
    for (const char* mode : {"graph2dcontour", "graph3d", "graph3dsurf", "calculation"}) {
        Plot().PlotMode = mode;
        command(Quick_View_Send);
        EXPECT_EQ(Store().Profile_Count, 0) << mode;
    }
    int warnings = 0;
    for (const auto& l : gui::Headless_Record())
        if (l.find("{\"call\":\"WMessageBox\",\"title\":\"Warning\",\"text\":\"Unable to add profile to main\\rwindow in "
                   "mode 2D contour, 3D, 3D Surf\\ror fitting\",\"buttons\":\"ok\",\"icon\":\"stop\"") == 0)
            ++warnings;
    EXPECT_EQ(warnings, 4);
    Plot().PlotMode = "none";
}

TEST(QuickViewScan, AnEmptyDirectoryOrACancelChangesNothing) {
    kestrel::testing::Scratch_Dir scratch{"quick_view_scan"};
    const fs::path src = fs::path(KESTREL_SOURCE_DIR) / "apps/tracewell/tests/data/prf_layouts";
    fs::create_directories(scratch.path() / "full");
    fs::create_directories(scratch.path() / "empty");
    fs::copy_file(src / "fixed2.prf", scratch.path() / "full/a.prf");
    std::ofstream(scratch.path() / "empty/notes.txt") << "no profiles\n";
    open_quick_view("dir " + (scratch.path() / "full").string() + "\ndir " + (scratch.path() / "empty").string() +
                    "\ndir cancel\n");
    command(Quick_View_Scan);
    Quick_View_State& q = Quick_View();
    ASSERT_EQ(q.N, 1);
    EXPECT_FALSE(gui::Menu_Item_Enabled(Quick_View_Next));  // one file
    EXPECT_TRUE(gui::Menu_Item_Enabled(Quick_View_Send));
    const std::string directory = q.Directory;
    command(Quick_View_Scan);
    command(Quick_View_Scan);
    EXPECT_EQ(q.Directory, directory);
    EXPECT_EQ(q.N, 1);
    EXPECT_EQ(q.Valid_List, (std::vector<std::string>{"a.prf"}));
    EXPECT_TRUE(recorded("\"title\":\"Error Message\",\"text\":\"No PRF/KVT file in the selected directory \""));
}

TEST(QuickViewFaultsDeathTest, TheProfileFileFlagWithoutItsProfileStopsTheProgram) {
    EXPECT_EXIT(
        {
            open_quick_view();
            set_profile(0, 1000, {}, {});
            Store().Prf_Loaded = true;
            Store().Prf_Profile_Index = 0;
            command(Quick_View_Send);
        },
        ::testing::ExitedWithCode(1), "Fault /pwk_win_qvprf/ihand_winqvprf/20");
}

}  // namespace
}  // namespace kestrel::tracewell
