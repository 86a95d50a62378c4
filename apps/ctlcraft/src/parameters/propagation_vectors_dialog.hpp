// SPDX-License-Identifier: GPL-3.0-or-later
// The propagation-vectors dialog (170) of one phase: how many vectors,
// whether -k is added for each, and the three components of each vector
// with their refine boxes. Its control table is plain data registered on
// first use; the opening and the loop of Dialog_Propagation_Vectors are
// here for tests and for the Qt image. Depends on the editor's shell, the
// code-grid helpers, the engine's limits and gui.
#pragma once

#include <string>

#include "kestrel/engine/job/state.hpp"

namespace kestrel::ctlcraft {

inline constexpr int Vectors_Dialog = 170;
inline constexpr int Vectors_Count = 1347, Vectors_Minus_K = 1348, Vectors_Grid = 1349, Vectors_Refine_All = 1342,
                     Vectors_Fix_All = 1343;
// The spin field's range and the grid's rows.
inline constexpr int Vectors_Max_Rows = 50;

void Register_Propagation_Vectors_Dialog();

// "Propagation vectors: Phase  a  ".
std::string Propagation_Vectors_Dialog_Title(int a);
// "Vec #" and the vector's number right-aligned in three characters.
std::string Vector_Row_Label(int i);

// The most vectors phase a (1-based) of the job can be given: the
// engine's table of a phase holds N_EQ vectors, half of them with -k
// added; a modulated phase (Jbt 15 or -15) at most the 48 of its
// supercell; never more than the dialog's 50 rows.
int Propagation_Vector_Capacity(const engine::Engine_State& s, int a, bool minus_k);

// Loads dialog 170 for phase a of the editor's job, fills it and shows it
// semi-modeless. False, with nothing loaded, when a is outside the job.
bool Open_Propagation_Vectors(int a);

// The loop of the opened dialog until OK has stored it or Cancel (or
// closing) leaves; unloads it and selects the refinement dialog.
void Run_Propagation_Vectors();

}  // namespace kestrel::ctlcraft
