// SPDX-License-Identifier: GPL-3.0-or-later
// Labelled point lists: allocation, numbering by symmetry orbit and transfer
// into a new cell; peaks merged into an atom list. Depends on the cell and
// atom records and on lib/symmetry (operators, lattices, orbits).
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace kestrel::crystal {

// Length of a point label.
inline constexpr std::size_t Point_Label_Length = 12;

// Point i + 1 is entry i of the three arrays, which share one capacity (an
// empty array is one not allocated). Labels are blank-padded to 12
// characters; the marks are the user's own numbers (orbit numbers after
// Set_Point_Orbits).
struct Labelled_Points {
    int Point_Count = 0;
    std::vector<std::string> Point_Labels;
    std::vector<int> Point_Marks;
    std::vector<Vec3<float>> Point_Coords;
};

// Values of the fail argument of Transform_Point_List.
inline constexpr int Transform_Singular_Matrix = 1;
// The input count exceeds its arrays, the output arrays are too small for the
// points found, or the new cell spans too many old cells to search.
inline constexpr int Transform_Capacity_Exceeded = 2;

// Most lattice translations of the old cell tried per input point.
inline constexpr long long Max_Transform_Translations = 1000000;

// Carries the points into the new cell whose axes are the rows of M in terms
// of the old axes (a'_j = M(j,0) a + M(j,1) b + M(j,2) c), with its origin at
// origin (old fractional coordinates): x' = (M^T)^-1 (x + t - origin) for the
// whole-cell translations t of the old lattice that the new cell needs,
// reduced into [0, 1); each image is kept once (modulo whole cells of the new
// cell) and labelled after its source: the source label without trailing
// blanks, "_" and the image's position in the output (O1_1, O1_2, ...).
// When that does not fit in 12 characters the source part is cut, so that
// the number stays whole. fail = 0 on success. A singular M gives fail 1 (the
// maths module's error names it); a points_in count beyond its label or
// coordinate arrays, more images than the label or coordinate arrays of
// points_out hold, or a new cell that needs more than
// Max_Transform_Translations translations (or has non-finite axes), gives
// fail 2 and sets the geometry error (which is never cleared here). On any
// failure points_out is left as it was; the marks of points_out are never touched. points_in and
// points_out may be the same record.
void Transform_Point_List(const Mat3<float>& M, const Vec3<float>& origin,
                          const Labelled_Points& points_in, Labelled_Points& points_out, int& fail);

// n <= 0: status 1 and nothing else. Otherwise every array not yet allocated
// gets n entries (arrays already allocated keep their size), then every
// label becomes blank, every mark and coordinate 0 and Point_Count 0. status
// is 0, or non-zero when any array could not be allocated (the others are
// still cleared).
void Allocate_Point_List(int n, Labelled_Points& points, int& status);

// Releases the three arrays; Point_Count is left as it was.
void Free_Point_List(Labelled_Points& points);

// Numbers the points by orbit of the group: points related by an operator
// and a translation of the group's lattice share a mark; marks count 1, 2,
// ... in the order the orbits are first met. Every mark of the array is
// zeroed first. A Point_Count beyond the mark or coordinate arrays, or a
// group whose General_Multiplicity exceeds its operators, sets the geometry
// error (never cleared here) and leaves the marks as they were.
void Set_Point_Orbits(const symmetry::Space_Group_Data& group, Labelled_Points& points);

// The distance within which a peak confirms an atom, in angstroms.
inline constexpr float Peak_Match_Distance = 0.25f;

// merged = the atoms, then a new atom per peak that confirms none. A peak
// (x, y, z, value) confirms atom d when one of its images under the group's
// operators, reduced into the cell, lies within Peak_Match_Distance of the
// atom's reduced position (no neighbouring cells); the last confirming peak
// wins. The confirmed atoms come first, in order, with Chem_Symbol holding
// the peak number right-justified in two characters ("**" above 99), then
// the other atoms, then the unmatched peaks as atoms "Pk_<k>" (k the record's
// number, written in four columns), Chem_Symbol "**", Occ the peak's value,
// Mult its Position_Orbit. An atom count below 1 means no atoms; only the
// first n_peaks peaks are read (none for n_peaks < 0). merged is emptied
// first; a failed allocation leaves it empty with no message. An atom count
// beyond the atoms the list holds, n_peaks beyond the peaks given, or a group
// whose General_Multiplicity exceeds its operators, sets the atom error (never
// cleared here) and leaves merged empty. atoms and merged may be one list.
void Merge_Peaks_Into_Atoms(const Crystal_Cell& cell, const Atom_List& atoms, int n_peaks,
                            std::span<const std::array<float, 4>> peaks,
                            const symmetry::Space_Group_Data& group, Atom_List& merged);

}  // namespace kestrel::crystal
