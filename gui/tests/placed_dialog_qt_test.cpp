// SPDX-License-Identifier: GPL-3.0-or-later
// Placed dialogs on real widgets (QT_QPA_PLATFORM=offscreen): each field at
// its place converted from dialog units by the font's mean character width
// (a quarter per unit) and line height (an eighth per unit), the group box
// beneath the field it frames, the form's row labels not shown, the dialog
// as large as its units say.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cmath>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "qt_test_support.hpp"

using namespace kestrel::gui;

namespace {

using kestrel::gui::test::artifact;
using kestrel::gui::test::child;

constexpr int Dialog = 194;

TEST(QtPlacedDialog, FieldsStandAtTheirPlaces) {
    Gui_Start();
    ASSERT_EQ(Backend_Name(), "qt");
    Dialog_Field code{1941, Field_Kind::String, "a row label"};
    code.place = {92, 80, 80, 12};
    Dialog_Field box{1942, Field_Kind::Group_Box, "Job"};
    box.place = {20, 120, 342, 171};
    Dialog_Field title{1943, Field_Kind::String};
    title.place = {52, 132, 298, 12};
    Dialog_Field caption{1944, Field_Kind::Label, "Title:"};
    caption.place = {32, 133, 18, 10};
    Dialog_Resource d{Dialog, "Placed", {code, box, caption, title}};
    d.unit_width = 382;
    d.unit_height = 299;
    Register_Dialog(d);
    WDialogLoad(Dialog);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QApplication::processEvents();
    QDialog* dlg = Qt_Dialog_Widget(Dialog);
    ASSERT_NE(dlg, nullptr);
    const QFontMetrics fm(dlg->font());
    const double across =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0 / 4.0;
    const double down = fm.height() / 8.0;
    const auto px = [](int u, double unit) { return static_cast<int>(std::lround(u * unit)); };
    const auto rect = [&](const Dialog_Units& u) {
        return QRect(px(u.x, across), px(u.y, down), px(u.width, across), px(u.height, down));
    };

    auto* code_edit = child<QLineEdit>(dlg, "field_1941");
    auto* title_edit = child<QLineEdit>(dlg, "field_1943");
    auto* group = child<QGroupBox>(dlg, "field_1942");
    auto* label = child<QLabel>(dlg, "field_1944");
    ASSERT_TRUE(code_edit && title_edit && group && label);
    EXPECT_EQ(code_edit->geometry(), rect(code.place));
    EXPECT_EQ(title_edit->geometry(), rect(title.place));
    EXPECT_EQ(group->geometry(), rect(box.place));
    EXPECT_EQ(label->geometry(), rect(caption.place));
    EXPECT_EQ(title_edit->parentWidget(), dlg);
    EXPECT_TRUE(title_edit->isVisible());
    // The title's field lies over the group box, which is beneath it.
    EXPECT_TRUE(group->geometry().contains(title_edit->geometry()));
    EXPECT_EQ(dlg->childAt(title_edit->geometry().center()), title_edit);
    // The row label the form would have shown is not.
    for (QLabel* l : dlg->findChildren<QLabel*>())
        if (l->text() == "a row label") EXPECT_FALSE(l->isVisible());
    EXPECT_EQ(dlg->size(), QSize(px(382, across), px(299, down)));
    ASSERT_TRUE(dlg->grab().toImage().save(QString::fromStdString(artifact("placed_dialog.png"))));
    WDialogUnload();
    Gui_End();
}

// Typing into a field of two characters upper-cased as typed: the
// widget and the model hold the two letters in upper case.
TEST(QtPlacedDialog, TypingIsLimitedAndUpperCased) {
    Gui_Start();
    ASSERT_EQ(Backend_Name(), "qt");
    Dialog_Field label{1961, Field_Kind::String};
    label.max_length = 2;
    label.upper_case = true;
    Register_Dialog({196, "Limits", {label}});
    WDialogLoad(196);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QApplication::processEvents();
    auto* e = child<QLineEdit>(Qt_Dialog_Widget(196), "field_1961");
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e, "zab");
    EXPECT_EQ(e->text().toStdString(), "ZA");
    EXPECT_EQ(WDialogGetString(1961), "ZA");
    WDialogUnload();
    Gui_End();
}

}  // namespace
