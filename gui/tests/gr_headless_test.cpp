// SPDX-License-Identifier: GPL-3.0-or-later
// The graphics slice in the headless backend: user units and their
// graphics-unit transform, the display lists of panes and bitmaps, the
// record's lines, colours by name, exclusive-or drawing, a bitmap put on a
// pane, and pg's frame and data range.
#include <gtest/gtest.h>

#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gui {
namespace {

struct Gr_Test : ::testing::Test {
    Gr_Test() {
        Gui_Start_Headless("");
        WindowOpen("plot", 800, 600);
        pane = WindowSplit().lower;
    }
    ~Gr_Test() override { Gui_End(); }
    int pane = 0;
};

TEST_F(Gr_Test, split_gives_a_pane_of_half_the_window) {
    EXPECT_EQ(pane, First_Pane + 1);
    EXPECT_EQ(WindowSplit().lower, pane);  // a second split returns the same panes
    EXPECT_EQ(Pane_Width(pane), 800);
    EXPECT_EQ(Pane_Height(pane), 300);
    EXPECT_EQ(Headless_Record().back(), "{\"call\":\"WindowSplit\",\"window\":0,\"pane\":102,\"width\":800,\"height\":300}");
    EXPECT_EQ(Pane_Width(999), 0);
}

// User units map the area: the corners of the area and a point inside it,
// both ways; primitives keep both forms.
TEST_F(Gr_Test, user_units_and_the_display_list) {
    IGrSelect(Gr_Select_Pane, pane);
    IGrArea(0.2, 0.1, 0.8, 0.9);
    IGrUnits(10, -5, 40, 15);
    double gx, gy, ux, uy;
    Gr_User_To_Graphics(25, 5, gx, gy);
    EXPECT_DOUBLE_EQ(gx, 0.5);  // 0.2 + 15/30 * 0.6
    EXPECT_DOUBLE_EQ(gy, 0.5);  // 0.1 + 10/20 * 0.8
    Gr_Graphics_To_User(0.8, 0.1, ux, uy);
    EXPECT_DOUBLE_EQ(ux, 40);
    EXPECT_DOUBLE_EQ(uy, -5);
    IGrColour("Blue");
    Gr_Line(10, -5, 40, 15);
    const auto& list = Gr_Display_List(Gr_Select_Pane, pane);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kind, Gr_Kind::Line);
    EXPECT_EQ(list[0].colour, (Colour{0, 0, 255}));
    EXPECT_DOUBLE_EQ(list[0].gx[0], 0.2);
    EXPECT_DOUBLE_EQ(list[0].gy[1], 0.9);
    EXPECT_EQ(Headless_Record().back(),
              "{\"call\":\"Gr\",\"pane\":102,\"kind\":\"line\",\"colour\":[0,0,255],\"points\":2,\"first\":[10,-5],\"last\":[40,15]}");
    // A clear of the whole surface starts the list again; of a part adds to it.
    IGrSelect(Gr_Select_Pane, pane);
    IGrAreaClear();
    EXPECT_EQ(Gr_Display_List(Gr_Select_Pane, pane).size(), 1u);
    EXPECT_EQ(Gr_Display_List(Gr_Select_Pane, pane)[0].kind, Gr_Kind::Clear);
    IGrArea(0, 0, 0.5, 0.5);
    IGrAreaClear();
    EXPECT_EQ(Gr_Display_List(Gr_Select_Pane, pane).size(), 2u);
}

TEST_F(Gr_Test, colours_modes_fills_and_errors) {
    IGrSelect(Gr_Select_Pane, pane);
    IGrColour("red");
    EXPECT_EQ(Gr_Current_Colour(), (Colour{255, 0, 0}));
    EXPECT_TRUE(Gr_Error().empty());
    IGrColour("Chartreuse");
    EXPECT_EQ(Gr_Current_Colour(), (Colour{255, 0, 0}));  // unknown: unchanged
    EXPECT_EQ(Gr_Error(), "unknown colour \"Chartreuse\"");
    IGrColourN(300, -4, 128);
    EXPECT_EQ(Gr_Current_Colour(), (Colour{255, 0, 128}));
    Gr_Draw_Mode(Gr_Mode::Xor);
    Gr_Fill_Style(Gr_Solid);
    IGrRectangle(0.1, 0.1, 0.2, 0.3);
    EXPECT_EQ(Headless_Record().back(),
              "{\"call\":\"Gr\",\"pane\":102,\"kind\":\"rectangle\",\"colour\":[255,0,128],\"mode\":\"xor\",\"fill\":\"solid\",\"points\":2,\"first\":[0.1,0.1],\"last\":[0.2,0.3]}");
    Gr_Draw_Mode(Gr_Mode::Normal);
    Gr_Fill_Style(Gr_Outline);
    Gr_Markers({1, 2}, {3}, 14);  // unequal lengths: the common part
    EXPECT_EQ(Gr_Display_List(Gr_Select_Pane, pane).back().ux.size(), 1u);
    EXPECT_FALSE(WBitmapSave(WBitmapCreate(4, 4), "x.png"));  // headless draws no pixels
    EXPECT_NE(Gr_Error().find("draws no pixels"), std::string::npos);
}

// A bitmap drawn off-screen and put on the pane: the pane shows exactly its
// list; destroying the target leaves no target (drawing is then ignored).
TEST_F(Gr_Test, bitmap_put_on_a_pane) {
    const int b = WBitmapCreate(Pane_Width(pane), Pane_Height(pane));
    EXPECT_EQ(b, 1);
    IGrSelect(Gr_Select_Bitmap, b);
    EXPECT_EQ(Gr_Width(), 800);
    Gr_Text(0.5, 0.5, "title", 'R');
    IGrSelect(Gr_Select_Pane, pane);
    Gr_Line(0, 0, 1, 1);
    WBitmapPut(b);
    const auto& list = Gr_Display_List(Gr_Select_Pane, pane);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].text, "title");
    EXPECT_EQ(list[1].kind, Gr_Kind::Bitmap);
    EXPECT_EQ(Headless_Record().back(), "{\"call\":\"Gr\",\"pane\":102,\"kind\":\"bitmap\",\"bitmap\":1}");
    IGrSelect(Gr_Select_Bitmap, b);
    WBitmapDestroy(b);
    EXPECT_EQ(Gr_Width(), 0);
    Gr_Line(0, 0, 1, 1);
    EXPECT_TRUE(Gr_Display_List(Gr_Select_Bitmap, b).empty());
}

// A size change of a pane queues one Resize message of it.
TEST_F(Gr_Test, pane_resize_queues_a_message) {
    Pane_Resized(pane, 800, 300);  // unchanged: nothing
    EXPECT_FALSE(Peek_Message().has_value());
    Pane_Resized(pane, 640, 200);
    const auto m = Peek_Message();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->kind, Message_Kind::Resize);
    EXPECT_EQ(m->window, pane);
    EXPECT_EQ(Pane_Height(pane), 200);
}

// pg: the frame inside the area and the data range give plot units; data
// sets are drawn clipped to the frame in their colour, the caller's area,
// units and colour kept.
TEST_F(Gr_Test, pg_frame_range_and_data_sets) {
    IGrSelect(Gr_Select_Pane, pane);
    Pg_Frame(0.15, 0.15, 0.85, 0.85);
    Pg_Data_Range(20, 138, -100, 900);
    double gx, gy, x, y;
    Pg_To_Graphics(79, 400, gx, gy);
    EXPECT_DOUBLE_EQ(gx, 0.5);
    EXPECT_DOUBLE_EQ(gy, 0.5);
    Pg_From_Graphics(0.15, 0.85, x, y);
    EXPECT_DOUBLE_EQ(x, 20);
    EXPECT_DOUBLE_EQ(y, 900);
    IGrColourN(1, 2, 3);
    Pg_Data_Set s;
    s.kind = Pg_Marker_Plot;
    s.colour = {255, 0, 0};
    s.x = {20, 79, 138};
    s.y = {-100, 400, 900};
    Pg_Plot(s);
    const auto& p = Gr_Display_List(Gr_Select_Pane, pane).back();
    EXPECT_EQ(p.kind, Gr_Kind::Markers);
    EXPECT_EQ(p.tag, "pg_data");
    EXPECT_TRUE(p.clip);
    EXPECT_DOUBLE_EQ(p.ax1, 0.15);
    EXPECT_DOUBLE_EQ(p.gx[1], 0.5);
    EXPECT_DOUBLE_EQ(p.gy[2], 0.85);
    EXPECT_EQ(p.symbol, 14);
    EXPECT_EQ(Gr_Current_Colour(), (Colour{1, 2, 3}));
    double a1, b1, a2, b2;
    Gr_Current_Units(a1, b1, a2, b2);
    EXPECT_DOUBLE_EQ(a2, 1.0);
    // The axes: tick marks at the 1-2-5 positions of each range, labelled.
    Pg_Axes(-100);
    int xticks = 0, labels = 0;
    for (const auto& q : Gr_Display_List(Gr_Select_Pane, pane)) {
        xticks += q.tag == "pg_tick" && q.ux[0] == q.ux[1];
        labels += q.tag == "pg_label";
    }
    EXPECT_EQ(xticks, 6);  // 20, 40, ..., 120
    EXPECT_EQ(labels, 6 + 5);  // and 0, 200, ..., 800 on the y axis (step 200: 100 would give 11 ticks)
}

// The information box: filled, its shadow edges dark and its lit edges
// light, each line a row of the box from the bottom, the drawing state given
// back as it was; no lines draw nothing.
TEST_F(Gr_Test, info_box_frames_its_lines_from_the_bottom) {
    IGrSelect(Gr_Select_Pane, pane);
    IGrUnits(0, 0, 1200, 800);
    IGrColourN(1, 2, 3);
    Gr_Line_Width(3);
    WGrTextFont(102, 1, 0.02, 0.03);
    const std::size_t before = Gr_Display_List(Gr_Select_Pane, pane).size();
    Gr_Info_Box(600, 400, 600, 400, 30, {});
    EXPECT_EQ(Gr_Display_List(Gr_Select_Pane, pane).size(), before);
    // 3 lines of 30 characters: 180 by 60 page units (6 a character, 20 a line).
    Gr_Info_Box(600, 400, 780, 460, 30, {"(1 1 1)  ", "(2 0 0)", "(2 2 0)"});
    const auto& list = Gr_Display_List(Gr_Select_Pane, pane);
    ASSERT_EQ(list.size(), before + 6);
    const Gr_Primitive& box = list[before];
    EXPECT_EQ(box.kind, Gr_Kind::Rectangle);
    EXPECT_EQ(box.fill, Gr_Solid);
    EXPECT_EQ(box.colour, (Colour{220, 220, 220}));
    EXPECT_DOUBLE_EQ(box.gx[0], 0.5);
    EXPECT_DOUBLE_EQ(box.gx[1], 0.65);
    EXPECT_DOUBLE_EQ(box.gy[1], 460.0 / 800.0);
    const Gr_Primitive& dark = list[before + 1];
    const Gr_Primitive& light = list[before + 2];
    EXPECT_EQ(dark.colour, (Colour{0, 0, 0}));
    EXPECT_EQ(dark.ux, (std::vector<double>{600, 780, 780}));
    EXPECT_EQ(dark.uy, (std::vector<double>{400, 400, 460}));
    EXPECT_EQ(light.colour, (Colour{255, 255, 255}));
    EXPECT_EQ(light.ux, (std::vector<double>{600, 600, 780}));
    EXPECT_EQ(light.uy, (std::vector<double>{400, 460, 460}));
    for (int i = 0; i < 3; ++i) {
        const Gr_Primitive& t = list[before + 3 + static_cast<std::size_t>(i)];
        EXPECT_EQ(t.kind, Gr_Kind::Text);
        EXPECT_EQ(t.font, Gr_Font_Courier);
        EXPECT_DOUBLE_EQ(t.ux[0], 0.5);
        EXPECT_DOUBLE_EQ(t.uy[0], i + 0.5);
        // Line i sits (i + 0.5) * 20 page units above the box's bottom.
        EXPECT_NEAR(t.gy[0] * 800, 400 + (i + 0.5) * 20, 1e-9);
        EXPECT_NEAR(t.gx[0] * 1200, 603, 1e-9);
        // Character sizes are fractions of the surface.
        EXPECT_NEAR(t.text_width, 0.007, 1e-12);
        EXPECT_NEAR(t.text_height, 0.015, 1e-12);
    }
    EXPECT_EQ(list[before + 3].text, "(1 1 1)");
    EXPECT_EQ(list[before + 5].text, "(2 2 0)");
    // The state in force before.
    EXPECT_EQ(Gr_Current_Colour(), (Colour{1, 2, 3}));
    double a1, b1, a2, b2;
    Gr_Current_Area(a1, b1, a2, b2);
    EXPECT_DOUBLE_EQ(a2, 1.0);
    Gr_Current_Units(a1, b1, a2, b2);
    EXPECT_DOUBLE_EQ(a2, 1200.0);
    int font = 0, style = 0;
    double w = 0, h = 0;
    Gr_Current_Font(font, style, w, h);
    EXPECT_EQ(font, 102);
    EXPECT_DOUBLE_EQ(w, 0.02);
    IGrRectangle(0, 0, 10, 10);
    EXPECT_EQ(Gr_Display_List(Gr_Select_Pane, pane).back().line_width, 3);
    EXPECT_EQ(Gr_Display_List(Gr_Select_Pane, pane).back().fill, Gr_Outline);
}

}  // namespace
}  // namespace kestrel::gui
