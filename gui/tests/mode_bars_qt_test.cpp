// SPDX-License-Identifier: GPL-3.0-or-later
// A window's title changed after opening, the key-and-button state of
// pointer events, and a mode's own bars on the Qt backend (offscreen).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>

#include <string>

#include "gui_test_support.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "qt_test_support.hpp"

using namespace kestrel::gui;
using kestrel::gui::test::child;

namespace {

// The action of a command reachable through the menu bar as it stands
// (actions of menus the bar no longer holds do not count).
QAction* menu_action(const QList<QAction*>& actions, const QString& name) {
    // Depth-first search: an action's own name is tested before its submenu, so a popup's action
    // can match as well as a command's. An inner miss goes on to the next sibling, and null comes
    // back only when the whole tree lacks the name.
    for (QAction* a : actions) {
        if (a->objectName() == name) return a;
        if (a->menu())
            if (QAction* inner = menu_action(a->menu()->actions(), name)) return inner;
    }
    return nullptr;
}

}  // namespace

TEST(QtWindowTitle, TitleOfTheRootAndAChildFollowsTheCall) {
    WindowOpen("Mapforge Program", 400, 300);
    const int spot = WindowOpenChild("Spot", 400, 400);
    WindowTitle(Root_Window, "Mapforge Program: Fe3O4   ");
    // Without a window id the call goes to the current window, which is the child just opened. The
    // doubled blanks here and the trailing ones above must survive unchanged.
    WindowTitle("HKL 2  -1  0");
    EXPECT_EQ(Qt_Window_Widget(Root_Window)->windowTitle().toStdString(), "Mapforge Program: Fe3O4   ");
    EXPECT_EQ(Qt_Window_Widget(spot)->windowTitle().toStdString(), "HKL 2  -1  0");
    Gui_End();
}

// Events sent to the canvas with buttons held and keys down: value2 holds
// their bits; a release holds the buttons still down after it.
TEST(QtPointerKeys, CanvasEventsCarryButtonsAndModifiers) {
    WindowOpen("Pointer", 400, 300);
    const int pane = Window_Canvas();
    // Events pending from the opening are handled before Clear_Messages, so that what they queue
    // cannot be taken for the answer to the first case.
    QApplication::processEvents();
    auto* main = qobject_cast<QMainWindow*>(Qt_Window_Widget(Root_Window));
    ASSERT_NE(main, nullptr);
    QWidget* canvas = main->centralWidget();
    ASSERT_NE(canvas, nullptr);
    Clear_Messages();
    // As in Qt, button is the one that changed and held is the state after the event: a press
    // includes its own button, a release leaves it out. Moves have no changed button, hence value1
    // 0.
    struct Case {
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons held;
        Qt::KeyboardModifiers keys;
        Message_Kind kind;
        int value1, value2;
    };
    // Bits in value2: Ctrl 1, Shift 2, left 4, middle 8, right 16. Left held with Ctrl gives 4 + 1
    // = 5, with Shift 4 + 2 = 6. Releasing left while right stays down gives 16.
    const Case cases[] = {
        {QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, Message_Kind::Mouse_Down, 1, 4},
        {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier, Message_Kind::Mouse_Move, 0, 5},
        {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier, Message_Kind::Mouse_Move, 0, 6},
        {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton | Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier,
         Message_Kind::Mouse_Move, 0, 4 + 16 + 1 + 2},
        {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::RightButton, Qt::NoModifier, Message_Kind::Mouse_Up, 1, 16},
        {QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton | Qt::RightButton, Qt::NoModifier,
         Message_Kind::Mouse_Down, 2, 8 + 16},
        {QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Qt::NoModifier, Message_Kind::Mouse_Move, 0, 0},
    };
    const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
    for (const Case& c : cases) {
        QMouseEvent e(c.type, at, canvas->mapToGlobal(at), c.button, c.held, c.keys);
        // sendEvent delivers before it returns, so the message can be read without running the
        // event loop. Peek_Message takes it off the queue, leaving the next case to see only its
        // own.
        QApplication::sendEvent(canvas, &e);
        auto m = Peek_Message();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->kind, c.kind);
        EXPECT_EQ(m->window, pane);
        EXPECT_EQ(m->value1, c.value1);
        EXPECT_EQ(m->value2, c.value2);
    }
    Gui_End();
}

// The mode's bars hide the menu bar and replace the tool bar; the restore
// rebuilds the menu with its inserted command and greyed item.
TEST(QtRootBarsSwap, ModeBarsReplaceTheMainOnesAndComeBackWithTheirStates) {
    test::register_menus();
    // A swap to an unregistered bar ends the program, so both are registered first.
    Register_Tool_Bar({30102, {{40072, "", "Contour 2D", false, true}, {40033, "", "Exit on Graphics part"}}});
    Register_Tool_Bar({30103, {{40006, "", "Defining Perspective of Graphics"}}});
    WindowOpen(test::root_options());
    auto* main = qobject_cast<QMainWindow*>(Qt_Window_Widget(Root_Window));
    ASSERT_NE(main, nullptr);
    WMenuSetState(40043, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    // 40145 is not part of the registered menu, so it can reappear after the restore only if the
    // swap kept it.
    WMenuItemInsert(40003, 40145, "Plotter");

    // Menu 0 means no menu bar; the listed bars take slots 1 and 2.
    Swap_Root_Bars(0, {30102, 30103});
    WMenuSetState(40006, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    WMenuSetState(40072, Menu_State_Kind::Item_Checked, Item_State::Checked);
    QApplication::processEvents();
    EXPECT_TRUE(main->menuBar()->isHidden());
    EXPECT_TRUE(main->menuBar()->actions().isEmpty());
    QToolBar* top = child<QToolBar>(main, "tool_bar");
    QToolBar* second = child<QToolBar>(main, "tool_bar_2");
    ASSERT_TRUE(top && second);
    QAction* kind = child<QAction>(top, "command_40072");
    QAction* perspective = child<QAction>(second, "command_40006");
    ASSERT_TRUE(kind && perspective);
    EXPECT_TRUE(kind->isChecked());
    EXPECT_FALSE(perspective->isEnabled());
    // 40005 is a button of the main tool bar; finding it here would mean the old buttons stayed.
    EXPECT_EQ(top->findChild<QAction*>("command_40005"), nullptr);

    Restore_Root_Bars();
    QApplication::processEvents();
    EXPECT_FALSE(main->menuBar()->isHidden());
    // Searched from the bar's current actions, so a leftover action of the earlier menu cannot
    // satisfy the test.
    QAction* dir = menu_action(main->menuBar()->actions(), "command_40043");
    QAction* plotter = menu_action(main->menuBar()->actions(), "command_40145");
    ASSERT_TRUE(dir && plotter);
    EXPECT_FALSE(dir->isEnabled());
    EXPECT_EQ(plotter->text().toStdString(), "Plotter");
    // Looked up again, since the pointer from before the restore may belong to a replaced bar.
    top = child<QToolBar>(main, "tool_bar");
    ASSERT_NE(top, nullptr);
    EXPECT_NE(top->findChild<QAction*>("command_40005"), nullptr);
    EXPECT_EQ(main->findChild<QToolBar*>("tool_bar_2"), nullptr);
    // The rebuilt action must still enter its command. Getting 40145 first also shows that
    // checking 40072 by call queued no message.
    plotter->trigger();
    auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value1, 40145);
    Gui_End();
}
