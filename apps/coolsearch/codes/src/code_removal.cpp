// SPDX-License-Identifier: GPL-3.0-or-later
// Removal of one parameter number from the codes of an atom list, a
// molecular crystal or one molecule: the slots that followed it become
// unrefined, the higher numbers close the gap and the entry leaves the
// list of refinable parameters, so that the numbering stays dense.
#include "code_slots.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

void Delete_Atom_Code(int n, crystal::Atom_List& atoms) {
    const std::size_t count = Atoms_Held(atoms);
    Remove_Code_From_Slots(n, [&](auto&& f) {
        for (std::size_t i = 0; i < count; ++i) For_Each_Atom_Slot(atoms.Atoms[i], f);
    });
}

void Delete_Molcrys_Code(int n, crystal::Molecular_Crystal& crystal) {
    Remove_Code_From_Slots(n, [&](auto&& f) { For_Each_Molcrys_Slot(crystal, f); });
}

void Fix_Molecule_RefParam(int n, crystal::Molecule& molecule) {
    Remove_Code_From_Slots(n, [&](auto&& f) { For_Each_Molecule_Slot(molecule, f); });
}

}  // namespace kestrel::coolsearch
