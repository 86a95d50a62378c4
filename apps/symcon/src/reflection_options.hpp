// SPDX-License-Identifier: GPL-3.0-or-later
// The six options of Symcon's reflections menu: the reciprocal asymmetric
// unit and the representative of a reflection in it, systematic absences,
// the equivalents of a reflection with their phases, the list of unique
// reflections between two limits of sin(theta)/lambda written to a file, and
// the multiplicity of a reflection. Every computation is the library's
// (groups, cells, reflection tests and lists); the options hold the dialogue.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/symmetry/space_group_data.hpp"
#include "symcon_screen.hpp"
#include "symcon_state.hpp"

namespace kestrel::symcon {

void Symcon_Reciprocal_Asu(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Reflection_To_Asu(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Systematic_Absence(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Equivalent_Reflections(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Unique_Reflections(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Reflection_Multiplicity(Symcon_Screen& screen, Symcon_State& state);

// The most reflections one unique-reflection list holds.
inline constexpr int Unique_List_Capacity = 10000;
// Typed indices beyond this magnitude are refused (asked again): their images
// under the operators must stay far inside the integers.
inline constexpr int Index_Limit = 1000000;
// A list whose search would go through more reciprocal-lattice points than
// this is refused with a message: a thin shell at a large limit in a large
// cell would otherwise keep the program searching for minutes or hours
// (about 10 ns a point).
inline constexpr double Search_Point_Limit = 5.0e8;

// A reflection with its phase in degrees.
struct Phased_Reflection {
    crystal::Hkl h{};
    float phase = 0.0f;
};

// The typed reflection and its distinct images under the group's operators
// (centring combinations included), in the operators' order, each with the
// phase of the first operator that gives it.
std::vector<Phased_Reflection> Equivalents_With_Phases(const crystal::Hkl& h, float phase,
                                                       const symmetry::Space_Group_Data& group);

// About how many reciprocal-lattice points the unique search goes through
// for the limits: those of the sphere of the larger limit (its volume in
// reciprocal space times the cell volume), or fewer when the shell between
// the limits holds more sets of equivalents than the list can take, since the
// search stops when the list is full (after about the share of the sphere that
// holds a full list).
double Unique_Search_Points(const crystal::Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                            float limit1, float limit2);

// The records of the unique-reflection file: its title, the group's report,
// the cell's report, the two limits as typed, the column header and one line
// per reflection of the list, in list order.
std::vector<std::string> Unique_Reflection_File(const symmetry::Space_Group_Data& group,
                                                const crystal::Crystal_Cell& cell, float limit1,
                                                float limit2, std::span<const crystal::Hkl_Record> list);

}  // namespace kestrel::symcon
