// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of the 3-D model's light and view panels painted by the Qt
// backend (QT_QPA_PLATFORM=offscreen) into their 300 x 100 bitmaps, saved
// under the build tree's artifacts directory and probed: the background of
// each panel, the model's boxes and the discs at the places the angles give;
// put into a dialog's picture field, the label shows the bitmap's pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>

#include <cmath>
#include <filesystem>
#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "plot/model3d.hpp"

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::tracewell;

namespace {

std::string Rgb(QRgb c) {
    return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c));
}

// The bitmap is 300 x 100 pixels for 300 x 100 units, y up: the unit point
// (x, y) is pixel (x, 100 - y).
QRgb At(const QImage& img, double x, double y) {
    return img.pixel(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(100 - y)));
}

struct Panel_Case {
    const char* name;
    bool light;
    double elevation, rotation;
    const char* back;
    const char* disc;
    // The disc centres: top view (75 + 40 sin R, 50 - 40 cos R), side view
    // (225 + 40 cos E, 50 + 40 sin E).
    double top_x, top_y, side_x, side_y;
};

// /usr/bin/python3 -c "import math;E,R=map(math.radians,(30,90));print(75+40*math.sin(R),50-40*math.cos(R),
//   225+40*math.cos(E),50+40*math.sin(E))"  -> 115 50 259.641 70, and for (22.5, -45):
//   46.716 21.716 261.955 65.307
const Panel_Case panel_cases[] = {
    {"light", true, 30, 90, "100,162,80", "220,220,220", 115, 50, 259.641, 70},
    {"view", false, 22.5, -45, "194,162,156", "255,50,50", 46.716, 21.716, 261.955, 65.307},
};

TEST(Model3D_Panels, PicturesOfTheLightAndTheObserver) {
    gui::Gui_Start();
    for (const auto& c : panel_cases) {
        const int bitmap = gui::WBitmapCreate(Model3D_Panel_Width, Model3D_Panel_Height);
        gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
        Draw_Model3D_Panel(c.light, c.elevation, c.rotation, {160, 50, 192});
        const fs::path dir = TRACEWELL_ARTIFACTS;
        fs::create_directories(dir);
        const std::string file = (dir / (std::string("tracewell_model3d_panel_") + c.name + ".png")).string();
        ASSERT_TRUE(gui::WBitmapSave(bitmap, file)) << gui::Gr_Error();
        const QImage img(QString::fromStdString(file));
        ASSERT_EQ(img.width(), 300);
        ASSERT_EQ(img.height(), 100);
        // Background: above the top view's circle and right of the side view's.
        EXPECT_EQ(Rgb(At(img, 140, 90)), c.back) << c.name;
        EXPECT_EQ(Rgb(At(img, 285, 50)), c.back) << c.name;
        // The model's boxes, (69, 46)-(81, 54) and (219, 46)-(231, 54), in the
        // material colour inside their blue outline.
        EXPECT_EQ(Rgb(At(img, 72, 48)), "160,50,192") << c.name;
        EXPECT_EQ(Rgb(At(img, 225, 50)), "160,50,192") << c.name;
        // The discs of radius 5.
        EXPECT_EQ(Rgb(At(img, c.top_x, c.top_y)), c.disc) << c.name;
        EXPECT_EQ(Rgb(At(img, c.side_x, c.side_y)), c.disc) << c.name;
        // The frame line between the two halves, black.
        bool frame = false;
        for (int x = 149; x <= 151; ++x) frame |= Rgb(img.pixel(x, 20)) == "0,0,0";
        EXPECT_TRUE(frame) << c.name;
        // In a picture field of a shown dialog (the panel's field 1045, laid
        // out at 300 x 100): every pixel of the label is the bitmap's.
        gui::Dialog_Field picture{1045, gui::Field_Kind::Picture};
        picture.width = Model3D_Panel_Width;
        picture.height = Model3D_Panel_Height;
        gui::Register_Dialog({130, "Tracewell 3D Light Control", {picture}});
        gui::WDialogLoad(130);
        gui::WDialogPutImage(1045, bitmap);
        gui::WBitmapDestroy(bitmap);
        gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0,
                         gui::Dialog_Mode::Semi_Modeless);
        QApplication::processEvents();
        QDialog* dlg = gui::Qt_Dialog_Widget(130);
        ASSERT_NE(dlg, nullptr);
        auto* label = dlg->findChild<QLabel*>(QStringLiteral("field_1045"));
        ASSERT_NE(label, nullptr);
        ASSERT_EQ(label->size(), QSize(300, 100));
        const QImage shown = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), img.size());
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 300; ++x) differing += (shown.pixel(x, y) & 0xFFFFFF) != (img.pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(differing, 0) << c.name;
        gui::WDialogUnload();
    }
    gui::Gui_End();
}

}  // namespace
