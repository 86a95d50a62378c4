// SPDX-License-Identifier: GPL-3.0-or-later
// Filled contour bands and the 3-D contour view painted by the Qt backend
// (offscreen) into bitmaps, probed at pixels worked out by hand.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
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

// x^2 + y^2 over [-1, 1]^2 on a 200-pixel picture (100 pixels a unit, the
// centre at pixel 100, 100): the disc r <= 0.5 red, the ring up to 0.8
// green, the rest blue. Probes at r = 0, 0.4, 0.6, 0.9 along the x axis
// and the diagonal, each 5 pixels or more from a band's edge; no pixel is
// left white (the pieces tile the square).
TEST(Pg_Bands_Qt, BandsFillTheRingsBetweenTheLevelCircles) {
    Gui_Start();
    ASSERT_EQ(Backend_Name(), "qt");
    const QImage img = drawn(200, "pg_bands.png", [] {
        Pg_Frame(0, 0, 1, 1);
        Pg_Data_Range(-1, 1, -1, 1);
        Pg_Contour_Map m;
        for (int i = 0; i <= 20; ++i) m.x.push_back(-1 + i / 10.0);
        m.y = m.x;
        for (double y : m.y)
            for (double x : m.x) m.z.push_back(static_cast<float>(x * x + y * y));
        m.levels = {0.25, 0.64, 2.0};
        m.colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        m.subdivisions = 10;
        Pg_Contour_Fill(m);
    });
    const auto pixel = [&](double x, double y) { return at(img, static_cast<int>(100 + 100 * x), static_cast<int>(100 - 100 * y)); };
    EXPECT_EQ(pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(pixel(0.4, 0), 0xFF0000u);
    EXPECT_EQ(pixel(0.6, 0), 0x00FF00u);
    EXPECT_EQ(pixel(0, -0.7), 0x00FF00u);
    EXPECT_EQ(pixel(0.9, 0), 0x0000FFu);
    EXPECT_EQ(pixel(0.4 / std::sqrt(2.0), 0.4 / std::sqrt(2.0)), 0xFF0000u);
    EXPECT_EQ(pixel(0.6 / std::sqrt(2.0), -0.6 / std::sqrt(2.0)), 0x00FF00u);
    EXPECT_EQ(pixel(0.9, 0.9), 0x0000FFu);
    int white = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) white += at(img, x, y) == 0xFFFFFFu;
    EXPECT_EQ(white, 0);
    Gui_End();
}

// One level line x = 0.2 at height 0.25 in the unit box seen at rotation 0,
// elevation 0 on a 200-pixel frame: the box's radius r = sqrt(3)/2 fills
// the frame, so the line runs across at the height (-0.25 + r) / 2r =
// 0.3557 of it (pixel row 200 (1 - 0.3557) = 128.9) from y offset -0.5 to
// 0.5 (columns 42 to 158). 3 pixels wide, it is red at row 129 and white 6
// rows above and below; beyond its ends the row is white.
TEST(Pg_Bands_Qt, ThreeDContourLineLiesAtItsProjectedHeight) {
    Gui_Start();
    const QImage img = drawn(200, "pg_3d_contour.png", [] {
        Pg_Frame(0, 0, 1, 1);
        Pg_3D_Range(0, 1, 0, 1, 0, 1);
        Pg_3D_Proportions(1, 1, 1);
        Pg_3D_View(0, 0);
        Pg_Contour_Map m;
        m.levels = {0.25};
        m.colours = {{255, 0, 0}};
        m.line_width = 3;
        m.lines = {{{0.2}, {0.0}, {0.2}, {1.0}}};
        Pg_3D_Contour(m);
    });
    for (int col : {60, 100, 140}) {
        EXPECT_EQ(at(img, col, 129), 0xFF0000u) << col;
        EXPECT_EQ(at(img, col, 123), 0xFFFFFFu) << col;
        EXPECT_EQ(at(img, col, 135), 0xFFFFFFu) << col;
    }
    EXPECT_EQ(at(img, 30, 129), 0xFFFFFFu);
    EXPECT_EQ(at(img, 170, 129), 0xFFFFFFu);
    Gui_End();
}

}  // namespace
