// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's view settings, the trackball and the pan, and the stamp that
// tells a changed scene file, against hand-computed values.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "file_stamp.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "scene.hpp"

using namespace kestrel::latticeview;
namespace gui = kestrel::gui;

namespace {

constexpr double Pi = 3.14159265358979323846;

TEST(LatticeviewTrackball, PointsOnTheHemisphereAndItsRim) {
    struct Case {
        int x, y;
        Vec3 p;
    };
    // Area 200 x 100: px = (2x - 200)/200, py = (100 - 2y)/100.
    const double r = 1 / std::sqrt(2.0);
    const Case cases[] = {
        {100, 50, {0, 0, 1}},                       // the centre: the pole
        {150, 50, {0.5, 0, std::sqrt(0.75)}},       // half-way to the right edge
        {100, 0, {0, 1, 0}},                        // the top edge: py = 1
        {-3, 50, {-1, 0, 0}},                       // left of the area
        {250, 120, {r, -r, 0}},                     // beyond the lower right: (1, -1) on the rim
        {200, 0, {r, r, 0}},                        // the upper right corner (r = sqrt 2)
    };
    for (const Case& c : cases) {
        const Vec3 p = Trackball_Point(c.x, c.y, 200, 100);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.p[k], 1e-12) << c.x << "," << c.y << " [" << k << "]";
    }
}

TEST(LatticeviewTrackball, TurnsBy112Point5DegreesPerChord) {
    // Two points at a chord of 0.1 in the x-z plane: a = (0, 0, 1), b =
    // (sin t, 0, cos t) with 2 sin(t/2) = 0.1; a x b = (0, sin t, 0), so
    // the turn is 11.25 degrees about +y.
    const double t = 2 * std::asin(0.05);
    const Quaternion q = Trackball_Rotation({0, 0, 1}, {std::sin(t), 0, std::cos(t)});
    const double half = 11.25 / 2 * Pi / 180;
    EXPECT_NEAR(q[0], std::cos(half), 1e-12);
    EXPECT_NEAR(q[1], 0, 1e-12);
    EXPECT_NEAR(q[2], std::sin(half), 1e-12);
    EXPECT_NEAR(q[3], 0, 1e-12);
    // No turn: equal points, a chord of 1e-8 or less, and opposite points,
    // whose cross product has no direction (the view stays finite).
    const Quaternion identity{1, 0, 0, 0};
    EXPECT_EQ(Trackball_Rotation({0, 0, 1}, {0, 0, 1}), identity);
    EXPECT_EQ(Trackball_Rotation({1, 0, 0}, {1, 1e-9, 0}), identity);
    EXPECT_EQ(Trackball_Rotation({1, 0, 0}, {-1, 0, 0}), identity);
    EXPECT_EQ(Trackball_Rotation({0, 0, 1}, {0, 0, -1}), identity);
}

TEST(LatticeviewView, PanFollowsThePointerWithYUpwards) {
    Reset_Scene();
    Pan_View(10, 10, 25, 4);
    Pan_View(0, 0, -5, 1);
    EXPECT_EQ(The_Scene().pan_offset, (std::array<int, 2>{10, 5}));
}

// The frame's settings for areas wider and higher than long: the square of
// the shorter side, so that the whole volume shows, the longer axis shifted
// by half the difference (truncated towards zero), the orthographic extent s = zoom x size, the
// lamp as the scene holds it, and the change flags cleared.
TEST(LatticeviewView, FrameViewportVolumeAndLamp) {
    gui::Gui_Start_Headless("", "", true);
    gui::WindowOpen("frame test", 640, 480);
    const int gl = gui::Gl_Open(gui::Root_Window);
    ASSERT_GT(gl, 0) << gui::Gl_Error();
    struct Case {
        int w, h, pan_x, pan_y;
        int x, y, side;
    };
    const Case cases[] = {
        {400, 301, 0, 0, 49, 0, 301},    // (400 - 301) / 2 = 49
        {300, 500, 7, -3, 7, 97, 300},   // (500 - 300) / 2 - 3 = 97
        {256, 256, 0, 0, 0, 0, 256},
    };
    for (const Case& c : cases) {
        Reset_Scene();
        Init_GL_State();
        Scene& s = The_Scene();
        s.area_width = c.w;
        s.area_height = c.h;
        s.pan_offset = {c.pan_x, c.pan_y};
        s.scene_size = 8.0;
        s.zoom_factor = 1.05;
        s.molecule_mode = true;
        s.lamp_position = {1, 2, 50, 0};
        s.symmetry_changed = s.box_changed = s.cell_changed = true;
        gui::Gl_Select(gl);
        Draw_Scene();
        const gui::Gl_Frame& f = gui::Gl_Last_Frame(gl);
        EXPECT_EQ(f.viewport_x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(f.viewport_y, c.y) << c.w << "x" << c.h;
        EXPECT_EQ(f.viewport_width, c.side);
        EXPECT_EQ(f.viewport_height, c.side);
        EXPECT_DOUBLE_EQ(f.right, 8.4);
        EXPECT_DOUBLE_EQ(f.left, -8.4);
        EXPECT_DOUBLE_EQ(f.top, 8.4);
        EXPECT_DOUBLE_EQ(f.near_plane, -84);
        EXPECT_DOUBLE_EQ(f.far_plane, 84);
        EXPECT_EQ(f.light_position, (std::array<double, 4>{1, 2, 50, 0}));
        EXPECT_FALSE(s.symmetry_changed || s.box_changed || s.cell_changed);
    }
    gui::Gui_End();
}

TEST(LatticeviewFileStamp, TellsAChangedFile) {
    const std::filesystem::path dir =
        std::filesystem::path(LATTICEVIEW_SCRATCH) / ("stamp_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string name = (dir / "scene.qsc").string();
    EXPECT_FALSE(Stamp_Of(name).exists);
    std::ofstream(name) << "CELL 5 5 5 90 90 90\n";
    const File_Stamp first = Stamp_Of(name);
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(Stamp_Of(name), first);
    // The same size written later: the time tells it.
    std::ofstream(name) << "CELL 6 5 5 90 90 90\n";
    std::filesystem::last_write_time(name, first.modified + std::chrono::seconds(2));
    EXPECT_NE(Stamp_Of(name), first);
    const File_Stamp second = Stamp_Of(name);
    // Another size at the same time: the size tells it.
    std::ofstream(name) << "CELL 6 5 5 90 90 90\nBOX 0 1 0 1 0 1\n";
    std::filesystem::last_write_time(name, second.modified);
    EXPECT_NE(Stamp_Of(name), second);
    std::filesystem::remove_all(dir);
}

}  // namespace
