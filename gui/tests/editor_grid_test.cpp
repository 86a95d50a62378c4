// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog and grid calls of the control-file editor through the headless
// backend: header labels, column templates, option cells, cell colours,
// the whole grid's state, cleared cells and the last error, row deletion,
// the user's moves into cells with the cell left and the cell entered of
// the current message; dialog titles and sizes, real ranges, spinner steps,
// cleared fields, the chosen item's text; tree items' text and state.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "gui_test_support.hpp"

using namespace kestrel::gui;
using namespace kestrel::gui::test;

namespace {

// An atoms grid as the editor lays it out: the label, a kind chosen from a
// menu, then value and refine check box pairs (check boxes in the even
// columns); it reports the user's cell moves.
constexpr int Atoms = 190, Atom_Grid = 1900, Names = 1901, Shift = 1902, Count = 1903, Title = 1904,
              Kinds = 1905, Tree = 1906, Note = 1907, Quiet = 191, Quiet_Grid = 1910;

void register_dialogs() {
    Dialog_Field grid{Atom_Grid, Field_Kind::Grid, "", 0, 0,
                      {{"Value", Cell_Kind::Real, 10, false, "(F8.4)"},
                       {"R", Cell_Kind::Check_Box, 4},
                       {"Kind", Cell_Kind::Option, 10, false, {}, {"Spherical", "Cubic"}},
                       {"Label", Cell_Kind::Text, 8},
                       {"N", Cell_Kind::Integer, 6}}};
    grid.report_changes = true;
    Dialog_Field count{Count, Field_Kind::Integer, "Count:"};
    count.minimum = 0;
    count.maximum = 50;
    Register_Dialog({Atoms,
                     "Atoms",
                     {grid,
                      {Names, Field_Kind::String, "Name:"},
                      {Shift, Field_Kind::Real, "Shift:"},
                      count,
                      {Title, Field_Kind::Check_Box, "Refine"},
                      {Kinds, Field_Kind::Drop_List, "Kind:", 0, 0, {}, {"Powder", "Single crystal"}},
                      {Tree, Field_Kind::Tree},
                      {Note, Field_Kind::Label, "Note"},
                      {1, Field_Kind::Push_Button, "OK"},
                      {2, Field_Kind::Push_Button, "Cancel"}}});
    Register_Dialog({Quiet,
                     "Quiet",
                     {{Quiet_Grid, Field_Kind::Grid, "", 0, 0, {{"A", Cell_Kind::Real}, {"B", Cell_Kind::Check_Box}}},
                      {1, Field_Kind::Push_Button, "OK"}}});
}

class Editor_Grid : public ::testing::Test {
protected:
    void SetUp() override { register_dialogs(); }
    void TearDown() override { Gui_End(); }
    void start(const char* script) {
        Gui_Start_Headless(script);
        WDialogLoad(Atoms);
        WGridRows(Atom_Grid, 5);
    }
    void show() { WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless); }
};

// The Label column's texts from row 1 down.
std::vector<std::string> labels() {
    std::vector<std::string> v;
    for (int r = 1; r <= Grid_Row_Count(Atom_Grid); ++r) v.push_back(WGridGetCellString(Atom_Grid, 4, r));
    return v;
}

}  // namespace

TEST_F(Editor_Grid, RowAndColumnLabels) {
    start("");
    WGridLabelRow(Atom_Grid, 2, "Ti1");
    WGridLabelColumn(Atom_Grid, 1, "x");
    EXPECT_EQ(Grid_Row_Label(Atom_Grid, 2), "Ti1");
    EXPECT_EQ(Grid_Row_Label(Atom_Grid, 1), "");  // the row's number is shown
    EXPECT_EQ(Grid_Column_Label(Atom_Grid, 1), "x");
    EXPECT_EQ(Grid_Columns(Atom_Grid)[0].header, "x");
    EXPECT_EQ(calls("WGridLabelRow")[0], R"({"call":"WGridLabelRow","dialog":190,"field":1900,"row":2,"text":"Ti1"})");
    EXPECT_EQ(calls("WGridLabelColumn")[0],
              R"({"call":"WGridLabelColumn","dialog":190,"field":1900,"column":1,"text":"x"})");
    // A row or column outside the grid is ignored and leaves the last error.
    WInfoError();
    WGridLabelRow(Atom_Grid, 6, "none");
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WGridLabelRow","dialog":190,"field":1900,"row":6,"ignored":true})");
    EXPECT_EQ(WInfoError(), Error_Wrong_Field);
    WGridLabelColumn(Atom_Grid, 0, "none");
    EXPECT_EQ(WInfoError(), Error_Wrong_Field);
    // Rows cut off lose their labels; rows added start without.
    WGridRows(Atom_Grid, 1);
    WGridRows(Atom_Grid, 3);
    EXPECT_EQ(Grid_Row_Label(Atom_Grid, 2), "");
}

TEST_F(Editor_Grid, ColumnTemplateKeepsTheCellsOfColumnsOfTheSameKind) {
    start("");
    WGridPutCellReal(Atom_Grid, 1, 2, 0.25);
    WGridPutCellString(Atom_Grid, 4, 2, "O1");
    WGridPutCellInteger(Atom_Grid, 5, 2, 7);
    // Column 4 turns into a real column, column 5 goes.
    WGridColumns(Atom_Grid, {{"Value", Cell_Kind::Real, 10, false, "(F8.4)"},
                             {"R", Cell_Kind::Check_Box},
                             {"Kind", Cell_Kind::Option, 10, false, {}, {"Spherical"}},
                             {"Occ", Cell_Kind::Real}});
    EXPECT_EQ(Grid_Columns(Atom_Grid).size(), 4u);
    EXPECT_EQ(Grid_Row_Count(Atom_Grid), 5);
    EXPECT_EQ(WGridGetCellString(Atom_Grid, 1, 2), "");  // a real column answers no text
    EXPECT_DOUBLE_EQ(WGridGetCellReal(Atom_Grid, 1, 2), 0.25);
    EXPECT_DOUBLE_EQ(WGridGetCellReal(Atom_Grid, 4, 2), 0.0);
    EXPECT_EQ(WGridGetCellInteger(Atom_Grid, 5, 2), 0);
    EXPECT_EQ(calls("WGridColumns")[0],
              R"({"call":"WGridColumns","dialog":190,"field":1900,"columns":4,"headers":["Value","R","Kind","Occ"]})");
}

TEST_F(Editor_Grid, OptionCellsOfferTheirColumnsItems) {
    start("");
    EXPECT_EQ(WGridGetCellMenu(Atom_Grid, 3, 1), 0);  // none chosen at first
    WGridPutCellOption(Atom_Grid, 3, 1, 2);
    std::string text;
    EXPECT_EQ(WGridGetCellMenu(Atom_Grid, 3, 1, text), 2);
    EXPECT_EQ(text, "Cubic");
    EXPECT_EQ(calls("WGridPutCellOption")[0],
              R"({"call":"WGridPutCellOption","dialog":190,"field":1900,"column":3,"row":1,"option":2,"text":"Cubic"})");
    // An item outside the list, and a column of another kind, are ignored.
    WGridPutCellOption(Atom_Grid, 3, 1, 3);
    EXPECT_EQ(WGridGetCellMenu(Atom_Grid, 3, 1), 2);
    WGridPutCellOption(Atom_Grid, 4, 1, 1);
    EXPECT_EQ(WInfoError(), Error_Wrong_Field);
    // New items: a choice past them is none.
    WGridPutMenu(Atom_Grid, 3, {"ylmp"});
    EXPECT_EQ(WGridGetCellMenu(Atom_Grid, 3, 1, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(calls("WGridPutMenu")[0], R"({"call":"WGridPutMenu","dialog":190,"field":1900,"column":3,"items":["ylmp"]})");
}

TEST_F(Editor_Grid, ScriptChoosesAnOptionCellByItsNumber) {
    start("cell 1900 2 3 2\nbutton 1\n");
    show();
    const Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Push_Button);
    std::string text;
    EXPECT_EQ(WGridGetCellMenu(Atom_Grid, 3, 2, text), 2);
    EXPECT_EQ(text, "Cubic");
}

TEST_F(Editor_Grid, ScriptCannotChooseAnItemTheCellDoesNotOffer) {
    EXPECT_EXIT(
        {
            start("cell 1900 2 3 3\n");
            show();
            Get_Message();
        },
        ::testing::ExitedWithCode(1), "offers items 1 to 2");
}

TEST_F(Editor_Grid, CellColoursMoveWithTheirRows) {
    start("");
    const Colour red{255, 0, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
    WGridColourCell(Atom_Grid, 1, 3, red);
    WGridColourCell(Atom_Grid, 1, 4, blue, yellow);
    EXPECT_EQ(calls("WGridColourCell")[0],
              R"({"call":"WGridColourCell","dialog":190,"field":1900,"column":1,"row":3,"colour":[255,0,0]})");
    EXPECT_EQ(calls("WGridColourCell")[1],
              R"({"call":"WGridColourCell","dialog":190,"field":1900,"column":1,"row":4,"colour":[0,0,255],"background":[255,255,0]})");
    EXPECT_EQ(Grid_Cell_Text_Colour(Atom_Grid, 1, 3), red);
    EXPECT_EQ(Grid_Cell_Background(Atom_Grid, 1, 3), std::nullopt);
    WGridDeleteRows(Atom_Grid, 1, 2);
    EXPECT_EQ(Grid_Cell_Text_Colour(Atom_Grid, 1, 1), red);
    EXPECT_EQ(Grid_Cell_Text_Colour(Atom_Grid, 1, 2), blue);
    EXPECT_EQ(Grid_Cell_Background(Atom_Grid, 1, 2), yellow);
    // New rows start with the grid's colours.
    WGridRows(Atom_Grid, 5);
    EXPECT_EQ(Grid_Cell_Text_Colour(Atom_Grid, 1, 5), std::nullopt);
}

// Rows labelled a..e, deleted from a row on: the rows left, top down.
struct Delete_Case {
    int row, count;
    std::vector<std::string> left;
    bool ignored;
};

TEST_F(Editor_Grid, DeleteRowsMovesTheRestUp) {
    const std::vector<Delete_Case> cases = {
        {2, 2, {"a", "d", "e"}, false},
        {4, 10, {"a", "b", "c"}, false},  // the count is cut at the grid's end
        {1, 5, {}, false},
        {5, 1, {"a", "b", "c", "d"}, false},
        {6, 1, {"a", "b", "c", "d", "e"}, true},  // no row 6
        {0, 1, {"a", "b", "c", "d", "e"}, true},
        {3, 0, {"a", "b", "c", "d", "e"}, true},
    };
    for (const auto& c : cases) {
        start("");
        for (int r = 1; r <= 5; ++r) {
            const std::string name(1, static_cast<char>('a' + r - 1));
            WGridPutCellString(Atom_Grid, 4, r, name);
            WGridLabelRow(Atom_Grid, r, "row " + name);
        }
        WGridDeleteRows(Atom_Grid, c.row, c.count);
        const std::string line = Headless_Record().back();
        EXPECT_EQ(labels(), c.left) << c.row << " " << c.count;
        for (std::size_t k = 0; k < c.left.size(); ++k)
            EXPECT_EQ(Grid_Row_Label(Atom_Grid, static_cast<int>(k) + 1), "row " + c.left[k]);
        EXPECT_EQ(line.find("\"ignored\":true") != std::string::npos, c.ignored) << line;
        Gui_End();
    }
}

TEST_F(Editor_Grid, DeleteRowsRecordLine) {
    start("");
    WGridDeleteRows(Atom_Grid, 2, 2);
    EXPECT_EQ(calls("WGridDeleteRows")[0],
              R"({"call":"WGridDeleteRows","dialog":190,"field":1900,"row":2,"count":2,"rows":3})");
}

TEST_F(Editor_Grid, ClearedCellsReadAsUndefinedThroughTheLastError) {
    start("");
    WGridPutCellReal(Atom_Grid, 1, 1, 0.5);
    WGridPutCellCheckBox(Atom_Grid, 2, 1, true);
    WGridPutCellOption(Atom_Grid, 3, 1, 1);
    WGridPutCellString(Atom_Grid, 4, 1, "Ti1");
    WGridColourCell(Atom_Grid, 1, 1, {255, 0, 0});
    EXPECT_EQ(WInfoError(), Error_None);
    for (int c = 1; c <= 5; ++c) WGridClearCell(Atom_Grid, c, 1);
    EXPECT_EQ(WInfoError(), Error_None);  // clearing is no error
    EXPECT_FALSE(WGridGetCellCheckBox(Atom_Grid, 2, 1));
    EXPECT_EQ(WGridGetCellMenu(Atom_Grid, 3, 1), 0);
    EXPECT_EQ(WGridGetCellString(Atom_Grid, 4, 1), "");
    EXPECT_EQ(WInfoError(), Error_None);
    // The cleared real reads 0 and leaves the error, which one query resets.
    EXPECT_DOUBLE_EQ(WGridGetCellReal(Atom_Grid, 1, 1), 0.0);
    EXPECT_EQ(WInfoError(), Error_Bad_Number);
    EXPECT_EQ(WInfoError(), Error_None);
    EXPECT_EQ(WGridGetCellInteger(Atom_Grid, 5, 1), 0);
    EXPECT_EQ(WInfoError(), Error_Bad_Number);
    EXPECT_EQ(Grid_Cell_Text_Colour(Atom_Grid, 1, 1), (Colour{255, 0, 0}));  // colours stay
    // A put makes it readable again; a row read with one bad cell among
    // good ones leaves the error.
    WGridPutCellReal(Atom_Grid, 1, 1, 0.5);
    WGridGetCellReal(Atom_Grid, 1, 1);
    EXPECT_EQ(WInfoError(), Error_None);
    WGridGetCellReal(Atom_Grid, 1, 2);
    WGridClearCell(Atom_Grid, 1, 3);
    WGridGetCellReal(Atom_Grid, 1, 3);
    WGridGetCellReal(Atom_Grid, 1, 4);
    EXPECT_EQ(WInfoError(), Error_Bad_Number);
    EXPECT_EQ(calls("WInfoError").back(), R"({"call":"WInfoError","error":2})");
}

TEST_F(Editor_Grid, UnreadableTextTypedByTheUserLeavesTheError) {
    start("cell 1900 1 1 0.5x\nbutton 1\n");
    show();
    Get_Message();
    WInfoError();
    double v = 1;
    EXPECT_FALSE(WGridGetCellReal(Atom_Grid, 1, 1, v));
    EXPECT_EQ(WInfoError(), Error_Bad_Number);
}

TEST_F(Editor_Grid, WholeGridState) {
    start("");
    EXPECT_EQ(Grid_State(Atom_Grid), Cell_State::Enabled);
    WGridState(Atom_Grid, Cell_State::Read_Only);
    EXPECT_EQ(Grid_State(Atom_Grid), Cell_State::Read_Only);
    EXPECT_EQ(calls("WGridState")[0], R"({"call":"WGridState","dialog":190,"field":1900,"state":"read_only"})");
    show();
    // A read-only grid takes no entry but lets the user move.
    EXPECT_NE(User_Edits_Cell(Atoms, Atom_Grid, 1, 1, "0.5"), "");
    Grid_Cell_Move move;
    EXPECT_EQ(User_Enters_Cell(Atoms, Atom_Grid, 1, 1, move), "");
    WGridState(Atom_Grid, Cell_State::Disabled);
    EXPECT_NE(User_Enters_Cell(Atoms, Atom_Grid, 1, 2, move), "");
    WGridState(Atom_Grid, Cell_State::Enabled);
    EXPECT_EQ(User_Edits_Cell(Atoms, Atom_Grid, 1, 1, "0.5"), "");
    // The grid's state is kept by WGridRows; its cells' own states stay theirs.
    WGridStateCell(Atom_Grid, 2, 1, Cell_State::Disabled);
    WGridState(Atom_Grid, Cell_State::Read_Only);
    WGridRows(Atom_Grid, 8);
    EXPECT_EQ(Grid_State(Atom_Grid), Cell_State::Read_Only);
    EXPECT_EQ(Grid_Cell_State(Atom_Grid, 2, 1), Cell_State::Disabled);
}

TEST_F(Editor_Grid, ScriptCannotTypeIntoAReadOnlyGrid) {
    EXPECT_EXIT(
        {
            start("cell 1900 1 1 0.5\n");
            WGridState(Atom_Grid, Cell_State::Read_Only);
            show();
            Get_Message();
        },
        ::testing::ExitedWithCode(1), "read-only \\(WGridState\\)");
}

// The editor's refine toggle: a click in a check box is a field change that
// stays in its cell; a move from one cell to another is not.
TEST_F(Editor_Grid, EnteringCellsReportsTheCellLeftAndTheCellEntered) {
    start("enter 1900 1 2\ncell 1900 1 2 1\nenter 1900 1 2\nenter 1900 3 1\nbutton 1\n");
    show();
    Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Field_Changed);
    EXPECT_EQ(m.window, Atoms);
    EXPECT_EQ(m.value1, Atom_Grid);
    EXPECT_EQ(WInfoGridCell(), (Grid_Cell_Move{0, 0, 2, 1}));  // from no cell into column 2, row 1
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WInfoGridCell","left":[0,0],"entered":[2,1]})");
    EXPECT_EQ(calls("Get_Message")[0],
              R"({"call":"Get_Message","kind":"field","window":190,"value1":1900,"value2":1900,"cell_left":[0,0],"cell_entered":[2,1]})");
    m = Get_Message();
    EXPECT_TRUE(WGridGetCellCheckBox(Atom_Grid, 2, 1));
    EXPECT_EQ(WInfoGridCell(), (Grid_Cell_Move{2, 1, 2, 1}));  // the same cell: a click in it
    m = Get_Message();
    EXPECT_EQ(WInfoGridCell(), (Grid_Cell_Move{2, 1, 1, 3}));
    EXPECT_EQ(Grid_Current_Cell(Atom_Grid), (Grid_Cell_Move{0, 0, 1, 3}));
    // A push button's message has no cells.
    m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Push_Button);
    EXPECT_EQ(WInfoGridCell(), Grid_Cell_Move{});
    EXPECT_EQ(calls("enter")[0], R"({"call":"enter","dialog":190,"field":1900,"row":1,"column":2})");
}

TEST_F(Editor_Grid, AGridThatDoesNotReportMovesQueuesNothing) {
    Gui_Start_Headless("enter 1910 1 2\nbutton 1\n");
    WDialogLoad(Quiet);
    WGridRows(Quiet_Grid, 2);
    show();
    const Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Push_Button);
    EXPECT_EQ(Grid_Current_Cell(Quiet_Grid), (Grid_Cell_Move{0, 0, 2, 1}));
    EXPECT_EQ(calls("enter")[0], R"({"call":"enter","dialog":191,"field":1910,"row":1,"column":2,"queued":false})");
}

TEST_F(Editor_Grid, DeletedRowsMoveTheCurrentCell) {
    start("enter 1900 4 1\nbutton 1\n");
    show();
    Get_Message();
    WGridDeleteRows(Atom_Grid, 1, 2);
    EXPECT_EQ(Grid_Current_Cell(Atom_Grid), (Grid_Cell_Move{0, 0, 1, 2}));
    WGridDeleteRows(Atom_Grid, 2, 1);
    EXPECT_EQ(Grid_Current_Cell(Atom_Grid), Grid_Cell_Move{});
}

TEST_F(Editor_Grid, ScriptCannotEnterACellOutsideTheGrid) {
    EXPECT_EXIT(
        {
            start("enter 1900 6 1\n");
            show();
            Get_Message();
        },
        ::testing::ExitedWithCode(1), "has no cell in column 1, row 6");
}

// ---- dialogs ----

TEST_F(Editor_Grid, TitleAndSize) {
    start("");
    WDialogTitle("Atoms of Phase  1  ");
    EXPECT_EQ(Loaded_Dialog(Atoms)->caption, "Atoms of Phase  1  ");
    WDialogSize(640, 480);
    EXPECT_EQ(Dialog_Width(Atoms), 640);
    EXPECT_EQ(Dialog_Height(Atoms), 480);
    EXPECT_EQ(calls("WDialogTitle")[0], R"({"call":"WDialogTitle","dialog":190,"title":"Atoms of Phase  1  "})");
    EXPECT_EQ(calls("WDialogSize")[0], R"({"call":"WDialogSize","dialog":190,"width":640,"height":480})");
}

// A size beyond a 1280 x 800 screen (less a window's frame) is kept at the
// largest a dialog takes, each way on its own.
TEST_F(Editor_Grid, SizeBeyondTheScreenIsBounded) {
    start("");
    WDialogSize(1700, 1000);
    EXPECT_EQ(Dialog_Width(Atoms), 1264);
    EXPECT_EQ(Dialog_Height(Atoms), 760);
    WDialogSize(900, 980);
    EXPECT_EQ(Dialog_Width(Atoms), 900);
    EXPECT_EQ(Dialog_Height(Atoms), 760);
    EXPECT_EQ(calls("WDialogSize")[0], R"({"call":"WDialogSize","dialog":190,"width":1264,"height":760})");
    EXPECT_EQ(calls("WDialogSize")[1], R"({"call":"WDialogSize","dialog":190,"width":900,"height":760})");
}

// A Real field's range: puts are kept at the nearer end.
struct Range_Case {
    double minimum, maximum, put, kept;
};

TEST_F(Editor_Grid, RealRangeClampsPuts) {
    start("");
    const std::vector<Range_Case> cases = {
        {0.0, 1.0, 0.5, 0.5}, {0.0, 1.0, 1.5, 1.0}, {0.0, 1.0, -2.0, 0.0},
        {1.0, -1.0, 3.0, 1.0},  // minimum above maximum: the range between them
        {-90.0, 90.0, -90.0, -90.0},
    };
    for (const auto& c : cases) {
        WDialogRangeReal(Shift, c.minimum, c.maximum);
        WDialogPutReal(Shift, c.put);
        EXPECT_DOUBLE_EQ(WDialogGetReal(Shift), c.kept) << c.put;
    }
    // A new range moves the value into it.
    WDialogPutReal(Shift, 0.75);
    WDialogRangeReal(Shift, 0.0, 0.5);
    EXPECT_DOUBLE_EQ(WDialogGetReal(Shift), 0.5);
    EXPECT_EQ(calls("WDialogRangeReal").back(),
              R"({"call":"WDialogRangeReal","dialog":190,"field":1902,"min":0,"max":0.5,"value":0.5,"text":"0.5"})");
    EXPECT_DOUBLE_EQ(Dialog_Real_Minimum(Shift), 0.0);
    EXPECT_DOUBLE_EQ(Dialog_Real_Maximum(Shift), 0.5);
    // Not a Real field: ignored.
    WDialogRangeReal(Count, 0, 1);
    EXPECT_EQ(WInfoError(), Error_Wrong_Field);
}

TEST_F(Editor_Grid, ScriptCannotTypeARealOutsideItsRange) {
    EXPECT_EXIT(
        {
            start("set 1902 2.5\n");
            WDialogRangeReal(Shift, 0.0, 1.0);
            show();
            Get_Message();
        },
        ::testing::ExitedWithCode(1), "takes a real number from 0 to 1");
}

TEST_F(Editor_Grid, SpinnerSteps) {
    start("");
    EXPECT_EQ(Dialog_Spinner_Small_Step(Count), 1);
    EXPECT_EQ(Dialog_Spinner_Large_Step(Count), 10);
    WDialogSpinnerStep(Count, 2, 0);  // 0 keeps the large step
    EXPECT_EQ(Dialog_Spinner_Small_Step(Count), 2);
    EXPECT_EQ(Dialog_Spinner_Large_Step(Count), 10);
    EXPECT_EQ(calls("WDialogSpinnerStep")[0],
              R"({"call":"WDialogSpinnerStep","dialog":190,"field":1903,"small":2,"large":10})");
    WDialogSpinnerStep(Shift, 1, 1);  // a Real field is a line
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WDialogSpinnerStep","dialog":190,"field":1902,"ignored":true})");
}

TEST_F(Editor_Grid, ClearFieldEmptiesEachKind) {
    start("");
    WDialogPutString(Names, "Ti");
    WDialogPutReal(Shift, 0.5);
    WDialogPutInteger(Count, 3);
    WDialogPutCheckBox(Title, true);
    WTreeInsertItem(Tree, 0, Tree_Relation::Child, 1, "a");
    WGridPutCellString(Atom_Grid, 4, 2, "O1");
    for (int f : {Names, Shift, Count, Title, Kinds, Tree, Atom_Grid}) WDialogClearField(f);
    EXPECT_EQ(WInfoError(), Error_None);
    EXPECT_EQ(WDialogGetString(Names), "");
    EXPECT_FALSE(WDialogGetCheckBox(Title));
    EXPECT_TRUE(Dialog_Menu_Items(Kinds).empty());
    EXPECT_EQ(WDialogGetOption(Kinds), 0);
    EXPECT_TRUE(Tree_Items(Tree).empty());
    EXPECT_EQ(WGridGetCellString(Atom_Grid, 4, 2), "");
    EXPECT_EQ(Grid_Row_Count(Atom_Grid), 5);
    EXPECT_EQ(WInfoError(), Error_None);
    // A cleared number reads 0 with the error, until a put.
    EXPECT_DOUBLE_EQ(WDialogGetReal(Shift), 0.0);
    EXPECT_EQ(WInfoError(), Error_Bad_Number);
    EXPECT_EQ(WDialogGetInteger(Count), 0);
    EXPECT_EQ(WInfoError(), Error_Bad_Number);
    WDialogPutReal(Shift, 0.25);
    EXPECT_DOUBLE_EQ(WDialogGetReal(Shift), 0.25);
    EXPECT_EQ(WInfoError(), Error_None);
    // A label is not cleared.
    WDialogClearField(Note);
    EXPECT_EQ(WInfoError(), Error_Wrong_Field);
    EXPECT_EQ(WDialogGetString(Note), "Note");
}

TEST_F(Editor_Grid, GetMenuAnswersTheChosenItemsText) {
    start("choose 1905 2\nbutton 1\n");
    EXPECT_EQ(WDialogGetMenu(Kinds), "Powder");
    EXPECT_EQ(calls("WDialogGetMenu")[0],
              R"({"call":"WDialogGetMenu","dialog":190,"field":1905,"option":1,"text":"Powder"})");
    show();
    Get_Message();
    EXPECT_EQ(WDialogGetMenu(Kinds), "Single crystal");
    WDialogPutOption(Kinds, 0);
    EXPECT_EQ(WDialogGetMenu(Kinds), "");
}

// ---- tree views ----

TEST_F(Editor_Grid, TreeItemTextAndState) {
    start("treecheck 1906 2 1\nexpand 1906 1 0\nbutton 1\n");
    WDialogInsertTreeViewItem(Tree, 0, Tree_Relation::Child, 1, "Phase 1");
    WDialogInsertTreeViewItem(Tree, 1, Tree_Relation::Child, 2, "Ti1");
    WTreeSelect(Tree, 2);
    EXPECT_EQ(WDialogGetTreeView(Tree), 2);
    WDialogSetTreeViewString(Tree, 2, "Ti2");
    EXPECT_EQ(Tree_Items(Tree)[1].text, "Ti2");
    EXPECT_EQ(calls("WDialogSetTreeViewString")[0],
              R"({"call":"WDialogSetTreeViewString","dialog":190,"field":1906,"id":2,"text":"Ti2"})");
    // Items start expanded, without a check box.
    Tree_Item_State st = WDialogGetTreeViewState(Tree, 1);
    EXPECT_TRUE(st.expanded);
    EXPECT_FALSE(st.checked);
    EXPECT_FALSE(Tree_Items(Tree)[1].checkable);
    WDialogSetTreeViewState(Tree, 2, Tree_State::Unchecked);
    EXPECT_TRUE(Tree_Items(Tree)[1].checkable);
    EXPECT_EQ(calls("WDialogSetTreeViewState")[0],
              R"({"call":"WDialogSetTreeViewState","dialog":190,"field":1906,"id":2,"expanded":true,"checked":false})");
    WDialogSetTreeViewState(Tree, 7, Tree_State::Checked);  // no item 7
    EXPECT_EQ(WInfoError(), Error_Wrong_Field);
    // The user ticks item 2 and collapses item 1.
    show();
    Get_Message();
    EXPECT_TRUE(WDialogGetTreeViewState(Tree, 2).checked);
    EXPECT_FALSE(WDialogGetTreeViewState(Tree, 1).expanded);
    WDialogSetTreeViewState(Tree, 1, Tree_State::Expanded);
    EXPECT_TRUE(WDialogGetTreeViewState(Tree, 1).expanded);
}

TEST_F(Editor_Grid, ScriptCannotTickAnItemWithoutACheckBox) {
    EXPECT_EXIT(
        {
            start("treecheck 1906 1 1\n");
            WDialogInsertTreeViewItem(Tree, 0, Tree_Relation::Child, 1, "Phase 1");
            show();
            Get_Message();
        },
        ::testing::ExitedWithCode(1), "has no check box");
}
