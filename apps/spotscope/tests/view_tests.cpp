// SPDX-License-Identifier: GPL-3.0-or-later
// The view geometry as the headless backend records it: the units fitted to
// the target for the plane and the lattice views (and what a view of no
// extent keeps), the axes key's arrows and labels, the caption's exact text
// and style, and the products of the 3-D orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builders.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "state.hpp"
#include "view.hpp"

namespace kestrel::spotscope {
namespace {

using gui::Gr_Kind;
using gui::Gr_Primitive;

class ViewGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        gui::Gui_Start_Headless("");
        The_View() = View_State{};
        The_Crystal() = Viewed_Crystal{};
        The_Nodes() = Plane_Nodes{};
        The_Spots() = Spot_Table{};
        crystal::Build_Crystal_Cell({5, 5, 5}, {90, 90, 90}, The_Crystal().cells[0]);
        The_Crystal().cell_count = 1;
        select(800, 600);
    }
    void TearDown() override { gui::Gui_End(); }
    void select(int w, int h) {
        bitmap = gui::WBitmapCreate(w, h);
        gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
    }
    const std::vector<Gr_Primitive>& list() const { return gui::Gr_Display_List(gui::Gr_Select_Bitmap, bitmap); }
    std::vector<const Gr_Primitive*> with(Gr_Kind kind) const {
        std::vector<const Gr_Primitive*> out;
        for (const auto& p : list())
            if (p.kind == kind) out.push_back(&p);
        return out;
    }
    static void nodes(const std::vector<std::array<float, 2>>& xy) {
        Plane_Nodes& n = The_Nodes();
        crystal::Allocate_Reflection_List(n.list, static_cast<int>(xy.size()));
        n.coordinates.clear();
        for (const auto& p : xy) n.coordinates.push_back({p[0], p[1], 0.0f});
    }
    static void spots(const std::vector<std::array<float, 2>>& xy) {
        Spot_Table& s = The_Spots();
        s.rows.clear();
        for (const auto& p : xy) s.rows.push_back({p[0], p[1], 0.0f, 1.0f, 1.0f});
        s.visible.assign(xy.size(), true);
        s.count = static_cast<int>(xy.size());
    }
    static void expect_units(double l, double b, double r, double t) {
        double x1, y1, x2, y2;
        gui::Gr_Current_Units(x1, y1, x2, y2);
        EXPECT_NEAR(x1, l, 1e-3);
        EXPECT_NEAR(y1, b, 1e-3);
        EXPECT_NEAR(x2, r, 1e-3);
        EXPECT_NEAR(y2, t, 1e-3);
        const View_Units& u = Current_View_Units();
        EXPECT_NEAR(u.left, l, 1e-3);
        EXPECT_NEAR(u.top, t, 1e-3);
    }
    int bitmap = 0;
};

TEST_F(ViewGeometry, PlaneUnitsFillNinetyPercentOfTheTighterSide) {
    // Nodes spanning x -2..2 and y -1..1 in 800 x 600 pixels:
    // s = min(0.9*800/4, 0.9*600/2) = min(180, 270) = 180; the margins are
    // (800 - 4*180)/2 = 40 and (600 - 2*180)/2 = 120, so the units are
    // -2*180-40 = -400, -180-120 = -300, 400, 300: one unit one pixel.
    The_View().show_2d = true;
    nodes({{-2, 0}, {2, 0.5f}, {0, -1}, {1, 1}});
    Set_View_Units();
    EXPECT_FLOAT_EQ(The_View().scale, 180.0f);
    expect_units(-400, -300, 400, 300);
    const std::array<float, 4> limits{-2, 2, -1, 1};
    EXPECT_EQ(The_View().plot_limits, limits);

    // A resize to 400 x 400: s = min(0.9*400/4, 0.9*400/2) = 90, margins 20
    // and 110: units -200, -200, 200, 200.
    select(400, 400);
    Set_View_Units();
    EXPECT_FLOAT_EQ(The_View().scale, 90.0f);
    expect_units(-200, -200, 200, 200);

    // Nodes on one line through the origin (all y = 0): x alone gives the
    // scale 0.9*400/4 = 90 and y, of no extent, is centred: -200..200.
    nodes({{-2, 0}, {2, 0}, {1, 0}});
    Set_View_Units();
    EXPECT_FLOAT_EQ(The_View().scale, 90.0f);
    expect_units(-200, -200, 200, 200);
}

TEST_F(ViewGeometry, NoExtentKeepsTheUnitsAndTheScale) {
    The_View().show_2d = true;
    nodes({{-2, 0}, {2, 0.5f}, {0, -1}, {1, 1}});
    Set_View_Units();
    // No nodes at all, then a single node: neither gives a scale (the
    // extents are empty or zero), so the last units stay and nothing
    // divides by zero.
    for (const auto& xy : {std::vector<std::array<float, 2>>{}, std::vector<std::array<float, 2>>{{0.3f, 0.4f}}}) {
        nodes(xy);
        Set_View_Units();
        EXPECT_FLOAT_EQ(The_View().scale, 180.0f);
        expect_units(-400, -300, 400, 300);
    }
    // A count beyond what the tables hold is walked only as far as they go.
    nodes({{-1, -1}, {1, 1}});
    The_Nodes().list.Num_Refs = 50;
    Set_View_Units();
    EXPECT_FLOAT_EQ(The_View().scale, 270.0f);  // min(0.9*800/2, 0.9*600/2)
}

TEST_F(ViewGeometry, LatticeUnitsAreSymmetricAboutTheOrigin) {
    The_View().show_3d = true;
    struct Case {
        float x_lo, x_hi;
        float want_lo, want_hi;
    };
    // From -0.3..0.5 the larger magnitude 0.5 wins: -0.5..0.5; from
    // -0.7..0.5 it is 0.7: -0.7..0.7. y runs -0.2..0.1 in both: -0.2..0.2.
    for (const Case& c : {Case{-0.3f, 0.5f, -0.5f, 0.5f}, Case{-0.7f, 0.5f, -0.7f, 0.7f}}) {
        spots({{c.x_lo, 0.1f}, {c.x_hi, -0.2f}, {0.0f, 0.0f}});
        Set_View_Units();
        EXPECT_FLOAT_EQ(The_View().plot_limits[0], c.want_lo);
        EXPECT_FLOAT_EQ(The_View().plot_limits[1], c.want_hi);
        EXPECT_FLOAT_EQ(The_View().plot_limits[2], -0.2f);
        EXPECT_FLOAT_EQ(The_View().plot_limits[3], 0.2f);
    }
    // Rows beyond Spot_Count are not data: with the count 1 only the point
    // (0.3, 0.3) is left, and each axis becomes -0.3..0.3 (the larger
    // magnitude, here both, decides; the pair is never turned round into
    // 0.3..-0.3, which would flip the picture): s = min(0.9*800/0.6,
    // 0.9*600/0.6) = 900.
    spots({{0.3f, 0.3f}, {-0.7f, 0.5f}});
    The_Spots().count = 1;
    Set_View_Units();
    const std::array<float, 4> single{-0.3f, 0.3f, -0.3f, 0.3f};
    EXPECT_EQ(The_View().plot_limits, single);
    EXPECT_FLOAT_EQ(The_View().scale, 900.0f);
    // A point at the origin has no extent: the units of the last fit stay.
    spots({{0.0f, 0.0f}});
    Set_View_Units();
    EXPECT_FLOAT_EQ(The_View().scale, 900.0f);

    // Electron-diffraction planes with d_min 0.5: +-2 on both axes whatever
    // the points; s = min(0.9*800/4, 0.9*600/4) = 135, units -400, -300,
    // 400, 300.
    The_Crystal().planes_present = true;
    The_Crystal().d_min = 0.5f;
    Set_View_Units();
    const std::array<float, 4> limits{-2, 2, -2, 2};
    EXPECT_EQ(The_View().plot_limits, limits);
    EXPECT_FLOAT_EQ(The_View().scale, 135.0f);
    expect_units(-400, -300, 400, 300);
}

TEST_F(ViewGeometry, NeitherViewReusesTheStoredLimits) {
    The_View().plot_limits = {-1, 1, -0.5f, 0.5f};
    Set_View_Units();  // s = min(0.9*800/2, 0.9*600/1) = 360
    EXPECT_FLOAT_EQ(The_View().scale, 360.0f);
    expect_units(-400, -300, 400, 300);
}

// The key's two arrows (shafts first, then the heads) and labels, in units
// of the square, for one view.
struct Key_Case {
    const char* what;
    int direction;
    Vec3<float> lengths, angles;
    std::array<Vec3<int>, 2> user;
    const char* first;
    const char* second;
    double tip_x, tip_y;
};

TEST_F(ViewGeometry, AxesKeyArrowsAndLabels) {
    // Orthogonal cells give a vertical second arrow, tip (0.02, 0.10). The
    // hexagonal cell a = b = 3, gamma = 120 has gamma* = 60 between a* and
    // b*: c = 0.5, tip (0.02 + 0.04, 0.02 + 0.08 * sqrt(0.75)) = (0.06,
    // 0.0892820). The user plane of (1 0 0) and (1 1 0) in a cubic cell:
    // cos = 1 / sqrt(2), tip (0.02 + 0.0565685, 0.02 + 0.0565685).
    const double r = std::sqrt(0.5) * 0.08;
    const std::vector<Key_Case> cases = {
        {"a* view", 1, {5, 6, 7}, {90, 90, 90}, {}, "b*", "c*", 0.02, 0.10},
        {"b* view", 2, {5, 6, 7}, {90, 90, 90}, {}, "a*", "c*", 0.02, 0.10},
        {"c* view, hexagonal", 3, {3, 3, 5}, {90, 90, 120}, {}, "a*", "b*", 0.06, 0.02 + 0.08 * std::sqrt(0.75)},
        {"user plane", 4, {5, 5, 5}, {90, 90, 90}, {{{1, 0, 0}, {1, 1, 0}}}, "   1   0   0", "   1   1   0",
         0.02 + r, 0.02 + r},
    };
    for (const Key_Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(800, 600);
        gui::IGrUnits(-400, -300, 400, 300);
        crystal::Build_Crystal_Cell(c.lengths, c.angles, The_Crystal().cells[0]);
        The_View().view_direction = c.direction;
        The_View().user_axes = c.user;
        Draw_Axes_Key();
        const auto lines = with(Gr_Kind::Line);
        const auto texts = with(Gr_Kind::Text);
        ASSERT_EQ(lines.size(), 2u);
        ASSERT_EQ(texts.size(), 2u);
        ASSERT_EQ(with(Gr_Kind::Segments).size(), 2u);  // the two heads
        EXPECT_DOUBLE_EQ(lines[0]->ux[0], 0.02);
        EXPECT_DOUBLE_EQ(lines[0]->uy[0], 0.02);
        EXPECT_DOUBLE_EQ(lines[0]->ux[1], 0.08);
        EXPECT_DOUBLE_EQ(lines[0]->uy[1], 0.02);
        EXPECT_NEAR(lines[1]->ux[1], c.tip_x, 1e-6);
        EXPECT_NEAR(lines[1]->uy[1], c.tip_y, 1e-6);
        EXPECT_EQ(texts[0]->text, c.first);
        EXPECT_DOUBLE_EQ(texts[0]->ux[0], 0.09);
        EXPECT_DOUBLE_EQ(texts[0]->uy[0], 0.02);
        EXPECT_EQ(texts[1]->text, c.second);
        EXPECT_NEAR(texts[1]->ux[0], c.tip_x + 0.01, 1e-6);
        EXPECT_NEAR(texts[1]->uy[0], c.tip_y, 1e-6);
        for (const auto* p : lines) {
            EXPECT_EQ(p->colour, (gui::Colour{255, 255, 255}));
        }
        EXPECT_EQ(texts[0]->font, 101);
        EXPECT_EQ(texts[0]->font_style, 3);
        // The key's font is 0.02 of the height: 12 pixels of 600.
        EXPECT_NEAR(texts[0]->text_height, 0.02, 1e-9);
        // Units and font restored.
        double x1, y1, x2, y2;
        gui::Gr_Current_Units(x1, y1, x2, y2);
        EXPECT_EQ(x1, -400);
        EXPECT_EQ(y2, 300);
        int font = 0, style = -1;
        double fw = 0, fh = 0;
        gui::Gr_Current_Font(font, style, fw, fh);
        EXPECT_EQ(font, 101);
        EXPECT_EQ(style, 0);
        EXPECT_NEAR(fh, 0.033333, 1e-9);
    }
    // No direction: no arrow, no label.
    select(800, 600);
    The_View().view_direction = 0;
    Draw_Axes_Key();
    EXPECT_TRUE(with(Gr_Kind::Line).empty());
    EXPECT_TRUE(with(Gr_Kind::Text).empty());
    // A cell of no metric (not yet read) draws the key upright, never NaN.
    select(800, 600);
    The_Crystal().cells[0] = crystal::Crystal_Cell{};
    The_View().view_direction = 3;
    Draw_Axes_Key();
    const auto lines = with(Gr_Kind::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[1]->ux[1], 0.02);
    EXPECT_DOUBLE_EQ(lines[1]->uy[1], 0.10);
}

TEST_F(ViewGeometry, CaptionTexts) {
    struct Case {
        int direction;
        Vec3<int> layer, zone;
        const char* want;
    };
    // "(i4)" then left-adjusted: 2 -> "   2" -> "2"; the zone axis as 3i4:
    // [1 1 0] -> "   1   1   0" -> "1   1   0"; [1 -1 0] -> "1  -1   0".
    // The layer is one per direction, so the b* view at layer 2 shows it
    // again after a look along c*.
    const std::vector<Case> cases = {
        {3, {0, 0, 2}, {}, "L= 2"},         {3, {0, 0, -3}, {}, "L= -3"},
        {1, {5, 0, 0}, {}, "H= 5"},         {2, {0, 2, 7}, {}, "K= 2"},
        {4, {}, {1, 1, 0}, "View [uvw]= 1   1   0"}, {4, {}, {1, -1, 0}, "View [uvw]= 1  -1   0"},
        {3, {0, 0, -1000}, {}, "L= ****"},  // wider than the layout: the field is starred
    };
    for (const Case& c : cases) {
        The_View().view_direction = c.direction;
        The_View().layer = c.layer;
        The_View().zone_axis = c.zone;
        EXPECT_EQ(Build_View_Caption(), c.want);
        EXPECT_EQ(The_View().caption, c.want);
    }
    // Another direction leaves the stored caption.
    The_View().view_direction = 0;
    EXPECT_EQ(Build_View_Caption(), "L= ****");

    // Drawn right-justified at (0.95, 0.95) of the square in yellow, font
    // 101 style 1, 0.03 high; the length cuts the text; units and font
    // are restored.
    gui::IGrUnits(-400, -300, 400, 300);
    Draw_View_Caption("L= 2  extra", 4);
    const auto texts = with(Gr_Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, "L= 2");
    EXPECT_EQ(texts[0]->justify, 'R');
    EXPECT_DOUBLE_EQ(texts[0]->ux[0], 0.95);
    EXPECT_DOUBLE_EQ(texts[0]->uy[0], 0.95);
    EXPECT_EQ(texts[0]->colour, (gui::Colour{255, 255, 0}));
    EXPECT_EQ(texts[0]->font, 101);
    EXPECT_EQ(texts[0]->font_style, 1);
    EXPECT_NEAR(texts[0]->text_height, 0.03, 1e-9);
    double x1, y1, x2, y2;
    gui::Gr_Current_Units(x1, y1, x2, y2);
    EXPECT_EQ(x2, 400);
    // A length beyond the text, or below zero, is kept inside it.
    Draw_View_Caption("K= 1", 99);
    Draw_View_Caption("K= 1", -5);
    const auto more = with(Gr_Kind::Text);
    ASSERT_EQ(more.size(), 3u);
    EXPECT_EQ(more[1]->text, "K= 1");
    EXPECT_EQ(more[2]->text, "");
}

TEST_F(ViewGeometry, OrientationProducts) {
    // The user's turn: the first cell's base frame (a*, b*, c* as columns)
    // as the mouse has turned it, times the inverse of the unturned frame.
    // An orthorhombic cell 2 x 4 x 5 with its axes turned by Rz(30) (rows
    // (c,-s,0), (s,c,0), (0,0,1), c = cos 30, s = sin 30) gives Rz(30);
    // the frames built again with that turn give it again, unzoomed.
    Viewed_Crystal& crystal = The_Crystal();
    crystal.cell_count = 1;
    crystal::Build_Crystal_Cell({2, 4, 5}, {90, 90, 90}, crystal.cells[0]);
    Build_Cell_Axes();
    const float c = std::cos(30.0f * 3.14159265f / 180.0f), s = std::sin(30.0f * 3.14159265f / 180.0f);
    const Mat3<float> rz = Mat3<float>::from_rows({{c, -s, 0}, {s, c, 0}, {0, 0, 1}});
    for (Vec3<float>& p : The_Cell_Axes().axes[0]) p = core::matrix_vector(rz, p);
    Builder_Results& br = The_Builder_Results();
    br.combined.reset();
    Combine_View_Orientation();
    ASSERT_TRUE(br.combined.has_value());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR((*br.combined)(i, j), rz(i, j), 1e-6) << i << j;
    The_View().zoom_factor = 2.0f;
    Build_Cell_Axes(br.combined);
    EXPECT_EQ(The_View().zoom_factor, 1.0f);
    // a* = (1/2, 0, 0) turned: (c/2, s/2, 0), drawn and in the base frame.
    EXPECT_NEAR(The_View().cell_frames[0][1][0], c / 2, 1e-6);
    EXPECT_NEAR(The_View().cell_frames[0][1][1], s / 2, 1e-6);
    br.combined.reset();
    Combine_View_Orientation();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR((*br.combined)(i, j), rz(i, j), 1e-6) << i << j;

    // The first cell's current axes as columns: a* = (1,2,0), b* = (0,1,0),
    // c* = (0,0,2): A = rows (1,0,0), (2,1,0), (0,0,2); A . Rz(90) has rows
    // (0,-1,0), (1,-2,0), (0,0,2).
    The_View().orientation = Mat3<float>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
    The_View().cell_frames[0] = {Vec3<float>{0, 0, 0}, Vec3<float>{1, 2, 0}, Vec3<float>{0, 1, 0},
                                 Vec3<float>{0, 0, 2}};
    Orient_First_Cell_Axes();
    EXPECT_EQ(Oriented_First_Cell_Axes(), (Mat3<float>::from_rows({{0, -1, 0}, {1, -2, 0}, {0, 0, 2}})));
}

}  // namespace
}  // namespace kestrel::spotscope
