// SPDX-License-Identifier: GPL-3.0-or-later
// Picture fields through the headless backend: WDialogPutImage copies what
// an off-screen bitmap shows (its display list and size) into the field and
// records it; the picture outlives later drawing on the bitmap and its
// destruction; 0 or a handle that is not open empties the field; a wrong
// field or kind is ignored and recorded as such; a reload starts empty. An
// image file put into the field gives it the image's size, read from the
// file's header; a file that is missing or no image leaves the field as it
// was and says why, naming the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "gui_test_support.hpp"
#include "kestrel/testing/scratch_dir.hpp"

using namespace kestrel::gui;
using namespace kestrel::gui::test;

namespace {

constexpr int Dialog = 190, Picture = 1901, Title = 1902, Sized = 1903;

class Picture_Field : public ::testing::Test {
protected:
    void SetUp() override {
        Gui_Start_Headless("");
        Dialog_Field sized{Sized, Field_Kind::Picture};
        sized.width = 50;
        sized.height = 40;
        Register_Dialog({Dialog,
                         "Pictures",
                         {{Picture, Field_Kind::Picture}, {Title, Field_Kind::String, "Title"}, sized,
                          {1, Field_Kind::Push_Button, "OK"}}});
        WDialogLoad(Dialog);
    }
    void TearDown() override { Gui_End(); }

    // A 200 x 80 bitmap whose units are its pixels, with one solid red
    // rectangle: a display list of exactly one primitive (a new bitmap's
    // list is empty; it starts white).
    static int red_rectangle() {
        const int b = WBitmapCreate(200, 80);
        IGrSelect(Gr_Select_Bitmap, b);
        IGrUnits(0, 0, 200, 80);
        IGrColourN(255, 0, 0);
        Gr_Fill_Style(Gr_Solid);
        IGrRectangle(20, 10, 180, 70);
        return b;
    }
};

std::string put_line(int bitmap, const std::string& rest) {
    return "{\"call\":\"WDialogPutImage\",\"dialog\":190,\"field\":1901,\"bitmap\":" + std::to_string(bitmap) + rest;
}

TEST_F(Picture_Field, PutCopiesTheBitmapAndRecordsItsSize) {
    EXPECT_EQ(Dialog_Picture_Bitmap(Picture), 0) << "loaded empty";
    EXPECT_EQ(Dialog_Picture_Width(Picture), 0);
    EXPECT_TRUE(Dialog_Picture(Picture).empty());
    const int b = red_rectangle();
    WDialogPutImage(Picture, b);
    EXPECT_EQ(Dialog_Picture_Bitmap(Picture), b);
    EXPECT_EQ(Dialog_Picture_Width(Picture), 200);
    EXPECT_EQ(Dialog_Picture_Height(Picture), 80);
    ASSERT_EQ(Dialog_Picture(Picture).size(), 1u);
    const Gr_Primitive& p = Dialog_Picture(Picture).front();
    EXPECT_EQ(p.kind, Gr_Kind::Rectangle);
    EXPECT_EQ(p.colour, (Colour{255, 0, 0}));
    EXPECT_EQ(p.fill, Gr_Solid);
    // (20, 10) of 200 x 80 units is (0.1, 0.125) in graphics units.
    ASSERT_EQ(p.gx.size(), 2u);
    EXPECT_DOUBLE_EQ(p.gx[0], 0.1);
    EXPECT_DOUBLE_EQ(p.gy[0], 0.125);
    const auto lines = calls("WDialogPutImage");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], put_line(b, ",\"width\":200,\"height\":80,\"primitives\":1}"));
}

TEST_F(Picture_Field, PictureOutlivesLaterDrawingAndTheBitmap) {
    const int b = red_rectangle();
    WDialogPutImage(Picture, b);
    // Drawn on afresh after the put: the picture is the drawing as it was.
    Gr_Line(0, 0, 200, 80);
    EXPECT_EQ(Gr_Display_List(Gr_Select_Bitmap, b).size(), 2u);
    EXPECT_EQ(Dialog_Picture(Picture).size(), 1u);
    WBitmapDestroy(b);
    EXPECT_TRUE(Gr_Display_List(Gr_Select_Bitmap, b).empty()) << "the bitmap is gone";
    EXPECT_EQ(Dialog_Picture_Bitmap(Picture), b);
    EXPECT_EQ(Dialog_Picture_Width(Picture), 200);
    ASSERT_EQ(Dialog_Picture(Picture).size(), 1u);
    EXPECT_EQ(Dialog_Picture(Picture).front().kind, Gr_Kind::Rectangle);
    // The destroyed handle now empties the field, as one never opened does.
    WDialogPutImage(Picture, b);
    EXPECT_EQ(Dialog_Picture_Bitmap(Picture), 0);
    EXPECT_TRUE(Dialog_Picture(Picture).empty());
    EXPECT_EQ(calls("WDialogPutImage").back(), put_line(b, ",\"width\":0,\"height\":0,\"primitives\":0}"));
}

TEST_F(Picture_Field, ZeroOrAHandleNotOpenEmptiesTheField) {
    struct Case {
        const char* name;
        int handle;  // 0, or past every bitmap opened
    };
    for (const Case c : {Case{"zero", 0}, Case{"never opened", 999}}) {
        WDialogPutImage(Picture, red_rectangle());
        ASSERT_EQ(Dialog_Picture_Width(Picture), 200) << c.name;
        WDialogPutImage(Picture, c.handle);
        EXPECT_EQ(Dialog_Picture_Bitmap(Picture), 0) << c.name;
        EXPECT_EQ(Dialog_Picture_Width(Picture), 0) << c.name;
        EXPECT_EQ(Dialog_Picture_Height(Picture), 0) << c.name;
        EXPECT_TRUE(Dialog_Picture(Picture).empty()) << c.name;
        EXPECT_EQ(calls("WDialogPutImage").back(),
                  put_line(c.handle, ",\"width\":0,\"height\":0,\"primitives\":0}"))
            << c.name;
    }
}

TEST_F(Picture_Field, WrongFieldOrKindIsIgnoredAndReloadStartsEmpty) {
    const int b = red_rectangle();
    WDialogPutString(Title, "kept");
    WDialogPutImage(Title, b);  // a String field
    WDialogPutImage(4711, b);   // no such field
    EXPECT_EQ(WDialogGetString(Title), "kept");
    EXPECT_EQ(Dialog_Picture_Bitmap(Title), 0);
    EXPECT_TRUE(Dialog_Picture(Title).empty());
    const auto lines = calls("WDialogPutImage");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"call\":\"WDialogPutImage\",\"dialog\":190,\"field\":1902,\"bitmap\":" +
                            std::to_string(b) + ",\"ignored\":true}");
    EXPECT_EQ(lines[1], "{\"call\":\"WDialogPutImage\",\"dialog\":190,\"field\":4711,\"bitmap\":" +
                            std::to_string(b) + ",\"ignored\":true}");
    // The resource's size is the field's, not the picture's.
    WDialogPutImage(Sized, b);
    EXPECT_EQ(Dialog_Picture_Width(Sized), 200);
    EXPECT_EQ(Loaded_Field(Dialog, Sized)->picture_field_width, 50);
    EXPECT_EQ(Loaded_Field(Dialog, Sized)->picture_field_height, 40);
    // The user cannot type into a picture.
    EXPECT_FALSE(User_Types(Dialog, Picture, "x").empty());
    // Loaded afresh: empty again. Without a dialog the call does nothing.
    WDialogPutImage(Picture, b);
    WDialogLoad(Dialog);
    EXPECT_EQ(Dialog_Picture_Bitmap(Picture), 0);
    WDialogUnload();
    const auto before = calls("WDialogPutImage").size();
    WDialogPutImage(Picture, b);
    EXPECT_EQ(calls("WDialogPutImage").size(), before);
}

// The first bytes of a PNG of width x height (signature and IHDR chunk, as
// the format lays them out: big-endian sizes at bytes 16 and 20) and of a
// BMP (little-endian sizes at bytes 18 and 22; a negative height is a
// picture stored top row first).
std::string png_header(unsigned width, unsigned height) {
    std::string h("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (unsigned v : {width, height})
        for (int shift : {24, 16, 8, 0}) h += static_cast<char>((v >> shift) & 0xFF);
    return h + std::string("\x08\x02\0\0\0", 5);
}
std::string bmp_header(int width, int height) {
    std::string h("BM", 2);
    h.resize(18, '\0');
    for (int v : {width, height})
        for (int shift : {0, 8, 16, 24}) h += static_cast<char>((static_cast<unsigned>(v) >> shift) & 0xFF);
    return h + std::string(28, '\0');
}

TEST_F(Picture_Field, ImageFileGivesTheFieldItsSizeOrSaysWhyNot) {
    kestrel::testing::Scratch_Dir dir("gui_picture_file");
    const auto write = [&](const std::string& name, const std::string& bytes) {
        const std::string path = (dir.path() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    const std::string png = write("job.png", png_header(3, 2));
    const std::string bmp = write("job.bmp", bmp_header(5, -4));
    const std::string text = write("notes.png", "not a picture\n");
    const std::string missing = (dir.path() / "gone.png").string();

    std::string why = "unchanged";
    ASSERT_TRUE(WDialogPutImageFile(Picture, png, &why));
    EXPECT_EQ(why, "unchanged");
    EXPECT_EQ(Dialog_Picture_Width(Picture), 3);
    EXPECT_EQ(Dialog_Picture_Height(Picture), 2);
    EXPECT_EQ(Dialog_Picture_Bitmap(Picture), 0);
    EXPECT_EQ(calls("WDialogPutImage").back(), put_line(0, ",\"width\":3,\"height\":2,\"primitives\":0}"));
    ASSERT_TRUE(WDialogPutImageFile(Picture, bmp));
    EXPECT_EQ(Dialog_Picture_Width(Picture), 5);
    EXPECT_EQ(Dialog_Picture_Height(Picture), 4);

    // Each refusal leaves the 5 x 4 picture and records no put.
    struct Row {
        int field;
        std::string path, why;
    } rows[] = {
        {Picture, text, "The picture file \"" + text + "\" cannot be read: it is no PNG or BMP image"},
        {Picture, missing, "The picture file \"" + missing + "\" does not exist"},
        {Picture, dir.path().string(), "The picture file \"" + dir.path().string() + "\" does not exist"},
        {Title, png, "field 1902 of dialog 190 is no picture"},
    };
    const std::size_t puts = calls("WDialogPutImage").size();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_FALSE(WDialogPutImageFile(r.field, r.path, &why));
        EXPECT_EQ(why, r.why);
        EXPECT_EQ(Dialog_Picture_Width(Picture), 5);
        EXPECT_EQ(Dialog_Picture_Height(Picture), 4);
    }
    EXPECT_EQ(calls("WDialogPutImage").size(), puts);
}

}  // namespace
