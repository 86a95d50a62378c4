// SPDX-License-Identifier: GPL-3.0-or-later
// The coded slots of the structure records: every (code, multiplier) pair
// an atom, a molecule or a molecular crystal carries, visited in one fixed
// order. The removal of a parameter number, the clearing of the codes and
// the reports walk the records through these visitors, so that no slot is
// forgotten in one of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/magnetic_model.hpp"
#include "kestrel/crystal/molecule.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

// The eleven slots of an atom: x, y, z, Biso, occupancy, the six
// anisotropic parameters (11, 22, 33, 12, 13, 23). f(int& code, float& multiplier).
template <class F>
void For_Each_Atom_Slot(crystal::Atom_Fields& a, F&& f) {
    for (int i = 0; i < 3; ++i) f(a.Coords_Code[i], a.Coords_Multiplier[i]);
    f(a.Biso_Code, a.Biso_Multiplier);
    f(a.Occ_Code, a.Occ_Multiplier);
    for (int i = 0; i < 6; ++i) f(a.Aniso_Code[i], a.Aniso_Multiplier[i]);
}

// The atoms a molecule's per-atom arrays all reach (at most N_Atoms).
inline std::size_t Molecule_Atoms_Held(const crystal::Molecule& mol) noexcept {
    std::size_t n = static_cast<std::size_t>(std::max(mol.N_Atoms, 0));
    return std::min({n, mol.Labels.size(), mol.Coords.size(), mol.Coords_Codes.size(), mol.Coords_Pars.size(),
                     mol.Biso.size(), mol.Biso_Codes.size(), mol.Biso_Pars.size(), mol.Occ.size(),
                     mol.Occ_Codes.size(), mol.Occ_Pars.size()});
}

// The 27 slots of a molecule as a whole: centre (3), orientation (3), T (6),
// L (6), S (3 x 3, row by row). (A molecule's multipliers are its *_Codes
// arrays, its codes the *_Pars arrays.)
template <class F>
void For_Each_Molecule_Own_Slot(crystal::Molecule& mol, F&& f) {
    for (int i = 0; i < 3; ++i) f(mol.Centre_Pars[i], mol.Centre_Codes[i]);
    for (int i = 0; i < 3; ++i) f(mol.Angles_Pars[i], mol.Angles_Codes[i]);
    for (int i = 0; i < 6; ++i) f(mol.T_Pars[i], mol.T_Codes[i]);
    for (int i = 0; i < 6; ++i) f(mol.L_Pars[i], mol.L_Codes[i]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f(mol.S_Pars(i, j), mol.S_Codes(i, j));
}

// The five slots of atom j (0-based) of a molecule: x, y, z, Biso, occupancy.
template <class F>
void For_Each_Molecule_Atom_Slot(crystal::Molecule& mol, std::size_t j, F&& f) {
    for (int i = 0; i < 3; ++i) f(mol.Coords_Pars[j][i], mol.Coords_Codes[j][i]);
    f(mol.Biso_Pars[j], mol.Biso_Codes[j]);
    f(mol.Occ_Pars[j], mol.Occ_Codes[j]);
}

// Every slot of a molecule: its own 27, then those of its atoms.
template <class F>
void For_Each_Molecule_Slot(crystal::Molecule& mol, F&& f) {
    For_Each_Molecule_Own_Slot(mol, f);
    const std::size_t n = Molecule_Atoms_Held(mol);
    for (std::size_t j = 0; j < n; ++j) For_Each_Molecule_Atom_Slot(mol, j, f);
}

// Every slot of a molecular crystal: the free atoms, then the molecules.
template <class F>
void For_Each_Molcrys_Slot(crystal::Molecular_Crystal& crystal, F&& f) {
    const std::size_t nf = std::min(static_cast<std::size_t>(std::max(crystal.N_Free, 0)), crystal.Atoms.size());
    for (std::size_t i = 0; i < nf; ++i) For_Each_Atom_Slot(crystal.Atoms[i], f);
    const std::size_t nm = std::min(static_cast<std::size_t>(std::max(crystal.N_Mol, 0)), crystal.Mols.size());
    for (std::size_t k = 0; k < nm; ++k) For_Each_Molecule_Slot(crystal.Mols[k], f);
}

// The populations of the magnetic domains: for each domain (at most
// Num_Domains, at most 24) its first population and, when Chirality is
// set, its second. f(int& code, float& multiplier, int component, int domain),
// component and domain 0-based.
template <class F>
void For_Each_Domain_Population(crystal::Magnetic_Domain& domains, F&& f) {
    const int nd = std::clamp(domains.Num_Domains, 0, crystal::Max_Magnetic_Domains);
    const int nc = domains.Chirality ? 2 : 1;
    for (int d = 0; d < nd; ++d)
        for (int c = 0; c < nc; ++c) f(domains.Pop_Code[c][d], domains.Pop_Mult[c][d], c, d);
}

// The atoms of a list actually held (at most Num_Atoms).
inline std::size_t Atoms_Held(const crystal::Atom_List& atoms) noexcept {
    return std::min(static_cast<std::size_t>(std::max(atoms.Num_Atoms, 0)), atoms.Atoms.size());
}

// The items of a non-atomic list actually held (at most Count).
inline std::size_t NonAtomic_Items_Held(const NonAtomic_Param_List& list) noexcept {
    return std::min(static_cast<std::size_t>(std::max(list.Count, 0)), list.Items.size());
}

// One coded slot of a structure record.
struct Slot_Ref {
    int* code;
    float* multiplier;
};
// Appends the slots of every structure attached with Attach_Code_Holder.
void Collect_Attached_Slots(std::vector<Slot_Ref>& slots);

// Removes parameter number n from the slots a visitor reaches: a code equal
// to n becomes 0 with multiplier 0, a larger code drops by one; when some
// slot held n, entry n leaves the parameter list. visit(f) applies f to
// every slot. The structures attached with Attach_Code_Holder are taken
// with them as one structure (a slot reached twice counts once), so that
// the codes of every structure sharing the list stay right.
template <class Visit>
void Remove_Code_From_Slots(int n, Visit&& visit) {
    bool found = false;
    if (refcode_module().Code_Holders.empty()) {
        visit([&](int& code, float& multiplier) {
            if (code == n) {
                code = 0;
                multiplier = 0.0f;
                found = true;
            }
        });
        visit([&](int& code, float&) {
            if (code > n) --code;
        });
    } else {
        std::vector<Slot_Ref> slots;
        visit([&](int& code, float& multiplier) { slots.push_back({&code, &multiplier}); });
        Collect_Attached_Slots(slots);
        const auto before = [](const Slot_Ref& a, const Slot_Ref& b) {
            return std::less<int*>{}(a.code, b.code);
        };
        const auto same = [](const Slot_Ref& a, const Slot_Ref& b) { return a.code == b.code; };
        std::sort(slots.begin(), slots.end(), before);
        slots.erase(std::unique(slots.begin(), slots.end(), same), slots.end());
        for (const Slot_Ref& s : slots) {
            if (*s.code == n) {
                *s.code = 0;
                *s.multiplier = 0.0f;
                found = true;
            } else if (*s.code > n) {
                --*s.code;
            }
        }
    }
    if (found) Delete_RefParam(n);
}

}  // namespace kestrel::coolsearch
