// SPDX-License-Identifier: GPL-3.0-or-later
// Tree views and grid cell states on real widgets (QT_QPA_PLATFORM=offscreen):
// the QTreeWidget mirrors the model's items with the program's ids and the
// user's selection reaches the model; a QTableWidget of 2000 rows shows
// every row, a read-only check box cannot be ticked, the last row can.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTableWidget>
#include <QTreeWidget>

#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "qt_test_support.hpp"

using namespace kestrel::gui;

namespace {

using kestrel::gui::test::child;

void register_dialogs() {
    Register_Dialog({162, "Regions", {{1620, Field_Kind::Tree}, {1, Field_Kind::Push_Button, "Return"}}});
    Register_Dialog({163,
                     "Profiles",
                     {{1630, Field_Kind::Grid, "", 0, 0,
                       {{"Filename", Cell_Kind::Text, 100, true}, {"Sel", Cell_Kind::Check_Box, 10, false}}},
                      {1, Field_Kind::Push_Button, "OK"}}});
}

}  // namespace

TEST(QtTreeAndCells, TreeWidgetMirrorsTheItemsAndTheUsersSelection) {
    register_dialogs();
    WDialogLoad(162);
    // Items put before the dialog shows and after.
    WTreeInsertItem(1620, 0, Tree_Relation::Sibling, 1000, "a.dat");
    WTreeInsertItem(1620, 1000, Tree_Relation::Child, 1001, "No excluded regions");
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    WTreeInsertItem(1620, 1000, Tree_Relation::Sibling, 2000, "b.dat");
    WTreeInsertItem(1620, 2000, Tree_Relation::Child, 2100, "(100) region");
    WTreeInsertItem(1620, 1000, Tree_Relation::Sibling, 1500, "between");
    auto* t = child<QTreeWidget>(Qt_Dialog_Widget(162), "field_1620");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->topLevelItemCount(), 3);
    EXPECT_EQ(t->topLevelItem(0)->text(0).toStdString(), "a.dat");
    EXPECT_EQ(t->topLevelItem(1)->text(0).toStdString(), "between");
    EXPECT_EQ(t->topLevelItem(2)->text(0).toStdString(), "b.dat");
    ASSERT_EQ(t->topLevelItem(2)->childCount(), 1);
    QTreeWidgetItem* region = t->topLevelItem(2)->child(0);
    EXPECT_EQ(region->text(0).toStdString(), "(100) region");
    EXPECT_EQ(region->data(0, Qt::UserRole).toInt(), 2100);

    t->setCurrentItem(region);  // the user's selection
    EXPECT_EQ(WTreeGetSelected(1620), 2100);
    WTreeSelect(1620, 1001);  // the program's
    EXPECT_EQ(t->currentItem()->data(0, Qt::UserRole).toInt(), 1001);
    EXPECT_EQ(WTreeGetSelected(1620), 1001);
    WTreeClear(1620);
    EXPECT_EQ(t->topLevelItemCount(), 0);
    EXPECT_EQ(WTreeGetSelected(1620), 0);
    WDialogUnload();
    Gui_End();
}

TEST(QtTreeAndCells, TwoThousandRowsWithAReadOnlyCheckBox) {
    register_dialogs();
    WDialogLoad(163);
    WGridRows(1630, 2000);
    for (int r = 1; r <= 2000; ++r) WGridPutCellString(1630, 1, r, "p" + std::to_string(r));
    WGridStateCell(1630, 2, 2, Cell_State::Read_Only);
    WGridStateCell(1630, 2, 3, Cell_State::Disabled);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    auto* t = child<QTableWidget>(Qt_Dialog_Widget(163), "field_1630");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rowCount(), 2000);
    EXPECT_EQ(t->item(1999, 0)->text().toStdString(), "p2000");
    EXPECT_TRUE(t->item(0, 1)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(t->item(1, 1)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(t->item(1, 1)->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(t->item(2, 1)->flags() & Qt::ItemIsEnabled);
    t->item(1999, 1)->setCheckState(Qt::Checked);  // the user's tick of the last row
    EXPECT_TRUE(WGridGetCellCheckBox(1630, 2, 2000));
    // A tick that reaches the read-only cell is refused and shown undone.
    t->item(1, 1)->setCheckState(Qt::Checked);
    EXPECT_FALSE(WGridGetCellCheckBox(1630, 2, 2));
    EXPECT_EQ(t->item(1, 1)->checkState(), Qt::Unchecked);
    // Enabled again, the cell takes ticks.
    WGridStateCell(1630, 2, 2, Cell_State::Enabled);
    EXPECT_TRUE(t->item(1, 1)->flags() & Qt::ItemIsUserCheckable);
    WDialogUnload();
    Gui_End();
}
