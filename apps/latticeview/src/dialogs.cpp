// SPDX-License-Identifier: GPL-3.0-or-later
// The scene dialogs: their resources, how they are filled from the scene,
// and what their Enter, field changes and list buttons do. The dialogs hold
// copies of the scene; they change it only through its owners' routines
// (cell and box, atoms, bonds, primitives, magnetic descriptions).
#include "dialogs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "magnetic.hpp"
#include "scene.hpp"
#include "scene_lines.hpp"

namespace kestrel::latticeview {

namespace {

using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Field_State;

// Field calls name a field but no dialog: they act on the dialog selected last. Routines such as
// Apply_Dialog_Enter and Run_List_Button therefore select this one again before they return, so
// that the caller's next field call does not land in the dialog just worked on.
constexpr int Main_Dialog = 101;
constexpr int Status_Field = 1006;

// The dialogs loaded at start, in their load order (the splash, 119, is
// loaded and unloaded by the start-up itself, which owns its resource).
constexpr int Loaded_Dialogs[] = {102, 103, 105, 108, 106, 107, 112, 110, 111, 117, 118, 120};

const gui::Colour Entry_Colour{210, 249, 251};
const gui::Colour Bond_Entry_Colour{255, 193, 193};
const gui::Colour Slider_Colour{128, 128, 192};

// The axes' length factor (beside their position).
constexpr int Axes_Length_Field = 1045;
// The x, y and z entries have no consecutive numbers, so loops over the axes go through this table
// instead of adding an index to the first id, as is done for the lamp (1189 + i).
constexpr int Axes_Fields[3] = {1041, 1043, 1062};

// ---------------------------------------------------------------- resources
Dialog_Field field(int id, Field_Kind kind, std::string label = {}) { return Dialog_Field{id, kind, std::move(label)}; }
// Buttons with the same group number within a dialog form one choice. The code reads the choice
// through the id of its first button and gets a 1-based position: 1009 answers 2 when 1010
// (Generators) is chosen. The order of the radio() calls in a resource therefore carries meaning.
Dialog_Field radio(int id, std::string label, int group) {
    Dialog_Field f{id, Field_Kind::Radio_Button, std::move(label)};
    f.group = group;
    return f;
}
// The length given here is repeated where the entry is read back (80 for 1008, 10 for 1080, 1168
// and 1169), so a change here has to be carried over to those places.
Dialog_Field text(int id, std::string label, int max_length, bool upper = false) {
    Dialog_Field f{id, Field_Kind::String, std::move(label)};
    f.max_length = max_length;
    f.upper_case = upper;
    return f;
}
Dialog_Field list(int id) { return Dialog_Field{id, Field_Kind::List_Box, ""}; }
Dialog_Field track(int id, std::string label) { return Dialog_Field{id, Field_Kind::Track_Bar, std::move(label)}; }
Dialog_Field button(int id, std::string label) { return Dialog_Field{id, Field_Kind::Push_Button, std::move(label)}; }
// The pages are numbers of dialogs with resources of their own. A page's fields are read and
// written after selecting the page (109, say), yet their changes are reported with the number of
// the dialog that holds the tab (107).
Dialog_Field tab(int id, std::vector<int> pages) {
    Dialog_Field f{id, Field_Kind::Tab, ""};
    f.pages = std::move(pages);
    return f;
}
Dialog_Field integer(int id, std::string label) { return Dialog_Field{id, Field_Kind::Integer, std::move(label)}; }

// Every dialog shown by a command has an OK (Enter) and a Cancel button.
gui::Dialog_Resource dialog(int id, std::string caption, std::vector<Dialog_Field> fields, bool ok_cancel = true) {
    // Tab pages pass false: the dialog around them already has the two buttons. The buttons are
    // appended last and have the same ids, 1 and 2, in each dialog that gets them.
    if (ok_cancel) {
        fields.push_back(button(1, "OK"));
        fields.push_back(button(2, "Cancel"));
    }
    return gui::Dialog_Resource{id, std::move(caption), std::move(fields)};
}

// Builds the whole set afresh at each call, pages included. The order here does not matter for
// loading, which follows Loaded_Dialogs. The field numbers are repeated as plain numbers in the
// routines below, so a renumbered field must be changed in both places.
std::vector<gui::Dialog_Resource> resources() {
    std::vector<gui::Dialog_Resource> d;
    Dialog_Field grid = field(1012, Field_Kind::Grid);
    grid.columns = {gui::Grid_Column{"Generators", gui::Cell_Kind::Text, 0, false, {}, {}, 50}};
    d.push_back(dialog(102, "Symmetry...",
                       {field(1007, Field_Kind::Label, "Space group symbol :"), text(1008, "", 80),
                        radio(1009, "Symbol", 1), radio(1010, "Generators", 1),
                        field(1011, Field_Kind::Group_Box, " Generators"), grid,
                        field(1056, Field_Kind::Group_Box, "Info"), text(1061, "Hermann-Mauguin", 20),
                        text(1057, "Hall", 16), text(1059, "Crystal system", 12)}));
    d.push_back(dialog(103, "Box limits...",
                       {field(1015, Field_Kind::Real, "Xmin"), field(1017, Field_Kind::Real, "Xmax"),
                        field(1019, Field_Kind::Real, "Ymin"), field(1021, Field_Kind::Real, "Ymax"),
                        field(1023, Field_Kind::Real, "Zmin"), field(1025, Field_Kind::Real, "Zmax")}));
    d.push_back(dialog(105, "Cell parameters...",
                       {field(1029, Field_Kind::Real, "a"), field(1031, Field_Kind::Real, "b"),
                        field(1033, Field_Kind::Real, "c"), field(1035, Field_Kind::Real, "\u03b1"),
                        field(1037, Field_Kind::Real, "\u03b2"), field(1039, Field_Kind::Real, "\u03b3")}));
    {
        Dialog_Field picture{1301, Field_Kind::Picture, ""};
        picture.width = 200;
        picture.height = 120;
        d.push_back(dialog(108, "About...",
                           {field(1300, Field_Kind::Label, "Latticeview Ver-2.0"),
                            field(1302, Field_Kind::Label, "Crystal and magnetic structures in 3-D"), picture}));
    }
    d.push_back(dialog(106, "Axes...",
                       {field(1041, Field_Kind::Real, "x"), field(1043, Field_Kind::Real, "y"),
                        field(1062, Field_Kind::Real, "z"), field(1064, Field_Kind::Check_Box, "Show labels"),
                        radio(1066, "RGB", 1), radio(1067, "Single", 1), button(1068, "Change"),
                        field(Axes_Length_Field, Field_Kind::Real, "Length")}));
    // The tab shows General, Display and Thermal par. in that order, which is why the page numbers
    // are not ascending.
    d.push_back(dialog(107, "Atoms...",
                       {list(1069), button(1070, "Insert"), button(1071, "Delete"), tab(1072, {109, 114, 113})}));
    d.push_back(dialog(109, "General",
                       {text(1080, "Label", 10), text(1081, "Symbol", 2, true), field(1082, Field_Kind::Real, "x"),
                        field(1083, Field_Kind::Real, "y"), field(1084, Field_Kind::Real, "z"),
                        integer(1085, "Multiplicity")},
                       false));
    d.push_back(dialog(113, "Thermal par.",
                       {radio(1090, "Isotropic", 1), radio(1091, "Anisotropic", 1),
                        field(1092, Field_Kind::Real, "U11"), field(1093, Field_Kind::Real, "U22"),
                        field(1094, Field_Kind::Real, "U33"), field(1095, Field_Kind::Real, "U12"),
                        field(1096, Field_Kind::Real, "U13"), field(1097, Field_Kind::Real, "U23")},
                       false));
    d.push_back(dialog(114, "Display",
                       {field(1101, Field_Kind::Check_Box, "Show atom"), field(1103, Field_Kind::Real, "Radius"),
                        field(1106, Field_Kind::Group_Box, "Color"), radio(1107, "From table", 1),
                        radio(1108, "User defined", 1), field(1121, Field_Kind::Label, "Red"), track(1124, ""),
                        field(1122, Field_Kind::Label, "Green"), track(1125, ""),
                        field(1123, Field_Kind::Label, "Blue"), track(1126, ""),
                        field(1104, Field_Kind::Label, "Transparency"), track(1105, "")},
                       false));
    {
        Dialog_Field lattice = field(1110, Field_Kind::Drop_List, "Lattice type :");
        // The order must match the letters "PABCIRF" in Refresh_Magnetic_Lattice, which turns a
        // letter's place in that string into the option to select. An item added or moved here
        // alone would make the list show another lattice than the scene's.
        lattice.items = {"P", "A", "B", "C", "I", "R", "F"};
        d.push_back(dialog(110, "Magnetic phase...",
                           {lattice, field(1111, Field_Kind::Group_Box, "Propagation vectors"), list(1113),
                            button(1112, "Delete"), field(1117, Field_Kind::Real, "kx"),
                            field(1118, Field_Kind::Real, "ky"), field(1119, Field_Kind::Real, "kz"),
                            button(1120, "Insert")}));
    }
    d.push_back(dialog(111, "Magnetic symmetry operators ...",
                       {field(1128, Field_Kind::Group_Box, "SYMM"), list(1127), text(1130, "", 80),
                        button(1131, "Insert"), button(1132, "Delete"),
                        field(1133, Field_Kind::Group_Box, "MSYM"), list(1134), text(1136, "", 80),
                        button(1137, "Insert"), button(1138, "Delete")}));
    d.push_back(dialog(112, "Bonds...",
                       {list(1139), button(1140, "Delete"), button(1142, "Insert"), tab(1141, {115, 116})}));
    d.push_back(dialog(115, "General",
                       {field(1143, Field_Kind::Group_Box, "Connect by ..."), radio(1144, "Symbol", 1),
                        radio(1145, "Label", 1), text(1168, "Atom 1", 10), text(1169, "Atom 2", 10),
                        field(1149, Field_Kind::Real, "Min distance"), field(1150, Field_Kind::Real, "Max distance")},
                       false));
    d.push_back(dialog(116, "Display",
                       {field(1154, Field_Kind::Check_Box, "Show bond"), field(1156, Field_Kind::Real, "Radius"),
                        field(1155, Field_Kind::Group_Box, "Color"), radio(1157, "From atoms", 1),
                        radio(1158, "User defined", 1), field(1159, Field_Kind::Label, "Red"), track(1163, ""),
                        field(1160, Field_Kind::Label, "Green"), track(1164, ""),
                        field(1161, Field_Kind::Label, "Blue"), track(1165, ""),
                        field(1162, Field_Kind::Label, "Transparency"), track(1166, "")},
                       false));
    d.push_back(dialog(117, "Graphics...",
                       {track(1171, "Graphic quality"), track(1175, "Shininess"),
                        field(1180, Field_Kind::Group_Box, "Specular color"), track(1181, "Red"),
                        track(1182, "Green"), track(1183, "Blue")}));
    d.push_back(dialog(118, "Lamp...",
                       {field(1188, Field_Kind::Group_Box, "Position"), field(1189, Field_Kind::Real, "X"),
                        field(1190, Field_Kind::Real, "Y"), field(1191, Field_Kind::Real, "Z"),
                        field(1195, Field_Kind::Group_Box, "Color"), track(1196, "Red"), track(1197, "Green"),
                        track(1198, "Blue")}));
    // The three sliders are one setting seen from three sides: change_moment writes all of them
    // back after any one has moved.
    d.push_back(dialog(120, "Magnetic moment...",
                       {track(1202, "Arrow length"), track(1203, "Arrow width"), track(1207, "Moment radius")}));
    return d;
}

// ---------------------------------------------------------------- helpers
std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }
// A slider position from a fraction (x 100, truncated as the dialogs show it).
int percent(double v) { return static_cast<int>(v * 100.0); }

// The ids run in the order of the colour's components: red, green, blue, then the slider labelled
// Transparency, which gets the fourth component as it stands. A component of 0.5 puts its slider
// at 50. The page that holds the sliders must be selected beforehand.
void colour_sliders(const int (&ids)[4], const Rgba& c) {
    for (int i = 0; i < 4; ++i) gui::WDialogPutTrackBar(ids[i], percent(c[static_cast<std::size_t>(i)]));
}

// Acts on the selected dialog, so the caller selects the page that holds these fields first.
void set_states(std::initializer_list<int> ids, bool on) {
    for (int id : ids) gui::WDialogFieldState(id, on ? Field_State::Enabled : Field_State::Disabled);
}

// The selected row of a list box: its 1-based index (0: none) and text.
struct Row {
    int index = 0;
    std::string text;
};
// Leaves the given dialog selected. Insert_Kvector_From_Dialog relies on this to read its entries
// straight afterwards, while callers that need a page of the dialog must select that page after
// this call, not before it.
Row selected_row(int dialog, int field) {
    gui::WDialogSelect(dialog);
    return Row{gui::WDialogGetOption(field), trimmed(gui::WDialogGetMenu(field))};
}

// The number of the object a row names: its index when it lies within the
// objects (not the last row), else 0.
int object_of(const Row& row, std::size_t count, const char* new_row) {
    // With 3 atoms the list has 4 rows: rows 1 to 3 give 1 to 3, row 4 (the new one) gives 0, and
    // so does index 0 when nothing is selected. The text test also catches a new row whose index
    // lies within the count, which can happen when the scene has grown since the list was filled.
    if (row.index < 1 || row.index > static_cast<int>(count) || row.text == new_row) return 0;
    return row.index;
}

// ---------------------------------------------------------------- symmetry
void fill_symmetry() {
    const Scene& s = The_Scene();
    gui::WDialogSelect(102);
    // Without a group the grid is emptied and the text entries keep what they show, such as the "P
    // 1" put there on loading.
    if (!s.group) {
        gui::WGridRows(1012, 0);
        return;
    }
    const auto& g = *s.group;
    // The grid takes a limited number of rows. Operators beyond that number are not shown, but the
    // group in the scene keeps them.
    const int n = static_cast<int>(std::min<std::size_t>(g.Operator_Texts.size(), static_cast<std::size_t>(gui::Grid_Max_Rows)));
    if (n > 0) {
        gui::WGridRows(1012, n);
        // Grid rows count from 1 and the operator texts from 0, hence the i - 1 below.
        for (int i = 1; i <= n; ++i) {
            gui::WGridLabelRow(1012, i, core::fmt_int(i, 3));
            gui::WGridPutCellString(1012, 1, i, core::fixed(g.Operator_Texts[static_cast<std::size_t>(i - 1)], 50));
        }
        // Showing a group puts the dialog back into symbol mode, also after a group was entered
        // through generators: the grid then lists the operators for reading and cannot be edited
        // until Generators is chosen again.
        gui::WGridState(1012, gui::Cell_State::Disabled);
        gui::WDialogPutRadioButton(1009);
        const std::string hm = core::fixed(g.HM_Symbol, 20);
        // The entry takes the Hermann-Mauguin symbol, or the Hall symbol when the first is blank,
        // so that a group known only by its Hall symbol still shows something that names it.
        gui::WDialogPutString(1008, core::is_blank(hm) ? core::fixed(g.Hall_Symbol, 16) : hm);
        gui::WDialogPutString(1061, core::fixed(g.HM_Symbol, 20));
        gui::WDialogPutString(1057, core::fixed(g.Hall_Symbol, 16));
        gui::WDialogPutString(1059, core::fixed(g.Crystal_System, 12));
    } else {
        // A group without operator texts is shown as not valid: one row with the identity, and
        // "-NA-" in the three info fields.
        gui::WGridRows(1012, 1);
        gui::WGridLabelRow(1012, 1, core::fmt_int(1, 3));
        gui::WGridPutCellString(1012, 1, 1, "X,Y,Z");
        gui::WDialogPutString(1008, "--Non valid--");
        for (int id : {1061, 1057, 1059}) gui::WDialogPutString(id, "-NA-");
    }
}

// Exactly one side can be edited at a time: the symbol with its label, or the generators' box with
// its grid. This changes the look only, not the scene, and expects dialog 102 to be selected.
void symmetry_mode_states(bool symbol_mode) {
    set_states({1007, 1008}, symbol_mode);
    set_states({1011}, !symbol_mode);
    gui::WGridState(1012, symbol_mode ? gui::Cell_State::Disabled : gui::Cell_State::Enabled);
}

void enter_symmetry() {
    gui::WDialogSelect(102);
    // Any answer other than 2 counts as symbol mode, here and in Apply_Dialog_Change. The two
    // tests must stay alike, or the enabled fields would not be the ones Enter reads.
    const bool symbol_mode = gui::WDialogGetRadioButton(1009) != 2;
    symmetry_mode_states(symbol_mode);
    std::string symbol = gui::WDialogGetString(1008);
    if (symbol.size() > 80) symbol.resize(80);
    if (symbol_mode) {
        // A blank symbol changes nothing and returns before the atoms are rebuilt.
        if (core::is_blank(symbol)) return;
        Set_Scene_Space_Group(trimmed(symbol));
    } else {
        // The generators are the grid's non-blank rows; the group is the one
        // they generate. A grid without any changes nothing.
        std::vector<std::string> generators;
        // The rows are counted in the grid itself, not taken from the scene's group, because the
        // grid may hold other rows than the group has operators. Blank rows in between are
        // skipped.
        const int rows = gui::Grid_Row_Count(1012);
        for (int i = 1; i <= rows; ++i)
            if (std::string g = trimmed(gui::WGridGetCellString(1012, 1, i)); !g.empty())
                generators.push_back(std::move(g));
        if (generators.empty()) return;
        // The symbol entry goes along with the generators; when it holds nothing but blanks an
        // empty string is passed in its place.
        Set_Scene_Space_Group(core::is_blank(symbol) ? std::string() : trimmed(symbol), generators, false);
    }
    // The atoms take the new group now, so that the page shows the
    // selected atom's new multiplicity (the frame would regenerate them
    // only after the page was filled).
    Rebuild_All_Atom_Objects();
    // The dialog is filled again from the scene, so it shows the group the scene now holds and not
    // merely the text that was typed. The atom pages come last, after the rebuild that gives the
    // new multiplicities.
    fill_symmetry();
    Show_Atom_Pages();
}

// ---------------------------------------------------------------- axes
void fill_axes() {
    const Scene& s = The_Scene();
    // Without axes in the scene the dialog keeps the values load_one gave it: -0.30 three times
    // and a length of 2.0.
    if (!s.view_axes) return;
    gui::WDialogSelect(106);
    for (int i = 0; i < 3; ++i) gui::WDialogPutReal(Axes_Fields[i], s.view_axes->position[static_cast<std::size_t>(i)], "(F8.2)");
    gui::WDialogPutReal(Axes_Length_Field, s.view_axes->length, "(F8.2)");
}

// The axes exist with the cell; a value that does not read, or a length
// that is not positive (an arrow of no direction), changes nothing.
void enter_axes() {
    Scene& s = The_Scene();
    if (!s.view_axes) return;
    gui::WDialogSelect(106);
    // All four values are read before any is stored, so one bad entry cannot leave the axes half
    // changed.
    const Vec3 p{gui::WDialogGetReal(1041), gui::WDialogGetReal(1043), gui::WDialogGetReal(1062)};
    const double length = gui::WDialogGetReal(Axes_Length_Field);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) || !std::isfinite(length) ||
        !(length > 0.0)) {
        // Puts the stored values back into the entries, so that the dialog does not go on showing
        // numbers that were not taken.
        fill_axes();
        return;
    }
    s.view_axes->position = p;
    s.view_axes->length = length;
    // Runs after both members are stored, since the rebuilt list has to be made from the new
    // position and the new length together.
    Rebuild_Axes_List();
}

// ---------------------------------------------------------------- cell, box
constexpr int Limit_Fields[6] = {1015, 1017, 1019, 1021, 1023, 1025};
// The order a, b, c, alpha, beta, gamma is shared by the array in fill_cell_and_box and by the two
// triples read_cell passes on. Limit_Fields likewise alternates lower and upper limits, which
// load_one uses through i % 2.
constexpr int Cell_Fields[6] = {1029, 1031, 1033, 1035, 1037, 1039};

void fill_cell_and_box() {
    const Scene& s = The_Scene();
    // The cell and the box are filled independently: a scene may have one without the other, and
    // the dialog of the missing one keeps its present values.
    if (s.view_cell) {
        gui::WDialogSelect(105);
        const View_Cell& c = *s.view_cell;
        const double v[6] = {c.a, c.b, c.c, c.alpha, c.beta, c.gamma};
        for (int i = 0; i < 6; ++i) gui::WDialogPutReal(Cell_Fields[i], v[i], "(F10.4)");
    }
    if (s.limits) {
        gui::WDialogSelect(103);
        const Display_Limits& l = *s.limits;
        const double v[6] = {l.xmin, l.xmax, l.ymin, l.ymax, l.zmin, l.zmax};
        for (int i = 0; i < 6; ++i) gui::WDialogPutReal(Limit_Fields[i], v[i], "(F7.2)");
    }
}

// The box of dialog 103. A box the scene refuses keeps the one shown; on
// OK (said) the box tells the user so, rather than dropping the typed limits
// without a word (a change of one field while typing says nothing).
void read_limits(bool said = false) {
    gui::WDialogSelect(103);
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = gui::WDialogGetReal(Limit_Fields[i]);
    // Set_Display_Limits stands first in the condition, so it runs whatever said is; said decides
    // only about the message. Swapping the two operands would stop changes made while typing from
    // reaching the scene.
    if (!Set_Display_Limits(v[0], v[1], v[2], v[3], v[4], v[5]) && said)
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1,
                         " The box limits typed are not taken (a lower limit above its upper one, a limit beyond " +
                             std::to_string(static_cast<int>(Max_Box_Bound)) + " cells or a box of more than " +
                             std::to_string(static_cast<int>(Max_Box_Cells)) +
                             " cells along an axis): the box shown is kept",
                         "Box limits");
}

// The cell of dialog 105: one that spans no real cell keeps the cell shown,
// and the box says so.
void read_cell() {
    gui::WDialogSelect(105);
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = gui::WDialogGetReal(Cell_Fields[i]);
    // The six entries are passed as typed, three lengths and then three angles. The decision
    // whether they span a cell is left to Set_View_Cell, whose false answer brings up the message.
    if (!Set_View_Cell({v[0], v[1], v[2]}, {v[3], v[4], v[5]}))
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1,
                         " The cell typed is no real cell (a length or an angle not positive, or angles that span "
                         "no cell): the cell shown is kept",
                         "Lattice parameters");
}

// ---------------------------------------------------------------- atoms
constexpr int Atom_Sliders[4] = {1124, 1125, 1126, 1105};
// The four labels and the four sliders are enabled and disabled together, so a greyed slider never
// stands beside an active label. The array behind this namespace-scope list lives as long as the
// list itself, so the list can be passed around at any time.
const std::initializer_list<int> Atom_Colour_Controls = {1121, 1122, 1123, 1104, 1124, 1125, 1126, 1105};

// Gives the 1-based number of the atom, or 0 for no selection and for the new row. It leaves
// dialog 107 selected, so callers select their page after it.
int selected_atom() {
    return object_of(selected_row(107, 1069), The_Scene().atoms.size(), New_Atom_Row);
}

// A change on page 114 of the selected atom (nothing without one).
void change_atom_display(int field) {
    const int n = selected_atom();
    if (n == 0) return;
    gui::WDialogSelect(114);
    // Each case fills in just what its field stands for. Cases that break go on to the common
    // Change_Atom_Object at the end; those that return have done their work or have nothing to
    // change.
    Atom_Change change;
    switch (field) {
        // The box says "Show atom" while the scene stores hidden, so the value is turned round
        // here and again in Show_Atom_Pages.
        case 1101: change.hidden = !gui::WDialogGetCheckBox(1101); break;
        case 1103: {
            const double radius = gui::WDialogGetReal(1103);
            // A radius that is not finite, or that its field in the scene file cannot hold, is
            // dropped without a message, since this also runs while the user is still typing.
            // Insert_Atom_From_Dialog applies the same limits, 6 and 3.
            if (!std::isfinite(radius) || !fit_fields(std::array{radius}, 6, 3)) return;
            change.radius = radius;
            break;
        }
        case 1105:
        case 1124:
        case 1125:
        case 1126: {
            // Whichever slider moved, all four are read, because the colour is set as a whole.
            // Positions 100, 50, 0 and 100 give 1.0, 0.5, 0.0 and 1.0.
            Rgba c;
            for (int i = 0; i < 4; ++i) c[static_cast<std::size_t>(i)] = gui::WDialogGetTrackBar(Atom_Sliders[i]) / 100.0;
            change.colour = c;
            break;
        }
        case 1107:
            // The pages are filled again after the change, so that the sliders, now disabled, move
            // to the colour the atom holds.
            change.use_table_colour = true;
            set_states(Atom_Colour_Controls, false);
            Change_Atom_Object(n, change);
            Show_Atom_Pages();
            return;
        // Choosing "User defined" only frees the sliders; the scene changes when one of them is
        // moved. Filling the pages here would undo the choice, because the atom still has its
        // table colour and Show_Atom_Pages would set the button back to 1107.
        case 1108: set_states(Atom_Colour_Controls, true); return;
        default: return;
    }
    Change_Atom_Object(n, change);
}

// ---------------------------------------------------------------- bonds
constexpr int Bond_Sliders[4] = {1163, 1164, 1165, 1166};
const std::initializer_list<int> Bond_Colour_Controls = {1159, 1160, 1161, 1162, 1163, 1164, 1165, 1166};

// ---------------------------------------------------------------- settings
void fill_settings() {
    const Scene& s = The_Scene();
    gui::WDialogSelect(117);
    gui::WDialogPutTrackBar(1171, s.primitives.saved_sphere_slices);
    gui::WDialogPutTrackBar(1175, s.shininess);
    // Relies on the red, green and blue sliders having consecutive numbers, 1181 to 1183. The
    // lamp's entries (1189 to 1191) and sliders (1196 to 1198) below are addressed in the same
    // way.
    for (int i = 0; i < 3; ++i) gui::WDialogPutTrackBar(1181 + i, percent(s.specular_colour[static_cast<std::size_t>(i)]));
    gui::WDialogSelect(118);
    for (int i = 0; i < 3; ++i) {
        gui::WDialogPutReal(1189 + i, s.lamp_position[static_cast<std::size_t>(i)], "(F8.2)");
        gui::WDialogPutTrackBar(1196 + i, percent(s.lamp_colour[static_cast<std::size_t>(i)]));
    }
    gui::WDialogSelect(120);
    gui::WDialogPutTrackBar(1203, percent(s.primitives.head_radius));
    // The slider shows the length of the arrow's head, while the settings hold that of the shaft.
    // The two share a total of 1, so a shaft of 0.75 puts the slider at 25.
    gui::WDialogPutTrackBar(1202, percent(1.0 - s.primitives.shaft_length));
    gui::WDialogPutTrackBar(1207, percent(s.primitives.shaft_radius));
}

void change_graphics(int field) {
    gui::WDialogSelect(117);
    Scene& s = The_Scene();
    // Every field handled here is a slider, so one read serves all cases. The slices go through
    // Set_Primitive_Slices; the shininess and the specular colour are stored in the scene
    // directly.
    const int v = gui::WDialogGetTrackBar(field);
    switch (field) {
        case 1171: Set_Primitive_Slices(v); break;
        case 1175: s.shininess = v; break;
        case 1181:
        case 1182:
        // The field number gives the component: slider 1182 at 40 sets component 1 (green) to 0.4.
        case 1183: s.specular_colour[static_cast<std::size_t>(field - 1181)] = v / 100.0; break;
        default: break;
    }
}

void change_lamp(int field) {
    gui::WDialogSelect(118);
    Scene& s = The_Scene();
    // Handles one field per call. Apply_Dialog_Change calls it for the field that changed, and
    // Apply_Dialog_Enter for the three position entries in turn. Other field numbers fall through
    // both tests and change nothing.
    if (field >= 1189 && field <= 1191) {
        const double v = gui::WDialogGetReal(field);
        // A value that does not read (not finite) leaves the lamp where it is.
        if (std::isfinite(v)) s.lamp_position[static_cast<std::size_t>(field - 1189)] = v;
    } else if (field >= 1196 && field <= 1198) {
        s.lamp_colour[static_cast<std::size_t>(field - 1196)] = gui::WDialogGetTrackBar(field) / 100.0;
    }
}

void change_moment(int field) {
    gui::WDialogSelect(120);
    const int v = gui::WDialogGetTrackBar(field);
    switch (field) {
        // The setters get the slider position itself, 0 to 100 style, and not a fraction as the
        // lamp and the specular colour do.
        case 1202: Set_Arrow_Head_Length(v); break;
        case 1203: Set_Arrow_Head_Radius(v); break;
        case 1207: Set_Arrow_Shaft_Radius(v); break;
        default: return;
    }
    // A refused value: the slider shows the setting again.
    const Primitive_Settings& p = The_Scene().primitives;
    // Selected anew, so that the three writes reach dialog 120 whatever the setters left selected.
    // All three sliders are written, not only the one that moved.
    gui::WDialogSelect(120);
    gui::WDialogPutTrackBar(1203, percent(p.head_radius));
    gui::WDialogPutTrackBar(1202, percent(1.0 - p.shaft_length));
    gui::WDialogPutTrackBar(1207, percent(p.shaft_radius));
}

// ---------------------------------------------------------------- magnetic
Magnetic_Description* first_description() {
    // Dialogs 110 and 111 work on the first description alone. The pointer leads into the vector
    // of descriptions, so it must be fetched again after anything that adds or removes one; a null
    // result means there is no magnetic phase.
    auto& d = The_Magnetic().descriptions;
    return d.empty() ? nullptr : &d.front();
}

void show_selected_kvector() {
    const Magnetic_Description* d = first_description();
    if (!d || d->kvectors.empty()) return;
    // The new row and an empty selection both give 0 and leave the three entries as they are, so
    // numbers being typed for a new vector are kept.
    const int n = object_of(selected_row(110, 1113), d->kvectors.size(), New_Kvector_Row);
    if (n == 0) return;
    const Vec3& k = d->kvectors[static_cast<std::size_t>(n - 1)];
    gui::WDialogSelect(110);
    for (int i = 0; i < 3; ++i) gui::WDialogPutReal(1117 + i, k[static_cast<std::size_t>(i)], "(F7.3)");
}

// ---------------------------------------------------------------- magnetic operators
bool loaded(int id);

// The two lists of dialog 111 run in parallel: row i of each is operator i
// of the first magnetic description, its SYMM text in 1127 and its MSYM
// texts (one per operator set, joined by "; ") in 1134. The SYMM list ends
// with the row that stands for a new operator.
constexpr const char* New_Operator_Row = "-New operator-";
// Rows are joined with a blank after the semicolon but split at the semicolon alone, with each
// piece trimmed. A row shown in 1134 and sent back through the entry therefore gives the same
// sets, and text typed without the blank is read as well.
constexpr const char* Msym_Separator = "; ";

std::string msym_row(const std::vector<std::string>& sets) {
    std::string row;
    for (std::size_t i = 0; i < sets.size(); ++i) row += (i ? Msym_Separator : "") + trimmed(sets[i]);
    return row;
}

// The operator sets of an MSYM row as typed: split at each ';'.
std::vector<std::string> msym_sets(std::string_view text) {
    // Gives at least one set, even for an empty text. "u,v,w; -u,-v,-w" gives two sets, and
    // "u,v,w;" gives "u,v,w" and an empty one, which readable_operator then refuses. The pieces
    // are copied into strings, so the result does not depend on the text passed in.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = text.find(';', start);
        out.push_back(trimmed(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start)));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return out;
}

// Whether an operator's first three components read as one (a SYMM text,
// or an MSYM one with u, v, w standing for x, y, z).
bool readable_operator(std::string text, bool magnetic) {
    // A blank text is refused before the reader sees it. The text is taken by value because the
    // magnetic letters are rewritten in place: "u,-v,w" becomes "x,-y,z" for the test, while the
    // caller keeps and stores the text with u, v and w.
    if (core::is_blank(text)) return false;
    if (magnetic)
        for (char& c : text) {
            if (c == 'u' || c == 'U') c = 'x';
            else if (c == 'v' || c == 'V') c = 'y';
            else if (c == 'w' || c == 'W') c = 'z';
        }
    return Operator_Text_Reads(text);
}

// Fills both lists and both entries from the first description. The argument is a 1-based row, and
// anything outside the list means the new row: with 4 operators there are 5 rows, so 0 and 6 both
// select row 5. Callers pass 0 on purpose after a deletion.
void refresh_operator_lists(int selected) {
    if (!loaded(111)) return;
    std::vector<std::string> symm, msym;
    if (const Magnetic_Description* d = first_description())
        for (std::size_t i = 0; i < d->symm_texts.size(); ++i) {
            symm.push_back(trimmed(d->symm_texts[i]));
            msym.push_back(msym_row(d->msym_texts[i]));
        }
    // Only the SYMM list gets this row, so the MSYM list is one shorter. When the new row is
    // selected there is no partner for it: the MSYM list gets selection 0 and both entries are
    // cleared.
    symm.push_back(New_Operator_Row);
    const int rows = static_cast<int>(symm.size());
    if (selected < 1 || selected > rows) selected = rows;
    gui::WDialogSelect(111);
    gui::WDialogPutMenu(1127, symm, selected);
    gui::WDialogPutMenu(1134, msym, selected < rows ? selected : 0);
    gui::WDialogPutString(1130, selected < rows ? symm[static_cast<std::size_t>(selected - 1)] : std::string());
    gui::WDialogPutString(1136, selected < rows ? msym[static_cast<std::size_t>(selected - 1)] : std::string());
}

// The operator a row of either list names (0: none or the new row).
int selected_operator(int list_field) {
    const Magnetic_Description* d = first_description();
    if (!d) return 0;
    const Row row = selected_row(111, list_field);
    // The number of SYMM texts serves for both lists, because the two vectors of the description
    // have the same length. Each routine that adds or removes an operator has to keep them so.
    return object_of(row, d->symm_texts.size(), New_Operator_Row);
}

// The magnetic atoms keep the positions and moments their description's
// operators gave them when they were added: after the operators change
// they are added again, in their order, from what they hold (their
// position is already reduced, so their phases stand as they are). A
// component whose operator set no longer exists is dropped.
void readd_magnetic_atoms() {
    Magnetic_State& m = The_Magnetic();
    // Everything is copied out first, since deleting the atoms destroys the objects the loop reads
    // from. Nothing in the inputs may refer back to them.
    std::vector<Magnetic_Atom_Input> inputs;
    for (const Magnetic_Atom_Object& a : m.atoms) {
        Magnetic_Atom_Input in;
        in.label = a.label;
        in.symbol = a.symbol;
        in.xyz = a.xyz;
        in.scale = a.scale;
        in.hidden = a.hidden;
        in.group = a.group;
        in.description = a.description;
        for (const Moment_Component& c : a.components)
            in.components.push_back(Moment_Input{c.k_number, c.msym_set, c.coefficient, c.phase, c.colour});
        // The envelope's colour, edge and width are carried over only for an atom that has one;
        // for the others the input keeps its defaults.
        if (a.envelope) {
            in.envelope = true;
            in.envelope_colour = a.envelope_colour;
            in.edge = a.edge;
            in.edge_colour = a.edge_colour;
            in.edge_width = a.edge_width;
        }
        inputs.push_back(std::move(in));
    }
    // Without magnetic atoms there is nothing to add again, and the master list is not rebuilt
    // either.
    if (inputs.empty()) return;
    Delete_All_Magnetic_Atoms();
    for (const Magnetic_Atom_Input& in : inputs) Add_Magnetic_Atom(in);
    // Built once, after the last atom has been added, rather than after each of them.
    Build_Magnetic_Master_List();
}

// SYMM Insert: on the new row the operator is appended with the MSYM texts
// of 1136 (as many sets as the others have; the first operator fixes the
// count); on an operator's row its SYMM text is replaced. Texts that do not
// read as operators change nothing.
void insert_symm_operator() {
    Magnetic_Description* d = first_description();
    if (!d) return;
    const Row row = selected_row(111, 1127);
    // Three cases follow from the row: n above 0 replaces that operator's SYMM text, the new row
    // appends an operator, and no selection at all does nothing.
    const int n = object_of(row, d->symm_texts.size(), New_Operator_Row);
    gui::WDialogSelect(111);
    const std::string symm = trimmed(gui::WDialogGetString(1130));
    if (!readable_operator(symm, false)) return;
    if (n > 0) {
        // Replacing leaves the operator's MSYM texts alone, and entry 1136 is not even read;
        // insert_msym_operator is the routine that changes those.
        d->symm_texts[static_cast<std::size_t>(n - 1)] = symm;
    } else {
        if (row.text != New_Operator_Row) return;
        const std::vector<std::string> sets = msym_sets(gui::WDialogGetString(1136));
        // With operators of 2 sets each, a new one must come with exactly 2 as well. The test is
        // skipped for the first operator, which has no others to agree with.
        if (!d->symm_texts.empty() && static_cast<int>(sets.size()) != d->set_count()) return;
        for (const std::string& t : sets)
            if (!readable_operator(t, true)) return;
        // The two vectors grow together, and only after every test has passed. A return between
        // the two lines would leave them with different lengths and shift the pairs the lists
        // show.
        d->symm_texts.push_back(symm);
        d->msym_texts.push_back(sets);
    }
    readd_magnetic_atoms();
    // After a replacement the same operator stays selected. After an append the argument is the
    // number of the new row, which leaves the entries empty and ready for the next operator.
    refresh_operator_lists(n > 0 ? n : static_cast<int>(d->symm_texts.size()) + 1);
}

// MSYM Insert: the selected operator's magnetic parts become those of 1136
// (the same number of sets).
void insert_msym_operator() {
    Magnetic_Description* d = first_description();
    if (!d) return;
    // The MSYM list is asked first, and the SYMM list serves when nothing is selected there.
    // Usually both agree, because choosing a row in either selects the same operator in the other.
    const int n = selected_operator(1134) > 0 ? selected_operator(1134) : selected_operator(1127);
    if (n == 0) return;
    gui::WDialogSelect(111);
    const std::vector<std::string> sets = msym_sets(gui::WDialogGetString(1136));
    // The count is checked before the texts are, and both before anything is stored, so a refused
    // entry leaves the operator and the magnetic atoms untouched.
    if (static_cast<int>(sets.size()) != d->set_count()) return;
    for (const std::string& t : sets)
        if (!readable_operator(t, true)) return;
    d->msym_texts[static_cast<std::size_t>(n - 1)] = sets;
    readd_magnetic_atoms();
    refresh_operator_lists(n);
}

// Either Delete removes the selected operator with its magnetic parts (an
// operator without them, or parts without their operator, has no meaning).
void delete_operator(int list_field) {
    Magnetic_Description* d = first_description();
    if (!d) return;
    const int n = selected_operator(list_field);
    if (n == 0) return;
    // Operators count from 1 and the vectors from 0: n = 3 removes element 2 of both. The same
    // element must go from each, or every later SYMM text would stand beside another operator's
    // MSYM texts.
    d->symm_texts.erase(d->symm_texts.begin() + (n - 1));
    d->msym_texts.erase(d->msym_texts.begin() + (n - 1));
    readd_magnetic_atoms();
    refresh_operator_lists(0);
}

// A row chosen in one list selects the same operator in the other and shows
// its texts in the entries.
void show_selected_operator(int list_field) {
    // The row's index is passed on unchanged. For the new row it is the last one of the SYMM list,
    // so the entries are cleared; without a selection it is 0, which has the same effect.
    const Row row = selected_row(111, list_field);
    refresh_operator_lists(row.index);
}

// Loads one dialog and gives its fields their ranges, colours and starting values. It runs at the
// start for each entry of Loaded_Dialogs, and from Show_Viewer_Dialog for a dialog that is not
// loaded. Several cases write without selecting, so they depend on the load leaving the new dialog
// selected.
void load_one(int id) {
    gui::WDialogLoad(id);
    switch (id) {
        case 102: gui::WDialogPutString(1008, "P 1"); break;
        case 103:
            for (int i = 0; i < 6; ++i) {
                gui::WDialogRangeReal(Limit_Fields[i], -50.0, 50.0);
                // Even places are lower limits and odd ones upper limits, so the dialog starts
                // with 0 to 1 in each direction, a single cell.
                gui::WDialogPutReal(Limit_Fields[i], i % 2 == 0 ? 0.0 : 1.0, "(F7.2)");
                gui::WDialogColour(Limit_Fields[i], Entry_Colour);
            }
            break;
        case 105:
            for (int f : Cell_Fields) {
                gui::WDialogPutReal(f, 0.0, "(F10.4)");
                gui::WDialogColour(f, Entry_Colour);
            }
            break;
        case 106:
            for (int f : Axes_Fields) {
                gui::WDialogPutReal(f, -0.30, "(F8.2)");
                gui::WDialogColour(f, Entry_Colour);
            }
            gui::WDialogPutReal(Axes_Length_Field, 2.0, "(F8.2)");
            gui::WDialogColour(Axes_Length_Field, Entry_Colour);
            break;
        case 107:
            // The pages are not in Loaded_Dialogs, so their setup belongs to the case of the
            // dialog that holds them. Each is selected before its fields are touched, and the last
            // one is still selected on return.
            gui::WDialogSelect(109);
            for (int f : {1080, 1081, 1082, 1083, 1084}) gui::WDialogColour(f, Entry_Colour);
            // The multiplicity is shown and not typed: Show_Atom_Pages writes it, and
            // Insert_Atom_From_Dialog does not read it.
            gui::WDialogFieldState(1085, Field_State::Disabled);
            gui::WDialogSelect(113);
            set_states({1090, 1091, 1092, 1093, 1094, 1095, 1096, 1097}, false);
            gui::WDialogSelect(114);
            gui::WDialogRangeReal(1103, 0.0, 1.0e6);
            gui::WDialogPutRadioButton(1107);
            for (int f : Atom_Sliders) gui::WDialogColour(f, Slider_Colour);
            // Matches the "From table" button set above. The button and the state of the sliders
            // have to be changed together, as Show_Atom_Pages does too.
            set_states(Atom_Colour_Controls, false);
            break;
        case 112:
            gui::WDialogSelect(112);
            gui::WDialogColour(1139, Bond_Entry_Colour);
            gui::WDialogSelect(115);
            gui::WDialogPutRadioButton(1144);
            for (int f : {1168, 1169, 1149, 1150}) gui::WDialogColour(f, Bond_Entry_Colour);
            gui::WDialogRangeReal(1149, 0.0, 20.0);
            gui::WDialogRangeReal(1150, 0.0, 20.0);
            // A new bond starts with distances from 0 to 2, within the range of 0 to 20 set above
            // for both entries.
            gui::WDialogPutReal(1149, 0.0);
            gui::WDialogPutReal(1150, 2.0);
            gui::WDialogSelect(116);
            gui::WDialogPutCheckBox(1154, true);
            gui::WDialogRangeReal(1156, 0.0, 1.0e6);
            gui::WDialogPutRadioButton(1157);
            for (int f : Bond_Sliders) gui::WDialogColour(f, Slider_Colour);
            set_states(Bond_Colour_Controls, false);
            break;
        case 110:
            for (int f : {1117, 1118, 1119}) gui::WDialogColour(f, Entry_Colour);
            break;
        case 117:
            // These two sliders carry plain numbers, up to 60 and up to 128, and not hundredths
            // like the colour sliders, so they are given ranges of their own and are not divided
            // by 100 when read.
            gui::WDialogRangeTrackBar(1171, 0, 60);
            gui::WDialogRangeTrackBar(1175, 0, 128);
            break;
        case 118:
            for (int f : {1189, 1190, 1191}) gui::WDialogColour(f, Entry_Colour);
            break;
        default: break;
    }
}

// Set once the resources have been handed over, so that Load_Viewer_Dialogs registers them itself
// only when that has not been done.
bool registered = false;

// True when the dialog is loaded (it is then current); the routines that
// the commands call do nothing before the dialogs are loaded.
bool loaded(int id) {
    // The test selects the dialog and then asks which one is current, so it moves the selection.
    // Callers such as refresh_operator_lists and Refresh_Atom_List test first and select the
    // dialog or page they need afterwards.
    gui::WDialogSelect(id);
    return gui::Current_Dialog() == id;
}

}  // namespace

// ---------------------------------------------------------------- interface
void Register_Scene_Dialogs() {
    for (const auto& r : resources()) gui::Register_Dialog(r);
    registered = true;
}

void Load_Viewer_Dialogs() {
    // Registration has to come before loading, since a dialog is loaded by its number alone and
    // its fields come from the registered resource.
    if (!registered) Register_Scene_Dialogs();
    for (int id : Loaded_Dialogs) load_one(id);
    gui::WDialogSelect(Main_Dialog);
}

// The status line is written only when its text changes.
void Show_File_Status(const std::string& file_name) {
    gui::WDialogSelect(Main_Dialog);
    if (gui::WDialogGetString(Status_Field) != file_name) gui::WDialogPutString(Status_Field, file_name);
}

// The status line lives in the main dialog and is written even when the scene dialogs are not
// loaded. Dialog 102 stands for all of them in the test below, because Load_Viewer_Dialogs loads
// them together. Each filling routine selects its own dialog, hence the return to the main one at
// the end.
void Fill_Scene_Dialogs(const std::string& file_name, bool status) {
    if (status) Show_File_Status(file_name);
    if (!loaded(102)) return;
    fill_symmetry();
    fill_cell_and_box();
    fill_axes();
    Refresh_Atom_List();
    Refresh_Bond_List();
    Refresh_Magnetic_Lattice();
    refresh_operator_lists(0);
    fill_settings();
    gui::WDialogSelect(Main_Dialog);
}

// Dialogs missing from this switch need nothing on Enter: their settings reach the scene as the
// fields change, or through the list buttons in Run_List_Button.
void Apply_Dialog_Enter(int dialog) {
    switch (dialog) {
        case 102: enter_symmetry(); break;
        case 103: read_limits(true); break;
        case 105: read_cell(); break;
        case 106: enter_axes(); break;
        case 118:
            // Reads the three position entries once more on Enter. The colour sliders are not
            // repeated, as each move of one is passed on by Apply_Dialog_Change.
            for (int f : {1189, 1190, 1191}) change_lamp(f);
            break;
        default: break;
    }
    gui::WDialogSelect(Main_Dialog);
}

void Apply_Dialog_Change(int dialog, int field) {
    switch (dialog) {
        case 102:
            gui::WDialogSelect(102);
            // Choosing Symbol or Generators only switches which fields can be edited. The group
            // itself changes on Enter.
            symmetry_mode_states(gui::WDialogGetRadioButton(1009) != 2);
            break;
        // Each change sends the whole box. While the user moves a box from 0..1 to 3..4, a lower
        // limit of 3 above the old upper limit of 1 is refused quietly, and the box follows once
        // the upper limit has been typed.
        case 103: read_limits(); break;
        case 107:
            // The pages' fields report with the dialog that holds them.
            if (field == 1069)
                Show_Atom_Pages();
            else if (field == 1101 || field == 1103 || field == 1105 || (field >= 1107 && field <= 1108) ||
                     (field >= 1124 && field <= 1126))
                change_atom_display(field);
            break;
        case 110:
            if (field == 1113) show_selected_kvector();
            break;
        case 111:
            if (field == 1127 || field == 1134) show_selected_operator(field);
            break;
        case 112:
            if (field == 1139) Show_Bond_Pages();
            break;
        case 117: change_graphics(field); break;
        case 118: change_lamp(field); break;
        case 120: change_moment(field); break;
        default: break;
    }
    gui::WDialogSelect(Main_Dialog);
}

void Refresh_Atom_List() {
    if (!loaded(107)) return;
    std::vector<std::string> rows = Atom_Name_List();
    const int count = static_cast<int>(The_Scene().atoms.size());
    // Makes the list exactly as long as the scene's atoms, so that a row's index is the atom's
    // number and the new row comes right after the last one. selected_atom depends on this.
    rows.resize(static_cast<std::size_t>(count));
    rows.push_back(New_Atom_Row);
    gui::WDialogSelect(107);
    // Selects the last atom after every refresh: with 3 atoms there are 4 rows and row 3 is
    // selected. An empty scene gives 0, so no atom is selected and the pages show the placeholder.
    gui::WDialogPutMenu(1069, rows, count);
    Show_Atom_Pages();
}

void Show_Atom_Pages() {
    if (!loaded(107)) return;
    const int n = selected_atom();
    // No atom selected: the placeholder of a number that names none.
    const Atom_Object atom = Get_Atom_Object(n == 0 ? static_cast<int>(The_Scene().atoms.size()) + 1 : n);
    gui::WDialogSelect(109);
    gui::WDialogPutString(1080, core::fixed(atom.label, 10));
    gui::WDialogPutString(1081, core::fixed(atom.symbol, 2));
    for (int i = 0; i < 3; ++i) gui::WDialogPutReal(1082 + i, atom.xyz[static_cast<std::size_t>(i)], "(F10.5)");
    gui::WDialogPutInteger(1085, atom.multiplicity);
    gui::WDialogSelect(114);
    gui::WDialogPutCheckBox(1101, !atom.hidden);
    gui::WDialogPutReal(1103, atom.radius, "(F8.3)");
    colour_sliders(Atom_Sliders, atom.colour);
    gui::WDialogPutRadioButton(atom.table_colour ? 1107 : 1108);
    // The sliders can be moved only when the atom has a colour of its own; the colour from the
    // table is shown but cannot be changed there.
    set_states(Atom_Colour_Controls, !atom.table_colour);
    gui::WDialogSelect(Main_Dialog);
}

void Insert_Atom_From_Dialog() {
    // The row is read first, while dialog 107 is selected, and decides at the end between adding
    // and changing. The values come from pages 109 and 114, each selected just before its fields
    // are read.
    const Row row = selected_row(107, 1069);
    const int count = static_cast<int>(The_Scene().atoms.size());
    gui::WDialogSelect(109);
    std::string label = trimmed(gui::WDialogGetString(1080));
    if (label.size() > 10) label.resize(10);
    const std::string symbol = core::fixed(core::Upper_Case(trimmed(gui::WDialogGetString(1081))), 2);
    const Vec3 xyz{gui::WDialogGetReal(1082), gui::WDialogGetReal(1083), gui::WDialogGetReal(1084)};
    gui::WDialogSelect(114);
    const double radius = gui::WDialogGetReal(1103);
    const bool hidden = !gui::WDialogGetCheckBox(1101);
    const bool from_table = gui::WDialogGetRadioButton(1107) == 1;
    // A position or radius that does not read as a finite number adds or
    // changes nothing: the atom's positions would be NaN. Nor does one that
    // its field of the scene file cannot hold (Save would refuse the scene).
    const bool readable = std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]) &&
                          std::isfinite(radius) && fit_fields(xyz, 9, 5) && fit_fields(std::array{radius}, 6, 3);
    // On the new row the entries become a new atom; on an atom's row they replace that atom's
    // values. With no row selected neither branch is taken, and the same holds for values that do
    // not read.
    if (readable && row.text == New_Atom_Row) {
        Add_Atom_Object(label, symbol, xyz, 0.5, radius, hidden);
    } else if (readable && row.index >= 1 && row.index <= count) {
        Atom_Change change;
        change.label = label;
        change.symbol = symbol;
        change.xyz = xyz;
        change.radius = radius;
        change.use_table_colour = from_table;
        Change_Atom_Object(row.index, change);
    }
    // Runs in any case, so entries that were refused are replaced by the values of the atom then
    // selected.
    Refresh_Atom_List();
    gui::WDialogSelect(Main_Dialog);
}

void Delete_Atom_From_Dialog() {
    const int n = selected_atom();
    if (n > 0) Delete_Atom_Object(n);
    // The list is rebuilt after the deletion because the atoms behind the deleted one move up, and
    // the old rows would name the wrong ones.
    Refresh_Atom_List();
    gui::WDialogSelect(Main_Dialog);
}

void Refresh_Bond_List() {
    if (!loaded(112)) return;
    std::vector<std::string> rows = Bond_Name_List();
    const int count = static_cast<int>(The_Scene().bonds.size());
    // As with the atoms, the rows are brought to the number of bonds before the new row is added,
    // so that a row's index is the bond's number.
    rows.resize(static_cast<std::size_t>(count));
    rows.push_back(New_Bond_Row);
    gui::WDialogSelect(112);
    gui::WDialogPutMenu(1139, rows, count);
    Show_Bond_Pages();
}

void Show_Bond_Pages() {
    if (!loaded(112)) return;
    const Row row = selected_row(112, 1139);
    const int count = static_cast<int>(The_Scene().bonds.size());
    const int n = object_of(row, static_cast<std::size_t>(count), New_Bond_Row);
    // With no bond selected, a number one past the last is asked for, as Show_Atom_Pages does for
    // atoms, and the pages show what comes back for it.
    const Bond_Object bond = Get_Bond_Object(n == 0 ? count + 1 : n);
    gui::WDialogSelect(115);
    gui::WDialogPutRadioButton(bond.by_symbol ? 1144 : 1145);
    gui::WDialogPutString(1168, core::fixed(bond.name1, 10));
    gui::WDialogPutString(1169, core::fixed(bond.name2, 10));
    gui::WDialogPutReal(1149, bond.dmin, "(F8.3)");
    gui::WDialogPutReal(1150, bond.dmax, "(F8.3)");
    gui::WDialogSelect(116);
    gui::WDialogPutCheckBox(1154, !bond.hidden);
    gui::WDialogPutReal(1156, bond.radius, "(F8.3)");
    // The page shows one colour, the first colour of the bond's first pair set. A bond that has no
    // pair sets has none to show and gets a mid grey.
    const Rgba colour = bond.pair_sets.empty() ? Rgba{0.5, 0.5, 0.5, 1.0} : bond.pair_sets.front().first_colour;
    colour_sliders(Bond_Sliders, colour);
    gui::WDialogPutRadioButton(bond.colour_given ? 1158 : 1157);
    set_states(Bond_Colour_Controls, bond.colour_given);
    gui::WDialogSelect(Main_Dialog);
}

void Insert_Bond_From_Dialog() {
    const Row row = selected_row(112, 1139);
    // Insert works on the new row only; with an existing bond selected the entries are left alone
    // and no bond is changed. As a refresh selects the last bond, the new row has to be chosen
    // again for each further bond.
    if (row.text == New_Bond_Row) {
        gui::WDialogSelect(116);
        const double radius = gui::WDialogGetReal(1156);
        const bool hidden = !gui::WDialogGetCheckBox(1154);
        gui::WDialogSelect(115);
        std::string a = trimmed(gui::WDialogGetString(1168)), b = trimmed(gui::WDialogGetString(1169));
        if (a.size() > 10) a.resize(10);
        if (b.size() > 10) b.resize(10);
        const double dmin = gui::WDialogGetReal(1149), dmax = gui::WDialogGetReal(1150);
        // The same two entries hold either element symbols or atom labels. The button pair decides
        // which: position 1, button 1144, means symbols.
        const bool by_symbol = gui::WDialogGetRadioButton(1144) == 1;
        // All three numbers must be finite and fit the scene file's fields, or no bond is added.
        // The list is refreshed all the same, which puts a stored bond's values back on the pages.
        if (std::isfinite(radius) && std::isfinite(dmin) && std::isfinite(dmax) &&
            fit_fields(std::array{dmin, dmax, radius}, 7, 3)) {
            if (by_symbol)
                Add_Bond_By_Symbols(a, b, dmin, dmax, radius, hidden);
            else
                Add_Bond_By_Labels(a, b, dmin, dmax, radius, hidden);
        }
        Refresh_Bond_List();
    }
    gui::WDialogSelect(Main_Dialog);
}

void Delete_Bond_From_Dialog() {
    const int n = object_of(selected_row(112, 1139), The_Scene().bonds.size(), New_Bond_Row);
    if (n > 0) Delete_Bond_Object(n);
    Refresh_Bond_List();
    gui::WDialogSelect(Main_Dialog);
}

void Refresh_Magnetic_Lattice() {
    if (const Magnetic_Description* d = first_description(); d && !core::is_blank(d->lattice)) {
        static constexpr std::string_view letters = "PABCIRF";
        // Taking the first character is allowed because a blank lattice was ruled out above, so
        // the trimmed text is not empty. "C" stands at place 3 and selects option 4; a letter that
        // is not in the string leaves the list as it is.
        const std::size_t p = letters.find(trimmed(d->lattice).front());
        if (p != std::string_view::npos) {
            gui::WDialogSelect(110);
            gui::WDialogPutOption(1110, static_cast<int>(p) + 1);
        }
    }
    Refresh_Kvector_List();
}

void Refresh_Kvector_List() {
    if (!loaded(110)) return;
    std::vector<std::string> rows;
    if (const Magnetic_Description* d = first_description())
        for (std::size_t i = 0; i < d->kvectors.size(); ++i) {
            const Vec3& k = d->kvectors[i];
            // Each row starts with the vector's 1-based number, the one by which Set_Kvector and
            // Delete_Kvector address it.
            rows.push_back(core::fmt_int(static_cast<long long>(i + 1), 2) + "- " + core::fmt_fixed(k[0], 7, 3) +
                           core::fmt_fixed(k[1], 7, 3) + core::fmt_fixed(k[2], 7, 3));
        }
    rows.push_back(New_Kvector_Row);
    gui::WDialogSelect(110);
    // The new row is selected after each refresh. show_selected_kvector then finds no vector to
    // show, so entries 1117 to 1119 keep the numbers typed last.
    gui::WDialogPutMenu(1113, rows, static_cast<int>(rows.size()));
    show_selected_kvector();
    gui::WDialogSelect(Main_Dialog);
}

void Insert_Kvector_From_Dialog() {
    const Row row = selected_row(110, 1113);
    // No select is needed before these reads, since selected_row has just left dialog 110
    // selected.
    const Vec3 k{gui::WDialogGetReal(1117), gui::WDialogGetReal(1118), gui::WDialogGetReal(1119)};
    if (std::isfinite(k[0]) && std::isfinite(k[1]) && std::isfinite(k[2])) {
        // Without a magnetic phase there is no description to take them.
        if (row.text == New_Kvector_Row) {
            // The magnetic atoms are not added again here: a vector put at the end changes neither
            // the numbers nor the values of the vectors that existing moments refer to.
            Append_Kvector(k);
        } else if (row.index > 0) {
            Set_Kvector(row.index, k);
            // The moments follow the vector as a saved scene read again
            // would show them (the phase each position takes from its
            // operator and centring depends on k).
            readd_magnetic_atoms();
        }
    }
    Refresh_Kvector_List();
}

void Delete_Kvector_From_Dialog() {
    const Row row = selected_row(110, 1113);
    if (row.index > 0 && row.text != New_Kvector_Row) {
        // With three vectors, deleting the first makes the second number 1 and the third number 2,
        // so a moment component with k_number 2 takes what was the third.
        Delete_Kvector(row.index);
        // The vectors after it move up one number: the moments take the
        // vectors their numbers now name, as the saved scene would.
        readd_magnetic_atoms();
    }
    Refresh_Kvector_List();
}

// The answer tells the caller whether the button was one of these. For any other id it returns
// false before touching the selection, so the caller can go on to handle the button itself.
bool Run_List_Button(int id) {
    switch (id) {
        case 1070: Insert_Atom_From_Dialog(); break;
        case 1071: Delete_Atom_From_Dialog(); break;
        case 1142: Insert_Bond_From_Dialog(); break;
        case 1140: Delete_Bond_From_Dialog(); break;
        case 1120: Insert_Kvector_From_Dialog(); break;
        case 1112: Delete_Kvector_From_Dialog(); break;
        case 1131: insert_symm_operator(); break;
        // Each Delete passes its own list, so the row removed is the one selected in the list
        // beside the button. The effect is the same, as both remove the whole operator.
        case 1132: delete_operator(1127); break;
        case 1137: insert_msym_operator(); break;
        case 1138: delete_operator(1134); break;
        default: return false;
    }
    gui::WDialogSelect(Main_Dialog);
    return true;
}

// Turns a command into its dialog and shows it. False means the command opens none of these
// dialogs, and nothing has been selected or loaded by then.
bool Show_Viewer_Dialog(int command) {
    int id = 0;
    switch (command) {
        case 40009: id = 108; break;
        case 40013: id = 102; break;
        case 40021: id = 105; break;
        case 40015: id = 107; break;
        case 40016: id = 112; break;
        case 40012: id = 110; break;
        case 40019: id = 111; break;
        case 40014: id = 120; break;
        case 40029: id = 117; break;
        case 40026: id = 118; break;
        case 40023: id = 106; break;
        case 40025: id = 103; break;
        default: return false;
    }
    gui::WDialogSelect(id);
    // Loads the dialog when selecting it did not make it current. One loaded here starts with the
    // values of load_one, and the scene's own values come with the next filling.
    if (gui::Current_Dialog() != id) load_one(id);
    // The atom and bond radii and the six box limits step by 0.1 with the
    // arrow keys and by 0.5 (the bond radius 0.3) with Page Up/Down.
    if (id == 107) {
        // The radius lies on a page, so the page is selected for this call. It has to follow the
        // load above, because the page is there only once its dialog is.
        gui::WDialogSelect(114);
        gui::WDialogSpinnerStep(1103, 0.1, 0.5);
    } else if (id == 112) {
        gui::WDialogSelect(116);
        gui::WDialogSpinnerStep(1156, 0.1, 0.3);
    } else if (id == 103) {
        for (int f : {1015, 1017, 1019, 1021, 1023, 1025}) gui::WDialogSpinnerStep(f, 0.1, 0.5);
    }
    // The steps above may have left a page selected, and WDialogShow takes no dialog number, so
    // without this line the page would be shown in place of its dialog.
    gui::WDialogSelect(id);
    // Shown modeless, so the user can go on working in the main window. What is typed arrives
    // later through Apply_Dialog_Change, Apply_Dialog_Enter and Run_List_Button, and the result
    // here says only that the command was handled.
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modeless);
    return true;
}

}  // namespace kestrel::latticeview
