// SPDX-License-Identifier: GPL-3.0-or-later
// kestool on the Qt backend's real widgets (QT_QPA_PLATFORM=offscreen): a
// click on a tool-bar button launches its program (recorded through the
// command hook, never run), the status bar shows the current file, and the
// window and the dimension dialog are saved as pictures under the build
// tree's artifacts directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kestool.hpp"
#include "scratch_dir.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "qt_test_support.hpp"

namespace fs = std::filesystem;
using namespace kestrel;

namespace {

void make_program(const fs::path& p) {
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before its mode changes.
    std::ofstream(p) << "#!/bin/sh\nexit 0\n";
    fs::permissions(p, fs::perms::owner_all);
}

// Finds a visible widget by object name, among the windows themselves and then inside each one. A
// hidden widget counts as absent, so a null result also serves as the sign that a dialog has gone.
QWidget* find_widget(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible()) return top;
        if (auto* w = top->findChild<QWidget*>(name); w && w->isVisible()) return w;
    }
    return nullptr;
}

QMainWindow* main_window() { return gui::test::shown_main_window(); }
using gui::test::when;

void save_screenshot(QWidget* w, const char* name) {
    const fs::path dir = KESTOOL_ARTIFACTS;
    fs::create_directories(dir);
    const fs::path file = dir / name;
    // EXPECT rather than ASSERT: a failed save is recorded, but the calling step goes on and can
    // still end the program.
    EXPECT_TRUE(w->grab().save(QString::fromStdString(file.string()), "PNG")) << file;
    EXPECT_GT(fs::file_size(file), 0u);
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// Ends the program's loop as its Exit command does (after a failed step too).
void exit_program() {
    gui::Message m;
    m.kind = gui::Message_Kind::Menu;
    // The same number as in "command_40009", the action that the first test triggers on its normal
    // path.
    m.value1 = 40009;
    gui::Post_Message(m);
}

// Needs the main window to be shown already, since the result of main_window() is used unchecked.
// On false the caller must end the program itself, or kestool_Main would keep running.
bool click_tool(const char* name) {
    QMainWindow* m = main_window();
    auto* bar = m->findChild<QToolBar*>();
    QAction* a = bar ? bar->findChild<QAction*>(name) : nullptr;
    EXPECT_NE(a, nullptr) << name;
    if (!a) return false;
    // The click goes to the button the tool bar made for the action, so the path from mouse to
    // command is tested, which a.trigger() would bypass.
    click(bar->widgetForAction(a));
    return true;
}

}  // namespace

TEST(KestoolQt, ToolButtonLaunchesAndWindowAndDialogArePictured) {
    const kestool::test::Scratch_Dir scratch("kestool_qt");
    const fs::path root = scratch.path();
    // The blank in "suite dir" makes the launch check also prove that a path with a blank arrives
    // as one argument.
    const fs::path bin = root / "bin", suite = root / "suite dir", work = root / "work", home = root / "home";
    for (const auto& d : {bin, suite, work, home}) fs::create_directories(d);
    make_program(bin / "x-terminal-emulator");
    make_program(suite / "propseek");
    std::ofstream(work / "run1.sat") << "";
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("HOME", home.string().c_str(), 1);
    ::setenv("KESTREL", suite.string().c_str(), 1);
    const fs::path old_dir = fs::current_path();
    // The program is given the bare name "run1.sat", which resolves only from this directory.
    fs::current_path(work);

    std::vector<std::vector<std::string>> launched;
    gui::Set_Command_Hook([&](const std::vector<std::string>& argv, int) {
        launched.push_back(argv);
        return 0;
    });
    std::string status_code;
    bool dialog_seen = false;
    // The layer starts the Qt backend (and its application) before the
    // program's first call, so that the steps below can wait in its loop.
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    // Queued before kestool_Main, which does not return until the loop ends. The captures by
    // reference stay valid because the test's locals outlive that call.
    when([] { return main_window() != nullptr; }, [&] {
        QMainWindow* m = main_window();
        if (auto* label = m->findChild<QLabel*>("status_4")) status_code = label->text().toStdString();
        // Handles pending layout and paint events so that the picture shows the finished window.
        QApplication::processEvents();
        save_screenshot(m, "kestool_window.png");
        QAction* dims = m->findChild<QAction*>("command_40071");
        EXPECT_NE(dims, nullptr);
        // The click comes first in the condition, so the launch is tried even when the menu action
        // is missing.
        if (!click_tool("command_40118") || !dims) return exit_program();
        // The dimension dialog from the menu: pictured, then cancelled.
        dims->trigger();
        when([] { return find_widget("dialog_101") != nullptr; }, [&] {
            QWidget* d = find_widget("dialog_101");
            dialog_seen = true;
            QApplication::processEvents();
            save_screenshot(d, "kestool_dimensions_dialog.png");
            auto* cancel = d->findChild<QPushButton*>("field_2");
            EXPECT_NE(cancel, nullptr);
            if (!cancel) return exit_program();
            click(cancel);
            QAction* exit = main_window()->findChild<QAction*>("command_40009");
            EXPECT_NE(exit, nullptr);
            if (!exit) return exit_program();
            exit->trigger();
        });
    });
    EXPECT_EQ(kestool::kestool_Main({"run1.sat"}), 0);

    // The hook holds a reference to the local launched, so it is removed before that vector goes
    // out of scope.
    gui::Set_Command_Hook({});
    fs::current_path(old_dir);
    ::setenv("PATH", old_path.c_str(), 1);
    // The label's text was read before any click; for "run1.sat" it holds the name without its
    // extension.
    EXPECT_EQ(status_code, "run1");
    EXPECT_TRUE(dialog_seen);
    // The console program in its terminal, on the code's ".sat" file.
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{
                            {"x-terminal-emulator", "-e", (suite / "propseek").string(), "run1.sat"}}));
    // Cancelled: no dimension file.
    EXPECT_FALSE(fs::exists(suite / "kestrel.dim"));
    EXPECT_TRUE(fs::exists(home / ".kss" / "kestool.set"));
}

namespace {

// A widget's extent in the coordinates of the dialog that holds it.
QRect in_dialog(QWidget* w, QWidget* dlg) { return QRect(w->mapTo(dlg, QPoint(0, 0)), w->size()); }

}  // namespace

TEST(KestoolQt, BrowseButtonsSitBesideTheirFields) {
    // Each Browse button with the field it fills.
    struct Browse {
        int dialog, button, field;
    };
    const Browse browse[] = {{108, 1040, 1014}, {108, 1041, 1015}, {108, 1042, 1001}, {108, 1043, 1003},
                             {108, 1054, 1053}, {108, 1034, 1005}, {108, 1035, 1020}, {108, 1036, 1024},
                             {103, 1047, 1046}};
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    kestool::Register_Resources();
    for (const int dialog : {108, 103}) {
        gui::WDialogLoad(dialog);
        gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0,
                         gui::Dialog_Mode::Semi_Modeless);
        QDialog* dlg = gui::Qt_Dialog_Widget(dialog);
        ASSERT_NE(dlg, nullptr);
        // Positions are read below, so the layout must have settled first.
        QApplication::processEvents();
        if (dialog == 108) save_screenshot(dlg, "kestool_settings_dialog.png");
        // A missing field records a failure and gives an empty rectangle, so the remaining checks
        // still run.
        const auto at = [&](int id) {
            auto* w = dlg->findChild<QWidget*>(QString::fromStdString("field_" + std::to_string(id)));
            EXPECT_NE(w, nullptr) << id;
            return w ? in_dialog(w, dlg) : QRect();
        };
        for (const Browse& b : browse) {
            if (b.dialog != dialog) continue;
            const QRect button = at(b.button), field = at(b.field);
            // Level with its field and to its right.
            EXPECT_TRUE(button.center().y() >= field.top() && button.center().y() <= field.bottom())
                << "Browse " << b.button << " at y " << button.center().y() << ", field " << b.field << " from "
                << field.top() << " to " << field.bottom();
            // QRect::right() is left + width - 1: a field at 10 that is 100 wide ends at 109, so a
            // button starting at 109 or later passes.
            EXPECT_GE(button.left(), field.right()) << "Browse " << b.button;
        }
        // OK stays at the bottom, below the last field.
        EXPECT_GT(at(1).top(), at(dialog == 108 ? 1030 : 1046).bottom());
        // Each dialog is unloaded before the next one is loaded.
        gui::WDialogUnload();
    }
    gui::Gui_End();
}

TEST(KestoolQt, ReturnInRunAScriptStartsTheLine) {
    const kestool::test::Scratch_Dir scratch("kestool_qt_script");
    const fs::path root = scratch.path();
    const fs::path bin = root / "bin", work = root / "work", home = root / "home";
    for (const auto& d : {bin, work, home}) fs::create_directories(d);
    make_program(bin / "x-terminal-emulator");
    make_program(work / "go.sh");
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("HOME", home.string().c_str(), 1);
    ::unsetenv("KESTREL");
    const fs::path old_dir = fs::current_path();
    fs::current_path(work);
    std::vector<std::vector<std::string>> launched;
    gui::Set_Command_Hook([&](const std::vector<std::string>& argv, int) {
        launched.push_back(argv);
        return 0;
    });
    // Typed as one line, but expected below as three separate arguments: the script, "-v" and
    // "in.dat".
    const std::string line = (work / "go.sh").string() + " -v in.dat";
    gui::Gui_Start();
    when([] { return main_window() != nullptr; }, [&] {
        QAction* script = main_window()->findChild<QAction*>("command_40070");
        EXPECT_NE(script, nullptr);
        if (!script) return exit_program();
        script->trigger();
        when([] { return find_widget("dialog_103") != nullptr; }, [&] {
            auto* field = find_widget("dialog_103")->findChild<QWidget*>("field_1046");
            EXPECT_NE(field, nullptr);
            if (!field) return exit_program();
            field->setFocus();
            QTest::keyClicks(field, QString::fromStdString(line));
            // Return presses OK: the dialog goes and the line is started.
            QTest::keyClick(field, Qt::Key_Return);
            // The program ends only once the dialog is no longer visible, so Return has been
            // handled by then.
            when([] { return find_widget("dialog_103") == nullptr; }, [] { exit_program(); });
        });
    });
    EXPECT_EQ(kestool::kestool_Main({}), 0);
    gui::Set_Command_Hook({});
    fs::current_path(old_dir);
    ::setenv("PATH", old_path.c_str(), 1);
    // Comparing the whole vector also proves that Return started the line exactly once.
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{
                            {"x-terminal-emulator", "-e", (work / "go.sh").string(), "-v", "in.dat"}}));
}
