// SPDX-License-Identifier: GPL-3.0-or-later
// The pointer routines called as the main window's dispatch calls them, in
// the headless backend, on profiles built here: the spectral-line
// positions, the selection rule, the look-ups and their limits, the pattern
// nearest a click, the highlights, the excluded-region band with several
// profiles (a fake dialog), the scaling and offset gestures with their
// confirmations answered by the script, and the fault stops.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "headless_boxes.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/calc_marks.hpp"
#include "plot/highlights.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "plot_test_support.hpp"
#include "pointer/cursor.hpp"
#include "pointer/drag.hpp"
#include "pointer/gestures.hpp"
#include "shell/dispatch.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {
namespace {

// A headless main window with a drawing pane, answered by a script.
struct Pointer_Test : ::testing::Test {
    int pane = 0;
    void start(const std::string& script) {
        gui::Gui_End();
        gui::Gui_Start_Headless(script);
        std::vector<gui::Menu_Item> items;
        for (int id : test::plot_command_ids()) items.push_back({id, "command " + std::to_string(id)});
        gui::Register_Menu({30001, {{40001, "&Plot", items}}});
        gui::Window_Options o;
        o.title = "Tracewell";
        o.menu = 30001;
        o.width = 1200;
        o.height = 800;
        gui::WindowOpen(o);
        gui::WindowStatusBarParts(5, {2000, 2000, 2000, 2000, -1});
        Register_Main_Window_Resources();
        Plot() = Plot_State{};
        Store() = Profile_Store{};
        Calc_Marks() = Calculation_Marks{};
        Mode_Window() = Mode_Window_State{};
        Preferences() = Plotter_Preferences{};
        Set_Default_Preferences();
        Tracking() = Pointer_Tracking{};
        Shell() = Shell_State{};
        pane = gui::WindowSplit().lower;
        Plot().Main_Pane = pane;
        Shell().Main_Canvas = pane;
    }
    Pointer_Test() { start(""); }
    ~Pointer_Test() override {
        Add_Excluded_Region_Hook() = nullptr;
        Plot().PlotBitmap = 0;
        Plot().Main_Pane = 0;
        gui::Gui_End();
    }
    // Profile i over x = 10, 10.5, ..., 50 with y = base + i (or a given curve).
    void add_profile(int i, double base, const std::string& name) {
        auto& s = Store();
        auto& p = s.Pattern(i);
        p.x.clear();
        p.y.clear();
        for (int k = 0; k <= 80; ++k) {
            p.x.push_back(10.0f + 0.5f * static_cast<float>(k));
            p.y.push_back(static_cast<float>(base + i));
        }
        p.npts = static_cast<int>(p.x.size());
        p.xmin = p.x.front();
        p.xmax = p.x.back();
        p.ymin = p.ymax = static_cast<float>(base + i);
        p.x_allocated = p.y_allocated = true;
        s.Record(i).File_Name = name;
        s.Profile_Count = std::max(s.Profile_Count, i);
    }
    // The drawn and requested window 10..50 x 0..100 in the given mode.
    void window(const std::string& mode) {
        auto& p = Plot();
        p.PlotMode = mode;
        p.WinXmin = p.PlotXmin = p.DataXmin = 10;
        p.WinXmax = p.PlotXmax = p.DataXmax = 50;
        p.WinYmin = p.PlotYmin = p.DataYmin = 0;
        p.WinYmax = p.PlotYmax = p.DataYmax = 100;
    }
    // A pointer message at plot (x, y) of that window.
    gui::Message at(gui::Message_Kind kind, double x, double y, int button = 0) const {
        gui::Message m;
        m.kind = kind;
        m.window = pane;
        m.value1 = button;
        const auto& p = Plot();
        m.x = 0.15 + 0.7 * (x - p.PlotXmin) / (p.PlotXmax - p.PlotXmin);
        m.y = 0.15 + 0.7 * (y - p.PlotYmin) / (p.PlotYmax - p.PlotYmin);
        return m;
    }
    gui::Message down(double x, double y, int b = 1) const { return at(gui::Message_Kind::Mouse_Down, x, y, b); }
    gui::Message up(double x, double y, int b = 1) const { return at(gui::Message_Kind::Mouse_Up, x, y, b); }
    gui::Message moved(double x, double y) const { return at(gui::Message_Kind::Mouse_Move, x, y); }
    const std::vector<gui::Gr_Primitive>& window_list() const { return gui::Gr_Display_List(gui::Gr_Select_Pane, pane); }
};

// 2 asind(l / l1 sind(x / 2)) with the Cu row of the anode table at
// 2theta = 40 (by /usr/bin/python3: 2*degrees(asin(l/1.54059*sin(radians(20))))
// for l = 1.54431, 1.3922, 1.4763: 40.1007, 36.0072, 38.2642); a sine above
// 1 (2.0 / 1.0 * sin 40 = 1.2856) or no first wavelength has no position.
TEST_F(Pointer_Test, SpectralLinePositions) {
    struct Row {
        double x, l1, other;
        std::optional<double> expected;
    } rows[] = {
        {40, 1.54059, 1.54431, 40.1007}, {40, 1.54059, 1.3922, 36.0072}, {40, 1.54059, 1.4763, 38.2642},
        {40, 1.54059, 1.54059, 40.0},    {80, 1.0, 2.0, std::nullopt},  {40, 0.0, 1.5, std::nullopt},
        {60, 1.0, 2.0, 180.0},  // sine exactly 1
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.other);
        const auto got = Spectral_Line_Position(r.x, r.l1, r.other);
        ASSERT_EQ(got.has_value(), r.expected.has_value());
        if (got) EXPECT_NEAR(*got, *r.expected, 1e-4);
    }
}

// While dragging with the spectral lines on, each enabled line is drawn at
// the pointer in its colour, exclusive-or; a line without a place (the sine
// above 1) is left out, never drawn at NaN; the release erases them and
// never zooms.
TEST_F(Pointer_Test, SpectralLinesFollowTheDragAndSkipALineWithoutAPlace) {
    add_profile(1, 10, "a.xy");
    window("single");
    auto& p = Plot();
    p.PlotXmin = p.WinXmin = 100;
    p.PlotXmax = p.WinXmax = 178;
    auto& w = Store().Pattern(1).wavelengths;
    w = {1.54059f, 1.54431f, 0.5f, 1.3922f, 0.0f};
    p.SpectralLinesOn = true;
    p.LineKa1On = p.LineKa2On = p.LineKbOn = p.LineLa1WOn = 1;
    const std::size_t before = window_list().size();
    // The K-alpha2 sine 1.54431 / 1.54059 sind(x / 2) (by /usr/bin/python3):
    // 0.98719 at x = 160 (a place), 1.00180 at x = 176 (none).
    MouseMovement_Cursor(down(160, 50));
    MouseMovement_Cursor(moved(176, 50));
    MouseMovement_Cursor(up(176, 50));
    const auto& list = window_list();
    std::vector<const gui::Gr_Primitive*> lines;
    for (std::size_t k = before; k < list.size(); ++k) {
        EXPECT_TRUE(std::isfinite(list[k].ux[0]));
        EXPECT_EQ(list[k].mode, gui::Gr_Mode::Xor);
        lines.push_back(&list[k]);
    }
    // Press: 4 lines at 160; move: 4 erased, 3 drawn at 176; release: the
    // 3 erased.
    ASSERT_EQ(lines.size(), 4u + 4u + 3u + 3u);
    EXPECT_EQ(lines[0]->colour, (gui::Colour{255, 255, 0}));
    EXPECT_NEAR(lines[0]->ux[0], 160, 1e-3);
    EXPECT_EQ(lines[1]->colour, *gui::Named_Colour("Magenta"));
    EXPECT_NEAR(lines[1]->uy[0], 0, 1e-9);
    EXPECT_NEAR(lines[1]->uy[1], 100, 1e-9);
    for (std::size_t k = 8; k < 11; ++k) EXPECT_NE(lines[k]->colour, *gui::Named_Colour("Magenta"));
    EXPECT_FLOAT_EQ(p.WinXmin, 100);  // no zoom
    EXPECT_FLOAT_EQ(p.WinXmax, 178);
}

// The selection rule's table, and a new list that is a prefix of the shown
// one counts as unchanged.
TEST_F(Pointer_Test, SelectionRule) {
    using L = std::array<int, Max_Found_Reflections>;
    struct Row {
        const char* name;
        bool active;
        L previous;
        L found;
        int count;
        bool show, erase, active_after;
    } rows[] = {
        {"none, nothing", false, {}, {}, 0, false, false, false},
        {"none, found", false, {}, {3, 4}, 2, true, false, true},
        {"shown, nothing", true, {3, 4}, {}, 0, false, true, false},
        {"shown, same", true, {3, 4}, {3, 4}, 2, false, false, true},
        {"shown, other", true, {3, 4}, {3, 5}, 2, true, false, true},
        {"shown, prefix", true, {3, 4, 5}, {3, 4}, 2, false, false, true},
        {"shown, longer", true, {3, 4}, {3, 4, 5}, 3, true, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        bool active = r.active, show = true, erase = true;
        L selection = r.previous;
        Apply_Selection_Rule(active, selection, r.found, r.count, show, erase);
        EXPECT_EQ(show, r.show);
        EXPECT_EQ(erase, r.erase);
        EXPECT_EQ(active, r.active_after);
        EXPECT_EQ(selection, r.count ? r.found : L{});
    }
}

// 29 reflections inside the tolerance: the first 28 listed. The tick band
// of the rows counts with its ends; off it, or off the window, nothing.
TEST_F(Pointer_Test, LooksUpAtMostTwentyEightReflectionsOnTheTickBand) {
    add_profile(1, 10, "job.prf");
    window("single");
    auto& s = Store();
    s.Prf_Loaded = true;
    s.Prf_Profile_Index = 1;
    Prf_Data& rec = s.Record(1);
    rec.N_Phases = 1;
    for (int i = 0; i < 29; ++i) {
        rec.Position.push_back(29.5f + 0.03f * static_cast<float>(i));  // 29.5 .. 30.34
        rec.Phase_Index.push_back(1);
        rec.Label.push_back("refl " + std::to_string(i + 1));
    }
    rec.Position.push_back(31.0f);  // outside 30 +- 0.8
    rec.Phase_Index.push_back(1);
    rec.Label.push_back("far");
    rec.N_Reflections = 30;
    auto& p = Plot();
    p.NPhasesTicks = 1;
    p.TickBase = -20;
    p.TickTop[0] = 10;
    p.TickBottom[0] = 3;
    Search_PRF_Refl(30, -10);  // the band's top end
    ASSERT_EQ(Tracking().Found_Count, 28);
    for (int k = 0; k < 28; ++k) EXPECT_EQ(Tracking().Found_List[static_cast<std::size_t>(k)], k + 1);
    EXPECT_TRUE(Tracking().Show_Info);
    Search_PRF_Refl(30, -17);  // its bottom end: the same list, no new box
    EXPECT_EQ(Tracking().Found_Count, 28);
    EXPECT_FALSE(Tracking().Show_Info);
    Search_PRF_Refl(30, -16.9f + 7.0f);  // above the band
    EXPECT_EQ(Tracking().Found_Count, 0);
    EXPECT_TRUE(Tracking().Erase_Info);
    Search_PRF_Refl(9.99f, -12);  // left of the window
    EXPECT_EQ(Tracking().Found_Count, 0);
    EXPECT_FALSE(Tracking().Erase_Info);

    // Generated marks: 1 % of the window's width, below the top of the tick.
    auto& m = Calc_Marks();
    m.HklMarksOn = true;
    m.HklMarksCount = 3;
    m.Hkl_Marks[0] = {30.3f, 50.0f, "(1 0 0)"};
    m.Hkl_Marks[1] = {30.5f, 50.0f, "(1 1 0)"};  // 0.5 off: outside 0.4
    m.Hkl_Marks[2] = {29.7f, 20.0f, "(1 1 1)"};
    Search_HKLGen_Refl(30, 30);
    ASSERT_EQ(Tracking().Found_Count, 1);
    EXPECT_EQ(Tracking().Found_List[0], 1);
    Search_HKLGen_Refl(30, 10);
    EXPECT_EQ(Tracking().Found_Count, 2);
}

// The pattern nearest a click among those covering x: the first of equal
// distances wins; over a gap no profile covers, 0.
TEST_F(Pointer_Test, FindsThePointedPattern) {
    add_profile(1, 10, "a");  // y = 11
    add_profile(2, 20, "b");  // y = 22
    add_profile(3, 31, "c");  // y = 34
    auto& third = Store().Pattern(3);
    for (float& x : third.x) x += 100;
    third.xmin += 100;
    third.xmax += 100;
    EXPECT_EQ(Find_Pointed_Pattern(20.2f, 21.0f), 2);
    EXPECT_EQ(Find_Pointed_Pattern(20.2f, 16.5f), 1);  // 5.5 from both: the first
    EXPECT_EQ(Find_Pointed_Pattern(20.2f, 100.0f), 2);
    EXPECT_EQ(Find_Pointed_Pattern(130.0f, 0.0f), 3);
    EXPECT_EQ(Find_Pointed_Pattern(55.0f, 20.0f), 0);
}

// A reflection of phase 2 is highlighted over the band of the second row;
// a generated mark whose top lies below the window goes down from WinYmin;
// empty lists draw nothing. The box of 3 lines of 30 is 180 by 60 page units.
TEST_F(Pointer_Test, HighlightsAndTheInformationBox) {
    add_profile(1, 10, "job.prf");
    window("single");
    auto& s = Store();
    s.Prf_Profile_Index = 1;
    Prf_Data& rec = s.Record(1);
    rec.Position = {20.0f, 30.0f};
    rec.Phase_Index = {1, 2};
    auto& p = Plot();
    p.TickBase = -20;
    p.TickTop = {10, 5};
    p.TickBottom = {7, 2};
    auto& m = Calc_Marks();
    m.HklMarksCount = 1;
    m.Hkl_Marks[0] = {25.0f, -5.0f, "(2 0 0)"};
    gui::IGrSelect(gui::Gr_Select_Pane, pane);
    const std::size_t n0 = window_list().size();
    Highlight_Prf_Reflections({});
    Highlight_HKLGen_Reflections({});
    Draw_Info_Box(0.5, 0.5, 30, {});
    EXPECT_EQ(window_list().size(), n0);
    const int two[] = {2};
    Highlight_Prf_Reflections(two);
    const auto& tick = window_list().back();
    EXPECT_EQ(tick.colour, (gui::Colour{255, 0, 0}));
    EXPECT_EQ(tick.line_width, 3);
    EXPECT_EQ(tick.ux, (std::vector<double>{30, 30}));
    EXPECT_EQ(tick.uy, (std::vector<double>{-15, -18}));
    const int one[] = {1};
    Highlight_HKLGen_Reflections(one);
    const auto& mark = window_list().back();
    EXPECT_EQ(mark.colour, (gui::Colour{255, 0, 255}));
    EXPECT_EQ(mark.uy, (std::vector<double>{0, -5}));
    Draw_Info_Box(0.25, 0.5, 30, {"a", "b", "c"});
    const auto& list = window_list();
    const auto& box = list[list.size() - 6];
    EXPECT_EQ(box.kind, gui::Gr_Kind::Rectangle);
    EXPECT_EQ(box.ux, (std::vector<double>{300, 480}));
    EXPECT_EQ(box.uy, (std::vector<double>{400, 460}));
}

// With several profiles the band goes to the excluded-region dialog with its
// two abscissae; its "Cancelled" is silent, another refusal is shown. With
// one profile at 100 regions the 101st is refused by name.
TEST_F(Pointer_Test, ExcludedRegionBandWithSeveralProfilesGoesToTheDialog) {
    add_profile(1, 10, "a.xy");
    add_profile(2, 20, "b.xy");
    window("multi");
    struct Call {
        float x1, x2;
    };
    std::vector<Call> calls;
    std::string answer = "Cancelled";
    Add_Excluded_Region_Hook() = [&](float x1, float x2, int& status, std::string& message) {
        calls.push_back({x1, x2});
        status = -1;
        message = answer;
    };
    for (const char* a : {"Cancelled", "No profile was ticked"}) {
        answer = a;
        Plot().MoveMode = 2;
        MouseMovement_SelExclReg(down(30, 50));
        MouseMovement_SelExclReg(moved(25, 50));
        MouseMovement_SelExclReg(up(25, 50));
        EXPECT_EQ(Plot().MoveMode, 0);
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NEAR(calls[0].x1, 30, 1e-3);  // the fixed edge first
    EXPECT_NEAR(calls[0].x2, 25, 1e-3);
    const auto boxes = headless_test::Box_Lines();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("No profile was ticked"), std::string::npos);
    EXPECT_EQ(Store().Record(1).N_Excluded, 0);

    // One profile holding 100 regions.
    Store().Profile_Count = 1;
    Store().Record(1).N_Excluded = 100;
    window("single");
    MouseMovement_SelExclReg(down(30, 50));
    MouseMovement_SelExclReg(up(31, 50));
    EXPECT_EQ(Store().Record(1).N_Excluded, 100);
    const auto after = headless_test::Box_Lines();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[1].find("Profile No a.xyhas too much number of Excluded Regions"), std::string::npos) << after[1];
    // Pressed left of the frame, the band starts at its left side; released
    // at once, the region has no width.
    Store().Record(1).N_Excluded = 0;
    MouseMovement_SelExclReg(down(5, 50));
    MouseMovement_SelExclReg(up(5, 50));
    ASSERT_EQ(Store().Record(1).N_Excluded, 1);
    EXPECT_NEAR(Store().Record(1).Excluded_Low[0], 10, 1e-4);
    EXPECT_NEAR(Store().Record(1).Excluded_High[0], 10, 1e-4);
}

std::vector<float> xs(int i) { return Store().Pattern(i).x; }
std::vector<float> ys(int i) { return Store().Pattern(i).y; }

// X scaling: a reference click, then a factor drag from 20 to 30 (f = 1.5):
// the confirmation names the chosen profiles and the equation; Yes maps the
// chosen profile's abscissae, limits and excluded regions, the other stays.
TEST_F(Pointer_Test, ScalingXAsksAndMapsTheChosenProfiles) {
    start("box 1\n");
    add_profile(1, 10, "a.xy");
    add_profile(2, 20, "b.xy");
    window("multi");
    Store().Record(1).N_Excluded = 1;
    Store().Record(1).Excluded_Low[0] = 12;
    Store().Record(1).Excluded_High[0] = 14;
    std::vector<int> chosen = {1, 0};
    const std::vector<float> x1 = xs(1), x2 = xs(2);
    Plot().MoveMode = 5;
    MouseMovement_ScaleX(moved(20, 40), chosen);
    EXPECT_EQ(gui::Status_Bar_Text(1), "Select pivot reference point to scaling X.");
    MouseMovement_ScaleX(down(20, 40), chosen);
    MouseMovement_ScaleX(up(20, 40), chosen);
    MouseMovement_ScaleX(moved(20, 40), chosen);
    EXPECT_EQ(gui::Status_Bar_Text(1), "Select multiply factor to scaling X.");
    MouseMovement_ScaleX(down(20, 40), chosen);
    MouseMovement_ScaleX(moved(25, 60), chosen);
    MouseMovement_ScaleX(moved(30, 70), chosen);
    MouseMovement_ScaleX(up(30, 70), chosen);
    EXPECT_EQ(Plot().MoveMode, 0);
    const auto boxes = headless_test::Box_Lines();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\"text\":\"The following profiles will be scaling at X according\\rto following "
                            "equation: X' = 1.5000X 0.0000\\ra.xy\\r\""),
              std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find("\"title\":\"Confirmation\""), std::string::npos);
    for (std::size_t k = 0; k < x1.size(); ++k) EXPECT_NEAR(xs(1)[k], 1.5 * x1[k], 1e-4 * x1[k]);
    EXPECT_EQ(xs(2), x2);
    EXPECT_NEAR(Store().Pattern(1).xmin, 15, 1e-3);
    EXPECT_NEAR(Store().Pattern(1).xmax, 75, 1e-3);
    EXPECT_NEAR(Store().Record(1).Excluded_Low[0], 18, 1e-3);
    EXPECT_NEAR(Store().Record(1).Excluded_High[0], 21, 1e-3);
}

// Y scaling answered No changes nothing; the factor drag past the window's
// edge is held at it (y = 100 over a reference at 50: f = 2 in the text).
TEST_F(Pointer_Test, ScalingYAnsweredNoChangesNothing) {
    start("box 2\n");
    add_profile(1, 10, "a.xy");
    window("single");
    std::vector<int> chosen = {1};
    const std::vector<float> y1 = ys(1);
    Plot().MoveMode = 4;
    MouseMovement_ScaleY(moved(20, 50), chosen);
    MouseMovement_ScaleY(down(20, 50), chosen);
    MouseMovement_ScaleY(up(20, 50), chosen);
    MouseMovement_ScaleY(down(20, 50), chosen);
    MouseMovement_ScaleY(moved(20, 130), chosen);  // above the window
    MouseMovement_ScaleY(up(20, 130), chosen);
    const auto boxes = headless_test::Box_Lines();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\"text\":\"The following profiles will be scaling at Y according\\rto following "
                            "equation: Y' = 2.0000Y 0.000\\ra.xy\\r\""),
              std::string::npos)
        << boxes[0];
    EXPECT_EQ(ys(1), y1);
    EXPECT_EQ(Plot().MoveMode, 0);
    // A reference click that moves in x is refused and the gesture starts again.
    Plot().MoveMode = 4;
    MouseMovement_ScaleY(moved(20, 50), chosen);
    MouseMovement_ScaleY(down(20, 50), chosen);
    MouseMovement_ScaleY(up(21, 50), chosen);
    const auto refused = headless_test::Box_Lines();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_NE(refused[1].find("Error selecting Y ref. Try again!"), std::string::npos);
    EXPECT_EQ(Plot().MoveMode, 4);
}

// Y scaling answered Yes: the intensities take the factor (2, as above)
// and their variances its square.
TEST_F(Pointer_Test, ScalingYScalesTheVariancesByTheSquare) {
    start("box 1\n");
    add_profile(1, 10, "a.xy");
    window("single");
    auto& p = Store().Pattern(1);
    p.sigma.assign(p.y.size(), 3.0f);
    p.sigma_allocated = true;
    std::vector<int> chosen = {1};
    const std::vector<float> y1 = ys(1);
    Plot().MoveMode = 4;
    MouseMovement_ScaleY(moved(20, 50), chosen);
    MouseMovement_ScaleY(down(20, 50), chosen);
    MouseMovement_ScaleY(up(20, 50), chosen);
    MouseMovement_ScaleY(down(20, 50), chosen);
    MouseMovement_ScaleY(moved(20, 130), chosen);
    MouseMovement_ScaleY(up(20, 130), chosen);
    ASSERT_EQ(headless_test::Box_Lines().size(), 1u);
    for (std::size_t k = 0; k < y1.size(); ++k) EXPECT_NEAR(ys(1)[k], 2 * y1[k], 1e-4 * std::abs(y1[k]) + 1e-4);
    // Var(2 y) = 4 Var(y) = 12.
    for (float v : Store().Pattern(1).sigma) EXPECT_NEAR(v, 12.0f, 1e-4);
}

// A pivot at plot 0 gives an infinite factor: refused with a message,
// nothing changed, no confirmation asked.
TEST_F(Pointer_Test, ScalingWithThePivotAtZeroIsRefused) {
    add_profile(1, 10, "a.xy");
    window("single");
    auto& p = Plot();
    p.WinXmin = p.PlotXmin = -10;
    std::vector<int> chosen = {1};
    const std::vector<float> x1 = xs(1);
    p.MoveMode = 5;
    MouseMovement_ScaleX(moved(0, 40), chosen);
    MouseMovement_ScaleX(down(0, 40), chosen);
    MouseMovement_ScaleX(up(0, 40), chosen);
    MouseMovement_ScaleX(down(0, 40), chosen);
    MouseMovement_ScaleX(moved(-5, 40), chosen);
    MouseMovement_ScaleX(up(-5, 40), chosen);
    const auto boxes = headless_test::Box_Lines();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(Scaling_At_Zero_Message), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[0].find("Confirmation"), std::string::npos);
    EXPECT_EQ(xs(1), x1);
    EXPECT_EQ(p.MoveMode, 0);
}

// The offset: an arrow from (20, 40) to (25.5, 52.5) gives dx 5.5, dy 12.5
// (f8.3 and f8.1 with their leading blanks); Yes shifts the chosen profile.
// The arrow is drawn and erased in exclusive-or.
TEST_F(Pointer_Test, OffsetAsksAndShiftsTheChosenProfiles) {
    start("box 1\n");
    add_profile(1, 10, "a.xy");
    add_profile(2, 20, "b.xy");
    window("multi");
    std::vector<int> chosen = {0, 1};
    const std::vector<float> x2 = xs(2), y2 = ys(2);
    Plot().MoveMode = 3;
    MouseMovement_OffsetAlign(moved(20, 40), chosen);
    const std::size_t r0 = gui::Headless_Record().size();
    MouseMovement_OffsetAlign(down(20, 40), chosen);
    MouseMovement_OffsetAlign(moved(25.5, 52.5), chosen);
    MouseMovement_OffsetAlign(up(25.5, 52.5), chosen);
    const auto boxes = headless_test::Box_Lines();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\"text\":\"The following profiles will be shift to\\rthe relative position:    "
                            "5.500 ,     12.5\\rb.xy\\r\""),
              std::string::npos)
        << boxes[0];
    for (std::size_t k = 0; k < x2.size(); ++k) {
        EXPECT_NEAR(xs(2)[k], x2[k] + 5.5, 1e-3);
        EXPECT_NEAR(ys(2)[k], y2[k] + 12.5, 1e-3);
    }
    EXPECT_NEAR(Store().Pattern(2).ymax, 22 + 12.5, 1e-3);
    EXPECT_EQ(Store().Pattern(1).x.front(), 10.0f);
    EXPECT_EQ(Plot().MoveMode, 0);
    // Every exclusive-or stroke of the arrow on the window is drawn twice.
    std::map<std::string, int> strokes;
    const auto& rec = gui::Headless_Record();
    for (std::size_t k = r0; k < rec.size(); ++k)
        if (rec[k].find("\"pane\":" + std::to_string(pane)) != std::string::npos &&
            rec[k].find("\"mode\":\"xor\"") != std::string::npos)
            ++strokes[rec[k]];
    EXPECT_GE(strokes.size(), 3u);  // the empty arrow, then shaft and head
    for (const auto& [line, n] : strokes) EXPECT_EQ(n % 2, 0) << line;
}

// The fault stops: the text, then the end with status 1.
TEST(Pointer_Fault_Death, StopsWithTheFaultText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        const char* text;
        void (*act)();
    } cases[] = {
        {"PRF slot 0", "Fault: /pwk_win_root/ ProfilePRFactive=0",
         [] {
             Store().Profile_Count = 1;
             Store().Prf_Profile_Index = 0;
             Search_PRF_Refl(1, 1);
         }},
        {"PRF slot past the count", "Fault: /pwk_win_root/ ProfilePRFactive>nperfiles",
         [] {
             Store().Profile_Count = 1;
             Store().Prf_Profile_Index = 2;
             Search_PRF_Refl(1, 1);
         }},
        {"drag in calculation", "Fault /pwk_win_root/MouseMovement_DragPlot/026 operation not permited",
         [] {
             Plot().PlotMode = "calculation";
             MouseMovement_DragPlot(gui::Message{gui::Message_Kind::Mouse_Move});
         }},
        {"band in graph3d", "Fault /pwk_win_root/MouseMovement_SelExclReg/028 mode invalid for this subroutine",
         [] {
             Plot().PlotMode = "graph3d";
             MouseMovement_SelExclReg(gui::Message{gui::Message_Kind::Mouse_Move});
         }},
        {"offset in none", "Fault /pwk_win_root/MouseMovement_OffsetAlign/029 mode invalid for this subroutine",
         [] {
             std::vector<int> f = {1};
             Plot().PlotMode = "single";
             Plot().PlotXmax = Plot().WinXmax = Plot().PlotYmax = Plot().WinYmax = 1;
             gui::Message m{gui::Message_Kind::Mouse_Move, 0, 0, 0, 0.5, 0.5};
             MouseMovement_OffsetAlign(m, f);
             m.kind = gui::Message_Kind::Mouse_Down;
             m.value1 = 1;
             MouseMovement_OffsetAlign(m, f);
             Plot().PlotMode = "none";
             m.kind = gui::Message_Kind::Mouse_Up;
             MouseMovement_OffsetAlign(m, f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                gui::Gui_Start_Headless("");
                c.act();
            },
            ::testing::ExitedWithCode(1), c.text);
    }
}

}  // namespace
}  // namespace kestrel::tracewell
