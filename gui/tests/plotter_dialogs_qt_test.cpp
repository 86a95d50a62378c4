// SPDX-License-Identifier: GPL-3.0-or-later
// The plotter's file loading and x-space dialogs on real widgets
// (QT_QPA_PLATFORM=offscreen): several files chosen in the QFileDialog, the
// wavelength grid as a QTableWidget typed into, drop lists as QComboBoxes.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/sys.hpp"
#include "qt_test_support.hpp"
#include "gui_test_support.hpp"

using namespace kestrel::gui;
using namespace std::string_literals;

namespace {

// While the dialog d is up, hands it to act again every 50 ms: on a busy
// machine its file model (filled by a thread of its own) may not yet hold
// the file chosen, and the dialog then ignores the accept. After 200 tries
// the test fails and the process ends.
void act_until_closed(QPointer<QFileDialog> d, std::function<void(QFileDialog*)> act, int tries = 200) {
    QTimer::singleShot(50, [d, act, tries] {
        if (!d || !d->isVisible()) return;
        if (tries <= 0) {
            ADD_FAILURE() << "the file dialog stayed up";
            std::_Exit(1);
        }
        act(d);
        act_until_closed(d, act, tries - 1);
    });
}

// Types the names into the dialog's file-name line, as the user does.
// (selectFile leaves the line as it is while the line has the focus, which
// on a busy machine it may already have: the dialog then takes its folder.)
void type_file_names(QFileDialog* d, const QString& names) {
    if (auto* e = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        e->setText(names);
    else
        d->selectFile(names);
}

// Once a QFileDialog is up, hands it to act (which must close it); after
// 500 tries of 10 ms the test fails and the process ends.
void when_file_dialog_shows(std::function<void(QFileDialog*)> act, int tries = 500) {
    QTimer::singleShot(10, [act, tries] {
        if (auto* w = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            act(w);
            act_until_closed(w, act);
        } else if (tries > 0) {
            when_file_dialog_shows(act, tries - 1);
        } else {
            ADD_FAILURE() << "no file dialog showed";
            std::_Exit(1);
        }
    });
}

using kestrel::gui::test::child;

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

}  // namespace

TEST(QtPlotterDialogs, OpenSelectorReturnsTheDirectoryAndTheChosenNames) {
    namespace fs = std::filesystem;
    const test::Scratch_Dir scratch("qt_multi_select");
    const fs::path dir = fs::canonical(scratch.path());
    for (const char* name : {"a.dat", "b.xy", "c.txt"}) std::ofstream(dir / name) << "1\n";
    Gui_Start();
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    when_file_dialog_shows([&](QFileDialog* d) {
        filters = d->nameFilters();
        mode = d->fileMode();
        d->setDirectory(QString::fromStdString(dir.string()));
        type_file_names(d, QStringLiteral("\"b.xy\" \"a.dat\""));
        static_cast<QDialog*>(d)->accept();
    });
    const std::string got =
        WSelectFile("Input Data File |*.dat;*.xy|", Select_Multiple, "Select data files to open", dir.string());
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    // The kit's "desc|pats|" as Qt's "desc (pats)".
    EXPECT_EQ(filters, QStringList{QStringLiteral("Input Data File (*.dat *.xy)")});
    EXPECT_EQ(Last_Selector_Ok(), 1);
    // Both names, each ended by NUL, after the directory (Qt may order them its own way).
    ASSERT_TRUE(got == dir.string() + "\0b.xy\0a.dat\0"s || got == dir.string() + "\0a.dat\0b.xy\0"s)
        << got;

    // One file chosen: its path.
    when_file_dialog_shows([&](QFileDialog* d) {
        d->setDirectory(QString::fromStdString(dir.string()));
        type_file_names(d, QStringLiteral("b.xy"));
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(WSelectFile("Input Data File |*.dat;*.xy|", Select_Multiple, "Select data files to open", dir.string()),
              (dir / "b.xy").string());
    when_file_dialog_shows([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(WSelectFile("", Select_Multiple, "Cancel me"), "");
    EXPECT_EQ(Last_Selector_Ok(), 0);
    Gui_End();
}

TEST(QtPlotterDialogs, WavelengthGridShowsTheModelAndTakesTheUsersCells) {
    test::register_wavelength_dialog();
    WDialogLoad(129);
    WGridRows(1305, 3);
    const char* files[] = {"/data/al2o3.dat", "/data/si.xy", "/data/lab6.dat"};
    for (int i = 1; i <= 3; ++i) {
        WGridPutCellString(1305, 1, i, files[i - 1]);
        WGridPutCellReal(1305, 2, i, i == 1 ? 1.5406 : 0.0);
        WGridPutCellReal(1305, 3, i, i == 1 ? 1.5444 : 0.0);
    }
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QDialog* dlg = Qt_Dialog_Widget(129);
    ASSERT_NE(dlg, nullptr);
    auto* t = child<QTableWidget>(dlg, "field_1305");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rowCount(), 3);
    ASSERT_EQ(t->columnCount(), 3);
    EXPECT_EQ(t->horizontalHeaderItem(0)->text().toStdString(), "Filename");
    EXPECT_EQ(t->horizontalHeaderItem(1)->text().toStdString(), "Lambda 1");
    EXPECT_EQ(t->horizontalHeaderItem(2)->text().toStdString(), "Lambda 2");
    EXPECT_EQ(t->item(1, 0)->text().toStdString(), "/data/si.xy");
    // (F10.4) of 1.5406 and of 0, without the leading blanks.
    EXPECT_EQ(t->item(0, 1)->text().toStdString(), "1.5406");
    EXPECT_EQ(t->item(2, 2)->text().toStdString(), "0.0000");
    // Only the Lambda 1 column takes entries.
    EXPECT_FALSE(t->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(t->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(t->item(0, 2)->flags() & Qt::ItemIsEditable);

    type_into_cell(t, 1, 1, "1.54");
    EXPECT_DOUBLE_EQ(WGridGetCellReal(1305, 2, 2), 1.54);
    // A real cell's editor takes any text, as the kit's grid does: the
    // model keeps it with the value 0, and the reader tells it is no number.
    type_into_cell(t, 2, 1, "x");
    double v = -1;
    EXPECT_FALSE(WGridGetCellReal(1305, 2, 3, v));
    EXPECT_EQ(v, 0.0);
    t->item(0, 1)->setText(QStringLiteral("1.5.4"));
    EXPECT_FALSE(WGridGetCellReal(1305, 2, 1, v));
    EXPECT_DOUBLE_EQ(WGridGetCellReal(1305, 2, 1), 0.0);
    EXPECT_EQ(t->item(0, 1)->text().toStdString(), "1.5.4");
    EXPECT_FALSE(Peek_Message());  // a cell entry queues nothing
    {
        const std::filesystem::path shots = KESTREL_GUI_ARTIFACTS;
        std::filesystem::create_directories(shots);
        const std::filesystem::path file = shots / "kestrel_dialog_grid_129.png";
        EXPECT_TRUE(dlg->grab().save(QString::fromStdString(file.string()), "PNG")) << file;
    }

    // "Set all": the button's message, then the program's column put shows in every row.
    auto* set_all = child<QPushButton>(dlg, "field_1328");
    ASSERT_NE(set_all, nullptr);
    QTest::mouseClick(set_all, Qt::LeftButton);
    const auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Push_Button);
    EXPECT_EQ(m->value1, 1328);
    WGridPutColumnReal(1305, 2, 0.7093);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(t->item(r, 1)->text().toStdString(), "0.7093") << r;
    EXPECT_EQ(t->item(0, 2)->text().toStdString(), "1.5444");
    // Fewer rows in the model, fewer in the table.
    WGridRows(1305, 2);
    EXPECT_EQ(t->rowCount(), 2);
    WGridRows(1305, 2000);
    EXPECT_EQ(t->rowCount(), 2000);
    EXPECT_EQ(t->item(1999, 1)->text().toStdString(), "0.0000");
    WDialogUnload();
    Gui_End();
}

TEST(QtPlotterDialogs, GridCheckBoxAndIntegerCells) {
    test::register_wavelength_dialog();
    WDialogLoad(140);
    WGridRows(1410, 2);
    WGridPutCellCheckBox(1410, 2, 1, true);
    WGridPutCellInteger(1410, 1, 2, 5);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    auto* t = child<QTableWidget>(Qt_Dialog_Widget(140), "field_1410");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->item(0, 1)->checkState(), Qt::Checked);
    EXPECT_EQ(t->item(1, 1)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(t->item(1, 1)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(t->item(1, 0)->text().toStdString(), "5");
    t->item(1, 1)->setCheckState(Qt::Checked);  // the user's tick
    EXPECT_TRUE(WGridGetCellCheckBox(1410, 2, 2));
    EXPECT_FALSE(Peek_Message());  // a grid that reports no changes
    type_into_cell(t, 0, 0, "42");
    EXPECT_EQ(WGridGetCellInteger(1410, 1, 1), 42);
    WDialogUnload();
    Gui_End();
}

TEST(QtPlotterDialogs, DropListShowsItsItemsAndTheUsersChoiceIsAFieldChange) {
    test::register_list_dialog();
    WDialogLoad(141);
    WDialogPutMenu(1401, {"FreeFormat", "XYSIGMA", "GSAS"}, 2);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QDialog* dlg = Qt_Dialog_Widget(141);
    ASSERT_NE(dlg, nullptr);
    auto* xspace = child<QComboBox>(dlg, "field_1400");
    auto* format = child<QComboBox>(dlg, "field_1401");
    ASSERT_TRUE(xspace && format);
    ASSERT_EQ(xspace->count(), 3);
    EXPECT_EQ(xspace->itemText(2).toStdString(), "d-space");
    EXPECT_EQ(xspace->currentIndex(), 0);
    EXPECT_EQ(format->currentText().toStdString(), "XYSIGMA");
    // The program's choice queues nothing.
    WDialogPutOption(1400, 2);
    EXPECT_EQ(xspace->currentText().toStdString(), "TOF");
    EXPECT_FALSE(Peek_Message());

    // The user's: the model first, then the message with the list as field and focus.
    xspace->setFocus();
    QTest::keyClick(xspace, Qt::Key_Down);
    EXPECT_EQ(WDialogGetOption(1400), 3);
    const auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Field_Changed);
    EXPECT_EQ(m->window, 141);
    EXPECT_EQ(m->value1, 1400);
    EXPECT_EQ(m->value2, 1400);
    EXPECT_FALSE(Peek_Message());
    // A new list replaces the items.
    WDialogPutMenu(1400, {"q-space"}, 1);
    EXPECT_EQ(xspace->count(), 1);
    EXPECT_EQ(xspace->currentText().toStdString(), "q-space");
    WDialogPutOption(1400, 0);
    EXPECT_EQ(xspace->currentIndex(), -1);
    WDialogUnload();
    Gui_End();
}

// A grid whose resource asks for its changes: the user's tick enters the
// model, then a Field_Changed of the grid is queued.
TEST(QtPlotterDialogs, GridReportingChangesQueuesAFieldChangeAfterTheModel) {
    Register_Dialog({175, "Generic Graphics Plots",
                     {{1634, Field_Kind::Grid, "", 0, 0,
                       {{"Y", Cell_Kind::Check_Box, 8, false}, {"Name", Cell_Kind::Text, 40, true}}, {}, {}, true},
                      {1, Field_Kind::Push_Button, "OK"}}});
    WDialogLoad(175);
    WGridRows(1634, 2);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    auto* t = child<QTableWidget>(Qt_Dialog_Widget(175), "field_1634");
    ASSERT_NE(t, nullptr);
    t->item(1, 0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(WGridGetCellCheckBox(1634, 1, 2));
    const auto m = Peek_Message();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->kind, Message_Kind::Field_Changed);
    EXPECT_EQ(m->window, 175);
    EXPECT_EQ(m->value1, 1634);
    // The program's own puts report nothing.
    WGridPutCellCheckBox(1634, 1, 1, true);
    EXPECT_FALSE(Peek_Message());
    WDialogUnload();
    Gui_End();
}
