// SPDX-License-Identifier: GPL-3.0-or-later
// The plane view and the lattice view painted by the Qt backend
// (QT_QPA_PLATFORM=offscreen) on the main window's drawing area, saved as
// pictures under the build tree's artifacts, with probes of their pixels: a
// strong reflection's disc colour at its projected position, a resolution
// circle's colour at its radius and the black ground inside it, the
// strongest 3-D point and a cell axis in their colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <string>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "qt_test_support.hpp"
#include "shell.hpp"
#include "state.hpp"
#include "view.hpp"

namespace kestrel::spotscope {
namespace {

using gui::test::artifact;
using gui::test::at;

constexpr int rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }
constexpr QRgb qrgb(int r, int g, int b) { return static_cast<QRgb>((r << 16) | (g << 8) | b); }

const std::array<int, 20> Intensity_Colours = {
    rgb(0, 255, 0),    rgb(0, 0, 251),     rgb(23, 23, 255),  rgb(62, 62, 255),  rgb(31, 131, 184),
    rgb(78, 176, 214), rgb(128, 128, 255), rgb(3, 222, 222),  rgb(103, 254, 213), rgb(10, 245, 169),
    rgb(10, 245, 128), rgb(16, 248, 33),   rgb(135, 222, 18), rgb(199, 247, 53), rgb(234, 234, 0),
    rgb(255, 255, 0),  rgb(255, 62, 62),   rgb(255, 60, 60),  rgb(255, 0, 0),    rgb(223, 0, 0)};

// Whether a pixel within one of (x, y) has the colour (antialiased edges
// blend the others).
bool near_colour(const QImage& img, double x, double y, QRgb want, int reach = 1) {
    const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const int px = cx + dx, py = cy + dy;
            if (px >= 0 && py >= 0 && px < img.width() && py < img.height() && at(img, px, py) == want) return true;
        }
    return false;
}

// The pixel of a point in the view's user units: one unit is one pixel,
// rows counted from the top.
double pixel_x(double ux) { return ux - Current_View_Units().left; }
double pixel_y(double uy) { return Current_View_Units().top - uy; }

class DrawQt : public ::testing::Test {
protected:
    void SetUp() override {
        gui::Gui_Start();
        ASSERT_EQ(gui::Backend_Name(), "qt");
        gui::WindowOpen("Spotscope", 900, 700);
        pane = gui::Window_Canvas(gui::Root_Window);
        QApplication::processEvents();
        The_View() = View_State{};
        The_Crystal() = Viewed_Crystal{};
        The_Nodes() = Plane_Nodes{};
        The_Spots() = Spot_Table{};
        Viewed_Crystal& c = The_Crystal();
        crystal::Build_Crystal_Cell({5, 5, 5}, {90, 90, 90}, c.cells[0]);
        c.cell_count = 1;
        c.d_min = 1.0f;
        symmetry::Set_SpaceGroup("P 1", c.space_group);
        The_View().intensity_colours = Intensity_Colours;
    }
    void TearDown() override { gui::Gui_End(); }
    int pane = 0;
};

TEST_F(DrawQt, PlaneViewDiscAndResolutionCircle) {
    // The l = 0 plane of the cubic 5 A cell within 1/d_min = 1: the nodes
    // h^2 + k^2 <= 25 at (0.2 h, 0.2 k) A^-1, d = 1/|p|.
    Plane_Nodes& n = The_Nodes();
    for (int h = -5; h <= 5; ++h)
        for (int k = -5; k <= 5; ++k) {
            if ((h == 0 && k == 0) || h * h + k * k > 25) continue;
            crystal::Reflection r;
            r.H = {h, k, 0};
            r.S = 1.0f / std::hypot(0.2f * h, 0.2f * k);
            n.list.Refs.push_back(r);
            n.coordinates.push_back({0.2f * h, 0.2f * k, 0.0f});
        }
    n.list.Num_Refs = static_cast<int>(n.list.Refs.size());
    // A strong (2 1 0), a weak (1 1 0), one of the middle (-3 1 0): the
    // strong one takes class 18, (255, 60, 60).
    for (auto [h, i] : {std::pair<Vec3<int>, float>{{2, 1, 0}, 1000.0f}, {{1, 1, 0}, 0.0f}, {{-3, 1, 0}, 500.0f}}) {
        crystal::Reflection r;
        r.H = h;
        r.Fobs = i;
        The_Crystal().reflections.Refs.push_back(r);
    }
    The_Crystal().reflections.Num_Refs = 3;
    View_State& v = The_View();
    v.show_2d = true;
    v.view_direction = 3;
    v.plane_axes = {Vec3<float>{1, 0, 0}, Vec3<float>{0, 1, 0}};
    v.spot_size = 0.14f;  // 0.7 |a*|
    v.show_observed = true;
    v.show_resolution_circles = true;
    v.resolution_circle_count = 1;
    v.resolution_circles[0] = {rgb(0, 0, 255), 2.5f};  // through (2 0 0), |p| = 0.4

    gui::IGrSelect(gui::Gr_Select_Pane, pane);
    Set_View_Units();
    Draw_View_Frame();
    QApplication::processEvents();
    const std::string path = artifact("spotscope_plane_view.png");
    ASSERT_TRUE(gui::Pane_Save(pane, path)) << gui::Gr_Error();
    const QImage img(QString::fromStdString(path));
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.width(), gui::Pane_Width(pane));
    const double s = v.scale;
    ASSERT_GT(s, 100.0);

    // The disc of (2 1 0): centre (0.4, 0.2) * scale, radius 18 * 0.14 / 36
    // * scale = 0.07 * scale; its centre and points halfway to its rim.
    const double cx = pixel_x(0.4 * s), cy = pixel_y(0.2 * s), r = 0.07 * s;
    const QRgb strong = qrgb(255, 60, 60);
    EXPECT_EQ(at(img, int(std::lround(cx)), int(std::lround(cy))), strong);
    EXPECT_EQ(at(img, int(std::lround(cx + r / 2)), int(std::lround(cy))), strong);
    EXPECT_EQ(at(img, int(std::lround(cx)), int(std::lround(cy - r / 2))), strong);
    // The middle one, 500 of 0..1000: class nint(9) = 9, (103, 254, 213).
    EXPECT_EQ(at(img, int(std::lround(pixel_x(-0.6 * s))), int(std::lround(pixel_y(0.2 * s)))), qrgb(103, 254, 213));

    // The circle through (2 0 0): radius 0.4 * scale about the origin, seen
    // at 200 degrees (away from the discs and the key), and the black
    // ground inside it.
    const double a = 200.0 * M_PI / 180.0, R = 0.4 * s;
    const double ox = pixel_x(0), oy = pixel_y(0);
    EXPECT_TRUE(near_colour(img, ox + R * std::cos(a), oy - R * std::sin(a), qrgb(0, 0, 255)));
    EXPECT_EQ(at(img, int(ox + 0.75 * R * std::cos(a)), int(oy - 0.75 * R * std::sin(a))), qrgb(0, 0, 0));
    EXPECT_FALSE(near_colour(img, ox + 1.15 * R * std::cos(a), oy - 1.15 * R * std::sin(a), qrgb(0, 0, 255)));
    // A node without a reflection, (-4 -2 0), shows as a white dot.
    EXPECT_TRUE(near_colour(img, pixel_x(-0.8 * s), pixel_y(-0.4 * s), qrgb(255, 255, 255)));
}

TEST_F(DrawQt, LatticeViewStrongPointAndAxis) {
    // Points within +-0.5 A^-1 on both axes; the strongest (value 100 of
    // 0..100, class 20, (223, 0, 0)) at (0.3, 0.2).
    Spot_Table& t = The_Spots();
    t.rows = {{0.3f, 0.2f, 0, 100, 2}, {-0.4f, -0.1f, 0, 0, 2}, {0.5f, -0.5f, 0, 50, 2}, {-0.2f, 0.4f, 0, 20, 2}};
    t.visible.assign(4, true);
    t.count = 4;
    View_State& v = The_View();
    v.show_3d = true;
    v.show_observed = true;
    v.cell_axis_colours = {{{rgb(0, 0, 255), rgb(255, 0, 0), rgb(0, 255, 0)}, {}, {}}};
    v.cell_frames[0] = {Vec3<float>{0, 0, 0}, Vec3<float>{-0.2f, 0, 0}, Vec3<float>{0, -0.2f, 0},
                        Vec3<float>{0, 0, 0.2f}};
    The_Shell().lattice_bitmap = gui::WBitmapCreate(gui::Pane_Width(pane), gui::Pane_Height(pane));

    gui::IGrSelect(gui::Gr_Select_Pane, pane);
    Set_View_Units();
    Draw_Reciprocal_Lattice();
    QApplication::processEvents();
    const std::string path = artifact("spotscope_lattice_view.png");
    ASSERT_TRUE(gui::WBitmapSave(The_Shell().lattice_bitmap, path)) << gui::Gr_Error();
    ASSERT_TRUE(gui::Pane_Save(pane, artifact("spotscope_lattice_window.png"))) << gui::Gr_Error();
    const QImage img(QString::fromStdString(path));
    const QImage shown(QString::fromStdString(artifact("spotscope_lattice_window.png")));
    ASSERT_FALSE(img.isNull());
    const double s = v.scale;
    ASSERT_GT(s, 100.0);
    // A filled dot of radius 0.004 * scale (a few pixels).
    for (const QImage* im : {&img, &shown})
        EXPECT_TRUE(near_colour(*im, pixel_x(0.3 * s), pixel_y(0.2 * s), qrgb(223, 0, 0)));
    // The a* axis of cell 1 runs left from the origin: its middle in blue;
    // b* runs down, in red. Off the axes the ground is black.
    EXPECT_TRUE(near_colour(img, pixel_x(-0.1 * s), pixel_y(0), qrgb(0, 0, 255)));
    EXPECT_TRUE(near_colour(img, pixel_x(0), pixel_y(-0.1 * s), qrgb(255, 0, 0)));
    EXPECT_EQ(at(img, int(pixel_x(-0.1 * s)), int(pixel_y(-0.1 * s))), qrgb(0, 0, 0));
}

}  // namespace
}  // namespace kestrel::spotscope
