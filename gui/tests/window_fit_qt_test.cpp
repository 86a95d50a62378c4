// SPDX-License-Identifier: GPL-3.0-or-later
// The screen fitting of the Qt backend's windows (offscreen platform, a
// 1280 x 800 screen): a window the program places or sizes past the screen
// is brought inside it; one the window system moves or resizes (the user
// dragging it, a window manager placing it) keeps what the window system
// gave it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"

using namespace kestrel::gui;

namespace {

// Lets the window system's reports of the windows' geometry arrive.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

struct Move_Case {
    const char* name;
    bool by_window_system;  // else by the program
    QPoint to;              // where the window's top-left corner is sent
    QSize size;             // its new size (invalid: unchanged)
};

}  // namespace

TEST(QtWindowFit, ProgramsPlacesAreFittedTheWindowSystemsKept) {
    // The root window 600 x 400 of client area on the 1280 x 800 screen.
    const Move_Case cases[] = {
        // Part of the window past the screen's right edge (1000 + 600 > 1280):
        // the user parks it there, or the program asks for it.
        {"window system moves it half off the screen", true, {1000, 300}, {}},
        {"window system makes it taller than the screen", true, {10, 10}, {600, 900}},
        {"program moves it half off the screen", false, {1000, 300}, {}},
        {"program makes it taller than the screen", false, {10, 10}, {600, 900}},
    };
    WindowOpen("main", 600, 400);
    QWidget* w = Qt_Window_Widget(Root_Window);
    ASSERT_NE(w, nullptr);
    settle();
    const QRect area = w->screen()->availableGeometry();
    ASSERT_EQ(area.size(), QSize(1280, 800));
    for (const Move_Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->resize(600, 400);
        w->move(100, 100);
        settle();
        ASSERT_TRUE(area.contains(w->frameGeometry()));
        if (c.by_window_system) {
            // The platform window is moved under the widget, as a window
            // manager or the user's drag does: the widget hears of it from
            // the window system.
            QWindow* native = w->windowHandle();
            ASSERT_NE(native, nullptr);
            if (c.size.isValid()) native->setGeometry(QRect(c.to, c.size));
            else native->setPosition(c.to);
        } else {
            if (c.size.isValid()) w->setGeometry(QRect(c.to, c.size));
            else w->move(c.to);
        }
        settle();
        if (c.by_window_system) {
            // (The native window's place is its client area's, within the frame.)
            EXPECT_EQ(w->geometry().topLeft(), c.to);
            if (c.size.isValid()) EXPECT_EQ(w->size(), c.size);
        } else {
            EXPECT_TRUE(area.contains(w->frameGeometry()))
                << w->frameGeometry().x() << "," << w->frameGeometry().y() << " " << w->frameGeometry().width() << "x"
                << w->frameGeometry().height();
        }
    }
    WindowClose();
}

// A window the program opens at a width keeps it: its tool bar wraps into
// rows within that width (every button shown, none in an overflow), where a
// window opened without a width takes the rows the screen's width allows.
TEST(QtWindowFit, ToolBarWrapsInTheWidthTheProgramAsked) {
    Tool_Bar_Resource bar{9161, {}};
    for (int i = 0; i < 40; ++i) bar.buttons.push_back({9200 + i, "Button " + std::to_string(i + 1), ""});
    Register_Tool_Bar(bar);
    struct Case {
        int width;    // asked (0: none)
        int at_most;  // the widest a row may be
    };
    // 40 buttons of ~70 px: about 2800 px, more than one row of either.
    const Case cases[] = {{500, 500}, {0, 1280}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Window_Options o;
        o.title = "wrapped";
        o.width = c.width;
        o.height = c.width > 0 ? 300 : 0;
        o.tool_bar = 9161;
        WindowOpen(o);
        auto* main = qobject_cast<QMainWindow*>(Qt_Window_Widget(Root_Window));
        ASSERT_NE(main, nullptr);
        settle();
        if (c.width > 0) EXPECT_EQ(main->width(), c.width);
        int rows = 0, shown = 0;
        for (QToolBar* row : main->findChildren<QToolBar*>()) {
            if (!row->isVisible()) continue;
            ++rows;
            EXPECT_LE(row->sizeHint().width(), c.at_most) << row->objectName().toStdString();
            EXPECT_LE(row->sizeHint().width(), main->width()) << row->objectName().toStdString();
            auto* more = row->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
            EXPECT_FALSE(more && more->isVisible()) << row->objectName().toStdString() << " overflows";
            for (QAction* a : row->actions())
                if (QWidget* b = row->widgetForAction(a); b && b->isVisible()) ++shown;
        }
        EXPECT_EQ(shown, 40);
        EXPECT_GT(rows, c.width > 0 ? 4 : 1);
        WindowClose();
    }
}
