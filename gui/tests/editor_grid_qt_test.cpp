// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's grid calls on real widgets (QT_QPA_PLATFORM=offscreen): row
// and column header labels, a cell's colours probed in a grabbed image, an
// option cell's combo box, deleted rows, the user's clicks into cells
// reported with the cell left and the cell entered; the dialog's title and
// size, a spin field's step, a tree item's text and check box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "qt_test_support.hpp"

using namespace kestrel::gui;

namespace {

using kestrel::gui::test::at;
using kestrel::gui::test::child;

constexpr int Atoms = 192, Grid = 1920, Count = 1921, Tree = 1922;

void register_dialog() {
    Dialog_Field grid{Grid, Field_Kind::Grid, "", 0, 0,
                      {{"Value", Cell_Kind::Real, 40, false, "(F8.4)"},
                       {"R", Cell_Kind::Check_Box, 16},
                       {"Kind", Cell_Kind::Option, 40, false, {}, {"Spherical", "Cubic"}}}};
    grid.report_changes = true;
    Register_Dialog({Atoms,
                     "Atoms",
                     {grid, {Count, Field_Kind::Integer, "Count:"}, {Tree, Field_Kind::Tree},
                      {1, Field_Kind::Push_Button, "OK"}}});
}

QTableWidget* load_and_show(int rows) {
    register_dialog();
    WDialogLoad(Atoms);
    WGridRows(Grid, rows);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    return child<QTableWidget>(Qt_Dialog_Widget(Atoms), "field_1920");
}

void click(QTableWidget* t, int row, int column) {
    const QRect r = t->visualRect(t->model()->index(row - 1, column - 1));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
}

// Drains the queue to the last grid message (none: all zeros).
Grid_Cell_Move next_move() {
    while (auto m = Peek_Message())
        if (m->kind == Message_Kind::Field_Changed && m->value1 == Grid) return WInfoGridCell();
    return {};
}

}  // namespace

TEST(QtEditorGrid, HeaderLabelsShowTheModels) {
    QTableWidget* t = load_and_show(3);
    ASSERT_NE(t, nullptr);
    WGridLabelRow(Grid, 2, "Ti1");
    WGridLabelColumn(Grid, 1, "x");
    EXPECT_EQ(t->model()->headerData(1, Qt::Vertical).toString().toStdString(), "Ti1");
    EXPECT_EQ(t->model()->headerData(0, Qt::Vertical).toString().toStdString(), "1");  // unlabelled: its number
    EXPECT_EQ(t->model()->headerData(0, Qt::Horizontal).toString().toStdString(), "x");
    // Deleting row 1 moves the label up with its row.
    WGridDeleteRows(Grid, 1, 1);
    EXPECT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->model()->headerData(0, Qt::Vertical).toString().toStdString(), "Ti1");
    WDialogUnload();
    Gui_End();
}

TEST(QtEditorGrid, ColouredCellIsPaintedInItsColours) {
    QTableWidget* t = load_and_show(2);
    ASSERT_NE(t, nullptr);
    // A refined-and-constrained value: red text; its neighbour a yellow background.
    WGridPutCellReal(Grid, 1, 1, 8.8888);
    WGridColourCell(Grid, 1, 1, {255, 0, 0});
    WGridColourCell(Grid, 1, 2, {0, 0, 0}, Colour{255, 255, 0});
    Qt_Dialog_Widget(Atoms)->resize(500, 300);
    QApplication::processEvents();
    const QImage img = t->viewport()->grab().toImage();
    img.save(QString::fromStdString(kestrel::gui::test::artifact("editor_grid_colours.png")));
    const QRect yellow = t->visualRect(t->model()->index(1, 0));
    EXPECT_EQ(at(img, yellow.left() + 3, yellow.top() + 3), 0xFFFF00u);
    // Some pixel of the red value's digits is mostly red.
    const QRect red = t->visualRect(t->model()->index(0, 0));
    int reddish = 0;
    for (int y = red.top(); y <= red.bottom(); ++y)
        for (int x = red.left(); x <= red.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++reddish;
        }
    EXPECT_GT(reddish, 5);
    WDialogUnload();
    Gui_End();
}

TEST(QtEditorGrid, OptionCellIsAComboBoxOfTheColumnsItems) {
    QTableWidget* t = load_and_show(2);
    ASSERT_NE(t, nullptr);
    auto* box = qobject_cast<QComboBox*>(t->cellWidget(1, 2));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1).toStdString(), "Cubic");
    EXPECT_EQ(box->currentIndex(), -1);  // none chosen
    WGridPutCellOption(Grid, 3, 2, 2);
    EXPECT_EQ(box->currentIndex(), 1);
    WGridPutMenu(Grid, 3, {"ylmp", "klj", "other"});
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentText().toStdString(), "klj");
    // The user's choice: the model first, then the cell as left and entered.
    Clear_Messages();
    box->setCurrentIndex(2);
    emit box->activated(2);
    std::string text;
    EXPECT_EQ(WGridGetCellMenu(Grid, 3, 2, text), 3);
    EXPECT_EQ(text, "other");
    EXPECT_EQ(next_move(), (Grid_Cell_Move{3, 2, 3, 2}));
    WDialogUnload();
    Gui_End();
}

TEST(QtEditorGrid, ClicksIntoCellsReportTheCellLeftAndEntered) {
    QTableWidget* t = load_and_show(3);
    ASSERT_NE(t, nullptr);
    Qt_Dialog_Widget(Atoms)->resize(500, 300);
    QApplication::processEvents();
    Clear_Messages();
    click(t, 2, 1);
    const Grid_Cell_Move first = next_move();
    EXPECT_EQ(first.column_entered, 1);
    EXPECT_EQ(first.row_entered, 2);
    click(t, 3, 1);
    EXPECT_EQ(next_move(), (Grid_Cell_Move{1, 2, 1, 3}));
    // A second click in the cell the user is in: that cell as both.
    click(t, 3, 1);
    EXPECT_EQ(next_move(), (Grid_Cell_Move{1, 3, 1, 3}));
    EXPECT_EQ(Grid_Current_Cell(Grid), (Grid_Cell_Move{0, 0, 1, 3}));
    // The program's own puts report nothing.
    WGridPutCellReal(Grid, 1, 1, 1.0);
    EXPECT_EQ(next_move(), Grid_Cell_Move{});
    WDialogUnload();
    Gui_End();
}

TEST(QtEditorGrid, TitleSizeSpinStepAndTreeItem) {
    QTableWidget* t = load_and_show(1);
    ASSERT_NE(t, nullptr);
    QDialog* dlg = Qt_Dialog_Widget(Atoms);
    WDialogTitle("Atoms of Phase  2  ");
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Atoms of Phase  2  ");
    WDialogSize(700, 520);
    EXPECT_EQ(dlg->size(), QSize(700, 520));
    WDialogSpinnerStep(Count, 5, 0);
    auto* spin = child<QSpinBox>(dlg, "field_1921");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->singleStep(), 5);
    WDialogClearField(Count);
    EXPECT_TRUE(spin->text().isEmpty());
    WDialogInsertTreeViewItem(Tree, 0, Tree_Relation::Child, 1, "Ti1");
    WDialogSetTreeViewString(Tree, 1, "Ti2");
    WDialogSetTreeViewState(Tree, 1, Tree_State::Checked);
    auto* tree = child<QTreeWidget>(dlg, "field_1922");
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), "Ti2");
    EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Checked);
    // The user's untick reaches the model.
    tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(WDialogGetTreeViewState(Tree, 1).checked);
    WDialogClearField(Tree);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    // A new column template: the table takes its columns and headers.
    WGridColumns(Grid, {{"Occ", Cell_Kind::Real}, {"R", Cell_Kind::Check_Box}});
    EXPECT_EQ(t->columnCount(), 2);
    EXPECT_EQ(t->model()->headerData(0, Qt::Horizontal).toString().toStdString(), "Occ");
    EXPECT_EQ(t->cellWidget(0, 2), nullptr);
    WDialogUnload();
    Gui_End();
}

// A grid given more columns and long row labels after its dialog is shown
// widens with its dialog, up to the widest grid a dialog on a 1280 x 800
// screen takes, beyond which its columns scroll sideways into view; a
// column no narrower than its header.
TEST(QtEditorGrid, GridWidensForColumnsAndRowLabelsGivenAtRunTime) {
    QTableWidget* t = load_and_show(2);
    ASSERT_NE(t, nullptr);
    QDialog* dlg = Qt_Dialog_Widget(Atoms);
    std::vector<Grid_Column> wide;
    for (int k = 1; k <= 14; ++k) {
        wide.push_back({"Coefficient_" + std::to_string(k), Cell_Kind::Real, 40});
        wide.push_back({"", Cell_Kind::Check_Box, 12});
    }
    WGridColumns(Grid, wide);
    WGridLabelRow(Grid, 1, "A long atom label");
    QApplication::processEvents();
    EXPECT_EQ(t->columnCount(), 28);
    // 1700 px of columns: the grid widens as far as a dialog on a 1280 x 800
    // screen lets it, inside the dialog, and scrolls each column into view.
    EXPECT_GT(t->horizontalHeader()->length(), Grid_Max_Width);
    EXPECT_GE(t->width(), Grid_Max_Width);
    EXPECT_LE(dlg->width(), Dialog_Max_Width);
    EXPECT_TRUE(dlg->rect().contains(QRect(t->mapTo(dlg, QPoint(0, 0)), t->size())));
    for (int c : {0, 13, 26}) {
        t->scrollTo(t->model()->index(0, c));
        const QRect cell = t->visualRect(t->model()->index(0, c));
        EXPECT_TRUE(cell.left() >= 0 && cell.right() < t->viewport()->width()) << c;
    }
    for (int c = 0; c < 28; c += 2)
        EXPECT_GE(t->columnWidth(c), t->horizontalHeader()->fontMetrics().horizontalAdvance(
                                         t->model()->headerData(c, Qt::Horizontal).toString()))
            << c;
    WDialogUnload();
    Gui_End();
}
