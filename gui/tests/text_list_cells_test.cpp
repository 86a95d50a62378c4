// SPDX-License-Identifier: GPL-3.0-or-later
// Multi-line text boxes, list boxes and grid entries through the headless
// backend: a text with CR LF line ends put, typed by a script line with its
// escapes and read back; a list box taking the drop-list calls and the
// user's choice with its Field_Changed message; a cell line naming a loaded
// dialog that is not current; Integer and Real cells that keep a text that
// is not a number, and the readers that tell it.
#include <gtest/gtest.h>

#include <cstdlib>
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

constexpr int Atoms_Dialog = 170, Atoms_Box = 1700, Atoms_Name = 1701;
constexpr int Phase_Dialog = 171, Phase_List = 1710, Phase_Drop = 1711;
constexpr int Peaks_Dialog = 172, Peaks_Grid = 1720;
constexpr int Other_Dialog = 173, Other_Name = 1730;

void register_dialogs() {
    Dialog_Field box{Atoms_Box, Field_Kind::Text_Box};
    box.fixed_pitch = true;
    box.font_points = 10;
    Register_Dialog({Atoms_Dialog,
                     "Atoms",
                     {box, {Atoms_Name, Field_Kind::String, "File:"}, {1, Field_Kind::Push_Button, "OK"}}});
    Register_Dialog({Phase_Dialog,
                     "Phases",
                     {{Phase_List, Field_Kind::List_Box, "Phases:", 0, 0, {}, {"Si", "LaB6", "Al2O3"}},
                      {Phase_Drop, Field_Kind::Drop_List, "Radiation:", 0, 0, {}, {"Cu", "Mo"}},
                      {1, Field_Kind::Push_Button, "OK"}}});
    Register_Dialog({Peaks_Dialog,
                     "Peaks",
                     {{Peaks_Grid, Field_Kind::Grid, "", 0, 0,
                       {{"Position", Cell_Kind::Real, 40, false, "(F10.4)"},
                        {"Code", Cell_Kind::Integer, 20},
                        {"Name", Cell_Kind::Text, 40}}},
                      {1, Field_Kind::Push_Button, "OK"}}});
    Register_Dialog({Other_Dialog,
                     "Other",
                     {{Other_Name, Field_Kind::String, "Name:"}, {1, Field_Kind::Push_Button, "OK"}}});
}

class Text_List_Cells : public ::testing::Test {
protected:
    void SetUp() override { register_dialogs(); }
    void TearDown() override { Gui_End(); }
};

}  // namespace

TEST_F(Text_List_Cells, TextBoxKeepsCrLfBothWaysAndTheScriptEscapesMakeThem) {
    // A script line: \n is one line break, \\ one backslash, \t stays as typed.
    Gui_Start_Headless(R"(set 1700 "C:\\data\\si.cif\nTi  0.0 0.0\n\tO  0.3\n")"
                       "\n"
                       R"(set 1701 C:\new)"
                       "\nbutton 1\n");
    WDialogLoad(Atoms_Dialog);
    const Field_Model* f = Loaded_Field(Atoms_Dialog, Atoms_Box);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->fixed_pitch);
    EXPECT_EQ(f->font_points, 10);
    EXPECT_EQ(WDialogGetString(Atoms_Box), "");  // a text box starts empty

    const std::string atoms = "Title Si\r\nSi  0.125 0.125 0.125\r\n";
    WDialogPutString(Atoms_Box, atoms);
    EXPECT_EQ(WDialogGetString(Atoms_Box), atoms);
    EXPECT_EQ(calls("WDialogPutString").back(),
              R"({"call":"WDialogPutString","dialog":170,"field":1700,"text":"Title Si\r\nSi  0.125 0.125 0.125\r\n"})");
    // Calls of another kind are ignored as for any field.
    WDialogPutInteger(Atoms_Box, 3);
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WDialogPutInteger","dialog":170,"field":1700,"ignored":true})");
    EXPECT_EQ(WDialogGetString(Atoms_Box), atoms);
    // The atoms window holds up to ~8000 characters: 400 lines of 20 come back whole.
    std::string big;
    for (int i = 0; i < 400; ++i) big += "Atom" + std::to_string(1000 + i) + " 0.1 0.2 0.3\r\n";
    ASSERT_GE(big.size(), 8000u);
    WDialogPutString(Atoms_Box, big);
    EXPECT_EQ(WDialogGetString(Atoms_Box), big);

    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Modal);
    EXPECT_EQ(Dialog_Exit_Button(), 1);
    EXPECT_EQ(WDialogGetString(Atoms_Box), "C:\\data\\si.cif\r\nTi  0.0 0.0\r\n\\tO  0.3\r\n");
    // A String field takes the backslashes as typed (a path).
    EXPECT_EQ(WDialogGetString(Atoms_Name), "C:\\new");
    EXPECT_EQ(calls("set").front(),
              R"({"call":"set","dialog":170,"field":1700,"text":"C:\\data\\si.cif\r\nTi  0.0 0.0\r\n\\tO  0.3\r\n"})");
}

TEST_F(Text_List_Cells, ListBoxTakesTheDropListCallsAndTheUsersChoice) {
    Gui_Start_Headless("choose 1710 2\nchoose 1710 2\nbutton 1\nchoose 1710 5\n");
    WDialogLoad(Phase_Dialog);
    // Loaded with the resource's items, the first chosen.
    EXPECT_EQ(Dialog_Menu_Items(Phase_List), (std::vector<std::string>{"Si", "LaB6", "Al2O3"}));
    EXPECT_EQ(WDialogGetOption(Phase_List), 1);
    WDialogPutMenu(Phase_List, {"Si", "LaB6", "Al2O3", "CeO2"}, 3);
    EXPECT_EQ(calls("WDialogPutMenu").back(),
              R"({"call":"WDialogPutMenu","dialog":171,"field":1710,"items":["Si","LaB6","Al2O3","CeO2"],"option":3})");
    EXPECT_EQ(WDialogGetOption(Phase_List), 3);
    WDialogPutOption(Phase_List, 9);  // outside the list: ignored
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WDialogPutOption","dialog":171,"field":1710,"ignored":true})");
    WDialogPutOption(Phase_List, 4);
    EXPECT_EQ(WDialogGetOption(Phase_List), 4);
    WDialogPutString(Phase_List, "text");  // not a text field: ignored
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WDialogPutString","dialog":171,"field":1710,"ignored":true})");

    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    // The user's choice: the model holds it when its message comes.
    Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Field_Changed);
    EXPECT_EQ(m.window, Phase_Dialog);
    EXPECT_EQ(m.value1, Phase_List);
    EXPECT_EQ(m.value2, Phase_List);
    EXPECT_EQ(WDialogGetOption(Phase_List), 2);
    // The item already chosen queues nothing: the next message is the button.
    m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Push_Button);
    EXPECT_EQ(calls("choose")[1], R"({"call":"choose","dialog":171,"field":1710,"option":2,"queued":false})");
    // The drop list beside it is untouched.
    EXPECT_EQ(WDialogGetOption(Phase_Drop), 1);
    // An item outside the list is what the user cannot choose.
    EXPECT_EXIT(Get_Message(), ::testing::ExitedWithCode(1),
                "line 4: \"choose\": field 1710 of dialog 171 has no item 5 \\(4 items\\)");
}

TEST_F(Text_List_Cells, CellLineNamesALoadedDialogThatIsNotCurrent) {
    Gui_Start_Headless("cell 172 1720 2 1 30.25\nset 1730 hello\nbutton 1 173\n");
    WDialogLoad(Peaks_Dialog);
    WGridRows(Peaks_Grid, 3);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    WDialogLoad(Other_Dialog);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    ASSERT_EQ(Current_Dialog(), Other_Dialog);
    const Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Push_Button);
    EXPECT_EQ(m.window, Other_Dialog);
    // Each line reached its dialog; the record names the dialog.
    EXPECT_EQ(calls("cell").front(), R"({"call":"cell","dialog":172,"field":1720,"row":2,"column":1,"text":"30.25"})");
    EXPECT_EQ(Current_Dialog(), Other_Dialog);
    EXPECT_EQ(WDialogGetString(Other_Name), "hello");
    WDialogSelect(Peaks_Dialog);
    double v = -1;
    EXPECT_TRUE(WGridGetCellReal(Peaks_Grid, 1, 2, v));
    EXPECT_DOUBLE_EQ(v, 30.25);
    EXPECT_TRUE(WGridGetCellReal(Peaks_Grid, 1, 1, v));  // the other rows untouched
    EXPECT_DOUBLE_EQ(v, 0.0);
}

// "cell 1720 1 1 5 6": 1720 is no dialog, so field 1720, row 1, column 1,
// the text "5 6", which is no number.
TEST_F(Text_List_Cells, FourNumberCellLineStaysWhenTheFirstIsNoDialog) {
    Gui_Start_Headless("cell 1720 1 1 5 6\nbutton 1\n");
    WDialogLoad(Peaks_Dialog);
    WGridRows(Peaks_Grid, 1);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Modal);
    EXPECT_EQ(calls("cell").front(),
              R"({"call":"cell","dialog":172,"field":1720,"row":1,"column":1,"text":"5 6","readable":false})");
    double v = -1;
    EXPECT_FALSE(WGridGetCellReal(Peaks_Grid, 1, 1, v));
}

TEST_F(Text_List_Cells, ModalDialogKeepsACellLineForAnotherDialog) {
    EXPECT_EXIT(
        {
            Gui_Start_Headless("cell 172 1720 1 1 2.0\nbutton 1\n");
            WDialogLoad(Peaks_Dialog);
            WGridRows(Peaks_Grid, 1);
            WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
            WDialogLoad(Other_Dialog);
            WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Modal);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "cannot answer modal dialog 173 .*into dialog 172");
}

TEST_F(Text_List_Cells, CellsKeepTextsThatAreNoNumbersAndTheReadersTellThem) {
    // Cells by row, then column: column 1 Real, column 2 Integer.
    Gui_Start_Headless(
        "cell 1720 1 1 1.5x\n"
        "cell 1720 1 2 7\n"
        "cell 1720 2 1 \" 2.5 \"\n"
        "cell 1720 2 2 1.5\n"
        "cell 1720 3 1 \"\"\n"
        "cell 1720 3 2 -12\n"
        "cell 1720 4 1 1.5D2\n"
        "button 1\n");
    WDialogLoad(Peaks_Dialog);
    WGridRows(Peaks_Grid, 4);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Modal);
    ASSERT_EQ(Dialog_Exit_Button(), 1);

    // The text, what it reads as, and whether it reads (1.5D2: a Fortran D
    // exponent, 1.5 x 10^2).
    struct Real_Case {
        int row;
        bool readable;
        double value;
    };
    for (const Real_Case& c : {Real_Case{1, false, 0.0}, Real_Case{2, true, 2.5}, Real_Case{3, false, 0.0},
                               Real_Case{4, true, 150.0}}) {
        SCOPED_TRACE(c.row);
        double v = 99;
        EXPECT_EQ(WGridGetCellReal(Peaks_Grid, 1, c.row, v), c.readable);
        EXPECT_DOUBLE_EQ(v, c.value);
        EXPECT_DOUBLE_EQ(WGridGetCellReal(Peaks_Grid, 1, c.row), c.value);
    }
    struct Integer_Case {
        int row;
        bool readable;
        long value;
    };
    for (const Integer_Case& c : {Integer_Case{1, true, 7}, Integer_Case{2, false, 0}, Integer_Case{3, true, -12}}) {
        SCOPED_TRACE(c.row);
        long v = 99;
        EXPECT_EQ(WGridGetCellInteger(Peaks_Grid, 2, c.row, v), c.readable);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(WGridGetCellInteger(Peaks_Grid, 2, c.row), c.value);
    }
    EXPECT_EQ(calls("cell").front(),
              R"({"call":"cell","dialog":172,"field":1720,"row":1,"column":1,"text":"1.5x","readable":false})");
    const auto reads = calls("WGridGetCellReal");
    EXPECT_EQ(reads[0],
              R"({"call":"WGridGetCellReal","dialog":172,"field":1720,"column":1,"row":1,"value":0,"text":"1.5x","readable":false})");
    EXPECT_EQ(reads[2],
              R"({"call":"WGridGetCellReal","dialog":172,"field":1720,"column":1,"row":2,"value":2.5,"text":"2.5","readable":true})");

    // A program's put makes the cell readable again.
    WGridPutCellReal(Peaks_Grid, 1, 1, 3.0);
    double v = 0;
    EXPECT_TRUE(WGridGetCellReal(Peaks_Grid, 1, 1, v));
    EXPECT_DOUBLE_EQ(v, 3.0);
    WGridPutCellInteger(Peaks_Grid, 2, 2, 4);
    long n = 0;
    EXPECT_TRUE(WGridGetCellInteger(Peaks_Grid, 2, 2, n));
    EXPECT_EQ(n, 4);
    // A reader that does not fit the cell answers false and 0, recorded as ignored.
    n = 99;
    EXPECT_FALSE(WGridGetCellInteger(Peaks_Grid, 1, 1, n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Headless_Record().back(),
              R"({"call":"WGridGetCellInteger","dialog":172,"field":1720,"column":1,"row":1,"ignored":true})");
    v = 99;
    EXPECT_FALSE(WGridGetCellReal(Peaks_Grid, 1, 9, v));
    EXPECT_EQ(v, 0.0);
}
