// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog 102 as plain data, the message loop and the display of the group.
#include "window.hpp"

#include <string>
#include <vector>

#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/win.hpp"
#include "opcalc.hpp"

namespace kestrel::opcalc {

namespace {

// The multi-line field takes its lines ended by CR LF on every system: the
// carriage return and blank of the model text would show one long line.
constexpr std::string_view Field_Line_Break = "\r\n";

// Holds the one state that the button handlers, Show_Space_Group_Info and the message loop share.
// It is returned by reference, so a group built by go_pressed or generators_pressed is the group
// the later reports work on. As a function-local static it is constructed at the first call.
Opcalc_State& state() {
    static Opcalc_State s;
    return s;
}

using gui::Cell_Kind;
using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Grid_Column;

Dialog_Field field(int id, Field_Kind kind, const char* label = "") { return Dialog_Field{id, kind, label}; }

// The limits are set here because field() leaves them at their defaults. The caller gives the
// upper one, such as 230 for the space-group number.
Dialog_Field integer_field(int id, const char* label, long maximum) {
    Dialog_Field f = field(id, Field_Kind::Integer, label);
    f.minimum = 0;
    f.maximum = maximum;
    return f;
}

// The shared group number ties the three list buttons together. chosen_list works with their
// positions, so main_dialog must keep them in the order full, reduced, no centring.
Dialog_Field radio(int id, const char* label) {
    Dialog_Field f = field(id, Field_Kind::Radio_Button, label);
    f.group = 1;
    return f;
}

Dialog_Field caption(int id, const char* text) { return Dialog_Field{id, Field_Kind::Label, text}; }

// Builds the dialog in two passes: first the fields without places, then a table of places that is
// matched to them by control number. A new control therefore needs an entry in both.
gui::Dialog_Resource main_dialog() {
    Dialog_Field symbol = field(Field_Symbol, Field_Kind::String);
    symbol.max_length = 60;
    Dialog_Field grid = field(Grid_Operators, Field_Kind::Grid);
    // The grid has a single column, which is why Show_Space_Group_Info writes its cells in column
    // 1.
    grid.columns = {Grid_Column{"Symmetry Operators", Cell_Kind::Text, 35 * 4, true}};
    Dialog_Field output = field(Field_Output, Field_Kind::Text_Box);
    // The reports align their columns with blanks, for example three values of 12 characters to a
    // matrix block in the metrics report, so they need characters of equal width.
    output.fixed_pitch = true;
    gui::Dialog_Resource d{
        Main_Dialog,
        "Symmetry Calculator",
        {field(1038, Field_Kind::Group_Box, "Space Group Information"),
         caption(1007, "Space Group:"),
         symbol,
         field(Button_Go, Field_Kind::Push_Button, "Go!"),
         caption(1012, "(Hermman-Mauguin, Hall, IT Number)   Setting:"),
         field(Field_Setting, Field_Kind::String),
         field(Field_Generators, Field_Kind::String),
         field(Button_Generators, Field_Kind::Push_Button, "SG from Generators"),
         field(1010, Field_Kind::Group_Box, "General Information"),
         caption(1013, "Number of Sp.Group:"),
         integer_field(Field_Number, "", 230),
         caption(1014, "Hermann-Mauguin:"),
         field(Field_HM, Field_Kind::String),
         caption(1015, "Hall Symbol:"),
         field(Field_Hall, Field_Kind::String),
         caption(1035, "General Symbol:"),
         field(Field_General, Field_Kind::String),
         caption(1016, "Crystal System:"),
         field(Field_System, Field_Kind::String),
         caption(1017, "Laue class:"),
         field(Field_Laue, Field_Kind::String),
         caption(1018, "Point group:"),
         field(Field_Point_Group, Field_Kind::String),
         caption(1019, "Bravais Lattice:"),
         field(Field_Lattice, Field_Kind::String),
         caption(1021, "Reduced # of S.O.:"),
         integer_field(Field_Reduced, "", 48),
         caption(1020, "General multiplicity:"),
         integer_field(Field_Multiplicity, "", 2147483647L),
         caption(1022, "Centrosymmetry:"),
         field(Field_Centrosymmetry, Field_Kind::String),
         caption(1049, "Cell axes"),
         field(Field_Cell_Axes, Field_Kind::String),
         caption(1050, "Cell angles"),
         field(Field_Cell_Angles, Field_Kind::String),
         field(1011, Field_Kind::Group_Box, "Symmetry Operators"),
         radio(Radio_Full, "Full List"),
         radio(Radio_Reduced, "Reduced set"),
         radio(Radio_No_Centring, "No centring"),
         grid,
         field(1003, Field_Kind::Group_Box, "Calculations"),
         field(Button_Symbols, Field_Kind::Push_Button, "Symbol Operators"),
         field(Button_Metrics, Field_Kind::Push_Button, "Metrics Data"),
         field(Button_Wyckoff, Field_Kind::Push_Button, "Wyckoff positions"),
         field(Button_Extinctions, Field_Kind::Push_Button, "Systematic Extinctions"),
         field(Button_Orbit, Field_Kind::Push_Button, "Orbit of an Atom"),
         caption(1041, "(x, y, z)"),
         field(Field_Position, Field_Kind::String),
         field(1033, Field_Kind::Group_Box, "Other Information"),
         output}};
    // The places of the controls in dialog units (570 x 393): the group on
    // top, its characteristics on the left, the operators on the right, the
    // report buttons and the report below.
    d.unit_width = 570;
    d.unit_height = 393;
    // Drawn for an 8-point font: measured and shown in it.
    d.unit_points = 8;
    // A control number with its rectangle as left, top, width and height. The first box, {6, 4,
    // 558, 56}, ends at 6 + 558 = 564 and so keeps a margin of 6 in the 570 units.
    struct Place {
        int id;
        gui::Dialog_Units place;
    };
    std::vector<Place> places = {
        {1038, {6, 4, 558, 56}},           {1007, {14, 18, 50, 10}},
        {Field_Symbol, {66, 16, 140, 12}}, {Button_Go, {212, 15, 36, 14}},
        {1012, {254, 18, 172, 10}},        {Field_Setting, {428, 16, 128, 12}},
        {Field_Generators, {14, 38, 440, 12}}, {Button_Generators, {460, 37, 96, 14}},
        {1010, {6, 64, 270, 202}},         {1011, {282, 64, 282, 202}},
        {Radio_Full, {290, 78, 60, 10}},   {Radio_Reduced, {356, 78, 62, 10}},
        {Radio_No_Centring, {424, 78, 62, 10}}, {Grid_Operators, {290, 92, 266, 168}},
        {1003, {6, 270, 558, 36}},         {Button_Symbols, {14, 284, 72, 14}},
        {Button_Metrics, {90, 284, 62, 14}}, {Button_Wyckoff, {156, 284, 72, 14}},
        {Button_Extinctions, {232, 284, 86, 14}}, {Button_Orbit, {322, 284, 70, 14}},
        {1041, {398, 287, 28, 10}},        {Field_Position, {428, 285, 128, 12}},
        {1033, {6, 310, 558, 79}},         {Field_Output, {12, 322, 546, 62}},
    };
    // The thirteen label and field rows of "General Information".
    const int rows[][2] = {{1013, Field_Number},  {1014, Field_HM},          {1015, Field_Hall},
                           {1035, Field_General}, {1016, Field_System},      {1017, Field_Laue},
                           {1018, Field_Point_Group}, {1019, Field_Lattice}, {1021, Field_Reduced},
                           {1020, Field_Multiplicity}, {1022, Field_Centrosymmetry},
                           {1049, Field_Cell_Axes}, {1050, Field_Cell_Angles}};
    // Rows are 14 units apart, with the caption 2 units below the top of its field. The last row,
    // i = 12, has its field at 78 + 168 = 246 and ends at 258, inside the box that ends at 64 +
    // 202 = 266. A fourteenth row would end at 272 and cross that border. The bound 13 has to
    // follow the length of the table.
    for (int i = 0; i < 13; ++i) {
        places.push_back({rows[i][0], {14, 80 + 14 * i, 80, 10}});
        places.push_back({rows[i][1], {98, 78 + 14 * i, 170, 12}});
    }
    // Matching is by number, so the order of the two lists does not matter. A place without a
    // field is passed over silently, a field without a place keeps its default one, and for a
    // number listed twice the later place wins.
    for (const auto& p : places)
        for (auto& f : d.fields)
            if (f.id == p.id) f.place = p.place;
    d.report_focus_changes = true;
    return d;
}

// Shows up to two boxes in a fixed order. Blank generators with an unreadable setting give the
// information first and then the error from then_error. A message of another kind with an empty
// then_error shows nothing.
void show_message(const Message& m) {
    if (m.kind == Message::Kind::info) formats::Info_Message(m.text);
    if (m.kind == Message::Kind::error) formats::Error_Message(m.text);
    if (!m.then_error.empty()) formats::Error_Message(m.then_error);
}

Operator_List chosen_list() {
    gui::WDialogSelect(Main_Dialog);
    // The position of the button that is on, in table order.
    const int chosen = gui::WDialogGetRadioButton(Radio_Full);
    // Position 2 is the reduced set and 3 the list without centring. Position 1, like any other
    // value, falls through to the full list.
    if (chosen == 2) return Operator_List::reduced;
    if (chosen == 3) return Operator_List::no_centring;
    return Operator_List::full;
}

// Replaces the whole report field. Output_Field_Text drops the blanks and carriage returns at the
// end, so "abc\r \r " is shown as "abc". An empty text clears the field, as the Wyckoff report
// does for P 21 21 21, which has no special positions.
void put_output(const std::string& text) {
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutString(Field_Output, Output_Field_Text(text));
}

// The setting field as it is read, and put back when the step filled it in.
std::string read_setting_field() { return gui::WDialogGetString(Field_Setting); }
// Writes just when the step changed the text, so what the user typed otherwise stays untouched. A
// blank field, for example, comes back as "a,b,c;0,0,0".
void put_back_setting(const std::string& before, const std::string& after) {
    if (after != before) gui::WDialogPutString(Field_Setting, after);
}

void go_pressed() {
    gui::WDialogSelect(Main_Dialog);
    const std::string symbol = gui::WDialogGetString(Field_Symbol);
    std::string setting = read_setting_field();
    // The build step takes the setting by reference and may fill it in, so the text as read is
    // kept for the comparison in put_back_setting.
    const std::string before = setting;
    const Message m = Build_From_Symbol(state(), symbol, setting);
    // Done ahead of the early return below, so a filled-in setting reaches the field even when the
    // display stays as it was.
    put_back_setting(before, setting);
    show_message(m);
    // A rejected symbol leaves the display as it was; a rejected setting
    // shows the group in its old setting.
    if (m.display_unchanged) return;
    Show_Space_Group_Info();
}

// Runs the same sequence as go_pressed. A message does not mean that nothing happened: with blank
// generators the user is informed, yet the current group is still turned by the setting. That is
// why display_unchanged, and not the presence of a message, decides about the redraw.
void generators_pressed() {
    gui::WDialogSelect(Main_Dialog);
    const std::string generators = gui::WDialogGetString(Field_Generators);
    std::string setting = read_setting_field();
    const std::string before = setting;
    const Message m = Build_From_Generators(state(), generators, setting);
    put_back_setting(before, setting);
    show_message(m);
    if (m.display_unchanged) return;
    Show_Space_Group_Info();
}

void metrics_pressed() {
    gui::WDialogSelect(Main_Dialog);
    const std::string lengths = gui::WDialogGetString(Field_Cell_Axes);
    const std::string angles = gui::WDialogGetString(Field_Cell_Angles);
    std::string setting = read_setting_field();
    const std::string before = setting;
    std::string text;
    const Message m = Metrics_Data(state(), lengths, angles, setting, text, Field_Line_Break);
    put_back_setting(before, setting);
    show_message(m);
    // The text tells whether there is a report, since an error can come with one: the cell 5 6 7
    // with the setting "a,b;0,0,0" gives an error and also the report of the untransformed cell.
    // With incomplete lengths such as "5 6" the text stays empty and the previous report remains
    // on screen.
    if (!text.empty()) put_output(text);
}

void orbit_pressed() {
    gui::WDialogSelect(Main_Dialog);
    std::string text;
    const Message m = Atom_Orbit(state().group, gui::WDialogGetString(Field_Position), text, Field_Line_Break);
    show_message(m);
    // Refused coordinates leave the text empty. Writing it then would wipe the report already
    // shown, so the field is filled just when there was no message.
    if (!m.shown()) put_output(text);
}

}  // namespace

// Has to run before the dialog is attached to a window, because Window_Dialog_Client is given
// nothing but its number.
void Register_Resources() { gui::Register_Dialog(main_dialog()); }

// Redraws the characteristics, the operator grid and the report field from the shared state and
// the radio button that is on. Callers must change the group first, since nothing is passed in.
void Show_Space_Group_Info() {
    const Group_Display d = Space_Group_Display(state().group, chosen_list(), Field_Line_Break);
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutInteger(Field_Number, d.number);
    gui::WDialogPutString(Field_HM, d.hm);
    gui::WDialogPutString(Field_Hall, d.hall);
    gui::WDialogPutString(Field_General, d.general);
    gui::WDialogPutString(Field_System, d.system);
    gui::WDialogPutString(Field_Laue, d.laue);
    gui::WDialogPutString(Field_Point_Group, d.point_group);
    gui::WDialogPutString(Field_Lattice, d.lattice);
    gui::WDialogPutInteger(Field_Reduced, d.reduced);
    gui::WDialogPutInteger(Field_Multiplicity, d.multiplicity);
    gui::WDialogPutString(Field_Centrosymmetry, d.centrosymmetry);
    // The row count is set before the cells are filled, so rows left from a longer list disappear.
    // P n m a fills 8 rows in the full list, while P 21 21 21 gets 6: its 4 operators and 2 empty
    // ones.
    gui::WGridRows(Grid_Operators, static_cast<int>(d.rows.size()));
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        // Grid rows count from 1 and the vector from 0, so rows[0], labelled "  1", goes to grid
        // row 1.
        const int row = static_cast<int>(i) + 1;
        gui::WGridLabelRow(Grid_Operators, row, d.rows[i].label);
        // The state is a plain number cast without a check, so the numbers set by
        // Space_Group_Display must agree with the values of Cell_State. Operator rows carry 1 and
        // the empty filling rows 2.
        gui::WGridStateCell(Grid_Operators, 1, row, static_cast<gui::Cell_State>(d.rows[i].state));
        gui::WGridPutCellString(Grid_Operators, 1, row, d.rows[i].text);
    }
    // This overwrites whatever report was on screen with the setting and the centring vectors of
    // the group.
    put_output(d.output);
}

int Opcalc_Main() {
    // The static state outlives a call, so it is reset here; a second run in the same process
    // would otherwise start with the last group.
    state() = Opcalc_State{};
    Register_Resources();
    gui::Window_Options options;
    options.title = "Symmetry Calculator";
    options.flags = 3;
    options.x = 20;
    options.y = 125;
    gui::WindowOpen(options);
    gui::Window_Dialog_Client(gui::Root_Window, Main_Dialog);
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutString(Field_Setting, "a,b,c ;  0,0,0");
    // This prompt does not read as three numbers, so pressing the orbit button before replacing it
    // gives the message about wrong coordinates.
    gui::WDialogPutString(Field_Position, "Enter coordinates in this field");
    gui::WDialogPutRadioButton(Radio_Full);
    // A close request is the one way out of the loop. Messages that match neither branch are
    // dropped.
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind == gui::Message_Kind::Push_Button) {
            switch (m.value1) {
                case Button_Go: go_pressed(); break;
                case Button_Generators: generators_pressed(); break;
                case Button_Metrics: metrics_pressed(); break;
                case Button_Orbit: orbit_pressed(); break;
                case Button_Wyckoff: put_output(Wyckoff_Text(state().group, Field_Line_Break)); break;
                case Button_Symbols:
                    // This report follows the radio buttons, unlike the Wyckoff and extinction
                    // reports: P n m a gives 4 lines with the reduced set chosen.
                    put_output(Symbols_Text(state().group, chosen_list(), Field_Line_Break));
                    break;
                case Button_Extinctions: put_output(Extinctions_Text(state().group, Field_Line_Break)); break;
                default: break;
            }
        } else if (m.kind == gui::Message_Kind::Field_Changed && m.window == Main_Dialog &&
                   (m.value1 == Radio_Full || m.value1 == Radio_Reduced || m.value1 == Radio_No_Centring)) {
            // The group itself is not rebuilt here. Which button sent the message does not matter
            // either, as chosen_list asks the dialog again. A report on screen gives way to the
            // group's own text.
            Show_Space_Group_Info();
        }
    }
    gui::WindowClose();
    gui::Gui_End();
    return 0;
}

}  // namespace kestrel::opcalc
