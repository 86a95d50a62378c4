// SPDX-License-Identifier: GPL-3.0-or-later
// The options of Symcon's menus. Each takes the screen and the run's state
// and returns to its menu; each draws its own screens.
#pragma once

#include "symcon_screen.hpp"
#include "symcon_state.hpp"

namespace kestrel::symcon {

// Space groups: information, operator list, Laue class, operator symbols.
void Symcon_Space_Group_Info(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Operator_List(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Laue_Class(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Operator_Symbols(Symcon_Screen& screen, Symcon_State& state);
// Groups from generators and the comparison of groups.
void Symcon_Group_From_Generators(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Hall_From_Generators(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Compare_Groups(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Nonconventional_Group(Symcon_Screen& screen, Symcon_State& state);
// Other tabulations, and a group in a new basis and origin.
void Symcon_Operator_Conversions(Symcon_Screen& screen, Symcon_State& state);
void Symcon_New_Basis(Symcon_Screen& screen, Symcon_State& state);
// The Wyckoff positions check (offered by no menu).
void Symcon_Wyckoff_One_Group(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Wyckoff_Scan(Symcon_Screen& screen, Symcon_State& state);

// Geometry options that work inside one lattice plane or zone.
void Symcon_Planes_At_Zone_Axis(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Trapezoid_Indexing(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Polygon_Edge_Indexing(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Zone_Axis_Special_Angles(Symcon_Screen& screen, Symcon_State& state);

}  // namespace kestrel::symcon
