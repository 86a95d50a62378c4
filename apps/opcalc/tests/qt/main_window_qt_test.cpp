// SPDX-License-Identifier: GPL-3.0-or-later
// opcalc on the Qt backend's real widgets (QT_QPA_PLATFORM=offscreen): the
// window after "Go!" on P n m a, saved as a picture under the build tree's
// artifacts, with a probe of the operator grid's pixels: its eight filled
// rows carry dark text on a light ground.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QTableWidget>
#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "qt_test_support.hpp"
#include "window.hpp"

using namespace kestrel;

namespace {

QTableWidget* shown_grid() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = top->findChild<QTableWidget*>("field_1034"); w && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

TEST(OpcalcQt, WindowWithAGroupShowsItsOperators) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    std::string title, first_operator;
    int rows = 0;
    long probed = 0, dark = 0, light = 0;
    gui::test::when([] { return gui::test::shown_main_window() != nullptr && shown_grid() != nullptr; }, [&] {
        gui::WDialogSelect(opcalc::Main_Dialog);
        gui::WDialogPutString(opcalc::Field_Symbol, "P n m a");
        gui::Message go;
        go.kind = gui::Message_Kind::Push_Button;
        go.window = opcalc::Main_Dialog;
        go.value1 = opcalc::Button_Go;
        gui::Post_Message(go);
        gui::test::when([] { return shown_grid()->rowCount() == 8; }, [&] {
            QMainWindow* m = gui::test::shown_main_window();
            QApplication::processEvents();
            title = m->windowTitle().toStdString();
            QTableWidget* grid = shown_grid();
            rows = grid->rowCount();
            if (grid->item(0, 0)) first_operator = grid->item(0, 0)->text().toStdString();
            const QImage window = m->grab().toImage();
            EXPECT_TRUE(window.save(QString::fromStdString(gui::test::artifact("opcalc_main_window.png")), "PNG"));
            // The first column's filled cells in the window's picture.
            const QRect first = grid->visualItemRect(grid->item(0, 0));
            const QRect last = grid->visualItemRect(grid->item(std::min(rows, 4) - 1, 0));
            const QRect cells(grid->viewport()->mapTo(m, first.topLeft()), grid->viewport()->mapTo(m, last.bottomRight()));
            const QRect area = cells & window.rect();
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    ++probed;
                    const int g = qGray(gui::test::at(window, x, y));
                    if (g < 110) ++dark;
                    if (g > 200) ++light;
                }
            gui::Message close;
            close.kind = gui::Message_Kind::Close_Request;
            gui::Post_Message(close);
        });
    });
    EXPECT_EQ(opcalc::Opcalc_Main(), 0);
    EXPECT_EQ(title, "Symmetry Calculator");
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(first_operator, "x,y,z");
    ASSERT_GT(probed, 1000);
    // Text strokes in the cells, on a ground that is mostly light.
    EXPECT_GT(dark, 50) << dark << " of " << probed;
    EXPECT_GT(light, probed / 2) << light << " of " << probed;
}
