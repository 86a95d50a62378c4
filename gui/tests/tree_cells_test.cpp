// SPDX-License-Identifier: GPL-3.0-or-later
// Tree views whose items carry the program's ids, and grid cells with a
// state of their own, through the headless backend: the model's order and
// depth, refused inserts, the user's selection by a script line, and check
// boxes that cannot be ticked in some rows of a grid of 2000 rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/sys.hpp"
#include "gui_test_support.hpp"

using namespace kestrel::gui;
using namespace kestrel::gui::test;

namespace {

constexpr int Tree_Dialog = 160, Tree_Field = 1600, Grid_Dialog = 161, Grid_Field = 1610;

void register_dialogs() {
    Register_Dialog({Tree_Dialog,
                     "Regions",
                     {{Tree_Field, Field_Kind::Tree},
                      {1601, Field_Kind::String, "Name:"},
                      {1, Field_Kind::Push_Button, "Return"}}});
    Register_Dialog({Grid_Dialog,
                     "Profiles",
                     {{Grid_Field, Field_Kind::Grid, "", 0, 0,
                       {{"Filename", Cell_Kind::Text, 100, true},
                        {"Type", Cell_Kind::Text, 20, true},
                        {"Sel", Cell_Kind::Check_Box, 10, false}}},
                      {1, Field_Kind::Push_Button, "OK"}}});
}

// The items as "id:parent:depth:text" in table order.
std::vector<std::string> shown(int field) {
    std::vector<std::string> v;
    for (const Tree_Item& t : Tree_Items(field))
        v.push_back(std::to_string(t.id) + ":" + std::to_string(t.parent) + ":" + std::to_string(t.depth) + ":" +
                    t.text);
    return v;
}

class Tree_And_Cells : public ::testing::Test {
protected:
    void SetUp() override { register_dialogs(); }
    void TearDown() override { Gui_End(); }
};

}  // namespace

TEST_F(Tree_And_Cells, TreeItemsKeepTheProgramsIdsInTableOrder) {
    Gui_Start_Headless("tree 1600 2003\nbutton 1\ntree 1600 0\nbutton 1\n");
    WDialogLoad(Tree_Dialog);
    // Two profiles as siblings from the root; regions as children; a
    // sibling inserted after an item goes after that item's children.
    WTreeInsertItem(Tree_Field, 0, Tree_Relation::Sibling, 1000, "a.dat");
    WTreeInsertItem(Tree_Field, 1000, Tree_Relation::Child, 1001, "( 1) region");
    WTreeInsertItem(Tree_Field, 1000, Tree_Relation::Sibling, 2000, "b.dat");
    WTreeInsertItem(Tree_Field, 1000, Tree_Relation::Child, 1002, "( 2) region");
    WTreeInsertItem(Tree_Field, 2000, Tree_Relation::Child, 2003, "(100) region");
    WTreeInsertItem(Tree_Field, 1001, Tree_Relation::Sibling, 1500, "between");
    EXPECT_EQ(shown(Tree_Field), (std::vector<std::string>{"1000:0:0:a.dat", "1001:1000:1:( 1) region",
                                                           "1500:1000:1:between", "1002:1000:1:( 2) region",
                                                           "2000:0:0:b.dat", "2003:2000:1:(100) region"}));
    EXPECT_EQ(calls("WTreeInsertItem")[1],
              R"({"call":"WTreeInsertItem","dialog":160,"field":1600,"relative":1000,"relation":"child","id":1001,"text":"( 1) region"})");
    // A taken id, a relative not in the tree, an id 0 and a field of
    // another kind are ignored: the tree stays.
    WTreeInsertItem(Tree_Field, 0, Tree_Relation::Sibling, 2000, "again");
    EXPECT_EQ(Headless_Record().back(),
              R"({"call":"WTreeInsertItem","dialog":160,"field":1600,"relative":0,"relation":"sibling","id":2000,"ignored":true})");
    WTreeInsertItem(Tree_Field, 77, Tree_Relation::Child, 3000, "orphan");
    WTreeInsertItem(Tree_Field, 0, Tree_Relation::Child, 0, "no id");
    WTreeInsertItem(1601, 0, Tree_Relation::Child, 3001, "not a tree");
    EXPECT_EQ(Headless_Record().back(),
              R"({"call":"WTreeInsertItem","dialog":160,"field":1601,"relative":0,"relation":"child","id":3001,"ignored":true})");
    EXPECT_EQ(Tree_Items(Tree_Field).size(), 6u);

    // The user's selection, read back by its id; then none.
    EXPECT_EQ(WTreeGetSelected(Tree_Field), 0);
    WDialogShow(-1, -1, 0, Dialog_Mode::Modal);
    EXPECT_EQ(WTreeGetSelected(Tree_Field), 2003);
    EXPECT_EQ(calls("tree").front(), R"({"call":"tree","dialog":160,"field":1600,"id":2003})");
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WTreeGetSelected","dialog":160,"field":1600,"id":2003})");
    WDialogShow(-1, -1, 0, Dialog_Mode::Modal);
    EXPECT_EQ(WTreeGetSelected(Tree_Field), 0);

    // The program selects; a clear takes the items and the selection.
    WTreeSelect(Tree_Field, 1002);
    EXPECT_EQ(WTreeGetSelected(Tree_Field), 1002);
    WTreeSelect(Tree_Field, 4242);  // not in the tree: ignored
    EXPECT_EQ(WTreeGetSelected(Tree_Field), 1002);
    WTreeClear(Tree_Field);
    EXPECT_EQ(Headless_Record()[Headless_Record().size() - 1], R"({"call":"WTreeClear","dialog":160,"field":1600})");
    EXPECT_TRUE(Tree_Items(Tree_Field).empty());
    EXPECT_EQ(WTreeGetSelected(Tree_Field), 0);
    WTreeInsertItem(Tree_Field, 0, Tree_Relation::Sibling, 1000, "a.dat");
    EXPECT_EQ(shown(Tree_Field), std::vector<std::string>{"1000:0:0:a.dat"});
}

TEST_F(Tree_And_Cells, ScriptCannotSelectWhatIsNotInTheTree) {
    const std::pair<const char*, const char*> cases[] = {
        {"tree 1600 1001\n", "line 1: \"tree\": field 1600 of dialog 160 has no item 1001 \\(1 items\\)"},
        {"tree 1601 1000\n", "field 1601 of dialog 160 is not a tree"},
        {"tree 1600\n", "\"tree\" takes a field id and an item id \\(0: none\\)"},
    };
    for (const auto& [script, message] : cases) {
        SCOPED_TRACE(script);
        EXPECT_EXIT(
            {
                Gui_Start_Headless(script);
                WDialogLoad(Tree_Dialog);
                WTreeInsertItem(Tree_Field, 0, Tree_Relation::Sibling, 1000, "a.dat");
                WDialogShow(-1, -1, 0, Dialog_Mode::Modal);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), message);
    }
}

TEST_F(Tree_And_Cells, CellStatesOfATwoThousandRowGrid) {
    // Rows 2 and 3 hold profiles that cannot be chosen; the last row of 2000
    // is ticked by the user.
    Gui_Start_Headless("cell 1610 2000 3 1\ncell 1610 1 3 1\nbutton 1\n");
    WDialogLoad(Grid_Dialog);
    WGridRows(Grid_Field, 2000);
    EXPECT_EQ(Grid_Row_Count(Grid_Field), 2000);
    WGridStateCell(Grid_Field, 3, 2, Cell_State::Read_Only);
    EXPECT_EQ(Headless_Record().back(),
              R"({"call":"WGridStateCell","dialog":161,"field":1610,"column":3,"row":2,"state":"read_only"})");
    WGridStateCell(Grid_Field, 3, 3, Cell_State::Disabled);
    WGridStateCell(Grid_Field, 3, 2001, Cell_State::Disabled);
    EXPECT_EQ(Headless_Record().back(),
              R"({"call":"WGridStateCell","dialog":161,"field":1610,"column":3,"row":2001,"ignored":true})");
    EXPECT_EQ(Grid_Cell_State(Grid_Field, 3, 1), Cell_State::Enabled);
    EXPECT_EQ(Grid_Cell_State(Grid_Field, 3, 2), Cell_State::Read_Only);
    EXPECT_EQ(Grid_Cell_State(Grid_Field, 3, 3), Cell_State::Disabled);
    // The program's puts change a read-only cell all the same.
    WGridPutCellCheckBox(Grid_Field, 3, 2, true);
    EXPECT_TRUE(WGridGetCellCheckBox(Grid_Field, 3, 2));
    WGridPutCellCheckBox(Grid_Field, 3, 2, false);
    WDialogShow(-1, -1, 0, Dialog_Mode::Modal);
    EXPECT_TRUE(WGridGetCellCheckBox(Grid_Field, 3, 2000));
    EXPECT_TRUE(WGridGetCellCheckBox(Grid_Field, 3, 1));
    EXPECT_FALSE(WGridGetCellCheckBox(Grid_Field, 3, 1999));
    // Rows cut off and made again start enabled.
    WGridRows(Grid_Field, 1);
    WGridRows(Grid_Field, 3);
    EXPECT_EQ(Grid_Cell_State(Grid_Field, 3, 2), Cell_State::Enabled);

    const std::pair<const char*, const char*> refused[] = {
        {"cell 1610 2 3 1\n", "the cell in column 3, row 2 of field 1610 of dialog 161 is read-only"},
        {"cell 1610 3 3 1\n", "the cell in column 3, row 3 of field 1610 of dialog 161 is disabled"},
    };
    for (const auto& [script, message] : refused) {
        SCOPED_TRACE(script);
        EXPECT_EXIT(
            {
                Gui_Start_Headless(script);
                WDialogLoad(Grid_Dialog);
                WGridRows(Grid_Field, 3);
                WGridStateCell(Grid_Field, 3, 2, Cell_State::Read_Only);
                WGridStateCell(Grid_Field, 3, 3, Cell_State::Disabled);
                WDialogShow(-1, -1, 0, Dialog_Mode::Modal);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), message);
    }
}

// A confirmation with OK and Cancel takes a box line as a yes/no box does.
TEST_F(Tree_And_Cells, OkCancelBoxIsAnsweredByTheScript) {
    Gui_Start_Headless("box 2\nbox 1\n");
    WMessageBox(Box_Buttons::Ok_Cancel, Box_Icon::Question, 1, "Delete?", "Confirmation....");
    EXPECT_EQ(Last_Box_Button(), 2);
    EXPECT_EQ(Headless_Record().back(),
              R"({"call":"WMessageBox","title":"Confirmation....","text":"Delete?","buttons":"ok_cancel","icon":"question","default":1,"pressed":2})");
    WMessageBox(Box_Buttons::Ok_Cancel, Box_Icon::Question, 1, "Delete?", "Confirmation....");
    EXPECT_EQ(Last_Box_Button(), 1);
}
