// SPDX-License-Identifier: GPL-3.0-or-later
// The resources of the input dialog: dialog 116 with the title and the tab
// control, and its eight pages with their fields, labels, groups, grid
// columns and integer ranges. Real ranges, preset numbers and the radio
// button chosen at start are not carried by a control table; the pages put
// them after the load (Preset_Input_Dialog_Pages).
#include <string>
#include <utility>
#include <vector>

#include "input_dialog.hpp"
#include "kestrel/gui/dlg.hpp"

namespace kestrel::mapforge {

namespace {

using gui::Cell_Kind;
using gui::Dialog_Field;
using gui::Dialog_Resource;
using gui::Field_Kind;
using gui::Grid_Column;

Dialog_Field field(int id, Field_Kind kind, std::string label = {}, int group = 0) {
    Dialog_Field f{id, kind, std::move(label)};
    f.group = group;
    return f;
}
Dialog_Field button_beside(int id, std::string label, int beside) {
    Dialog_Field f{id, Field_Kind::Push_Button, std::move(label)};
    f.beside = beside;
    return f;
}
Dialog_Field drop_list(int id, std::string label, std::vector<std::string> items = {}) {
    Dialog_Field f{id, Field_Kind::Drop_List, std::move(label)};
    f.items = std::move(items);
    return f;
}

// Group boxes and plain labels take ids the program reads nowhere.
constexpr int Plain = 1900;

Dialog_Resource page(int id, std::string caption, std::vector<Dialog_Field> fields) {
    Dialog_Resource r;
    r.id = id;
    r.caption = std::move(caption);
    r.fields = std::move(fields);
    return r;
}

}  // namespace

void Register_Input_Dialog_Resources() {
    using namespace input_dialog;
    using K = Field_Kind;

    gui::Register_Dialog(page(Data_Files, "Data Files",
                              {field(1028, K::String, "Codefile:"), field(1078, K::String, "Work Directory:"),
                               button_beside(Change_Button, "Change...", 1078), field(1049, K::String, "Output file:"),
                               field(1063, K::Check_Box, "Binary file")}));

    gui::Register_Dialog(page(Cell_Parameters, "Cell Parameters",
                              {field(1008, K::Real, "a:"), field(1009, K::Real, "b:"), field(1010, K::Real, "c:"),
                               field(1011, K::Real, "alpha:"), field(1012, K::Real, "beta:"),
                               field(1013, K::Real, "gamma:")}));

    gui::Register_Dialog(page(Space_Group, "Space Group",
                              {field(1021, K::Radio_Button, "Number on International Tables:", 1),
                               gui::Spin_Field(1020, "", 0, 230),
                               field(1022, K::Radio_Button, "Hermann-Mauguin Symbol:", 1), drop_list(1017, ""),
                               field(1023, K::Radio_Button, "Hall Symbol:", 1), drop_list(1018, "")}));

    gui::Register_Dialog(page(
        Revavuz_Calculations, "Revavuz Calculations",
        {drop_list(1016, "Revavuz Synthesis",
                   {"Fobs Synthesis", "Fcal Synthesis", "(Fo-Fc) Difference", "Fobs Patterson", "Fcal Patterson",
                    "A,B User defined"}),
         field(1014, K::Real, "F000:"), field(1015, K::Real, "Scale:"),
         field(Plain + 1, K::Group_Box, "Grid Dimensions"), field(1019, K::Radio_Button, "Automatic", 1),
         field(1024, K::Radio_Button, "User defined", 1), gui::Spin_Field(1025, "Nx:", 0, 1000), gui::Spin_Field(1026, "Ny:", 0, 1000),
         gui::Spin_Field(1027, "Nz:", 0, 1000)}));

    {
        Dialog_Field grid{1007, K::Grid, ""};
        Grid_Column label{"Label", Cell_Kind::Text, 24};
        label.max_length = 4;
        grid.columns = {label,
                        {"x/a", Cell_Kind::Real, 40, false, "(F10.4)"},
                        {"y/b", Cell_Kind::Real, 40, false, "(F10.4)"},
                        {"z/c", Cell_Kind::Real, 40, false, "(F10.4)"},
                        {"Occ", Cell_Kind::Real, 40, false, "(F10.4)"},
                        {"B", Cell_Kind::Real, 40, false, "(F10.4)"}};
        gui::Register_Dialog(page(Atoms_List, "Atoms List",
                                  {field(1003, K::Radio_Button, "Not using atoms", 1),
                                   field(1004, K::Radio_Button, "Atoms in a file", 1),
                                   field(1005, K::Radio_Button, "Atoms list", 1), field(1006, K::String, ""),
                                   button_beside(Browse_Button, "Browse", 1006),
                                   gui::Spin_Field(1268, "Number of Atoms:", 0, 800), grid}));
    }

    gui::Register_Dialog(page(Reflections, "Reflections",
                              {field(1050, K::String, "Reflection file:"),
                               button_beside(Browse_Button, "Browse", 1050),
                               field(Plain + 1, K::Group_Box, "Column Sort"), gui::Spin_Field(1130, "h", 0, 10),
                               gui::Spin_Field(1132, "k", 0, 10), gui::Spin_Field(1133, "l", 0, 10), gui::Spin_Field(1134, "Fo", 0, 10),
                               gui::Spin_Field(1135, "Fc", 0, 10), gui::Spin_Field(1140, "SFo", 0, 10), gui::Spin_Field(1131, "Ph", 0, 10),
                               gui::Spin_Field(1136, "A", 0, 10), gui::Spin_Field(1137, "B", 0, 10),
                               field(Plain + 2, K::Group_Box, "Limits"), field(1077, K::Real, "S min:"),
                               field(1149, K::Real, "S max:"), field(1150, K::Real, "Sigma:")}));

    // The count of peaks: no range is given for it; a negative count would
    // write a scan directive Mapsynth cannot use, so the spin starts at 0,
    // and it ends at the largest count the directive's six digits hold.
    gui::Register_Dialog(page(Search_Peaks, "Search Peaks",
                              {field(1031, K::Check_Box, "Active search procedure"),
                               field(Plain + 1, K::Label, "Numer of peaks to found:"), gui::Spin_Field(1030, "", 0, 999999),
                               field(1123, K::String, "Peaks File:")}));

    gui::Register_Dialog(page(Output_Information, "Output Information",
                              {field(1064, K::Check_Box, "List atoms on Unit cell"),
                               field(1118, K::Check_Box, "Geometric Calculations"),
                               field(Plain + 1, K::Group_Box, "Interatomic distances"),
                               field(1119, K::Real, "d min (A) :"), field(1122, K::Real, "d max (A):"),
                               field(Plain + 2, K::Group_Box, "Interatomic angles"),
                               field(1126, K::Real, "d max (A) :")}));

    Dialog_Field tabs{Tabs, K::Tab, ""};
    tabs.pages.assign(std::begin(Page_Order), std::end(Page_Order));
    Dialog_Resource d = page(Dialog, "Input Data",
                             {field(Plain + 1, K::Group_Box, "Title"), field(Title_Field, K::String, ""), tabs,
                              field(Ok, K::Push_Button, "OK"), field(Cancel, K::Push_Button, "Cancel")});
    // The pages' modify actions follow every edit: focus moves out of a
    // text or number field report as field changes.
    d.report_focus_changes = true;
    gui::Register_Dialog(d);
}

}  // namespace kestrel::mapforge
