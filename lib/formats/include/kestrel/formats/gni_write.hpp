// SPDX-License-Identifier: GPL-3.0-or-later
// The gni writers: a structure (cell, space group, atoms) or a molecular
// crystal (free atoms and molecule blocks) in the layout that the gni
// readers read back. Depends on lib/core (units, format layer, value
// texts), lib/crystal (cells, atoms, molecules, displacement conversions),
// lib/symmetry and the formats error state.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/molecule.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::formats {

// Every writer writes its lines to a unit that the caller has opened (6,
// standard output, when the unit is optional and absent) and leaves it open
// after the last line. Each clears the format error on entry; a failed write
// stops the writing with "Error writing the gni file on unit N: <cause>".
//
// The atom table: a caption and one "Atom" line per atom, the label
// right-justified in a column one wider than the longest label (at least 4,
// at most 20 characters), x, y, z, Biso and occupancy as the first 14
// characters of their value texts, moment and charge F8.2, "# " and the
// information text; after an "aniso" atom of kind "beta" a "Beta" line (and,
// with a cell, its U_ij as a "!U_ij" comment), of kind "u_ij" a "U_ij" line
// (and, with a cell, "!Beta"). An empty list is the line "!  No atoms ...".

// The title line (when given), the header with the cell and the space
// group ("Spgr" and the Hermann-Mauguin symbol; when that symbol does not
// rebuild the group, as for one made from operators, "!Spgr" and the symbol
// as a comment, then a "SYMM" line per operator of the general position;
// the test rebuilds the group with Set_SpaceGroup, which leaves the symmetry
// module's error state as that build left it), and the atom table of atoms.
void Write_GNI(int unit, const crystal::Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
               const crystal::Atom_List& atoms,
               std::optional<std::string_view> title = std::nullopt);

// The same header from the crystal's cell and space group, then
// Write_GNI_Atoms on the same unit.
void Write_GNI_Molcrys(int unit, const crystal::Molecular_Crystal& crystal,
                       std::optional<std::string_view> title = std::nullopt);

// The free atoms' table (nothing when there are none), then one MOLEX block
// per molecule: count, name and coordinate type; centre, angles, angle and
// thermal types; the centre and angle refinement codes; a caption by
// coordinate type; one line per atom (label, species, coordinates,
// connectivity, Biso, occupancy).
void Write_GNI_Atoms(const crystal::Molecular_Crystal& crystal, std::optional<int> unit = std::nullopt);

// The atom table of atoms alone; without a cell the converted comment lines
// are left out.
void Write_GNI_Atom_List(const crystal::Atom_List& atoms, std::optional<int> unit = std::nullopt,
                         const crystal::Crystal_Cell* cell = nullptr);

// The atom table of the crystal's free atoms, with the crystal's cell.
void Write_GNI_Free_Atoms(const crystal::Molecular_Crystal& crystal,
                          std::optional<int> unit = std::nullopt);

// The lines the writers above write, appended to lines (for listings held
// in memory). Do not touch the error state.
void Gni_Header_Lines(const crystal::Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                      std::optional<std::string_view> title, std::vector<std::string>& lines);
void Gni_Atom_Table_Lines(std::span<const crystal::Atom_Record> atoms, const crystal::Crystal_Cell* cell,
                          std::vector<std::string>& lines);
void Gni_Molecule_Lines(const crystal::Molecule& molecule, std::vector<std::string>& lines);

}  // namespace kestrel::formats
