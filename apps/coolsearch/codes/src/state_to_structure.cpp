// SPDX-License-Identifier: GPL-3.0-or-later
// Write-back of the refinable-parameter vectors (values or shifts, with
// their sigmas) into the atoms, molecules and molecular crystals whose
// fields carry the parameters' codes. The atom list's pass runs once per
// cost evaluation of the annealing: one linear walk, no allocation.
#include <algorithm>
#include <cstddef>

#include "refcodes.hpp"
#include "state_write_back.hpp"

namespace kestrel::coolsearch {
using write_back::mode_of;
using write_back::Write_Back;

void State_To_Atom_List(crystal::Atom_List& atoms, std::optional<std::string_view> mode) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    Write_Back pass(m.params, mode_of(mode));
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(atoms.Num_Atoms, 0)), atoms.Atoms.size());
    for (std::size_t i = 0; i < n; ++i)
        if (!pass.atom(atoms.Atoms[i], true)) return;
}

void State_To_Molecule(crystal::Molecule& molecule, std::optional<std::string_view> mode) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    Write_Back pass(m.params, mode_of(mode));
    pass.molecule(molecule);
}

void State_To_Molecular_Crystal(crystal::Molecular_Crystal& crystal, std::optional<std::string_view> mode) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    Write_Back pass(m.params, mode_of(mode));
    const std::size_t nf = std::min(static_cast<std::size_t>(std::max(crystal.N_Free, 0)), crystal.Atoms.size());
    for (std::size_t i = 0; i < nf; ++i)
        if (!pass.atom(crystal.Atoms[i], false)) return;
    const std::size_t nm = std::min(static_cast<std::size_t>(std::max(crystal.N_Mol, 0)), crystal.Mols.size());
    for (std::size_t i = 0; i < nm; ++i)
        if (!pass.molecule(crystal.Mols[i])) return;
}

void State_To_NonAtomic_List(NonAtomic_Param_List& list, std::optional<std::string_view> mode) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    Write_Back pass(m.params, mode_of(mode));
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(list.Count, 0)), list.Items.size());
    for (std::size_t i = 0; i < n; ++i) {
        NonAtomic_Param& item = list.Items[i];
        if (!pass.apply(item.Value, item.Multiplier, item.Code, &item.Sigma)) return;
    }
}

}  // namespace kestrel::coolsearch
