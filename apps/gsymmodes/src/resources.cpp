// SPDX-License-Identifier: GPL-3.0-or-later
// gsymmodes's resources as plain data: dialog 101 (every control by its
// number, in the order of the form), menu 30001 and tool bar 30101 with
// their commands and tool tips.
#include <string>
#include <vector>

#include "gsymmodes.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"

namespace kestrel::gsymmodes {

namespace {

using gui::Cell_Kind;
using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Grid_Column;
using gui::Menu_Item;
using gui::Tool_Bar_Button;

Dialog_Field field(int id, Field_Kind kind, const char* label = "") { return Dialog_Field{id, kind, label}; }
Dialog_Field caption(int id, const char* text) { return Dialog_Field{id, Field_Kind::Label, text}; }

// A command or popup with the status-bar line shown while it is highlighted
// (empty: none).
Menu_Item item(int id, const char* text, const char* status = "") {
    return Menu_Item{.id = id, .text = text, .status = status};
}
Menu_Item popup(int id, const char* text, std::vector<Menu_Item> children, const char* status = "") {
    return Menu_Item{.id = id, .text = text, .children = std::move(children), .status = status};
}

gui::Dialog_Resource main_dialog() {
    // The banner: 368 x 60 dialog units of an 8-point font (a quarter of a
    // 6-pixel mean character across, an eighth of a 13-pixel line down).
    Dialog_Field banner = field(Field_Banner, Field_Kind::Picture);
    banner.width = 552;
    banner.height = 98;
    Dialog_Field browse = field(Button_Browse, Field_Kind::Push_Button, "Browse...");
    browse.beside = Field_Working_Directory;
    // Row dialog 102: three reals without headings, 50 units each.
    Dialog_Field k_grid = field(Grid_K_Vector, Field_Kind::Grid);
    k_grid.columns = {Grid_Column{"", Cell_Kind::Real, 50, false, "(F9.5)"},
                      Grid_Column{"", Cell_Kind::Real, 50, false, "(F9.5)"},
                      Grid_Column{"", Cell_Kind::Real, 50, false, "(F9.5)"}};
    Dialog_Field polar = field(Radio_Polar, Field_Kind::Radio_Button, "Polar Vector");
    polar.group = 1;
    Dialog_Field axial = field(Radio_Axial, Field_Kind::Radio_Button, "Axial Vector");
    axial.group = 1;
    // At most two characters, letters turned to upper case as typed.
    Dialog_Field zone = field(Field_Zone_Label, Field_Kind::String);
    zone.max_length = 2;
    zone.upper_case = true;
    Dialog_Field atoms = field(Field_Atom_Count, Field_Kind::Integer);
    atoms.minimum = 0;
    atoms.maximum = Max_Atoms;
    // Row dialog 103: the symbol and the three fractional coordinates.
    Dialog_Field atom_grid = field(Grid_Atoms, Field_Kind::Grid);
    atom_grid.columns = {Grid_Column{"Symbol", Cell_Kind::Text, 40, false, "", {}, 4},
                         Grid_Column{"x/a", Cell_Kind::Real, 50, false, "(F9.5)"},
                         Grid_Column{"y/a", Cell_Kind::Real, 50, false, "(F9.5)"},
                         Grid_Column{"z/a", Cell_Kind::Real, 50, false, "(F9.5)"}};

    gui::Dialog_Resource d{
        Main_Dialog,
        "Symmodes",
        {banner,
         caption(1001, "Code of files:"),
         field(Field_Code, Field_Kind::String),
         caption(1021, "Working Directory:"),
         field(Field_Working_Directory, Field_Kind::String),
         browse,
         field(1018, Field_Kind::Group_Box, ""),
         caption(1003, "Title:"),
         field(Field_Title, Field_Kind::String),
         caption(1005, "SpaceGroup (HM/Hall symbols) or generators separated by \";\""),
         field(Field_Space_Group, Field_Kind::String),
         k_grid,
         caption(1011, "Brillouin Zone Label:"),
         zone,
         polar,
         axial,
         field(Check_Full_Pir, Field_Kind::Check_Box, "Use Full Physically Irreps (PIR_data.txt)"),
         caption(1019, "Number of Atoms:"),
         atoms,
         field(Check_Sublattices, Field_Kind::Check_Box, "Explicit Sublattices"),
         field(Check_Unit_Cell, Field_Kind::Check_Box, "Atoms in unit cell"),
         atom_grid}};
    // The places of the controls in dialog units (382 x 299).
    d.unit_width = 382;
    d.unit_height = 299;
    const struct {
        int id;
        gui::Dialog_Units place;
    } places[] = {
        {Field_Banner, {6, 8, 368, 60}},       {1001, {20, 80, 64, 12}},
        {Field_Code, {92, 80, 80, 12}},         {1021, {20, 100, 64, 10}},
        {Field_Working_Directory, {92, 96, 218, 14}}, {Button_Browse, {322, 96, 40, 14}},
        {1018, {20, 120, 342, 171}},            {1003, {32, 133, 18, 10}},
        {Field_Title, {52, 132, 298, 12}},      {1005, {32, 148, 106, 16}},
        {Field_Space_Group, {146, 148, 206, 16}}, {Grid_K_Vector, {32, 172, 204, 15}},
        {1011, {254, 172, 66, 11}},             {Field_Zone_Label, {324, 172, 30, 12}},
        {Radio_Polar, {32, 196, 60, 12}},       {Radio_Axial, {112, 196, 60, 12}},
        {Check_Full_Pir, {194, 196, 152, 12}},  {1019, {32, 218, 58, 10}},
        {Field_Atom_Count, {92, 216, 30, 12}},  {Check_Sublattices, {149, 216, 80, 12}},
        {Check_Unit_Cell, {242, 216, 80, 12}},  {Grid_Atoms, {52, 232, 254, 52}},
    };
    for (const auto& p : places)
        for (auto& f : d.fields)
            if (f.id == p.id) f.place = p.place;
    // Field changes name the field now current: the atom count's own report
    // follows the number of atoms with the grid's rows.
    d.report_focus_changes = true;
    return d;
}

gui::Menu_Resource main_menu() {
    return gui::Menu_Resource{
        Main_Menu,
        {popup(40001, "&File",
               {item(Command_New, "New", "New Data"), item(Command_Open, "Open...", "Open file"),
                Menu_Item::Separator(), item(Command_Save, "Save", "Save data"),
                item(Command_Save_As, "Save as ...", "Save data as..."), Menu_Item::Separator(),
                item(Command_Exit, "Exit", "Exit of the  program")}),
         item(Command_Run, "Run", "Run Calculations"),
         popup(Command_Results, "Results",
               {item(Command_View_Igr, "IGR Files", "View a IGR extension files"),
                item(Command_View_Kr, "KR Files", "View a KR extenxion files")},
               "View Calculations"),
         item(Command_Help, "Help", "Help"),
         item(Command_Quit, "Exit", "Quit of the Program")}};
}

gui::Tool_Bar_Resource main_tool_bar() {
    // Short texts stand in for the 16 x 16 pictures.
    return gui::Tool_Bar_Resource{Main_Tool_Bar,
                                  {Tool_Bar_Button{Command_New, "New", "New Data"},
                                   Tool_Bar_Button{Command_Open, "Open", "Open File"},
                                   Tool_Bar_Button{Command_Save, "Save", "Save data on File"},
                                   Tool_Bar_Button{Command_Save_As, "Save as", "Save Data File as..."},
                                   Tool_Bar_Button::Separator(),
                                   Tool_Bar_Button{Command_Run, "Run", "Run Symmodes program"},
                                   Tool_Bar_Button{Command_Results, "Results", "View results of Symmodes calculations"},
                                   Tool_Bar_Button::Separator(),
                                   Tool_Bar_Button{Command_Help, "Help", "Help"},
                                   Tool_Bar_Button{Command_Edit_Input, "Edit", "Edit current input file"},
                                   Tool_Bar_Button::Separator(),
                                   Tool_Bar_Button{Command_Quit, "Exit", "Quit of program"}}};
}

}  // namespace

void Register_Resources() {
    gui::Register_Dialog(main_dialog());
    gui::Register_Menu(main_menu());
    gui::Register_Tool_Bar(main_tool_bar());
}

}  // namespace kestrel::gsymmodes
