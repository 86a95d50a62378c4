// SPDX-License-Identifier: GPL-3.0-or-later
// Chemical formula and weight of atom lists, molecular crystals and molecules.
#include "kestrel/tables/chemical_formula.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/tables/element_lookup.hpp"
#include "kestrel/tables/element_table.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace kestrel::tables {

namespace {

// One counter per element-table position.
struct Formula_Counts {
    // Indexed by position in Element_Table, not by atomic number; the braces start the counters at
    // zero.
    std::array<int, element_table_size> n{};

    // The symbol is brought to the two upper-case characters find_element compares, so "Na"
    // becomes "NA" and "O" gains a blank. A symbol that is not in the table is ignored and adds to
    // neither formula nor weight.
    void add(std::string_view symbol) noexcept {
        const char key[2] = {core::upper_char(symbol.size() > 0 ? symbol[0] : ' '),
                             core::upper_char(symbol.size() > 1 ? symbol[1] : ' ')};
        if (const Element_Info* e = find_element({key, 2})) ++n[static_cast<std::size_t>(e - Element_Table)];
    }
};

// Limits a stated count to the entries present: 5 stated and 3 held gives 3. Negative counts are
// handled before the cast, which would turn them into huge values.
std::size_t bounded(int count, std::size_t held) noexcept {
    return count < 1 ? 0 : std::min(static_cast<std::size_t>(count), held);
}

// Writes the formula and the weight of counts (formula already blank).
void write_formula(const Formula_Counts& counts, std::string& formula, float* weight) {
    float sum = 0.0f;
    bool any = false;
    // Terms come out in table order, whatever the order of the atoms.
    for (int j = 0; j < element_table_size; ++j) {
        const int n = counts.n[static_cast<std::size_t>(j)];
        if (n <= 0) continue;
        any = true;
        const Element_Info& e = Element_Table[j];
        std::string term(core::trim_right(std::string_view(e.Symbol, 2)));
        if (term.size() > 1) term[1] = core::lower_char(term[1]);
        // A count of one is written too, so water reads "H2O1" or "O1H2" depending on table order.
        // Blanks left after the number are trimmed when the next term is joined.
        term += core::adjustl(core::fmt_int(n, 5));
        core::assign_fixed(formula, std::string(core::trim_right(formula)) + term);
        sum += static_cast<float>(n) * e.Atomic_Weight;
    }
    Free_Element_Table();
    if (weight) *weight = any ? sum : 0.0f;
}

}  // namespace

// Counts each listed atom once; occupancy and multiplicity play no part. The incoming length of
// formula is the field width, so the caller must size the string first.
void Formula_From_Atom_List(const crystal::Atom_List& atoms, std::string& formula, float* weight) {
    formula.assign(formula.size(), ' ');
    const std::size_t n = bounded(atoms.Num_Atoms, atoms.Atoms.size());
    if (n == 0) {
        if (weight) *weight = 0.0f;
        return;
    }
    Load_Element_Table();
    Formula_Counts counts;
    for (std::size_t i = 0; i < n; ++i) counts.add(atoms.Atoms[i].Chem_Symbol);
    write_formula(counts, formula, weight);
}

void Formula_From_Molcrys(const crystal::Molecular_Crystal& crystal, std::string& formula,
                          float* weight) {
    formula.assign(formula.size(), ' ');
    const std::size_t n_free = bounded(crystal.N_Free, crystal.Atoms.size());
    const std::size_t n_mol = bounded(crystal.N_Mol, crystal.Mols.size());
    // Tests the stated counts, not the bounded ones. If atoms are stated but none are held, the
    // code below still yields a blank formula and a weight of 0.
    if (crystal.N_Free < 1 && crystal.N_Mol < 1) {
        if (weight) *weight = 0.0f;
        return;
    }
    Load_Element_Table();
    Formula_Counts counts;
    for (std::size_t i = 0; i < n_free; ++i) counts.add(crystal.Atoms[i].Chem_Symbol);
    for (std::size_t m = 0; m < n_mol; ++m) {
        const crystal::Molecule& mol = crystal.Mols[m];
        const std::size_t n = bounded(mol.N_Atoms, mol.Species.size());
        // Taking substr from position 0 is valid for an empty or one-character species too, and
        // add pads what is lacking.
        for (std::size_t i = 0; i < n; ++i) counts.add(std::string_view(mol.Species[i]).substr(0, 2));
    }
    write_formula(counts, formula, weight);
}

void Formula_From_Molecule(const crystal::Molecule& mol, std::string& formula, float* weight) {
    formula.assign(formula.size(), ' ');
    const std::size_t n = bounded(mol.N_Atoms, mol.Species.size());
    if (mol.N_Atoms < 1) {
        if (weight) *weight = 0.0f;
        return;
    }
    Load_Element_Table();
    Formula_Counts counts;
    for (std::size_t i = 0; i < n; ++i) counts.add(element_symbol_of(mol.Species[i]));
    write_formula(counts, formula, weight);
}

}  // namespace kestrel::tables
