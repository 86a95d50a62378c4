// SPDX-License-Identifier: GPL-3.0-or-later
// Picture fields on real widgets (QT_QPA_PLATFORM=offscreen): a red
// rectangle drawn on a bitmap and put into a picture field of a shown
// dialog is in the dialog's grab where the rectangle lies and not around it;
// the label keeps it after the bitmap is destroyed; 0 empties it; a field
// whose resource gives a size is laid out at that size before any put. An
// image file (a PNG QImage wrote) shows at its size with its own pixels, the
// top row on top; a file that is no image is refused with the field kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>

#include <fstream>
#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "qt_test_support.hpp"

using namespace kestrel::gui;

namespace {

using kestrel::gui::test::artifact;
using kestrel::gui::test::at;
using kestrel::gui::test::child;

constexpr int Dialog = 191, Picture = 1911, Sized = 1912;

// The label's pixel (x, y) in a grab of the whole dialog.
QRgb label_pixel(const QImage& shot, const QDialog* dlg, const QLabel* label, int x, int y) {
    const QPoint p = label->mapTo(dlg, QPoint(x, y));
    return at(shot, p.x(), p.y());
}

TEST(QtPictureField, RedRectangleShowsInTheDialogAndOutlivesItsBitmap) {
    Gui_Start();
    ASSERT_EQ(Backend_Name(), "qt");
    Dialog_Field sized{Sized, Field_Kind::Picture};
    sized.width = 50;
    sized.height = 40;
    Register_Dialog({Dialog,
                     "Picture",
                     {{1910, Field_Kind::Label, "Above the picture"},
                      {Picture, Field_Kind::Picture},
                      sized,
                      {1, Field_Kind::Push_Button, "OK"}}});
    WDialogLoad(Dialog);
    // A 120 x 60 bitmap whose units are its pixels, y up: the solid red
    // rectangle (20, 10)-(100, 50) covers pixel columns 20..100 and rows
    // 60 - 50 = 10 .. 60 - 10 = 50.
    const int b = WBitmapCreate(120, 60);
    IGrSelect(Gr_Select_Bitmap, b);
    IGrUnits(0, 0, 120, 60);
    IGrColourN(255, 0, 0);
    Gr_Fill_Style(Gr_Solid);
    IGrRectangle(20, 10, 100, 50);
    WDialogPutImage(Picture, b);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QApplication::processEvents();
    QDialog* dlg = Qt_Dialog_Widget(Dialog);
    ASSERT_NE(dlg, nullptr);
    auto* label = child<QLabel>(dlg, "field_1911");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->size(), QSize(120, 60)) << "laid out at the bitmap's size";
    auto* fixed = child<QLabel>(dlg, "field_1912");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->size(), QSize(50, 40)) << "the resource's size before any put";

    const QImage shot = dlg->grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString(artifact("picture_field_dialog.png"))));
    struct Probe {
        int x, y;
        QRgb colour;
        const char* where;
    };
    const Probe probes[] = {
        {60, 30, 0xFF0000u, "centre of the rectangle"},
        {25, 15, 0xFF0000u, "near its upper left corner"},
        {95, 45, 0xFF0000u, "near its lower right corner"},
        {10, 30, 0xFFFFFFu, "left of it, on the bitmap's white"},
        {110, 30, 0xFFFFFFu, "right of it"},
        {60, 5, 0xFFFFFFu, "above it"},
        {60, 55, 0xFFFFFFu, "below it"},
    };
    for (const Probe& p : probes) EXPECT_EQ(label_pixel(shot, dlg, label, p.x, p.y), p.colour) << p.where;

    // Destroyed, then the dialog repainted: the label still shows it.
    WBitmapDestroy(b);
    dlg->update();
    QApplication::processEvents();
    const QImage after = dlg->grab().toImage();
    EXPECT_EQ(label_pixel(after, dlg, label, 60, 30), 0xFF0000u) << "the picture outlives its bitmap";

    // Emptied: no pixmap, no room taken.
    WDialogPutImage(Picture, 0);
    QApplication::processEvents();
    EXPECT_TRUE(label->pixmap().isNull());
    EXPECT_EQ(label->size(), QSize(0, 0));
    Gui_End();
}

TEST(QtPictureField, PngFileShowsItsPixels) {
    Gui_Start();
    ASSERT_EQ(Backend_Name(), "qt");
    Register_Dialog({Dialog, "Picture", {{Picture, Field_Kind::Picture}, {1, Field_Kind::Push_Button, "OK"}}});
    WDialogLoad(Dialog);
    // 3 x 2: the top row red, green, blue; the bottom row white, black, grey.
    kestrel::testing::Scratch_Dir dir("qt_picture_file");
    QImage image(3, 2, QImage::Format_RGB32);
    const QRgb pixels[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                               {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(128, 128, 128)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) image.setPixel(x, y, pixels[y][x]);
    const std::string png = (dir.path() / "job.png").string();
    ASSERT_TRUE(image.save(QString::fromStdString(png), "PNG"));
    ASSERT_TRUE(WDialogPutImageFile(Picture, png));
    EXPECT_EQ(Dialog_Picture_Width(Picture), 3);
    EXPECT_EQ(Dialog_Picture_Height(Picture), 2);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QApplication::processEvents();
    QDialog* dlg = Qt_Dialog_Widget(Dialog);
    ASSERT_NE(dlg, nullptr);
    auto* label = child<QLabel>(dlg, "field_1911");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->size(), QSize(3, 2));
    const QImage shot = dlg->grab().toImage();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(label_pixel(shot, dlg, label, x, y), pixels[y][x] & 0xFFFFFFu) << x << "," << y;

    // No image: refused, the picture kept.
    const std::string text = (dir.path() / "notes.png").string();
    std::ofstream(text) << "not a picture\n";
    std::string why;
    EXPECT_FALSE(WDialogPutImageFile(Picture, text, &why));
    EXPECT_EQ(why, "The picture file \"" + text + "\" cannot be read: it is no image file this program reads");
    EXPECT_EQ(Dialog_Picture_Width(Picture), 3);
    Gui_End();
}

}  // namespace
