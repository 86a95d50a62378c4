// SPDX-License-Identifier: GPL-3.0-or-later
// The mouse: the pointed reflection of the plane view, the spot window on a
// click, and the 3-D rotation, translation and zoom of the lattice view.
#pragma once

#include <array>

#include "kestrel/gui/core.hpp"
#include "state.hpp"

namespace kestrel::spotscope {

void Handle_Mouse_Move(const gui::Message& message);
void Handle_Mouse_Press(const gui::Message& message);
void Handle_Mouse_Release(const gui::Message& message);

// The key-and-button state of a pointer move, as the toolkit sums it.
inline constexpr int Mouse_Ctrl = 1, Mouse_Shift = 2, Mouse_Left = 4, Mouse_Middle = 8, Mouse_Right = 16;

// The drag state and the two index triples of the plane view.
struct Mouse_State {
    bool button_held = false;          // between a press that starts a drag and its release
    int held_button = 0;               // the button of that press (1 left, 2 middle, 3 right)
    int press_x = 0, press_y = 0;      // pixels of the main window, y downwards
    double press_gx = 0, press_gy = 0; // plot units of the window the press came from
    Vec3<int> selected{};              // set by a left click in the plane view
    Vec3<int> pointed{};               // set while the pointer moves over the plane view
};
Mouse_State& The_Mouse();

// Per cell, whether it moves with the mouse in the lattice view (dialog 106
// sets it; true for every cell after the reset).
std::array<bool, Max_Cells>& Cell_Moves_With_Mouse();

// Clears the drag state and both triples and marks every cell as moving
// with the mouse (the reset of the viewed state calls it).
void Reset_Mouse_State();

// The key-and-button state of a move: value2 of the message when the
// backend gives one (not 0), else the held button's bit (4, 8 or 16) while
// a drag runs, else 0.
int Mouse_Key_State(const gui::Message& message);

// The first node of the plane view within 5 plot units of (gx, gy) both
// ways (node coordinates times the scale), with the index along the viewing
// direction replaced by its layer for directions 1 to 3; false when none.
bool Spot_Under_Pointer(double gx, double gy, Vec3<int>& hkl);

}  // namespace kestrel::spotscope
