// SPDX-License-Identifier: GPL-3.0-or-later
// The screen fitting of the Qt backend's windows (offscreen platform, a
// 1280 x 800 screen): a window the program places or sizes past the screen
// is brought inside it; one the window system moves or resizes (the user
// dragging it, a window manager placing it) keeps what the window system
// gave it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "kestrel/gui/core.hpp"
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
