// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/chemical_formula.hpp"
#include "kestrel/tables/element_table.hpp"
#include "kestrel/tables/tables_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::tables {
namespace {

bool table_loaded() { return tables_state().element_table_loaded; }

crystal::Atom_List atom_list(const std::vector<std::string>& symbols) {
    crystal::Atom_List list;
    list.Num_Atoms = static_cast<int>(symbols.size());
    list.Atoms.resize(symbols.size());
    for (std::size_t i = 0; i < symbols.size(); ++i)
        list.Atoms[i].Chem_Symbol = (symbols[i] + "  ").substr(0, 2);
    return list;
}

crystal::Molecule molecule(const std::vector<std::string>& species) {
    crystal::Molecule mol;
    crystal::Reset_Molecule(mol, static_cast<int>(species.size()));
    for (std::size_t i = 0; i < species.size(); ++i)
        mol.Species[i] = (species[i] + "    ").substr(0, 4);
    return mol;
}

TEST(ChemicalFormula, AtomListCases) {
    struct Case {
        std::vector<std::string> symbols;
        std::size_t length;
        const char* formula;  // without the padding
        float weight;
    };
    // Weights: sums of the table's weights H 1.00797, D 2.00797, C 12.011,
    // O 15.9994, FE 55.847, ZE 0.
    const Case cases[] = {
        // 2 x 1.00797 + 15.9994
        {{"H", "O", "H"}, 20, "H2O1", 18.01534f},
        // 3 x 15.9994 + 2 x 55.847, in either order, lower case counting
        {{"Fe", "Fe", "O", "O", "O"}, 20, "O3Fe2", 159.6922f},
        {{"O", "fe", "O", "FE", "o"}, 20, "O3Fe2", 159.6922f},
        // 6 x 1.00797 + 6 x 12.011
        {{"C", "H", "C", "H", "C", "H", "C", "H", "C", "H", "C", "H"}, 20, "H6C6", 78.11382f},
        // 1.00797 + 2 x 12.011 + 5 x 2.00797: D after the elements
        {{"D", "C", "D", "H", "D", "C", "D", "D"}, 20, "H1C2D5", 35.06982f},
        {{"ZE", "Ze"}, 20, "Ze2", 0.0f},
        // cut at the text's length; the weight still counts every atom
        {{"Fe", "Fe", "O", "O", "O"}, 4, "O3Fe", 159.6922f},
        {{"XX", "Fe", "1"}, 20, "Fe1", 55.847f},
        {{"XX"}, 20, "", 0.0f},
    };
    for (const Case& c : cases) {
        std::string formula(c.length, '#');
        float weight = -1.0f;
        Formula_From_Atom_List(atom_list(c.symbols), formula, &weight);
        EXPECT_EQ(formula, (std::string(c.formula) + std::string(c.length, ' ')).substr(0, c.length));
        EXPECT_NEAR(weight, c.weight, 1e-6f * c.weight) << c.formula;
        EXPECT_FALSE(table_loaded()) << c.formula;  // released after a call with atoms
    }
}

TEST(ChemicalFormula, EveryAtomCountsOnce) {
    crystal::Atom_List list = atom_list({"Fe", "O"});
    list.Atoms[0].Occ = 0.5f;
    list.Atoms[1].Mult = 6;
    std::string formula(8, ' ');
    Formula_From_Atom_List(list, formula);  // no weight asked
    EXPECT_EQ(formula, "O1Fe1   ");
    // A count above the records held reads only the records held.
    list.Num_Atoms = 5;
    Formula_From_Atom_List(list, formula);
    EXPECT_EQ(formula, "O1Fe1   ");
}

TEST(ChemicalFormula, NoAtomsLeavesTheTableState) {
    crystal::Atom_List empty;
    std::string formula = "old text";
    float weight = -1.0f;
    Load_Element_Table();
    Formula_From_Atom_List(empty, formula, &weight);
    EXPECT_EQ(formula, std::string(8, ' '));
    EXPECT_EQ(weight, 0.0f);
    EXPECT_TRUE(table_loaded());
    Free_Element_Table();
    Formula_From_Molecule(crystal::Molecule{}, formula, &weight);
    EXPECT_FALSE(table_loaded());
    crystal::Molecular_Crystal none;
    Formula_From_Molcrys(none, formula, &weight);
    EXPECT_FALSE(table_loaded());
    EXPECT_EQ(weight, 0.0f);
}

TEST(ChemicalFormula, MoleculeAndMolecularCrystal) {
    const crystal::Molecule co = molecule({"C", "O2-"});
    std::string formula(10, ' ');
    float weight = -1.0f;
    // Species symbols through the symbol routine: O2- is oxygen.
    Formula_From_Molecule(co, formula, &weight);
    EXPECT_EQ(formula, "C1O1      ");
    // 12.011 + 15.9994
    EXPECT_NEAR(weight, 28.0104f, 1e-5f);

    crystal::Molecular_Crystal crystal;
    crystal.N_Mol = 1;
    crystal.Mols.push_back(co);
    // The first two characters as they stand: "O2" matches nothing.
    Formula_From_Molcrys(crystal, formula, &weight);
    EXPECT_EQ(formula, "C1        ");
    EXPECT_NEAR(weight, 12.011f, 1e-5f);

    // Free atoms first, then the molecules; "Fe3+" is iron in both routines.
    crystal.N_Free = 1;
    crystal.Atoms = atom_list({"Fe"}).Atoms;
    crystal.N_Mol = 2;
    crystal.Mols.push_back(molecule({"Fe3+", "Fe3+"}));
    Formula_From_Molcrys(crystal, formula, &weight);
    EXPECT_EQ(formula, "C1Fe3     ");
    // 12.011 + 3 x 55.847
    EXPECT_NEAR(weight, 179.552f, 1e-4f);

    // Molecules without atoms only: blank, weight 0, the table released.
    crystal::Molecular_Crystal hollow;
    hollow.N_Mol = 2;
    hollow.Mols.resize(2);
    Load_Element_Table();
    Formula_From_Molcrys(hollow, formula, &weight);
    EXPECT_EQ(formula, std::string(10, ' '));
    EXPECT_EQ(weight, 0.0f);
    EXPECT_FALSE(table_loaded());
}

TEST(ChemicalFormula, CountField) {
    // Five digits fit; 100000 does not (I5 overflow).
    std::string formula(8, ' ');
    Formula_From_Molecule(molecule(std::vector<std::string>(99999, "H")), formula);
    EXPECT_EQ(formula, "H99999  ");
    crystal::Molecule big = molecule(std::vector<std::string>(100000, "H"));
    big.Species.push_back("O   ");
    ++big.N_Atoms;
    float weight = 0.0f;
    Formula_From_Molecule(big, formula, &weight);
    EXPECT_EQ(formula, "H*****O1");
}

}  // namespace
}  // namespace kestrel::tables
