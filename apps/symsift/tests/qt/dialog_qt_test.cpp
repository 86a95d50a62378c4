// SPDX-License-Identifier: GPL-3.0-or-later
// symsift on the Qt backend's real widgets (QT_QPA_PLATFORM=offscreen): the
// dialog filled from an input file, a Run into the information window, the
// dialog then saved as a picture under the build tree's artifacts, and a
// probe of its pixels: the cell field shows its text drawn dark on the
// field's background.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "qt_test_support.hpp"
#include "symsift_program.hpp"

namespace fs = std::filesystem;
using namespace kestrel;

namespace {

// allWidgets also lists hidden widgets, so the visibility check is what tells an open dialog from
// one that merely exists; null means not shown yet.
QWidget* shown_dialog() {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == "dialog_102" && w->isVisible()) return w;
    return nullptr;
}

bool info_window_shown() {
    for (QWidget* w : QApplication::allWidgets())
        if (w->windowTitle() == "Info Window" && w->isVisible()) return true;
    return false;
}

// Posts the push as a message for the main dialog instead of clicking the widget, so the program
// handles it in its own message loop.
void press(int button) {
    gui::Message m;
    m.kind = gui::Message_Kind::Push_Button;
    m.window = symsift::Main_Dialog;
    m.value1 = button;
    gui::Post_Message(m);
}

}  // namespace

TEST(SymsiftQt, DialogAfterARunDrawsTheCell) {
    const kestrel::testing::Scratch_Dir scratch("symsift_qt");
    fs::copy_file(std::string(SYMSIFT_DATA) + "/mono.hkl", scratch.file("mono.hkl"));
    std::ofstream(scratch.file("abc.gni")) << "TITL Monoclinic test\nFILE mono.hkl\nCELL 5 6 7 90 100 90\nSYST M\n";
    const fs::path old_dir = fs::current_path();
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");

    std::string cell_shown;
    long probed = 0, dark = 0;
    // Set up before Symsift_Main is entered, since that call returns only once the dialog has
    // ended. The steps nest: Run is pressed when the dialog shows, and the picture and Exit wait
    // for the information window.
    gui::test::when([] { return shown_dialog() != nullptr; }, [&] {
        press(symsift::Button_Run);
        gui::test::when(info_window_shown, [&] {
            QWidget* d = shown_dialog();
            ASSERT_NE(d, nullptr);
            auto* cell = gui::test::child<QLineEdit>(d, "field_1020");
            if (cell) cell_shown = cell->text().toStdString();
            const QImage img = d->grab().toImage();
            EXPECT_TRUE(img.save(QString::fromStdString(gui::test::artifact("symsift_dialog.png")), "PNG"));
            if (cell) {
                // The grabbed picture starts at the dialog's corner, so the field's origin is
                // mapped to dialog coordinates; the intersection keeps every pixel read inside the
                // image.
                const QRect r = QRect(cell->mapTo(d, QPoint(0, 0)), cell->size()) & img.rect();
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x) {
                        ++probed;
                        // qGray runs from 0 (black) to 255 (white), so below 96 counts text
                        // strokes, not a light background.
                        if (qGray(gui::test::at(img, x, y)) < 96) ++dark;
                    }
            }
            press(symsift::Button_Exit);
        });
    });
    EXPECT_EQ(symsift::Symsift_Main({scratch.file("abc")}), 0);
    fs::current_path(old_dir);

    // Each value is 8 characters wide, lengths with 4 decimals and angles with 3: 5 becomes "
    // 5.0000", 100 becomes " 100.000".
    EXPECT_EQ(cell_shown, "  5.0000  6.0000  7.0000  90.000 100.000  90.000");
    EXPECT_TRUE(fs::exists(scratch.file("abc.spg")));
    // With no cell field found probed stays 0, so this stops the test before the dark count is
    // judged.
    ASSERT_GT(probed, 500);
    EXPECT_GT(dark, 20) << dark << " of " << probed;
}
