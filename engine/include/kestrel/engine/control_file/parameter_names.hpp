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
#include <span>
#include <string_view>

#include "kestrel/engine/job/job.hpp"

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

namespace kestrel::engine {

// What a parameter name designates (all 0 when it is not recognised).
// kind: 1 pattern slot, 2 atom slot, 3 phase slot in one pattern, 4
// propagation-vector component; number: the slot (kind 4: 1 kx, 2 ky, 3 kz);
// atom: number in the shared atom table; vector; phase; pattern (from 1).
struct Parameter_Designation {
    int kind = 0, number = 0, atom = 0, vector = 0, phase = 0, pattern = 0;
    bool operator==(const Parameter_Designation&) const = default;
};

// The inverse of the naming operations: the designation of a name. status 0
// decoded; 1 not recognised (designation all 0); 100 a phase or pattern
// number outside the job's (Nph phases, NPATT patterns), or a phase whose
// atoms lie beyond the atom table, with the control-file reader's error
// state (status 100) naming the name and the number; any other value the
// status of
// a number in the name that could not be converted (-1 empty, 5010 not a
// number, 5011 too large; the fields decoded so
// far keep their values).
void Decode_Parameter_Name(const Engine_State& s, std::string_view key, Parameter_Designation& designation,
                           int& status);

// The decoder's word tables, in row order: word and code.
struct Parameter_Key {
    std::string_view word;
    int code;
};
std::span<const Parameter_Key> Atom_Parameter_Keys();
std::span<const Parameter_Key> Pattern_Parameter_Keys();
std::span<const Parameter_Key> Phase_Parameter_Keys();

}  // namespace kestrel::engine
