// SPDX-License-Identifier: GPL-3.0-or-later
// Raster images on the Qt backend (offscreen): the cells painted as one
// image scaled into the rectangle (probes at two cells' centres and outside
// the rectangle), a 640 x 640 map painted and saved, and the same picture
// in the PostScript hard copy rendered by ghostscript.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "qt_test_support.hpp"

using namespace kestrel::gui;

namespace {

using kestrel::gui::test::artifact;
using kestrel::gui::test::at;

// A 4 x 2 map in the rectangle (100, 50)-(300, 150) of a 400 x 200 bitmap
// whose units are its pixels, y up: each cell is 50 x 50 pixels. Cell (0, 0)
// covers x 100..150 and y 50..100 (screen rows 100..150), cell (3, 1) x
// 250..300 and y 100..150 (screen rows 50..100).
TEST(Raster_Image_Qt, cells_land_at_their_pixels) {
    Gui_Start();
    ASSERT_EQ(Backend_Name(), "qt");
    const int b = WBitmapCreate(400, 200);
    IGrSelect(Gr_Select_Bitmap, b);
    IGrAreaClear();
    IGrUnits(0, 0, 400, 200);
    std::vector<std::uint32_t> cells(8, Gr_Rgb(0, 0, 0));
    cells[0] = Gr_Rgb(255, 0, 0);       // (0, 0)
    cells[1 * 4 + 3] = Gr_Rgb(0, 128, 255);  // (3, 1)
    Gr_Image(100, 50, 300, 150, 4, 2, cells);
    ASSERT_EQ(Gr_Error(), "");
    const std::string png = artifact("raster_image_cells.png");
    ASSERT_TRUE(WBitmapSave(b, png)) << Gr_Error();
    const QImage img(QString::fromStdString(png));
    ASSERT_EQ(img.width(), 400);
    EXPECT_EQ(at(img, 125, 125), 0xFF0000u);  // cell (0, 0) centre: x 125, y 75 up = row 125
    EXPECT_EQ(at(img, 275, 75), 0x0080FFu);   // cell (3, 1) centre: x 275, y 125 up = row 75
    EXPECT_EQ(at(img, 175, 125), 0x000000u);  // cell (1, 0)
    EXPECT_EQ(at(img, 50, 100), 0xFFFFFFu);   // left of the rectangle
    EXPECT_EQ(at(img, 200, 20), 0xFFFFFFu);   // above it

    // Its PostScript hard copy, rendered by ghostscript at a point a pixel,
    // shows the same cells.
    if (!std::filesystem::exists("/usr/bin/gs")) GTEST_SKIP() << "ghostscript is not installed: PostScript not rendered";
    const int page = Hardcopy_Open(Gr_Select_Bitmap, b);
    ASSERT_GT(page, 0);
    const std::string ps = artifact("raster_image_cells.ps"), ps_png = artifact("raster_image_cells_ps.png");
    ASSERT_TRUE(Hardcopy_Close(page, Hardcopy_Format::PostScript, ps)) << Gr_Error();
    ASSERT_EQ(IOsCommand({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72",
                          "-sOutputFile=" + ps_png, ps},
                         Os_Wait),
              0);
    const QImage r(QString::fromStdString(ps_png));
    ASSERT_EQ(r.width(), 400);
    ASSERT_EQ(r.height(), 200);
    EXPECT_EQ(at(r, 125, 125), 0xFF0000u);
    EXPECT_EQ(at(r, 275, 75), 0x0080FFu);
    EXPECT_EQ(at(r, 50, 100), 0xFFFFFFu);
    WBitmapDestroy(b);
}

// A detector-sized map of 640 x 640 cells (a colour per cell from its
// column and row) painted onto a pane of the same size: every probed pixel
// has its cell's colour.
TEST(Raster_Image_Qt, a_640_square_map_paints) {
    Gui_Start();
    const int b = WBitmapCreate(640, 640);
    IGrSelect(Gr_Select_Bitmap, b);
    IGrAreaClear();
    std::vector<std::uint32_t> cells(640u * 640u);
    for (int r = 0; r < 640; ++r)
        for (int c = 0; c < 640; ++c) cells[static_cast<std::size_t>(r) * 640 + c] = Gr_Rgb(c % 256, r % 256, 77);
    const auto t0 = std::chrono::steady_clock::now();
    Gr_Image(0, 0, 1, 1, 640, 640, cells);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    RecordProperty("paint_ms", std::to_string(ms));
    const std::string png = artifact("raster_image_640.png");
    ASSERT_TRUE(WBitmapSave(b, png)) << Gr_Error();
    const QImage img(QString::fromStdString(png));
    ASSERT_EQ(img.width(), 640);
    // Screen row y shows cell row 639 - y.
    for (const auto& [c, r] : {std::pair{0, 0}, std::pair{639, 0}, std::pair{300, 511}, std::pair{17, 639}})
        EXPECT_EQ(at(img, c, 639 - r), qRgb(c % 256, r % 256, 77) & 0xFFFFFFu) << c << "," << r;
    WBitmapDestroy(b);
}

}  // namespace
