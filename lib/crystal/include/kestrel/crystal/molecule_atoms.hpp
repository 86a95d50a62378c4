// SPDX-License-Identifier: GPL-3.0-or-later
// Atom lists of molecules and molecular crystals: the choice of conversion
// between two coordinate kinds, one molecule turned into an Atom_List in a
// requested kind, and the free and molecular atoms of a molecular crystal in
// one fractional list. Depends on the molecule and atom records.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/molecule.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::crystal {

// One conversion, run in place on a working molecule (no output molecule).
// cell is null when the caller has none; a route that needs a cell is only
// run with one.
using Molecule_Conversion = void (*)(Molecule& work, const Crystal_Cell* cell);

struct Conversion_Route {
    char from;
    char to;
    bool needs_cell;
    const char* routine;      // the conversion's name
    Molecule_Conversion run;  // null while that conversion is not linked in
};

// The route between two different kinds among "C", "F", "S", "Z" (exact
// letters), or null for equal kinds and any other letter.
const Conversion_Route* find_conversion_route(char from, char to) noexcept;

// list = the atoms of mol with their coordinates in the requested kind: the
// first non-blank character of kind ("F" when kind is absent; no change of
// case). mol is never changed. A molecule without atoms gives an empty list
// and touches nothing else. A pair of kinds that needs a cell, without one,
// fails with "You need the Cell_Type on this routine"; a failed conversion
// leaves its own message; a conversion not linked into the table fails with
// "Error in Convert_Molecule: <routine> is not available"; per-atom arrays
// that do not hold N_Atoms atoms are refused. An error flag set when a
// conversion returns (also one set before the call) leaves the list empty.
// Each atom: label, species, chemical symbol, Z, coordinates with their
// multipliers and codes, occupancy and B with theirs, multiplicity 1; the
// rest as a new record.
void Convert_Molecule(const Molecule& mol, Atom_List& list,
                      std::optional<std::string_view> kind = std::nullopt,
                      const Crystal_Cell* cell = nullptr);

// list = the free atoms of the crystal (whole records), then the atoms of
// each molecule with atoms and crystal information, in fractional
// coordinates through Convert_Molecule with the crystal's cell. Molecules
// without atoms or without crystal information are passed over; the first
// failure stops the loop with Molecule_Error set. Num_Atoms counts the atoms
// actually filled in.
void Gather_Molcrys_Atoms(const Molecular_Crystal& crystal, Atom_List& list);

}  // namespace kestrel::crystal
