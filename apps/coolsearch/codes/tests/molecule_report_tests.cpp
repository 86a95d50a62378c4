// SPDX-License-Identifier: GPL-3.0-or-later
// The reports of refinable parameters of a molecular crystal and of one
// molecule, and the listing of the parameter list: whole listings of one
// fixture each against golden text written independently of the format
// layer by
//   /usr/bin/python3 apps/coolsearch/codes/tests/data/molecule_golden.py
// (fields put into a line buffer at their columns with Python's % formats),
// and the edge cases of the sections.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "refcodes.hpp"
#include "report_capture.hpp"

namespace kestrel::coolsearch {
namespace {

using report_testing::expect_golden;
using report_testing::read_lines;
using report_testing::Report_Capture_Test;

using crystal::Molecule;

void reset_module(int capacity) {
    refcode_module() = Refcode_Module{};
    Reset_Refcode_Arrays(capacity);
}

void add_param(const char* name, float value, float low, float high, float step, int condition, int owner) {
    RefParam_List& p = refcode_module().params;
    const auto k = static_cast<std::size_t>(p.RefParam_Count++);
    p.Param_Name[k] = core::fixed(name, Param_Name_Length);
    p.Param_Value[k] = value;
    p.Param_Bounds[k] = {low, high, step};
    p.Param_Condition[k] = condition;
    p.Param_Owner[k] = owner;
}

Molecule molecule_of(const std::vector<const char*>& labels) {
    Molecule mol;
    crystal::Reset_Molecule(mol, static_cast<int>(labels.size()));
    for (std::size_t j = 0; j < labels.size(); ++j) mol.Labels[j] = core::fixed(labels[j], 20);
    return mol;
}

crystal::Atom_Record free_atom(const char* label) {
    crystal::Atom_Record a;
    a.Label = core::fixed(label, 20);
    return a;
}

// The molecular crystal of molecule_golden.py: free atoms Fe1, Fe2;
// molecule 1 (C1, O1) with centre, orientation, T and S slots refined;
// molecule 2 (N1) sharing molecule 1's centre x; molecule 3 (H1) unrefined.
crystal::Molecular_Crystal molcrys_job() {
    reset_module(10);
    add_param("X_Fe1", 0.1234f, 0.0f, 1.0f, 0.05f, 1, 1);
    add_param("B_Fe1", 0.5f, 0.1f, 2.0f, 0.05f, 0, 1);
    add_param("Occ_C1", 1.0f, 0.5f, 1.0f, 0.02f, 0, 3);
    add_param("Xc_entre_Mol1", 0.25f, 0.0f, 1.0f, 0.1f, 1, -1);
    add_param("Theta_Orient_Mol1", 45.0f, 0.0f, 360.0f, 5.0f, 0, -1);
    add_param("Th_L_", 0.01f, 0.0f, 0.1f, 0.005f, 0, -1);
    add_param("LongParameterName_12", 12.5f, 0.0f, 20.0f, 0.5f, 0, 2);
    refcode_module().Constraint_Count = 5;

    crystal::Molecular_Crystal c;
    c.N_Free = 2;
    c.Atoms = {free_atom("Fe1"), free_atom("Fe2")};
    c.Atoms[0].Coords_Code[0] = 1, c.Atoms[0].Coords_Multiplier[0] = 1.0f;
    c.Atoms[0].Biso_Code = 2, c.Atoms[0].Biso_Multiplier = 1.0f;
    c.Atoms[1].Coords_Code[0] = 1, c.Atoms[1].Coords_Multiplier[0] = -1.0f;
    c.Atoms[1].Biso_Code = 2, c.Atoms[1].Biso_Multiplier = 1.5f;
    c.Atoms[1].Aniso_Code[0] = 7, c.Atoms[1].Aniso_Multiplier[0] = 1.0f;

    c.N_Mol = 3;
    c.Mols = {molecule_of({"C1", "O1"}), molecule_of({"N1"}), molecule_of({"H1"})};
    Molecule& m1 = c.Mols[0];
    m1.Coords_Pars[0][0] = 1, m1.Coords_Codes[0][0] = 0.5f;
    m1.Occ_Pars[0] = 3, m1.Occ_Codes[0] = 1.0f;
    m1.Occ_Pars[1] = 3, m1.Occ_Codes[1] = 1.0f;
    m1.Centre_Pars = {4, 4, 0}, m1.Centre_Codes = {1.0f, -1.0f, 0.0f};
    m1.Angles_Pars[0] = 5, m1.Angles_Codes[0] = 1.0f;
    m1.T_Pars[0] = m1.T_Pars[1] = 6, m1.T_Codes[0] = m1.T_Codes[1] = 1.0f;
    m1.S_Pars(0, 1) = 5, m1.S_Codes(0, 1) = 2.0f;
    c.Mols[1].Centre_Pars[0] = 4, c.Mols[1].Centre_Codes[0] = 1.0f;
    return c;
}

// The molecule of molecule_golden.py: C1, C2, O1 and an atom of an
// 18-character label; centre x and z, theta, L11, L22 and S33 refined.
Molecule molecule_job() {
    reset_module(10);
    add_param("X_C1", 0.11f, 0.0f, 1.0f, 0.05f, 1, 1);
    add_param("B_C1", 0.5f, 0.1f, 2.0f, 0.05f, 0, 1);
    add_param("Xc_Mol", 0.1f, 0.0f, 1.0f, 0.1f, 1, 0);
    add_param("Theta_Mol", 10.0f, 0.0f, 360.0f, 5.0f, 0, 0);
    add_param("L11", 0.002f, 0.0f, 123456789.0f, 0.001f, 0, 0);
    add_param("Occ_LongLabelAtom12", 1.0f, 0.5f, 1.0f, 0.02f, 0, 4);
    refcode_module().Constraint_Count = 7;

    Molecule m = molecule_of({"C1", "C2", "O1", "LongLabelAtom12345"});
    m.Coords_Pars[0][0] = 1, m.Coords_Codes[0][0] = 1.0f;
    m.Occ_Pars[0] = 2, m.Occ_Codes[0] = 0.5f;
    m.Biso_Pars[0] = 2, m.Biso_Codes[0] = 1.0f;
    m.Coords_Pars[1][0] = 1, m.Coords_Codes[1][0] = -1.0f;
    m.Occ_Pars[1] = 2, m.Occ_Codes[1] = 0.25f;
    m.Biso_Pars[1] = 2, m.Biso_Codes[1] = 1.0f;
    m.Coords_Pars[2][1] = 1, m.Coords_Codes[2][1] = 1.0f;
    m.Occ_Pars[3] = 6, m.Occ_Codes[3] = 1.0f;
    m.Centre_Pars = {3, 0, 3}, m.Centre_Codes = {1.0f, 0.0f, -1.0f};
    m.Angles_Pars[0] = 4, m.Angles_Codes[0] = 1.0f;
    m.L_Pars[0] = m.L_Pars[1] = 5, m.L_Codes[0] = m.L_Codes[1] = 1.0f;
    m.S_Pars(2, 2) = 5, m.S_Codes(2, 2) = -1.0f;
    return m;
}

class Molecule_Report : public Report_Capture_Test {
  protected:
    // The lines a report writes on the unit.
    std::vector<std::string> written(const std::function<void(int)>& report) { return captured(report); }
};

TEST_F(Molecule_Report, GoldenListings) {
    const crystal::Molecular_Crystal c = molcrys_job();
    expect_golden(written([&](int u) { Print_Molcrys_Refinable_Params(c, u); }), "molecule_report_molcrys.txt");
    const Molecule m = molecule_job();
    expect_golden(written([&](int u) { Print_Molecule_Refinable_Params(m, u); }), "molecule_report_molecule.txt");
    expect_golden(written([&](int u) { Print_Refinable_Params_List(u); }), "molecule_param_list.txt");
}

// Without molecules the crystal's report is the atom-list report of the
// same atoms (a peer of its own), under the count line with two blanks.
TEST_F(Molecule_Report, CrystalWithoutMoleculesIsTheAtomReport) {
    crystal::Molecular_Crystal c = molcrys_job();
    c.N_Mol = 0;
    c.Mols.clear();
    crystal::Atom_List atoms;
    atoms.Num_Atoms = c.N_Free;
    atoms.Atoms = c.Atoms;
    symmetry::Space_Group_Data group;
    symmetry::Set_SpaceGroup("P 1", group);
    std::vector<std::string> expected = written([&](int u) { Print_Refinable_Params(atoms, group, u); });
    ASSERT_GT(expected.size(), 2u);
    expected[1] = " =>  Refinable Parameters:     7";
    EXPECT_EQ(written([&](int u) { Print_Molcrys_Refinable_Params(c, u); }), expected);
}

// Edge cases: the sections and their conditions.
TEST_F(Molecule_Report, SectionsAndTheirConditions) {
    const std::vector<std::string> relation_block{" ", " => Constraints relations:     2", " ",
                                                  "       N.Constr     Name      Father    Factor",
                                                  "    " + std::string(45, '=')};
    // No parameters: nothing, or only the relation heading.
    reset_module(4);
    Molecule m = molecule_of({"C1"});
    EXPECT_TRUE(written([&](int u) { Print_Molecule_Refinable_Params(m, u); }).empty());
    EXPECT_TRUE(written([&](int u) { Print_Refinable_Params_List(u); }).empty());
    refcode_module().Constraint_Count = 2;
    EXPECT_EQ(written([&](int u) { Print_Molecule_Refinable_Params(m, u); }), relation_block);

    // A molecule without atoms: the heading block, the blank line, its own
    // row; a parameter held by one slot gives no relation row.
    add_param("Xc_Mol", 0.5f, 0.0f, 1.0f, 0.1f, 0, 0);
    Molecule empty;
    crystal::Reset_Molecule(empty);
    empty.Centre_Pars[0] = 1, empty.Centre_Codes[0] = 1.0f;
    const std::vector<std::string> lines = written([&](int u) { Print_Molecule_Refinable_Params(empty, u); });
    ASSERT_EQ(lines.size(), 8u + relation_block.size());
    EXPECT_EQ(lines[1], " => Refinable Parameters:     1");
    EXPECT_EQ(lines[2], " ");
    EXPECT_EQ(lines[3], " ");
    EXPECT_EQ(lines[6], " ");
    EXPECT_EQ(lines[7].substr(0, 20), "    Xc_entre     1  ");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.end()), relation_block);
}

}  // namespace
}  // namespace kestrel::coolsearch
