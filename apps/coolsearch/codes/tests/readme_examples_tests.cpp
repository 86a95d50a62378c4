// SPDX-License-Identifier: GPL-3.0-or-later
// The README's examples of code lines for molecules, molecular crystals,
// magnetic structures and global parameters, read as written there: the
// parameters each example makes, by name, in order, with the ties it sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "magnetic_fixture.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

using magnetic_testing::lines_of;
using magnetic_testing::names_in_use;

// Builds a molecule with one atom per label, its x coordinates 0.1 apart (0.1, 0.2, 0.3 for three
// labels). The centre and angles are set too, since the tests vary them.
crystal::Molecule molecule(std::vector<const char*> labels) {
    crystal::Molecule mol;
    // Has to come before the loop, which indexes the per-atom arrays without sizing them here.
    crystal::Reset_Molecule(mol, static_cast<int>(labels.size()));
    mol.Coordinates_Type = "F";
    for (std::size_t j = 0; j < labels.size(); ++j) {
        mol.Labels[j] = core::fixed(labels[j], 20);
        mol.Coords[j] = {0.1f * static_cast<float>(j + 1), 0.15f, 0.2f};
        mol.Biso[j] = 1.0f;
        mol.Occ[j] = 1.0f;
    }
    mol.Centre = {0.3f, 0.2f, 0.1f};
    mol.Angles = {10.0f, 20.0f, 30.0f};
    return mol;
}

TEST(ReadmeExamples, Molecule) {
    // The parameter list lives in a module shared by the tests, and the numbers checked below
    // count from its start, so each test resets it first.
    magnetic_testing::reset_module(40);
    crystal::Molecule mol = molecule({"C1", "C2", "O1"});
    symmetry::Space_Group_Data group;
    symmetry::Set_SpaceGroup("P 21/c", group);
    const core::File_Line_List lines =
        lines_of({"vary cent 0 1 0.01", "vary orie 0 360 5", "vary biso 0.1 2.0 0.05", "equal B_C1 B_C2 B_O1"});
    Read_Molecule_Code_Lines(lines, 1, lines.Line_Count, mol, group);
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    // The centre takes parameters 1 to 3 and the orientation 4 to 6. The equal line folds the
    // three biso parameters into one, so B_C2 and B_O1 are absent from the list.
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Xc_Mol", "Yc_Mol", "Zc_Mol", "Theta_Mol", "Phi_Mol",
                                                        "Chi_Mol", "B_C1"}));
    EXPECT_EQ(mol.Biso_Pars, (std::vector<int>{7, 7, 7}));
}

TEST(ReadmeExamples, MolecularCrystal) {
    magnetic_testing::reset_module(60);
    crystal::Molecular_Crystal c;
    symmetry::Set_SpaceGroup("P 21/c", c.SpG);
    // N_Free and N_Mol are set by hand and have to agree with the sizes of Atoms and Mols.
    c.N_Free = 1;
    c.Atoms.resize(1);
    c.Atoms[0].Label = core::fixed("Cu1", 20);
    c.Atoms[0].Coords = {0.12f, 0.23f, 0.34f};
    c.N_Mol = 2;
    c.Mols = {molecule({"C1", "N1"}), molecule({"C2", "N2"})};
    // MOL without a number addresses both molecules, while MOL2 addresses the second alone.
    const core::File_Line_List lines = lines_of({"vary MOL cent 0 1 0.01", "vary MOL2 orie 0 360 5",
                                                 "vary free xyz 0 1 0.01", "equal Xc_MOL1 Xc_MOL2 -1"});
    Read_Refcode_Lines_Molcrys(lines, 1, lines.Line_Count, c);
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    // Six centre, three orientation and three free-atom parameters make 12. The tie removes
    // Xc_entre_Mol2, and the later ones close up to leave 11.
    EXPECT_EQ(names_in_use(),
              (std::vector<std::string>{"Xc_entre_Mol1", "Yc_entre_Mol1", "Zc_entre_Mol1", "Yc_entre_Mol2",
                                        "Zc_entre_Mol2", "Theta_Orient_Mol2", "Phi_Orient_Mol2", "Chi_Orient_Mol2",
                                        "X_Cu1", "Y_Cu1", "Z_Cu1"}));
    // The tied x of the second centre points at parameter 1, the x of the first, and its code of
    // -1 carries the factor from the equal line.
    EXPECT_EQ(c.Mols[1].Centre_Pars[0], 1);
    EXPECT_EQ(c.Mols[1].Centre_Codes[0], -1.0f);
}

TEST(ReadmeExamples, MagneticStructure) {
    magnetic_testing::reset_module(60);
    crystal::Magnetic_Atom_List atoms =
        magnetic_testing::mag_list({magnetic_testing::mag_atom("Fe1", 1), magnetic_testing::mag_atom("Fe2", 1)});
    crystal::Magnetic_Domain domains = magnetic_testing::domains_of({"dom1", "dom2"}, false);
    const core::File_Line_List lines =
        lines_of({"vary rxyz Fe1 -5 5 0.1", "vary magd dom1 dom2", "equal dom1 dom2 -1"});
    Read_Mag_Refcode_Lines(lines, 1, lines.Line_Count, atoms, domains);
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    // Fe2 is named on no line and gets no parameter. The three components of Fe1 come first, so
    // dom1 is number 4, which dom2 then shares with factor -1.
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Rx_Fe1", "Ry_Fe1", "Rz_Fe1", "dom1"}));
    EXPECT_EQ(domains.Pop_Code[0][1], 4);
    EXPECT_EQ(domains.Pop_Mult[0][1], -1.0f);
}

TEST(ReadmeExamples, GlobalParameters) {
    magnetic_testing::reset_module(20);
    NonAtomic_Param_List list;
    // The order matters: the checks below use positions, with 1 to 3 the cell lengths and 4 the
    // first angle.
    for (const char* n : {"Scalef", "Cell-a", "Cell-b", "Cell-c", "C-alpha", "C-beta", "C-gamma", "bkg_1", "bkg_2"}) {
        NonAtomic_Param item;
        item.Name = core::fixed(n, Param_Name_Length);
        item.Value = 1.0f;
        list.Items.push_back(item);
    }
    list.Count = static_cast<int>(list.Items.size());
    const core::File_Line_List lines =
        lines_of({"gvary Scalef 0.5 2.0 0.01", "gvary cell", "gvary bkg", "gfix bkg_2"});
    Read_NonAtomic_Code_Lines(lines, 1, lines.Line_Count, list, "Cubic");
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    // Cubic leaves one free cell parameter out of six, and gfix takes back the bkg_2 that the line
    // before it had varied.
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Scalef", "Cell-a", "bkg_1"}));
    EXPECT_EQ(list.Items[2].Code, 2);  // b follows a
    EXPECT_EQ(list.Items[3].Code, 2);  // c follows a
    EXPECT_EQ(list.Items[4].Code, 0);  // the angles stay at 90
    // Every item started at 1.0, so 90 shows that the reader itself sets the angle.
    EXPECT_EQ(list.Items[4].Value, 90.0f);

    // Numbers after a label word make it a name: the first item whose name
    // holds it, here Cell-a alone, with the bounds.
    magnetic_testing::reset_module(20);
    // Resetting the module does not reach this local list, whose items still hold the codes of the
    // first read.
    for (NonAtomic_Param& item : list.Items) item.Code = 0;
    const core::File_Line_List bounded = lines_of({"gvary cell 4.0 6.0 0.01"});
    Read_NonAtomic_Code_Lines(bounded, 1, 1, list, "Cubic");
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Cell-a"}));
}

}  // namespace
}  // namespace kestrel::coolsearch
