// SPDX-License-Identifier: GPL-3.0-or-later
// Clearing of the refinement codes before a job's code lines are read: every
// code and multiplier of the records given becomes 0, so that only what the
// lines name is refined. Values, sigmas, labels and the parameter list stay
// as they are.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "code_slots.hpp"
#include "kestrel/crystal/magnetic_model.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

namespace {

// The entries 0..n-1 of a count, never beyond what the vector holds; a
// count of 0 or less gives none.
template <class T>
std::size_t entries(int count, const std::vector<T>& v) noexcept {
    return std::min(static_cast<std::size_t>(std::max(count, 0)), v.size());
}

void clear_slot(int& code, float& multiplier) noexcept {
    code = 0;
    multiplier = 0.0f;
}

void clear_atoms(std::vector<crystal::Atom_Record>& atoms, int count) {
    const std::size_t n = entries(count, atoms);
    for (std::size_t i = 0; i < n; ++i) For_Each_Atom_Slot(atoms[i], clear_slot);
}

// The moment sets of every column (real and imaginary components, phase,
// basis-function coefficients); the atom's own coordinate, occupancy and
// displacement codes are not the magnetic ones and stay.
void clear_magnetic_atom(crystal::Magnetic_Atom_Record& a) noexcept {
    using namespace crystal;
    for (int v = 0; v < Max_Moment_Sets; ++v) {
        for (int i = 0; i < 3; ++i) {
            a.Slot_Reals_1[Moment_Multiplier_Index(v, i)] = 0.0f;
            a.Slot_Codes_1[Moment_Code_Index(v, i)] = 0;
            a.Slot_Reals_2[Moment_Multiplier_Index(v, i)] = 0.0f;
            a.Slot_Codes_2[Moment_Code_Index(v, i)] = 0;
        }
        a.Slot_Scalars[Phase_Multiplier_Index(v)] = 0.0f;
        a.Slot_Scalar_Codes[static_cast<std::size_t>(v)] = 0;
        for (int j = 0; j < Max_Moment_Sets; ++j) {
            a.Slot_Matrix[2 * Coefficient_Layer + Coefficient_Index(v, j)] = 0.0f;
            a.Slot_Matrix_Codes[Coefficient_Index(v, j)] = 0;
        }
    }
}

// A molecule's own slots always; the per-atom codes and multipliers of its
// first `extent` entries (each array no further than it reaches) when it has
// at least one atom.
void clear_molecule(crystal::Molecule& mol, std::size_t extent) {
    For_Each_Molecule_Own_Slot(mol,
                               [](int& code, float& multiplier) { clear_slot(code, multiplier); });
    if (mol.N_Atoms < 1) return;
    for (std::size_t j = 0; j < std::min(extent, mol.Coords_Pars.size()); ++j)
        mol.Coords_Pars[j] = {};
    for (std::size_t j = 0; j < std::min(extent, mol.Coords_Codes.size()); ++j)
        mol.Coords_Codes[j] = {};
    for (std::size_t j = 0; j < std::min(extent, mol.Biso_Pars.size()); ++j) mol.Biso_Pars[j] = 0;
    for (std::size_t j = 0; j < std::min(extent, mol.Biso_Codes.size()); ++j)
        mol.Biso_Codes[j] = 0.0f;
    for (std::size_t j = 0; j < std::min(extent, mol.Occ_Pars.size()); ++j) mol.Occ_Pars[j] = 0;
    for (std::size_t j = 0; j < std::min(extent, mol.Occ_Codes.size()); ++j)
        mol.Occ_Codes[j] = 0.0f;
}

}  // namespace

void Clear_Atom_Codes(crystal::Atom_List* atoms, crystal::Magnetic_Atom_List* magnetic_atoms,
                      crystal::Magnetic_Domain* domains, crystal::Molecular_Crystal* crystal,
                      crystal::Molecule* molecule, NonAtomic_Param_List* non_atomic) {
    if (atoms) clear_atoms(atoms->Atoms, atoms->Num_Atoms);

    if (magnetic_atoms) {
        const std::size_t n = entries(magnetic_atoms->Num_Atoms, magnetic_atoms->Atoms);
        for (std::size_t i = 0; i < n; ++i) clear_magnetic_atom(magnetic_atoms->Atoms[i]);
    }

    if (domains) {
        // Both chirality components, whether or not chirality is on.
        const int nd = std::min(domains->Num_Domains, crystal::Max_Magnetic_Domains);
        for (int c = 0; c < 2; ++c)
            for (int d = 0; d < nd; ++d)
                clear_slot(domains->Pop_Code[c][d], domains->Pop_Mult[c][d]);
    }

    if (crystal) {
        clear_atoms(crystal->Atoms, crystal->N_Free);
        // A molecule of the crystal is cleared over the whole extent of its
        // per-atom arrays.
        const std::size_t nm = entries(crystal->N_Mol, crystal->Mols);
        for (std::size_t k = 0; k < nm; ++k) {
            crystal::Molecule& mol = crystal->Mols[k];
            clear_molecule(mol, std::max({mol.Coords_Pars.size(), mol.Coords_Codes.size(),
                                          mol.Biso_Pars.size(), mol.Biso_Codes.size(),
                                          mol.Occ_Pars.size(), mol.Occ_Codes.size()}));
        }
    }

    if (molecule)
        clear_molecule(*molecule, static_cast<std::size_t>(std::max(molecule->N_Atoms, 0)));

    if (non_atomic) {
        const std::size_t n = entries(non_atomic->Count, non_atomic->Items);
        for (std::size_t i = 0; i < n; ++i)
            clear_slot(non_atomic->Items[i].Code, non_atomic->Items[i].Multiplier);
    }
}

}  // namespace kestrel::coolsearch
