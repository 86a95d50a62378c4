// SPDX-License-Identifier: GPL-3.0-or-later
// Spin fields on the Qt backend (QT_QPA_PLATFORM=offscreen): an Integer
// field is a QSpinBox with the model's range; the program's puts and a new
// range show in it, the user's steps stop at the range's ends and enter the
// model; a Real field given steps takes the arrow and page keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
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

// A Real field given steps takes the arrow keys for the small step and the
// page keys for the large one, within its range and in the decimals its text
// shows; a Real field without steps and a cleared one do not move. An
// Integer field's Page Up/Down takes its own large step.
TEST(QtSpinField, RealFieldStepsAndTheIntegerLargeStep) {
    Register_Dialog({166,
                     "Radii",
                     {{1601, Field_Kind::Real, "Radius"},
                      {1602, Field_Kind::Real, "Length"},
                      {.id = 1603, .kind = Field_Kind::Integer, .label = "Count", .minimum = 0, .maximum = 100},
                      {1604, Field_Kind::Push_Button, "Done"}}});
    WDialogLoad(166);
    WDialogRangeReal(1601, 0.0, 1.0);
    WDialogPutReal(1601, 0.5, "(F8.3)");
    WDialogPutReal(1602, 2.0);
    WDialogSpinnerStep(1601, 0.1, 0.5);
    WDialogSpinnerStep(1603, 2, 25);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QDialog* dlg = Qt_Dialog_Widget(166);
    ASSERT_NE(dlg, nullptr);
    auto* radius = dlg->findChild<QLineEdit*>(QStringLiteral("field_1601"));
    auto* length = dlg->findChild<QLineEdit*>(QStringLiteral("field_1602"));
    auto* count = dlg->findChild<QSpinBox*>(QStringLiteral("field_1603"));
    ASSERT_NE(radius, nullptr);
    ASSERT_NE(length, nullptr);
    ASSERT_NE(count, nullptr);
    struct Case {
        Qt::Key key;
        double value;
        const char* text;
        bool queued;
    } steps[] = {
        {Qt::Key_Up, 0.6, "0.600", true},         // 0.5 + 0.1
        {Qt::Key_PageUp, 1.0, "1.000", true},     // 1.1 kept at the range's end
        {Qt::Key_PageUp, 1.0, "1.000", false},    // at the end: no move, no message
        {Qt::Key_Down, 0.9, "0.900", true},
        {Qt::Key_PageDown, 0.4, "0.400", true},   // 0.9 - 0.5
    };
    radius->setFocus();
    for (const auto& c : steps) {
        SCOPED_TRACE(c.text);
        Clear_Messages();
        QTest::keyClick(radius, c.key);
        EXPECT_DOUBLE_EQ(WDialogGetReal(1601), c.value);
        EXPECT_EQ(radius->text().toStdString(), c.text);
        const auto m = Peek_Message();
        ASSERT_EQ(m.has_value(), c.queued);
        if (m) {
            EXPECT_EQ(m->kind, Message_Kind::Field_Changed);
            EXPECT_EQ(m->window, 166);
            EXPECT_EQ(m->value1, 1601);
            EXPECT_EQ(m->value2, 1601);
        }
    }
    Clear_Messages();
    length->setFocus();
    QTest::keyClick(length, Qt::Key_Up);
    QTest::keyClick(length, Qt::Key_PageUp);
    EXPECT_EQ(length->text().toStdString(), "2");
    EXPECT_EQ(WDialogGetReal(1602), 2.0);
    EXPECT_FALSE(Peek_Message().has_value());
    WDialogClearField(1601);
    radius->setFocus();
    QTest::keyClick(radius, Qt::Key_Up);
    EXPECT_EQ(radius->text().toStdString(), "");
    WDialogGetReal(1601);
    EXPECT_EQ(WInfoError(), Error_Bad_Number);
    EXPECT_FALSE(Peek_Message().has_value());
    // Page Up steps the Integer field by its 25, Up by its 2.
    count->setFocus();
    QTest::keyClick(count, Qt::Key_PageUp);
    EXPECT_EQ(WDialogGetInteger(1603), 25);
    const auto paged = Peek_Message();
    ASSERT_TRUE(paged.has_value());
    EXPECT_EQ(paged->kind, Message_Kind::Field_Changed);
    EXPECT_EQ(paged->value1, 1603);
    QTest::keyClick(count, Qt::Key_Up);
    EXPECT_EQ(WDialogGetInteger(1603), 27);
    QTest::keyClick(count, Qt::Key_PageDown);
    EXPECT_EQ(WDialogGetInteger(1603), 2);
    WDialogUnload();
    Gui_End();
}
