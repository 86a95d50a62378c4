// SPDX-License-Identifier: GPL-3.0-or-later
// gmergix on the Qt backend's real widgets (QT_QPA_PLATFORM=offscreen): the
// main window with a control file of two twin domains loaded, saved as a
// picture under the build tree's artifacts, and a probe of its pixels: the
// domain grid's area is drawn (its cells' background and the matrices'
// digits) over the window's background.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QAction>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gmergix.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "qt_test_support.hpp"

namespace fs = std::filesystem;
using namespace kestrel;

namespace {

// The top-level widget that holds the grid.
QWidget* holder_of(QWidget* w) {
    while (w && w->parentWidget()) w = w->parentWidget();
    return w;
}

QTableWidget* domain_grid() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* t = top->findChild<QTableWidget*>("field_1038"); t && t->isVisible()) return t;
    return nullptr;
}

void exit_program() {
    gui::Message m;
    m.kind = gui::Message_Kind::Menu;
    m.value1 = gmergix::Command_Exit;
    gui::Post_Message(m);
}

}  // namespace

TEST(GmergixQt, MainWindowWithALoadedFileDrawsTheDomainGrid) {
    const kestrel::testing::Scratch_Dir scratch("gmergix_qt");
    std::ofstream(scratch.file("ni3.red")) << "TITLE Nickel test\nINPFIL ni3.hkl\nOUTFIL ni3\n"
                                              "CELL 5.431 5.431 5.431 90 90 90\nSPGR F d -3 m\nWAVE 0.8\nHKL_T 3\n"
                                              "TWIN\nTWIN_nam Twin by hand\nTWIN_typ 1\n"
                                              "TWIN_mat 1 0 0 0 1 0 0 0 1\nTWIN_mat 0 1 0 1 0 0 0 0 -1\n"
                                              "TWIN_mac D9\nTWIN_end\n";
    const fs::path old_dir = fs::current_path();
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");

    std::string code_shown, first_row;
    std::vector<std::string> labels, cut_captions;
    int captions = 0;
    int rows = 0;
    long differing = 0, dark = 0, probed = 0;
    gui::test::when([] { return gui::test::shown_main_window() != nullptr && domain_grid() != nullptr; }, [&] {
        QMainWindow* m = gui::test::shown_main_window();
        QTableWidget* grid = domain_grid();
        // A dialog taller than the window scrolls: the grid brought into view.
        for (QWidget* p = grid->parentWidget(); p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget()) {
                area->horizontalScrollBar()->setValue(0);
                area->verticalScrollBar()->setValue(grid->mapTo(area->widget(), QPoint(0, 0)).y() - 40);
            }
        QApplication::processEvents();
        if (auto* label = m->findChild<QLabel*>("status_4")) code_shown = label->text().toStdString();
        // The captions and the date whole: each text's width in its label's
        // font within the room of its part.
        for (const char* part : {"status_1", "status_3", "status_5", "status_6"})
            if (auto* label = m->findChild<QLabel*>(part)) {
                const int need = label->fontMetrics().horizontalAdvance(label->text());
                const int room = label->contentsRect().width() - label->margin() * 2 - label->indent();
                if (need > room) cut_captions.push_back(label->text().toStdString() + " needs " + std::to_string(need) +
                                                        " px, has " + std::to_string(room));
                ++captions;
            }
        rows = grid->rowCount();
        if (QTableWidgetItem* item = grid->item(0, 0)) first_row = item->text().trimmed().toStdString();
        for (int r = 0; r < grid->rowCount(); ++r)
            labels.push_back(grid->verticalHeaderItem(r) ? grid->verticalHeaderItem(r)->text().toStdString() : "?");
        const QImage window = m->grab().toImage();
        EXPECT_TRUE(window.save(QString::fromStdString(gui::test::artifact("gmergix_main_window.png")), "PNG"));
        // The probe on the picture of the window that holds the grid.
        QWidget* holder = holder_of(grid);
        const QImage img = holder == m ? window : holder->grab().toImage();
        const QRgb background = holder->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
        const QRect shown = grid->viewport()->visibleRegion().boundingRect();
        const QRect area = QRect(grid->viewport()->mapTo(holder, shown.topLeft()), shown.size()) & img.rect();
        for (int y = area.top(); y <= area.bottom() && y < img.height(); ++y)
            for (int x = area.left(); x <= area.right() && x < img.width(); ++x) {
                const QRgb c = gui::test::at(img, x, y);
                ++probed;
                if (c != background) ++differing;
                if (qGray(c) < 96) ++dark;
            }
        exit_program();
    });
    EXPECT_EQ(gmergix::gmergix_Main({scratch.file("ni3.red")}), 0);
    fs::current_path(old_dir);

    EXPECT_EQ(code_shown, "ni3");
    EXPECT_EQ(captions, 4);
    EXPECT_TRUE(cut_captions.empty()) << ::testing::PrintToString(cut_captions);
    // max(2 domains, 3) rows; the first holds the unit matrix in 9F10.4.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(first_row.substr(0, 16), "1.0000    0.0000");
    // The row after the last domain labelled blank, not numbered.
    EXPECT_EQ(labels, (std::vector<std::string>{"Domain 1", "Domain 2", " "}));
    // The viewport is painted in its own base colour over most of its area,
    // with the digits of two matrices drawn dark on it.
    ASSERT_GT(probed, 1000);
    EXPECT_GT(differing, probed / 2) << differing << " of " << probed;
    EXPECT_GT(dark, 50) << dark;
}

TEST(GmergixQt, AveragingBoxTickedWithoutAVectorIsClearedAgain) {
    // The file gives a vector; the user types two numbers over it, moves to
    // the averaging box and ticks it: leaving the field counted its numbers,
    // so the tick is taken back (averaging needs three).
    const kestrel::testing::Scratch_Dir scratch("gmergix_qt_kvec");
    std::ofstream(scratch.file("k.red")) << "TITLE k\nINPFIL k.hkl\nOUTFIL k\nCELL 4 4 4 90 90 90\nHKL_T 1\nKVEC 0.5 0 0\n";
    const fs::path old_dir = fs::current_path();
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    bool ticked = false, cleared = false;
    auto find = [](const char* name) -> QWidget* {
        QMainWindow* m = gui::test::shown_main_window();
        return m ? m->findChild<QWidget*>(name) : nullptr;
    };
    gui::test::when([&] { return find("field_1021") != nullptr && find("field_1022") != nullptr; }, [&] {
        QMainWindow* m = gui::test::shown_main_window();
        // Focus moves are the active window's.
        m->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m));
        auto* kvec = qobject_cast<QLineEdit*>(find("field_1021"));
        auto* box = qobject_cast<QCheckBox*>(find("field_1022"));
        if (!kvec || !box) return exit_program();
        kvec->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        QTest::keyClick(kvec, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(kvec, "0.5 0");
        box->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));  // on its indicator
        ticked = box->isChecked();
        gui::test::when([box] { return !box->isChecked(); }, [&] {
            cleared = true;
            exit_program();
        });
    });
    EXPECT_EQ(gmergix::gmergix_Main({scratch.file("k.red")}), 0);
    fs::current_path(old_dir);
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(cleared);
}

// The listing is a window beside the main window: with it open, the main
// window's Exit button is enabled and ends gmergix, closing the listing too.
TEST(GmergixQt, ExitActsWhileAListingIsOpen) {
    const kestrel::testing::Scratch_Dir scratch("gmergix_qt_listing");
    std::ofstream(scratch.file("v.red")) << "TITLE v\nINPFIL v.hkl\nOUTFIL v\nCELL 4 4 4 90 90 90\nHKL_T 1\n";
    const fs::path old_dir = fs::current_path();
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    auto listing = []() -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == "Mergix Text Editor") return top;
        return nullptr;
    };
    bool shown = false, exit_enabled = false;
    auto action = [](const char* name) -> QAction* {
        QMainWindow* m = gui::test::shown_main_window();
        return m ? m->findChild<QAction*>(name) : nullptr;
    };
    gui::test::when([&] { return action("command_40013") != nullptr; }, [&] {
        action("command_40013")->trigger();  // View > Input file *.red
        gui::test::when([&] { return listing() != nullptr; }, [&] {
            shown = true;
            QAction* exit = action("command_40007");
            exit_enabled = exit && exit->isEnabled();
            if (exit_enabled) exit->trigger();
        });
    });
    // A loop that drops the Exit would never end: the test fails instead.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "Exit pressed while the listing was open did not end gmergix";
        std::_Exit(1);
    });
    guard.start(20000);
    EXPECT_EQ(gmergix::gmergix_Main({scratch.file("v.red")}), 0);
    guard.stop();
    fs::current_path(old_dir);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(exit_enabled);
    QApplication::processEvents();
    EXPECT_EQ(listing(), nullptr) << "the listing closed with the main window";
}
