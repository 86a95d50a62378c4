// SPDX-License-Identifier: GPL-3.0-or-later
// Distances and angles with their standard deviations: the listing, the
// restraints file (distance and angle restraint proposals, "DFIX " and
// "AFIX " lines for a control file) and the geometry loops of a CIF. Fills the
// coordination tables, sigmas and operators included. Depends on the cell,
// atom, coordination and space-group records, the image search of the
// distance listings and the unit layer.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::crystal {

inline constexpr std::string_view Default_Restraints_File = "LTC_Restraints.tpcr";

// Room of the text lists; a list that is full drops (CIF lists) or replaces
// its last line (restraint lists) and sets the geometry error at the end.
inline constexpr int Max_Distance_Restraints = 500;
inline constexpr int Max_Angle_Restraints = 500;
inline constexpr int Max_Cif_Bonds = 1500;
inline constexpr int Max_Cif_Angles = 6000;

// Which texts to produce, and the limits of the proposals.
struct Restraint_Output_Request {
    bool listing = false;
    bool restraints = false;
    bool cif = false;
    std::optional<float> restraint_distance_limit;  // d_max when absent
    float smallest_restraint_angle = 45.0f;          // degrees
};

// The lines of the three outputs, as written (no end-of-line characters).
struct Restraint_Records {
    std::vector<std::string> listing;
    std::vector<std::string> restraints;  // the whole restraints file
    std::vector<std::string> cif;         // header, then the geometry loops
    bool stopped = false;                 // the search stopped on too many distances
};

// Searches every atom of the list as central atom with all General_Multiplicity
// operators and whole-cell translations; fills Coordination_Tables completely
// (Neighbour_Op the operator 1..General_Multiplicity, Neighbour_Shift the
// whole-cell translation, Neighbour_Dist and Neighbour_Dist_Sigma from
// Atom_Distance_Sigma in the cell's own Cartesian frame) and produces the
// requested texts; angles when d_angle > 0.001. Clears the geometry error.
// More than Max_Neighbours neighbours around one atom sets
// " => Too many distances around atom: " and the 6-character short label and
// stops: the records then hold what was produced (the restraints file its
// header and the help lines so far, the CIF its header) and stopped is set.
// A full text list
// sets the geometry error after the search, naming the list. records is
// replaced.
void Dist_Angle_Restraint_Records(float d_max, float d_angle, const Crystal_Cell& cell,
                                  const symmetry::Space_Group_Data& group, const Atom_List& atoms,
                                  const Restraint_Output_Request& request, Restraint_Records& records);

// The same, writing the listing to unit (when given and at least 1), the
// restraints file (replacing a file of that name, default
// Default_Restraints_File) through restraints_unit, which is closed at the
// end, and the CIF texts to cif_unit (already open; left open). A
// restraints file that cannot be opened or written, or a failed write on a
// unit, sets the geometry error with the unit layer's message. After a search
// that stopped (too many distances) neither the restraints file nor the CIF
// texts are written: a file of that name stays as it was.
void Dist_Angle_Restraint_Lists(float d_max, float d_angle, const Crystal_Cell& cell,
                                const symmetry::Space_Group_Data& group, const Atom_List& atoms,
                                std::optional<int> unit = std::nullopt,
                                std::optional<int> restraints_unit = std::nullopt,
                                std::optional<int> cif_unit = std::nullopt,
                                std::optional<std::string_view> restraints_file = std::nullopt,
                                std::optional<float> restraint_distance_limit = std::nullopt,
                                std::optional<float> smallest_restraint_angle = std::nullopt);

}  // namespace kestrel::crystal
