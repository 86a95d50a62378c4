// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed message routines on real Qt widgets (offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

using namespace kestrel;
using namespace kestrel::formats;

namespace {

// Presses the No button of the modal box once it shows (polling up to 500
// times; then the test fails and the process ends rather than wait for ever).
void press_no_when_shown(QString* title, int tries = 500) {
    QTimer::singleShot(10, [title, tries] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *title = box->windowTitle();
            box->button(QMessageBox::No)->click();
        } else if (tries > 0) {
            press_no_when_shown(title, tries - 1);
        } else {
            ADD_FAILURE() << "no message box showed";
            std::_Exit(1);
        }
    });
}

}  // namespace

TEST(QtMessages, YesNoBoxAnsweredNoGivesTwo) {
    ASSERT_EQ(gui::Backend_Name(), "qt");
    QString title;
    press_no_when_shown(&title);
    Yes_No_Question_Box("Replace the structure?", "Kestrel question");
    EXPECT_EQ(gui::Last_Box_Button(), 2);
    EXPECT_EQ(title.toStdString(), "Kestrel question");
}

TEST(QtMessages, InfoWindowLinesReadBackFromTheEditor) {
    Write_Info_Line("Cell: 5.431 5.431 5.431");
    Write_Info_Line("  Space group: F d -3 m   ");
    QWidget* window = gui::Qt_Window_Widget(Windowed_Messages().Info_Window_Handle);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "Info Window");
    auto* editor = window->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText().toStdString(), "Cell: 5.431 5.431 5.431\n  Space group: F d -3 m\n");
    Close_Info_Window();
    EXPECT_EQ(gui::Qt_Window_Widget(1), nullptr);
    gui::Gui_End();
}

TEST(QtMessages, StoppingErrorWithWindowsOpenExitsWithOneAndTheLinesOnDisk) {
    namespace fs = std::filesystem;
    // The child starts afresh (its own application, not a fork of this one)
    // and finds the file's name in its environment.
    if (!std::getenv("KESTREL_QT_STOP_FILE"))
        ::setenv("KESTREL_QT_STOP_FILE",
                 (fs::temp_directory_path() / ("kestrel-qt-stop-" + std::to_string(::getpid()))).c_str(), 1);
    const fs::path out = std::getenv("KESTREL_QT_STOP_FILE");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            core::unit_open(41, out.string(), core::Open_Status::Replace, core::Open_Action::Write);
            gui::WindowOpen("Main");
            Write_Info_Line("open");
            QTimer::singleShot(10, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::Ok)->click();
            });
            Error_Message("Fatal", 41, std::nullopt, true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), " ****\n **** ERROR: Fatal\n ****\n  \n\n **** The Program Will Stop Here.\n");
    fs::remove(out);
}
