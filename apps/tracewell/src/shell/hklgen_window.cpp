// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/hklgen_window.hpp"

#include <string>

#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_redraw.hpp"
#include "shell/dispatch.hpp"
#include "shell/hkl_marks.hpp"
#include "shell/resources.hpp"
#include "shell/spectral_lines_dialog.hpp"

namespace kestrel::tracewell {

namespace {

// Runs the modeless window in which a trial cell is typed in and then varied with sliders while
// the reflection marks follow on the plot. HKLGen_Command passes through the set-up dialog before
// opening it, and Ihand_HKLGen_Dialog acts on the shell's current message from then on. The window
// has two phases: before Start the cell values can be edited, and while generating they are locked
// and the sliders work. Cell, base values and divisors live in the shared HKLGen() state, and
// field_changes_on tells the phases apart.
constexpr const char* Cell_Labels[6] = {"a :", "b :", "c :", "alpha :", "beta :", "gamma :"};
constexpr const char* Value_Format = "(F10.3)";

// Field-changed messages of the window are served only while generating.
bool field_changes_on = false;

void field_state(int field, bool enabled) {
    gui::WDialogFieldState(field, enabled ? gui::Field_State::Enabled : gui::Field_State::Disabled);
}

// Finds out by selecting the dialog and looking whether the selection took, then restores the
// earlier selection so that the question has no lasting effect.
bool window_loaded() {
    const int was = gui::Current_Dialog();
    gui::WDialogSelect(HKLGen_Dialog_Id);
    const bool loaded = gui::Current_Dialog() == HKLGen_Dialog_Id;
    if (was > 0) gui::WDialogSelect(was);
    return loaded;
}

void repaint() {
    // The function can be replaced through its reference, and calling an empty std::function would
    // throw.
    if (HKLGen_Repaint()) HKLGen_Repaint()();
}

void scale_labels(std::size_t k, bool fine) {
    // The texts match the divisors set in fine_toggled: a slider position of 100 is 50% with 200,
    // 1% with 10000 for the three lengths and 5% with 2000 for the angles.
    const std::string span = !fine ? "50%" : (k < 3 ? "1%" : "5%");
    gui::WDialogPutString(HKLGen_Minus_Labels[k], "-" + span);
    gui::WDialogPutString(HKLGen_Plus_Labels[k], "+" + span);
}

void put_value(std::size_t k) {
    gui::WDialogPutReal(HKLGen_Value_Fields[k], HKLGen().Cell[k], Value_Format);
}

// Moves the window from editing to generating. The marks come first, so a refused cell reports its
// message and leaves the fields editable for correction.
void start_generation() {
    HKLGen_State& st = HKLGen();
    if (Generate_HKL_Marks(st.Message) != 0) {
        formats::Error_Message(st.Message);
        return;
    }
    field_changes_on = true;
    repaint();
    // Generate_HKL_Marks has put back the previous dialog selection, so the window is selected
    // again before its fields are changed.
    gui::WDialogSelect(HKLGen_Dialog_Id);
    // The sliders are set to 0 below, and from here on their positions are read as changes
    // relative to this cell.
    st.Base = st.Cell;
    const std::array<bool, 6> on = HKLGen_Enabled_Sliders(st.Crystal_System);
    for (std::size_t k = 0; k < 6; ++k) {
        gui::WDialogPutTrackBar(HKLGen_Slider_Fields[k], 0);
        field_state(HKLGen_Slider_Fields[k], false);
        field_state(HKLGen_Fine_Boxes[k], false);
    }
    for (std::size_t k = 0; k < 6; ++k) {
        if (!on[k]) continue;
        field_state(HKLGen_Slider_Fields[k], true);
        field_state(HKLGen_Fine_Boxes[k], true);
    }
    // From here the sliders own the values; typed changes have to wait for Stop.
    for (int f : HKLGen_Value_Fields) field_state(f, false);
    field_state(HKLGen_Start_Button, false);
    field_state(HKLGen_Change_Button, false);
    field_state(HKLGen_Stop_Button, true);
    // Shows parameters that generation derived rather than read: a cubic cell typed with a = 6 now
    // has b = c = 6 too.
    Put_HKLGen_Cell();
}

// A slider moved: its parameter (and the ones tied to it) from the base
// value and the scale, then the marks regenerated; a refused generation
// keeps the previous marks and says nothing.
void slider_moved(std::size_t k) {
    HKLGen_State& st = HKLGen();
    gui::WDialogSelect(HKLGen_Dialog_Id);
    const int p = gui::WDialogGetTrackBar(HKLGen_Slider_Fields[k]);
    // For a tied or fixed parameter no value is changed, though the marks are still regenerated
    // below.
    if (HKLGen_Enabled_Sliders(st.Crystal_System)[k]) {
        // Computed from the base and not from the last value, so successive moves do not add up.
        // Base 5 at position 20 gives 5.5 with divisor 200 and 5.01 with 10000.
        st.Cell[k] = st.Base[k] * (1.0f + static_cast<float>(p) / st.Divisor[k]);
        // The field must be written before the marks are generated, because Generate_HKL_Marks
        // reads the cell back from the fields.
        put_value(k);
        if (k == Cell_A) {
            const std::string& sys = st.Crystal_System;
            std::vector<std::size_t> tied;
            if (sys == "Tetragonal" || sys == "Trigonal" || sys == "Hexagonal") tied = {Cell_B};
            if (sys == "Cubic") tied = {Cell_B, Cell_C};
            for (std::size_t t : tied) {
                st.Cell[t] = st.Cell[Cell_A];
                // The tied sliders are disabled but follow a, so the window shows the same
                // position for equal edges.
                gui::WDialogPutTrackBar(HKLGen_Slider_Fields[t], p);
                put_value(t);
            }
        }
    }
    // A local string keeps a refusal during a slide out of the state's Message.
    std::string ignored;
    Generate_HKL_Marks(ignored);
    repaint();
}

void fine_toggled(std::size_t k) {
    HKLGen_State& st = HKLGen();
    gui::WDialogSelect(HKLGen_Dialog_Id);
    // Taking the present value as the new base, with the slider back at 0, keeps the parameter
    // from jumping when the divisor changes. Base 5 at position 50 is 6.25; under the fine divisor
    // the same base and position would fall back to 5.025.
    st.Base[k] = st.Cell[k];
    gui::WDialogPutTrackBar(HKLGen_Slider_Fields[k], 0);
    const bool fine = gui::WDialogGetCheckBox(HKLGen_Fine_Boxes[k]);
    st.Divisor[k] = !fine ? 200.0f : (k < 3 ? 10000.0f : 2000.0f);
    scale_labels(k, fine);
}

void close_window() {
    gui::WDialogSelect(HKLGen_Dialog_Id);
    // Unloads only if the selection took, so that another current dialog is not closed instead.
    if (gui::Current_Dialog() == HKLGen_Dialog_Id) gui::WDialogUnload();
    HKLGen().Window_Open = false;
    field_changes_on = false;
    Calc_Marks().HklMarksOn = false;
    Set_Calculation_Mode(0);
    Enter_Single_Mode();
    // Comes last so that the plot is redrawn with the marks switched off and calculation mode 4
    // already left.
    repaint();
}

// Returns -1 for an id outside the array, by which the message handler tells that a changed field
// is not of that kind.
template <std::size_t N>
int index_of(const std::array<int, N>& a, int v) {
    for (std::size_t k = 0; k < N; ++k)
        if (a[k] == v) return static_cast<int>(k);
    return -1;
}

}  // namespace

// Hands out a reference, so assigning to the result replaces the redraw used by the whole window;
// until then it is Plot_Profiles.
std::function<void()>& HKLGen_Repaint() {
    static std::function<void()> f = [] { Plot_Profiles(); };
    return f;
}

// The plus and minus labels start with the coarse 50% texts that Reset_HKLGen_Scales also writes,
// and button 2 is the Close that Ihand_HKLGen_Dialog looks for.
gui::Dialog_Resource HKLGen_Window_Resource() {
    using gui::Field_Kind;
    gui::Dialog_Resource d;
    d.id = HKLGen_Dialog_Id;
    d.caption = "HKL Gen";
    d.fields.push_back({1442, Field_Kind::Label, "Space group :"});
    d.fields.push_back({HKLGen_Symbol_Label, Field_Kind::Label, "---"});
    d.fields.push_back({1443, Field_Kind::Label, "Crystal system :"});
    d.fields.push_back({HKLGen_System_Label, Field_Kind::Label, "---"});
    d.fields.push_back({HKLGen_Change_Button, Field_Kind::Push_Button, "Change", 0, HKLGen_System_Label});
    d.fields.push_back({1444, Field_Kind::Group_Box, "Cell parameters"});
    d.fields.push_back({1445, Field_Kind::Label, "0%"});
    d.fields.push_back({1446, Field_Kind::Label, "Fine"});
    for (std::size_t k = 0; k < 6; ++k) {
        d.fields.push_back({HKLGen_Value_Fields[k], Field_Kind::Real, Cell_Labels[k]});
        d.fields.push_back({HKLGen_Minus_Labels[k], Field_Kind::Label, "-50%"});
        d.fields.push_back({HKLGen_Slider_Fields[k], Field_Kind::Track_Bar, ""});
        d.fields.push_back({HKLGen_Plus_Labels[k], Field_Kind::Label, "+50%"});
        d.fields.push_back({HKLGen_Fine_Boxes[k], Field_Kind::Check_Box, "Fine"});
    }
    d.fields.push_back({HKLGen_Start_Button, Field_Kind::Push_Button, "Start HKL Gen"});
    d.fields.push_back({HKLGen_Stop_Button, Field_Kind::Push_Button, "Stop HKL Gen"});
    d.fields.push_back({2, Field_Kind::Push_Button, "Close"});
    return d;
}

// Marks the independent parameters of a crystal system in the order a, b, c, alpha, beta, gamma.
// The choice must agree with the fields Generate_HKL_Marks reads, or a slider would move a value
// that is then overwritten. An unknown word enables none.
std::array<bool, 6> HKLGen_Enabled_Sliders(const std::string& s) {
    if (s == "Triclinic") return {true, true, true, true, true, true};
    if (s == "Monoclinic") return {true, true, true, false, true, false};
    if (s == "Orthorhombic") return {true, true, true, false, false, false};
    if (s == "Tetragonal" || s == "Trigonal" || s == "Hexagonal") return {true, false, true, false, false, false};
    if (s == "Cubic") return {true, false, false, false, false, false};
    return {};
}

// Puts the window into its editing phase and forces the state's cell to obey the crystal system.
// It does not write the cell values to their fields, so its callers follow it with
// Put_HKLGen_Cell.
void Reset_HKLGen_Controls() {
    HKLGen_State& st = HKLGen();
    gui::WDialogSelect(HKLGen_Dialog_Id);
    field_state(HKLGen_Start_Button, true);
    field_state(HKLGen_Change_Button, true);
    field_state(HKLGen_Stop_Button, false);
    gui::WDialogPutString(HKLGen_Symbol_Label, st.Symbol);
    gui::WDialogPutString(HKLGen_System_Label, st.Crystal_System);
    for (std::size_t k = 0; k < 6; ++k) {
        field_state(HKLGen_Slider_Fields[k], false);
        field_state(HKLGen_Fine_Boxes[k], false);
    }
    const std::string& s = st.Crystal_System;
    auto& c = st.Cell;
    std::array<bool, 6> editable{};
    if (s == "Triclinic") {
        editable = {true, true, true, true, true, true};
    } else if (s == "Monoclinic") {
        c[Cell_Alpha] = c[Cell_Gamma] = 90.0f;
        editable = {true, true, true, false, true, false};
    } else if (s == "Orthorhombic") {
        c[Cell_Alpha] = c[Cell_Beta] = c[Cell_Gamma] = 90.0f;
        editable = {true, true, true, false, false, false};
    } else if (s == "Tetragonal") {
        c[Cell_B] = c[Cell_A];
        c[Cell_Alpha] = c[Cell_Beta] = c[Cell_Gamma] = 90.0f;
        editable = {true, false, true, false, false, false};
    } else if (s == "Trigonal" || s == "Hexagonal") {
        // Changing from a triclinic cell 5, 6, 7 to a hexagonal group gives 5, 5, 7 with angles
        // 90, 90, 120.
        c[Cell_B] = c[Cell_A];
        c[Cell_Alpha] = c[Cell_Beta] = 90.0f;
        c[Cell_Gamma] = 120.0f;
        editable = {true, false, true, false, false, false};
    } else if (s == "Cubic") {
        c[Cell_B] = c[Cell_C] = c[Cell_A];
        c[Cell_Alpha] = c[Cell_Beta] = c[Cell_Gamma] = 90.0f;
        editable = {true, false, false, false, false, false};
    } else {
        return;
    }
    for (std::size_t k = 0; k < 6; ++k) field_state(HKLGen_Value_Fields[k], editable[k]);
}

void Put_HKLGen_Cell() {
    gui::WDialogSelect(HKLGen_Dialog_Id);
    for (std::size_t k = 0; k < 6; ++k) put_value(k);
}

// Label, check box and divisor have to change together: slider_moved looks at the divisor alone,
// while the user sees the other two.
void Reset_HKLGen_Scales() {
    HKLGen_State& st = HKLGen();
    gui::WDialogSelect(HKLGen_Dialog_Id);
    for (std::size_t k = 0; k < 6; ++k) {
        scale_labels(k, false);
        gui::WDialogPutCheckBox(HKLGen_Fine_Boxes[k], false);
        st.Divisor[k] = 200.0f;
    }
}

void Ihand_HKLGen_Dialog() {
    const gui::Message& m = Shell().Current_Message;
    HKLGen_State& st = HKLGen();
    if ((m.kind == gui::Message_Kind::Push_Button && m.value1 == 2) ||
        m.kind == gui::Message_Kind::Close_Request) {
        close_window();
    } else if (m.kind == gui::Message_Kind::Push_Button && m.value1 == HKLGen_Start_Button) {
        start_generation();
    } else if (m.kind == gui::Message_Kind::Push_Button && m.value1 == HKLGen_Stop_Button) {
        // Stop keeps the current cell and the marks already made; it hands the values back for
        // editing and ends the serving of field messages.
        Reset_HKLGen_Controls();
        Put_HKLGen_Cell();
        field_changes_on = false;
        repaint();
    } else if (m.kind == gui::Message_Kind::Push_Button && m.value1 == HKLGen_Change_Button) {
        if (HKLGen_Dialog(st.Message) != 0) {
            // The comparison relies on the exact text HKLGen_Dialog sets for a cancel; if the two
            // differed, cancelling would raise an error message.
            if (st.Message != "Cancelled") formats::Error_Message(st.Message);
        } else {
            Reset_HKLGen_Controls();
            Put_HKLGen_Cell();
        }
    } else if (m.kind == gui::Message_Kind::Field_Changed && field_changes_on &&
               (m.value2 == m.value1 || m.value2 == 0)) {
        // A field message names the field left and the field entered; the
        // scripted field line names only the one (the other 0).
        if (const int k = index_of(HKLGen_Slider_Fields, m.value1); k >= 0) slider_moved(static_cast<std::size_t>(k));
        if (const int k = index_of(HKLGen_Fine_Boxes, m.value1); k >= 0) fine_toggled(static_cast<std::size_t>(k));
    }
}

// The group must be accepted before anything else happens, so a cancel leaves plot and window as
// they were.
void HKLGen_Command() {
    HKLGen_State& st = HKLGen();
    if (HKLGen_Dialog(st.Message) != 0) {
        if (st.Message != "Cancelled") formats::Error_Message(st.Message);
        return;
    }
    // The flag alone is not enough: if the dialog was unloaded without close_window, it would
    // still be set, and the window could not be opened again.
    if (st.Window_Open && window_loaded()) return;
    Calculation_Marks& marks = Calc_Marks();
    // Clears the count of an earlier session, so that no old marks are shown before Start.
    marks.HklMarksCount = 0;
    marks.HklMarksOn = true;
    Set_Calculation_Mode(4);
    gui::Register_Dialog(HKLGen_Window_Resource());
    gui::WDialogLoad(HKLGen_Dialog_Id);
    // The ranges are set on the loaded dialog before it is shown, as are the scales, controls and
    // cell values that follow.
    for (int f : HKLGen_Slider_Fields) gui::WDialogRangeTrackBar(f, HKLGen_Slider_Min, HKLGen_Slider_Max);
    Reset_HKLGen_Scales();
    Reset_HKLGen_Controls();
    Put_HKLGen_Cell();
    field_changes_on = false;
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modeless);
    st.Window_Open = true;
}

void Wire_Trial_Cell_Commands(Command_Handlers& commands) {
    commands.Set(40154, [] { HKLGen_Command(); });
    Wire_Spectral_Lines_Commands(commands);
}

}  // namespace kestrel::tracewell
