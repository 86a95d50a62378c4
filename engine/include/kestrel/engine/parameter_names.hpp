// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the refinable parameters: each naming operation turns a slot
// of the model (a phase or profile slot, an atom slot, a propagation-vector
// component, a magnetic-domain population, a pattern slot) into the name it
// is listed under; Set_Parameter_Names names every refined parameter of a
// job, List_Parameter_Names builds the catalogue of every candidate name.
// Names are returned without trailing blanks; field is the length of the
// caller's text field (20 for NAMPAR, 30 for the catalogue). A name that
// does not fit gives the failure mark " ..?". Indices are 1-based as in the
// control file. Depends on the engine's job.
#pragma once

#include <string>
#include <string_view>

#include "kestrel/engine/job.hpp"

namespace kestrel::engine {

inline constexpr std::string_view Name_Failure_Marker = " ..?";
inline constexpr int Parameter_Name_Length = 20;
inline constexpr int Catalogue_Name_Length = 30;

std::string Phase_Parameter_Name(const Engine_State& s, int phase, int slot, int pattern,
                                 int field = Parameter_Name_Length);
std::string Atom_Parameter_Name(const Engine_State& s, int atom, int slot, int phase,
                                int field = Parameter_Name_Length);
std::string Pvk_Parameter_Name(int phase, int vector, int component, int field = Parameter_Name_Length);
std::string Domain_Parameter_Name(int phase, int kind, int domain, int field = Parameter_Name_Length);
std::string Pattern_Parameter_Name(const Engine_State& s, int slot, int pattern,
                                   int field = Parameter_Name_Length);

// The parameter number a code refers to: the integer part of |code| / 10,
// in single precision.
int Code_Parameter_Number(float code) noexcept;

// Names NAMPAR entries 1..N from the slots that refer to them, the first
// slot met deciding (atoms, vectors and domains of each phase, then per
// pattern the phase slots and the pattern slots).
void Set_Parameter_Names(Engine_Job& job, int N);

// The catalogue of every candidate name; returns the number of entries filled.
int List_Parameter_Names(Engine_Job& job);

}  // namespace kestrel::engine
