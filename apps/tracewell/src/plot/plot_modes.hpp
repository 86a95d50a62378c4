// SPDX-License-Identifier: GPL-3.0-or-later
// The plot modes of the main window: the seven routines that switch mode
// (each sets the mode word, the pending pointer action, status-bar part 5,
// the pointer messages, the cursor, the tool bars and the availability of
// the menu commands), the availability matrix and the tool-bar button lists
// as data, and the choice of the pointer handler. Depends on plot_state,
// files/store and the gui layer (menus, status bar).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kestrel/gui/menu.hpp"

namespace kestrel::tracewell {

// Columns of the availability matrix.
enum class Mode_Column : int { None = 0, Single, Multi, Contour, Graph3D, Surface, Calculation };
inline constexpr int Mode_Column_Count = 7;

// One command of the availability matrix: 1 enabled, 0 greyed, -1 unchanged
// by that mode.
struct Menu_Availability_Row {
    int id;
    const char* text;
    std::array<signed char, Mode_Column_Count> state;
};

// The matrix, one row per command, in menu order.
std::span<const Menu_Availability_Row> Menu_Availability_Table();

// Every item of the "Profile fitting", "Peak detection" and "Background"
// submenus and "HKL Gen": greyed at the start of every calculation-mode change.
std::span<const int> Calculation_Menu_Items();

// The three "Enable" items of the calculation submenus (profile fitting,
// peak detection, background): their check marks are cleared at each change.
inline constexpr std::array<int, 3> Calculation_Enable_Items{40095, 40096, 40138};

// What the mode routines last set on the main window beyond its menus (the
// gui layer holds the same in its model): the tool bars in slots 1 and 4
// (0 empty), the pointer messages it receives and the cursor shape (0 the
// standard arrow), with a count of the tool-bar loads.
struct Mode_Window_State {
    int Tool_Bar_Slot1 = 0;
    int Tool_Bar_Slot4 = 0;
    int Tool_Bar_Changes = 0;  // how many times the bars were loaded
    bool Pointer_Move = false;
    bool Pointer_Press = false;
    bool Pointer_Release = false;
    int Cursor = 0;
};
Mode_Window_State& Mode_Window();

// The window controls of a mode word: pointer messages (all off for "none",
// else move and press on, release off), the arrow cursor and, when
// load_tool_bars, the mode's tool bars ("none" 30101 and slot 4 empty;
// "single" 30102 and 30104; "multi" 30103 and 30104; the grid modes 30103
// and slot 4 empty).
void Apply_Mode_Window_Controls(std::string_view mode, bool load_tool_bars);

// Applies one column of the matrix through WMenuSetState.
void Apply_Menu_Column(Mode_Column column);
// Enables or greys one command (menu item and tool button alike). A command
// that the gate refuses stays greyed whatever the mode asks: the program
// sets it to the commands whose routines exist (unset: every command).
void Set_Command_Enabled(int id, bool enabled);
std::function<bool(int)>& Command_Gate();

void Enter_None_Mode();
// Without keep the peak-fit state is cleared as by Clear_Fit_Peaks.
void Enter_Single_Mode(std::optional<int> keep = std::nullopt);
void Enter_Multi_Mode();
void Enter_Graph2DContour_Mode();
void Enter_Graph3D_Mode();
void Enter_Graph3DSurf_Mode();
// mode 0 off, 1 profile fitting, 2 peak detection, 3 background points,
// 4 reflection marks.
void Set_Calculation_Mode(int mode);

// Sets the pending pointer action; a value outside 0..5 is a program fault.
void Set_Move_Mode(int move_mode);

}  // namespace kestrel::tracewell
