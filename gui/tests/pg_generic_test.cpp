// SPDX-License-Identifier: GPL-3.0-or-later
// The generic plots of pg through the headless backend: XY sets (polyline,
// markers, error bars of full length), histogram bars side by side in equal
// slices, the polar frame kept square in pixels with markers at
// (r cos t, r sin t), and pies whose sectors sweep their shares clockwise
// from the start angle. Expected positions are worked by hand in the
// comments.
#include <gtest/gtest.h>

#include <cmath>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/pg.hpp"

using namespace kestrel::gui;

namespace {

constexpr double pi = 3.14159265358979323846;

class Pg_Generic : public ::testing::Test {
protected:
    void SetUp() override {
        Gui_Start_Headless("");
        bitmap = WBitmapCreate(1000, 600);
        IGrSelect(Gr_Select_Bitmap, bitmap);
        Pg_Frame(0.15, 0.15, 0.85, 0.85);
        Pg_Data_Range(0, 10, 0, 100);
    }
    void TearDown() override { Gui_End(); }
    std::vector<Gr_Primitive> tagged(std::string_view tag) const {
        std::vector<Gr_Primitive> out;
        for (const auto& p : Gr_Display_List(Gr_Select_Bitmap, bitmap))
            if (p.tag == tag) out.push_back(p);
        return out;
    }
    int bitmap = 0;
};

}  // namespace

TEST_F(Pg_Generic, XYSetsDrawTheirLineMarkersAndFullLengthErrorBars) {
    Pg_XY_Set s;
    s.x = {1, 2, 3};
    s.y = {10, 40, 20};
    s.e = {2, 4, 6};
    s.line_colour = {255, 0, 0};
    s.marker = 222;
    s.marker_colour = {0, 0, 255};
    Pg_XY(s);
    const auto line = tagged("pg_data");
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].kind, Gr_Kind::Polyline);
    EXPECT_EQ(line[0].ux, s.x);
    EXPECT_EQ(line[0].uy, s.y);
    EXPECT_EQ(line[0].colour, (Colour{255, 0, 0}));
    EXPECT_TRUE(line[0].clip);
    const auto marks = tagged("pg_marker");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].symbol, 222);
    EXPECT_EQ(marks[0].colour, (Colour{0, 0, 255}));
    EXPECT_EQ(marks[0].uy, s.y);
    // Bars from y - e/2 to y + e/2: 9..11, 38..42, 17..23.
    const auto bars = tagged("pg_error_bar");
    ASSERT_EQ(bars.size(), 1u);
    ASSERT_EQ(bars[0].uy.size(), 6u);
    const double want[6] = {9, 11, 38, 42, 17, 23};
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(bars[0].uy[i], want[i]) << i;

    // A scatter set: markers only; without errors no bars.
    Pg_XY_Set scatter;
    scatter.x = {1, 2};
    scatter.y = {5, 6};
    scatter.line = false;
    scatter.marker = 221;
    Pg_XY(scatter);
    EXPECT_EQ(tagged("pg_data").size(), 1u);
    EXPECT_EQ(tagged("pg_marker").size(), 2u);
    EXPECT_EQ(tagged("pg_error_bar").size(), 1u);
}

// Three values over x 0..6 with two sets: slices of width 2, the second
// set's bar in the right half of each slice: [1,2], [3,4], [5,6].
TEST_F(Pg_Generic, HistogramBarsShareEqualSlicesSideBySide) {
    Pg_Histogram({5, -3, 8}, 0, 6, Colour{0, 128, 0}, Gr_Solid, 1, 2);
    const auto bars = tagged("pg_bar");
    ASSERT_EQ(bars.size(), 6u);  // a solid bar and its outline each
    const double left[3] = {1, 3, 5}, top[3] = {5, -3, 8};
    for (int i = 0; i < 3; ++i) {
        const auto& b = bars[static_cast<std::size_t>(2 * i)];
        EXPECT_EQ(b.kind, Gr_Kind::Rectangle);
        EXPECT_EQ(b.fill, Gr_Solid);
        EXPECT_EQ(b.colour, (Colour{0, 128, 0}));
        EXPECT_DOUBLE_EQ(b.ux[0], left[i]);
        EXPECT_DOUBLE_EQ(b.ux[1], left[i] + 1);
        EXPECT_DOUBLE_EQ(b.uy[0], 0);
        EXPECT_DOUBLE_EQ(b.uy[1], top[i]);
        EXPECT_EQ(bars[static_cast<std::size_t>(2 * i + 1)].fill, Gr_Outline);
    }
    Pg_Histogram({1}, 0, 1, Colour{}, Gr_Solid, 2, 2);  // no such set: nothing
    Pg_Histogram({}, 0, 1, Colour{});
    EXPECT_EQ(tagged("pg_bar").size(), 6u);
}

// The frame 0.15..0.85 of a 1000 x 600 bitmap is 700 x 420 pixels: the
// square is 420 pixels, 0.42 of the width, centred at 0.5, so its graphics
// x runs 0.29..0.71 and y 0.15..0.85. A marker at r 2, 90 degrees lies at
// (0, 2) in plot units, the top of a frame of radius 2.
TEST_F(Pg_Generic, PolarFrameStaysSquareAndMarkersSitAtTheirAngles) {
    Pg_Polar_Frame(2.0, "NT");
    const auto circle = tagged("pg_frame");
    ASSERT_EQ(circle.size(), 1u);
    EXPECT_EQ(circle[0].kind, Gr_Kind::Ellipse);
    EXPECT_NEAR(circle[0].gx[0], 0.29, 1e-9);
    EXPECT_NEAR(circle[0].gx[1], 0.71, 1e-9);
    EXPECT_NEAR(circle[0].gy[0], 0.15, 1e-9);
    EXPECT_NEAR(circle[0].gy[1], 0.85, 1e-9);
    // Rings at 0.5, 1, 1.5 (ticks of 0..2 at most 5: step 0.5) and 12 radii.
    std::size_t rings = 0, radii = 0;
    for (const auto& p : tagged("pg_polar_grid")) {
        rings += p.kind == Gr_Kind::Ellipse;
        radii += p.kind == Gr_Kind::Line;
        EXPECT_EQ(p.line_type, Gr_Dotted);
    }
    EXPECT_EQ(rings, 3u);
    EXPECT_EQ(radii, 12u);
    std::size_t angles = 0;
    for (const auto& p : tagged("pg_label")) angles += p.text == "330" || p.text == "90";
    EXPECT_EQ(angles, 2u);

    Pg_Polar_Markers({2, 1}, {90, 180}, Colour{1, 2, 3}, 223);
    const auto m = tagged("pg_data");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NEAR(m[0].ux[0], 0, 1e-12);
    EXPECT_NEAR(m[0].uy[0], 2, 1e-12);
    EXPECT_NEAR(m[0].ux[1], -1, 1e-12);
    EXPECT_NEAR(m[0].gx[0], 0.5, 1e-9);
    EXPECT_NEAR(m[0].gy[0], 0.85, 1e-9);
    EXPECT_EQ(m[0].symbol, 223);
}

// Values 1, 3 (and a zero that gives no sector): shares 25 % and 75 %; the
// first sector runs clockwise from 90 to 0 degrees, the second from 0 to
// -270 (= 90). Labels at the middle of each arc: 45 degrees (right half,
// left-justified) and -135 degrees (left half, right-justified).
TEST_F(Pg_Generic, PieSectorsSweepTheirSharesClockwise) {
    Pg_Pie({{1, Colour{255, 0, 0}, "a 25.0%"}, {0, Colour{}, "none"}, {3, Colour{0, 0, 255}, "b 75.0%"}});
    const auto sec = tagged("pg_sector");
    ASSERT_EQ(sec.size(), 4u);  // two polygons per sector: fill and outline
    auto angle = [](const Gr_Primitive& p, std::size_t i) { return std::atan2(p.uy[i], p.ux[i]) * 180 / pi; };
    EXPECT_EQ(sec[0].fill, Gr_Solid);
    EXPECT_EQ(sec[0].colour, (Colour{255, 0, 0}));
    EXPECT_DOUBLE_EQ(sec[0].ux[0], 0);
    EXPECT_NEAR(angle(sec[0], 1), 90, 1e-9);
    EXPECT_NEAR(angle(sec[0], sec[0].ux.size() - 1), 0, 1e-9);
    EXPECT_EQ(sec[2].colour, (Colour{0, 0, 255}));
    EXPECT_NEAR(angle(sec[2], 1), 0, 1e-9);
    EXPECT_NEAR(angle(sec[2], sec[2].ux.size() - 1), 90, 1e-9);
    // At most 2 degrees between arc points: 270 degrees in 135 steps.
    EXPECT_EQ(sec[2].ux.size(), 137u);
    const auto text = tagged("pg_sector_text");
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[0].text, "a 25.0%");
    EXPECT_EQ(text[0].justify, 'L');
    EXPECT_EQ(text[1].text, "b 75.0%");
    EXPECT_EQ(text[1].justify, 'R');
    // Nothing positive: nothing drawn.
    const std::size_t before = Gr_Display_List(Gr_Select_Bitmap, bitmap).size();
    Pg_Pie({{0, Colour{}, "x"}, {-2, Colour{}, "y"}});
    EXPECT_EQ(Gr_Display_List(Gr_Select_Bitmap, bitmap).size(), before);
}
