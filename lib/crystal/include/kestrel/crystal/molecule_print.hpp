// SPDX-License-Identifier: GPL-3.0-or-later
// Listings of molecules and molecular crystals, and the free atoms of a
// molecular crystal: their block reader and their table. Depends on the
// molecule records, the cell and space-group reports and the format layer.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/molecule.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrel::crystal {

// The molecule report as records (records is replaced): name, coordinate
// kind and atom count; when Placed, the centre, the orientation angles and the
// T, L and S tensors named by TLS_Type with their codes; the atom table (with
// Biso, Occ and a code line under each atom with a code above 1.0e-5 when
// Placed); the geometrical centre for Cartesian and fractional molecules; the
// orientation matrix. The centre averages the atoms it sums, leaving out the
// dummy species ("ZE" when Placed, "DU" otherwise); with no atom summed its
// values are NaN. Atoms are listed as far as the per-atom arrays hold them.
void Molecule_Records(const Molecule& mol, std::vector<std::string>& records);
// The same written to a unit (standard output when absent).
void Print_Molecule(const Molecule& mol, std::optional<int> unit = std::nullopt);

// Reads a free-atom block from an open unit, from where it stands: lines up
// to one whose first word begins with "ATOM" in any case, holding the count
// N; then N atom lines (label, symbol, x y z Biso Occ, optional "VARY"), each
// marked one followed by its codes line (3 or 5 multipliers; comment lines
// starting with "!" before it are passed over). Clears the molecule error on
// entry and sets it on failure; count is N from the count line on. atoms
// grows to hold every atom read (new entries are reset atom records) and is
// never shrunk; entries not read keep what they held.
void Read_Free_Atoms(int unit, std::vector<Atom_Record>& atoms, int& count);

// The free-atom table as records (records is replaced): the count line, the
// heading and one line per atom 1..count, as far as atoms holds them.
void Free_Atoms_Records(std::span<const Atom_Record> atoms, int count,
                        std::vector<std::string>& records);
// The same written to a unit (standard output when absent).
void Write_Free_Atoms(std::span<const Atom_Record> atoms, int count,
                      std::optional<int> unit = std::nullopt);

// The molecular-crystal report as records (records is replaced): title, cell
// report, space-group report, the free atoms when N_Free > 0 and each
// molecule's report, as far as Atoms and Mols hold them.
void Molecular_Crystal_Records(const Molecular_Crystal& crystal, std::vector<std::string>& records);
// The same written to a unit (standard output when absent).
void Write_Molecular_Crystal(const Molecular_Crystal& crystal, std::optional<int> unit = std::nullopt);

}  // namespace kestrel::crystal
