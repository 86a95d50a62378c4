// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend's dialog as the client area of the root window, and focus
// moves reported with the field left and the field entered (offscreen
// platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

#include <optional>

#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "qt_test_support.hpp"

using namespace kestrel::gui;
using kestrel::gui::test::artifact;
using kestrel::gui::test::at;
using kestrel::gui::test::child;

namespace {

// The control-file editor's kind of form, reporting focus moves or not.
void register_form(int id, bool report) {
    Dialog_Resource r{id,
                      "Mergix",
                      {{1021, Field_Kind::String, "K-vector:"},
                       {1022, Field_Kind::Check_Box, "Average K-domains"},
                       {1027, Field_Kind::String, "Name:"},
                       {1037, Field_Kind::Integer, "N. Domains:"},
                       {1016, Field_Kind::Real, "Wavelength:"},
                       {1012, Field_Kind::Push_Button, "Browse..."}}};
    r.report_focus_changes = report;
    Register_Dialog(r);
}

QMainWindow* open_root() {
    Register_Menu({30001, {{40001, "File", {{40007, "Exit"}}}}});
    Register_Tool_Bar({30101, {{40007, "Exit", "Quit of the Program"}}});
    Window_Options o;
    o.title = "GUI Mergix Program";
    o.width = 200;  // narrower than the dialog: the window widens to show it
    o.height = 120;
    o.menu = 30001;
    o.tool_bar = 30101;
    WindowOpen(o);
    WindowStatusBarParts(2, {5000, -1});
    return qobject_cast<QMainWindow*>(Qt_Window_Widget(Root_Window));
}

// The one message queued since the last check (none: nullopt), cleared.
std::optional<Message> next_message() {
    const auto m = Peek_Message();
    Clear_Messages();
    return m;
}

void expect_field_change(int window, int left, int entered) {
    const auto m = next_message();
    ASSERT_TRUE(m.has_value()) << left << " -> " << entered;
    EXPECT_EQ(m->kind, Message_Kind::Field_Changed);
    EXPECT_EQ(m->window, window);
    EXPECT_EQ(m->value1, left);
    EXPECT_EQ(m->value2, entered);
}

// The dialog is the window's central widget, inside its scroll area, painted
// where its fields sit; its buttons carry its id; closing the window takes
// it out, loaded and hidden.
TEST(QtDialogClient, TheDialogIsTheCentralWidget) {
    register_form(102, true);
    QMainWindow* main = open_root();
    ASSERT_NE(main, nullptr);
    Window_Dialog_Client(Root_Window, 102);
    // A swatch colour on the title field: the probe below finds it in the window.
    WDialogColour(1021, Colour{255, 255, 0});
    QApplication::processEvents();
    QDialog* dlg = Qt_Dialog_Widget(102);
    ASSERT_NE(dlg, nullptr);
    auto* area = qobject_cast<QScrollArea*>(main->centralWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->objectName(), QStringLiteral("client_0"));
    EXPECT_EQ(area->widget(), dlg);
    EXPECT_FALSE(dlg->isWindow());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->window(), main);
    // Widened to show the whole dialog (the offscreen screen has room).
    EXPECT_GE(area->viewport()->width(), dlg->minimumSizeHint().width());
    EXPECT_GE(main->width(), dlg->sizeHint().width());
    EXPECT_GE(area->viewport()->height(), dlg->sizeHint().height());
    EXPECT_EQ(Current_Dialog(), 102);

    auto* k_vector = child<QLineEdit>(dlg, "field_1021");
    ASSERT_NE(k_vector, nullptr);
    const QImage shot = main->grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString(artifact("dialog_client_window.png"))));
    // A few pixels inside the field's left edge, half way down: its yellow
    // edit area, not the window's grey background.
    const QPoint probe = k_vector->mapTo(main, QPoint(6, k_vector->height() / 2));
    const qreal scale = shot.devicePixelRatio();
    EXPECT_EQ(at(shot, static_cast<int>(probe.x() * scale), static_cast<int>(probe.y() * scale)), 0xFFFF00u);
    EXPECT_NE(main->palette().color(QPalette::Window).rgb() & 0xFFFFFF, 0xFFFF00u);

    Clear_Messages();
    auto* browse = child<QPushButton>(dlg, "field_1012");
    ASSERT_NE(browse, nullptr);
    QTest::mouseClick(browse, Qt::LeftButton);
    const auto m = next_message();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->kind, Message_Kind::Push_Button);
    EXPECT_EQ(m->window, 102);
    EXPECT_EQ(m->value1, 1012);

    WindowClose();
    QApplication::processEvents();
    ASSERT_EQ(Qt_Dialog_Widget(102), dlg);
    EXPECT_TRUE(dlg->isWindow());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(Loaded_Dialog(102)->shown);
    WDialogSelect(102);
    WDialogUnload();
    EXPECT_EQ(Qt_Dialog_Widget(102), nullptr);
    Gui_End();
}

// Focus moves between the fields: out of a text, real or spin field the
// field left and the field entered; a tick reports the box as both; a move
// out of a check box, or in a dialog without the flag, queues nothing.
TEST(QtDialogClient, FocusMovesCarryTheFieldLeftAndTheFieldEntered) {
    register_form(102, true);
    register_form(103, false);
    QMainWindow* main = open_root();
    ASSERT_NE(main, nullptr);
    Window_Dialog_Client(Root_Window, 102);
    QApplication::processEvents();
    main->activateWindow();
    QDialog* dlg = Qt_Dialog_Widget(102);
    auto* k_vector = child<QLineEdit>(dlg, "field_1021");
    auto* name = child<QLineEdit>(dlg, "field_1027");
    auto* average = child<QCheckBox>(dlg, "field_1022");
    auto* domains = child<QSpinBox>(dlg, "field_1037");
    auto* wave = child<QLineEdit>(dlg, "field_1016");
    ASSERT_TRUE(k_vector && name && average && domains && wave);

    k_vector->setFocus();
    ASSERT_TRUE(k_vector->hasFocus());
    Clear_Messages();
    name->setFocus();
    expect_field_change(102, 1021, 1027);
    average->setFocus();
    expect_field_change(102, 1027, 1022);
    average->click();
    expect_field_change(102, 1022, 1022);
    k_vector->setFocus();  // out of a check box: nothing
    EXPECT_FALSE(next_message().has_value());
    wave->setFocus();
    expect_field_change(102, 1021, 1016);
    // A value typed into the spin: one message when the focus leaves, the move.
    domains->setFocus();
    expect_field_change(102, 1016, 1037);
    domains->selectAll();
    QTest::keyClicks(domains, "2");
    EXPECT_FALSE(next_message().has_value());
    k_vector->setFocus();
    expect_field_change(102, 1037, 1021);
    EXPECT_FALSE(next_message().has_value());
    // The program's own calls move the focus silently.
    WDialogFieldState(1021, Field_State::Disabled);
    EXPECT_FALSE(next_message().has_value());
    WDialogFieldState(1021, Field_State::Enabled);

    // Without the flag, as before: nothing for a move; a typed spin value
    // reports the spin when the focus leaves it.
    Window_Dialog_Client(Root_Window, 103);
    QApplication::processEvents();
    QDialog* plain = Qt_Dialog_Widget(103);
    auto* plain_k = child<QLineEdit>(plain, "field_1021");
    auto* plain_name = child<QLineEdit>(plain, "field_1027");
    auto* plain_domains = child<QSpinBox>(plain, "field_1037");
    ASSERT_TRUE(plain_k && plain_name && plain_domains);
    plain_k->setFocus();
    Clear_Messages();
    plain_name->setFocus();
    EXPECT_FALSE(next_message().has_value());
    plain_domains->setFocus();
    plain_domains->selectAll();
    QTest::keyClicks(plain_domains, "3");
    plain_k->setFocus();
    expect_field_change(103, 1037, 1037);
    Gui_End();  // with the dialog still in the window: both go soundly
}

}  // namespace
