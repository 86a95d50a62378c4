// SPDX-License-Identifier: GPL-3.0-or-later
// The series plots of pg through the headless backend: contour maps with
// explicit levels (lines from the library's contour routine, filled bands,
// the colour key) and the projected three-dimensional stack and surface
// (view angles, projection, box, painter's order, surface styles), checked
// on grids whose answer is known by hand (a plane z = x has its contour at
// x = level); the lines come from the library's contouring, as a program
// hands them over.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <tuple>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/instrument/map_contours.hpp"

using namespace kestrel::gui;

namespace {

class Pg_Series : public ::testing::Test {
protected:
    void SetUp() override {
        Gui_Start_Headless("");
        bitmap = WBitmapCreate(1000, 800);
        IGrSelect(Gr_Select_Bitmap, bitmap);
        Pg_Frame(0.15, 0.15, 0.85, 0.85);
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

// The plane z = x over x = 0..10 (11 points) and y = 0..4 (5 rows).
Pg_Contour_Map plane() {
    Pg_Contour_Map m;
    for (int i = 0; i <= 10; ++i) m.x.push_back(i);
    for (int j = 0; j <= 4; ++j) m.y.push_back(j);
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 10; ++i) m.z.push_back(static_cast<float>(i));
    return m;
}

// The lines of each level by the library's contouring, as a program
// hands them to the map.
std::vector<Pg_Level_Lines> library_lines(const Pg_Contour_Map& m) {
    const std::vector<float> x(m.x.begin(), m.x.end()), y(m.y.begin(), m.y.end()), z(m.levels.begin(), m.levels.end());
    const auto found = kestrel::instrument::Contour_Level_Segments(m.z, static_cast<int>(x.size()),
                                                                   static_cast<int>(y.size()), x, y, z);
    std::vector<Pg_Level_Lines> lines(found.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
        lines[k].x1.assign(found[k].x1.begin(), found[k].x1.end());
        lines[k].y1.assign(found[k].y1.begin(), found[k].y1.end());
        lines[k].x2.assign(found[k].x2.begin(), found[k].x2.end());
        lines[k].y2.assign(found[k].y2.begin(), found[k].y2.end());
    }
    return lines;
}

}  // namespace

// Contour lines of z = x lie at x = level, across the whole y range, one
// primitive of segments per level in that level's colour, clipped to the
// frame.
TEST_F(Pg_Series, ContourLinesOfAPlaneLieAtTheirLevels) {
    Pg_Contour_Map m = plane();
    m.levels = {2.5, 5.25, 7.75};
    m.colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    m.line_width = 2;
    m.lines = library_lines(m);
    Pg_Data_Range(0, 10, 0, 4);
    Pg_Contour(m);
    const auto lines = tagged("pg_contour");
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(lines[k].kind, Gr_Kind::Segments);
        EXPECT_EQ(lines[k].colour, m.colours[k]);
        EXPECT_EQ(lines[k].line_width, 2);
        EXPECT_TRUE(lines[k].clip);
        double ylo = 1e9, yhi = -1e9;
        for (std::size_t p = 0; p < lines[k].ux.size(); ++p) {
            EXPECT_NEAR(lines[k].ux[p], m.levels[k], 1e-5);
            ylo = std::min(ylo, lines[k].uy[p]);
            yhi = std::max(yhi, lines[k].uy[p]);
        }
        EXPECT_DOUBLE_EQ(ylo, 0.0);
        EXPECT_DOUBLE_EQ(yhi, 4.0);
    }
}

// Bands of z = x between explicit levels 0..10 in four bands: each cell
// (the grid's own cells, one per unit of x) takes the band of its centre, so
// the runs are x 0..3 (centres 0.5..2.5, band 1 up to 2.5), 3..5, 5..8 and
// 8..10 (levels 2.5, 5, 7.5, 10), in each row.
TEST_F(Pg_Series, FilledBandsCoverTheMapCellByCellInTheirColours) {
    Pg_Contour_Map m = plane();
    m.levels = {2.5, 5, 7.5, 10};
    m.colours = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}};
    m.filled = true;
    Pg_Data_Range(0, 10, 0, 4);
    Pg_Contour(m);
    const auto bands = tagged("pg_band");
    ASSERT_EQ(bands.size(), 4u * 4u);  // four rows of cells, four runs each
    const double edges[5] = {0, 3, 5, 8, 10};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t k = 0; k < 4; ++k) {
            const auto& b = bands[4 * r + k];
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(k));
            EXPECT_EQ(b.kind, Gr_Kind::Rectangle);
            EXPECT_EQ(b.fill, Gr_Solid);
            EXPECT_EQ(b.colour, m.colours[k]);
            EXPECT_DOUBLE_EQ(b.ux[0], edges[k]);
            EXPECT_DOUBLE_EQ(b.ux[1], edges[k + 1]);
            EXPECT_DOUBLE_EQ(b.uy[0], static_cast<double>(r));
            EXPECT_DOUBLE_EQ(b.uy[1], static_cast<double>(r) + 1);
        }
    // Granulated: a granularity of 250 gives ceil(1000 / 250) = 4 cells a
    // side, even steps of 2.5 in x and 1 in y: cell centres 1.25, 3.75, 6.25,
    // 8.75, one cell in each band.
    IGrAreaClear();
    m.granularity = 250;
    Pg_Contour(m);
    const auto grains = tagged("pg_band");
    ASSERT_EQ(grains.size(), 16u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(grains[k].colour, m.colours[k]);
        EXPECT_DOUBLE_EQ(grains[k].ux[1] - grains[k].ux[0], 2.5);
    }
}

TEST(Pg_Contour_Bands, ValuesFallInTheBandOfTheFirstLevelAtOrAboveThem) {
    const std::vector<double> levels = {1, 2, 3};
    const std::pair<double, int> cases[] = {{-5, 0}, {1, 0}, {1.0001, 1}, {2, 1}, {2.5, 2}, {3, 2}, {99, 2}};
    for (auto [v, band] : cases) EXPECT_EQ(Pg_Contour_Band(levels, v), band) << v;
}

// The key: a filled box per label in its colour with an outline in the
// current colour, and the label right of it.
TEST_F(Pg_Series, ColourKeyRowsHoldABoxAndALabel) {
    IGrUnits(0, 0, 1200, 800);
    WGrTextFont(Gr_Font_Courier, 0, 0.01, 0.02);
    IGrColourN(0, 0, 0);
    const std::vector<std::string> labels = {"1 Min", "2", "3", "4 Max"};
    const std::vector<Colour> colours = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    Pg_Colour_Key(1020, 600, 40, labels, colours);
    const auto boxes = tagged("pg_key");
    const auto texts = tagged("pg_key_text");
    ASSERT_EQ(boxes.size(), 8u);
    ASSERT_EQ(texts.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(boxes[2 * k].fill, Gr_Solid);
        EXPECT_EQ(boxes[2 * k].colour, colours[k]);
        EXPECT_EQ(boxes[2 * k + 1].fill, Gr_Outline);
        EXPECT_EQ(boxes[2 * k + 1].colour, (Colour{0, 0, 0}));
        EXPECT_EQ(texts[k].text, labels[k]);
        // Rows 40 units = 0.05 of the height apart, the first at 0.75.
        EXPECT_NEAR((boxes[2 * k].gy[0] + boxes[2 * k].gy[1]) / 2, 0.75 - 0.05 * static_cast<double>(k), 1e-12);
        EXPECT_GT(texts[k].gx[0], boxes[2 * k].gx[1]);
    }
}

TEST(Pg_3D_Angles, RotationIsKeptIn0To360AndElevationIn0To45) {
    const std::pair<double, double> rotations[] = {{0, 0},    {359, 359}, {360, 0},   {400, 0},   {-360, 0},
                                                    {-400, 0}, {-30, 330}, {-1, 359}, {180, 180}, {-180, 180}};
    for (auto [in, out] : rotations) EXPECT_DOUBLE_EQ(Pg_3D_Rotation(in), out) << in;
    const std::pair<double, double> elevations[] = {{-5, 0}, {0, 0}, {22, 22}, {45, 45}, {46, 45}, {90, 45}};
    for (auto [in, out] : elevations) EXPECT_DOUBLE_EQ(Pg_3D_Elevation(in), out) << in;
}

// Rotation 0 and elevation 0 look along the first axis: the picture does
// not change with the first coordinate, the second runs across and the
// third upwards. At rotation 90 the first axis runs across instead. A
// higher elevation lifts the far end of the first axis. Every corner of the
// box stays inside the frame in every view.
TEST_F(Pg_Series, ProjectionFollowsTheViewAngles) {
    Pg_3D_Range(0, 10, 100, 200, 0, 1);
    Pg_3D_Proportions(0.6, 0.6, 0.8);
    double ax, ay, bx, by;
    Pg_3D_View(0, 0);
    Pg_3D_Project(0, 150, 0.5, ax, ay);
    Pg_3D_Project(10, 150, 0.5, bx, by);
    EXPECT_NEAR(ax, bx, 1e-12);
    EXPECT_NEAR(ay, by, 1e-12);
    EXPECT_NEAR(ax, 0.5, 1e-12);  // the box's centre at the frame's
    EXPECT_NEAR(ay, 0.5, 1e-12);
    Pg_3D_Project(0, 200, 0.5, bx, by);
    EXPECT_GT(bx, ax);
    EXPECT_NEAR(by, ay, 1e-12);
    Pg_3D_Project(0, 150, 1, bx, by);
    EXPECT_GT(by, ay);
    EXPECT_NEAR(bx, ax, 1e-12);
    EXPECT_GT(Pg_3D_Depth(10, 150, 0.5), Pg_3D_Depth(0, 150, 0.5));  // the first axis runs away
    Pg_3D_View(90, 0);
    Pg_3D_Project(0, 100, 0.5, ax, ay);
    Pg_3D_Project(0, 200, 0.5, bx, by);
    EXPECT_NEAR(ax, bx, 1e-12);
    Pg_3D_Project(10, 100, 0.5, bx, by);
    EXPECT_NE(ax, bx);
    Pg_3D_View(0, 30);
    Pg_3D_Project(0, 150, 0, ax, ay);
    Pg_3D_Project(10, 150, 0, bx, by);
    EXPECT_GT(by, ay);
    for (double r : {0.0, 37.0, 90.0, 200.0, 315.0})
        for (double e : {0.0, 22.0, 45.0}) {
            Pg_3D_View(r, e);
            for (double x : {0, 10})
                for (double y : {100, 200})
                    for (double z : {0, 1}) {
                        Pg_3D_Project(x, y, z, ax, ay);
                        EXPECT_TRUE(ax >= 0.15 && ax <= 0.85 && ay >= 0.15 && ay <= 0.85) << r << " " << e;
                    }
        }
}

// The stack's box: twelve edges, ticks and numbers on the axes asked, the
// labels; each data set one polyline of its points in its colour.
TEST_F(Pg_Series, StackDrawsTheBoxAxesAndOneLinePerDataSet) {
    Pg_3D_Range(0, 2, 10, 50, 0, 100);
    Pg_3D_Proportions(0.6, 0.6, 0.8);
    Pg_3D_View(0, 22);
    WGrTextFont(0, 0, 0.013333, 0.04);
    Pg_3D_Axes("NT", "NT", "");
    Pg_3D_Label(1, "Patterns");
    Pg_3D_Label(3, "Intensity (arb. units)", "CV");
    for (int i = 0; i < 3; ++i)
        Pg_3D_Line({double(i), double(i), double(i)}, {10, 30, 50}, {0, 100, 50},
                   Colour{static_cast<std::uint8_t>(100 + i), 0, 0});
    const auto box = tagged("pg_3d_axis");
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].ux.size(), 24u);
    // Ticks 0, 0.5, .. 2 on the first axis and 10, 20, .. 50 on the second.
    const auto ticks = tagged("pg_tick");
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].ux.size(), 2u * 5u);
    EXPECT_EQ(ticks[1].ux.size(), 2u * 5u);
    const auto numbers = tagged("pg_label");
    ASSERT_EQ(numbers.size(), 10u);
    EXPECT_EQ(numbers[0].text, "0.0");
    EXPECT_EQ(numbers[9].text, "50");
    const auto labels = tagged("pg_caption");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1].text, "Intensity (arb. units)");
    EXPECT_EQ(labels[1].angle, 90.0);
    const auto lines = tagged("pg_3d_line");
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[static_cast<std::size_t>(i)].kind, Gr_Kind::Polyline);
        EXPECT_EQ(lines[static_cast<std::size_t>(i)].ux.size(), 3u);
        EXPECT_EQ(lines[static_cast<std::size_t>(i)].colour.red, 100 + i);
    }
    // Later data sets lie farther away: at elevation 22 they are drawn higher.
    EXPECT_GT(lines[2].gy[0], lines[0].gy[0]);
    // Numbers turned by their axis's angle (the surface's scales).
    EXPECT_EQ(numbers[0].angle, 0.0);
    Pg_3D_Axes("", "N", "", {-30, 30, 0});
    const auto turned = tagged("pg_label");
    ASSERT_EQ(turned.size(), 15u);
    EXPECT_EQ(turned.back().angle, 30.0);
}

namespace {

Pg_Surface bump(int nx, int ny) {
    Pg_Surface s;
    for (int i = 0; i < nx; ++i) s.x.push_back(i);
    for (int j = 0; j < ny; ++j) s.y.push_back(j);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            s.z.push_back(static_cast<float>(std::exp(-0.5 * ((i - 4) * (i - 4) + (j - 3) * (j - 3)))));
    s.zmin_colour = {128, 0, 0};
    s.zmax_colour = {255, 255, 0};
    s.lattice = {198, 255, 198};
    s.background = {193, 193, 132};
    return s;
}

}  // namespace

// Far facets first: on a flat surface seen from above, a farther facet
// lies higher in the picture, so the facets come in order of falling
// height on the screen.
TEST_F(Pg_Series, SurfaceFacetsAreDrawnFarToNear) {
    Pg_Surface s = bump(9, 7);
    std::fill(s.z.begin(), s.z.end(), 0.5f);
    s.style = Pg_Surface_Height;
    Pg_3D_Range(0, 8, 0, 6, 0, 1);
    Pg_3D_View(30, 30);
    Pg_3D_Surface(s);
    const auto facets = tagged("pg_surface");
    ASSERT_EQ(facets.size(), 8u * 6u);
    // The record names the primitive's kind and tag, filled solid.
    const std::string& line = Headless_Record().back();
    EXPECT_NE(line.find(R"("kind":"polygon","tag":"pg_surface")"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("fill":"solid")"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("points":4)"), std::string::npos) << line;
    double last = 2;
    for (const auto& f : facets) {
        const double cy = (f.gy[0] + f.gy[1] + f.gy[2] + f.gy[3]) / 4;
        EXPECT_LE(cy, last + 1e-12);
        last = cy;
    }
}

// The five styles of the plotter's surface list.
TEST_F(Pg_Series, SurfaceStylesFillAndOutlineTheFacetsAsTheirBitsSay) {
    struct Case {
        int style;
        bool fills, outlines;
        std::size_t facets;  // primitives per facet: fill and outline
    };
    const Case cases[] = {{2065, true, true, 2}, {513, true, true, 2}, {33, true, true, 2},
                          {17, true, true, 2},   {5, false, true, 1},  {16, true, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        IGrAreaClear();
        Pg_Surface s = bump(9, 7);
        s.style = c.style;
        Pg_3D_Range(0, 8, 0, 6, 0, 1);
        Pg_3D_View(20, 30);
        Pg_3D_Surface(s);
        const auto prims = tagged("pg_surface");
        const std::size_t walls = (c.style & Pg_Surface_Base) ? 2 * 8 + 2 * 6 : 0;
        EXPECT_EQ(prims.size(), (8u * 6u + walls) * c.facets);
        std::set<std::array<int, 3>> fill_colours;
        bool outline_lattice = true;
        for (const auto& p : prims) {
            EXPECT_EQ(p.kind, Gr_Kind::Polygon);
            if (p.fill == Gr_Solid) fill_colours.insert({p.colour.red, p.colour.green, p.colour.blue});
            else outline_lattice = outline_lattice && p.colour == s.lattice;
        }
        EXPECT_EQ(!fill_colours.empty(), c.fills);
        EXPECT_TRUE(outline_lattice);
        if (c.style == 513) EXPECT_EQ(fill_colours, (std::set<std::array<int, 3>>{{193, 193, 132}}));
        if (c.style == 33)
            for (const auto& f : fill_colours) EXPECT_TRUE(f[0] == 128 || f[0] == 160 || f[0] == 192) << f[0];
        if (c.style == 17) {
            // By height: the peak's facets near the zmax colour, the flat
            // corners' at the zmin colour.
            EXPECT_TRUE(fill_colours.count({128, 0, 0}));
            int reddest = 0;
            for (const auto& f : fill_colours) reddest = std::max(reddest, f[1]);
            EXPECT_GT(reddest, 150);
        }
    }
}

// A grid of more cells than max_facets is drawn in blocks whose nodes keep
// the largest value of their block: a single spike survives.
TEST_F(Pg_Series, LargeSurfaceIsDrawnInBlocksThatKeepItsPeaks) {
    Pg_Surface s;
    constexpr int nx = 401, ny = 21;
    for (int i = 0; i < nx; ++i) s.x.push_back(i);
    for (int j = 0; j < ny; ++j) s.y.push_back(j);
    s.z.assign(nx * ny, 0.0f);
    s.z[201 + nx * 7] = 1.0f;  // one point, inside a block
    s.style = Pg_Surface_Height;
    s.zmin_colour = {0, 0, 0};
    s.zmax_colour = {0, 0, 250};
    s.max_facets = 100;
    Pg_3D_Range(0, nx - 1, 0, ny - 1, 0, 1);
    Pg_3D_View(0, 30);
    Pg_3D_Surface(s);
    const auto prims = tagged("pg_surface");
    EXPECT_EQ(prims.size(), 100u * 20u);  // blocks of 4 cells along x
    int highest = 0;
    for (const auto& p : prims) highest = std::max(highest, int(p.colour.blue));
    // The facets round the spike's node average one corner of 1 and three of 0.
    EXPECT_EQ(highest, static_cast<int>(std::lround(250 * 0.25)));
}
