// SPDX-License-Identifier: GPL-3.0-or-later
// Placed dialogs through the headless backend: a resource that gives its
// size in dialog units keeps its fields' places in the model, answered for
// the current dialog; a dialog laid out as a form, and a wrong field, answer
// nothing.
#include <gtest/gtest.h>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/headless.hpp"

using namespace kestrel::gui;

namespace {

constexpr int Placed = 192, Form = 193;

TEST(Placed_Dialog, PlacesAreKeptForAPlacedDialogOnly) {
    Gui_Start_Headless("");
    Dialog_Field code{1921, Field_Kind::String};
    code.place = {92, 80, 80, 12};
    Dialog_Field box{1922, Field_Kind::Group_Box};
    box.place = {20, 120, 342, 171};
    Dialog_Resource placed{Placed, "Placed", {code, box, {1923, Field_Kind::Label, "Code of files:"}}};
    placed.unit_width = 382;
    placed.unit_height = 299;
    Register_Dialog(placed);
    Register_Dialog({Form, "Form", {code}});

    WDialogLoad(Placed);
    EXPECT_EQ(Dialog_Place(Placed), (Dialog_Units{0, 0, 382, 299}));
    EXPECT_EQ(Dialog_Field_Place(1921), (Dialog_Units{92, 80, 80, 12}));
    EXPECT_EQ(Dialog_Field_Place(1922), (Dialog_Units{20, 120, 342, 171}));
    EXPECT_EQ(Dialog_Field_Place(1923), Dialog_Units{});
    EXPECT_EQ(Dialog_Field_Place(1999), Dialog_Units{});

    WDialogLoad(Form);
    EXPECT_EQ(Dialog_Place(Form), Dialog_Units{});
    EXPECT_EQ(Dialog_Field_Place(1921), Dialog_Units{});
    Gui_End();
}

// A String field limited to two characters, upper-cased as typed, and a
// text column of four: the user's entry is cut and converted, the
// program's put is taken as it is.
TEST(Placed_Dialog, TypedTextIsLimitedAndUpperCased) {
    Gui_Start_Headless("");
    Dialog_Field label{1951, Field_Kind::String};
    label.max_length = 2;
    label.upper_case = true;
    Dialog_Field grid{1952, Field_Kind::Grid};
    grid.columns = {Grid_Column{"Symbol", Cell_Kind::Text, 40}};
    grid.columns[0].max_length = 4;
    Register_Dialog({195, "Limits", {label, grid}});
    WDialogLoad(195);
    WGridRows(1952, 1);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    EXPECT_EQ(User_Types(195, 1951, "gm1"), "");
    EXPECT_EQ(WDialogGetString(1951), "GM");
    EXPECT_EQ(User_Edits_Cell(195, 1952, 1, 1, "Fe_12"), "");
    EXPECT_EQ(WGridGetCellString(1952, 1, 1), "Fe_1");
    WDialogPutString(1951, "abc");
    EXPECT_EQ(WDialogGetString(1951), "abc");
    Gui_End();
}

}  // namespace
