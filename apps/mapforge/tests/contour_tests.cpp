// SPDX-License-Identifier: GPL-3.0-or-later
// The contour drawing: the levels against numpy's linspace, the drawn
// contour lines against skimage's find_contours, the line styles, the layer
// sums, the atoms near a section against cctbx's expansion to P1, the plot
// area and the status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "contour.hpp"
#include "contour_oracle_support.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "map_test_support.hpp"
#include "plot.hpp"
#include "settings.hpp"

namespace {

using namespace mapforge_test;
namespace gui = kestrel::gui;

class Contour_Map : public Map_Test {
  protected:
    void SetUp() override {
        Map_Test::SetUp();
        mf::The_Mapforge_Settings() = mf::Mapforge_Settings{};
        mf::Free_Cell_Atoms();
        // The user's colours: level k is (10 k + 5, 255 - 10 k, 7), told
        // apart in the drawing.
        mf::Mapforge_Settings& st = mf::The_Mapforge_Settings();
        st.Level_Colour_Set = 3;
        for (int k = 0; k < 20; ++k) {
            st.User_Colours[k] = {10 * k + 5, 255 - 10 * k, 7};
            st.Level_Styles[k].colour_index = 197 + k;
        }
        st.Background_Colour = 0;
        st.Foreground_Colour = 255 + 256 * 255 + 65536 * 255;
        mf::The_Section_View().Picture_Bitmap = gui::WBitmapCreate(800, 600);
    }
    const std::vector<gui::Gr_Primitive>& picture() {
        return gui::Gr_Display_List(gui::Gr_Select_Bitmap, mf::The_Section_View().Picture_Bitmap);
    }
    // The drawn contour segments per level, told by their colour, in plot units.
    std::vector<std::vector<std::array<double, 4>>> drawn_levels(int count) {
        std::vector<std::vector<std::array<double, 4>>> levels(count);
        for (const auto& p : picture()) {
            if (p.tag != "pg_contour") continue;
            const int k = (p.colour.red - 5) / 10;
            EXPECT_TRUE(k >= 0 && k < count && p.colour.green == 255 - 10 * k);
            if (k < 0 || k >= count) continue;
            for (std::size_t i = 0; i + 1 < p.ux.size(); i += 2)
                levels[k].push_back({p.ux[i], p.uy[i], p.ux[i + 1], p.uy[i + 1]});
        }
        return levels;
    }
    void load_contour_map() {
        load_oracle_map("cmap", "cdensity");
        mf::Section_View& s = mf::The_Section_View();
        s.Section_Axis = 1;
        const auto lv = oracle_numbers("clevels");
        s.Layer = {1, 1, int(lv[0])};
        s.Level_Count = int(lv[1]);
    }
};

double point_segment_distance(double px, double py, const std::array<double, 4>& s) {
    const double dx = s[2] - s[0], dy = s[3] - s[1];
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - s[0]) * dx + (py - s[1]) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (s[0] + t * dx), py - (s[1] + t * dy));
}

double distance_to(double px, double py, const std::vector<std::array<double, 4>>& lines) {
    double best = std::numeric_limits<double>::infinity();
    for (const auto& s : lines) best = std::min(best, point_segment_distance(px, py, s));
    return best;
}

TEST(Contour_Levels, StrictlyInsideTheRangeAsLinspace) {
    // np.linspace(mn, mx, N + 2)[1:-1] of the table's map.
    const auto lv = oracle_numbers("clevels");
    const auto m = oracle_numbers("cdensity");
    const auto [lo, hi] = std::minmax_element(m.begin(), m.end());
    const auto levels = mf::Contour_Levels(float(*lo), float(*hi), int(lv[1]));
    ASSERT_EQ(levels.size(), std::size_t(lv[1]));
    for (std::size_t k = 0; k < levels.size(); ++k) {
        EXPECT_NEAR(levels[k], lv[2 + k], 1e-6) << k;
    }
    // One level: the middle.
    EXPECT_EQ(mf::Contour_Levels(-1.0f, 3.0f, 1), std::vector<float>{1.0f});
}

TEST(Contour_Levels, StoredStylesMapToDrawnLineTypes) {
    // "Solid" is stored as 1 by the style dialog, 0 at start: both solid.
    const int want[] = {gui::Gr_Solid_Line, gui::Gr_Solid_Line, gui::Gr_Dotted, gui::Gr_Dashed, gui::Gr_Dot_Dash};
    for (int style = 0; style <= 4; ++style) {
        EXPECT_EQ(mf::Line_Style_Of(style), want[style]) << style;
    }
    EXPECT_EQ(mf::Line_Style_Of(9), gui::Gr_Solid_Line);
}

TEST_F(Contour_Map, LinesLieWithinHalfAStepOfSkimage) {
    load_contour_map();
    mf::The_Mapforge_Settings().Level_Styles[1].line_style = 1;  // "Solid" as stored
    mf::The_Mapforge_Settings().Level_Styles[2].line_style = 3;  // dashes
    mf::Draw_Contour_Map();
    const auto lv = oracle_numbers("clevels");
    const int n = int(lv[1]);
    const auto& levels = mf::The_Contour_Work().Level_Values;
    ASSERT_EQ(levels.size(), std::size_t(n));
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(levels[k], lv[2 + k], 1e-6);
    }

    const auto drawn = drawn_levels(n);
    const double half_step = 0.5 / 16;  // the finer grid step is 1/16 of the cell along x
    for (int k = 0; k < n; ++k) {
        // This level's line of the table.
        std::vector<std::array<double, 4>> sk;
        std::ifstream in(std::string(MAPFORGE_DATA) + "/contours_oracle.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream w(line);
            std::string key;
            int level = -1, count = 0;
            w >> key >> level >> count;
            if (key != "cline" || level != k) continue;
            for (int i = 0; i < count; ++i) {
                std::array<double, 4> s{};
                w >> s[0] >> s[1] >> s[2] >> s[3];
                sk.push_back(s);
            }
        }
        ASSERT_FALSE(sk.empty()) << k;
        ASSERT_FALSE(drawn[k].empty()) << k;
        for (const auto& s : drawn[k]) {
            EXPECT_LT(distance_to(s[0], s[1], sk), half_step) << "level " << k;
            EXPECT_LT(distance_to(s[2], s[3], sk), half_step) << "level " << k;
        }
        for (const auto& s : sk) {
            EXPECT_LT(distance_to(s[0], s[1], drawn[k]), half_step) << "level " << k;
        }
    }
    // The styles: level 2 ("Solid" stored as 1) solid, level 3 dashed.
    for (const auto& p : picture()) {
        if (p.tag != "pg_contour") continue;
        const int k = (p.colour.red - 5) / 10;
        EXPECT_EQ(p.line_type, k == 2 ? gui::Gr_Dashed : gui::Gr_Solid_Line) << k;
    }
}

TEST_F(Contour_Map, CubicSectionIsSquareWhateverTheWindow) {
    load_contour_map();
    struct Case {
        int width, height;
        bool legend;
        double side, centre;
    };
    // Equal limits of a cubic cell: a square of min(usable width, 0.68 H)
    // pixels, centred at 0.5 of the width, or 0.45 with the legend (whose
    // usable width is 0.68 W instead of 0.75 W): 800 x 600 gives 0.68 x 600
    // = 408; 500 x 900 gives 0.75 x 500 = 375, with the legend 0.68 x 500 = 340.
    const Case cases[] = {{800, 600, false, 408, 0.5}, {500, 900, false, 375, 0.5}, {500, 900, true, 340, 0.45}};
    for (const Case& c : cases) {
        mf::The_Section_View().Picture_Bitmap = gui::WBitmapCreate(c.width, c.height);
        mf::The_Section_View().Show_Legend = c.legend;
        mf::Draw_Contour_Map();
        bool found = false;
        for (const auto& p : picture()) {
            if (p.tag != "pg_frame" || p.gx.empty()) continue;
            const auto [x0, x1] = std::minmax_element(p.gx.begin(), p.gx.end());
            const auto [y0, y1] = std::minmax_element(p.gy.begin(), p.gy.end());
            EXPECT_NEAR((*x1 - *x0) * c.width, c.side, 1.0) << c.width;
            EXPECT_NEAR((*y1 - *y0) * c.height, c.side, 1.0) << c.width;
            EXPECT_NEAR((*x1 + *x0) / 2, c.centre, 1e-6) << c.width;
            found = true;
        }
        EXPECT_TRUE(found) << c.width;
    }
}

TEST_F(Contour_Map, LayerSumsAndTheirFilter) {
    load_contour_map();
    mf::Map_Data& d = mf::The_Map_Data();
    mf::Section_View& s = mf::The_Section_View();
    const int nx = 16, ny = 12, nz = 4;
    auto rho = [&](int i, int j, int k) { return d.Density[std::size_t(i % nx) + nx * (std::size_t(j % ny) + ny * k)]; };

    // A range 0.0 to 1.0 sums layers 1 to nz (the layer at the upper limit
    // left out): every layer of the cell once. The second range (0.6 to
    // 0.3) adds nothing.
    s.Added_Layers = true;
    s.Layer_Range_Count = 2;
    s.Layer_Ranges = {0.0f, 1.0f, 0.6f, 0.3f};
    mf::Draw_Contour_Map();
    ASSERT_EQ(s.Section_Columns, nx + 1);
    ASSERT_EQ(s.Section_Rows, ny + 1);
    float lo = 1e30f, hi = -1e30f;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            double sum = 0;
            for (int k = 0; k < nz; ++k) sum += rho(i, j, k);
            const float got = s.Section_Values[std::size_t(i) + (nx + 1) * std::size_t(j)];
            EXPECT_NEAR(got, sum, 1e-5);
            lo = std::min(lo, got), hi = std::max(hi, got);
        }
    // Summed layers take their levels from the sums.
    EXPECT_NEAR(mf::The_Contour_Work().Level_Values.front(), lo + (hi - lo) / 6, 1e-5);

    // One layer with positive values only: negatives left out, zeros in.
    s.Added_Layers = false;
    s.Sum_All = false;
    s.Sum_Positive = true;
    s.Layer = {1, 1, 3};
    mf::Draw_Contour_Map();
    EXPECT_EQ(s.Layer_Range_Count, 1);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const float v = rho(i, j, 2);
            EXPECT_EQ(s.Section_Values[std::size_t(i) + (nx + 1) * std::size_t(j)], v >= 0 ? v : 0.0f);
        }
}

// Added layers sum the layers whose coordinate lies in the typed range. A
// 2 x 2 x 10 box over the whole cell whose layer at z = k/10 holds k (the
// last layer, z = 1, repeats the first: 0).
TEST_F(Contour_Map, AddedLayersAreThoseOfTheTypedRange) {
    mf::Map_Data& d = mf::The_Map_Data();
    kestrel::crystal::Build_Crystal_Cell({5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, d.Cell);
    d.Grid_Size = {2, 2, 10};
    mf::Allocate_Map_Arrays();
    d.Box_Limits = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    d.Box_Step = {0.5f, 0.5f, 0.1f};
    for (int k = 0; k < 10; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) d.Density[d.density_index(i, j, k)] = float(k);
    for (int k = 0; k <= 10; ++k)
        for (int j = 0; j <= 2; ++j)
            for (int i = 0; i <= 2; ++i) d.Box_Density[d.box_index(i, j, k)] = float(k % 10);
    mf::Section_View& s = mf::The_Section_View();
    s.Section_Axis = 1;
    s.Layer = {1, 1, 1};
    s.Level_Count = 5;
    s.Added_Layers = true;
    struct Row {
        std::array<float, 4> ranges;
        int count;
        float sum;
    };
    const std::vector<Row> rows = {
        {{0.5f, 0.7f, 0, 0}, 1, 18.0f},            // 5 + 6 + 7
        {{0.0f, 1.0f, 0, 0}, 1, 45.0f},            // 0 + 1 + ... + 9, z = 1 being z = 0 again
        {{0.8f, 1.0f, 0.0f, 0.2f}, 2, 20.0f},      // 0.8 to 1.2: 8 + 9 + 0 + 1 + 2
        {{0.25f, 0.35f, 0, 0}, 1, 3.0f},           // only z = 0.3
        {{0.7f, 0.5f, 0, 0}, 1, 0.0f},             // start above end: nothing
    };
    for (const Row& r : rows) {
        s.Layer_Ranges = r.ranges;
        s.Layer_Range_Count = r.count;
        mf::Draw_Contour_Map();
        ASSERT_EQ(s.Section_Values.size(), 9u);
        for (float v : s.Section_Values) EXPECT_NEAR(v, r.sum, 1e-4) << r.ranges[0] << ".." << r.ranges[1];
    }
}

TEST_F(Contour_Map, AtomsNearTheSectionAsCctbxExpandsThem) {
    const auto p = oracle_numbers("p1");
    mf::Map_Data& d = mf::The_Map_Data();
    kestrel::crystal::Build_Crystal_Cell({float(p[0]), float(p[1]), float(p[2])}, {float(p[3]), float(p[4]), float(p[5])},
                                         d.Cell);
    kestrel::symmetry::Set_SpaceGroup("P 1 21/c 1", d.Space_Group);
    // The atoms of the table: label x y z.
    const auto& words = contour_oracle().at("p1_atoms");
    for (std::size_t i = 0; i + 3 < words.size(); i += 4) {
        kestrel::crystal::Atom_Record a;
        a.Label = (words[i] + std::string(20, ' ')).substr(0, 20);
        a.Coords = {std::stof(words[i + 1]), std::stof(words[i + 2]), std::stof(words[i + 3])};
        a.Occ = 1;
        d.Atoms.Atoms.push_back(a);
    }
    d.Atoms.Num_Atoms = int(d.Atoms.Atoms.size());
    const auto mk = oracle_numbers("markers");
    d.Grid_Size = {8, 8, int(mk[0])};
    mf::Allocate_Map_Arrays();
    d.Box_Limits = {0, 1, 0, 1, 0, 1};
    d.Box_Step = {0.125f, 0.125f, 1.0f / float(mk[0])};
    mf::Fill_Map_Box();
    mf::Section_View& s = mf::The_Section_View();
    s.Show_Atoms = true;
    s.Layer = {1, 1, int(mk[1])};
    mf::Draw_Contour_Map();

    // The cell's atoms: cctbx's expand_to_p1(sites_mod_positive=True).
    const auto sites = oracle_numbers("p1_sites");
    const auto& cell_atoms = mf::The_Contour_Work().Cell_Atoms.Atoms;
    ASSERT_EQ(cell_atoms.size() * 3, sites.size());
    for (std::size_t k = 0; k < sites.size(); k += 3) {
        bool found = false;
        for (const auto& a : cell_atoms) {
            bool same = true;
            for (int c = 0; c < 3; ++c) {
                double diff = std::fabs(a.Coords[c] - sites[k + c]);
                same = same && std::min(diff, 1 - diff) < 1e-5;
            }
            found = found || same;
        }
        EXPECT_TRUE(found) << sites[k] << " " << sites[k + 1] << " " << sites[k + 2];
    }

    // The markers drawn: the table's (x, y, side) sorted by x; the colours
    // 16 in the layer, 128 below, 192 above; peaks left out.
    std::vector<std::pair<double, gui::Colour>> drawn;
    for (const auto& pr : picture())
        if (pr.kind == gui::Gr_Kind::Ellipse && pr.fill == gui::Gr_Solid) drawn.emplace_back(pr.gx[0], pr.colour);
    std::sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto want = oracle_numbers("marker_values");
    ASSERT_EQ(drawn.size() * 3, want.size());
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const int side = int(want[3 * k + 2]);
        const gui::Colour c = mf::Palette_Rgb(side == 0 ? 16 : side < 0 ? 128 : 192);
        EXPECT_EQ(drawn[k].second, c) << k;
    }
    // Peaks are drawn too when asked for: pk1 lies at z = 0.25 and 0.75 (its
    // image), and z = 0.25 is one layer below the section.
    s.Show_Peaks = true;
    mf::Draw_Contour_Map();
    std::size_t with_peaks = 0;
    for (const auto& pr : picture())
        if (pr.kind == gui::Gr_Kind::Ellipse && pr.fill == gui::Gr_Solid) ++with_peaks;
    EXPECT_GT(with_peaks, drawn.size());
}

TEST_F(Contour_Map, StatusLines) {
    mf::Map_Data& d = mf::The_Map_Data();
    mf::Section_View& s = mf::The_Section_View();
    d.Grid_Size = {10, 6, 8};
    d.Box_Limits = {0, 1, 0, 1, 0.25f, 1.25f};
    d.Box_Step = {0.1f, 1.0f / 6, 0.125f};
    struct Case {
        int axis;
        bool added, plane;
        const char* want;
    };
    // Layer 3 along z: " Layer Z:" then I3 "  3", "/", I3 of nz + 1 "  9",
    // ten blanks and " Z: " (written after the "9"), then F7.4 of
    // (3 - 1) 0.125 + 0.25 = 0.5 written after the ":".
    // Along x (axis 2), layer 5 of nx + 1 = 11 at 4 x 0.1 = 0.4.
    // Summed: " Add Layers Z", ten blanks and F7.4 of 0.125, " <->", F7.4 of 0.5.
    // Plane 1, -0.5, 0.25 with U start 2, V start -1, offset 4:
    // d = -(2 + 0.5 + 1) = -3.5; F10.3 fields, "+ " before the non-negative
    // later terms, F12.3 for d.
    const Case cases[] = {
        {1, false, false, " Layer Z:  3/  9           Z: 0.5000"},
        {2, false, false, " Layer X:  5/ 11           X: 0.4000"},
        {1, true, false, " Add Layers Z           0.1250 <-> 0.5000"},
        {1, false, true, "Plane      1.000X    -0.500Y+      0.250Z      -3.500 = 0"},
        {1, true, true, " "},
    };
    gui::WindowOpen("Mapforge Program", 800, 600);
    gui::WindowStatusBarParts(3, {5000, 3000, -1});
    for (const Case& c : cases) {
        s.Section_Axis = c.axis;
        s.Added_Layers = c.added;
        s.Plane_Mode = c.plane;
        s.Layer = {5, 1, 3};
        s.Added_Range = {0.125f, 0.5f};
        s.Plane_Normal = {1.0f, -0.5f, 0.25f, 0.0f};
        s.Plane_U_Range = {2, 9};
        s.Plane_V_Range = {-1, 6};
        s.Plane_Offset = 4;
        mf::Show_Section_Status();
        EXPECT_EQ(gui::Status_Bar_Text(1), c.want) << c.want;
        EXPECT_EQ(mf::The_Contour_Work().Status_Text, c.want);
        if (c.plane && !c.added) {
            EXPECT_FLOAT_EQ(s.Plane_Normal[3], -3.5f);
        }
    }
}

TEST_F(Contour_Map, FilledAndThreeDimensionalKindsDraw) {
    load_contour_map();
    mf::Section_View& s = mf::The_Section_View();
    s.Plot_Kind = mf::Plot_Fill_Contour_2D;
    mf::Draw_Contour_Map();
    EXPECT_TRUE(std::any_of(picture().begin(), picture().end(), [](const auto& p) { return p.tag == "pg_band"; }));
    // The band above the last level takes that level's colour, the one
    // below the first level the background (the last level was once no
    // band edge, its colour on no band).
    const int last = 196 + s.Level_Count;
    const gui::Colour top = mf::Palette_Rgb(mf::The_Mapforge_Settings().Level_Styles[s.Level_Count - 1].colour_index);
    EXPECT_EQ(mf::The_Mapforge_Settings().Level_Styles[s.Level_Count - 1].colour_index, last);
    EXPECT_TRUE(std::any_of(picture().begin(), picture().end(),
                            [&](const auto& p) { return p.tag == "pg_band" && p.colour == top; }));
    EXPECT_TRUE(std::any_of(picture().begin(), picture().end(),
                            [](const auto& p) { return p.tag == "pg_band" && p.colour == mf::Palette_Rgb(0); }));
    s.Plot_Kind = mf::Plot_Contour_3D;
    mf::Draw_Contour_Map();
    EXPECT_TRUE(std::any_of(picture().begin(), picture().end(), [](const auto& p) { return p.tag == "pg_surface"; }));
    // A flat map draws no contours and no failure.
    std::fill(mf::The_Map_Data().Density.begin(), mf::The_Map_Data().Density.end(), 2.0f);
    mf::Fill_Map_Box();
    s.Plot_Kind = mf::Plot_Contour_2D;
    mf::Draw_Contour_Map();
    EXPECT_FALSE(std::any_of(picture().begin(), picture().end(), [](const auto& p) { return p.tag == "pg_contour"; }));
}

TEST_F(Contour_Map, ObliqueSectionOnItsCartesianBox) {
    load_oracle_map("map", "density", "A");
    mf::Section_View& s = mf::The_Section_View();
    ASSERT_TRUE(s.Oblique_Cell[0]);
    s.Section_Axis = 1;
    s.Layer = {1, 1, 3};
    mf::Draw_Contour_Map();
    // The box and the values of the table (the same section).
    const auto o = oracle_numbers("oblique");
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(s.Cartesian_Box[k], o[1 + k], 1e-5) << k;
    }
    EXPECT_EQ(s.Section_Columns, 25);
    EXPECT_EQ(s.Section_Rows, 21);
    const auto want = oracle_numbers("oblique_values");
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(s.Section_Values[k], want[k], 2e-5) << k;
    }
    // gamma = 120: the first edge is horizontal, the masked triangles drawn.
    EXPECT_EQ(mf::The_Contour_Work().Corner_Alignment, 2);
    int triangles = 0;
    for (const auto& p : picture())
        if (p.kind == gui::Gr_Kind::Polygon && p.ux.size() == 3 && p.colour == mf::Palette_Rgb(0)) ++triangles;
    EXPECT_EQ(triangles, 2);
}

}  // namespace

namespace {

TEST_F(Contour_Map, PlaneModeDrawsTheResampledPlane) {
    load_oracle_map("map", "density", "A");
    mf::Section_View& s = mf::The_Section_View();
    const auto p = oracle_numbers("plane");
    s.Plane_Mode = true;
    s.Plane_Tilt = float(p[0]);
    s.Plane_Turn = float(p[1]);
    s.Plane_U_Range = {float(p[2]), float(p[3])};
    s.Plane_V_Range = {float(p[4]), float(p[5])};
    s.Plane_Offset = float(p[6]);
    s.Grid_Min = {0.125f, 0.25f, 0.5f};  // left as they were in plane mode
    mf::Draw_Contour_Map();
    EXPECT_EQ(s.Grid_Min, (std::array<float, 3>{0.125f, 0.25f, 0.5f}));
    ASSERT_EQ(s.Section_Columns, 50);
    ASSERT_EQ(s.Section_Rows, 50);
    const auto want = oracle_numbers("plane_values");
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(s.Section_Values[k], want[k], 2e-5) << k;
    }
    // The plane box's corners, the frame drawn without limit labels.
    const auto& c = mf::The_Contour_Work().Section_Corners;
    EXPECT_EQ(c[0], (std::array<float, 2>{float(p[2]), float(p[4])}));
    EXPECT_EQ(c[2], (std::array<float, 2>{float(p[3]), float(p[5])}));
    for (const auto& pr : picture()) {
        EXPECT_NE(pr.text, " 0.1") << "a limit label in plane mode";
    }
}

}  // namespace
