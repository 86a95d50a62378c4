// SPDX-License-Identifier: GPL-3.0-or-later
// A spin field painted by the program (a count field on yellow) on the Qt
// backend (QT_QPA_PLATFORM=offscreen): its edit area shows the colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QSpinBox>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"

using namespace kestrel::gui;

TEST(QtSpinColour, PaintedSpinFieldShowsItsColourBehindTheNumber) {
    Register_Dialog({167,
                     "Count",
                     {{.id = 1671, .kind = Field_Kind::Integer, .label = "Number of rows:", .minimum = 0, .maximum = 50},
                      {1, Field_Kind::Push_Button, "OK"}}});
    WDialogLoad(167);
    WDialogColour(1671, Colour{255, 255, 0});
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QDialog* dlg = Qt_Dialog_Widget(167);
    ASSERT_NE(dlg, nullptr);
    auto* spin = dlg->findChild<QSpinBox*>(QStringLiteral("field_1671"));
    ASSERT_NE(spin, nullptr);
    QApplication::processEvents();
    const QImage shot = spin->grab().toImage();
    // The number 0 sits at the left: a point right of it, inside the frame
    // and left of the arrows, shows the background.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(255, 255, 0));
    WDialogUnload();
}
