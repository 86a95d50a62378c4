// SPDX-License-Identifier: GPL-3.0-or-later
// Shortcut keys and status tips of menu items on the Qt backend
// (offscreen): each action carries its key and tip (shown in the status
// bar), the key pressed in the main window enters the command's Menu
// message, and not while the command is greyed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "qt_test_support.hpp"

using namespace kestrel::gui;
using kestrel::gui::test::child;

TEST(QtMenuKeys, ActionsCarryTheirKeysAndTipsAndTheKeyEntersTheCommand) {
    Menu_Item open{40007, "&Open"};
    open.accelerator = "Ctrl+O";
    open.status = "Open a data file";
    Menu_Item help{40006, "Program Help"};
    help.accelerator = "F1";
    Register_Menu({30097, {{40001, "&File", {open, {40113, "E&xit"}}}, {40004, "&Help", {help}}}});
    WindowOpen({.title = "Keys", .menu = 30097});
    auto* main = qobject_cast<QMainWindow*>(Qt_Window_Widget(Root_Window));
    ASSERT_NE(main, nullptr);
    QAction* open_action = child<QAction>(main->menuBar(), "command_40007");
    QAction* help_action = child<QAction>(main->menuBar(), "command_40006");
    QAction* exit_action = child<QAction>(main->menuBar(), "command_40113");
    ASSERT_TRUE(open_action && help_action && exit_action);
    EXPECT_EQ(open_action->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(open_action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(help_action->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(exit_action->shortcut().isEmpty());
    EXPECT_EQ(open_action->statusTip().toStdString(), "Open a data file");
    EXPECT_TRUE(exit_action->statusTip().isEmpty());
    // The tip reaches the status bar as the pointer over the item sends it.
    WindowStatusBarParts(2, {5000, -1}, {0, 0});
    open_action->showStatusText(main);
    ASSERT_NE(main->statusBar(), nullptr);
    EXPECT_EQ(main->statusBar()->currentMessage().toStdString(), "Open a data file");

    // The keys as the user presses them in the active main window.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    Clear_Messages();
    QTest::keyClick(main, Qt::Key_O, Qt::ControlModifier);
    auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Menu);
    EXPECT_EQ(m->window, Root_Window);
    EXPECT_EQ(m->value1, 40007);
    QTest::keyClick(main, Qt::Key_F1);
    m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value1, 40006);
    WMenuSetState(40007, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    QTest::keyClick(main, Qt::Key_O, Qt::ControlModifier);
    EXPECT_FALSE(Peek_Message());
    Gui_End();
}
