// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's main window on real widgets (QT_QPA_PLATFORM=offscreen), the
// program run in this process on a job: the window and its main dialog
// saved under the build tree's artifacts; the five status-bar parts with
// the job's code and counts shown whole; the main dialog's layout (every
// field inside it, none overlapping, no text cut); its buttons enabled by
// the job. Exit then ends the program's loop.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dialog_geometry.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "qt_test_support.hpp"
#include "shell/ctlcraft_main.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;

using gui::test::when;
QMainWindow* main_window() { return gui::test::shown_main_window(); }

void exit_program() {
    gui::Message m;
    m.kind = gui::Message_Kind::Menu;
    m.value1 = 40012;
    gui::Post_Message(m);
}

}  // namespace

TEST(QtMainWindow, ImageStatusBarAndLayoutOfTheMainDialog) {
    kestrel::testing::Scratch_Dir scratch("ctlcraft_main_qt");
    const fs::path job = scratch.path() / "work" / "kcl.pcr";
    fs::create_directories(job.parent_path());
    fs::copy_file(fs::path(CTLCRAFT_DATA) / "kcl.pcr", job);
    // The settings file goes to the scratch home, not the user's.
    const char* home = std::getenv("HOME");
    const std::string old_home = home ? home : "";
    ::setenv("HOME", (scratch.path() / "home").c_str(), 1);
    const fs::path settings = scratch.path() / "home" / ".kss" / "ctlcraft.set";

    bool checked = false;
    // The application exists before the program starts, so that the
    // check's timer is served by the program's own message loop.
    gui::Gui_Start();
    when([] { return main_window() != nullptr && gui::Qt_Dialog_Widget(181) != nullptr; },
         [&] {
             QApplication::processEvents();
             QMainWindow* win = main_window();
             QDialog* dlg = gui::Qt_Dialog_Widget(181);
             EXPECT_TRUE(win->grab().save(QString::fromStdString(gui::test::artifact("ctlcraft_main_window.png"))));
             EXPECT_TRUE(dlg->grab().save(QString::fromStdString(gui::test::artifact("ctlcraft_main_dialog.png"))));
             EXPECT_EQ(win->windowTitle().toStdString(), "Ctlcraft - the Kestrel control-file editor");

             // The status bar: the job's code, then its counts (kcl.pcr has
             // one pattern and one phase), then the date and the time.
             std::vector<QLabel*> parts;
             for (int i = 1; i <= 5; ++i) {
                 auto* l = win->statusBar()->findChild<QLabel*>(QStringLiteral("status_%1").arg(i));
                 ASSERT_NE(l, nullptr) << "part " << i;
                 parts.push_back(l);
             }
             EXPECT_EQ(parts[0]->text().toStdString(), (job.parent_path() / "kcl").string());
             EXPECT_EQ(parts[1]->text().toStdString(), "Profiles:  1");
             EXPECT_EQ(parts[2]->text().toStdString(), "Phases:  1");
             EXPECT_EQ(parts[3]->text().size(), 10) << parts[3]->text().toStdString();
             EXPECT_EQ(parts[4]->text().size(), 8) << parts[4]->text().toStdString();
             for (QLabel* l : parts) {
                 EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
                     << l->objectName().toStdString() << " \"" << l->text().toStdString() << "\" cut";
             }

             // The main dialog: its buttons, their descriptions and the credit.
             EXPECT_GE(ctlcraft::test::Check_Dialog_Geometry(dlg, "main dialog 181"), 15);
             for (int id : {1002, 1004, 1005, 1030, 9}) {
                 auto* b = dlg->findChild<QAbstractButton*>(QStringLiteral("field_%1").arg(id));
                 ASSERT_NE(b, nullptr) << id;
                 EXPECT_TRUE(b->isEnabled()) << id;
             }
             checked = true;
             exit_program();
         });
    const std::vector<std::string> args{job.string()};
    EXPECT_EQ(ctlcraft::Ctlcraft_Main(args), 0);
    EXPECT_TRUE(checked);
    // Leaving wrote the settings file, its directory made.
    EXPECT_TRUE(fs::exists(settings)) << settings;
    if (home)
        ::setenv("HOME", old_home.c_str(), 1);
    else
        ::unsetenv("HOME");
}
