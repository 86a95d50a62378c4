// SPDX-License-Identifier: GPL-3.0-or-later
// Scattered points gridded by pg and painted by the Qt backend (offscreen)
// into bitmaps: the contour of a gridded plane where the plane crosses its
// level, and a gridded surface filled in its colour band. The gridding is
// the layer's own; the Qt backend replays the contour and surface
// primitives it always draws.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/instrument/map_contours.hpp"
#include "qt_test_support.hpp"

using namespace kestrel::gui;

namespace {

using kestrel::gui::test::artifact;
using kestrel::gui::test::at;

QImage drawn(int size, const std::string& name, const std::function<void()>& draw) {
    const int b = WBitmapCreate(size, size);
    IGrSelect(Gr_Select_Bitmap, b);
    draw();
    EXPECT_TRUE(WBitmapSave(b, artifact(name))) << Gr_Error();
    WBitmapDestroy(b);
    return QImage(QString::fromStdString(artifact(name)));
}

TEST(Pg_Grid_Qt, GriddedPlaneIsContouredAtItsLevelAndASurfaceFilledInItsBand) {
    Gui_Start();
    ASSERT_EQ(Backend_Name(), "qt");
    // z = x at scattered points 5 apart over 0..200 (one plot unit a pixel);
    // each node is the mean of the points within 4 of it, so the level 100
    // lies on the column x = 100 within a pixel or two.
    std::vector<double> x, y, z;
    for (int a = 0; a <= 40; ++a)
        for (int b = 0; b <= 40; ++b) {
            x.push_back(5.0 * a);
            y.push_back(5.0 * b + (a % 2) * 2.0);
            z.push_back(5.0 * a);
        }
    const Pg_Grid g = Pg_Grid_Scattered(x, y, z, 50, 50, 0, 200, 0, 200, 8, 8);
    const QImage lines = drawn(200, "pg_grid_contour.png", [&] {
        Pg_Frame(0, 0, 1, 1);
        Pg_Data_Range(0, 200, 0, 200);
        const std::vector<float> gx(g.x.begin(), g.x.end()), gy(g.y.begin(), g.y.end()), level{100};
        const auto found = kestrel::instrument::Contour_Level_Segments(g.z, 50, 50, gx, gy, level);
        Pg_Contour_Map m;
        m.x = g.x;
        m.y = g.y;
        m.z = g.z;
        m.levels = {100};
        m.colours = {Colour{0, 0, 255}};
        m.lines.resize(1);
        m.lines[0].x1.assign(found[0].x1.begin(), found[0].x1.end());
        m.lines[0].y1.assign(found[0].y1.begin(), found[0].y1.end());
        m.lines[0].x2.assign(found[0].x2.begin(), found[0].x2.end());
        m.lines[0].y2.assign(found[0].y2.begin(), found[0].y2.end());
        Pg_Contour(m);
    });
    for (int row : {40, 100, 160}) {
        int blue = 0;
        for (int col = 97; col <= 103; ++col) blue += at(lines, col, row) == 0x0000FFu;
        EXPECT_GT(blue, 0) << "row " << row;
        EXPECT_EQ(at(lines, 80, row), 0xFFFFFFu);
        EXPECT_EQ(at(lines, 120, row), 0xFFFFFFu);
    }

    // A flat surface at half the box's height: every facet in band 3 of the
    // seven (0.5 of the range), blue, at the middle of the picture.
    const Pg_Grid flat = Pg_Grid_Scattered(x, y, std::vector<double>(x.size(), 0.5), 20, 20, 0, 200, 0, 200, 12, 12);
    const QImage surface = drawn(200, "pg_grid_surface.png", [&] {
        Pg_Frame(0.05, 0.05, 0.95, 0.95);
        Pg_Surface s;
        s.x = flat.x;
        s.y = flat.y;
        s.z = flat.z;
        s.style = Pg_Surface_Height;
        s.bands = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
        Pg_3D_Range(0, 200, 0, 200, 0, 1);
        Pg_3D_View(30, 40);
        Pg_3D_Surface(s);
    });
    EXPECT_EQ(at(surface, 100, 100), 0x0000FFu);
    Gui_End();
}

}  // namespace
