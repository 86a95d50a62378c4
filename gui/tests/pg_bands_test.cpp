// SPDX-License-Identifier: GPL-3.0-or-later
// Filled contour bands as polygons bounded by the level curves, and the
// 3-D contour view with its styled axes, through the headless backend: the
// bands' areas against the analytic areas between two level curves, and
// the projected lines against the projection worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/instrument/map_contours.hpp"

using namespace kestrel::gui;

namespace {

constexpr double pi = 3.14159265358979323846;

// A map of f over n x n nodes evenly from lo to hi both ways.
template <class F>
Pg_Contour_Map grid_of(int n, double lo, double hi, F f) {
    Pg_Contour_Map m;
    for (int i = 0; i < n; ++i) m.x.push_back(lo + (hi - lo) * i / (n - 1));
    m.y = m.x;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) m.z.push_back(static_cast<float>(f(m.x[i], m.y[j])));
    return m;
}

double band_area(const Pg_Band_Polygons& b) {
    double total = 0;
    for (std::size_t p = 0; p < b.x.size(); ++p) {
        double a = 0;
        const auto& x = b.x[p];
        const auto& y = b.y[p];
        for (std::size_t i = 0; i < x.size(); ++i) {
            const std::size_t k = (i + 1) % x.size();
            a += x[i] * y[k] - x[k] * y[i];
        }
        total += std::abs(a) / 2;
    }
    return total;
}

}  // namespace

// Band areas against the analytic areas between level curves:
// - f = x^2 + y^2 on [-1, 1]^2: the level c is the circle of radius sqrt c,
//   so band 0 (up to 0.25) is the disc pi/4, band 1 (0.25..0.64) the ring
//   pi (0.64 - 0.25), band 2 the rest of the square, 4 - 0.64 pi. On a grid
//   of spacing 0.05 the piecewise-linear surface lies above f by at most
//   h^2/4 = 6e-4, which moves each circle by under 1e-3 and its area by
//   under 0.005.
// - f = x y on [0, 1]^2 (bilinear, so the cells' bilinear values are f
//   itself): {x y <= c} has the area c - c ln c (c below the hyperbola's
//   foot, then c/x up to 1), 0.596574 for c = 0.25; on two cells each way,
//   each cut into 20 x 20 sub-cells (h = 0.025), the linear pieces lie
//   within h^2/4 = 1.6e-4 of f, whose gradient is at least 0.7 along the
//   curve (1.4 long), which moves the area by under 1e-3.
// - f = x on [0, 1]^2: interpolated exactly, so the bands 0..0.3, 0.3..0.7
//   and 0.7..1 have the areas 0.3, 0.4 and 0.3 to rounding.
TEST(Pg_Bands, BandAreasMatchTheAreasBetweenLevelCurves) {
    struct Case {
        const char* what;
        Pg_Contour_Map map;
        std::vector<double> levels;
        int subdivisions;
        std::vector<double> areas;
        double tolerance;
    };
    const double c = 0.25;
    const std::vector<Case> cases = {
        {"paraboloid", grid_of(41, -1, 1, [](double x, double y) { return x * x + y * y; }), {0.25, 0.64, 2.0}, 1,
         {pi * 0.25, pi * (0.64 - 0.25), 4 - pi * 0.64}, 0.005},
        {"hyperbola", grid_of(3, 0, 1, [](double x, double y) { return x * y; }), {c, 1.0}, 20,
         {c - c * std::log(c), 1 - (c - c * std::log(c))}, 1e-3},
        {"plane", grid_of(5, 0, 1, [](double x, double) { return x; }), {0.3, 0.7, 1.0}, 3, {0.3, 0.4, 0.3}, 1e-6},
    };
    for (Case k : cases) {
        k.map.levels = k.levels;
        k.map.subdivisions = k.subdivisions;
        const auto bands = Pg_Contour_Band_Polygons(k.map);
        ASSERT_EQ(bands.size(), k.areas.size()) << k.what;
        for (std::size_t b = 0; b < bands.size(); ++b)
            EXPECT_NEAR(band_area(bands[b]), k.areas[b], k.tolerance) << k.what << " band " << b;
    }
}

// The band pieces of the plane lie between their levels (x is the value),
// with vertices on the level lines themselves; the curve x y = 1/4 is
// found far better on sub-cells than on the two cells alone.
TEST(Pg_Bands, PiecesLieBetweenTheirLevelsAndSubcellsFollowTheCurve) {
    Pg_Contour_Map plane = grid_of(5, 0, 1, [](double x, double) { return x; });
    plane.levels = {0.3, 0.7, 1.0};
    const auto bands = Pg_Contour_Band_Polygons(plane);
    ASSERT_EQ(bands.size(), 3u);
    const double lo[3] = {0, 0.3, 0.7}, hi[3] = {0.3, 0.7, 1};
    for (std::size_t b = 0; b < 3; ++b) {
        bool on_level = false;
        for (const auto& xs : bands[b].x)
            for (double x : xs) {
                EXPECT_GE(x, lo[b] - 1e-12) << b;
                EXPECT_LE(x, hi[b] + 1e-12) << b;
                on_level = on_level || (b > 0 && std::abs(x - lo[b]) < 1e-12);
            }
        if (b > 0) EXPECT_TRUE(on_level) << b;
    }
    const double exact = 0.25 - 0.25 * std::log(0.25);
    auto error_with = [&](int n) {
        Pg_Contour_Map m = grid_of(3, 0, 1, [](double x, double y) { return x * y; });
        m.levels = {0.25, 1.0};
        m.subdivisions = n;
        return std::abs(band_area(Pg_Contour_Band_Polygons(m)[0]) - exact);
    };
    EXPECT_LT(error_with(20), 0.2 * error_with(1));
}

// A node that is not a number leaves its four cells out (4 of 16 cells of
// the unit square: 0.25); sizes that do not match give no bands.
TEST(Pg_Bands, CellsWithoutAValueAreLeftOut) {
    Pg_Contour_Map m = grid_of(5, 0, 1, [](double x, double) { return x; });
    m.levels = {0.5, 1.0};
    m.z[2 + 5 * 2] = std::numeric_limits<float>::quiet_NaN();
    const auto bands = Pg_Contour_Band_Polygons(m);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_NEAR(band_area(bands[0]) + band_area(bands[1]), 0.75, 1e-9);
    m.z.pop_back();
    EXPECT_TRUE(Pg_Contour_Band_Polygons(m).empty());
}

class Pg_Bands_Drawn : public ::testing::Test {
protected:
    void SetUp() override {
        Gui_Start_Headless("");
        bitmap = WBitmapCreate(400, 400);
        IGrSelect(Gr_Select_Bitmap, bitmap);
        Pg_Frame(0, 0, 1, 1);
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

// Each piece is one solid polygon in its band's colour, clipped by the
// frame; the current colour comes back.
TEST_F(Pg_Bands_Drawn, FillDrawsEachPieceAsASolidPolygonInItsBandColour) {
    Pg_Contour_Map m = grid_of(5, 0, 1, [](double x, double) { return x; });
    m.levels = {0.5, 1.0};
    m.colours = {{255, 0, 0}, {0, 0, 255}};
    Pg_Data_Range(0, 1, 0, 1);
    IGrColourN(0, 255, 0);
    Pg_Contour_Fill(m);
    const auto bands = Pg_Contour_Band_Polygons(m);
    const auto drawn = tagged("pg_band");
    ASSERT_EQ(drawn.size(), bands[0].x.size() + bands[1].x.size());
    for (const auto& p : drawn) {
        EXPECT_EQ(p.kind, Gr_Kind::Polygon);
        EXPECT_EQ(p.fill, Gr_Solid);
        EXPECT_TRUE(p.clip);
        double mean = 0;
        for (double x : p.ux) mean += x / static_cast<double>(p.ux.size());
        EXPECT_EQ(p.colour, mean < 0.5 ? (Colour{255, 0, 0}) : (Colour{0, 0, 255})) << mean;
    }
    EXPECT_EQ(Gr_Current_Colour(), (Colour{0, 255, 0}));
    bool recorded = false;
    for (const auto& l : Headless_Record())
        recorded = recorded || (l.find(R"("kind":"polygon","tag":"pg_band")") != std::string::npos);
    EXPECT_TRUE(recorded);
}

// The lines of each level drawn at its height. The box 0..1 on every axis
// with proportions 1 has the circumscribed radius r = sqrt(3)/2, which
// fills the frame (the whole area): a box point at screen offsets (h, s)
// from the centre lies at ((h + r) / 2r, (s + r) / 2r). At rotation 0 and
// elevation 0, h is y - 0.5 and s is z - 0.5; at rotation 90, h = -(x -
// 0.5); at elevation 30 (rotation 0), s = (z - 0.5) cos 30 + (x - 0.5) sin 30.
TEST_F(Pg_Bands_Drawn, ThreeDContourLinesLieAtTheirLevelsInTheProjectedBox) {
    Pg_Contour_Map m;
    m.levels = {0.25, 0.75};
    m.colours = {{255, 0, 0}, {0, 0, 255}};
    m.line_types = {Gr_Solid_Line, Gr_Dashed};
    m.lines.resize(2);
    // Level 0.25: x = 0.2 across the whole y range; level 0.75: x = 1.
    m.lines[0] = {{0.2}, {0.0}, {0.2}, {1.0}};
    m.lines[1] = {{1.0}, {0.0}, {1.0}, {1.0}};
    const double r = std::sqrt(3.0) / 2;
    const auto g = [r](double offset) { return (offset + r) / (2 * r); };
    struct Case {
        double rotation, elevation;
        double first[2][4];  // per level: x1, y1, x2, y2 in the area
    };
    const double s30 = 0.5, c30 = std::sqrt(3.0) / 2;
    const Case cases[] = {
        {0, 0, {{g(-0.5), g(-0.25), g(0.5), g(-0.25)}, {g(-0.5), g(0.25), g(0.5), g(0.25)}}},
        {90, 0, {{g(0.3), g(-0.25), g(0.3), g(-0.25)}, {g(-0.5), g(0.25), g(-0.5), g(0.25)}}},
        {0, 30,
         {{g(-0.5), g(-0.25 * c30 - 0.3 * s30), g(0.5), g(-0.25 * c30 - 0.3 * s30)},
          {g(-0.5), g(0.25 * c30 + 0.5 * s30), g(0.5), g(0.25 * c30 + 0.5 * s30)}}},
    };
    Pg_3D_Range(0, 1, 0, 1, 0, 1);
    Pg_3D_Proportions(1, 1, 1);
    std::size_t seen = 0;
    for (const Case& c : cases) {
        Pg_3D_View(c.rotation, c.elevation);
        Pg_3D_Contour(m);
        const auto lines = tagged("pg_3d_contour");
        ASSERT_EQ(lines.size(), seen + 2);
        for (std::size_t k = 0; k < 2; ++k) {
            const Gr_Primitive& p = lines[seen + k];
            EXPECT_EQ(p.kind, Gr_Kind::Segments);
            EXPECT_EQ(p.colour, m.colours[k]);
            EXPECT_EQ(p.line_type, m.line_types[k]);
            ASSERT_EQ(p.ux.size(), 2u);
            EXPECT_NEAR(p.ux[0], c.first[k][0], 1e-9) << c.rotation << " " << c.elevation << " level " << k;
            EXPECT_NEAR(p.uy[0], c.first[k][1], 1e-9) << c.rotation << " " << c.elevation << " level " << k;
            EXPECT_NEAR(p.ux[1], c.first[k][2], 1e-9) << c.rotation << " " << c.elevation << " level " << k;
            EXPECT_NEAR(p.uy[1], c.first[k][3], 1e-9) << c.rotation << " " << c.elevation << " level " << k;
        }
        seen += 2;
    }
}

// The 3-D contour of a paraboloid from the library's contouring: every
// segment's end, put back at its level, lies on the level's circle.
TEST_F(Pg_Bands_Drawn, ThreeDContourOfTheLibrarysSegmentsStaysOnTheLevelCircles) {
    Pg_Contour_Map m = grid_of(41, -1, 1, [](double x, double y) { return x * x + y * y; });
    m.levels = {0.25, 0.64};
    m.colours = {{255, 0, 0}, {0, 0, 255}};
    const std::vector<float> gx(m.x.begin(), m.x.end()), gy(m.y.begin(), m.y.end()), lv{0.25f, 0.64f};
    const auto found = kestrel::instrument::Contour_Level_Segments(m.z, 41, 41, gx, gy, lv);
    ASSERT_EQ(found.size(), 2u);
    for (const auto& f : found)
        m.lines.push_back({{f.x1.begin(), f.x1.end()}, {f.y1.begin(), f.y1.end()}, {f.x2.begin(), f.x2.end()},
                           {f.y2.begin(), f.y2.end()}});
    Pg_3D_Range(-1, 1, -1, 1, 0, 2);
    Pg_3D_View(0, 0);  // h = y / 2 (box units), s = z / 2 - 0.5
    Pg_3D_Contour(m);
    const auto lines = tagged("pg_3d_contour");
    ASSERT_EQ(lines.size(), 2u);
    const double r = std::sqrt(3.0) / 2;
    for (std::size_t k = 0; k < 2; ++k) {
        ASSERT_GT(lines[k].uy.size(), 20u);
        for (double y : lines[k].uy) EXPECT_NEAR(y, (m.levels[k] / 2 - 0.5 + r) / (2 * r), 1e-9) << k;
        double widest = 0;
        for (double x : lines[k].ux) widest = std::max(widest, std::abs(x - 0.5) * 2 * r * 2);
        EXPECT_NEAR(widest, std::sqrt(m.levels[k]), 0.01) << k;  // the circle's radius across
    }
}

// The box's axes with the caller's ticks: eleven in tenths from the top of
// the range down on the first axis (one outside the range dropped), the
// third axis's ticks and numbers in its own colour, the edges in the
// current one.
TEST_F(Pg_Bands_Drawn, AxesTakeTheCallersTicksAndAnAxisColour) {
    Pg_3D_Range(0, 1, 0, 2, -3, 3);
    Pg_3D_View(300, 22.5);
    std::array<Pg_3D_Axis_Style, 3> styles{};
    for (int i = 0; i <= 10; ++i) styles[0].ticks.push_back(1 - i * 0.1);
    styles[0].ticks.push_back(1.5);
    styles[2].coloured = true;
    styles[2].colour = {0, 128, 0};
    IGrColourN(255, 255, 255);
    Pg_3D_Axes("TN", "TN", "TN", {0, 0, 0}, styles);
    const auto ticks = tagged("pg_tick");
    const auto numbers = tagged("pg_label");
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[0].ux.size(), 2u * 11);
    EXPECT_EQ(ticks[0].colour, (Colour{255, 255, 255}));
    EXPECT_EQ(ticks[2].colour, (Colour{0, 128, 0}));
    std::vector<std::string> first, third_colours;
    for (const auto& n : numbers) {
        if (n.colour == Colour{0, 128, 0}) third_colours.push_back(n.text);
        else if (first.size() < 11) first.push_back(n.text);
    }
    EXPECT_EQ(first, (std::vector<std::string>{"1.0", "0.9", "0.8", "0.7", "0.6", "0.5", "0.4", "0.3", "0.2", "0.1",
                                               "0.0"}));
    EXPECT_FALSE(third_colours.empty());
    for (const auto& e : tagged("pg_3d_axis")) EXPECT_EQ(e.colour, (Colour{255, 255, 255}));
    EXPECT_EQ(Gr_Current_Colour(), (Colour{255, 255, 255}));
}

// On the grid's own cells the pieces are cut from the same four triangles
// about each cell's centre as the library's contouring traces (CONREC):
// every segment of the level 0.25 of a coarse paraboloid lies along an edge
// of a band-0 piece, so the fill meets the lines drawn over it.
TEST(Pg_Bands, EdgesFollowTheLibrarysLevelLines) {
    Pg_Contour_Map m = grid_of(11, -1, 1, [](double x, double y) { return x * x + y * y; });
    m.levels = {0.25, 2.0};
    const std::vector<float> gx(m.x.begin(), m.x.end()), gy(m.y.begin(), m.y.end()), lv{0.25f};
    const auto found = kestrel::instrument::Contour_Level_Segments(m.z, 11, 11, gx, gy, lv);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_GT(found[0].x1.size(), 8u);
    const auto bands = Pg_Contour_Band_Polygons(m);
    // The distance of (px, py) from the nearest edge of a band-0 piece.
    const auto off_edges = [&](double px, double py) {
        double best = 1e9;
        for (std::size_t p = 0; p < bands[0].x.size(); ++p) {
            const auto& x = bands[0].x[p];
            const auto& y = bands[0].y[p];
            for (std::size_t i = 0; i < x.size(); ++i) {
                const std::size_t k = (i + 1) % x.size();
                const double ex = x[k] - x[i], ey = y[k] - y[i], len2 = ex * ex + ey * ey;
                const double t = len2 > 0 ? std::clamp(((px - x[i]) * ex + (py - y[i]) * ey) / len2, 0.0, 1.0) : 0.0;
                best = std::min(best, std::hypot(px - x[i] - t * ex, py - y[i] - t * ey));
            }
        }
        return best;
    };
    const auto& s = found[0];
    for (std::size_t i = 0; i < s.x1.size(); ++i) {
        EXPECT_LT(off_edges(s.x1[i], s.y1[i]), 1e-5) << i;
        EXPECT_LT(off_edges(s.x2[i], s.y2[i]), 1e-5) << i;
        EXPECT_LT(off_edges((s.x1[i] + s.x2[i]) / 2, (s.y1[i] + s.y2[i]) / 2), 1e-5) << i;
    }
}
