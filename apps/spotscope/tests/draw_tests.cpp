// SPDX-License-Identifier: GPL-3.0-or-later
// The plane and lattice pictures as the headless backend records them: a
// cubic cell, a few nodes at known view coordinates and a few observed
// reflections set up by hand, and the discs, dots, absence marks,
// resolution circles, cell nets, 3-D points, axes and grids checked against
// positions, radii and colours worked out in the comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "shell.hpp"
#include "state.hpp"
#include "view.hpp"

namespace kestrel::spotscope {
namespace {

using gui::Colour;
using gui::Gr_Kind;
using gui::Gr_Primitive;

constexpr int rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

// The intensity colours of classes 1 to 20 as the view's reset gives them.
const std::array<int, 20> Intensity_Colours = {
    rgb(0, 255, 0),    rgb(0, 0, 251),     rgb(23, 23, 255),   rgb(62, 62, 255),   rgb(31, 131, 184),
    rgb(78, 176, 214), rgb(128, 128, 255), rgb(3, 222, 222),   rgb(103, 254, 213), rgb(10, 245, 169),
    rgb(10, 245, 128), rgb(16, 248, 33),   rgb(135, 222, 18),  rgb(199, 247, 53),  rgb(234, 234, 0),
    rgb(255, 255, 0),  rgb(255, 62, 62),   rgb(255, 60, 60),   rgb(255, 0, 0),     rgb(223, 0, 0)};

Colour colour_of(int c) {
    return Colour{static_cast<std::uint8_t>(c & 255), static_cast<std::uint8_t>((c >> 8) & 255),
                  static_cast<std::uint8_t>((c >> 16) & 255)};
}

class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        gui::Gui_Start_Headless("");
        The_View() = View_State{};
        The_Crystal() = Viewed_Crystal{};
        The_Nodes() = Plane_Nodes{};
        The_Spots() = Spot_Table{};
        Viewed_Crystal& c = The_Crystal();
        crystal::Build_Crystal_Cell({5, 5, 5}, {90, 90, 90}, c.cells[0]);
        c.cell_count = 1;
        c.d_min = 1.0f;
        symmetry::Set_SpaceGroup("P 21 21 21", c.space_group);
        View_State& v = The_View();
        v.show_2d = true;
        v.view_direction = 3;
        v.plane_axes = {Vec3<float>{1, 0, 0}, Vec3<float>{0, 1, 0}};
        v.scale = 200.0f;
        v.spot_size = 0.35f;
        v.intensity_colours = Intensity_Colours;
        fresh();
    }
    void TearDown() override { gui::Gui_End(); }
    void fresh() {
        bitmap = gui::WBitmapCreate(800, 600);
        gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
        gui::IGrUnits(-400, -300, 400, 300);
    }
    const std::vector<Gr_Primitive>& list() const { return gui::Gr_Display_List(gui::Gr_Select_Bitmap, bitmap); }
    std::vector<const Gr_Primitive*> with(Gr_Kind kind, int fill = -1) const {
        std::vector<const Gr_Primitive*> out;
        for (const auto& p : list())
            if (p.kind == kind && (fill < 0 || p.fill == fill)) out.push_back(&p);
        return out;
    }
    // A node with its indices, view coordinates and spacing d.
    static void node(Vec3<int> h, float x, float y, float d) {
        Plane_Nodes& n = The_Nodes();
        crystal::Reflection r;
        r.H = h;
        r.S = d;
        n.list.Refs.push_back(r);
        n.list.Num_Refs = static_cast<int>(n.list.Refs.size());
        n.coordinates.push_back({x, y, 0.0f});
    }
    // A node of the cubic 5 A cell on its lattice position in the c* view.
    static void lattice_node(Vec3<int> h) {
        const float x = 0.2f * float(h[0]), y = 0.2f * float(h[1]);
        node(h, x, y, 1.0f / std::hypot(x, y));
    }
    static void observed(Vec3<int> h, float i_obs, float i_calc = 0.0f) {
        crystal::Reflection_List& l = The_Crystal().reflections;
        crystal::Reflection r;
        r.H = h;
        r.Fobs = i_obs;
        r.Fc = i_calc;
        l.Refs.push_back(r);
        l.Num_Refs = static_cast<int>(l.Refs.size());
    }
    int bitmap = 0;
};

void expect_circle(const Gr_Primitive* p, double x, double y, double r, int colour, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, Gr_Kind::Ellipse);
    // The layer keeps an ellipse as its box: (cx - rx, cx + rx), (cy - ry, cy + ry).
    ASSERT_EQ(p->ux.size(), 2u);
    EXPECT_NEAR((p->ux[0] + p->ux[1]) / 2, x, 1e-3);
    EXPECT_NEAR((p->uy[0] + p->uy[1]) / 2, y, 1e-3);
    EXPECT_NEAR((p->ux[1] - p->ux[0]) / 2, r, 1e-3);
    EXPECT_NEAR((p->uy[1] - p->uy[0]) / 2, r, 1e-3);
    EXPECT_EQ(p->colour, colour_of(colour));
}

TEST(IntensityClasses, RoundedClampedAndGuarded) {
    // I from 0 to 180 over 18 classes: w = 10. 95 -> nint(9.5) = 10 (halves
    // away from zero), 0 -> 0 raised to 1, 180 -> 18, 44 -> 4, 176 -> 18
    // (nint 17.6), 14.9 -> 1. Out of range and non-finite values stay in
    // 1..18; a zero width gives class 1.
    struct Case {
        float value, width;
        int want;
    };
    const float nan = std::nanf(""), inf = INFINITY;
    for (const Case& c : {Case{95, 10, 10}, Case{0, 10, 1}, Case{180, 10, 18}, Case{44, 10, 4}, Case{176, 10, 18},
                          Case{14.9f, 10, 1}, Case{-50, 10, 1}, Case{1e30f, 10, 18}, Case{nan, 10, 1},
                          Case{inf, 10, 18}, Case{95, 0, 1}, Case{95, nan, 1}})
        EXPECT_EQ(Intensity_Class(c.value, 0.0f, c.width, 18), c.want) << c.value << " " << c.width;
    EXPECT_EQ(Intensity_Class(1e30f, 0.0f, 1.0f, 20), 20);
}

TEST_F(Drawing, DiscsOfTheCurrentLayerSizedAndColouredByClass) {
    // The c* view at layer 2: (3 1 2) lies on node (3 1 0) at (0.6, 0.2) Å⁻¹,
    // (1 1 2) on (1 1 0), (2 0 2) on (2 0 0); (3 1 1) is of another layer
    // and (5 5 2) has no node. The range is 0..180 over all five (w = 10):
    // 95 -> class 10, 180 -> 18, 44 -> 4. Radii k * 0.35 / 36 * 200 px:
    // 19.444, 35 and 7.778; centres 200 times the node's position.
    lattice_node({3, 1, 0});
    lattice_node({1, 1, 0});
    lattice_node({2, 0, 0});
    observed({3, 1, 2}, 95);
    observed({3, 1, 1}, 0);
    observed({1, 1, 2}, 180);
    observed({2, 0, 2}, 44);
    observed({5, 5, 2}, 10);
    The_View().layer = {0, 0, 2};
    for (Spot_Matching m : {Spot_Matching::Indexed, Spot_Matching::Every_Pair}) {
        fresh();
        Draw_Intensity_Spots(m);
        const auto discs = with(Gr_Kind::Ellipse, gui::Gr_Solid);
        ASSERT_EQ(discs.size(), 3u);
        expect_circle(discs[0], 120, 40, 10 * 0.35 / 36 * 200, rgb(10, 245, 169), "(3 1 2), class 10");
        expect_circle(discs[1], 40, 40, 35.0, rgb(255, 60, 60), "(1 1 2), class 18");
        expect_circle(discs[2], 80, 0, 4 * 0.35 / 36 * 200, rgb(62, 62, 255), "(2 0 2), class 4");
    }

    // Calculated intensities: I_calc 0, 0, 90, 90, 180 (w = 10) put (3 1 2)
    // in class 1 and the two others in 9.
    fresh();
    The_View().intensity_mode = 1;
    const std::array<float, 5> calc{0, 0, 90, 90, 180};
    for (std::size_t i = 0; i < 5; ++i) The_Crystal().reflections.Refs[i].Fc = calc[i];
    Draw_Intensity_Spots();
    auto discs = with(Gr_Kind::Ellipse, gui::Gr_Solid);
    ASSERT_EQ(discs.size(), 3u);
    EXPECT_EQ(discs[0]->colour, colour_of(Intensity_Colours[0]));
    EXPECT_EQ(discs[1]->colour, colour_of(Intensity_Colours[8]));

    // The difference I_obs - I_calc is written into every reflection's
    // thirteenth field, drawn or not: 95, 0, 90, -46, -170.
    fresh();
    The_View().intensity_mode = 2;
    Draw_Intensity_Spots();
    const std::array<float, 5> diff{95, 0, 90, -46, -170};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(The_Crystal().reflections.Refs[i].Aux2, diff[i]);
    }
    // Range -170..95, w = 265/18: 95 -> 18, 90 -> nint(260/14.72) = 18,
    // -46 -> nint(124/14.72) = nint(8.42) = 8.
    discs = with(Gr_Kind::Ellipse, gui::Gr_Solid);
    ASSERT_EQ(discs.size(), 3u);
    EXPECT_EQ(discs[0]->colour, colour_of(Intensity_Colours[17]));
    EXPECT_EQ(discs[1]->colour, colour_of(Intensity_Colours[17]));
    EXPECT_EQ(discs[2]->colour, colour_of(Intensity_Colours[7]));

    // Equal values: every disc class 1, green, radius 0.35/36*200.
    fresh();
    The_View().intensity_mode = 0;
    for (auto& r : The_Crystal().reflections.Refs) r.Fobs = 7.0f;
    Draw_Intensity_Spots();
    discs = with(Gr_Kind::Ellipse, gui::Gr_Solid);
    ASSERT_EQ(discs.size(), 3u);
    for (const auto* d : discs)
        expect_circle(d, (d->ux[0] + d->ux[1]) / 2, (d->uy[0] + d->uy[1]) / 2, 0.35 / 36 * 200, rgb(0, 255, 0), "equal");
}

TEST_F(Drawing, UserPlaneMatchesAllThreeIndices) {
    // In a user plane the layers do not apply: (1 1 0) is drawn on its
    // node, (1 1 1) is not, though its first two indices agree.
    The_View().view_direction = 4;
    The_View().layer = {0, 0, 5};
    node({1, 1, 0}, 0.2f, 0.0f, 3.54f);
    node({1, 0, 1}, 0.1f, 0.17f, 3.54f);
    observed({1, 1, 0}, 10);
    observed({1, 1, 1}, 20);
    Draw_Intensity_Spots();
    const auto discs = with(Gr_Kind::Ellipse, gui::Gr_Solid);
    ASSERT_EQ(discs.size(), 1u);
    expect_circle(discs[0], 40, 0, 1 * 0.35 / 36 * 200, Intensity_Colours[0], "(1 1 0)");
}

TEST_F(Drawing, IndexedMatchingJoinsThePairsOfTheEveryPairComparison) {
    // Nodes of the plane l = 0 (and, for the a* and b* views, of h = 0 and
    // k = 0), some twice; reflections over several layers, some twice.
    // Both matchings must give the same pairs in the same order.
    std::uint32_t seed = 12345;
    auto next = [&seed](int span) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(2 * span + 1)) - span;
    };
    for (int h = -4; h <= 4; ++h)
        for (int k = -4; k <= 4; ++k) {
            node({h, k, 0}, 0.2f * h, 0.2f * k, 1.0f);
            node({0, h, k}, 0.2f * h, 0.2f * k, 1.0f);
            node({h, 0, k}, 0.2f * h, 0.2f * k, 1.0f);
        }
    node({1, 1, 0}, 0.2f, 0.2f, 1.0f);
    for (int i = 0; i < 400; ++i) observed({next(5), next(5), next(2)}, float(i));
    observed({1, 1, 0}, 1.0f);
    for (int dir = 1; dir <= 4; ++dir)
        for (int layer : {-1, 0, 2}) {
            The_View().view_direction = dir;
            The_View().layer = {layer, layer, layer};
            const auto fast = Observed_Node_Pairs(Spot_Matching::Indexed);
            const auto slow = Observed_Node_Pairs(Spot_Matching::Every_Pair);
            EXPECT_EQ(fast, slow) << "direction " << dir << " layer " << layer;
            EXPECT_FALSE(slow.empty());
        }
    // Counts beyond what the lists hold are walked only as far as they go.
    The_Crystal().reflections.Num_Refs = 100000;
    The_Nodes().list.Num_Refs = 100000;
    The_Nodes().coordinates.resize(10);
    for (const auto& [r, n] : Observed_Node_Pairs()) {
        EXPECT_LT(n, 10);
    }
    Draw_Intensity_Spots();
}

TEST_F(Drawing, LatticeDotsAndAbsenceMarks) {
    // P 21 21 21 at layer 0 of the c* view: h00 and 0k0 with h, k odd are
    // absent (cctbx is_sys_absent agrees for (100), (010), (030), and
    // finds (200), (110), (101), (011), (031) present). The absent nodes get
    // no dot but a magenta outline of radius 0.15 * 0.35 * 200 = 10.5 px;
    // the others a dot (0.75 px, so that it shows) in the point colour; a plus
    // at the origin.
    for (Vec3<int> h : {Vec3<int>{1, 0, 0}, Vec3<int>{2, 0, 0}, Vec3<int>{0, 1, 0}, Vec3<int>{0, 3, 0},
                        Vec3<int>{1, 1, 0}})
        lattice_node(h);
    Draw_Lattice_Points();
    Draw_Absences();
    const auto dots = with(Gr_Kind::Ellipse, gui::Gr_Solid);
    ASSERT_EQ(dots.size(), 2u);
    expect_circle(dots[0], 80, 0, 0.75, rgb(255, 255, 255), "(2 0 0)");
    expect_circle(dots[1], 40, 40, 0.75, rgb(255, 255, 255), "(1 1 0)");
    const auto marks = with(Gr_Kind::Ellipse, gui::Gr_Outline);
    ASSERT_EQ(marks.size(), 3u);
    expect_circle(marks[0], 40, 0, 10.5, rgb(255, 0, 255), "(1 0 0)");
    expect_circle(marks[1], 0, 40, 10.5, rgb(255, 0, 255), "(0 1 0)");
    expect_circle(marks[2], 0, 120, 10.5, rgb(255, 0, 255), "(0 3 0)");
    const auto plus = with(Gr_Kind::Markers);
    ASSERT_EQ(plus.size(), 1u);
    EXPECT_EQ(plus[0]->ux[0], 0.0);
    EXPECT_EQ(plus[0]->colour, colour_of(rgb(0, 0, 255)));

    // At layer 1 the nodes stand for (1 0 1), (0 1 1), (0 3 1) ...: none is
    // absent, so five dots and no mark.
    fresh();
    The_View().layer = {0, 0, 1};
    The_View().point_colour = rgb(200, 100, 50);
    Draw_Lattice_Points();
    Draw_Absences();
    const auto layer_1 = with(Gr_Kind::Ellipse, gui::Gr_Solid);
    EXPECT_EQ(layer_1.size(), 5u);
    for (const auto* d : layer_1) {
        EXPECT_EQ(d->colour, colour_of(rgb(200, 100, 50)));
    }
    EXPECT_TRUE(with(Gr_Kind::Ellipse, gui::Gr_Outline).empty());

    // A space group not yet set (no operators) makes no node absent.
    fresh();
    const symmetry::Space_Group_Data group = The_Crystal().space_group;
    The_Crystal().space_group = symmetry::Space_Group_Data{};
    The_View().layer = {0, 0, 0};
    Draw_Lattice_Points();
    Draw_Absences();
    EXPECT_EQ(with(Gr_Kind::Ellipse, gui::Gr_Solid).size(), 5u);
    EXPECT_TRUE(with(Gr_Kind::Ellipse, gui::Gr_Outline).empty());
    The_Crystal().space_group = group;

    // Nodes of spacing below d_min get no mark: with d_min 2.0 the node
    // (0 3 0), d = 1.667, is left out; (1 0 0) and (0 1 0), d = 5, stay.
    fresh();
    The_View().layer = {0, 0, 0};
    The_Crystal().d_min = 2.0f;
    The_View().absence_colour = rgb(1, 2, 3);
    Draw_Absences();
    const auto kept = with(Gr_Kind::Ellipse, gui::Gr_Outline);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]->colour, colour_of(rgb(1, 2, 3)));
}

TEST_F(Drawing, ResolutionCirclesThroughTheNearestNode) {
    // Nodes of spacing 1.02, 2.0008 and 2.0 A at 1/d from the origin; d_min
    // 0.9. Circle 1 (d = 1.0) passes through the 1.02 node: radius
    // 200/1.02 = 196.078 px. Circle 2 (d = 2.0) takes the first node within
    // 0.001, the 2.0008 one: 200/2.0008. Circle 3 (d = 0.5) is below d_min
    // and not drawn; circles past the count are not drawn either.
    node({5, 0, 0}, 1.0f / 1.02f, 0.0f, 1.02f);
    node({0, 2, 0}, 0.0f, 1.0f / 2.0008f, 2.0008f);
    node({2, 0, 0}, 1.0f / 2.0f, 0.0f, 2.0f);
    The_Crystal().d_min = 0.9f;
    View_State& v = The_View();
    v.resolution_circles[0] = {rgb(0, 0, 255), 1.0f};
    v.resolution_circles[1] = {rgb(0, 128, 255), 2.0f};
    v.resolution_circles[2] = {rgb(0, 255, 255), 0.5f};
    v.resolution_circles[3] = {rgb(128, 255, 128), 2.5f};
    v.resolution_circle_count = 3;
    Draw_Resolution_Circles();
    auto rings = with(Gr_Kind::Ellipse, gui::Gr_Outline);
    ASSERT_EQ(rings.size(), 2u);
    expect_circle(rings[0], 0, 0, 200.0 / 1.02, rgb(0, 0, 255), "d 1.0");
    expect_circle(rings[1], 0, 0, 200.0 / 2.0008, rgb(0, 128, 255), "d 2.0");

    // A count beyond the ten circles is held to ten; those not defined keep
    // the d-spacing -1 and are not drawn.
    fresh();
    v.resolution_circle_count = 25;
    Draw_Resolution_Circles();
    rings = with(Gr_Kind::Ellipse, gui::Gr_Outline);
    ASSERT_EQ(rings.size(), 3u);
    expect_circle(rings[2], 0, 0, 200.0 / 2.0008, rgb(128, 255, 128), "d 2.5");

    // No nodes: no circle.
    fresh();
    The_Nodes() = Plane_Nodes{};
    Draw_Resolution_Circles();
    EXPECT_TRUE(with(Gr_Kind::Ellipse).empty());
}

TEST_F(Drawing, CellNets) {
    struct Case {
        const char* what;
        Vec3<float> lengths, angles;
        int direction;
        std::array<Vec3<int>, 2> user;
        std::size_t lines;
        double e1x, e2x, e2y;  // Å⁻¹
    };
    // Cubic 5 A, d_min 1: |a*| = 0.2, N = nint(5) + 1 = 6 per axis; the
    // lines along e1 are those with i < 6 (12 x 13) and along e2 j < 6
    // (13 x 12): 312. Hexagonal a = b = 3, c = 5, gamma = 120 (cctbx:
    // a* = b* = 0.3849002, gamma* = 60): N = nint(2.598) + 1 = 4, 2 x 8 x 9
    // = 144 lines, e2 = (0.19245, 0.33333). A user plane of (1 1 0) and
    // (0 0 1) in the cubic cell is netted from those axes: |u1| = 0.28284,
    // N1 = nint(3.54) + 1 = 5, N2 = 6: 10 x 13 + 11 x 12 = 262 lines.
    const std::vector<Case> cases = {
        {"cubic", {5, 5, 5}, {90, 90, 90}, 3, {}, 312, 0.2, 0.0, 0.2},
        {"hexagonal", {3, 3, 5}, {90, 90, 120}, 3, {}, 144, 0.3849002, 0.3849002 / 2, 0.3333333},
        {"user plane", {5, 5, 5}, {90, 90, 90}, 4, {{{1, 1, 0}, {0, 0, 1}}}, 262, 0.2828427, 0.0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        crystal::Build_Crystal_Cell(c.lengths, c.angles, The_Crystal().cells[0]);
        The_View().view_direction = c.direction;
        The_View().user_axes = c.user;
        The_View().show_cell_grid = true;
        Draw_View_Frame();
        std::vector<const Gr_Primitive*> blue, red;
        for (const auto* p : with(Gr_Kind::Line)) {
            if (p->colour == colour_of(rgb(0, 0, 255))) blue.push_back(p);
            if (p->colour == colour_of(255)) red.push_back(p);
        }
        EXPECT_EQ(blue.size() + red.size(), c.lines);
        ASSERT_EQ(blue.size(), 2u);  // the two cell edges from the origin
        EXPECT_NEAR(blue[0]->ux[0], 0.0, 1e-9);
        EXPECT_NEAR(blue[0]->ux[1], c.e1x * 200, 1e-3);
        EXPECT_NEAR(blue[0]->uy[1], 0.0, 1e-3);
        EXPECT_NEAR(blue[1]->ux[1], c.e2x * 200, 1e-3);
        EXPECT_NEAR(blue[1]->uy[1], c.e2y * 200, 1e-3);
        EXPECT_EQ(red.front()->line_width, 1);
    }
    // A resolution of zero (or a cell of no metric) gives no bound: no net,
    // and no overflowing count.
    fresh();
    The_View().view_direction = 3;
    The_Crystal().d_min = 0.0f;
    Draw_Cell_Grid({1, 0, 0}, {0, 1, 0}, 0.0f);
    The_Crystal().cells[0] = crystal::Crystal_Cell{};
    Draw_Cell_Grid({1, 0, 0}, {0, 1, 0}, 1.0f);
    EXPECT_TRUE(with(Gr_Kind::Line).empty());
}

TEST_F(Drawing, FrameFollowsEverySwitch) {
    // One node of each kind: (2 0 0) present with an observed reflection,
    // (1 0 0) absent, and one resolution circle through (2 0 0).
    lattice_node({2, 0, 0});
    lattice_node({1, 0, 0});
    observed({2, 0, 0}, 10);
    View_State& v = The_View();
    v.resolution_circles[0] = {rgb(0, 0, 255), 2.5f};
    v.resolution_circle_count = 1;
    v.layer = {0, 0, 3};
    v.layer = {0, 0, 0};
    struct Case {
        bool grid, observed, absences, circles;
        std::size_t solid_ellipses, outline_ellipses, lines_min;
    };
    // Always: one dot (2 0 0), the origin's plus, the key (2 shafts), the
    // caption. Observed adds a disc; absences a ring at (1 0 0); circles a
    // ring of radius 80; the grid 312 lines.
    const std::vector<Case> cases = {
        {false, false, false, false, 1, 0, 2},
        {false, true, false, false, 2, 0, 2},
        {false, false, true, false, 1, 1, 2},
        {false, false, false, true, 1, 1, 2},
        {true, true, true, true, 2, 2, 314},
    };
    for (const Case& c : cases) {
        fresh();
        v.show_cell_grid = c.grid, v.show_observed = c.observed;
        v.show_absences = c.absences, v.show_resolution_circles = c.circles;
        Draw_View_Frame();
        ASSERT_GE(list().size(), 2u);
        EXPECT_EQ(list().front().kind, Gr_Kind::Clear);
        // The black ground over the whole area, then the picture.
        EXPECT_EQ(list()[1].kind, Gr_Kind::Rectangle);
        EXPECT_EQ(list()[1].colour, colour_of(0));
        EXPECT_EQ(list()[1].fill, gui::Gr_Solid);
        EXPECT_EQ(list()[1].ux[0], -400);
        EXPECT_EQ(list()[1].uy[1], 300);
        EXPECT_EQ(with(Gr_Kind::Ellipse, gui::Gr_Solid).size(), c.solid_ellipses);
        EXPECT_EQ(with(Gr_Kind::Ellipse, gui::Gr_Outline).size(), c.outline_ellipses);
        EXPECT_EQ(with(Gr_Kind::Line).size(), c.lines_min);
        const auto texts = with(Gr_Kind::Text);
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0]->text, "a*");
        EXPECT_EQ(texts[1]->text, "b*");
        EXPECT_EQ(texts.back()->text, "L= 0");
        EXPECT_EQ(list().back().kind, Gr_Kind::Text);
        double x1, y1, x2, y2;
        gui::Gr_Current_Units(x1, y1, x2, y2);
        EXPECT_EQ(x1, -400);
        EXPECT_EQ(y2, 300);
    }
    EXPECT_EQ(v.caption, "L= 0");
}

TEST_F(Drawing, RecordedLinesOfTheFrame) {
    // The headless record of one frame: a node (2 0 0) set at (0.5, 0) and
    // one observed reflection on it (a single value: class 1, green) with
    // spot size 9/16, so that the radius is 9/16 / 36 * 200 = 3.125 pixels
    // about (100, 0); the caption last, right-justified in yellow.
    node({2, 0, 0}, 0.5f, 0.0f, 2.0f);
    observed({2, 0, 0}, 42);
    The_View().show_observed = true;
    The_View().spot_size = 0.5625f;
    Draw_View_Frame();
    const std::string b = "\"bitmap\":" + std::to_string(bitmap) + ",";
    const std::vector<std::string> want = {
        "{\"call\":\"Gr\"," + b + "\"kind\":\"clear\"",
        "{\"call\":\"Gr\"," + b + "\"kind\":\"ellipse\",\"colour\":[0,255,0],\"fill\":\"solid\",\"points\":2,"
                                  "\"first\":[96.875,-3.125],\"last\":[103.125,3.125]}",
        "{\"call\":\"Gr\"," + b + "\"kind\":\"text\",\"colour\":[255,255,0],",
    };
    const auto& record = gui::Headless_Record();
    std::size_t at = 0;
    for (const std::string& w : want) {
        while (at < record.size() && record[at].rfind(w, 0) != 0) ++at;
        EXPECT_LT(at, record.size()) << "no line after the ones before begins " << w;
    }
    ASSERT_LT(at, record.size());
    EXPECT_EQ(record[at], "{\"call\":\"Gr\"," + b +
                              "\"kind\":\"text\",\"colour\":[255,255,0],\"text\":\"L= 0\",\"font\":101,\"style\":1,"
                              "\"justify\":\"R\",\"points\":1,\"first\":[0.95,0.95]}");
}

class LatticeView : public Drawing {
protected:
    void SetUp() override {
        Drawing::SetUp();
        gui::WindowOpen("Spotscope", 800, 600);
        pane = gui::Window_Canvas(gui::Root_Window);
        The_Shell().lattice_bitmap = 0;
        View_State& v = The_View();
        v.show_2d = false, v.show_3d = true;
        v.scale = 100.0f;
        v.pan = {0.1f, -0.05f};
        v.cell_axis_colours = {{{rgb(0, 0, 255), rgb(255, 0, 0), rgb(0, 255, 0)},
                                {rgb(255, 255, 0), rgb(0, 255, 255), rgb(255, 0, 255)},
                                {rgb(0, 0, 191), rgb(0, 0, 251), rgb(3, 222, 222)}}};
        v.cell_frames[0] = {Vec3<float>{0, 0, 0}, Vec3<float>{0.2f, 0, 0.3f}, Vec3<float>{0, 0.2f, -0.1f},
                            Vec3<float>{0.05f, 0.05f, 0.2f}};
        v.cell_frames[1] = {Vec3<float>{0, 0, 0}, Vec3<float>{0.3f, 0, 0}, Vec3<float>{0, 0.3f, 0},
                            Vec3<float>{0, 0, 0.3f}};
        The_Crystal().cell_count = 2;
        // x, y, z, value, spacing: values 50, 10, 100, 30, 70, 5; the 70
        // one is hidden and the 5 one has d below d_min.
        Spot_Table& s = The_Spots();
        s.rows = {{0.1f, 0.2f, 0, 50, 2}, {-0.3f, 0.1f, 0, 10, 2}, {0.4f, -0.2f, 0, 100, 2},
                  {0.0f, 0.3f, 0, 30, 2}, {0.2f, 0.2f, 0, 70, 2},  {0.1f, 0.1f, 0, 5, 0.5f}};
        s.visible = {true, true, true, true, false, true};
        s.count = 6;
    }
    const std::vector<Gr_Primitive>& drawn() const {
        return gui::Gr_Display_List(gui::Gr_Select_Bitmap, The_Shell().lattice_bitmap);
    }
    int pane = 0;
};

TEST_F(LatticeView, PointsSortedByValueAxesAndGrids) {
    View_State& v = The_View();
    v.show_observed = true;
    v.cell_grid_shown[0] = true;
    v.cell_grid_range[0] = {{{0, 1}, {0, 1}, {0, 1}}};
    v.orientation = Mat3<float>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
    Draw_Reciprocal_Lattice();
    ASSERT_NE(The_Shell().lattice_bitmap, 0);
    const auto& l = drawn();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.front().kind, Gr_Kind::Clear);
    // The range 5..100 over all six rows, w = 95/20 = 4.75; drawn in
    // ascending order, the hidden and the too-fine rows left out:
    // 10 -> nint(1.05) = 1, 30 -> nint(5.26) = 5, 50 -> nint(9.47) = 9,
    // 100 -> 20. Radius 0.004 * 100 = 0.4 px at 100 (x + 0.1, y - 0.05).
    std::vector<const Gr_Primitive*> dots;
    for (const auto& p : l)
        if (p.kind == Gr_Kind::Ellipse) dots.push_back(&p);
    ASSERT_EQ(dots.size(), 4u);
    expect_circle(dots[0], -20, 5, 0.4, Intensity_Colours[0], "10");
    expect_circle(dots[1], 10, 25, 0.4, Intensity_Colours[4], "30");
    expect_circle(dots[2], 20, 15, 0.4, Intensity_Colours[8], "50");
    expect_circle(dots[3], 50, -25, 0.4, Intensity_Colours[19], "100");
    for (const auto* d : dots) {
        EXPECT_EQ(d->fill, gui::Gr_Solid);
    }

    // The axes of both cells from the pan point (10, -5) in their colours,
    // then cell 1's grid: 4 lines per axis over [0, 1]^3.
    std::vector<const Gr_Primitive*> lines;
    for (const auto& p : l)
        if (p.kind == Gr_Kind::Line) lines.push_back(&p);
    ASSERT_EQ(lines.size(), 3u + 12u + 3u);
    EXPECT_NEAR(lines[0]->ux[0], 10, 1e-4);
    EXPECT_NEAR(lines[0]->uy[0], -5, 1e-4);
    EXPECT_NEAR(lines[0]->ux[1], 30, 1e-4);   // 100 * (0.1 + 0.2)
    EXPECT_NEAR(lines[0]->uy[1], -5, 1e-4);
    EXPECT_EQ(lines[0]->colour, colour_of(rgb(0, 0, 255)));
    EXPECT_EQ(lines[1]->colour, colour_of(rgb(255, 0, 0)));
    EXPECT_EQ(lines[2]->colour, colour_of(rgb(0, 255, 0)));
    EXPECT_NEAR(lines[2]->ux[1], 15, 1e-4);   // 100 * (0.1 + 0.05)
    EXPECT_NEAR(lines[2]->uy[1], 0, 1e-4);    // 100 * (-0.05 + 0.05)
    // The first grid line of axis 1 (i = 0, j = 0): from 0 to a1.
    EXPECT_EQ(lines[3]->colour, colour_of(rgb(0, 0, 255)));
    EXPECT_NEAR(lines[3]->ux[1], 30, 1e-4);
    // The second (i = 0, j = 1): from a2 to a1 + a2: (10, 15) to (30, 15).
    EXPECT_NEAR(lines[4]->ux[0], 10, 1e-4);
    EXPECT_NEAR(lines[4]->uy[0], 15, 1e-4);
    EXPECT_NEAR(lines[4]->ux[1], 30, 1e-4);
    for (int k = 7; k < 11; ++k) {
        EXPECT_EQ(lines[static_cast<std::size_t>(k)]->colour, colour_of(rgb(255, 0, 0)));
    }
    for (int k = 11; k < 15; ++k) {
        EXPECT_EQ(lines[static_cast<std::size_t>(k)]->colour, colour_of(rgb(0, 255, 0)));
    }
    EXPECT_EQ(lines[15]->colour, colour_of(rgb(255, 255, 0)));
    EXPECT_EQ(lines[17]->colour, colour_of(rgb(255, 0, 255)));

    // The bitmap is put on the window, whose units are the view's again.
    const auto& shown = gui::Gr_Display_List(gui::Gr_Select_Pane, pane);
    ASSERT_FALSE(shown.empty());
    bool put = false;
    for (const auto& p : shown) put = put || (p.kind == Gr_Kind::Bitmap && p.bitmap == The_Shell().lattice_bitmap);
    EXPECT_TRUE(put);
    double x1, y1, x2, y2;
    gui::Gr_Current_Units(x1, y1, x2, y2);
    EXPECT_DOUBLE_EQ(x1, Current_View_Units().left);
    EXPECT_DOUBLE_EQ(y2, Current_View_Units().top);
    // The first cell's axes as columns (0.2,0,0.3), (0,0.2,-0.1),
    // (0.05,0.05,0.2) times Rz(90) rows (0,-1,0), (1,0,0), (0,0,1): the
    // columns become (b*, -a*, c*).
    const Mat3<float>& m = Oriented_First_Cell_Axes();
    EXPECT_FLOAT_EQ(m(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(m(1, 0), 0.2f);
    EXPECT_FLOAT_EQ(m(2, 0), -0.1f);
    EXPECT_FLOAT_EQ(m(0, 1), -0.2f);
    EXPECT_FLOAT_EQ(m(2, 1), -0.3f);
    EXPECT_FLOAT_EQ(m(2, 2), 0.2f);
}

TEST_F(LatticeView, ObservedOffLeavesAxesAndGrids) {
    // With "Observed reflections" off only the cell axes appear; a spot
    // count beyond the table and a grid range given upside down draw
    // nothing more and nothing out of bounds.
    The_Spots().count = 1000;
    The_View().cell_grid_shown[1] = true;
    The_View().cell_grid_range[1] = {{{1, 0}, {0, 1}, {0, 1}}};
    Draw_Reciprocal_Lattice();
    std::size_t ellipses = 0, lines = 0;
    for (const auto& p : drawn()) {
        ellipses += p.kind == Gr_Kind::Ellipse;
        lines += p.kind == Gr_Kind::Line;
    }
    EXPECT_EQ(ellipses, 0u);
    // Cell 2's grid with lo_1 > hi_1: the axis-1 lines (4 of them, from
    // lo_1 a1 to hi_1 a1) remain, the two other families are empty.
    EXPECT_EQ(lines, 6u + 4u);
    The_View().show_observed = true;
    Draw_Reciprocal_Lattice();  // a count of 1000 over 6 rows
}

TEST_F(LatticeView, BitmapFollowsTheWindowSize) {
    // A bitmap of another size than the window (a resize the shell has not
    // followed yet) is made again at the window's size before the drawing.
    The_Shell().lattice_bitmap = gui::WBitmapCreate(10, 10);
    Draw_Reciprocal_Lattice();
    gui::IGrSelect(gui::Gr_Select_Bitmap, The_Shell().lattice_bitmap);
    EXPECT_EQ(gui::Gr_Width(), gui::Pane_Width(pane));
    EXPECT_EQ(gui::Gr_Height(), gui::Pane_Height(pane));
    EXPECT_FALSE(drawn().empty());
}

TEST_F(LatticeView, AxesSortedByDepth) {
    // z of a*, b*, c*: 0.3, -0.1, 0.2: drawn b*, c*, a* (increasing z).
    Draw_Cell_Axes_Sorted(0);
    std::vector<Colour> order;
    for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Bitmap, bitmap))
        if (p.kind == Gr_Kind::Line) order.push_back(p.colour);
    const std::vector<Colour> want = {colour_of(rgb(255, 0, 0)), colour_of(rgb(0, 255, 0)), colour_of(rgb(0, 0, 255))};
    EXPECT_EQ(order, want);
}

}  // namespace
}  // namespace kestrel::spotscope
