// SPDX-License-Identifier: GPL-3.0-or-later
// Scattered points put on a regular grid by pg (the mean of the points in
// each node's search rectangle, the empty value elsewhere), checked on
// points whose nodes are worked out by hand and against a brute-force
// scan of every node and point; then the grid drawn through the headless
// backend as a contour map (lines from the library's contouring) and as a
// surface filled in colour bands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/instrument/map_contours.hpp"

using namespace kestrel::gui;

namespace {

// Values binary fractions, so that the rectangles' edges are exact.
TEST(Pg_Grid_Scattered, NodesTakeTheMeanOfThePointsInTheirRectangleEdgesIncluded) {
    // Nodes x = 0, 0.5, 1 and y = 0, 1, 2; the rectangle is 0.5 wide and 1
    // high, so a point is near a node within 0.25 in x and 0.5 in y.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> x{0.0, 0.25, 0.5, 1.0, 0.75, nan, 0.5};
    const std::vector<double> y{0.0, 0.0, 1.5, 2.0, 2.0, 1.0, 1.0};
    const std::vector<double> z{2.0, 4.0, 10.0, 7.0, 1.0, 99.0, nan};
    const Pg_Grid g = Pg_Grid_Scattered(x, y, z, 3, 3, 0.0, 1.0, 0.0, 2.0, 0.5, 1.0);
    ASSERT_EQ(g.x, (std::vector<double>{0.0, 0.5, 1.0}));
    ASSERT_EQ(g.y, (std::vector<double>{0.0, 1.0, 2.0}));
    ASSERT_EQ(g.z.size(), 9u);
    const double e = Pg_Empty_Node;
    struct Node {
        int i, j;
        double value;
    } const nodes[] = {
        {0, 0, 3.0},   // (0, 0) and (0.25, 0), the second on the edge: (2 + 4) / 2
        {1, 0, 4.0},   // (0.25, 0) on the left edge of x = 0.5
        {2, 0, e},     // nothing within 0.25 of x = 1 at y = 0
        {0, 1, e},     // (0.5, 1.5) is 0.5 from x = 0; the NaN-free points miss it
        {1, 1, 10.0},  // (0.5, 1.5) on the upper edge of y = 1; (0.5, 1, NaN) is never near
        {2, 1, e},
        {0, 2, e},
        {1, 2, 5.5},   // (0.5, 1.5) on the lower edge of y = 2 and (0.75, 2): (10 + 1) / 2
        {2, 2, 4.0},   // (1, 2) and (0.75, 2) on its left edge: (7 + 1) / 2
    };
    for (const Node& n : nodes) EXPECT_EQ(g.z[n.i + 3 * n.j], static_cast<float>(n.value)) << n.i << "," << n.j;
}

// The index window of each point (from the node spacing) against testing
// every node with every point, on random points and a spacing that is no
// binary fraction.
TEST(Pg_Grid_Scattered, AgreesWithAScanOfEveryNodeAndPoint) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(1.6, 2.4), uy(-1.5, -0.5), uz(0.0, 500.0);
    std::vector<double> x, y, z;
    for (int p = 0; p < 700; ++p) {
        x.push_back(ux(rng));
        y.push_back(uy(rng));
        z.push_back(uz(rng));
    }
    const int n = 50;
    const double x0 = 1.6, x1 = 2.4, y0 = -1.5, y1 = -0.5, w = 0.2, h = 0.07;
    const Pg_Grid g = Pg_Grid_Scattered(x, y, z, n, n, x0, x1, y0, y1, w, h);
    ASSERT_EQ(g.z.size(), static_cast<std::size_t>(n * n));
    int empty = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            EXPECT_DOUBLE_EQ(g.x[i], i + 1 < n ? x0 + i * (x1 - x0) / (n - 1) : x1);
            double sum = 0;
            int count = 0;
            for (std::size_t p = 0; p < x.size(); ++p)
                if (std::abs(x[p] - g.x[i]) <= w / 2 && std::abs(y[p] - g.y[j]) <= h / 2) {
                    sum += z[p];
                    ++count;
                }
            const float want = static_cast<float>(count ? sum / count : Pg_Empty_Node);
            ASSERT_EQ(g.z[i + n * j], want) << i << "," << j;
            empty += count == 0;
        }
    // Both kinds of node occur, so the comparison means something.
    EXPECT_GT(empty, 0);
    EXPECT_LT(empty, n * n);
}

TEST(Pg_Grid_Scattered, DegenerateRangesAndInputsGiveIncreasingOrEmptyGrids) {
    // No points: every node empty (the given empty value), over a range
    // given high to low (swapped).
    Pg_Grid g = Pg_Grid_Scattered({}, {}, {}, 4, 2, 3.0, 0.0, 0.0, 1.0, 0.2, 0.2, -7.0);
    EXPECT_EQ(g.x, (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
    EXPECT_EQ(g.z, std::vector<float>(8, -7.0f));
    // One x value: laid over it +- half the search width, the point near the
    // nodes within 0.25 of it (x = 1.75, 2, 2.25 of 1.75..2.25 in 3 nodes).
    g = Pg_Grid_Scattered({2.0}, {0.0}, {5.0}, 3, 2, 2.0, 2.0, 0.0, 1.0, 0.5, 0.5);
    EXPECT_EQ(g.x, (std::vector<double>{1.75, 2.0, 2.25}));
    EXPECT_EQ(g.z, (std::vector<float>{5, 5, 5, -100000, -100000, -100000}));
    // One node along y: the middle of the range.
    g = Pg_Grid_Scattered({0.0}, {0.5}, {1.0}, 2, 1, 0.0, 1.0, 0.0, 1.0, 0.5, 0.5);
    EXPECT_EQ(g.y, (std::vector<double>{0.5}));
    EXPECT_EQ(g.z, (std::vector<float>{1, -100000}));
    // Unequal lists, no node, a non-finite range: empty.
    for (const Pg_Grid& bad : {Pg_Grid_Scattered({0.0, 1.0}, {0.0}, {0.0}, 3, 3, 0, 1, 0, 1, 0.2, 0.2),
                               Pg_Grid_Scattered({0.0}, {0.0}, {0.0}, 0, 3, 0, 1, 0, 1, 0.2, 0.2),
                               Pg_Grid_Scattered({0.0}, {0.0}, {0.0}, 3, 3, 0, INFINITY, 0, 1, 0.2, 0.2)}) {
        EXPECT_TRUE(bad.x.empty() && bad.y.empty() && bad.z.empty());
    }
}

class Pg_Grid_Drawn : public ::testing::Test {
protected:
    void SetUp() override {
        Gui_Start_Headless("");
        bitmap = WBitmapCreate(400, 400);
        IGrSelect(Gr_Select_Bitmap, bitmap);
        Pg_Frame(0.05, 0.05, 0.95, 0.95);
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

// A cone z = 1 - r sampled at scattered points and gridded: the contour at
// 0.5 lies on the circle r = 0.5 (within the grid's spacing and the search
// rectangle's smoothing, 0.05 here), and the record holds the segments.
TEST_F(Pg_Grid_Drawn, ContourOfAGriddedConeIsACircle) {
    std::vector<double> x, y, z;
    for (int a = 0; a <= 80; ++a)
        for (int b = 0; b <= 80; ++b) {
            const double px = -1 + a / 40.0 + 0.003 * ((a * 7 + b * 3) % 5), py = -1 + b / 40.0;
            x.push_back(px);
            y.push_back(py);
            z.push_back(1 - std::hypot(px, py));
        }
    const Pg_Grid g = Pg_Grid_Scattered(x, y, z, 50, 50, -1, 1, -1, 1, 0.06, 0.06);
    const std::vector<float> gx(g.x.begin(), g.x.end()), gy(g.y.begin(), g.y.end()), level{0.5f};
    const auto found = kestrel::instrument::Contour_Level_Segments(g.z, 50, 50, gx, gy, level);
    ASSERT_EQ(found.size(), 1u);
    Pg_Contour_Map m;
    m.x = g.x;
    m.y = g.y;
    m.z = g.z;
    m.levels = {0.5};
    m.colours = {Colour{0, 0, 255}};
    m.lines.resize(1);
    m.lines[0].x1.assign(found[0].x1.begin(), found[0].x1.end());
    m.lines[0].y1.assign(found[0].y1.begin(), found[0].y1.end());
    m.lines[0].x2.assign(found[0].x2.begin(), found[0].x2.end());
    m.lines[0].y2.assign(found[0].y2.begin(), found[0].y2.end());
    Pg_Data_Range(-1, 1, -1, 1);
    Pg_Contour(m);
    const auto lines = tagged("pg_contour");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, Gr_Kind::Segments);
    EXPECT_EQ(lines[0].colour, (Colour{0, 0, 255}));
    ASSERT_GT(lines[0].ux.size(), 40u);
    for (std::size_t k = 0; k < lines[0].ux.size(); ++k)
        EXPECT_NEAR(std::hypot(lines[0].ux[k], lines[0].uy[k]), 0.5, 0.05) << k;
    bool recorded = false;
    for (const auto& l : Headless_Record())
        recorded = recorded || l.find(R"("tag":"pg_contour")") != std::string::npos;
    EXPECT_TRUE(recorded);
}

// A surface of a grid filled in bands: the box's z range 0..7 in seven
// bands, each facet in the band of its mean height.
TEST_F(Pg_Grid_Drawn, SurfaceFacetsTakeTheBandOfTheirMeanHeight) {
    // Points on a 2 x 8 grid whose value is the column (x = 0..7), gridded
    // one point per node: the facet between columns c and c + 1 has mean
    // height c + 0.5, so band c.
    std::vector<double> x, y, z;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 8; ++i) {
            x.push_back(i);
            y.push_back(j);
            z.push_back(i);
        }
    const Pg_Grid g = Pg_Grid_Scattered(x, y, z, 8, 2, 0, 7, 0, 1, 0.5, 0.5);
    const std::vector<Colour> bands{{255, 0, 0},   {255, 255, 0}, {0, 255, 0},    {0, 0, 255},
                                    {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
    Pg_Surface s;
    s.x = g.x;
    s.y = g.y;
    s.z = g.z;
    s.style = Pg_Surface_Height;
    s.bands = bands;
    Pg_3D_Range(0, 7, 0, 1, 0, 7);
    Pg_3D_View(0, 22.5);
    Pg_3D_Surface(s);
    const auto facets = tagged("pg_surface");
    ASSERT_EQ(facets.size(), 7u);
    // Each band exactly once.
    std::vector<int> seen(7, 0);
    for (const auto& f : facets)
        for (int k = 0; k < 7; ++k) seen[k] += f.colour == bands[k];
    EXPECT_EQ(seen, std::vector<int>(7, 1));
}

}  // namespace
