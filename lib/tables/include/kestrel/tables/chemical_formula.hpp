// SPDX-License-Identifier: GPL-3.0-or-later
// The chemical formula of an atom list, a molecular crystal or a molecule as
// one line ("H2O1", "O3Fe2"), with the formula weight. Depends on the element
// table and look-ups and on lib/crystal's atom and molecule records.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/molecule.hpp"

#include <string>

namespace kestrel::tables {

// formula (its whole length, cut or blank-padded) = each element counted, in
// element-table order, as its symbol with the second letter lower case ("Fe",
// "Bs", "D") followed by its count ("*****" from 100000 on); *weight (when
// given) = the sum of the counted atoms' atomic weights, single precision.
// Every atom counts 1 (occupancy and multiplicity play no part); a symbol
// that names no element is passed over. No atoms, or none known: all blank,
// weight 0. A call with atoms loads the element table and releases it at its
// end; one without atoms leaves the table state as it was. Records are read
// only; at most as many atoms as the record holds are read, whatever its
// counts say.
//
// The symbol of an atom: Formula_From_Atom_List its Chem_Symbol;
// Formula_From_Molcrys that of a free atom, and the first two characters of
// the species of a molecule atom as they stand ("O2-" matches nothing);
// Formula_From_Molecule element_symbol_of of the species ("O2-" is oxygen).
void Formula_From_Atom_List(const crystal::Atom_List& atoms, std::string& formula,
                            float* weight = nullptr);
void Formula_From_Molcrys(const crystal::Molecular_Crystal& crystal, std::string& formula,
                          float* weight = nullptr);
void Formula_From_Molecule(const crystal::Molecule& mol, std::string& formula,
                           float* weight = nullptr);

}  // namespace kestrel::tables
