// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend's window split into a dialog panel and a drawing pane, and
// a tool bar attached to an open child window (offscreen platform).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "qt_test_support.hpp"

using namespace kestrel::gui;
using kestrel::gui::test::artifact;
using kestrel::gui::test::at;
using kestrel::gui::test::child;

namespace {

int open_viewer() {
    WindowOpen("main", 800, 500);
    Child_Window_Options o;
    o.title = "Graphics in 2D";
    o.width = 1000;
    o.height = 650;
    o.status_bar = true;
    return WindowOpenChild(o);
}

void register_side_dialog() {
    Register_Dialog({165,
                     "Side",
                     {{1302, Field_Kind::String, "Numor:"},
                      {1303, Field_Kind::Check_Box, "Keep"},
                      {1301, Field_Kind::Push_Button, "Load"}}});
}

// The dialog's widget sits at the left of the window, the drawing pane at
// its right; a click on the dialog's button posts Push_Button with the
// dialog's id; a rectangle drawn on the pane shows in its saved image.
TEST(QtSplitDialog, DialogLeftOfTheDrawingPane) {
    register_side_dialog();
    const int w = open_viewer();
    const Pane_Pair p = Window_Split_Dialog(w, 165);
    QApplication::processEvents();
    QWidget* main = Qt_Window_Widget(w);
    ASSERT_NE(main, nullptr);
    QDialog* dlg = Qt_Dialog_Widget(165);
    ASSERT_NE(dlg, nullptr);
    auto* canvas = child<QWidget>(main, ("pane_" + std::to_string(p.lower)).c_str());
    auto* panel = child<QScrollArea>(main, ("panel_" + std::to_string(p.upper)).c_str());
    ASSERT_TRUE(canvas && panel);
    // Inside the window, not a window of its own.
    EXPECT_FALSE(dlg->isWindow());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->window(), main);
    const QRect d(dlg->mapTo(main, QPoint(0, 0)), dlg->size());
    const QRect c(canvas->mapTo(main, QPoint(0, 0)), canvas->size());
    EXPECT_LE(d.right(), c.left());
    EXPECT_GE(dlg->width(), dlg->minimumSizeHint().width());  // as wide as it needs
    EXPECT_GT(c.width(), main->width() / 2);                   // the pane takes the rest
    // The model has the canvas's real size.
    EXPECT_EQ(Pane_Width(p.lower), canvas->width());
    EXPECT_EQ(Pane_Height(p.lower), canvas->height());

    Clear_Messages();
    auto* load = child<QPushButton>(dlg, "field_1301");
    ASSERT_NE(load, nullptr);
    QTest::mouseClick(load, Qt::LeftButton);
    const auto m = Peek_Message();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->kind, Message_Kind::Push_Button);
    EXPECT_EQ(m->window, 165);
    EXPECT_EQ(m->value1, 1301);
    Clear_Messages();

    // Red over the middle half of the pane in both directions.
    IGrSelect(Gr_Select_Pane, p.lower);
    IGrColourN(255, 0, 0);
    Gr_Fill_Style(Gr_Solid);
    IGrRectangle(0.25, 0.25, 0.75, 0.75);
    ASSERT_TRUE(Pane_Save(p.lower, artifact("split_dialog_pane.png"))) << Gr_Error();
    const QImage img(QString::fromStdString(artifact("split_dialog_pane.png")));
    ASSERT_EQ(img.width(), canvas->width());
    EXPECT_EQ(at(img, img.width() / 2, img.height() / 2), 0xFF0000u);
    EXPECT_EQ(at(img, 3, 3), 0xFFFFFFu);
    EXPECT_EQ(at(img, img.width() - 3, img.height() - 3), 0xFFFFFFu);
    main->grab().save(QString::fromStdString(artifact("split_dialog_window.png")));

    // Unloading empties the panel; closing the window afterwards is sound.
    WDialogSelect(165);
    WDialogUnload();
    QApplication::processEvents();
    EXPECT_EQ(Qt_Dialog_Widget(165), nullptr);
    EXPECT_EQ(panel->widget(), nullptr);
    WindowCloseChild(w);
    Gui_End();
}

// Closing the window first: the dialog leaves with the panel and stays
// loaded, to be shown on its own or unloaded later.
TEST(QtSplitDialog, WindowClosedBeforeTheDialogIsUnloaded) {
    register_side_dialog();
    const int w = open_viewer();
    Window_Split_Dialog(w, 165);
    QApplication::processEvents();
    WindowCloseChild(w);
    QApplication::processEvents();
    QDialog* dlg = Qt_Dialog_Widget(165);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isWindow());
    EXPECT_FALSE(dlg->isVisible());
    WDialogSelect(165);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Modeless);
    EXPECT_TRUE(dlg->isVisible());
    WDialogUnload();
    EXPECT_EQ(Qt_Dialog_Widget(165), nullptr);
    Gui_End();
}

// A dialog taller than the window scrolls in its panel, whole in width.
TEST(QtSplitDialog, TallDialogScrollsInItsPanel) {
    Dialog_Resource tall{166, "Tall", {}};
    for (int k = 0; k < 40; ++k) tall.fields.push_back({1400 + k, Field_Kind::String, "Row:"});
    Register_Dialog(tall);
    WindowOpen("main", 800, 500);
    Child_Window_Options o;
    o.width = 700;
    o.height = 300;
    const int w = WindowOpenChild(o);
    const Pane_Pair p = Window_Split_Dialog(w, 166);
    QApplication::processEvents();
    auto* panel = child<QScrollArea>(Qt_Window_Widget(w), ("panel_" + std::to_string(p.upper)).c_str());
    ASSERT_NE(panel, nullptr);
    EXPECT_GT(panel->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(panel->viewport()->width(), Qt_Dialog_Widget(166)->minimumSizeHint().width());
    WindowCloseChild(w);
    Gui_End();
}

// An attached bar's toggle button shows its command's checked state, set
// before the bar came and after; its buttons post Menu messages of the
// child; 0 takes the bar away.
TEST(QtAttachToolBar, ToggleShowsTheCheckedState) {
    Register_Tool_Bar({9107, {{7001, "Zoom", "", false, true}, Tool_Bar_Button::Separator(), {7002, "Cut", ""}}});
    Register_Tool_Bar({9108, {{7003, "3D", ""}}});
    const int w = open_viewer();
    auto* main = qobject_cast<QMainWindow*>(Qt_Window_Widget(w));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->findChild<QToolBar*>("tool_bar"), nullptr);
    WMenuSetState(7001, Menu_State_Kind::Item_Checked, Item_State::Checked);
    Child_Attach_Tool_Bar(w, 9107);
    auto* bar = child<QToolBar>(main, "tool_bar");
    ASSERT_NE(bar, nullptr);
    QAction* zoom = bar->findChild<QAction*>("command_7001");
    QAction* cut = bar->findChild<QAction*>("command_7002");
    ASSERT_TRUE(zoom && cut);
    EXPECT_TRUE(zoom->isCheckable());
    EXPECT_TRUE(zoom->isChecked());
    auto* zoom_button = qobject_cast<QAbstractButton*>(bar->widgetForAction(zoom));
    ASSERT_NE(zoom_button, nullptr);
    EXPECT_TRUE(zoom_button->isChecked());
    WMenuSetState(7001, Menu_State_Kind::Item_Checked, Item_State::Unchecked);
    EXPECT_FALSE(zoom->isChecked());
    EXPECT_FALSE(zoom_button->isChecked());
    // A click asks for the command; the state stays the program's.
    Clear_Messages();
    QTest::mouseClick(zoom_button, Qt::LeftButton);
    EXPECT_FALSE(zoom->isChecked());
    auto m = Peek_Message();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->kind, Message_Kind::Menu);
    EXPECT_EQ(m->window, w);
    EXPECT_EQ(m->value1, 7001);
    Clear_Messages();
    WMenuSetState(7001, Menu_State_Kind::Item_Checked, Item_State::Checked);
    EXPECT_TRUE(zoom->isChecked());

    // A replacement: one bar, the new one's buttons.
    Child_Attach_Tool_Bar(w, 9108);
    const auto bars = main->findChildren<QToolBar*>("tool_bar");
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.front()->findChild<QAction*>("command_7001"), nullptr);
    EXPECT_NE(bars.front()->findChild<QAction*>("command_7003"), nullptr);
    Child_Attach_Tool_Bar(w, 0);
    EXPECT_EQ(main->findChild<QToolBar*>("tool_bar"), nullptr);
    WindowCloseChild(w);
    Gui_End();
}

}  // namespace
