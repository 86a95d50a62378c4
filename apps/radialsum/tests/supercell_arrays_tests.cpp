// SPDX-License-Identifier: GPL-3.0-or-later
// Super-cell atoms from per-atom arrays: labels, positions, order and the
// refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "pdf_fitting.hpp"

namespace kestrel::radialsum {
namespace {

struct Unit_Cell {
    std::vector<std::string> labels, chem, scatt, kinds;
    std::vector<float> occ, biso;
    std::vector<core::Vec3<float>> xyz;
    std::vector<crystal::Tensor6> u;
    int build(const std::array<int, 3>& supcel, crystal::Atom_List& atoms, int n = -1) const {
        PDF_Phase phase;
        phase.supcel = supcel;
        return Build_Supercell_From_Arrays(labels, chem, scatt, kinds, occ, xyz, biso, u,
                                           n < 0 ? static_cast<int>(labels.size()) : n, phase, atoms);
    }
};

Unit_Cell two_atoms() {
    return {{"Fe1", "O2"},
            {"Fe", "O"},
            {"FE3+", "O2-"},
            {"isotr", "aniso"},
            {1.0f, 0.5f},
            {0.4f, 0.7f},
            {{0.1f, 0.2f, 0.3f}, {0.5f, 0.5f, 0.5f}},
            {{0, 0, 0, 0, 0, 0}, {0.01f, 0.02f, 0.03f, 0.001f, 0.002f, 0.003f}}};
}

TEST(SupercellArrays, OneCellKeepsTheAtoms) {
    const Unit_Cell c = two_atoms();
    crystal::Atom_List atoms;
    ASSERT_EQ(c.build({1, 1, 1}, atoms), 2);
    EXPECT_EQ(atoms.Num_Atoms, 2);
    EXPECT_EQ(atoms.Atoms[0].Label, core::fixed("Fe1_000000", 20));
    EXPECT_EQ(atoms.Atoms[1].Label, core::fixed("O2_000000", 20));
    EXPECT_EQ(atoms.Atoms[0].Coords, (core::Vec3<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(atoms.Atoms[1].Chem_Symbol, "O ");
    EXPECT_EQ(atoms.Atoms[1].Scatt_Symbol, "O2- ");
    EXPECT_EQ(atoms.Atoms[1].Thermal_Kind, "aniso");
    EXPECT_EQ(atoms.Atoms[1].Aniso, c.u[1]);
    EXPECT_FLOAT_EQ(atoms.Atoms[1].Occ, 0.5f);
    EXPECT_FLOAT_EQ(atoms.Atoms[1].Biso, 0.7f);
    EXPECT_EQ(atoms.Atoms[1].Mult, 1);
}

// One atom at the centre in 2 2 2: eight atoms at 0.25 or 0.75, cell (0,0,0)
// first and l fastest: atom 2 is cell (0,0,1) at z = 0.75, atom 5 cell
// (1,0,0) at x = 0.75.
TEST(SupercellArrays, TwoByTwoByTwoOrderAndPositions) {
    Unit_Cell c = two_atoms();
    for (auto* v : {&c.labels, &c.chem, &c.scatt, &c.kinds}) v->resize(1);
    c.occ.resize(1), c.biso.resize(1), c.u.resize(1);
    c.xyz = {{0.5f, 0.5f, 0.5f}};
    crystal::Atom_List atoms;
    ASSERT_EQ(c.build({2, 2, 2}, atoms), 8);
    for (const auto& a : atoms.Atoms)
        for (float x : a.Coords) EXPECT_TRUE(x == 0.25f || x == 0.75f) << a.Label;
    EXPECT_EQ(atoms.Atoms[1].Label, core::fixed("Fe1_000001", 20));
    EXPECT_FLOAT_EQ(atoms.Atoms[1].Coords[2], 0.75f);
    EXPECT_EQ(atoms.Atoms[4].Label, core::fixed("Fe1_010000", 20));
    EXPECT_FLOAT_EQ(atoms.Atoms[4].Coords[0], 0.75f);
}

// Cell index 100 does not fit two digits: asterisks. A label of 16
// characters keeps 13 of them, so the cell digits stay in the label.
TEST(SupercellArrays, WideIndicesAndLongLabels) {
    Unit_Cell c = two_atoms();
    c.labels[0] = "Fe_long_label_16";
    crystal::Atom_List atoms;
    ASSERT_EQ(c.build({101, 1, 1}, atoms), 202);
    EXPECT_EQ(atoms.Atoms[200].Label, core::fixed("Fe_long_label_**0000", 20));
    EXPECT_EQ(atoms.Atoms[2].Label, core::fixed("Fe_long_label_010000", 20));
}

TEST(SupercellArrays, EmptyAndRefusedInputs) {
    const Unit_Cell c = two_atoms();
    crystal::Atom_List atoms;
    ASSERT_EQ(c.build({2, 2, 2}, atoms), 16);
    EXPECT_EQ(c.build({0, 1, 1}, atoms), 0);
    EXPECT_EQ(atoms.Num_Atoms, 0);
    EXPECT_TRUE(atoms.Atoms.empty());
    EXPECT_EQ(c.build({1, 1, 1}, atoms, 0), 0);
    // n beyond the arrays is refused instead of read past them.
    Reset_Fitting_State();
    std::vector<std::string> console;
    fitting_state().console = &console;
    EXPECT_EQ(c.build({1, 1, 1}, atoms, 3), 0);
    EXPECT_EQ(atoms.Num_Atoms, 0);
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], " => The unit-cell arrays hold fewer than 3 atoms: no super-cell built");
    fitting_state().console = nullptr;
}

}  // namespace
}  // namespace kestrel::radialsum
