// SPDX-License-Identifier: GPL-3.0-or-later
// The reports of refinable parameters for a molecular crystal and for one
// molecule, in the row layout of the atom-list report, and the listing of
// the parameter list itself. Read the module's lists, change nothing.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "code_names.hpp"
#include "code_slots.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "refcodes.hpp"
#include "param_rows.hpp"

namespace kestrel::coolsearch {

namespace {

using crystal::Molecule;

struct Slot_Code {
    int code;
    float multiplier;
};

std::string_view cell(int row) { return Atom_Code_Names[static_cast<std::size_t>(row - 1)]; }

// ---- free atoms: the eleven slots, as in the atom-list report ----

constexpr std::array<int, 11> Atom_Table_Order{1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11};
constexpr std::array<int, 11> Atom_Relation_Order{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr int Row_Biso = 4;
constexpr int Row_Occ = 5;

Slot_Code atom_slot(const crystal::Atom_Fields& a, int row) {
    if (row <= 3) return {a.Coords_Code[static_cast<std::size_t>(row - 1)], a.Coords_Multiplier[static_cast<std::size_t>(row - 1)]};
    if (row == Row_Biso) return {a.Biso_Code, a.Biso_Multiplier};
    if (row == Row_Occ) return {a.Occ_Code, a.Occ_Multiplier};
    return {a.Aniso_Code[static_cast<std::size_t>(row - 6)], a.Aniso_Multiplier[static_cast<std::size_t>(row - 6)]};
}

// ---- molecule atoms: x, y, z, B, occupancy ----

constexpr std::array<int, 5> Mol_Atom_Table_Order{1, 2, 3, 5, 4};
constexpr std::array<int, 5> Mol_Atom_Relation_Order{1, 2, 3, 4, 5};

Slot_Code mol_atom_slot(const Molecule& mol, std::size_t j, int row) {
    if (row <= 3) {
        const auto i = static_cast<std::size_t>(row - 1);
        return {mol.Coords_Pars[j][i], mol.Coords_Codes[j][i]};
    }
    if (row == Row_Biso) return {mol.Biso_Pars[j], mol.Biso_Codes[j]};
    return {mol.Occ_Pars[j], mol.Occ_Codes[j]};
}

// ---- the molecule's own 27 slots with their report names ----

struct Own_Slot {
    Slot_Code slot;
    std::string name;
};

std::array<Own_Slot, 27> own_slots(const Molecule& mol) {
    std::array<Own_Slot, 27> s;
    std::size_t k = 0;
    for (int i = 0; i < 3; ++i)
        s[k++] = {{mol.Centre_Pars[static_cast<std::size_t>(i)], mol.Centre_Codes[static_cast<std::size_t>(i)]},
                  Code_Param_Name(cell(13 + i), "entre")};
    for (int i = 0; i < 3; ++i)
        s[k++] = {{mol.Angles_Pars[static_cast<std::size_t>(i)], mol.Angles_Codes[static_cast<std::size_t>(i)]},
                  Code_Param_Name(cell(16 + i), "Orient")};
    // The T rows carry the name Th_L_ and the L rows Th_T_, as the
    // listings of the program have them.
    for (std::size_t i = 0; i < 6; ++i) s[k++] = {{mol.T_Pars[i], mol.T_Codes[i]}, Code_Param_Name(cell(19), "")};
    for (std::size_t i = 0; i < 6; ++i) s[k++] = {{mol.L_Pars[i], mol.L_Codes[i]}, Code_Param_Name(cell(20), "")};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s[k++] = {{mol.S_Pars(i, j), mol.S_Codes(i, j)}, Code_Param_Name(cell(21), "")};
    return s;
}

std::size_t free_atoms_held(const crystal::Molecular_Crystal& c) {
    return std::min(static_cast<std::size_t>(std::max(c.N_Free, 0)), c.Atoms.size());
}
std::size_t molecules_held(const crystal::Molecular_Crystal& c) {
    return std::min(static_cast<std::size_t>(std::max(c.N_Mol, 0)), c.Mols.size());
}

// The table rows of a molecule: its atoms, a blank line, its own slots.
void molecule_rows(const param_rows::Param_Rows& rows, const Molecule& mol) {
    const std::size_t n = Molecule_Atoms_Held(mol);
    for (std::size_t j = 0; j < n; ++j)
        for (int r : Mol_Atom_Table_Order) {
            const Slot_Code s = mol_atom_slot(mol, j, r);
            if (s.code > 0) rows.parameter_row(Code_Param_Name(cell(r), mol.Labels[j]), s.code, s.multiplier);
        }
    rows.blank();
    for (const Own_Slot& o : own_slots(mol))
        if (o.slot.code > 0) rows.parameter_row(o.name, o.slot.code, o.slot.multiplier);
}

// The relation rows of parameter p among a molecule's own slots, when two
// or more of them share it; every slot whose name is not the parameter's
// gets a row.
void own_relations(const param_rows::Param_Rows& rows, const Molecule& mol, int p, long long& n) {
    const std::array<Own_Slot, 27> own = own_slots(mol);
    int sharing = 0;
    for (const Own_Slot& o : own) sharing += o.slot.code == p ? 1 : 0;
    if (sharing < 2) return;
    const std::string_view father = rows.param_name(p);
    for (const Own_Slot& o : own)
        if (o.slot.code == p && core::trim_right(o.name) != father) rows.relation_row(++n, o.name, father, o.slot.multiplier);
}

}  // namespace

void Print_Molcrys_Refinable_Params(const crystal::Molecular_Crystal& crystal, std::optional<int> unit) {
    const param_rows::Param_Rows rows(unit.value_or(core::Stdout_Unit));
    const int count = rows.count();
    const std::size_t nf = free_atoms_held(crystal);
    const std::size_t nm = molecules_held(crystal);
    if (count >= 1) {
        rows.table_heading(" =>  Refinable Parameters: ");
        for (std::size_t i = 0; i < nf; ++i) {
            const crystal::Atom_Record& a = crystal.Atoms[i];
            for (int r : Atom_Table_Order) {
                const Slot_Code s = atom_slot(a, r);
                if (s.code > 0) rows.parameter_row(Code_Param_Name(cell(r), a.Label), s.code, s.multiplier);
            }
        }
        for (std::size_t k = 0; k < nm; ++k) molecule_rows(rows, crystal.Mols[k]);
    }

    const int relations = refcode_module().Constraint_Count;
    if (relations < 1) return;
    rows.relation_heading(relations);
    long long n = 0;
    // The free atoms, as the atom-list report: a father's B or occupancy
    // ends the scan of its atom.
    for (int p = 1; p <= count; ++p) {
        int sharing = 0;
        for (std::size_t i = 0; i < nf; ++i)
            for (int r : Atom_Relation_Order) sharing += atom_slot(crystal.Atoms[i], r).code == p ? 1 : 0;
        if (sharing < 2) continue;
        const std::string_view father = rows.param_name(p);
        for (std::size_t i = 0; i < nf; ++i) {
            const crystal::Atom_Record& a = crystal.Atoms[i];
            for (int r : Atom_Relation_Order) {
                const Slot_Code s = atom_slot(a, r);
                if (s.code != p) continue;
                const std::string name = Code_Param_Name(cell(r), a.Label);
                if (core::trim_right(name) != father) {
                    rows.relation_row(++n, name, father, s.multiplier);
                } else if (r == Row_Biso || r == Row_Occ) {
                    break;
                }
            }
        }
    }
    // The molecules' own slots, within each molecule; their atoms take no part.
    for (int p = 1; p <= count; ++p)
        for (std::size_t k = 0; k < nm; ++k) own_relations(rows, crystal.Mols[k], p, n);
}

void Print_Molecule_Refinable_Params(const Molecule& molecule, std::optional<int> unit) {
    const param_rows::Param_Rows rows(unit.value_or(core::Stdout_Unit));
    const int count = rows.count();
    const std::size_t na = Molecule_Atoms_Held(molecule);
    if (count >= 1) {
        rows.table_heading(" => Refinable Parameters: ", 1);
        molecule_rows(rows, molecule);
    }

    const int relations = refcode_module().Constraint_Count;
    if (relations < 1) return;
    rows.relation_heading(relations);
    long long n = 0;
    // The atoms: a father's B hides the same atom's occupancy.
    for (int p = 1; p <= count && na > 0; ++p) {
        int sharing = 0;
        for (std::size_t j = 0; j < na; ++j)
            for (int r : Mol_Atom_Relation_Order) sharing += mol_atom_slot(molecule, j, r).code == p ? 1 : 0;
        if (sharing < 2) continue;
        const std::string_view father = rows.param_name(p);
        for (std::size_t j = 0; j < na; ++j)
            for (int r : Mol_Atom_Relation_Order) {
                const Slot_Code s = mol_atom_slot(molecule, j, r);
                if (s.code != p) continue;
                const std::string name = Code_Param_Name(cell(r), molecule.Labels[j]);
                if (core::trim_right(name) != father) {
                    rows.relation_row(++n, name, father, s.multiplier);
                } else if (r == Row_Biso) {
                    break;
                }
            }
    }
    for (int p = 1; p <= count; ++p) own_relations(rows, molecule, p, n);
}

void Print_Refinable_Params_List(std::optional<int> unit) {
    const param_rows::Param_Rows rows(unit.value_or(core::Stdout_Unit));
    const int count = rows.count();
    if (count < 1) return;
    rows.blank();
    rows.line(" => Number of Refinable Parameters: " + core::fmt_int(count, 5));
    rows.blank();
    const RefParam_List& p = refcode_module().params;
    const std::string gap(5, ' ');
    for (int k = 1; k <= rows.readable(); ++k) {
        const auto e = static_cast<std::size_t>(k - 1);
        std::string line = core::fmt_int(k, 6) + gap + core::fixed(p.Param_Name[e], Param_Name_Length);
        line += core::fmt_fixed(p.Param_Value[e], 14, 5);
        for (std::size_t b = 0; b < 3; ++b) line += core::fmt_fixed(p.Param_Bounds[e][b], 14, 5);
        line += core::fmt_int(p.Param_Condition[e], 4) + core::fmt_int(p.Param_Owner[e], 6);
        rows.line(line);
    }
}

}  // namespace kestrel::coolsearch
