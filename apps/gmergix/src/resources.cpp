// SPDX-License-Identifier: GPL-3.0-or-later
// gmergix's resources as plain data: the main dialog 102 (every control by
// its number, with the static captions and group boxes of the form), the
// About dialog 104, menu 30001 and tool bar 30101 with their commands and
// hint texts.
#include <ctime>
#include <string>
#include <vector>

#include "gmergix.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"

namespace kestrel::gmergix {

namespace {

using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Menu_Item;
using gui::Tool_Bar_Button;

// Builds a control from its number, kind and own text. The text defaults to empty because entry
// fields are named by a separate caption, while check boxes and push buttons pass their words
// here. Settings beyond these three, such as list entries, limits and grid columns, are assigned
// by main_dialog on a named copy.
Dialog_Field field(int id, Field_Kind kind, const char* label = "") { return Dialog_Field{id, kind, label}; }
// Captions carry real numbers because they are addressed like fields: unticking Twin disables the
// caption 1026 "Name:" along with the entries of the twin block.
Dialog_Field caption(int id, const char* text) { return Dialog_Field{id, Field_Kind::Label, text}; }
Dialog_Field group(int id, const char* text) { return Dialog_Field{id, Field_Kind::Group_Box, text}; }

Menu_Item item(int id, const char* text) { return Menu_Item{id, text, {}, false}; }
// The children are taken by value and moved into the entry, so a braced list of items can be
// written in place. The popup's own number shares the range of the commands and must not equal one
// of them.
Menu_Item popup(int id, const char* text, std::vector<Menu_Item> children) {
    return Menu_Item{id, text, std::move(children), false};
}

// The controls that need more than a number, a kind and a text are completed first as locals, then
// placed in the list of the resource.
gui::Dialog_Resource main_dialog() {
    Dialog_Field kind_list = field(Field_Kind_List, Field_Kind::Drop_List);
    kind_list.items = Reflection_Kind_Entries();
    Dialog_Field type_list = field(Field_Twin_Type, Field_Kind::Drop_List);
    type_list.items = Twin_Type_Entries();
    Dialog_Field domains = field(Field_Domains, Field_Kind::Integer);
    // Zero is allowed, so the spin can stand at no domain at all. The upper limit is mergix's own
    // constant, and a change of it there reaches this field as well.
    domains.minimum = 0;
    domains.maximum = mergix::Max_Twin_Domains;
    // One text column: a domain's nine matrix values (9F10.4) in its row.
    Dialog_Field grid = field(Field_Domain_Grid, Field_Kind::Grid);
    // The cell is free text, so the grid itself does not hold a row to nine numbers. The count is
    // checked on saving: a row of "1 0 0" is refused with the box on bad twin matrix parameters.
    grid.columns = {gui::Grid_Column{"Twin Matrix (row after row)", gui::Cell_Kind::Text, 300, false}};
    grid.report_changes = true;
    Dialog_Field browse = field(Button_Browse, Field_Kind::Push_Button, "Browse...");
    // Ties the button to the entry it serves: the path chosen through Browse is put into the
    // reflection file field.
    browse.beside = Field_Reflection_File;

    // The braces copy the locals above into the resource, so each must be complete by now; a later
    // change to grid or domains would not reach d. No control has coordinates, so keep the order
    // of group box, caption and field when adding one.
    gui::Dialog_Resource d{
        Main_Dialog,
        "GUI Mergix Program",
        {group(1003, "CodeFile"),
         field(Field_Code, Field_Kind::String),
         group(1028, "General Information"),
         caption(1001, "Title:"),
         field(Field_Title, Field_Kind::String),
         caption(1005, "Cell Parameters:"),
         field(Field_Cell, Field_Kind::String),
         caption(1007, "Space Group:"),
         field(Field_Space_Group, Field_Kind::String),
         caption(1015, "Wavelength:"),
         field(Field_Wavelength, Field_Kind::Real),
         field(Field_Powder, Field_Kind::Check_Box, "Create Output File for Powder Pattern Simulation in Kestrel"),
         group(1009, "Reflections Information"),
         caption(1010, "File:"),
         field(Field_Reflection_File, Field_Kind::String),
         browse,
         caption(1013, "Format:"),
         kind_list,
         caption(1018, "Transf. Matrix:"),
         field(Field_Transformation, Field_Kind::String),
         field(Field_Friedel, Field_Kind::Check_Box, "Friedel Law is satisfied"),
         caption(1044, "Scale Factor:"),
         field(Field_Scale, Field_Kind::Real),
         group(1036, "Magnetic Information"),
         caption(1020, "K-vector:"),
         field(Field_Kvec, Field_Kind::String),
         field(Field_Domain_Averaging, Field_Kind::Check_Box, "Average K-domains"),
         group(1023, "TWIN Information"),
         field(Field_Twin, Field_Kind::Check_Box, "Twin"),
         caption(1026, "Name:"),
         field(Field_Twin_Name, Field_Kind::String),
         caption(1033, "Diffractometer:"),
         field(Field_Diffractometer, Field_Kind::String),
         caption(1029, "Type:"),
         type_list,
         caption(1031, "Space Group:"),
         field(Field_Twin_Space_Group, Field_Kind::String),
         caption(1035, "N. Domains:"),
         domains,
         grid,
         caption(1040, "UB-Matrix:"),
         field(Field_Ub, Field_Kind::String),
         caption(1041, "UB-Matrix Transformation:"),
         field(Field_Ub_Transformation, Field_Kind::String),
         field(Button_Help, Field_Kind::Push_Button, "Help")}};
    // Field changes name the field left and the field entered: leaving the
    // K-vector field counts its numbers.
    d.report_focus_changes = true;
    return d;
}

// The version caption starts empty and gets its text when the dialog is shown. The message loop
// passes on push buttons of Main_Dialog only, so this dialog's OK does not reach Dialog_Button
// through it.
gui::Dialog_Resource about_dialog() {
    return gui::Dialog_Resource{About_Dialog,
                                "About...",
                                {caption(1048, "GUI Mergix Program"),
                                 caption(1049, "The Kestrel Suite developers; GPL-3.0-or-later"),
                                 caption(Field_About_Version, ""),
                                 field(1, Field_Kind::Push_Button, "OK")}};
}

// The number of a chosen item arrives in the message loop as value1 and goes to Run_Mergix.
// Whether Save, Print and Run can be used is set later by Set_File_Commands, once the window is
// open.
gui::Menu_Resource main_menu() {
    return gui::Menu_Resource{
        Main_Menu,
        {popup(40001, "&File",
               {item(Command_New, "New"), item(Command_Open, "Open"), item(Command_Save, "Save"),
                item(Command_Print, "Print"), Menu_Item::Separator(), item(Command_Exit, "Exit")}),
         item(Command_Run, "Run"),
         popup(40004, "&View",
               {item(Command_View_Output, "Output File *.out"), item(Command_View_Input, "Input file *.red"),
                item(Command_View_Intensity, "Intensity File *.int"),
                item(Command_View_Rejected, "Rejected reflections *.rej")}),
         popup(40016, "&Help", {item(Command_Manual, "Manual"), item(Command_About, "About ...")})}};
}

// Buttons reuse the menu's command numbers, so both ways lead to the same action; the output
// listing has a button number of its own. The last text of a button is its hint, left empty for
// Open.
gui::Tool_Bar_Resource main_tool_bar() {
    // Short texts stand in for the strip of seven images.
    return gui::Tool_Bar_Resource{Main_Tool_Bar,
                                  {Tool_Bar_Button{Command_New, "New", "New Data"},
                                   Tool_Bar_Button{Command_Open, "Open", ""},
                                   Tool_Bar_Button{Command_Save, "Save", "Save a Mergix File"},
                                   Tool_Bar_Button{Command_Print, "Print", "Print a Mergix File"},
                                   Tool_Bar_Button::Separator(),
                                   Tool_Bar_Button{Command_Run, "Run", "Run a calculation task"},
                                   Tool_Bar_Button{Command_View_Output_Button, "Output",
                                                   "View the final Output Information"},
                                   Tool_Bar_Button::Separator(),
                                   Tool_Bar_Button{Command_Exit, "Exit", "Quit of the Program"}}};
}

}  // namespace

// The entries follow HKL_T from 0 upwards, so an entry's place counted from zero is its HKL_T: a
// file with HKL_T 3 means the fourth entry. An entry inserted in the middle would break that
// match.
const std::vector<std::string>& Reflection_Kind_Entries() {
    static const std::vector<std::string> entries = {
        "h, k, l, F^2, sigma(F^2) (Shelx Format, HKL_T=0)",
        "h, k, l, Int, Sigma (Free Format, HKL_T=1)",
        "Numor, h, k, l, Int, Sigma, Gamma, Nu, Phi (J7 - N6B,Two lines/reflection, HKL_T=2)",
        "h, k, l, Int, Sigma, Code, 2Theta, Omega, Chi, Phi (Kestrel,HKL_T=3)",
        "Numor, h, k, l, Int, Sigma, Theta, Omega, Chi, Phi (Fourscan5 - hkl Integers, HKL_T=4)",
        "Numor, h, k, l, Int, Sigma, Theta, Omega, Chi, Phi (Fourscan5 - hkl reals, HKL_T=5)",
        "Numor, h, k, l, Int, Sigma, Theta, Omega, Chi, Phi (Fourscan5 - R4Q, HKL_T=6)",
        "h, k, l, F^2, Sigma(F^2), Code,  Lambda, 2Theta, Absorpt, Tbar (SXD-ISIS, HKL_T=7)",
        "Flipping Ratios - P2 (HKL_T=8)",
        "Numor,h,k,l,F2,SF2,Gamma,Omega,Chi,Phi (Peakmill, HKL_T=9)"};
    return entries;
}

// These follow TWIN_typ, which starts at 1, so unlike the reflection kinds the place counted from
// zero is one less than the value. A file with type 4 has no entry here and is refused on reading.
const std::vector<std::string>& Twin_Type_Entries() {
    static const std::vector<std::string> entries = {"Type 1", "Type 2", "Type 3"};
    return entries;
}

std::string Today_Text() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // Fills the local tm with local time, without the shared buffer that localtime returns.
    localtime_r(&now, &tm);
    // tm_mon counts from 0 and tm_year from 1900: day 5, month 2 and year 124 give 05/03/2024. The
    // zero padding keeps the text at ten characters.
    return core::fmt_int(tm.tm_mday, 2, 2) + "/" + core::fmt_int(tm.tm_mon + 1, 2, 2) + "/" +
           core::fmt_int(tm.tm_year + 1900, 4, 4);
}

// Must run before open_main_window, which refers to the menu, tool bar and main dialog by number
// alone.
void Register_Resources() {
    gui::Register_Dialog(main_dialog());
    gui::Register_Dialog(about_dialog());
    gui::Register_Menu(main_menu());
    gui::Register_Tool_Bar(main_tool_bar());
}

}  // namespace kestrel::gmergix
