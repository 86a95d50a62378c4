#include "window.hpp"

#include <string>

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

Opcalc_State& state() {
    static Opcalc_State s;
    return s;
}

using gui::Cell_Kind;
using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Grid_Column;

Dialog_Field field(int id, Field_Kind kind, const char* label = "") { return Dialog_Field{id, kind, label}; }

Dialog_Field integer_field(int id, const char* label, long maximum) {
    Dialog_Field f = field(id, Field_Kind::Integer, label);
    f.minimum = 0;
    f.maximum = maximum;
    return f;
}

Dialog_Field radio(int id, const char* label) {
    Dialog_Field f = field(id, Field_Kind::Radio_Button, label);
    f.group = 1;
    return f;
}

gui::Dialog_Resource main_dialog() {
    Dialog_Field symbol = field(Field_Symbol, Field_Kind::String, "Space Group:");
    symbol.max_length = 60;
    Dialog_Field grid = field(Grid_Operators, Field_Kind::Grid);
    grid.columns = {Grid_Column{"Symmetry Operators", Cell_Kind::Text, 35 * 4, true}};
    Dialog_Field output = field(Field_Output, Field_Kind::Text_Box);
    output.fixed_pitch = true;
    gui::Dialog_Resource d{
        Main_Dialog,
        "Symmetry Calculator",
        {field(1038, Field_Kind::Group_Box, "Space Group Information"),
         symbol,
         field(Button_Go, Field_Kind::Push_Button, "Go!"),
         field(Field_Setting, Field_Kind::String, "(Hermman-Mauguin, Hall, IT Number)   Setting:"),
         field(Field_Generators, Field_Kind::String, ""),
         field(Button_Generators, Field_Kind::Push_Button, "SG from Generators"),
         field(1010, Field_Kind::Group_Box, "General Information"),
         integer_field(Field_Number, "Number of Sp.Group:", 230),
         field(Field_HM, Field_Kind::String, "Hermann-Mauguin:"),
         field(Field_Hall, Field_Kind::String, "Hall Symbol:"),
         field(Field_General, Field_Kind::String, "General Symbol:"),
         field(Field_System, Field_Kind::String, "Crystal System:"),
         field(Field_Laue, Field_Kind::String, "Laue class:"),
         field(Field_Point_Group, Field_Kind::String, "Point group:"),
         field(Field_Lattice, Field_Kind::String, "Bravais Lattice:"),
         integer_field(Field_Reduced, "Reduced # of S.O.:", 48),
         integer_field(Field_Multiplicity, "General multiplicity:", 2147483647L),
         field(Field_Centrosymmetry, Field_Kind::String, "Centrosymmetry:"),
         field(Field_Cell_Axes, Field_Kind::String, "Cell axes"),
         field(Field_Cell_Angles, Field_Kind::String, "Cell angles"),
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
         field(Field_Position, Field_Kind::String, "(x, y, z)"),
         field(1033, Field_Kind::Group_Box, "Other Information"),
         output}};
    d.report_focus_changes = true;
    return d;
}

void show_message(const Message& m) {
    if (m.kind == Message::Kind::info) formats::Info_Message(m.text);
    if (m.kind == Message::Kind::error) formats::Error_Message(m.text);
}

Operator_List chosen_list() {
    gui::WDialogSelect(Main_Dialog);
    // The position of the button that is on, in table order.
    const int chosen = gui::WDialogGetRadioButton(Radio_Full);
    if (chosen == 2) return Operator_List::reduced;
    if (chosen == 3) return Operator_List::no_centring;
    return Operator_List::full;
}

void put_output(const std::string& text) {
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutString(Field_Output, Output_Field_Text(text));
}

// The setting field as it is read, and put back when the step filled it in.
std::string read_setting_field() { return gui::WDialogGetString(Field_Setting); }
void put_back_setting(const std::string& before, const std::string& after) {
    if (after != before) gui::WDialogPutString(Field_Setting, after);
}

void go_pressed() {
    gui::WDialogSelect(Main_Dialog);
    const std::string symbol = gui::WDialogGetString(Field_Symbol);
    std::string setting = read_setting_field();
    const std::string before = setting;
    const Message m = Build_From_Symbol(state(), symbol, setting);
    put_back_setting(before, setting);
    show_message(m);
    // A rejected symbol leaves the display as it was; a rejected setting
    // shows the group in its old setting.
    if (m.display_unchanged) return;
    Show_Space_Group_Info();
}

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
    if (!text.empty()) put_output(text);
}

void orbit_pressed() {
    gui::WDialogSelect(Main_Dialog);
    std::string text;
    const Message m = Atom_Orbit(state().group, gui::WDialogGetString(Field_Position), text, Field_Line_Break);
    show_message(m);
    if (!m.shown()) put_output(text);
}

}  // namespace

void Register_Resources() { gui::Register_Dialog(main_dialog()); }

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
    gui::WGridRows(Grid_Operators, static_cast<int>(d.rows.size()));
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        gui::WGridLabelRow(Grid_Operators, row, d.rows[i].label);
        gui::WGridStateCell(Grid_Operators, 1, row, static_cast<gui::Cell_State>(d.rows[i].state));
        gui::WGridPutCellString(Grid_Operators, 1, row, d.rows[i].text);
    }
    put_output(d.output);
}

int Opcalc_Main() {
    state() = Opcalc_State{};
    Register_Resources();
    gui::Window_Options options;
    options.title = "Symmetry Calculator";
    options.x = 20;
    options.y = 125;
    gui::WindowOpen(options);
    gui::Window_Dialog_Client(gui::Root_Window, Main_Dialog);
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutString(Field_Setting, "a,b,c ;  0,0,0");
    gui::WDialogPutString(Field_Position, "Enter coordinates in this field");
    gui::WDialogPutRadioButton(Radio_Full);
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
                    put_output(Symbols_Text(state().group, chosen_list(), Field_Line_Break));
                    break;
                case Button_Extinctions: put_output(Extinctions_Text(state().group, Field_Line_Break)); break;
                default: break;
            }
        } else if (m.kind == gui::Message_Kind::Field_Changed && m.window == Main_Dialog &&
                   (m.value1 == Radio_Full || m.value1 == Radio_Reduced || m.value1 == Radio_No_Centring)) {
            Show_Space_Group_Info();
        }
    }
    gui::WindowClose();
    gui::Gui_End();
    return 0;
}

}  // namespace kestrel::opcalc
