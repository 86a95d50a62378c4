// SPDX-License-Identifier: GPL-3.0-or-later
// Spin fields on the Qt backend (QT_QPA_PLATFORM=offscreen): an Integer
// field is a QSpinBox with the model's range; the program's puts and a new
// range show in it, the user's steps stop at the range's ends and enter the
// model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QSpinBox>
#include <QTest>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"

using namespace kestrel::gui;

TEST(QtSpinField, IntegerFieldIsASpinBoxWithTheModelsRange) {
    Register_Dialog({165,
                     "Frames",
                     {{.id = 1577, .kind = Field_Kind::Integer, .label = "Frame", .minimum = 1, .maximum = 10},
                      {1584, Field_Kind::Push_Button, "Close"}}});
    WDialogLoad(165);
    WDialogPutInteger(1577, 9);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QDialog* dlg = Qt_Dialog_Widget(165);
    ASSERT_NE(dlg, nullptr);
    auto* spin = dlg->findChild<QSpinBox*>(QStringLiteral("field_1577"));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 10);
    EXPECT_EQ(spin->value(), 9);
    // The user steps up twice: the second step stops at the maximum. The
    // step enters a field-change message of the field; the step that cannot
    // move enters none, nor does the program's put.
    Clear_Messages();
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(WDialogGetInteger(1577), 10);
    const auto changed = Peek_Message();
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->kind, Message_Kind::Field_Changed);
    EXPECT_EQ(changed->window, 165);
    EXPECT_EQ(changed->value1, 1577);
    EXPECT_EQ(changed->value2, 1577);
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(WDialogGetInteger(1577), 10);
    WDialogPutInteger(1577, 8);
    EXPECT_FALSE(Peek_Message().has_value());
    WDialogPutInteger(1577, 10);
    // A new range (a numor of four frames) shows, with the value moved into it.
    // A value typed counts when the focus leaves the field: one message.
    Clear_Messages();
    spin->selectAll();
    QTest::keyClicks(spin, "7");
    EXPECT_EQ(WDialogGetInteger(1577), 7);
    EXPECT_FALSE(Peek_Message().has_value());
    spin->clearFocus();
    const auto typed = Peek_Message();
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(typed->kind, Message_Kind::Field_Changed);
    EXPECT_EQ(typed->value1, 1577);
    Clear_Messages();
    WDialogRangeInteger(1577, 1, 4);
    EXPECT_EQ(spin->maximum(), 4);
    EXPECT_EQ(spin->value(), 4);
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(WDialogGetInteger(1577), 3);
    WDialogUnload();
    Gui_End();
}
