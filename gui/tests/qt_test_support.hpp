// SPDX-License-Identifier: GPL-3.0-or-later
// What the Qt backend's tests share: finding a dialog's widget by its
// object name (the backend names each field's widget after its id), the
// artifacts directory the images are saved in, a pixel's colour, and for a
// program run in the test's process its main window and the steps run from
// its own message loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace kestrel::gui::test {

// The child of parent of that name and type; a test failure naming it when
// there is none (or no parent).
template <class T>
T* child(QObject* parent, const char* name) {
    T* c = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(c, nullptr) << name;
    return c;
}

#ifdef KESTREL_GUI_ARTIFACTS
// The path of an image saved for review under the build tree's artifacts.
inline std::string artifact(const std::string& name) {
    const std::filesystem::path dir = KESTREL_GUI_ARTIFACTS;
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}
#endif

// The colour of a pixel as 0xRRGGBB.
inline QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// The program's main window once it shows (none before).
inline QMainWindow* shown_main_window() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(top); m && m->isVisible()) return m;
    return nullptr;
}

// Runs step once ready() holds, polling from the event loop (the program's
// own, for a program run in the test's process); after the tries the test
// fails and the process ends rather than wait for ever.
inline void when(std::function<bool()> ready, std::function<void()> step, int tries = 500) {
    QTimer::singleShot(10, [=] {
        if (ready()) {
            step();
        } else if (tries > 0) {
            when(ready, step, tries - 1);
        } else {
            ADD_FAILURE() << "the awaited widget never showed";
            std::_Exit(1);
        }
    });
}

}  // namespace kestrel::gui::test
