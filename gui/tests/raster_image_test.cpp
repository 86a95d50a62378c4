// SPDX-License-Identifier: GPL-3.0-or-later
// Raster images in the headless backend: one primitive per image in the
// display list and in the record (size, rectangle, corner cells and the sum
// of the cells, never every cell), its refusals, and the PostScript hard
// copy's colorimage.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui_test_support.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gui {
namespace {

struct Raster_Image : ::testing::Test {
    Raster_Image() {
        Gui_Start_Headless("");
        WindowOpen("map", 800, 600);
        pane = WindowSplit().lower;
        IGrSelect(Gr_Select_Pane, pane);
    }
    ~Raster_Image() override { Gui_End(); }
    int pane = 0;
};

TEST(Raster_Image_Colour, packs_red_green_blue_as_the_kit_does) {
    // red + 256 green + 65536 blue: 1 + 2*256 + 3*65536 = 197121.
    EXPECT_EQ(Gr_Rgb(1, 2, 3), 197121u);
    EXPECT_EQ(Gr_Rgb(255, 255, 255), 0xFFFFFFu);
    EXPECT_EQ(Gr_Rgb(-4, 300, 0), 255u * 256u);  // components clamped to 0..255
}

// A 3 x 2 image in user units: one primitive holding the cells, its two
// corners in user and graphics units; the record names the size, the four
// corner cells (bottom left, bottom right, top left, top right) and the sum.
TEST_F(Raster_Image, one_primitive_recorded_by_size_corners_and_sum) {
    IGrArea(0.1, 0.2, 0.9, 0.8);
    IGrUnits(0, 0, 30, 20);
    const std::vector<std::uint32_t> cells = {1, 2, 3,      // row 0 (at y = 5)
                                              10, 20, 30};  // row 1 (at y = 15)
    Gr_Image(0, 5, 30, 15, 3, 2, cells);
    EXPECT_EQ(Gr_Error(), "");
    const auto& list = Gr_Display_List(Gr_Select_Pane, pane);
    ASSERT_EQ(list.size(), 1u);
    const Gr_Primitive& p = list.back();
    EXPECT_EQ(p.kind, Gr_Kind::Image);
    EXPECT_EQ(p.image_width, 3);
    EXPECT_EQ(p.image_height, 2);
    ASSERT_TRUE(p.cells);
    EXPECT_EQ(*p.cells, cells);
    // x 0..30 -> 0.1..0.9; y 5 -> 0.2 + 5/20*0.6 = 0.35, y 15 -> 0.65.
    ASSERT_EQ(p.gx.size(), 2u);
    EXPECT_DOUBLE_EQ(p.gx[0], 0.1);
    EXPECT_DOUBLE_EQ(p.gx[1], 0.9);
    EXPECT_DOUBLE_EQ(p.gy[0], 0.35);
    EXPECT_DOUBLE_EQ(p.gy[1], 0.65);
    const auto gr = test::calls("Gr");
    ASSERT_EQ(gr.size(), 1u);
    // Sum 1+2+3+10+20+30 = 66.
    EXPECT_EQ(gr[0],
              "{\"call\":\"Gr\",\"pane\":102,\"kind\":\"image\",\"colour\":[0,0,0],\"width\":3,\"height\":2,"
              "\"corners\":[1,3,10,30],\"sum\":66,\"points\":2,\"first\":[0,5],\"last\":[30,15]}");
}

// A large map stays one line of the record: 640 x 640 cells of one colour
// but the corners.
TEST_F(Raster_Image, a_large_map_is_one_short_line) {
    std::vector<std::uint32_t> cells(640u * 640u, Gr_Rgb(0, 0, 255));
    cells.front() = Gr_Rgb(255, 0, 0);
    cells.back() = Gr_Rgb(0, 255, 0);
    Gr_Image(0, 0, 1, 1, 640, 640, cells);
    const auto gr = test::calls("Gr");
    ASSERT_EQ(gr.size(), 1u);
    EXPECT_LT(gr[0].size(), 300u);
    // 409598 blue cells (16711680 each) + red 255 + green 65280.
    const unsigned long long sum = 409598ull * 16711680ull + 255ull + 65280ull;
    EXPECT_NE(gr[0].find("\"corners\":[255,16711680,16711680,65280],\"sum\":" + std::to_string(sum)),
              std::string::npos)
        << gr[0];
    // A copy of the display list (a bitmap put, a hard-copy page) shares the cells.
    const int page = Hardcopy_Open(Gr_Select_Pane, pane);
    ASSERT_GT(page, 0);
    EXPECT_EQ(Gr_Display_List(Gr_Select_Hardcopy, page).back().cells.get(),
              Gr_Display_List(Gr_Select_Pane, pane).back().cells.get());
    Hardcopy_Close(page, Hardcopy_Format::Svg, "unused.svg");
}

TEST_F(Raster_Image, refuses_a_wrong_size_or_colour_and_draws_nothing) {
    struct Case {
        int width, height;
        std::vector<std::uint32_t> cells;
        const char* error;
    };
    const Case cases[] = {
        {0, 1, {}, "an image of 0 x 1 cells"},
        {2, -1, {1, 2}, "an image of 2 x -1 cells"},
        {2, 2, {1, 2, 3}, "an image of 2 x 2 cells given 3 colours"},
        {2, 1, {1, 0x1000000u}, "image cell 1 has colour 16777216, beyond 24 bits"},
    };
    for (const Case& c : cases) {
        Gr_Image(0, 0, 1, 1, c.width, c.height, c.cells);
        EXPECT_EQ(Gr_Error(), c.error);
    }
    EXPECT_TRUE(Gr_Display_List(Gr_Select_Pane, pane).empty());
    EXPECT_TRUE(test::calls("Gr").empty());
}

// The PostScript hard copy writes the image as one colorimage: the cells in
// hexadecimal, red, green, blue bytes, row 0 first, with the image matrix
// of the cell counts placing row 0 at the rectangle's lower edge.
TEST_F(Raster_Image, postscript_writes_one_colorimage) {
    Gr_Image(0.25, 0.5, 0.75, 1.0, 2, 1, {Gr_Rgb(255, 0, 16), Gr_Rgb(1, 2, 3)});
    const std::string ps = Hardcopy_PostScript(Gr_Display_List(Gr_Select_Pane, pane), 800, 300);
    // Rectangle: x 0.25*800 = 200, y 0.5*300 = 150, 400 x 150 points.
    EXPECT_NE(ps.find("200 150 translate 400 150 scale\n/KImageRow 6 string def\n"
                      "2 1 8 [2 0 0 1 0 0] {currentfile KImageRow readhexstring pop} false 3 colorimage\n"
                      "ff0010010203\n"),
              std::string::npos)
        << ps;
}

}  // namespace
}  // namespace kestrel::gui
