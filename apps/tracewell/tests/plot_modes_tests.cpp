// SPDX-License-Identifier: GPL-3.0-or-later
// The plot modes: the menu state every mode routine leaves on every command
// (from a menu all enabled and from one all greyed, so that the commands a
// mode leaves alone show it), the tool bars, pointer messages and status
// bar, the fit state kept or cleared, and the pointer handler's faults.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "plot/plot_modes.hpp"
#include "shell/dispatch.hpp"
#include "shell/resources.hpp"
#include "plot_test_support.hpp"

namespace kestrel::tracewell::test {
namespace {

// The availability matrix as the menu table gives it: columns none, single,
// multi, contour, graph3d, graph3dsurf and the common part of the
// calculation modes; '.' a command the mode leaves as it was (typed here
// again from the table, not taken from the code's copy).
const std::map<int, std::string> matrix = {
    {40014, "1110000"}, {40016, "1110000"}, {40015, "1110000"}, {40157, "1110000"}, {40009, "0111111"},
    {40122, "0111111"}, {40044, "0111111"}, {40021, "0110001"}, {40141, "0010000"}, {40149, "0110000"},
    {40124, "0110000"}, {40115, "0110000"}, {40105, "0110000"}, {40113, "0000000"}, {40026, "0010000"},
    {40102, "0110000"}, {40027, "0001110"}, {40028, "0011010"}, {40031, "0010110"}, {40125, "0011100"},
    {40022, "0011110"}, {40023, "0110001"}, {40025, "0110000"}, {40037, "0110000"}, {40110, "0110000"},
    {40151, "0110000"}, {40034, "0110000"}, {40158, "0010000"}, {40042, "0......"}, {40043, "0......"},
    {40017, "0......"}, {40089, "0......"}, {40081, "0......"}, {40087, "0......"}, {40088, "0......"},
    {40100, "0010000"}, {40101, "0010000"}, {40123, "0010000"}, {40162, "0110000"}, {40163, "0110000"},
    {40020, "0110000"}, {40154, "0110000"}, {40095, "1.0000."}, {40099, "0.0000."}, {40150, "0.0000."},
    {40225, "0...00."}, {40224, "0...00."},
};

// Greyed at the start of every calculation-mode change.
const std::set<int> calculation_items = {40095, 40099, 40194, 40146, 40150, 40225, 40224, 40096,
                                         40097, 40092, 40180, 40147, 40093, 40094, 40138, 40139,
                                         40159, 40148, 40144, 40145, 40002, 40154};

// Enabled by Set_Calculation_Mode per mode (from "single", no profile file).
const std::map<int, std::set<int>> calculation_enables = {
    {0, {40095, 40096, 40138}},
    {1, {40099, 40194, 40146, 40150, 40225, 40224}},
    {2, {40097, 40092, 40147, 40093, 40094}},
    {3, {40139, 40159, 40148, 40144, 40145, 40002}},
    {4, {}},
};

// Expected state of a command after a calculation-mode change with the
// given start state.
bool after_calculation(int id, bool start, const std::set<int>& enables) {
    bool state = start;
    if (calculation_items.count(id)) state = enables.count(id) > 0;
    auto m = matrix.find(id);
    if (m != matrix.end() && m->second[6] != '.') state = m->second[6] == '1';
    return state;
}

void set_all(bool enabled) {
    for (int id : plot_command_ids()) Set_Command_Enabled(id, enabled);
}

struct Mode_Case {
    const char* name;
    std::function<void()> enter;
    int column;  // 0..5
    const char* word;
};

using Plot_Modes = Plot_Window_Test;

// Every mode routine, from both start states, leaves every command of the
// menu in the state the matrix gives (the none mode after its own
// calculation-mode reset), the mode word on status-bar part 5 and MoveMode 0.
TEST_F(Plot_Modes, every_mode_sets_every_command_as_the_matrix_gives) {
    const std::vector<Mode_Case> cases = {
        {"none", [] { Enter_None_Mode(); }, 0, "none"},
        {"single", [] { Enter_Single_Mode(); }, 1, "single"},
        {"multi", [] { Enter_Multi_Mode(); }, 2, "multi"},
        {"contour", [] { Enter_Graph2DContour_Mode(); }, 3, "graph2dcontour"},
        {"graph3d", [] { Enter_Graph3D_Mode(); }, 4, "graph3d"},
        {"graph3dsurf", [] { Enter_Graph3DSurf_Mode(); }, 5, "graph3dsurf"},
    };
    for (bool start : {true, false}) {
        for (const auto& c : cases) {
            set_all(start);
            Plot().MoveMode = 3;
            c.enter();
            for (int id : plot_command_ids()) {
                bool expected = start;
                if (c.column == 0 && calculation_items.count(id))  // the none mode's calculation reset
                    expected = calculation_enables.at(0).count(id) > 0;
                auto m = matrix.find(id);
                if (m != matrix.end() && m->second[static_cast<std::size_t>(c.column)] != '.')
                    expected = m->second[static_cast<std::size_t>(c.column)] == '1';
                EXPECT_EQ(gui::Menu_Item_Enabled(id), expected)
                    << c.name << " from " << (start ? "enabled" : "greyed") << ", command " << id;
            }
            EXPECT_EQ(Plot().PlotMode, c.word);
            EXPECT_EQ(gui::Status_Bar_Text(5), c.word);
            EXPECT_EQ(Plot().MoveMode, 0) << c.name;
        }
        for (const auto& [mode, enables] : calculation_enables) {
            set_all(start);
            Enter_Single_Mode();
            set_all(start);
            Set_Calculation_Mode(mode);
            for (int id : plot_command_ids())
                EXPECT_EQ(gui::Menu_Item_Enabled(id), after_calculation(id, start, enables))
                    << "calculation " << mode << " from " << (start ? "enabled" : "greyed") << ", command " << id;
            EXPECT_EQ(Plot().PlotMode, "calculation");
            EXPECT_EQ(Plot().CalcMode, mode);
            EXPECT_EQ(gui::Status_Bar_Text(5), "calculation");
        }
    }
}

// Background mode from "multi" keeps "Auto detection" greyed; peak detection
// offers "Satellites detection" only while a profile file is displayed; the
// three "Enable" items lose their check marks.
TEST_F(Plot_Modes, calculation_modes_depend_on_where_they_start) {
    Enter_Multi_Mode();
    Set_Calculation_Mode(3);
    EXPECT_FALSE(gui::Menu_Item_Enabled(40159));
    Enter_Single_Mode();
    Set_Calculation_Mode(3);
    EXPECT_TRUE(gui::Menu_Item_Enabled(40159));
    Store().Prf_Loaded = false;
    Set_Calculation_Mode(2);
    EXPECT_FALSE(gui::Menu_Item_Enabled(40180));
    Store().Prf_Loaded = true;
    Set_Calculation_Mode(2);
    EXPECT_TRUE(gui::Menu_Item_Enabled(40180));
    gui::WMenuSetState(40096, gui::Menu_State_Kind::Item_Checked, gui::Item_State::Checked);
    Set_Calculation_Mode(0);
    EXPECT_FALSE(gui::Menu_Item_Checked(40096));
}

// Tool bars: "single" and "multi" load theirs only on a change of mode, the
// grid modes always; the none mode turns the pointer messages off, the
// others take moves and presses but no releases.
TEST_F(Plot_Modes, tool_bars_and_pointer_messages_follow_the_mode) {
    const auto& w = Mode_Window();
    Enter_None_Mode();
    EXPECT_EQ(w.Tool_Bar_Slot1, 30101);
    EXPECT_EQ(w.Tool_Bar_Slot4, 0);
    EXPECT_FALSE(w.Pointer_Move || w.Pointer_Press || w.Pointer_Release);
    Enter_Single_Mode();
    EXPECT_EQ(w.Tool_Bar_Slot1, 30102);
    EXPECT_EQ(w.Tool_Bar_Slot4, 30104);
    EXPECT_TRUE(w.Pointer_Move && w.Pointer_Press);
    EXPECT_FALSE(w.Pointer_Release);
    const int loads = w.Tool_Bar_Changes;
    Enter_Single_Mode();
    EXPECT_EQ(w.Tool_Bar_Changes, loads);  // already single: bars untouched
    Set_Calculation_Mode(1);
    EXPECT_EQ(w.Tool_Bar_Changes, loads);  // calculation keeps the bars
    Enter_Multi_Mode();
    EXPECT_EQ(w.Tool_Bar_Slot1, 30103);
    EXPECT_EQ(w.Tool_Bar_Slot4, 30104);
    Enter_Graph3D_Mode();
    Enter_Graph3D_Mode();
    EXPECT_EQ(w.Tool_Bar_Changes, loads + 3);  // multi once, graph3d twice
    EXPECT_EQ(w.Tool_Bar_Slot1, 30103);
    EXPECT_EQ(w.Tool_Bar_Slot4, 0);
    // The bars' buttons as the tables list them: 29 entries in 30101 (23
    // buttons and 6 separators), 15 in 30104 ending with Focus.
    EXPECT_EQ(Tool_Bar_Buttons(30101).size(), 29u);
    EXPECT_EQ(Tool_Bar_Buttons(30102).size(), 16u + 24u);
    EXPECT_EQ(Tool_Bar_Buttons(30103).size(), 37u);
    EXPECT_EQ(Tool_Bar_Buttons(30104).back(), 40021);
}

// The none mode forgets the loaded set; single without an argument clears
// the fit peaks, with one keeps them.
TEST_F(Plot_Modes, none_resets_the_plot_and_single_clears_or_keeps_the_fit) {
    auto& s = Store();
    s.Profile_Count = 3;
    s.Prf_Loaded = true;
    s.Prf_Profile_Index = 2;
    Plot().XSpace = "2theta";
    Plot().XLegend = "2theta (deg)";
    Plot().MixedXSpace = true;
    Enter_None_Mode();
    EXPECT_EQ(s.Profile_Count, 0);
    EXPECT_FALSE(s.Prf_Loaded);
    EXPECT_EQ(s.Prf_Profile_Index, 0);
    EXPECT_EQ(Plot().XSpace, "----");
    EXPECT_TRUE(Plot().XLegend.empty());
    EXPECT_FALSE(Plot().MixedXSpace);

    s.Fit_Peaks[0].Position_Set = true;
    s.Fit_Peak_Count = 1;
    s.Fit.Fit_Done = true;
    Enter_Single_Mode(1);
    EXPECT_TRUE(s.Fit_Peaks[0].Position_Set);
    EXPECT_EQ(s.Fit_Peak_Count, 1);
    Enter_Single_Mode();
    EXPECT_FALSE(s.Fit_Peaks[0].Position_Set);
    EXPECT_EQ(s.Fit_Peak_Count, 0);
    EXPECT_FALSE(s.Fit.Fit_Done);
    EXPECT_EQ(s.Fit.Cycles, 30);
}

// Pointer handlers by mode; a pending action outside 0..5 stops the program
// with its fault text and a failure status.
TEST_F(Plot_Modes, pointer_handler_and_its_fault) {
    const auto chosen = [] { return Choose_Pointer_Routine(Plot().PlotMode, Plot().MoveMode); };
    Enter_None_Mode();
    EXPECT_EQ(chosen(), Pointer_Target::Nothing);
    Enter_Multi_Mode();
    Set_Move_Mode(5);
    EXPECT_EQ(chosen(), Pointer_Target::Scale_X);
    Set_Calculation_Mode(2);
    EXPECT_EQ(chosen(), Pointer_Target::Cursor);
    Enter_Graph3DSurf_Mode();
    EXPECT_EQ(chosen(), Pointer_Target::Graph3D);
    EXPECT_EXIT(Set_Move_Mode(6), ::testing::ExitedWithCode(1), "Fault: /pwk_win_root/Ihand_WinRoot/17 Unknown MoveMode 6");
    Enter_Single_Mode();
    Plot().MoveMode = -1;
    EXPECT_EQ(chosen(), Pointer_Target::Fault);
}

}  // namespace
}  // namespace kestrel::tracewell::test
