// SPDX-License-Identifier: GPL-3.0-or-later
// gsymmodes on the Qt backend's real widgets (QT_QPA_PLATFORM=offscreen):
// the main window with dialog 101 as its client area, saved as a picture
// under the build tree's artifacts, and a probe of the banner's pixels: the
// dark blue band the program draws, with its white lines of text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QTableWidget>
#include <QTimer>
#include <QAction>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gsymmodes.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "qt_test_support.hpp"

namespace fs = std::filesystem;
using namespace kestrel;

namespace {

template <typename T>
T* shown(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = top->findChild<T*>(name); w && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

TEST(GsymmodesQt, MainWindowShowsTheDialogWithItsBanner) {
    const kestrel::testing::Scratch_Dir scratch("gsymmodes_qt");
    const fs::path old_dir = fs::current_path();
    fs::current_path(scratch.path());
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");

    std::string title, k_label;
    int k_rows = 0, atom_rows = 0;
    bool atoms_enabled = true;
    long probed = 0, blue = 0, white = 0;
    gui::test::when([] { return gui::test::shown_main_window() != nullptr && shown<QLabel>("field_1024") != nullptr; },
                    [&] {
        QMainWindow* m = gui::test::shown_main_window();
        QApplication::processEvents();
        title = m->windowTitle().toStdString();
        if (auto* k = shown<QTableWidget>("field_1007")) {
            k_rows = k->rowCount();
            if (k->verticalHeaderItem(0)) k_label = k->verticalHeaderItem(0)->text().toStdString();
        }
        if (auto* a = shown<QTableWidget>("field_1013")) {
            atom_rows = a->rowCount();
            atoms_enabled = a->isEnabled();
        }
        const QImage window = m->grab().toImage();
        EXPECT_TRUE(window.save(QString::fromStdString(gui::test::artifact("gsymmodes_main_window.png")), "PNG"));
        // The banner's area in the window's picture.
        QLabel* banner = shown<QLabel>("field_1024");
        const QRect area = QRect(banner->mapTo(m, QPoint(0, 0)), QSize(552, 98)) & window.rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb c = gui::test::at(window, x, y);
                ++probed;
                // The band's colour, within the rounding of the platform's pixel format.
                if (std::abs(qRed(c) - 16) <= 8 && std::abs(qGreen(c) - 40) <= 8 && std::abs(qBlue(c) - 112) <= 8) ++blue;
                if (qGray(c) > 200) ++white;
            }
        gui::Message quit;
        quit.kind = gui::Message_Kind::Menu;
        quit.value1 = gsymmodes::Command_Quit;
        gui::Post_Message(quit);
    });
    EXPECT_EQ(gsymmodes::Symmodes_Main({}), 0);
    fs::current_path(old_dir);

    EXPECT_EQ(title, "Symmodes Gui Interface");
    EXPECT_EQ(k_rows, 1);
    EXPECT_EQ(k_label, "K-Vector");
    // The resource's state: three rows, greyed.
    EXPECT_EQ(atom_rows, 3);
    EXPECT_FALSE(atoms_enabled);
    // The whole banner shown: the band over most of it, text on it.
    ASSERT_EQ(probed, 552L * 98L);
    EXPECT_GT(blue, probed * 3 / 4) << blue << " of " << probed;
    EXPECT_GT(white, 200) << white;
}

// The editor is a window beside the main window: with it open, the main
// window's commands act; the main window's close ends gsymmodes and takes
// the editor with it.
TEST(GsymmodesQt, MainWindowAnswersWhileTheEditorIsOpen) {
    const kestrel::testing::Scratch_Dir scratch("gsymmodes_qt_editor");
    const fs::path old_dir = fs::current_path();
    fs::current_path(scratch.path());
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    auto editors = [] {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == "Symmodes Text Editor") ++n;
        return n;
    };
    auto action = [](const char* name) -> QAction* {
        QMainWindow* m = gui::test::shown_main_window();
        return m ? m->findChild<QAction*>(name) : nullptr;
    };
    int shown = 0, after_second = 0;
    gui::test::when([&] { return action("command_40010") != nullptr; }, [&] {
        action("command_40010")->trigger();  // the .kr file in the editor
        gui::test::when([&] { return editors() == 1; }, [&] {
            shown = editors();
            // The same command again while it is open: acted on, the same editor.
            action("command_40010")->trigger();
            QTimer::singleShot(200, [&] {
                after_second = editors();
                gui::test::shown_main_window()->close();
            });
        });
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the main window's close while the editor was open did not end gsymmodes";
        std::_Exit(1);
    });
    guard.start(20000);
    EXPECT_EQ(gsymmodes::Symmodes_Main({}), 0);
    guard.stop();
    fs::current_path(old_dir);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(after_second, 1);
    QApplication::processEvents();
    EXPECT_EQ(editors(), 0);
}
