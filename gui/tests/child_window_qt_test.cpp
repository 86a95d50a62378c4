// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend's child window with its own tool bar and status bar in
// pixels, and the progress-bar field (offscreen platform).
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"

using namespace kestrel::gui;

// Drives the toolkit through its public calls, then looks up the resulting Qt widgets by object
// name and checks their state. Both tests register a bar under a numeric id, name that id in the
// child's options and open the child after the main window. User input is simulated on the Qt side
// and read back with Peek_Message, which must yield the child's handle and the command id.
// Disabling a command by id must then grey its Qt action and stop further messages.
TEST(QtChildWindow, ToolBarStatusBarAndProgressBar) {
    Register_Tool_Bar({9105, {{7001, "Open", "Open a folder"}, Tool_Bar_Button::Separator(), {7002, "Next", ""}}});
    WindowOpen("main", 800, 500);
    Child_Window_Options o;
    o.title = "Viewer";
    o.x = 0;
    o.y = 0;
    o.width = 400;
    o.height = 300;
    o.tool_bar = 9105;
    o.status_bar = true;
    const int w = WindowOpenChild(o);
    auto* main = qobject_cast<QMainWindow*>(Qt_Window_Widget(w));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->windowTitle().toStdString(), "Viewer");
    auto* bar = main->findChild<QToolBar*>("tool_bar");
    ASSERT_NE(bar, nullptr);
    QAction* open = bar->findChild<QAction*>("command_7001");
    QAction* next = bar->findChild<QAction*>("command_7002");
    ASSERT_TRUE(open && next);
    EXPECT_EQ(open->toolTip().toStdString(), "Open a folder");
    // Empties the queue so that the next Peek_Message can only see what the click produced.
    Clear_Messages();
    QTest::mouseClick(bar->widgetForAction(next), Qt::LeftButton);
    auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Menu);
    EXPECT_EQ(m->window, w);
    EXPECT_EQ(m->value1, 7002);
    // The call names only the command, not a window. No second clear is needed before the last
    // peek, which finds nothing only if the earlier peek also removed its message.
    WMenuSetState(7002, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    EXPECT_FALSE(next->isEnabled());
    QTest::mouseClick(bar->widgetForAction(next), Qt::LeftButton);
    EXPECT_FALSE(Peek_Message());

    // Parts count from 1, so part 2 is the 80 pixel one. The fixed widths add up to 930, more than
    // the 400 pixel window, yet each label must keep its exact width.
    Child_Status_Bar_Parts(w, {750, 80, 100, -1});
    Child_Out_Status_Bar(w, 2, "( 1 /   3 )");
    auto* p1 = main->statusBar()->findChild<QLabel*>("status_1");
    auto* p2 = main->statusBar()->findChild<QLabel*>("status_2");
    auto* p3 = main->statusBar()->findChild<QLabel*>("status_3");
    ASSERT_TRUE(p1 && p2 && p3);
    EXPECT_EQ(p1->width(), 750);
    EXPECT_EQ(p2->width(), 80);
    EXPECT_EQ(p3->width(), 100);
    EXPECT_EQ(p2->text().toStdString(), "( 1 /   3 )");

    Register_Dialog({120, "Analizing directory for PRF files", {{1221, Field_Kind::Progress_Bar, ""}}});
    WDialogLoad(120);
    // The range goes in before the value, so 3 lies within 1 to 4 when it is set.
    WDialogRangeProgressBar(1221, 1, 4);
    WDialogPutProgressBar(1221, 3);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Modeless);
    auto* progress = Qt_Dialog_Widget(120)->findChild<QProgressBar*>("field_1221");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->minimum(), 1);
    EXPECT_EQ(progress->maximum(), 4);
    EXPECT_EQ(progress->value(), 3);
    WDialogUnload();
    WindowCloseChild(w);
    Gui_End();
}

// A child's own menu bar: its actions enter Menu messages of the child and
// follow the command's state.
TEST(QtChildWindow, OwnMenuBarEntersMenuMessagesOfTheChild) {
    Register_Menu({9004, {{7100, "File", {{7101, "Open ..."}, {7105, "Exit"}}}}});
    WindowOpen("main", 800, 500);
    Child_Window_Options o;
    o.title = "Generic";
    o.width = 400;
    o.height = 300;
    o.menu = 9004;
    const int w = WindowOpenChild(o);
    auto* main = qobject_cast<QMainWindow*>(Qt_Window_Widget(w));
    ASSERT_NE(main, nullptr);
    QAction* open = main->menuBar()->findChild<QAction*>("command_7101");
    QAction* exit = main->menuBar()->findChild<QAction*>("command_7105");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(exit, nullptr);
    // The queue is not cleared first, so this also expects that opening the windows left no
    // message ahead of the command.
    open->trigger();
    const auto m = Peek_Message();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->kind, Message_Kind::Menu);
    EXPECT_EQ(m->window, w);
    EXPECT_EQ(m->value1, 7101);
    WMenuSetState(7105, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    EXPECT_FALSE(exit->isEnabled());
    // Qt ignores trigger() on a disabled action, so nothing may reach the queue.
    exit->trigger();
    EXPECT_FALSE(Peek_Message().has_value());
    WindowCloseChild(w);
    WindowClose();
}
