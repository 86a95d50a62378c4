// SPDX-License-Identifier: GPL-3.0-or-later
// The main plot as the headless backend records it: a small profile-file
// profile through the full rebuild (limits, tick rows, the observed,
// calculated and difference curves, background, excluded stretch, title,
// legends), a data profile whose calculated-curve flag outlived its curve,
// a flat profile and a window of no height, the faults of the redraw, the X
// limits with excluded regions, and the title screen and version stamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "plot/graph2d.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_limits.hpp"
#include "plot/plot_redraw.hpp"
#include "plot_test_support.hpp"
#include "shell/axis_legends.hpp"

namespace kestrel::tracewell::test {
namespace {

using gui::Colour;
using gui::Gr_Kind;
using gui::Gr_Primitive;

const std::vector<float> obs = {100, 120, 150, 300, 500, 300, 150, 120, 110, 105, 100};

// A profile as the profile-file reader leaves it: 11 points from 10 to 20
// degrees 2theta, the calculated profile 5 below the observed one, a flat
// background of 90; two phases, reflections at 12 and 18 (phase 1) and 15.5
// (phase 2); one excluded region from 13 to 14.
void load_profile_file(int slot) {
    auto& p = Store().Pattern(slot);
    instrument::Allocate_Pattern(p, 11);
    for (int j = 0; j < 11; ++j) {
        p.x[static_cast<std::size_t>(j)] = 10.0f + static_cast<float>(j);
        p.y[static_cast<std::size_t>(j)] = obs[static_cast<std::size_t>(j)];
        p.y_calc[static_cast<std::size_t>(j)] = obs[static_cast<std::size_t>(j)] - 5.0f;
        p.background[static_cast<std::size_t>(j)] = 90.0f;
    }
    p.xmin = 10;
    p.xmax = 20;
    p.ymin = 100;
    p.ymax = 500;
    p.scat_var = "2theta";
    p.title = "NaCl test CELL: 5.64 5.64 5.64";
    auto& r = Store().Record(slot);
    Allocate_Empty_Reflections(r);
    r.File_Name = "nacl.prf";
    r.Kind = "PRF";
    r.N_Phases = 2;
    r.N_Reflections = 3;
    r.Position = {12.0f, 15.5f, 18.0f};
    r.Phase_Index = {1, 2, 1};
    r.Reflection_Code = {1, 2, 1};
    r.Label = {"(1 1 1)", "(1 0 0)", "(2 0 0)"};
    r.N_Excluded = 1;
    r.Excluded_Low[0] = 13.0f;
    r.Excluded_High[0] = 14.0f;
}

// A data profile of n points from 10 to 20 at one intensity, with its
// calculated and background arrays released (a data file).
void load_flat_profile(int slot, int n, float y) {
    auto& p = Store().Pattern(slot);
    instrument::Allocate_Pattern(p, n);
    instrument::Free_Pattern_Arrays(p, "DATA");
    for (int j = 0; j < n; ++j) {
        p.x[static_cast<std::size_t>(j)] = 10.0f + 10.0f * static_cast<float>(j) / static_cast<float>(n - 1);
        p.y[static_cast<std::size_t>(j)] = y;
    }
    p.xmin = 10;
    p.xmax = 20;
    p.ymin = p.ymax = y;
    p.scat_var = "2theta";
    Store().Record(slot).Kind = "DATA";
    Store().Record(slot).File_Name = "flat.dat";
}

const std::vector<Gr_Primitive>& bitmap_list() { return gui::Gr_Display_List(gui::Gr_Select_Bitmap, Plot().PlotBitmap); }

std::vector<const Gr_Primitive*> find(std::string_view tag, Gr_Kind kind, Colour colour) {
    std::vector<const Gr_Primitive*> out;
    for (const auto& p : bitmap_list())
        if (p.tag == tag && p.kind == kind && p.colour == colour) out.push_back(&p);
    return out;
}

std::vector<const Gr_Primitive*> texts(std::string_view tag) {
    std::vector<const Gr_Primitive*> out;
    for (const auto& p : bitmap_list())
        if (p.tag == tag && p.kind == Gr_Kind::Text) out.push_back(&p);
    return out;
}

// The pane shows PlotBitmap: its drawing and the put of the bitmap.
void expect_shows_bitmap(int pane) {
    const auto& shown = gui::Gr_Display_List(gui::Gr_Select_Pane, pane);
    ASSERT_EQ(shown.size(), bitmap_list().size() + 1);
    EXPECT_EQ(shown.back().kind, Gr_Kind::Bitmap);
    EXPECT_EQ(shown.back().bitmap, Plot().PlotBitmap);
}

constexpr Colour red{255, 0, 0}, black{0, 0, 0}, blue{0, 0, 255}, green{0, 128, 0}, grey{192, 192, 192};

using Graph2D = Plot_Window_Test;

TEST_F(Graph2D, profile_file_through_the_full_rebuild) {
    open_pane();
    load_profile_file(1);
    Store().Profile_Count = 1;
    Plot().Show_Prf_Background = true;
    Enter_None_Mode();
    Store().Profile_Count = 1;  // loaded after the none mode, as the loaders do
    Set_Axis_Legends("2theta");
    Plot_ReMake();

    const auto& p = Plot();
    EXPECT_EQ(p.PlotMode, "single");
    EXPECT_TRUE(Store().Prf_Loaded);
    EXPECT_EQ(Store().Prf_Profile_Index, 1);
    // r = 500 - 100 = 400: WinYmax = 500 + 0.05 r = 520, WinYmin = WinYminTicks
    // = 100 - 0.2 r = 20, TickSpan = 0.14 r = 56, TickBase = 100 - 56 = 44.
    EXPECT_FLOAT_EQ(p.DataXmin, 10);
    EXPECT_FLOAT_EQ(p.DataXmax, 20);
    EXPECT_FLOAT_EQ(p.WinYmax, 520);
    EXPECT_FLOAT_EQ(p.WinYmin, 20);
    EXPECT_FLOAT_EQ(p.TickBase, 44);
    // Two phases: TickUnit = 56 / (8*2 + 20) = 56/36 = 1.5556; phase 1 from
    // 100 - 17u = 73.556 up to 100 - 10u = 84.444, phase 2 from 100 - 25u =
    // 61.111 up to 100 - 18u = 72.
    const double u = 56.0 / 36.0;
    EXPECT_EQ(p.NPhasesTicks, 2);
    EXPECT_NEAR(p.TickUnit, u, 1e-5);
    EXPECT_NEAR(p.TickBase + p.TickTop[0], 100 - 10 * u, 1e-4);
    EXPECT_NEAR(p.TickBase + p.TickBottom[0], 100 - 17 * u, 1e-4);
    EXPECT_NEAR(p.TickBase + p.TickTop[1], 100 - 18 * u, 1e-4);
    EXPECT_NEAR(p.TickBase + p.TickBottom[1], 100 - 25 * u, 1e-4);
    // A profile file greys profile fitting and HKL Gen.
    EXPECT_FALSE(gui::Menu_Item_Enabled(40095));
    EXPECT_FALSE(gui::Menu_Item_Enabled(40154));
    EXPECT_TRUE(gui::Menu_Item_Enabled(40042));

    // Observed: red circles (symbol 221) and the red line through them.
    const auto obs_markers = find("pg_data", Gr_Kind::Markers, red);
    const auto obs_lines = find("pg_data", Gr_Kind::Polyline, red);
    ASSERT_EQ(obs_markers.size(), 1u);
    ASSERT_EQ(obs_lines.size(), 1u);
    EXPECT_EQ(obs_markers[0]->symbol, 221);
    EXPECT_EQ(obs_lines[0]->uy, std::vector<double>(obs.begin(), obs.end()));
    // Calculated: one black line, 5 below the observed.
    const auto calc = find("pg_data", Gr_Kind::Polyline, black);
    ASSERT_EQ(calc.size(), 1u);
    EXPECT_DOUBLE_EQ(calc[0]->uy[4], 495);
    // Difference: one blue line at y - ycalc + TickBase = 5 + 44 = 49, and
    // at TickBase = 44 for the points at 13 and 14 inside the excluded region.
    const auto diff = find("pg_data", Gr_Kind::Polyline, blue);
    ASSERT_EQ(diff.size(), 1u);
    const std::vector<double> expected_diff = {49, 49, 49, 44, 44, 49, 49, 49, 49, 49, 49};
    for (std::size_t j = 0; j < 11; ++j) EXPECT_NEAR(diff[0]->uy[j], expected_diff[j], 1e-4) << "point " << j;
    // Background: blue circles at 90.
    const auto bgr = find("pg_data", Gr_Kind::Markers, blue);
    ASSERT_EQ(bgr.size(), 1u);
    EXPECT_DOUBLE_EQ(bgr[0]->uy.front(), 90);
    // The excluded stretch: the two points at 13 and 14 again in grey.
    const auto excl = find("pg_data", Gr_Kind::Polyline, grey);
    ASSERT_EQ(excl.size(), 1u);
    EXPECT_EQ(excl[0]->ux, (std::vector<double>{13, 14}));
    EXPECT_EQ(excl[0]->uy, (std::vector<double>{300, 500}));
    // Ticks: one green stroke per reflection in its phase's row.
    const auto ticks = find("pg_line", Gr_Kind::Line, green);
    ASSERT_EQ(ticks.size(), 3u);
    const double rows[3][3] = {{12, 100 - 10 * u, 100 - 17 * u}, {15.5, 100 - 18 * u, 100 - 25 * u},
                               {18, 100 - 10 * u, 100 - 17 * u}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(ticks[k]->ux[0], rows[k][0]);
        EXPECT_NEAR(ticks[k]->uy[0], rows[k][1], 1e-4) << "reflection " << k;
        EXPECT_NEAR(ticks[k]->uy[1], rows[k][2], 1e-4) << "reflection " << k;
        // In graphics units the row lies inside the frame: 0.15 + (y - 20)/500 * 0.7.
        EXPECT_NEAR(ticks[k]->gy[0], 0.15 + (rows[k][1] - 20) / 500 * 0.7, 1e-6);
    }
    // Title cut before "CELL:", the legends of 2theta, the file in the key.
    ASSERT_EQ(texts("pg_title").size(), 1u);
    EXPECT_EQ(texts("pg_title")[0]->text, "NaCl test");
    std::vector<std::string> captions;
    for (const auto* t : texts("pg_legend")) captions.push_back(t->text);
    EXPECT_EQ(captions, (std::vector<std::string>{"Intensity (arb. units)", "2theta (deg)"}));
    ASSERT_EQ(texts("pg_key_text").size(), 1u);
    EXPECT_EQ(texts("pg_key_text")[0]->text, "nacl.prf");
    // The finished bitmap is on the window.
    expect_shows_bitmap(p.Main_Pane);
}

// A data profile whose calculated-curve flag stayed with its slot after the
// records moved: its calculated array is not allocated, so no calculated
// curve is drawn (reading it would run past an empty array).
TEST_F(Graph2D, stale_calculated_flag_draws_no_curve) {
    open_pane();
    load_flat_profile(1, 5, 100);
    Store().Pattern(1).y[2] = 200;
    Store().Pattern(1).ymax = 200;
    load_flat_profile(2, 5, 50);
    Store().Rietveld_Flag[0] = true;
    Store().Rietveld_Flag[1] = true;
    Store().Pattern(2).calc_allocated = true;  // flag raised, array still empty
    Store().Profile_Count = 2;
    Plot_ReMake();
    EXPECT_EQ(Plot().PlotMode, "multi");
    EXPECT_FALSE(Holds_Calculated_Curve(Store().Pattern(1)));
    EXPECT_FALSE(Holds_Calculated_Curve(Store().Pattern(2)));
    EXPECT_TRUE(find("pg_data", Gr_Kind::Polyline, black).empty());
    // Both profiles are drawn, in the first two styles (red, blue), and the
    // multi title is used.
    EXPECT_EQ(find("pg_data", Gr_Kind::Polyline, red).size(), 1u);
    EXPECT_EQ(find("pg_data", Gr_Kind::Polyline, blue).size(), 1u);
    EXPECT_EQ(texts("pg_title")[0]->text, "Plot multi file");
}

// A title of 140 characters at size 20 (a character 20/1000 of the page wide)
// would need 2.8 pages: it takes size 980/140 = 7, which spans 0.98 of the
// page; a short title keeps its size.
TEST_F(Graph2D, long_title_is_made_smaller_to_stay_on_the_page) {
    open_pane();
    load_flat_profile(1, 5, 100);
    Store().Pattern(1).y[2] = 200;
    Store().Pattern(1).title = std::string(140, 'T');
    Store().Profile_Count = 1;
    Plot_ReMake();
    ASSERT_EQ(texts("pg_title").size(), 1u);
    EXPECT_EQ(texts("pg_title")[0]->text.size(), 140u);
    EXPECT_NEAR(texts("pg_title")[0]->text_width, 0.007, 1e-9);
    Store().Pattern(1).title = "Short title";
    Plot_ReMake();
    EXPECT_NEAR(texts("pg_title")[0]->text_width, 0.020, 1e-9);
}

// A flat profile: every intensity 100, so the data range has no height. The
// window is widened by the value's own height (r = 100): 95..105, and the
// points land in the middle of the frame (gy = 0.15 + 5/10 * 0.7 = 0.5).
TEST_F(Graph2D, flat_profile_gets_a_window_of_height) {
    open_pane();
    load_flat_profile(1, 5, 100);
    Store().Profile_Count = 1;
    Plot_ReMake();
    EXPECT_FLOAT_EQ(Plot().WinYmin, 95);
    EXPECT_FLOAT_EQ(Plot().WinYmax, 105);
    EXPECT_LT(Plot().PlotYmin, Plot().PlotYmax);
    const auto line = find("pg_data", Gr_Kind::Polyline, red);
    ASSERT_EQ(line.size(), 1u);
    for (double gy : line[0]->gy) EXPECT_NEAR(gy, 0.5, 1e-6);  // area fractions are single precision
    // Focus over equal intensities leaves the window as it was.
    Focus_Y_Range();
    EXPECT_FLOAT_EQ(Plot().WinYmin, 95);
    EXPECT_FLOAT_EQ(Plot().WinYmax, 105);
}

// A window of no height handed to the graph (a zoom onto one level) is
// widened by 5 % of its value on each side: 100 gives 95..105; one at zero
// by 0.5: -0.5..0.5; the X window likewise.
TEST_F(Graph2D, window_of_no_height_is_widened) {
    open_pane();
    load_flat_profile(1, 5, 100);
    Store().Profile_Count = 1;
    Enter_Single_Mode();
    plot_graph2d(1, 10, 20, 100, 100);
    EXPECT_FLOAT_EQ(Plot().PlotYmin, 95);
    EXPECT_FLOAT_EQ(Plot().PlotYmax, 105);
    const auto line = find("pg_data", Gr_Kind::Polyline, red);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_NEAR(line[0]->gy[0], 0.5, 1e-6);
    plot_graph2d(1, 15, 15, 0, 0);
    EXPECT_FLOAT_EQ(Plot().PlotXmin, 14.25f);  // 15 - 0.05 * 15
    EXPECT_FLOAT_EQ(Plot().PlotXmax, 15.75f);
    EXPECT_FLOAT_EQ(Plot().PlotYmin, -0.5f);
    EXPECT_FLOAT_EQ(Plot().PlotYmax, 0.5f);
}

// The faults of the redraw end the program with status 1 and their text.
TEST_F(Graph2D, faults_stop_the_program) {
    open_pane();
    load_profile_file(1);
    Store().Profile_Count = 1;
    Store().Prf_Loaded = true;
    Store().Prf_Profile_Index = 0;
    EXPECT_EXIT(plot_graph2d(1, 10, 20, 20, 520), ::testing::ExitedWithCode(1), "Fault /pwk_graphics/plot_graph2d/034");
    Store().Prf_Profile_Index = 2;
    EXPECT_EXIT(plot_graph2d(1, 10, 20, 20, 520), ::testing::ExitedWithCode(1), "Fault /pwk_graphics/plot_graph2d/035");
    Plot().PlotMode = "calculation";
    EXPECT_EXIT(Plot_ReMake(), ::testing::ExitedWithCode(1),
                "Fault /pwk_graphics/Plot_ReMake/02 mode invalid por this subroutine");
}

// The X limits with "Ignore exclude region at sides": a region from 0 to 10
// (or one starting at or below 0) moves the lower limit of a pattern
// starting at 5 to 10; one from 80 to 200 moves the upper limit of a pattern
// ending at 120 to 80; regions that leave nothing give the plain range.
TEST_F(Graph2D, excluded_regions_at_the_ends_of_the_x_limits) {
    struct Case {
        float low1, high1, low2, high2;
        float xmin, xmax;
    };
    const Case cases[] = {
        {0, 10, 80, 200, 10, 80},
        {-3, 10, 130, 140, 10, 120},
        {0, 70, 60, 200, 5, 120},  // lo 70 above hi 60: plain limits
    };
    Preferences().Excluded_Out_Of_Limits = true;
    for (const auto& c : cases) {
        auto& p = Store().Pattern(1);
        instrument::Allocate_Pattern(p, 2);
        p.x = {5, 120};
        p.xmin = 5;
        p.xmax = 120;
        auto& r = Store().Record(1);
        r.N_Excluded = 2;
        r.Excluded_Low[0] = c.low1;
        r.Excluded_High[0] = c.high1;
        r.Excluded_Low[1] = c.low2;
        r.Excluded_High[1] = c.high2;
        Store().Profile_Count = 1;
        Compute_Plot_Limits();
        EXPECT_FLOAT_EQ(Plot().WinXmin, c.xmin) << c.low1 << ".." << c.high1;
        EXPECT_FLOAT_EQ(Plot().WinXmax, c.xmax) << c.low2 << ".." << c.high2;
    }
    Preferences().Excluded_Out_Of_Limits = false;
    Compute_Plot_Limits();
    EXPECT_FLOAT_EQ(Plot().WinXmin, 5);
    EXPECT_FLOAT_EQ(Plot().WinXmax, 120);
}

// With no profile loaded the rebuild draws the title screen: the page in the
// title background RGB(130,200,130), the four texts centred in RGB(0,0,255)
// at 0.6, 0.5, 0.45 and 0.2 of the 800-unit page height; the window shows
// it, and the overlay refresh puts it back.
TEST_F(Graph2D, title_screen_with_mode_none) {
    const int pane = open_pane();
    Enter_None_Mode();
    Plot_ReMake();
    const auto& list = bitmap_list();
    ASSERT_GE(list.size(), 6u);
    EXPECT_EQ(list[0].kind, Gr_Kind::Clear);
    EXPECT_EQ(list[1].kind, Gr_Kind::Rectangle);
    EXPECT_EQ(list[1].fill, gui::Gr_Solid);
    EXPECT_EQ(list[1].colour, (Colour{130, 200, 130}));
    struct Line {
        const char* text;
        double y;
        double height;  // character height, fraction of the page
    };
    const Line lines[] = {{"Tracewell-2006", 480, 0.07},
                          {"a Powder Diffraction graphic tool", 400, 0.04},
                          {"for Windows, Linux and MacOS", 360, 0.04},
                          {"Version: 0.50  June 2013", 160, 0.03}};
    std::size_t k = 0;
    for (const auto& p : list) {
        if (p.kind != Gr_Kind::Text) continue;
        ASSERT_LT(k, 4u);
        EXPECT_EQ(p.text, lines[k].text);
        EXPECT_EQ(p.justify, 'C');
        EXPECT_EQ(p.colour, blue);
        EXPECT_EQ(p.font, 101);
        EXPECT_DOUBLE_EQ(p.ux[0], 600);
        EXPECT_DOUBLE_EQ(p.uy[0], lines[k].y);
        EXPECT_NEAR(p.text_height, lines[k].height, 1e-12);
        ++k;
    }
    EXPECT_EQ(k, 4u);
    expect_shows_bitmap(pane);
    gui::IGrSelect(gui::Gr_Select_Pane, pane);
    gui::IGrAreaClear();
    Refresh_Plot_Overlays();
    expect_shows_bitmap(pane);

    // The version stamp: right-justified at x = 1200 - 0.01 * 1200 = 1188,
    // y = 0.02 * 800 = 16, in blue.
    gui::IGrSelect(gui::Gr_Select_Bitmap, Plot().PlotBitmap);
    Draw_Version_Stamp();
    const auto& stamp = bitmap_list().back();
    EXPECT_EQ(stamp.text, "Tracewell-2006 Version: 0.50");
    EXPECT_EQ(stamp.justify, 'R');
    EXPECT_DOUBLE_EQ(stamp.ux[0], 1188);
    EXPECT_DOUBLE_EQ(stamp.uy[0], 16);
    EXPECT_EQ(stamp.colour, blue);
}

// Background points: one point gets no mark; two get a blue segment and two
// ring-and-dot symbols, on the window only (the bitmap keeps the clean graph).
TEST_F(Graph2D, background_marks_on_the_window_only) {
    const int pane = open_pane();
    load_flat_profile(1, 5, 100);
    Store().Pattern(1).y[2] = 200;
    Store().Pattern(1).ymax = 200;
    Store().Profile_Count = 1;
    Plot_ReMake();
    Set_Calculation_Mode(3);
    auto& m = Calc_Marks();
    m.Background_Count = 1;
    m.Background_Points[0] = {12, 100};
    Plot_Profiles();
    const std::size_t clean = bitmap_list().size() + 1;  // the drawing and the put
    expect_shows_bitmap(pane);
    m.Background_Count = 2;
    m.Background_Points[1] = {18, 110};
    Refresh_Plot_Overlays();
    const auto& shown = gui::Gr_Display_List(gui::Gr_Select_Pane, pane);
    ASSERT_EQ(shown.size(), clean + 1 + 4);  // one segment, two symbols of two ellipses
    EXPECT_EQ(shown[clean].kind, Gr_Kind::Line);
    EXPECT_EQ(shown[clean].colour, blue);
    EXPECT_EQ(shown[clean].line_width, 2);
    EXPECT_EQ(shown[clean + 1].kind, Gr_Kind::Ellipse);
    EXPECT_EQ(shown[clean + 1].colour, (Colour{128, 128, 0}));
    EXPECT_EQ(shown[clean + 2].colour, (Colour{0, 0, 200}));
    EXPECT_EQ(bitmap_list().size() + 1, clean);
}


// The fault's text reaches the user in an error box before the program ends.
TEST_F(Graph2D, fault_text_is_shown_in_a_box) {
    const kestrel::testing::Scratch_Dir dir("tracewell_fault");
    const std::string log = (dir.path() / "record.jsonl").string();
    EXPECT_EXIT(
        {
            gui::Gui_End();
            gui::Gui_Start_Headless("", log);
            Plot().PlotMode = "graph3d";
            Plot_ReMake();
        },
        ::testing::ExitedWithCode(1), "Plot_ReMake/02");
    std::ifstream in(log);
    std::string line, boxes;
    while (std::getline(in, line))
        if (line.rfind("{\"call\":\"WMessageBox\"", 0) == 0) boxes += line;
    EXPECT_NE(boxes.find("\"text\":\"Fault /pwk_graphics/Plot_ReMake/02 mode invalid por this subroutine\""),
              std::string::npos)
        << boxes;
    EXPECT_NE(boxes.find("\"title\":\"Error Message\""), std::string::npos);
}

// The full rebuild picks the first profile of kind "PRF" or "MONO" (a later
// one is not considered) and sets the x-space commands by the loaded
// variables: 2theta and TOF together grey both and mark the set mixed; all
// in d-space grey both without.
TEST_F(Graph2D, rebuild_picks_the_profile_file_and_the_x_space_commands) {
    struct Case {
        const char* kinds[3];
        const char* spaces[3];
        int active;
        bool mixed, two_theta, tof;
    };
    const Case cases[] = {
        {{"DATA", "MONO", "PRF"}, {"2theta", "2theta", "2theta"}, 2, false, true, false},
        {{"DATA", "DATA", "DATA"}, {"2theta", "TOF", "2theta"}, 0, true, false, false},
        {{"DATA", "DATA", "DATA"}, {"d-space", "d-space", "d-space"}, 0, false, false, false},
        {{"PRF", "DATA", "DATA"}, {"TOF", "TOF", "TOF"}, 1, false, false, true},
    };
    open_pane();
    for (const auto& c : cases) {
        Enter_None_Mode();
        Store().Prf_Profile_Index = 0;
        for (int i = 1; i <= 3; ++i) {
            load_flat_profile(i, 5, 100.0f * static_cast<float>(i));
            Store().Record(i).Kind = c.kinds[i - 1];
            Store().Record(i).N_Phases = 1;
            Store().Pattern(i).scat_var = c.spaces[i - 1];
        }
        Store().Profile_Count = 3;
        for (int id : {40042, 40043}) Set_Command_Enabled(id, false);
        Plot_ReMake();
        EXPECT_EQ(Store().Prf_Loaded, c.active != 0) << c.kinds[0] << c.kinds[1] << c.kinds[2];
        EXPECT_EQ(Store().Prf_Profile_Index, c.active);
        EXPECT_EQ(Plot().MixedXSpace, c.mixed) << c.spaces[1];
        EXPECT_EQ(gui::Menu_Item_Enabled(40042), c.two_theta) << c.spaces[1];
        EXPECT_EQ(gui::Menu_Item_Enabled(40043), c.tof) << c.spaces[1];
        EXPECT_EQ(Plot().PlotMode, "multi");
        EXPECT_EQ(Plot().RangeLast, 3);
    }
}

// Focus over the points strictly inside the X window of a profile file. The
// window 11..19 holds x = 12..18 with intensities 150 300 500 300 150 120
// 110: lo 110, hi 500, margin m = 0.05 * 390 = 19.5, so WinYmax = 519.5 and
// low = 90.5. r = 519.5 - 90.5 = 429, TickBase = low - 0.14 r = 30.44, unit
// 0.14 r / 36. The lower limit: low with both switches off; WinYminTicks =
// low - 0.2 r = 4.7 with the difference shown; with only the ticks the
// bottom of row 2, TickBase + 0.14 r - 25 units = low - 25 units.
TEST_F(Graph2D, focus_on_a_profile_file) {
    load_profile_file(1);
    Store().Profile_Count = 1;
    Store().Prf_Loaded = true;
    Store().Prf_Profile_Index = 1;
    Plot().NPhasesTicks = 2;
    Plot().DataYmin = 100;
    Plot().DataYmax = 500;
    Plot().WinXmin = 11;
    Plot().WinXmax = 19;
    const double r = 429.0, span = 0.14 * r;
    struct Case {
        bool difference, reflections;
        double ymin;
    };
    const Case cases[] = {{false, false, 90.5}, {true, false, 90.5 - 0.2 * r}, {true, true, 90.5 - 0.2 * r},
                          {false, true, 90.5 - 25 * span / 36}};
    for (const auto& c : cases) {
        Plot().Show_Prf_Difference = c.difference;
        Plot().Show_Prf_Reflections = c.reflections;
        Focus_Y_Range();
        EXPECT_NEAR(Plot().WinYmax, 519.5, 1e-3);
        EXPECT_NEAR(Plot().WinYmin, c.ymin, 1e-3) << c.difference << c.reflections;
        EXPECT_NEAR(Plot().TickBase, 90.5 - span, 1e-3);
        EXPECT_NEAR(Plot().TickUnit, span / 36, 1e-4);
    }
    EXPECT_FLOAT_EQ(Plot().DataYmin, 100);  // the data limits stay
}


// Styles and kinds: profile 13 takes the style of profile 1; a hidden
// profile is not drawn but keeps its key entry; a "MONO" profile shows
// symbols and error bars (from y - sigma to y + sigma) but no joining line;
// a stretch of one excluded point is not redrawn; with 33 profiles no key.
TEST_F(Graph2D, styles_hidden_profiles_mono_and_the_key) {
    open_pane();
    for (int i = 1; i <= 13; ++i) load_flat_profile(i, 5, 10.0f * static_cast<float>(i));
    Store().Pattern(13).y[0] = 1;
    Store().Selected[1] = false;  // profile 2 (blue) hidden
    Store().Record(3).Kind = "MONO";
    Store().Pattern(3).sigma = {2, 2, 2, 2, 2};
    Store().Record(4).N_Excluded = 1;  // 10 12.5 15 17.5 20: only 12.5 inside
    Store().Record(4).Excluded_Low[0] = 12;
    Store().Record(4).Excluded_High[0] = 13;
    Store().Profile_Count = 13;
    Plot_ReMake();
    // Red (styles 1, 7 and 13): lines of profiles 1, 7 and 13.
    const auto red_lines = find("pg_data", Gr_Kind::Polyline, red);
    ASSERT_EQ(red_lines.size(), 3u);
    EXPECT_DOUBLE_EQ(red_lines[2]->uy[0], 1);  // profile 13's first point
    // Blue (styles 2 and 8): profile 8 only, profile 2 being hidden.
    EXPECT_EQ(find("pg_data", Gr_Kind::Polyline, blue).size(), 1u);
    EXPECT_EQ(find("pg_data", Gr_Kind::Markers, blue).size(), 1u);
    // Profile 3 (yellow, MONO): markers, five error bars 26..34, no line.
    constexpr Colour yellow{255, 255, 0};
    EXPECT_EQ(find("pg_data", Gr_Kind::Markers, yellow).size(), 2u);  // profiles 3 and 9
    EXPECT_EQ(find("pg_data", Gr_Kind::Polyline, yellow).size(), 1u);  // profile 9 only
    const auto bars = find("pg_error_bar", Gr_Kind::Segments, yellow);
    ASSERT_EQ(bars.size(), 1u);
    ASSERT_EQ(bars[0]->uy.size(), 10u);  // five bars, two ends each
    EXPECT_DOUBLE_EQ(bars[0]->uy[0], 28);
    EXPECT_DOUBLE_EQ(bars[0]->uy[1], 32);
    EXPECT_TRUE(find("pg_data", Gr_Kind::Polyline, grey).empty());
    // The key lists all 13, the hidden one too.
    EXPECT_EQ(texts("pg_key_text").size(), 13u);
    for (int i = 14; i <= 33; ++i) load_flat_profile(i, 5, 1);
    Store().Profile_Count = 33;
    Plot_Profiles();
    EXPECT_TRUE(texts("pg_key_text").empty());
    Preferences().Title_Position = 1;
    Plot_Profiles();
    EXPECT_TRUE(texts("pg_title").empty());
}

// The line types of the preferences reach the lines drawn: a profile's
// style entry, the calculated and the difference curve of a profile file
// (0 solid, 1 dotted, 2 dashed, 3 dot-dash, 4 dot-dot-dash).
TEST_F(Graph2D, lines_take_the_line_types_of_the_preferences) {
    open_pane();
    load_profile_file(1);
    load_flat_profile(2, 5, 200);
    Store().Profile_Count = 2;
    Preferences().Multi_Line_Styles[0].Line_Type = 2;
    Preferences().Multi_Line_Styles[1].Line_Type = 4;
    Preferences().Ycalc_Line_Type = 1;
    Preferences().Ydif_Line_Type = 3;
    Plot_ReMake();
    const auto obs_lines = find("pg_data", Gr_Kind::Polyline, red);
    ASSERT_EQ(obs_lines.size(), 1u);
    EXPECT_EQ(obs_lines[0]->line_type, gui::Gr_Dashed);
    const auto second = find("pg_data", Gr_Kind::Polyline, blue);
    ASSERT_EQ(second.size(), 2u);  // profile 2's line and the difference curve
    EXPECT_EQ(second[0]->line_type, gui::Gr_Dot_Dot_Dash);
    EXPECT_EQ(second[1]->line_type, gui::Gr_Dot_Dash);
    const auto calc = find("pg_data", Gr_Kind::Polyline, black);
    ASSERT_EQ(calc.size(), 1u);
    EXPECT_EQ(calc[0]->line_type, gui::Gr_Dotted);
}

// The key of profiles with long names stays inside the graph frame: moved
// to the left, and for names longer than the frame is wide, in a smaller
// font; short names keep the key where the preferences put it (0.7 of the
// page).
TEST_F(Graph2D, key_box_stays_inside_the_frame) {
    open_pane();
    struct Case {
        std::string name;
        bool moved;
    };
    const Case cases[] = {{"a.dat", false},
                          {"phase_one_long_profile_name_of_a_three_phase_job.prf", true},
                          {std::string(400, 'x') + ".dat", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        for (int i = 1; i <= 3; ++i) {
            load_flat_profile(i, 5, 10.0f * static_cast<float>(i));
            Store().Record(i).File_Name = c.name + std::to_string(i);
        }
        Store().Profile_Count = 3;
        Plot_ReMake();
        const Gr_Primitive* box = nullptr;
        for (const auto& p : bitmap_list())
            if (p.tag == "pg_key" && p.kind == Gr_Kind::Rectangle) box = &p;
        ASSERT_NE(box, nullptr);
        const double left = std::min(box->gx[0], box->gx[1]), right = std::max(box->gx[0], box->gx[1]);
        EXPECT_LE(right, Plot().AreaRight);
        EXPECT_GE(left, Plot().AreaLeft);
        // The key's left end: the sample 0.01 of the page right of the box's edge.
        EXPECT_EQ(std::abs(left + 0.01 - 0.7) > 1e-6, c.moved) << left;
        // Every name's text starts inside the box.
        for (const auto* t : texts("pg_key_text")) EXPECT_GT(t->gx[0], left);
    }
}

// Loading a second profile moves to "multi"; back to one profile moves to
// "single" and forgets the fit peaks, detected peaks, background points and
// generated marks.
TEST_F(Graph2D, rebuild_moves_between_single_and_multi) {
    open_pane();
    load_flat_profile(1, 5, 100);
    load_flat_profile(2, 5, 200);
    Store().Profile_Count = 2;
    Plot_ReMake();
    EXPECT_EQ(Plot().PlotMode, "multi");
    auto& m = Calc_Marks();
    m.Detected_Count = 3;
    m.Background_Count = 4;
    m.HklMarksCount = 5;
    Store().Fit_Peak_Count = 2;
    Store().Fit_Peaks[0].Position_Set = true;
    Store().Profile_Count = 1;
    Plot_ReMake();
    EXPECT_EQ(Plot().PlotMode, "single");
    EXPECT_EQ(m.Detected_Count, 0);
    EXPECT_EQ(m.Background_Count, 0);
    EXPECT_EQ(m.HklMarksCount, 0);
    EXPECT_EQ(Store().Fit_Peak_Count, 0);
    EXPECT_FALSE(Store().Fit_Peaks[0].Position_Set);
}

// Fit marks on the window: the low end alone gives one symbol; with both
// ends the background points, then the peaks while their tops are picked
// (a later picked entry is not drawn), each with its stroke down to the
// background line y = 100 + (x - 10) * (200 - 100) / (20 - 10); a picked
// half-height point gives two symbols mirrored about the position and a
// stroke between them. After a fit no marks.
TEST_F(Graph2D, fit_marks) {
    const int pane = open_pane();
    load_flat_profile(1, 5, 100);
    Store().Pattern(1).y[2] = 300;
    Store().Pattern(1).ymax = 300;
    Store().Profile_Count = 1;
    Plot_ReMake();
    Set_Calculation_Mode(1);
    auto& fit = Store().Fit;
    fit.Line_X1 = 10, fit.Line_Y1 = 100, fit.Line_X2 = 20, fit.Line_Y2 = 200;
    fit.Line_1_Set = true;
    auto lines = [&] {
        std::vector<const Gr_Primitive*> out;
        bool after_put = false;
        for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Pane, pane)) {
            if (p.kind == Gr_Kind::Bitmap) after_put = true;
            else if (after_put) out.push_back(&p);
        }
        return out;
    };
    Refresh_Plot_Overlays();
    EXPECT_EQ(lines().size(), 2u);  // one symbol: ring and dot
    fit.Line_2_Set = true;
    auto& pk = Store().Fit_Peaks;
    pk[0].Position_Set = true, pk[0].Position = 14, pk[0].Intensity = 250;
    pk[0].Width_Set = true, pk[0].Shift_A = 13, pk[0].Shift_B = 180;
    pk[2].Position_Set = true, pk[2].Position = 17, pk[2].Intensity = 260;  // after an unpicked entry
    Refresh_Plot_Overlays();
    const auto shown = lines();
    // low symbol 2, peak symbol 2, stroke 1, two half-height symbols 4, stroke 1.
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown[4]->kind, Gr_Kind::Line);
    EXPECT_DOUBLE_EQ(shown[4]->uy[0], 250);
    EXPECT_NEAR(shown[4]->uy[1], 140, 1e-9);  // 100 + 4 * 10
    // The mirrored symbol's ellipse is centred on 2 * 14 - 13 = 15.
    ASSERT_EQ(shown[7]->kind, Gr_Kind::Ellipse);
    EXPECT_NEAR((shown[7]->ux.front() + shown[7]->ux.back()) / 2, 15, 1e-6);
    EXPECT_EQ(shown[9]->ux, (std::vector<double>{13, 15}));
    // Both ends at one abscissa: the background line is taken flat through
    // the low end (y 100), never a division by zero.
    fit.Line_X2 = 10;
    Refresh_Plot_Overlays();
    ASSERT_EQ(lines().size(), 10u);
    EXPECT_DOUBLE_EQ(lines()[4]->uy[1], 100);
    fit.Fit_Done = true;
    Refresh_Plot_Overlays();
    EXPECT_TRUE(lines().empty());
}


// A list of distances colours each tick by its line number modulo 20 (1
// green 65280, 2 red 255); when its X title mentions pixels the ticks keep
// the reflection colour.
TEST_F(Graph2D, distance_ticks_take_the_line_colours) {
    open_pane();
    load_profile_file(1);
    Store().Pattern(1).scat_var = "Distance";
    Store().Profile_Count = 1;
    Plot_ReMake();
    const auto ticks = [] {
        std::vector<Colour> out;
        for (const auto& p : bitmap_list())
            if (p.tag == "pg_line" && p.kind == Gr_Kind::Line) out.push_back(p.colour);
        return out;
    };
    EXPECT_EQ(ticks(), (std::vector<Colour>{{0, 255, 0}, {255, 0, 0}, {0, 255, 0}}));
    Store().Pattern(1).x_axis_label = "Distance (pixels)";
    Plot_Profiles();
    EXPECT_EQ(ticks(), (std::vector<Colour>{green, green, green}));
}

}  // namespace
}  // namespace kestrel::tracewell::test
