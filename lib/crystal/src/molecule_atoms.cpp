// SPDX-License-Identifier: GPL-3.0-or-later
// Atom lists of molecules and molecular crystals, and the table of the twelve
// conversions between coordinate kinds.
#include "kestrel/crystal/molecule_atoms.hpp"

#include "kestrel/core/text_utils.hpp"

#include "kestrel/crystal/molecule_chains.hpp"
#include "kestrel/crystal/molecule_fractional.hpp"
#include "kestrel/crystal/molecule_zmatrix.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/molecule_spherical.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>  // for std::bad_alloc
#include <string>

namespace kestrel::crystal {

namespace {

// The twelve conversions, by input and result letter. (A route without a
// run would be reported by Convert_Molecule as not available.)
// A route with needs_cell true is only run with a cell.
constexpr std::array<Conversion_Route, 12> conversion_routes{{
    {'C', 'F', true, "Cartesian_to_Fractional",
     [](Molecule& w, const Crystal_Cell* c) { Cartesian_to_Fractional(w, *c, nullptr); }},
    {'C', 'S', false, "Cartesian_to_Spherical",
     [](Molecule& w, const Crystal_Cell*) { Cartesian_to_Spherical(w, nullptr); }},
    {'C', 'Z', false, "Cartesian_to_Zmatrix",
     [](Molecule& w, const Crystal_Cell* c) { Cartesian_to_Zmatrix(w, nullptr, c); }},
    {'F', 'C', true, "Fractional_to_Cartesian",
     [](Molecule& w, const Crystal_Cell* c) { Fractional_to_Cartesian(w, *c, nullptr); }},
    {'F', 'S', true, "Fractional_to_Spherical",
     [](Molecule& w, const Crystal_Cell* c) { Fractional_to_Spherical(w, *c, nullptr); }},
    {'F', 'Z', true, "Fractional_to_Zmatrix",
     [](Molecule& w, const Crystal_Cell* c) { Fractional_to_Zmatrix(w, *c, nullptr); }},
    {'S', 'C', false, "Spherical_to_Cartesian",
     [](Molecule& w, const Crystal_Cell*) { Spherical_to_Cartesian(w, nullptr); }},
    {'S', 'F', true, "Spherical_to_Fractional",
     [](Molecule& w, const Crystal_Cell* c) { Spherical_to_Fractional(w, *c, nullptr); }},
    {'S', 'Z', false, "Spherical_to_ZMatrix",
     [](Molecule& w, const Crystal_Cell* c) { Spherical_to_ZMatrix(w, nullptr, c); }},
    {'Z', 'C', false, "Zmatrix_to_Cartesian",
     [](Molecule& w, const Crystal_Cell*) { Zmatrix_to_Cartesian(w, nullptr); }},
    {'Z', 'F', true, "Zmatrix_to_Fractional",
     [](Molecule& w, const Crystal_Cell* c) { Zmatrix_to_Fractional(w, *c, nullptr); }},
    {'Z', 'S', false, "Zmatrix_to_Spherical",
     [](Molecule& w, const Crystal_Cell*) { Zmatrix_to_Spherical(w, nullptr); }},
}};

char first_letter(const std::string& text) noexcept {
    return text.empty() ? '\0' : text[0];
}

// The requested letter: "F" without a kind text, else the first character
// after the leading blanks (a blank for an empty or blank text).
char requested_letter(std::optional<std::string_view> kind) noexcept {
    if (!kind) return 'F';
    const std::size_t at = kind->find_first_not_of(' ');
    return at == std::string_view::npos ? ' ' : (*kind)[at];
}

// Atom record i of the list from atom i of a molecule whose arrays hold its
// N_Atoms atoms.
void fill_atom(const Molecule& mol, std::size_t i, Atom_Record& atom) {
    atom.Label = core::fixed(mol.Labels[i], 20);
    atom.Scatt_Symbol = core::fixed(mol.Species[i], 4);
    atom.Chem_Symbol = core::element_symbol_of(atom.Scatt_Symbol);
    atom.Z = mol.Atom_Z[i];
    atom.Mult = 1;
    atom.Coords = mol.Coords[i];
    atom.Coords_Multiplier = mol.Coords_Codes[i];
    atom.Coords_Code = mol.Coords_Pars[i];
    atom.Occ = mol.Occ[i];
    atom.Occ_Multiplier = mol.Occ_Codes[i];
    atom.Occ_Code = mol.Occ_Pars[i];
    atom.Biso = mol.Biso[i];
    atom.Biso_Multiplier = mol.Biso_Codes[i];
    atom.Biso_Code = mol.Biso_Pars[i];
}

constexpr std::string_view arrays_message =
    "Error in Convert_Molecule: the per-atom arrays do not hold N_Atoms atoms";
constexpr std::string_view storage_message = "Error in Convert_Molecule: no storage for the atoms";

}  // namespace

const Conversion_Route* find_conversion_route(char from, char to) noexcept {
    for (const Conversion_Route& r : conversion_routes)
        if (r.from == from && r.to == to) return &r;
    return nullptr;
}

void Convert_Molecule(const Molecule& mol, Atom_List& list, std::optional<std::string_view> kind,
                      const Crystal_Cell* cell) {
    Allocate_Atom_List(0, list);
    const int n = mol.N_Atoms;
    if (n <= 0) return;
    const char letter = requested_letter(kind);
    // The atoms are read 1..n below, also when no conversion is called.
    if (!Molecule_Arrays_Consistent(mol)) {
        Set_Molecule_Error(arrays_message);
        return;
    }
    try {
        Molecule work;
        Reset_Molecule(work, n);
        if (work.N_Atoms != n || !Copy_Molecule(mol, work)) {
            Set_Molecule_Error(storage_message);
            return;
        }
        if (const Conversion_Route* route =
                find_conversion_route(first_letter(mol.Coordinates_Type), letter)) {
            if (route->needs_cell && cell == nullptr) {
                Set_Molecule_Error("You need the Cell_Type on this routine");
                return;
            }
            if (route->run == nullptr) {
                Set_Molecule_Error(std::string("Error in Convert_Molecule: ") + route->routine +
                                   " is not available");
                return;
            }
            route->run(work, cell);
            if (Molecule_Error()) return;
            // A conversion hands back every atom (it may renumber them).
            if (work.N_Atoms != n || !Molecule_Arrays_Consistent(work)) {
                Set_Molecule_Error(arrays_message);
                return;
            }
        }
        bool failed = false;
        Allocate_Atom_List(n, list, &failed);
        if (failed) {
            Set_Molecule_Error(storage_message);
            return;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            fill_atom(work, i, list.Atoms[i]);
    } catch (const std::bad_alloc&) {
        Allocate_Atom_List(0, list);
        Set_Molecule_Error(storage_message);
    }
}

void Gather_Molcrys_Atoms(const Molecular_Crystal& crystal, Atom_List& list) {
    Allocate_Atom_List(0, list);
    // Only the atoms filled in are counted: a molecule passed over, or the
    // molecules after a failure, leave no placeholder records behind.
    const std::size_t n_free =
        std::min(static_cast<std::size_t>(std::max(crystal.N_Free, 0)), crystal.Atoms.size());
    const std::size_t n_mol =
        std::min(static_cast<std::size_t>(std::max(crystal.N_Mol, 0)), crystal.Mols.size());
    try {
        list.Atoms.assign(crystal.Atoms.begin(),
                          crystal.Atoms.begin() + static_cast<std::ptrdiff_t>(n_free));
        list.Num_Atoms = static_cast<int>(n_free);
        Atom_List part;
        for (std::size_t m = 0; m < n_mol; ++m) {
            const Molecule& mol = crystal.Mols[m];
            if (mol.N_Atoms <= 0 || !mol.Placed) continue;
            Convert_Molecule(mol, part, "F", &crystal.Cell);
            if (Molecule_Error()) break;
            list.Atoms.insert(list.Atoms.end(), part.Atoms.begin(), part.Atoms.end());
            list.Num_Atoms = static_cast<int>(list.Atoms.size());
            Free_Atom_List(part);
        }
    } catch (const std::bad_alloc&) {
        // Keeps the atoms gathered so far.
        list.Atoms.resize(static_cast<std::size_t>(list.Num_Atoms));
        Set_Molecule_Error("Error in Gather_Molcrys_Atoms: no storage for the atoms");
    }
}

}  // namespace kestrel::crystal
