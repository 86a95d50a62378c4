// SPDX-License-Identifier: GPL-3.0-or-later
// Resources of the detector-frame viewer: the side dialog 165, the progress
// dialog 166, the UB dialog 181 and the frame pane's tool bar 30107.
#include <limits>

#include "frames/frame_mode.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"

namespace kestrel::tracewell {

namespace {

using gui::Dialog_Field;
using gui::Field_Kind;

// Fills the four members that most controls need and leaves the rest at the Dialog_Field defaults;
// limits, items, a group or a font are set on the returned field, as the helpers below do. The
// beside argument is the id of another field, 0 meaning no tie. In the lists below the field it
// names stands earlier in the same dialog.
Dialog_Field field(int id, Field_Kind kind, std::string label, int beside = 0) {
    Dialog_Field f;
    f.id = id;
    f.kind = kind;
    f.label = std::move(label);
    f.beside = beside;
    return f;
}

// The items keep the order given here. There is no beside argument, so a drop list is not tied to
// another field, though others may tie themselves to it, as Search does to Cycle.
Dialog_Field list(int id, std::string label, std::vector<std::string> items) {
    Dialog_Field f = field(id, Field_Kind::Drop_List, std::move(label));
    f.items = std::move(items);
    return f;
}

// For integers whose accepted range is known. A field that must also show values such as -1 is
// made with field() instead, so that no limits are set on it here.
Dialog_Field ranged(int id, std::string label, long minimum, long maximum) {
    Dialog_Field f = field(id, Field_Kind::Integer, std::move(label));
    f.minimum = minimum;
    f.maximum = maximum;
    return f;
}

// The group number is fixed at 1, which puts H-View, K-View and L-View in one group. A second,
// independent set of radio buttons would need a different number, or it would join these three.
Dialog_Field radio(int id, std::string label) {
    Dialog_Field f = field(id, Field_Kind::Radio_Button, std::move(label));
    f.group = 1;
    return f;
}

gui::Dialog_Resource panel_dialog() {
    using namespace f165;
    // Field limits are long, but numors are handled as int, for instance by Find_Loaded_Numor, so
    // the upper limit stops where int does: 2147483647 with a 32-bit int.
    constexpr long Max_Int = std::numeric_limits<int>::max();
    // The texts are taken in table order without skipping an entry, so a position in the drop list
    // matches the position in Frame_Instruments. Sorting or filtering here would break that match.
    std::vector<std::string> instruments;
    for (const auto& i : Frame_Instruments) instruments.emplace_back(i.text);
    // Display_Frame starts with the range 1 to 1, the same as the initial frame_field_min and
    // frame_field_max; finding a numor of 40 frames changes those two to 1 and 40. In the Cycle
    // list the text equals the position counted from 1, so "3" is the third item, and "---" stands
    // last so that it does not shift the numbers.
    std::vector<Dialog_Field> f = {
        field(1660, Field_Kind::Group_Box, "Instrument Selection"),
        list(Instrument, "", instruments),
        field(Load_Settings, Field_Kind::Check_Box, "Load instrument settings"),
        field(Instrument_File, Field_Kind::String, "Instrument file:"),
        field(Instrument_File_Button, Field_Kind::Push_Button, "...", Instrument_File),
        field(1661, Field_Kind::Group_Box, "Searching by Numor (NFX)"),
        ranged(Search_Numor, "Numor:", 0, Max_Int),
        list(Year, "Year:", {"----"}),
        list(Cycle, "Cycle:", {"1", "2", "3", "4", "5", "6", "7", "---"}),
        field(Search, Field_Kind::Push_Button, "Search", Cycle),
        field(1662, Field_Kind::Group_Box, "Data Directory"),
        field(Data_Dir, Field_Kind::String, ""),
        field(Data_Dir_Button, Field_Kind::Push_Button, "...", Data_Dir),
        // Initial and final show what the directory holds, -1 and the
        // largest integer included (a directory without numor names).
        field(Numor_Initial, Field_Kind::Integer, "Numor initial:"),
        field(Numor_Final, Field_Kind::Integer, "Numor final:"),
        ranged(Read_From, "Read Numors from:", 0, Max_Int),
        ranged(Read_To, "to:", 0, Max_Int),
        field(Read, Field_Kind::Push_Button, "Read", Read_To),
        field(Read_Indicator, Field_Kind::Label, ""),
        ranged(Display_Numor, "Display Numor", 0, Max_Int),
        field(First_Numor, Field_Kind::Push_Button, "|<", Display_Numor),
        field(Previous_Numor, Field_Kind::Push_Button, "<", Display_Numor),
        field(Next_Numor, Field_Kind::Push_Button, ">", Display_Numor),
        field(Last_Numor, Field_Kind::Push_Button, ">|", Display_Numor),
        ranged(Display_Frame, "Display Frames", 1, 1),
        field(First_Frame, Field_Kind::Push_Button, "<<", Display_Frame),
        field(Previous_Frame, Field_Kind::Push_Button, "<", Display_Frame),
        field(Next_Frame, Field_Kind::Push_Button, ">", Display_Frame),
        field(Last_Frame, Field_Kind::Push_Button, ">>", Display_Frame),
        field(Maximum_Frame, Field_Kind::Push_Button, "^", Display_Frame),
        field(Header, Field_Kind::String, "Header:"),
        field(Title, Field_Kind::String, "Title:"),
        field(Reflection, Field_Kind::String, "Reflection:"),
        field(Angles, Field_Kind::String, "Angles:"),
        field(Scan_Type, Field_Kind::String, "Scan Type:"),
        field(Wavelength, Field_Kind::Real, "Wavelength:"),
        field(Frames_Count, Field_Kind::Integer, "N. Frames:"),
        list(Space, "", {"Detector Space", "Reciprocal Space"}),
        radio(H_View, "H-View"),
        radio(K_View, "K-View"),
        radio(L_View, "L-View"),
        field(Accept_View, Field_Kind::Push_Button, "Accept View", L_View),
        field(Projection, Field_Kind::Push_Button, "Projection", L_View),
        field(Read_UB, Field_Kind::Push_Button, "Read UB-matrix"),
        field(Preferences, Field_Kind::Push_Button, "Preferences"),
    };
    // The field list is moved into the resource, so f must not be used after this point.
    return gui::Dialog_Resource{Frame_Panel_Dialog, "", std::move(f)};
}

// The three percentages are fixed scale marks, not a running value; the bar is the only control
// here with a named id.
gui::Dialog_Resource progress_dialog() {
    return gui::Dialog_Resource{Frame_Progress_Dialog,
                                "Reading Numors...",
                                {field(Frame_Progress_Bar, Field_Kind::Progress_Bar, ""),
                                 field(1670, Field_Kind::Label, "0%"),
                                 field(1671, Field_Kind::Label, "50%"),
                                 field(1672, Field_Kind::Label, "100%")}};
}

gui::Dialog_Resource ub_dialog() {
    // Built ahead of the list because field() has no font arguments. The braces below copy it, so
    // its settings must be complete before the return.
    Dialog_Field text = field(Frame_UB_Text, Field_Kind::Text_Box, "");
    // Equal character widths keep the matrix columns lined up, and it is the columns that carry
    // a*, b* and c*.
    text.fixed_pitch = true;
    text.font_points = 12;
    return gui::Dialog_Resource{
        Frame_UB_Dialog,
        "Reading UB-Matrix",
        {field(1673, Field_Kind::Label, "Busing-Levy UB-matrix (you may paste the matrix from an editor)"), text,
         field(1674, Field_Kind::Label,
               "The components of a*, b* and c* with respect to Cartesian axes are the columns of the matrix"),
         field(1, Field_Kind::Push_Button, "OK"), field(2, Field_Kind::Push_Button, "Cancel")}};
}

// The separators split the buttons into plot kinds, intensity scales and selection shapes, the
// same choices that Detector_Mode_State keeps as separate numbers.
gui::Tool_Bar_Resource frame_tool_bar() {
    using namespace t30107;
    // The braces fill the first three members and toggle is set afterwards, so each button made
    // here can stay pressed. Separators do not pass through this helper.
    auto b = [](int id, const char* label, const char* tip) {
        gui::Tool_Bar_Button t{id, label, tip};
        t.toggle = true;
        return t;
    };
    return gui::Tool_Bar_Resource{Frame_Tool_Bar,
                                  {b(Contour, "Map", "Contour Plot"),
                                   b(Omega_Scan, "Scan", "Omega Scan"),
                                   b(Cross_Section, "Cut", "Cross Section Plot"),
                                   b(Plot_3D, "3D", "3D Plot"),
                                   gui::Tool_Bar_Button::Separator(),
                                   b(Linear, "Lin", "Linear intensity scale"),
                                   b(Root_Square, "Sqrt", "Root square intensity scale"),
                                   b(Logarithmic, "Log", "Logarithimic intensity scale"),
                                   gui::Tool_Bar_Button::Separator(),
                                   b(Rectangle, "Rect", "rectangle select"),
                                   b(Line, "Line", "line select")}};
}

}  // namespace

// The builders above are local to this source, so this is the way in to all four resources. Each
// is built anew during the call, and Frame_Instruments is read at that time.
void Register_Frame_Mode_Resources() {
    gui::Register_Dialog(panel_dialog());
    gui::Register_Dialog(progress_dialog());
    gui::Register_Dialog(ub_dialog());
    gui::Register_Tool_Bar(frame_tool_bar());
}

}  // namespace kestrel::tracewell
