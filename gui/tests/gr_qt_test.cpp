// SPDX-License-Identifier: GPL-3.0-or-later
// The graphics slice on the Qt backend (offscreen): primitives painted into
// a bitmap at the pixels their graphics units name, exclusive-or drawing
// undone by a second drawing, solid fills, clipping, a bitmap put on a pane's
// canvas, and images saved to the build tree's artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QWidget>

#include <algorithm>
#include <filesystem>

#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/marker_shapes.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "qt_test_support.hpp"

using namespace kestrel::gui;

namespace {

using kestrel::gui::test::artifact;
using kestrel::gui::test::at;

TEST(Gr_Qt, primitives_xor_fill_clip_and_save) {
    Gui_Start();
    ASSERT_EQ(Backend_Name(), "qt");
    const int b = WBitmapCreate(200, 100);
    IGrSelect(Gr_Select_Bitmap, b);
    IGrAreaClear();
    IGrUnits(0, 0, 200, 100);  // one unit a pixel, y up
    IGrColour("Red");
    Gr_Line(10, 50, 190, 50);   // the row at pixel y = 100 - 50 = 50
    Gr_Fill_Style(Gr_Solid);
    IGrColourN(0, 0, 255);
    IGrRectangle(20, 70, 40, 90);  // pixels x 20..40, y 10..30
    Gr_Fill_Style(Gr_Outline);
    // Exclusive-or: drawn once it shows its colour on white; twice, nothing.
    IGrColour("Black");
    Gr_Draw_Mode(Gr_Mode::Xor);
    Gr_Line(100, 10, 100, 90);
    ASSERT_TRUE(WBitmapSave(b, artifact("gr_xor_once.png"))) << Gr_Error();
    QImage once(QString::fromStdString(artifact("gr_xor_once.png")));
    Gr_Line(100, 10, 100, 90);
    Gr_Draw_Mode(Gr_Mode::Normal);
    // Clipped to the area: a line across the whole bitmap drawn in an area
    // of its left half stops at the half.
    IGrArea(0, 0, 0.5, 1);
    IGrUnits(0, 0, 100, 100);
    Gr_Clip(true);
    IGrColourN(0, 128, 0);
    Gr_Line(0, 20, 200, 20);
    Gr_Clip(false);
    ASSERT_TRUE(WBitmapSave(b, artifact("gr_primitives.png"))) << Gr_Error();
    QImage img(QString::fromStdString(artifact("gr_primitives.png")));
    ASSERT_EQ(img.width(), 200);
    EXPECT_EQ(at(img, 60, 50), 0xFF0000u);
    EXPECT_EQ(at(img, 60, 45), 0xFFFFFFu);
    EXPECT_EQ(at(img, 30, 20), 0x0000FFu);
    EXPECT_EQ(at(once, 100, 40), 0x000000u);
    EXPECT_EQ(at(once, 100, 50), 0x00FFFFu);  // over the red line: red inverted
    EXPECT_EQ(at(img, 100, 40), 0xFFFFFFu);  // the second exclusive-or drawing erased it
    EXPECT_EQ(at(img, 50, 80), 0x008000u);
    EXPECT_EQ(at(img, 150, 80), 0xFFFFFFu);  // outside the area: clipped
    Gui_End();
}

// The information box painted: its fill inside, the dark bottom and right
// edges, the light left and top edges, and black text on the fill.
TEST(Gr_Qt, info_box_painted) {
    Gui_Start();
    ASSERT_EQ(Backend_Name(), "qt");
    const int b = WBitmapCreate(400, 200);
    IGrSelect(Gr_Select_Bitmap, b);
    IGrColourN(0, 0, 128);
    Gr_Fill_Style(Gr_Solid);
    IGrRectangle(0, 0, 1, 1);  // a dark blue ground, so that the light edges show
    Gr_Fill_Style(Gr_Outline);
    IGrUnits(0, 0, 400, 200);  // one unit a pixel, y up
    // The box from pixel (100, 50) to (280, 110) (y up): 30 columns, 3 lines.
    Gr_Info_Box(100, 50, 280, 110, 30, {"(1 1 1)", "(2 0 0)", "(2 2 0)"});
    ASSERT_TRUE(WBitmapSave(b, artifact("gr_info_box.png"))) << Gr_Error();
    QImage img(QString::fromStdString(artifact("gr_info_box.png")));
    ASSERT_EQ(img.height(), 200);
    EXPECT_EQ(at(img, 270, 200 - 60), 0xDCDCDCu);  // the fill, right of the texts
    // An edge lies on the pixel its units name or on the next one.
    const auto edge = [&](int x, int y, int dx, int dy, QRgb c) {
        return at(img, x, y) == c || at(img, x + dx, y + dy) == c || at(img, x - dx, y - dy) == c;
    };
    EXPECT_TRUE(edge(200, 200 - 50, 0, 1, 0x000000u));    // bottom edge
    EXPECT_TRUE(edge(280, 200 - 80, 1, 0, 0x000000u));    // right edge
    EXPECT_TRUE(edge(100, 200 - 80, 1, 0, 0xFFFFFFu));    // left edge
    EXPECT_TRUE(edge(200, 200 - 110, 0, 1, 0xFFFFFFu));   // top edge
    EXPECT_EQ(at(img, 60, 100), 0x000080u);        // the ground outside
    int dark = 0;  // text pixels in the lowest line's row
    for (int x = 100; x < 160; ++x)
        for (int y = 200 - 70; y < 200 - 52; ++y) dark += at(img, x, y) != 0xDCDCDCu;
    EXPECT_GT(dark, 10);
    Gui_End();
}

// A pane's canvas shows the bitmap put on it.
TEST(Gr_Qt, bitmap_on_a_pane) {
    WindowOpen("plot", 400, 400);
    const int pane = WindowSplit().lower;
    QApplication::processEvents();
    QWidget* canvas = Qt_Window_Widget(Root_Window)->findChild<QWidget*>("pane_" + QString::number(pane));
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(Pane_Width(pane), canvas->width());
    EXPECT_EQ(Pane_Height(pane), canvas->height());
    const int b = WBitmapCreate(Pane_Width(pane), Pane_Height(pane));
    IGrSelect(Gr_Select_Bitmap, b);
    IGrColourN(255, 0, 0);
    Gr_Fill_Style(Gr_Solid);
    IGrRectangle(0.25, 0.25, 0.75, 0.75);
    IGrSelect(Gr_Select_Pane, pane);
    WBitmapPut(b);
    QApplication::processEvents();
    const QImage shot = canvas->grab().toImage();
    EXPECT_EQ(at(shot, shot.width() / 2, shot.height() / 2), 0xFF0000u);
    EXPECT_EQ(at(shot, 2, 2), 0xFFFFFFu);
    EXPECT_TRUE(Pane_Save(pane, artifact("gr_pane.png"))) << Gr_Error();
    Gui_End();
}



// Polygons: a solid triangle fills its inside in its colour and leaves the
// outside; an outlined one draws its edges only.
TEST(Gr_Qt, polygons_solid_and_outlined) {
    Gui_Start();
    const int b = WBitmapCreate(200, 100);
    IGrSelect(Gr_Select_Bitmap, b);
    IGrAreaClear();
    IGrUnits(0, 0, 200, 100);
    IGrColourN(0, 160, 0);
    Gr_Fill_Style(Gr_Solid);
    Gr_Polygon({10, 90, 10}, {10, 10, 90});  // lower left corner of the bitmap: pixels y 10..90
    Gr_Fill_Style(Gr_Outline);
    IGrColourN(0, 0, 200);
    Gr_Polygon({110, 190, 190, 110}, {10, 10, 90, 90});
    ASSERT_TRUE(WBitmapSave(b, artifact("gr_polygons.png"))) << Gr_Error();
    QImage img(QString::fromStdString(artifact("gr_polygons.png")));
    EXPECT_EQ(at(img, 30, 70), 0x00A000u);   // inside (30, 30) in units
    EXPECT_EQ(at(img, 80, 20), 0xFFFFFFu);   // beyond the hypotenuse
    EXPECT_EQ(at(img, 150, 50), 0xFFFFFFu);  // inside the outline: not filled
    EXPECT_EQ(at(img, 110, 50), 0x0000C8u);  // its left edge
    Gui_End();
}

// Markers painted as the shapes their symbols name, 20 pixels across on a
// row at y = 50: the plus (14) through its centre and not at its corners;
// the hollow circle (221), square (222), triangle (223) and diamond (224)
// on their outlines and white at their centres; the filled circle (225),
// square (226) and triangle (227) coloured at their centres.
TEST(Gr_Qt, marker_shapes) {
    Gui_Start();
    const int b = WBitmapCreate(500, 100);
    IGrSelect(Gr_Select_Bitmap, b);
    IGrAreaClear();
    IGrUnits(0, 0, 500, 100);
    IGrColourN(200, 0, 0);
    const int symbols[] = {14, 221, 222, 223, 224, 225, 226, 227};
    for (int k = 0; k < 8; ++k) Gr_Markers({30.0 + 60 * k}, {50}, symbols[k], 20);
    ASSERT_TRUE(WBitmapSave(b, artifact("gr_markers.png"))) << Gr_Error();
    QImage img(QString::fromStdString(artifact("gr_markers.png")));
    constexpr unsigned red = 0xC80000u, white = 0xFFFFFFu;
    auto near = [&](int x, int y) {  // the colour within a pixel of (x, y)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (at(img, x + dx, y + dy) == red) return true;
        return false;
    };
    auto cx = [](int k) { return 30 + 60 * k; };
    // Plus: centre and arm ends, not the corner of its box.
    EXPECT_EQ(at(img, cx(0), 50), red);
    EXPECT_TRUE(near(cx(0) + 9, 50));
    EXPECT_EQ(at(img, cx(0) + 8, 42), white);
    // Hollow shapes: white inside, the outline coloured.
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(at(img, cx(k), 50), white) << symbols[k];
    EXPECT_TRUE(near(cx(1) + 10, 50));       // circle: radius 10
    EXPECT_TRUE(near(cx(1), 40));
    EXPECT_EQ(at(img, cx(1) + 9, 41), white);  // outside the ring, inside its square
    EXPECT_TRUE(near(cx(2) + 10, 40));       // square: its corner
    EXPECT_TRUE(near(cx(3), 40));            // triangle: its top point (y up 10)
    EXPECT_EQ(at(img, cx(3) + 8, 42), white); // beside the point: not a square
    EXPECT_TRUE(near(cx(4) + 10, 50));       // diamond: its right point
    EXPECT_EQ(at(img, cx(4) + 8, 42), white); // its box's corner: empty
    // Filled shapes: coloured at the centre.
    for (int k = 5; k <= 7; ++k) EXPECT_EQ(at(img, cx(k), 50), red) << symbols[k];
    Gui_End();
}

// Marks and texts given sizes too small to see are drawn at a readable
// size: a filled circle of radius 0.3 px is a dot 5 px across about its
// centre, a marker of size 1 is 5 px across, a text 0.5 % of a 200 px
// bitmap high (1 px) is 10 px high. Each measured as the span of its
// coloured pixels.
TEST(Gr_Qt, tiny_marks_and_texts_drawn_readable) {
    Gui_Start();
    const int b = WBitmapCreate(300, 200);
    IGrSelect(Gr_Select_Bitmap, b);
    IGrAreaClear();
    IGrUnits(0, 0, 300, 200);
    IGrColourN(0, 0, 200);
    Gr_Fill_Style(Gr_Solid);
    Gr_Ellipse(50, 100, 0.3, 0.3);
    Gr_Fill_Style(Gr_Outline);
    Gr_Markers({150}, {100}, 222, 1);
    WGrTextFont(Gr_Font_Helvetica, 0, 0.005, 0.005);
    Gr_Text(200, 100, "Hl", 'L');
    ASSERT_TRUE(WBitmapSave(b, artifact("gr_tiny_marks.png"))) << Gr_Error();
    QImage img(QString::fromStdString(artifact("gr_tiny_marks.png")));
    // The rows and columns of non-white pixels within a box of the image.
    auto span = [&](int x0, int x1, int& wide, int& high) {
        int left = 1000, right = -1, top = 1000, bottom = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = x0; x < x1; ++x)
                if (at(img, x, y) != 0xFFFFFFu) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        wide = right - left + 1;
        high = bottom - top + 1;
    };
    int w = 0, h = 0;
    span(0, 100, w, h);
    EXPECT_GE(w, 4);
    EXPECT_GE(h, 4);
    span(100, 190, w, h);
    EXPECT_GE(w, 5);
    EXPECT_GE(h, 5);
    span(195, 300, w, h);
    // The capital H and the l: at least 7 of the 10 px of the font's height.
    EXPECT_GE(h, 7);
    Gui_End();
}

}  // namespace
