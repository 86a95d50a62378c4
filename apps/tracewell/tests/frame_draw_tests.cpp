// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing side of the detector-frame viewer as the headless backend
// records it: the attribute table's argument order, the map section of the
// limits, the titles, the detector map's fill, the map drawn as one raster
// image (size, corners, the cells' colours), contour lines for the line
// styles, the custom key's labels, and the cut and scan plots' ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "frames/cut_plots.hpp"
#include "frames/frame_axes.hpp"
#include "frames/frame_display.hpp"
#include "frames/frame_state.hpp"
#include "frames/recspace.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/instrument/numor_records.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {
namespace {

namespace ki = kestrel::instrument;
using gui::Gr_Kind;
using gui::Gr_Primitive;

class FrameDraw : public ::testing::Test {
protected:
    void SetUp() override {
        gui::Gui_Start_Headless("");
        Set_Default_Preferences();
        Detector_Mode() = Detector_Mode_State{};
        bitmap = gui::WBitmapCreate(800, 600);
        gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
    }
    void TearDown() override { gui::Gui_End(); }
    const std::vector<Gr_Primitive>& list() const { return gui::Gr_Display_List(gui::Gr_Select_Bitmap, bitmap); }
    std::vector<const Gr_Primitive*> with(Gr_Kind kind, std::string_view tag = {}) const {
        std::vector<const Gr_Primitive*> out;
        for (const auto& p : list())
            if (p.kind == kind && (tag.empty() || p.tag == tag)) out.push_back(&p);
        return out;
    }
    bool has_text(std::string_view text) const {
        for (const auto* p : with(Gr_Kind::Text))
            if (p->text == text) return true;
        return false;
    }
    int bitmap = 0;
};

// A map of n_h x n_v cells with pixel-number axes, 1 everywhere and 100 at
// one cell.
Plot2D_Map spot_map(int n_h, int n_v, int sc, int sr) {
    Plot2D_Map m;
    m.columns = n_h, m.rows = n_v, m.n_cells = n_h * n_v;
    m.cells.assign(static_cast<std::size_t>(m.n_cells), 1.0f);
    for (int c = 1; c <= n_h; ++c) m.x_axis.push_back(static_cast<float>(c));
    for (int r = 1; r <= n_v; ++r) m.y_axis.push_back(static_cast<float>(r));
    m.at(sc, sr) = 100.0f;
    return m;
}

TEST_F(FrameDraw, AttributesTakeTheirArgumentOrder) {
    // Argument k (from 1) carries the value k. The arguments are given as
    // left, bottom, right, top for the areas and units, and x min, y min,
    // x max, y max for the presentation units, while storage holds left,
    // right, bottom, top and x min, x max, y min, y max: so storage words
    // 1..20 hold the arguments 1,3,2,4, 5,7,6,8, 9,10, 11,13,12,14,
    // 15,17,16,18, 19,20.
    std::array<std::optional<float>, 20> args;
    for (int k = 0; k < 20; ++k) args[static_cast<std::size_t>(k)] = static_cast<float>(k + 1);
    Set_Plot2D_Attrib(2, args);
    const Plot2D_Attrib expected = {1, 3, 2, 4, 5, 7, 6, 8, 9, 10, 11, 13, 12, 14, 15, 17, 16, 18, 19, 20};
    EXPECT_EQ(Plot2D_Attrib_Set(2), expected);
    const auto back = Get_Plot2D_Attrib(2);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(back[static_cast<std::size_t>(k)], k + 1.0f) << k;

    // Absent arguments keep their words; a reset gives every pair 0 .. 1.
    std::array<std::optional<float>, 20> one;
    one[1] = -5.0f;  // graphics area bottom: storage word 3
    Set_Plot2D_Attrib(2, one);
    EXPECT_EQ(Plot2D_Attrib_Set(2)[2], -5.0f);
    EXPECT_EQ(Plot2D_Attrib_Set(2)[1], 3.0f);
    Reset_Plot2D_Attrib(2);
    for (int w = 0; w < 20; ++w) EXPECT_EQ(Plot2D_Attrib_Set(2)[static_cast<std::size_t>(w)], w % 2 ? 1.0f : 0.0f);
    EXPECT_EQ(Plot2D_Attrib_Set(3), Plot2D_Attrib_Set(2)) << "sets are separate; set 3 was never written";
}

TEST_F(FrameDraw, SectionOfTheLimits) {
    const Plot2D_Map m = spot_map(10, 8, 1, 1);
    struct Case {
        float x1, x2, y1, y2;
        int i1, i2, j1, j2;
    };
    // Halves round away from zero: 2.5 -> 3, 7.5 -> 8; limits beyond the
    // grid are kept inside it (0.4 -> 0 -> 1, 12 -> 10).
    for (const Case c : {Case{1, 10, 1, 8, 1, 10, 1, 8}, Case{2.5f, 7.5f, 1.49f, 3.5f, 3, 8, 1, 4},
                         Case{0.4f, 12, -3, 20, 1, 10, 1, 8}}) {
        const Frame_Section s = Frame_Map_Section(m, c.x1, c.x2, c.y1, c.y2, false, View_Axis::L);
        EXPECT_EQ(s.i1, c.i1);
        EXPECT_EQ(s.i2, c.i2);
        EXPECT_EQ(s.j1, c.j1);
        EXPECT_EQ(s.j2, c.j2);
    }
    // Reciprocal space: located in the axes, a(i) <= v < a(i+1).
    Plot2D_Map q = m;
    for (int c = 0; c < 10; ++c) q.x_axis[static_cast<std::size_t>(c)] = -1.0f + 0.2f * static_cast<float>(c);
    for (int r = 0; r < 8; ++r) q.y_axis[static_cast<std::size_t>(r)] = 0.5f * static_cast<float>(r);
    // x: -0.5 lies in [-0.6, -0.4): index 3 (axis -1, -0.8, -0.6, ...); 5
    // beyond the last: 10. y: -1 below the first: 1; 1.2 in [1.0, 1.5): 3.
    const Frame_Section s = Frame_Map_Section(q, -0.5f, 5.0f, -1.0f, 1.2f, true, View_Axis::K);
    EXPECT_EQ(s.i1, 3);
    EXPECT_EQ(s.i2, 10);
    EXPECT_EQ(s.j1, 1);
    EXPECT_EQ(s.j2, 3);
}

TEST_F(FrameDraw, Titles) {
    EXPECT_EQ(Frame_Detector_Title(false, 123456, 7), "2D contour plot, Numor:  123456  Frame:   7");
    EXPECT_EQ(Frame_Detector_Title(true, 123456, 7), "2D contour plot of projection for all frames");
    EXPECT_EQ(Frame_X_Title(false, View_Axis::H), "X-Horizontal PIXEL");
    EXPECT_EQ(Frame_Y_Title(false, View_Axis::H), "Y-Vertical PIXEL");
    EXPECT_EQ(Frame_X_Title(true, View_Axis::L), " H-(r.l.u.)");
    EXPECT_EQ(Frame_X_Title(true, View_Axis::K), " H-(r.l.u.)");
    EXPECT_EQ(Frame_X_Title(true, View_Axis::H), " K-(r.l.u.)");
    EXPECT_EQ(Frame_Y_Title(true, View_Axis::L), " K-(r.l.u.)");
    EXPECT_EQ(Frame_Y_Title(true, View_Axis::K), " L-(r.l.u.)");
    EXPECT_EQ(Frame_Y_Title(true, View_Axis::H), " L-(r.l.u.)");
}

TEST_F(FrameDraw, DetectorMapFillsHorizontalFastest) {
    // 3 x 2 detector, 2 frames; pixel p of frame f counts 10 f + p.
    ki::Numor_Sxtal_Record r;
    ki::Init_SXTAL_Numor(r, 3, 6, 2);
    r.N_Frames = 2;
    for (int f = 0; f < 2; ++f)
        for (int p = 0; p < 6; ++p) (*r.Counts)(p, f) = static_cast<float>(10 * (f + 1) + p);
    Plot2D_Map m;
    Fill_Detector_Map(&r, 3, 2, false, 2, 0, m);
    // Cell (c, r) = pixel (r - 1) 3 + c - 1: cell (3, 1) pixel 2, (1, 2) pixel 3.
    EXPECT_EQ(m.at(3, 1), 22.0f);
    EXPECT_EQ(m.at(1, 2), 23.0f);
    EXPECT_EQ(m.x_axis, (std::vector<float>{1, 2, 3}));
    Fill_Detector_Map(&r, 3, 2, true, 1, 0, m);
    EXPECT_EQ(m.at(2, 2), 10 + 4 + 20 + 4.0f);  // both frames of pixel 4
    // The natural logarithm of the sum: ln(38).
    Fill_Detector_Map(&r, 3, 2, true, 1, 1, m);
    EXPECT_NEAR(m.at(2, 2), 3.6375862f, 1e-5);
    // A detector larger than the frames: only the pixels held are read.
    Fill_Detector_Map(&r, 4, 4, false, 1, 0, m);
    EXPECT_EQ(m.at(2, 2), 15.0f);  // pixel 5
    EXPECT_EQ(m.at(3, 2), 0.0f);   // pixel 6, not in the frame
    // A frame outside the numor adds nothing.
    Fill_Detector_Map(&r, 3, 2, false, 3, 0, m);
    EXPECT_EQ(*std::max_element(m.cells.begin(), m.cells.end()), 0.0f);
}

TEST_F(FrameDraw, CustomStyleIsOneImageWithItsKey) {
    auto& prefs = Preferences();
    prefs.Contour_Type = 5;
    prefs.Contour_Levels = 10;  // rounds down to 8
    prefs.Contour_Granularity = 1;  // up to 3
    Frame_Map() = spot_map(16, 12, 5, 7);
    Draw_Frame_Axes(2, 11, 3, 10);
    EXPECT_EQ(prefs.Contour_Levels, 8);
    EXPECT_EQ(prefs.Contour_Granularity, 3);
    const auto limits = Detector_Mode().plot_limits;
    EXPECT_EQ(limits, (std::array<float, 4>{2, 11, 3, 10}));

    const auto images = with(Gr_Kind::Image, "frame_map");
    ASSERT_EQ(images.size(), 1u);
    const Gr_Primitive& im = *images[0];
    // Columns 2..11 and rows 3..10: 10 x 8 cells, each centred on its pixel
    // number, so the corners lie half a pixel outside: (1.5, 2.5)-(11.5, 10.5).
    EXPECT_EQ(im.image_width, 10);
    EXPECT_EQ(im.image_height, 8);
    EXPECT_EQ(im.ux, (std::vector<double>{1.5, 11.5}));
    EXPECT_EQ(im.uy, (std::vector<double>{2.5, 10.5}));
    ASSERT_EQ(im.cells->size(), 80u);
    // The spot (5, 7) is cell (5 - 2) + 10 (7 - 3) = 43, at the maximum: the
    // last band's colour; a cell at the minimum (1 <= level 1) the first.
    const auto colour = [&](int k) { return static_cast<std::uint32_t>(prefs.Contour_Palette[static_cast<std::size_t>(k)]) & 0xFFFFFFu; };
    EXPECT_EQ((*im.cells)[43], colour(7));
    EXPECT_EQ((*im.cells)[0], colour(0));
    EXPECT_EQ(std::count(im.cells->begin(), im.cells->end(), colour(0)), 79);
    EXPECT_TRUE(with(Gr_Kind::Polygon).empty());
    EXPECT_TRUE(with(Gr_Kind::Rectangle, "pg_band").empty());

    // The z range of the section and the presentation area (left margin =
    // bottom margin 0.15, right 0.85) in set 1.
    const auto& a = Plot2D_Attrib_Set(1);
    EXPECT_EQ(a[18], 1.0f);
    EXPECT_EQ(a[19], 100.0f);
    EXPECT_FLOAT_EQ(a[10], 0.15f);
    EXPECT_FLOAT_EQ(a[11], 0.85f);
    EXPECT_EQ(a[14], 2.0f);
    EXPECT_EQ(a[15], 11.0f);
    EXPECT_EQ(a[16], 3.0f);
    EXPECT_EQ(a[17], 10.0f);

    // The key: 8 rows, top "8 Max" in colour 8, bottom "1 Min".
    const auto keys = with(Gr_Kind::Text, "pg_key_text");
    ASSERT_EQ(keys.size(), 8u);
    EXPECT_EQ(keys.front()->text, "8 Max   ");
    EXPECT_EQ(keys[1]->text, "7       ");
    EXPECT_EQ(keys.back()->text, "1 Min   ");
    EXPECT_TRUE(has_text("X-Horizontal PIXEL"));
    EXPECT_TRUE(has_text("Y-Vertical PIXEL"));
}

TEST_F(FrameDraw, LineStylesDrawContoursNotAnImage) {
    Preferences().Contour_Type = 1;
    Frame_Map() = spot_map(16, 12, 5, 7);
    Draw_Frame_Axes(1, 16, 1, 12);
    EXPECT_TRUE(with(Gr_Kind::Image).empty());
    // Ten levels 1 + 99 k / 11 all below the spot: each has segments round it.
    const auto lines = with(Gr_Kind::Segments, "pg_contour");
    EXPECT_EQ(lines.size(), 10u);
    EXPECT_TRUE(with(Gr_Kind::Text, "pg_key_text").empty());
    // A style outside 1..5 draws no map, but the texts and border.
    Preferences().Contour_Type = 7;
    Preferences().Contour_Title = "a title";
    Draw_Frame_Axes(1, 16, 1, 12);
    EXPECT_TRUE(with(Gr_Kind::Image).empty());
    EXPECT_TRUE(with(Gr_Kind::Segments, "pg_contour").empty());
    EXPECT_TRUE(has_text("a title"));
}

TEST_F(FrameDraw, DetectorRedrawTitlesAndFills) {
    auto& list = Loaded_Numors();
    list.records.assign(1, {});
    ki::Init_SXTAL_Numor(list.records[0], 3, 16, 2);
    list.records[0].N_Frames = 2;
    list.records[0].Numor = 4321;
    (*list.records[0].Counts)(5, 1) = 9.0f;
    list.count = 1, list.current_index = 1;
    auto& m = Detector_Mode();
    m.horizontal_pixels = 4, m.vertical_pixels = 4, m.current_frame = 2;
    m.plot_limits = {1, 4, 1, 4};
    Preferences().Contour_Type = 5;
    Plot_Frame_Contour();
    EXPECT_TRUE(m.plot_drawn);
    EXPECT_EQ(Preferences().Contour_Title, "2D contour plot, Numor:    4321  Frame:   2");
    EXPECT_EQ(Frame_Map().at(2, 2), 9.0f);  // pixel 5 = (1) 4 + 2 - 1
    ASSERT_EQ(with(Gr_Kind::Image, "frame_map").size(), 1u);
    list = Loaded_Numor_List{};
}

TEST_F(FrameDraw, ReciprocalSliceInLatticeUnits) {
    // A volume of 5 x 4 x 3 cells, h from -1 step 0.5, k from 0 step 0.25,
    // l from 2 step 1; one bright cell at (4, 2, 2).
    RecSpace_Volume& v = RecSpace();
    v = RecSpace_Volume{};
    v.n = {5, 4, 3};
    v.intensity.assign(60, 2.0f);
    v.intensity[3 + 5 * (1 + 4 * 1)] = 80.0f;
    v.q[0] = {-1, -0.5, 0, 0.5, 1};
    v.q[1] = {0, 0.25, 0.5, 0.75};
    v.q[2] = {2, 3, 4};
    auto& m = Detector_Mode();
    m.reciprocal_space = true;
    m.view_axis = View_Axis::L;
    m.current_frame = 2;
    Preferences().Contour_Type = 5;
    Preferences().Contour_Levels = 4;
    Plot_Frame_Contour();
    // The slice value q_L(2) = 3 as F8.3.
    EXPECT_EQ(Preferences().Contour_Title, "Reciprocal Space contour plot cut at qL:   3.000");
    EXPECT_EQ(m.plot_limits, (std::array<float, 4>{-1, 1, 0, 0.75f}));
    const auto images = with(Gr_Kind::Image, "frame_map");
    ASSERT_EQ(images.size(), 1u);
    const Gr_Primitive& im = *images[0];
    EXPECT_EQ(im.image_width, 5);
    EXPECT_EQ(im.image_height, 4);
    // Half a step beyond the first and last axis values: h -1.25 .. 1.25,
    // k -0.125 .. 0.875.
    EXPECT_EQ(im.ux, (std::vector<double>{-1.25, 1.25}));
    EXPECT_EQ(im.uy, (std::vector<double>{-0.125, 0.875}));
    const auto last = static_cast<std::uint32_t>(Preferences().Contour_Palette[3]) & 0xFFFFFFu;
    EXPECT_EQ((*im.cells)[3 + 5 * 1], last);
    EXPECT_TRUE(has_text(" H-(r.l.u.)"));
    EXPECT_TRUE(has_text(" K-(r.l.u.)"));
    v = RecSpace_Volume{};
}

TEST_F(FrameDraw, FramePaneShowsAFreshBitmapEachDrawing) {
    gui::WindowOpen("frames", 640, 480);
    const int child = gui::WindowOpenChild("Graphics in 2D", 500, 400);
    const int pane = gui::Window_Canvas(child);
    ASSERT_GT(pane, 0);
    Detector_Mode().frame_pane = pane;
    Preferences().Contour_Type = 5;
    Frame_Map() = spot_map(16, 12, 5, 7);
    Show_Frame_Axes(1, 16, 1, 12);
    const int first = Frame_Bitmap();
    ASSERT_NE(first, 0);
    EXPECT_EQ(gui::Gr_Width(), gui::Pane_Width(pane)) << "the pane stays selected";
    int images = 0;
    for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Pane, pane)) images += p.kind == Gr_Kind::Image;
    EXPECT_EQ(images, 1);
    Show_Frame_Axes(1, 16, 1, 12);
    EXPECT_TRUE(gui::Gr_Display_List(gui::Gr_Select_Bitmap, first).empty()) << "the previous bitmap is destroyed";
    // The pane shows the new bitmap: its drawing and the put of that handle.
    int puts = 0;
    for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Pane, pane))
        puts += p.kind == Gr_Kind::Bitmap && p.bitmap == Frame_Bitmap();
    EXPECT_EQ(puts, 1);
    EXPECT_EQ(gui::Gr_Display_List(gui::Gr_Select_Bitmap, Frame_Bitmap()).size() + 1,
              gui::Gr_Display_List(gui::Gr_Select_Pane, pane).size());
}

TEST_F(FrameDraw, CutAndScanRanges) {
    float a = 0, b = 0;
    Cut_Y_Range({100, 150, 200}, a, b);  // 0.9 x 100, 1.1 x 200
    EXPECT_FLOAT_EQ(a, 90);
    EXPECT_FLOAT_EQ(b, 220);
    Cut_Y_Range({-10, -2}, a, b);  // a tenth of 10 beyond each end
    EXPECT_FLOAT_EQ(a, -11);
    EXPECT_FLOAT_EQ(b, -1);
    Cut_Y_Range({5, 5}, a, b);  // flat but positive: the factors still widen it
    EXPECT_FLOAT_EQ(a, 4.5);
    EXPECT_FLOAT_EQ(b, 5.5);
    Cut_Y_Range({0, 0}, a, b);  // flat at zero: one either side
    EXPECT_FLOAT_EQ(a, -1);
    EXPECT_FLOAT_EQ(b, 1);
    Cut_Y_Range({}, a, b);
    EXPECT_FLOAT_EQ(a, 0);
    EXPECT_FLOAT_EQ(b, 1);

    // A cross section drawn right to left still runs x from its smallest to
    // its largest x.
    auto& d = Cut_Data();
    for (int k = 0; k < Cut_Point_Count; ++k) {
        d.points[static_cast<std::size_t>(k)] = {30.0f - 0.5f * static_cast<float>(k), 4.0f};
        d.intensities[static_cast<std::size_t>(k)] = 100.0f + 100.0f * static_cast<float>(k) / (Cut_Point_Count - 1);
    }
    Detector_Mode().display_kind = 0;
    Plot_Frame_Cuts();
    const auto s3 = Get_Plot2D_Attrib(3);  // argument order
    EXPECT_FLOAT_EQ(s3[14], 30.0f - 0.5f * 49);
    EXPECT_FLOAT_EQ(s3[15], 90.0f);
    EXPECT_FLOAT_EQ(s3[16], 30.0f);
    EXPECT_FLOAT_EQ(s3[17], 220.0f);
    EXPECT_FLOAT_EQ(s3[10], 0.15f);
    EXPECT_FLOAT_EQ(s3[12], 0.9f);
    EXPECT_TRUE(has_text("Cross Section"));
    EXPECT_TRUE(has_text("Pixels"));
    ASSERT_EQ(with(Gr_Kind::Polyline, "pg_data").size(), 1u);
    EXPECT_EQ(with(Gr_Kind::Polyline, "pg_data")[0]->ux.size(), 50u);

    // An omega scan of 41 frames: x 1 .. 41 and the plot limits follow.
    d.scan_values.assign(41, 10.0f);
    d.scan_values[20] = 50.0f;
    Detector_Mode().display_kind = 1;
    Plot_Frame_Cuts();
    EXPECT_EQ(Detector_Mode().plot_limits, (std::array<float, 4>{1, 41, 9, 55}));
    EXPECT_TRUE(has_text("Omega Scan"));
    EXPECT_TRUE(has_text("Frames"));
    const auto s2 = Get_Plot2D_Attrib(2);
    EXPECT_EQ(s2[14], 1.0f);
    EXPECT_EQ(s2[16], 41.0f);
    d = Cut_Profile_Data{};
}

}  // namespace
}  // namespace kestrel::tracewell
