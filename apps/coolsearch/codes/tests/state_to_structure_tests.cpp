// SPDX-License-Identifier: GPL-3.0-or-later
// Write-back of the parameter vectors into atom lists, molecules and
// molecular crystals: value, shift and other modes, fields sharing a code
// with different multipliers, sigmas, a bad code stopping the pass.
//
// The parameters are binary fractions where possible so that every product
// and sum below is exact in single precision; each expected number is
// worked by hand next to it (parameter values v, shifts d, sigmas s).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

using crystal::Atom_List;
using crystal::Atom_Record;
using core::Vec3;

// Five parameters in use, room for six (parameter 6 is held but not in use).
//   p:  1       2        3     4          5
//   v:  0.25    0.5      1.5   0.75       0.01
//   d:  0.125  -0.25     0.5  -0.125      0.002
//   s:  0.0625  0.03125  0.25  0.015625   0.001
void set_parameters() {
    refcode_module() = Refcode_Module{};
    Reset_Refcode_Arrays(6);
    RefParam_List& p = refcode_module().params;
    p.RefParam_Count = 5;
    const float v[6] = {0.25f, 0.5f, 1.5f, 0.75f, 0.01f, 9.0f};
    const float d[6] = {0.125f, -0.25f, 0.5f, -0.125f, 0.002f, 9.0f};
    const float s[6] = {0.0625f, 0.03125f, 0.25f, 0.015625f, 0.001f, 9.0f};
    for (int k = 0; k < 6; ++k) {
        p.Param_Value[k] = v[k];
        p.Param_Shift[k] = d[k];
        p.Param_Sigma[k] = s[k];
    }
}

// Atom 1: x and y share parameter 1 with multipliers 1 and -1, z is not
// refined; B on 3; occupancy on 4 with 1/2; U11, U22 and U12 share 5 with
// 1, 1 and 1/2. Atom 2: x, y, z share 2 with 1, 1/2 and -2; B and
// occupancy not refined. Every sigma starts at 0.7 so that an untouched
// one shows.
Atom_List two_atoms() {
    Atom_List list;
    crystal::Allocate_Atom_List(2, list);
    Atom_Record& a = list.Atoms[0];
    a.Coords = {0.1f, 0.2f, 0.3f};
    a.Coords_Code = {1, 1, 0};
    a.Coords_Multiplier = {1.0f, -1.0f, 0.0f};
    a.Biso = 2.0f;
    a.Biso_Code = 3;
    a.Biso_Multiplier = 1.0f;
    a.Occ = 1.0f;
    a.Occ_Code = 4;
    a.Occ_Multiplier = 0.5f;
    a.Aniso = {0.011f, 0.022f, 0.033f, 0.004f, 0.005f, 0.006f};
    a.Aniso_Code = {5, 5, 0, 5, 0, 0};
    a.Aniso_Multiplier = {1.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f};
    Atom_Record& b = list.Atoms[1];
    b.Coords = {0.4f, 0.5f, 0.6f};
    b.Coords_Code = {2, 2, 2};
    b.Coords_Multiplier = {1.0f, 0.5f, -2.0f};
    b.Biso = 1.0f;
    b.Occ = 0.5f;
    for (Atom_Record* r : {&a, &b}) {
        r->Coords_Sigma = {0.7f, 0.7f, 0.7f};
        r->Biso_Sigma = r->Occ_Sigma = 0.7f;
        r->Aniso_Sigma.fill(0.7f);
    }
    return list;
}

// Values of the two atoms in order: x, y, z, B, occ, 6 x aniso; atom 1
// then atom 2.
struct Atom_Values {
    float f[2][11];
};
Atom_Values values_of(const Atom_List& l) {
    Atom_Values out{};
    for (int i = 0; i < 2; ++i) {
        const Atom_Record& a = l.Atoms[i];
        float* f = out.f[i];
        for (int k = 0; k < 3; ++k) f[k] = a.Coords[k];
        f[3] = a.Biso;
        f[4] = a.Occ;
        for (int k = 0; k < 6; ++k) f[5 + k] = a.Aniso[k];
    }
    return out;
}
Atom_Values sigmas_of(const Atom_List& l) {
    Atom_Values out{};
    for (int i = 0; i < 2; ++i) {
        const Atom_Record& a = l.Atoms[i];
        float* f = out.f[i];
        for (int k = 0; k < 3; ++k) f[k] = a.Coords_Sigma[k];
        f[3] = a.Biso_Sigma;
        f[4] = a.Occ_Sigma;
        for (int k = 0; k < 6; ++k) f[5 + k] = a.Aniso_Sigma[k];
    }
    return out;
}
void expect_values(const Atom_Values& got, const Atom_Values& want, const std::string& what) {
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 11; ++k)
            EXPECT_FLOAT_EQ(got.f[i][k], want.f[i][k]) << what << ": atom " << i + 1 << " field " << k;
}

// The values before any write-back.
const Atom_Values start = {{{0.1f, 0.2f, 0.3f, 2.0f, 1.0f, 0.011f, 0.022f, 0.033f, 0.004f, 0.005f, 0.006f},
                            {0.4f, 0.5f, 0.6f, 1.0f, 0.5f, 0, 0, 0, 0, 0, 0}}};
// Value mode, f = v(c) m:
//   atom 1: x = 0.25, y = -0.25, z kept; B = 1.5; occ = 0.75/2 = 0.375;
//           U11 = U22 = 0.01, U12 = 0.005, the others kept;
//   atom 2: x = 0.5, y = 0.25, z = -1.0; B, occ kept.
const Atom_Values by_value = {{{0.25f, -0.25f, 0.3f, 1.5f, 0.375f, 0.01f, 0.01f, 0.033f, 0.005f, 0.005f, 0.006f},
                               {0.5f, 0.25f, -1.0f, 1.0f, 0.5f, 0, 0, 0, 0, 0, 0}}};
// Shift mode, f + d(c) m:
//   atom 1: x = 0.1 + 0.125 = 0.225, y = 0.2 - 0.125 = 0.075; B = 2.5;
//           occ = 1 - 0.0625 = 0.9375; U11 = 0.013, U22 = 0.024,
//           U12 = 0.004 + 0.001 = 0.005;
//   atom 2: x = 0.4 - 0.25 = 0.15, y = 0.5 - 0.125 = 0.375,
//           z = 0.6 + 0.5 = 1.1.
const Atom_Values by_shift = {{{0.225f, 0.075f, 0.3f, 2.5f, 0.9375f, 0.013f, 0.024f, 0.033f, 0.005f, 0.005f, 0.006f},
                               {0.15f, 0.375f, 1.1f, 1.0f, 0.5f, 0, 0, 0, 0, 0, 0}}};
// Twice in shift mode: twice the shifts,
//   atom 1: x = 0.35, y = -0.05, B = 3.0, occ = 0.875, U11 = 0.015,
//           U22 = 0.026, U12 = 0.006; atom 2: x = -0.1, y = 0.25, z = 1.6.
const Atom_Values by_shift_twice = {
    {{0.35f, -0.05f, 0.3f, 3.0f, 0.875f, 0.015f, 0.026f, 0.033f, 0.006f, 0.005f, 0.006f},
     {-0.1f, 0.25f, 1.6f, 1.0f, 0.5f, 0, 0, 0, 0, 0, 0}}};
// Sigmas in every mode, s(c) |m| (a standard deviation of m p is |m| s(p));
// uncoded fields keep 0.7:
//   atom 1: x, y 0.0625; B 0.25; occ 0.015625/2 = 0.0078125; U11, U22
//           0.001, U12 0.0005;
//   atom 2: x 0.03125, y 0.015625, z 2 x 0.03125 = 0.0625.
const Atom_Values sigmas = {
    {{0.0625f, 0.0625f, 0.7f, 0.25f, 0.0078125f, 0.001f, 0.001f, 0.7f, 0.0005f, 0.7f, 0.7f},
     {0.03125f, 0.015625f, 0.0625f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f}}};

class State_To_Structure : public ::testing::Test {
protected:
    void SetUp() override { set_parameters(); }
    void TearDown() override { refcode_module() = Refcode_Module{}; }
};

struct Mode_Case {
    const char* name;
    std::optional<std::string_view> mode;
    const Atom_Values* want;
};

// Only the first letter counts, in either case; no mode is shift mode;
// any other letter (or an empty text) moves nothing but still writes the
// sigmas.
TEST_F(State_To_Structure, AtomListModesTable) {
    const Mode_Case cases[] = {
        {"V", "V", &by_value},          {"v", "v", &by_value},        {"Value", "Value", &by_value},
        {"S", "S", &by_shift},          {"s", "s", &by_shift},        {"shift", "shift", &by_shift},
        {"absent", std::nullopt, &by_shift}, {"X", "X", &start},     {"q", "q", &start},
        {"blank", " ", &start},         {"empty", "", &start},        {"digit", "1", &start},
    };
    for (const Mode_Case& c : cases) {
        Atom_List l = two_atoms();
        refcode_module().error.set("earlier failure");
        State_To_Atom_List(l, c.mode);
        EXPECT_FALSE(Refcode_Error()) << c.name;
        EXPECT_TRUE(Refcode_Error_Message().empty()) << c.name;
        expect_values(values_of(l), *c.want, c.name);
        expect_values(sigmas_of(l), sigmas, std::string(c.name) + " sigma");
        // Nothing else of the records moves.
        EXPECT_EQ(l.Atoms[0].Coords_Code, (std::array<int, 3>{1, 1, 0})) << c.name;
        EXPECT_EQ(l.Atoms[1].Coords_Multiplier[2], -2.0f) << c.name;
    }
}

// Shifts accumulate: a second call without mode adds them again; the
// parameter list itself is only read.
TEST_F(State_To_Structure, ShiftModeTwiceAddsTwice) {
    Atom_List l = two_atoms();
    const RefParam_List before = refcode_module().params;
    State_To_Atom_List(l);
    State_To_Atom_List(l);
    expect_values(values_of(l), by_shift_twice, "twice");
    const RefParam_List& after = refcode_module().params;
    EXPECT_EQ(after.Param_Value, before.Param_Value);
    EXPECT_EQ(after.Param_Shift, before.Param_Shift);
    EXPECT_EQ(after.Param_Sigma, before.Param_Sigma);
    EXPECT_EQ(after.RefParam_Count, 5);
}

// A count of 0 or below leaves every atom as it is; a count below the
// atoms held walks only the first ones.
TEST_F(State_To_Structure, AtomCountBoundsThePass) {
    for (int count : {0, -3}) {
        Atom_List l = two_atoms();
        l.Num_Atoms = count;
        refcode_module().error.set("earlier failure");
        State_To_Atom_List(l, "V");
        EXPECT_FALSE(Refcode_Error());
        expect_values(values_of(l), start, "count " + std::to_string(count));
    }
    Atom_List l = two_atoms();
    l.Num_Atoms = 1;
    State_To_Atom_List(l, "V");
    Atom_Values want = by_value;
    for (int k = 0; k < 11; ++k) want.f[1][k] = start.f[1][k];
    expect_values(values_of(l), want, "count 1");
    // A count above the atoms held stops at the last one (it would have
    // walked past the vector).
    Atom_List m = two_atoms();
    m.Num_Atoms = 5;
    State_To_Atom_List(m, "V");
    EXPECT_FALSE(Refcode_Error());
    expect_values(values_of(m), by_value, "count 5");
}

// A code of NP + 1 stops the pass: the fields before it (x and y of atom
// 1) are written, the field itself, the later fields of the same atom and
// the later atoms are not.
TEST_F(State_To_Structure, CodeAboveCountStopsThePass) {
    Atom_List l = two_atoms();
    l.Atoms[0].Biso_Code = 6;  // held in the arrays, but not in use
    State_To_Atom_List(l, "V");
    ASSERT_TRUE(Refcode_Error());
    EXPECT_EQ(Refcode_Error_Message(), "Number of Refinable parameters is wrong");
    EXPECT_EQ(Refcode_Error_Message().size(), 39u);
    Atom_Values want = start;
    want.f[0][0] = 0.25f;
    want.f[0][1] = -0.25f;
    expect_values(values_of(l), want, "stopped");
    EXPECT_FLOAT_EQ(l.Atoms[0].Coords_Sigma[1], 0.0625f);
    EXPECT_FLOAT_EQ(l.Atoms[0].Biso_Sigma, 0.7f);
    EXPECT_FLOAT_EQ(l.Atoms[1].Coords_Sigma[0], 0.7f);

    // The next call clears the error; code NP (5) is applied.
    Atom_List ok = two_atoms();
    State_To_Atom_List(ok, "V");
    EXPECT_FALSE(Refcode_Error());
    EXPECT_FLOAT_EQ(ok.Atoms[0].Aniso[0], 0.01f);
}

// A count of parameters above the room of the arrays is refused in the same
// way instead of reading past them.
TEST_F(State_To_Structure, CountAboveTheArraysIsRefused) {
    refcode_module().params.RefParam_Count = 10;
    Atom_List l = two_atoms();
    l.Atoms[1].Coords_Code[0] = 7;
    State_To_Atom_List(l, "S");
    ASSERT_TRUE(Refcode_Error());
    EXPECT_EQ(Refcode_Error_Message(), "Number of Refinable parameters is wrong");
    Atom_Values want = by_shift;  // atom 1 whole, atom 2 not at all
    for (int k = 0; k < 11; ++k) want.f[1][k] = start.f[1][k];
    expect_values(values_of(l), want, "count above room");
}

// ---- molecules ----

// Two atoms; atom 1's x on parameter 1, atom 2's y on 2 with 1/2, atom 2's
// B on 3 and occupancy on 4 with -1; the centre's x and y on 1 and 2; the
// third angle on 3 with 10 (degrees per unit); T23 on 5 with 2; S12 and S21
// share 4 with 1 and -1. Fields not named are not refined.
crystal::Molecule two_atom_molecule() {
    crystal::Molecule mol;
    crystal::Reset_Molecule(mol, 2);
    mol.Coords = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.5f, 0.0f}};
    mol.Coords_Pars = {{1, 0, 0}, {0, 2, 0}};
    mol.Coords_Codes = {{1.0f, 0, 0}, {0, 0.5f, 0}};
    mol.Biso = {1.0f, 2.0f};
    mol.Biso_Pars = {0, 3};
    mol.Biso_Codes = {0, 1.0f};
    mol.Occ = {1.0f, 1.0f};
    mol.Occ_Pars = {0, 4};
    mol.Occ_Codes = {0, -1.0f};
    mol.Centre = {0.5f, 0.5f, 0.5f};
    mol.Centre_Pars = {1, 2, 0};
    mol.Centre_Codes = {1.0f, 1.0f, 0};
    mol.Angles = {10.0f, 20.0f, 30.0f};
    mol.Angles_Pars = {0, 0, 3};
    mol.Angles_Codes = {0, 0, 10.0f};
    mol.T_Tensor = {0.01f, 0.01f, 0.01f, 0, 0, 0.002f};
    mol.T_Pars[5] = 5;
    mol.T_Codes[5] = 2.0f;
    mol.L_Tensor[0] = 3.0f;
    mol.S_Pars(0, 1) = 4;
    mol.S_Codes(0, 1) = 1.0f;
    mol.S_Pars(1, 0) = 4;
    mol.S_Codes(1, 0) = -1.0f;
    mol.S_Tensor(2, 2) = 0.125f;
    return mol;
}

// Value mode: atom 1 x = 0.25; atom 2 y = 0.5/2 = 0.25, B = 1.5,
// occ = -0.75; centre (0.25, 0.5, 0.5 kept); third angle 15; T23 = 0.02;
// S12 = 0.75, S21 = -0.75; L11, S33 kept.
TEST_F(State_To_Structure, MoleculeValueMode) {
    crystal::Molecule mol = two_atom_molecule();
    State_To_Molecule(mol, "v");
    EXPECT_FALSE(Refcode_Error());
    EXPECT_FLOAT_EQ(mol.Coords[0][0], 0.25f);
    EXPECT_FLOAT_EQ(mol.Coords[1][1], 0.25f);
    EXPECT_FLOAT_EQ(mol.Coords[1][0], 0.0f);
    EXPECT_FLOAT_EQ(mol.Biso[0], 1.0f);
    EXPECT_FLOAT_EQ(mol.Biso[1], 1.5f);
    EXPECT_FLOAT_EQ(mol.Occ[1], -0.75f);
    EXPECT_EQ(mol.Centre, (Vec3<float>{0.25f, 0.5f, 0.5f}));
    EXPECT_EQ(mol.Angles, (Vec3<float>{10.0f, 20.0f, 15.0f}));
    EXPECT_FLOAT_EQ(mol.T_Tensor[5], 0.02f);
    EXPECT_FLOAT_EQ(mol.T_Tensor[0], 0.01f);
    EXPECT_FLOAT_EQ(mol.L_Tensor[0], 3.0f);
    EXPECT_FLOAT_EQ(mol.S_Tensor(0, 1), 0.75f);
    EXPECT_FLOAT_EQ(mol.S_Tensor(1, 0), -0.75f);
    EXPECT_FLOAT_EQ(mol.S_Tensor(2, 2), 0.125f);
}

// Without atoms the centre, orientation and tensors are still written
// (value mode: centre x 0.25, y 0.5).
TEST_F(State_To_Structure, MoleculeWithoutAtomsStillMovesItsCentre) {
    crystal::Molecule mol = two_atom_molecule();
    crystal::Molecule bare;
    crystal::Reset_Molecule(bare);
    bare.Centre = mol.Centre;
    bare.Centre_Pars = mol.Centre_Pars;
    bare.Centre_Codes = mol.Centre_Codes;
    State_To_Molecule(bare, "V");
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(bare.Centre, (Vec3<float>{0.25f, 0.5f, 0.5f}));
    // Other letters move nothing.
    crystal::Molecule same = two_atom_molecule();
    State_To_Molecule(same, "X");
    EXPECT_EQ(same, two_atom_molecule());
}

// A crystal of one free atom and two molecules, shift mode. Free atom:
// atom 1 of two_atoms(), its sigmas kept at 0.7 (no sigma is written here).
// Molecule 1: as two_atom_molecule(); molecule 2: the same with the centre
// on parameter 3 with -1 only.
//   free atom: x 0.225, y 0.075, B 2.5, occ 0.9375, U11 0.013;
//   molecule 1: centre (0.5 + 0.125, 0.5 - 0.25, 0.5) = (0.625, 0.25, 0.5),
//     atom 1 x = 1.125, atom 2 y = 1.5 - 0.125 = 1.375, B 2.5,
//     occ 1 + 0.125 = 1.125, third angle 30 + 5 = 35, T23 0.002 + 0.004,
//     S12 -0.125, S21 +0.125;
//   molecule 2: centre (0.5 - 0.5, 0.5, 0.5) = (0, 0.5, 0.5).
TEST_F(State_To_Structure, MolecularCrystalShiftMode) {
    crystal::Molecular_Crystal c;
    c.N_Free = 1;
    c.Atoms.push_back(two_atoms().Atoms[0]);
    c.N_Mol = 2;
    c.Mols = {two_atom_molecule(), two_atom_molecule()};
    crystal::Molecule& m2 = c.Mols[1];
    m2.Coords_Pars = {{0, 0, 0}, {0, 0, 0}};
    m2.Biso_Pars = {0, 0};
    m2.Occ_Pars = {0, 0};
    m2.Angles_Pars = {0, 0, 0};
    m2.T_Pars = {};
    m2.S_Pars = {};
    m2.Centre_Pars = {3, 0, 0};
    m2.Centre_Codes = {-1.0f, 0, 0};
    State_To_Molecular_Crystal(c);
    EXPECT_FALSE(Refcode_Error());
    const Atom_Record& a = c.Atoms[0];
    EXPECT_FLOAT_EQ(a.Coords[0], 0.225f);
    EXPECT_FLOAT_EQ(a.Coords[1], 0.075f);
    EXPECT_FLOAT_EQ(a.Biso, 2.5f);
    EXPECT_FLOAT_EQ(a.Occ, 0.9375f);
    EXPECT_FLOAT_EQ(a.Aniso[0], 0.013f);
    EXPECT_FLOAT_EQ(a.Coords_Sigma[0], 0.7f);
    EXPECT_FLOAT_EQ(a.Biso_Sigma, 0.7f);
    EXPECT_FLOAT_EQ(a.Aniso_Sigma[0], 0.7f);
    const crystal::Molecule& m1 = c.Mols[0];
    EXPECT_EQ(m1.Centre, (Vec3<float>{0.625f, 0.25f, 0.5f}));
    EXPECT_FLOAT_EQ(m1.Coords[0][0], 1.125f);
    EXPECT_FLOAT_EQ(m1.Coords[1][1], 1.375f);
    EXPECT_FLOAT_EQ(m1.Biso[1], 2.5f);
    EXPECT_FLOAT_EQ(m1.Occ[1], 1.125f);
    EXPECT_FLOAT_EQ(m1.Angles[2], 35.0f);
    EXPECT_FLOAT_EQ(m1.T_Tensor[5], 0.006f);
    EXPECT_FLOAT_EQ(m1.S_Tensor(0, 1), -0.125f);
    EXPECT_FLOAT_EQ(m1.S_Tensor(1, 0), 0.125f);
    EXPECT_EQ(c.Mols[1].Centre, (Vec3<float>{0.0f, 0.5f, 0.5f}));
    EXPECT_EQ(c.Mols[1].Coords, two_atom_molecule().Coords);
}

// A bad code in molecule 1's angles: the free atom and molecule 1's atoms
// and centre are written, its angles, tensors and molecule 2 are not.
TEST_F(State_To_Structure, MolecularCrystalStopsAtABadCode) {
    crystal::Molecular_Crystal c;
    c.N_Free = 1;
    c.Atoms.push_back(two_atoms().Atoms[0]);
    c.N_Mol = 2;
    c.Mols = {two_atom_molecule(), two_atom_molecule()};
    c.Mols[0].Angles_Pars[2] = 6;
    State_To_Molecular_Crystal(c, "V");
    ASSERT_TRUE(Refcode_Error());
    EXPECT_EQ(Refcode_Error_Message(), "Number of Refinable parameters is wrong");
    EXPECT_FLOAT_EQ(c.Atoms[0].Coords[0], 0.25f);
    EXPECT_FLOAT_EQ(c.Mols[0].Coords[1][1], 0.25f);
    EXPECT_EQ(c.Mols[0].Centre, (Vec3<float>{0.25f, 0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(c.Mols[0].Angles[2], 30.0f);
    EXPECT_FLOAT_EQ(c.Mols[0].T_Tensor[5], 0.002f);
    EXPECT_EQ(c.Mols[1], two_atom_molecule());
}

}  // namespace
}  // namespace kestrel::coolsearch

namespace kestrel::coolsearch {
namespace {

// The case writer of tools/apps/coolsearch_state_to_structure.py, which
// checks the write-back of random atom lists against numpy. Input (one
// case after another): "mode P N", P lines "value shift sigma", then N atoms
// of 11 slots (x, y, z, B, occ, beta11 ... beta23) as "value code multiplier
// sigma"; the mode is V, S, other letters, "-" for no mode or "empty" for an
// empty text. Output per case: the error flag, then per atom the 11 values
// and the 11 sigmas.
TEST(StateToStructureCheck, WritesTheCasesOfTheIndependentCheck) {
    const char* in_name = std::getenv("COOLSEARCH_WRITE_BACK_IN");
    const char* out_name = std::getenv("COOLSEARCH_WRITE_BACK_OUT");
    if (in_name == nullptr || out_name == nullptr) GTEST_SKIP() << "run by the python check";
    std::ifstream in(in_name);
    ASSERT_TRUE(in) << in_name;
    std::ofstream out(out_name);
    ASSERT_TRUE(out) << out_name;
    out.precision(9);
    std::string mode;
    int np = 0, na = 0;
    while (in >> mode >> np >> na) {
        refcode_module() = Refcode_Module{};
        Reset_Refcode_Arrays(np);
        RefParam_List& p = refcode_module().params;
        p.RefParam_Count = np;
        for (int k = 0; k < np; ++k) in >> p.Param_Value[k] >> p.Param_Shift[k] >> p.Param_Sigma[k];
        crystal::Atom_List atoms;
        crystal::Allocate_Atom_List(na, atoms);
        for (crystal::Atom_Record& a : atoms.Atoms) {
            const auto slot = [&](float& v, int& c, float& m, float& s) { in >> v >> c >> m >> s; };
            for (int i = 0; i < 3; ++i) slot(a.Coords[i], a.Coords_Code[i], a.Coords_Multiplier[i], a.Coords_Sigma[i]);
            slot(a.Biso, a.Biso_Code, a.Biso_Multiplier, a.Biso_Sigma);
            slot(a.Occ, a.Occ_Code, a.Occ_Multiplier, a.Occ_Sigma);
            for (int i = 0; i < 6; ++i) slot(a.Aniso[i], a.Aniso_Code[i], a.Aniso_Multiplier[i], a.Aniso_Sigma[i]);
        }
        if (mode == "-")
            State_To_Atom_List(atoms);
        else if (mode == "empty")
            State_To_Atom_List(atoms, std::string_view{});
        else
            State_To_Atom_List(atoms, mode);
        out << (Refcode_Error() ? 1 : 0) << '\n';
        for (const crystal::Atom_Record& a : atoms.Atoms) {
            for (int i = 0; i < 3; ++i) out << a.Coords[i] << ' ';
            out << a.Biso << ' ' << a.Occ;
            for (int i = 0; i < 6; ++i) out << ' ' << a.Aniso[i];
            out << '\n';
            for (int i = 0; i < 3; ++i) out << a.Coords_Sigma[i] << ' ';
            out << a.Biso_Sigma << ' ' << a.Occ_Sigma;
            for (int i = 0; i < 6; ++i) out << ' ' << a.Aniso_Sigma[i];
            out << '\n';
        }
    }
    refcode_module() = Refcode_Module{};
}

}  // namespace
}  // namespace kestrel::coolsearch
