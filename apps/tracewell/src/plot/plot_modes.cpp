// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plot_modes.hpp"

#include <functional>

#include <string>

#include "files/store.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_state.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {

namespace {

// Negative, so the test for state >= 0 in Apply_Menu_Column passes the cell over and the command
// keeps whatever an earlier call gave it.
constexpr signed char U = -1;  // unchanged by that mode

// Columns: none, single, multi, contour, graph3d, graph3dsurf, and the common
// part of every calculation mode.
constexpr Menu_Availability_Row availability[] = {
    {40014, "Open Pattern file (*.dat)", {1, 1, 1, 0, 0, 0, 0}},
    {40016, "Open Rietveld/Profile file (*.prf)", {1, 1, 1, 0, 0, 0, 0}},
    {40015, "Open Buffer file (*.buf)", {1, 1, 1, 0, 0, 0, 0}},
    {40157, "Open Raw Data file (QRM: h9z, m4w)", {1, 1, 1, 0, 0, 0, 0}},
    {40009, "Save Buffer file...", {0, 1, 1, 1, 1, 1, 1}},
    {40122, "Print...", {0, 1, 1, 1, 1, 1, 1}},
    {40044, "Save Graphic into file...", {0, 1, 1, 1, 1, 1, 1}},
    {40021, "Focus", {0, 1, 1, 0, 0, 0, 1}},
    {40141, "Shift", {0, 0, 1, 0, 0, 0, 0}},
    {40149, "Offset/Align", {0, 1, 1, 0, 0, 0, 0}},
    {40124, "Scaling X", {0, 1, 1, 0, 0, 0, 0}},
    {40115, "Scaling Y", {0, 1, 1, 0, 0, 0, 0}},
    {40105, "Shift all profiles graphically", {0, 1, 1, 0, 0, 0, 0}},
    {40113, "", {0, 0, 0, 0, 0, 0, 0}},  // tool button that ends the shift
    {40026, "Normalize(Monitor)", {0, 0, 1, 0, 0, 0, 0}},
    {40102, "Copy profile", {0, 1, 1, 0, 0, 0, 0}},
    {40027, "Graph 2D", {0, 0, 0, 1, 1, 1, 0}},
    {40028, "Graph 3D", {0, 0, 1, 1, 0, 1, 0}},
    {40031, "Graph 2D Contour", {0, 0, 1, 0, 1, 1, 0}},
    {40125, "Graph 3D Surface", {0, 0, 1, 1, 1, 0, 0}},
    {40022, "OpenGL 3D model", {0, 0, 1, 1, 1, 1, 0}},
    {40023, "Show", {0, 1, 1, 0, 0, 0, 1}},
    {40025, "Sorting", {0, 1, 1, 0, 0, 0, 0}},
    {40037, "Delete", {0, 1, 1, 0, 0, 0, 0}},
    {40110, "Select excluded regions", {0, 1, 1, 0, 0, 0, 0}},
    {40151, "Insert excluded regions", {0, 1, 1, 0, 0, 0, 0}},
    {40034, "Admin excluded regions", {0, 1, 1, 0, 0, 0, 0}},
    {40158, "Playing", {0, 0, 1, 0, 0, 0, 0}},
    // The x-space commands follow the loaded profiles outside "none".
    {40042, "2theta", {0, U, U, U, U, U, U}},
    {40043, "Time (TOF)", {0, U, U, U, U, U, U}},
    {40017, "d-space", {0, U, U, U, U, U, U}},
    {40089, "Q-space", {0, U, U, U, U, U, U}},
    {40081, "s-space", {0, U, U, U, U, U, U}},
    {40087, "Change wavelength", {0, U, U, U, U, U, U}},
    {40088, "Change ddt1/dtt2", {0, U, U, U, U, U, U}},
    {40100, "Summation", {0, 0, 1, 0, 0, 0, 0}},
    {40101, "Difference", {0, 0, 1, 0, 0, 0, 0}},
    {40123, "Average", {0, 0, 1, 0, 0, 0, 0}},
    {40162, "Multiply Y / Shift X / Normalize", {0, 1, 1, 0, 0, 0, 0}},
    {40163, "Apply Eff. Corr.", {0, 1, 1, 0, 0, 0, 0}},
    {40020, "Revavuz filtering", {0, 1, 1, 0, 0, 0, 0}},
    {40090, "Polynomial filtering", {0, 1, 1, 0, 0, 0, 0}},
    {40154, "HKL Gen", {0, 1, 1, 0, 0, 0, 0}},
    // Profile fitting: the calculation column is Set_Calculation_Mode's own.
    {40095, "Enable", {1, U, 0, 0, 0, 0, U}},
    {40099, "Disabled", {0, U, 0, 0, 0, 0, U}},
    {40150, "Start/Repeat Refinement", {0, U, 0, 0, 0, 0, U}},
    {40225, "Edit PIK-file", {0, U, U, U, 0, 0, U}},
    {40224, "Load PIK/NEW file", {0, U, U, U, 0, 0, U}},
};

// Set_Calculation_Mode greys this whole list and then re-enables a few ids per mode, so an id
// enabled in one of its cases must stand here too, or it would remain enabled after the next
// change of mode.
constexpr int calculation_items[] = {40095, 40099, 40194, 40146, 40150, 40225, 40224, 40096, 40097, 40092, 40180,
                                     40147, 40093, 40094, 40138, 40139, 40159, 40148, 40144, 40145, 40002, 40154};

// The mode word as it stands, trailing blanks ignored.
std::string mode_word() {
    std::string w = Plot().PlotMode;
    // For an empty or all-blank word find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // erase leaves an empty string.
    w.erase(w.find_last_not_of(' ') + 1);
    return w;
}

// Steps 1-2 and 5 of every mode change: the word, the pending action, the
// status bar, the window controls and the menu column.
void common_tail_of(std::string_view word, bool load_tool_bars, Mode_Column column) {
    // PlotMode is overwritten here, so a caller that needs the previous mode must read mode_word()
    // before calling. Clearing MoveMode drops a pointer action that was begun in the old mode.
    auto& p = Plot();
    p.PlotMode = std::string(word);
    p.MoveMode = 0;
    gui::WindowOutStatusBar(5, word);
    Apply_Mode_Window_Controls(word, load_tool_bars);
    Apply_Menu_Column(column);
}

}  // namespace

std::span<const Menu_Availability_Row> Menu_Availability_Table() { return availability; }

std::span<const int> Calculation_Menu_Items() { return calculation_items; }

Mode_Window_State& Mode_Window() {
    static Mode_Window_State state;
    return state;
}

// Records the wanted state in Mode_Window() and passes the same values to the gui layer, so the
// record and the window stay in step. The mode word is compared exactly, without trimming.
void Apply_Mode_Window_Controls(std::string_view mode, bool load_tool_bars) {
    auto& w = Mode_Window();
    const bool none = mode == "none";
    w.Pointer_Move = !none;
    w.Pointer_Press = !none;
    w.Pointer_Release = false;
    w.Cursor = 0;
    gui::WMessageEnable(gui::Message_Kind::Mouse_Move, w.Pointer_Move);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Down, w.Pointer_Press);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, w.Pointer_Release);
    gui::WCursorShape(gui::Cursor_Shape::Arrow);
    // Returning here leaves both slots and the load count as they were. Calculation mode relies on
    // this: it keeps the bars of the mode it was entered from.
    if (!load_tool_bars) return;
    if (none) {
        w.Tool_Bar_Slot1 = 30101;
        w.Tool_Bar_Slot4 = 0;
    } else if (mode == "single") {
        w.Tool_Bar_Slot1 = 30102;
        w.Tool_Bar_Slot4 = 30104;
    } else if (mode == "multi") {
        w.Tool_Bar_Slot1 = 30103;
        w.Tool_Bar_Slot4 = 30104;
    } else {
        // Reached by the three grid modes. The calculation word would land here too, but
        // Set_Calculation_Mode passes false and has already returned above.
        w.Tool_Bar_Slot1 = 30103;
        w.Tool_Bar_Slot4 = 0;
    }
    gui::Load_Tool_Bar(w.Tool_Bar_Slot1, gui::Tool_Bar_Top);
    gui::Load_Tool_Bar(w.Tool_Bar_Slot4, gui::Tool_Bar_Second);
    ++w.Tool_Bar_Changes;
}

// Returned by reference so that the program can assign the gate through it. An empty function
// tests false, which lets every command pass.
std::function<bool(int)>& Command_Gate() {
    static std::function<bool(int)> gate;
    return gate;
}

void Set_Command_Enabled(int id, bool enabled) {
    // The gate is asked just when a command is to be enabled; greying needs no permission. The
    // test for an empty gate must come first, since calling an empty std::function throws.
    if (enabled && Command_Gate() && !Command_Gate()(id)) enabled = false;
    gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled,
                       enabled ? gui::Item_State::Enabled : gui::Item_State::Disabled);
}

// The enum value is the index into each row's state array. For Multi, index 2, the row of 40021
// holds 1 and is enabled, 40027 holds 0 and is greyed, and 40042 holds U and is skipped.
void Apply_Menu_Column(Mode_Column column) {
    const int c = static_cast<int>(column);
    for (const auto& row : availability)
        if (row.state[c] >= 0) Set_Command_Enabled(row.id, row.state[c] == 1);
}

// Works in three layers: grey every calculation item, enable those of the requested mode, then
// apply the Calculation column. Mode 0 also ends with the word "calculation", so a caller that
// leaves calculation must follow it with Enter_None_Mode or Enter_Single_Mode, as the callers here
// do.
void Set_Calculation_Mode(int mode) {
    // Read now because common_tail_of replaces the word at the end; case 3 needs to know where the
    // user came from.
    const bool from_multi = mode_word() == "multi";
    for (int id : Calculation_Enable_Items)
        gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Checked, gui::Item_State::Unchecked);
    for (int id : calculation_items) Set_Command_Enabled(id, false);
    Plot().CalcMode = mode;
    switch (mode) {
        case 0:
            // With calculation off, the three entry commands are the ones offered; the other items
            // stay greyed by the loop above.
            for (int id : Calculation_Enable_Items) Set_Command_Enabled(id, true);
            break;
        case 1:
            for (int id : {40099, 40194, 40146, 40150, 40225, 40224}) Set_Command_Enabled(id, true);
            break;
        case 2:
            for (int id : {40097, 40092}) Set_Command_Enabled(id, true);
            // 40180 depends on a profile file being displayed, so Prf_Loaded must be up to date
            // before mode 2 is entered.
            if (Store().Prf_Loaded) Set_Command_Enabled(40180, true);
            for (int id : {40147, 40093, 40094}) Set_Command_Enabled(id, true);
            break;
        case 3:
            Set_Command_Enabled(40139, true);
            // Entering background points from the multi mode leaves 40159 greyed.
            if (!from_multi) Set_Command_Enabled(40159, true);
            for (int id : {40148, 40144, 40145, 40002}) Set_Command_Enabled(id, true);
            break;
        default: break;  // reflection marks and any other value: nothing
    }
    // The column comes last and overrides the switch where it holds 0 or 1. The fitting commands
    // carry U there, so what case 0 or case 1 enabled survives; 40154 carries 0 and stays greyed.
    common_tail_of("calculation", false, Mode_Column::Calculation);
}

// Set_Calculation_Mode(0) runs first because it writes the word "calculation" and its own menu
// states; the common tail at the end then puts "none" and its column on top. The profile count is
// zeroed here, so a later Plot_ReMake shows the title screen.
void Enter_None_Mode() {
    Set_Calculation_Mode(0);
    auto& p = Plot();
    auto& s = Store();
    p.XSpace = "----";
    s.Profile_Count = 0;
    s.Prf_Loaded = false;
    p.MixedXSpace = false;
    s.Prf_Profile_Index = 0;
    p.XLegend.clear();
    p.YLegend.clear();
    common_tail_of("none", true, Mode_Column::None);
}

// Just the presence of keep matters, not its value: 40099 passes 1 to keep the fit peaks. The tool
// bars are loaded unless the word was already "single"; after Set_Calculation_Mode it is
// "calculation", so they are loaded again.
void Enter_Single_Mode(std::optional<int> keep) {
    const bool was_single = mode_word() == "single";
    if (!keep) Clear_Fit_Peaks();
    common_tail_of("single", !was_single, Mode_Column::Single);
}

void Enter_Multi_Mode() {
    // Taken before the tail changes the word, so re-entering multi does not reload the bars.
    const bool was_multi = mode_word() == "multi";
    common_tail_of("multi", !was_multi, Mode_Column::Multi);
}

// The grid modes load their tool bars at every entry, without comparing the previous word.
void Enter_Graph2DContour_Mode() { common_tail_of("graph2dcontour", true, Mode_Column::Contour); }

void Enter_Graph3D_Mode() { common_tail_of("graph3d", true, Mode_Column::Graph3D); }

void Enter_Graph3DSurf_Mode() { common_tail_of("graph3dsurf", true, Mode_Column::Surface); }

void Set_Move_Mode(int move_mode) {
    // Both ends are accepted: 0 and 5 pass, -1 and 6 are faults.
    if (move_mode < 0 || move_mode > 5)
        Program_Fault("Fault: /pwk_win_root/Ihand_WinRoot/17 Unknown MoveMode " + std::to_string(move_mode));
    Plot().MoveMode = move_mode;
}

}  // namespace kestrel::tracewell
