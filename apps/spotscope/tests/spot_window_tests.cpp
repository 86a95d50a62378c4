// SPDX-License-Identifier: GPL-3.0-or-later
// The spot window through the headless backend: the points taken round a
// node, the window and its title, the 10-level contour map of the gridded
// 50 x 50 grid and the surface drawn while dragging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "spot_window.hpp"
#include "state.hpp"

using namespace kestrel;
using namespace kestrel::spotscope;

namespace {

Measured_Reflection point(float h, float k, float l, float intensity) {
    Measured_Reflection r;
    r.h = {h, k, l};
    r.intensity = intensity;
    return r;
}

class Spot_Window : public ::testing::Test {
protected:
    void SetUp() override {
        gui::Gui_Start_Headless("");
        gui::WindowOpen("Spotscope", 1024, 1024);
        The_View() = View_State{};
        The_View().view_direction = 3;
        The_Measured().clear();
    }
    void TearDown() override {
        The_Measured().clear();
        The_View() = View_State{};
        gui::Gui_End();
    }
    static std::vector<gui::Gr_Primitive> tagged(std::string_view tag) {
        std::vector<gui::Gr_Primitive> out;
        for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Pane, Spot_Window_Pane()))
            if (p.tag == tag) out.push_back(p);
        return out;
    }
    static std::vector<std::string> child_opens() {
        std::vector<std::string> out;
        for (const auto& l : gui::Headless_Record())
            if (l.rfind(R"({"call":"WindowOpenChild")", 0) == 0) out.push_back(l);
        return out;
    }
};

TEST(Spot_Points_Round_A_Node, AreTakenWithinHalfAUnitInThePlaneAnd005AcrossIt) {
    // The c* view's node (2, -1, 0): h within 1.5..2.5, k within -1.5..-0.5,
    // l within -0.05..0.05, edges included.
    struct Case {
        Measured_Reflection p;
        bool taken;
    } const cases[] = {
        {point(2.3f, -1.4f, 0.04f, 1), true},
        {point(2.3f, -1.4f, 0.06f, 2), false},
        {point(2.5f, -0.5f, 0.05f, 3), true},    // every bound at its upper edge
        {point(1.5f, -1.5f, -0.05f, 4), true},   // and at its lower one
        {point(2.51f, -1.0f, 0.0f, 5), false},
        {point(2.0f, -0.51f, 0.0f, 6), true},
        {point(2.0f, -0.49f, 0.0f, 8), false},
        {point(2.0f, -1.0f, -0.051f, 7), false},
    };
    std::vector<Measured_Reflection> measured;
    std::vector<float> want;
    for (const Case& c : cases) {
        measured.push_back(c.p);
        if (c.taken) want.push_back(c.p.intensity);
    }
    const Spot_Points p = Collect_Spot_Points({2, -1, 0}, 3, measured);
    ASSERT_EQ(p.intensity.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(p.intensity[i], want[i]);
    }
    EXPECT_FLOAT_EQ(p.x[0], 2.3f);
    EXPECT_FLOAT_EQ(p.y[0], -1.4f);
}

TEST(Spot_Points_Round_A_Node, TakeTheTwoIndicesOfThePlaneInTheirOrder) {
    // One point at (0.1, 1.2, 2.3), near the node (0, 1, 2) along every
    // index: direction 1 stores (k, l), 2 (h, l), 3 (h, k), 4 nothing.
    const std::vector<Measured_Reflection> m{point(0.02f, 1.2f, 2.3f, 9)};
    const Spot_Points a = Collect_Spot_Points({0, 1, 2}, 1, m);
    ASSERT_EQ(a.x.size(), 1u);
    EXPECT_FLOAT_EQ(a.x[0], 1.2f);
    EXPECT_FLOAT_EQ(a.y[0], 2.3f);
    // Along b* the point is 0.2 off the layer k = 1: not taken; at k = 1.02 it is.
    EXPECT_TRUE(Collect_Spot_Points({0, 1, 2}, 2, m).x.empty());
    const Spot_Points b = Collect_Spot_Points({0, 1, 2}, 2, {point(0.3f, 1.02f, 2.3f, 9)});
    ASSERT_EQ(b.x.size(), 1u);
    EXPECT_FLOAT_EQ(b.x[0], 0.3f);
    EXPECT_FLOAT_EQ(b.y[0], 2.3f);
    EXPECT_TRUE(Collect_Spot_Points({0, 1, 2}, 4, m).x.empty());
    EXPECT_TRUE(Collect_Spot_Points({0, 1, 2}, 0, m).x.empty());
}

TEST(Spot_Points_Round_A_Node, StopAtTheFirstThousand) {
    std::vector<Measured_Reflection> m;
    for (int i = 0; i < 1500; ++i) m.push_back(point(2.0f, -1.0f, 0.0f, static_cast<float>(i)));
    const Spot_Points p = Collect_Spot_Points({2, -1, 0}, 3, m);
    ASSERT_EQ(p.intensity.size(), 1000u);
    EXPECT_EQ(p.intensity.front(), 0.0f);
    EXPECT_EQ(p.intensity.back(), 999.0f);
}

TEST(Spot_Window_Title_Text, IndicesLeftAdjustedWithTwoBlanksBetween) {
    EXPECT_EQ(Spot_Window_Title({2, -1, 0}), "HKL 2  -1  0");
    EXPECT_EQ(Spot_Window_Title({10, -123, 4}), "HKL 10  -123  4");
}

// The intensity 100 h over the node's square, measured on a 21 x 21 mesh
// 0.04 apart: the contour at level L then runs along h = L / 100, off by
// no more than the gridding's smoothing (each node is the mean h of the
// points within 0.1 of it, at most 0.05 from the node at the edges).
TEST_F(Spot_Window, ContourMapOfTenLevelsOfTheGriddedFiftyByFiftyGrid) {
    for (int a = 0; a <= 20; ++a)
        for (int b = 0; b <= 20; ++b) {
            const float h = 1.6f + 0.04f * a, k = -1.4f + 0.04f * b;
            The_Measured().push_back(point(h, k, 0.01f, 100 * h));
        }
    The_Measured().push_back(point(2.0f, -1.0f, 0.2f, 1e6f));  // another layer: never taken
    Show_Reflection_Window({2, -1, 0});
    const View_State& v = The_View();
    ASSERT_GT(v.spot_window, 0);
    ASSERT_TRUE(gui::Window_Is_Open(v.spot_window));
    const auto opens = child_opens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_NE(opens[0].find(R"("title":"HKL 2  -1  0","width":400,"height":400)"), std::string::npos) << opens[0];

    const Spot_Window_Data& d = The_Spot_Window();
    EXPECT_EQ(d.points.x.size(), 441u);
    EXPECT_EQ(d.grid.x.size(), 50u);
    EXPECT_EQ(d.grid.y.size(), 50u);
    EXPECT_EQ(d.grid.z.size(), 2500u);
    // (2.4 - 1.6) / 20 = 0.04 < 0.2, so both search extents are 0.2.
    EXPECT_DOUBLE_EQ(d.search_width, 0.2);
    EXPECT_DOUBLE_EQ(d.search_height, 0.2);
    EXPECT_NEAR(d.x_min, 1.6, 1e-6);
    EXPECT_NEAR(d.x_max, 2.4, 1e-6);
    ASSERT_EQ(d.levels.size(), 10u);
    for (double l : d.levels) {
        EXPECT_TRUE(l > d.i_min && l < d.i_max) << l;
    }
    // Every node has points (the mesh is finer than the rectangles).
    EXPECT_EQ(std::count(d.grid.z.begin(), d.grid.z.end(), -100000.0f), 0);

    const auto lines = tagged("pg_contour");
    ASSERT_EQ(lines.size(), 10u);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].colour, k == 0 ? (gui::Colour{0, 0, 255}) : (gui::Colour{0, 255, 0}));
        ASSERT_FALSE(lines[k].ux.empty());
        const double at = d.levels[k] / 100;
        for (double x : lines[k].ux) {
            ASSERT_NEAR(x, at, 0.06) << "level " << k;
        }
    }
    EXPECT_TRUE(tagged("pg_surface").empty());
    // The headless record holds the ten levels' segments.
    int recorded = 0;
    for (const auto& l : gui::Headless_Record())
        recorded += l.find(R"("kind":"segments","tag":"pg_contour")") != std::string::npos;
    EXPECT_EQ(recorded, 10);
}

// Two points at opposite corners: the nodes within 0.1 of each take its
// value, the rest the empty value. The node spacing is 0.8 / 49, so 0.1
// holds 6.125 spacings: 7 nodes from each corner along each axis.
TEST_F(Spot_Window, NodesWithoutAPointHoldTheEmptyValue) {
    The_Measured() = {point(1.6f, -1.4f, 0.0f, 10), point(2.4f, -0.6f, 0.0f, 30)};
    Show_Reflection_Window({2, -1, 0}, 0);
    const auto& z = The_Spot_Window().grid.z;
    ASSERT_EQ(z.size(), 2500u);
    EXPECT_EQ(std::count(z.begin(), z.end(), 10.0f), 49);
    EXPECT_EQ(std::count(z.begin(), z.end(), 30.0f), 49);
    EXPECT_EQ(std::count(z.begin(), z.end(), -100000.0f), 2500 - 98);
    EXPECT_EQ(z[6 + 50 * 6], 10.0f);
    EXPECT_EQ(z[7], -100000.0f);
    EXPECT_EQ(z[43 + 50 * 43], 30.0f);
}

// While dragging (kind 1) the same grid is drawn as a surface in the seven
// colour bands; the window is the one already open, even for another node.
TEST_F(Spot_Window, SurfaceWhileDraggingKeepsTheWindow) {
    for (int a = 0; a <= 20; ++a)
        for (int b = 0; b <= 20; ++b) {
            const float h = 1.6f + 0.04f * a, k = -1.4f + 0.04f * b;
            The_Measured().push_back(point(h, k, 0.0f, 100 * std::exp(-((h - 2) * (h - 2) + (k + 1) * (k + 1)) * 20)));
        }
    Show_Reflection_Window({2, -1, 0});
    const int window = The_View().spot_window;
    The_View().spot_azimuth = 30;
    The_View().spot_elevation = 40;
    Show_Reflection_Window({2, -1, 0}, 1);
    EXPECT_EQ(The_View().spot_window, window);
    EXPECT_EQ(child_opens().size(), 1u);
    EXPECT_EQ(The_Spot_Window().kind, 1);
    const auto facets = tagged("pg_surface");
    // Each facet filled, then outlined.
    EXPECT_EQ(std::count_if(facets.begin(), facets.end(), [](const auto& f) { return f.fill == gui::Gr_Solid; }),
              49 * 49);
    const std::vector<gui::Colour> bands{{255, 0, 0},   {255, 255, 0}, {0, 255, 0},    {0, 0, 255},
                                         {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
    std::vector<int> seen(7, 0);
    for (const auto& f : facets) {
        if (f.fill != gui::Gr_Solid) continue;
        const auto it = std::find(bands.begin(), bands.end(), f.colour);
        ASSERT_NE(it, bands.end());
        ++seen[static_cast<std::size_t>(it - bands.begin())];
    }
    // The peak reaches the top band and the floor the lowest.
    EXPECT_GT(seen.front(), 0);
    EXPECT_GT(seen.back(), 0);
    EXPECT_TRUE(tagged("pg_contour").empty());
    // The surface is drawn over the cleared pane: the previous contours are gone.
    const auto& list = gui::Gr_Display_List(gui::Gr_Select_Pane, Spot_Window_Pane());
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const auto& p) { return p.tag == "pg_contour"; }));

    // A drag over another node redraws in the same window, titled with
    // the node it now shows.
    Show_Reflection_Window({3, -1, 0}, 1);
    EXPECT_EQ(The_View().spot_window, window);
    EXPECT_EQ(The_Spot_Window().hkl, (Vec3<int>{3, -1, 0}));
    EXPECT_EQ(gui::Window_Title(window), "HKL 3  -1  0");
    // A click on another node keeps the window and names that node.
    Show_Reflection_Window({2, -1, 0});
    EXPECT_EQ(child_opens().size(), 1u);
    EXPECT_EQ(The_View().spot_window, window);
    EXPECT_EQ(gui::Window_Title(window), "HKL 2  -1  0");
}

TEST_F(Spot_Window, UserPlaneNodeOpensTheTitledWindowWithAnEmptyPlot) {
    The_View().view_direction = 4;
    The_Measured() = {point(2.0f, -1.0f, 0.0f, 5)};
    Show_Reflection_Window({2, -1, 0});
    ASSERT_GT(The_View().spot_window, 0);
    EXPECT_NE(child_opens().at(0).find(R"("title":"HKL 2  -1  0")"), std::string::npos);
    EXPECT_TRUE(The_Spot_Window().points.x.empty());
    EXPECT_TRUE(The_Spot_Window().grid.z.empty());
    const auto& list = gui::Gr_Display_List(gui::Gr_Select_Pane, Spot_Window_Pane());
    EXPECT_TRUE(std::all_of(list.begin(), list.end(), [](const auto& p) { return p.kind == gui::Gr_Kind::Clear; }));
    // The surface of nothing draws nothing either.
    Show_Reflection_Window({2, -1, 0}, 1);
    EXPECT_TRUE(tagged("pg_surface").empty());
}

// Closed through its close box (the shell sets the handle to -1), or behind
// the shell's back: the next call opens a new window.
TEST_F(Spot_Window, ClosedWindowIsOpenedAgain) {
    Show_Reflection_Window({0, 0, 0});
    const int first = The_View().spot_window;
    gui::WindowCloseChild(first);
    EXPECT_EQ(Spot_Window_Pane(), 0);
    Show_Reflection_Window({0, 0, 0});
    EXPECT_NE(The_View().spot_window, first);
    EXPECT_TRUE(gui::Window_Is_Open(The_View().spot_window));
    EXPECT_NE(Spot_Window_Pane(), 0);
    EXPECT_EQ(child_opens().size(), 2u);
}

}  // namespace
