// SPDX-License-Identifier: GPL-3.0-or-later
// The wavelength grid dialog on the Qt backend's real widgets
// (QT_QPA_PLATFORM=offscreen), run by "Change wavelength" as the user runs
// it: the rows shown in the table, a cell typed, "Set all" pressed, OK; the
// picture goes under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "shell/wavelength_dialogs.hpp"

namespace fs = std::filesystem;
using namespace kestrel;

namespace {

void when_shown(int dialog, std::function<void(QDialog*)> act, int tries = 500) {
    QTimer::singleShot(10, [=] {
        QDialog* d = gui::Qt_Dialog_Widget(dialog);
        if (d && d->isVisible()) {
            act(d);
        } else if (tries > 0) {
            when_shown(dialog, act, tries - 1);
        } else {
            ADD_FAILURE() << "dialog " << dialog << " did not show";
            std::_Exit(1);
        }
    });
}

// Types text into a cell as the user does: opens its editor, types, Return.
void type_into_cell(QTableWidget* t, int row, int column, const char* text) {
    QTableWidgetItem* item = t->item(row, column);
    ASSERT_NE(item, nullptr);
    t->setCurrentItem(item);
    t->editItem(item);
    QApplication::processEvents();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "no editor on row " << row << ", column " << column;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

std::string cell(QTableWidget* t, int row, int column) { return t->item(row, column)->text().toStdString(); }

}  // namespace

TEST(GridDialogsQt, ChangeWavelengthOnTheTable) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    tracewell::Store() = tracewell::Profile_Store{};
    tracewell::Store().Profile_Count = 2;
    const float lambda[2][2] = {{1.5406f, 1.5444f}, {0.0f, 0.0f}};
    for (int i = 1; i <= 2; ++i) {
        instrument::Diffraction_Pattern p;
        core::assign_fixed(p.scat_var, "2theta");
        p.wavelengths[0] = lambda[i - 1][0];
        p.wavelengths[1] = lambda[i - 1][1];
        tracewell::Store().Pattern(i) = p;
        tracewell::Prf_Data r;
        tracewell::Clear_Prf_Data(r);
        r.File_Name = i == 1 ? "al2o3.prf" : "si.prf";
        tracewell::Store().Record(i) = r;
    }
    std::string shown_a, shown_b, set_all;
    bool lambda2_editable = true;
    when_shown(tracewell::Wavelength_Grid_Dialog_Id, [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Convert Xspace");
        auto* t = d->findChild<QTableWidget*>("field_1305");
        auto* value = d->findChild<QLineEdit*>("field_1327");
        auto* button = d->findChild<QPushButton*>("field_1328");
        auto* ok = d->findChild<QPushButton*>("field_1");
        if (t && value && button && ok && t->rowCount() == 2) {
            shown_a = cell(t, 0, 0) + " " + cell(t, 0, 1) + " " + cell(t, 0, 2);
            lambda2_editable = (t->item(0, 2)->flags() & Qt::ItemIsEditable) != 0;
            // The second row's lambda1 typed, then "Set all" with 1.7 over
            // both rows: the typed value is overwritten.
            type_into_cell(t, 1, 1, "1.6");
            shown_b = cell(t, 1, 0) + " " + cell(t, 1, 1);
            value->selectAll();
            QTest::keyClicks(value, "1.7");
            QTest::mouseClick(button, Qt::LeftButton);
            // The dialog's loop serves the press before the next timer.
            QTimer::singleShot(50, [&, d, t, ok] {
                set_all = cell(t, 0, 1) + " " + cell(t, 1, 1);
                QApplication::processEvents();
                const fs::path dir = TRACEWELL_ARTIFACTS;
                fs::create_directories(dir);
                EXPECT_TRUE(d->grab().save(QString::fromStdString((dir / "tracewell_wavelength_grid.png").string()),
                                           "PNG"));
                QTest::mouseClick(ok, Qt::LeftButton);
            });
        } else {
            ADD_FAILURE() << "the grid dialog's widgets";
            QTest::mouseClick(d->findChild<QPushButton*>("field_2"), Qt::LeftButton);
        }
    });
    bool err = true;
    tracewell::Change_Wavelength_Dialog(err);
    EXPECT_FALSE(err);
    // F10.4 under the columns.
    EXPECT_EQ(shown_a, "al2o3.prf 1.5406 1.5444");
    EXPECT_FALSE(lambda2_editable);
    EXPECT_EQ(shown_b, "si.prf 1.6");
    EXPECT_EQ(set_all, "1.7000 1.7000");
    for (int i = 1; i <= 2; ++i) EXPECT_FLOAT_EQ(tracewell::Store().Pattern(i).wavelengths[0], 1.7f) << i;
    EXPECT_FLOAT_EQ(tracewell::Store().Pattern(1).wavelengths[1], 1.5444f);
    gui::Gui_End();
}
