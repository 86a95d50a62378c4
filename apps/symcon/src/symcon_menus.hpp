// SPDX-License-Identifier: GPL-3.0-or-later
// The principal menu and the five submenus of Symcon. Each submenu returns
// when the user leaves it; the end of the input at any prompt throws
// Symcon_Input_Ended through them to Symcon_Main.
#pragma once

#include "symcon_screen.hpp"
#include "symcon_state.hpp"

namespace kestrel::symcon {

// The principal menu until it is left. Returns the exit status: 0 at the
// normal end, 1 when the input ended at a prompt (after the line
// " => End of input: Symcon stops here").
int Symcon_Main(Symcon_Screen& screen, Symcon_State& state);

void Symcon_Space_Group_Menu(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Reflections_Menu(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Atomistic_Menu(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Chemical_Menu(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Geometry_Menu(Symcon_Screen& screen, Symcon_State& state);

}  // namespace kestrel::symcon
