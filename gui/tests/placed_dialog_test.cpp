// SPDX-License-Identifier: GPL-3.0-or-later
// Placed dialogs through the headless backend: a resource that gives its
// size in dialog units keeps its fields' places in the model, answered for
// the current dialog; a dialog laid out as a form, and a wrong field, answer
// nothing.
#include <gtest/gtest.h>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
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

}  // namespace
