// Clearing of the refinement codes: records filled with distinct non-zero
// numbers everywhere, cleared, and compared with copies in which exactly
// the codes and multipliers named for each record kind were zeroed field by
// field here (the magnetic moment sets by the raw layout of the record:
// 15 reals per set with the three multipliers at 12-14, the phase
// multiplier third of each set's three, the coefficient multipliers in the
// third layer of 144).
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

// Distinct non-zero numbers for every field a filler touches.
struct Filler {
    // One counter serves both i() and f(), so no two draws from the same Filler give the same
    // number. It starts at 1, so no filled field is zero and a cleared field can be told from an
    // untouched one.
    int next = 1;
    int i() { return next++; }
    // The added half keeps reals apart from the integer codes: draw 1 gives 1.5, draw 2 gives 2.5.
    // Sums of this size are exact in a float, so the tests can compare them with plain equality.
    float f() { return 0.5f + static_cast<float>(next++); }
    template <class T, std::size_t N>
    void fill(std::array<T, N>& a) {
        // The conditional evaluates only the chosen branch, so the counter moves on by one per
        // element. Its common type is float, so an integer passes through a float and back, which
        // is exact for numbers this small. From a fresh Filler, three ints become 1, 2, 3 and
        // three floats 1.5, 2.5, 3.5.
        for (T& x : a) x = static_cast<T>(std::is_integral_v<T> ? i() : f());
    }
    template <class T>
    void fill(core::Mat3<T>& m) {
        fill(m.e);
    }
};

// Takes the base fields that plain and magnetic atom records share, so both record kinds start
// with non-zero atom-level codes. The magnetic test depends on this to show that those codes
// survive.
void fill_fields(Filler& g, crystal::Atom_Fields& a) {
    g.fill(a.Coords);
    g.fill(a.Coords_Sigma);
    g.fill(a.Coords_Multiplier);
    g.fill(a.Coords_Code);
    a.Occ = g.f();
    a.Occ_Sigma = g.f();
    a.Occ_Multiplier = g.f();
    a.Occ_Code = g.i();
    a.Biso = g.f();
    a.Biso_Sigma = g.f();
    a.Biso_Multiplier = g.f();
    a.Biso_Code = g.i();
    g.fill(a.Aniso);
    g.fill(a.Aniso_Sigma);
    g.fill(a.Aniso_Multiplier);
    g.fill(a.Aniso_Code);
    // zero_atom_codes leaves the Free_ arrays alone, so a clearing that also zeroed Free_Code or
    // Free_Multiplier would fail the comparison.
    g.fill(a.Free_Values);
    g.fill(a.Free_Multiplier);
    g.fill(a.Free_Code);
}

crystal::Atom_Record filled_atom(Filler& g, const char* label) {
    crystal::Atom_Record a;
    a.Label = core::fixed(label, 20);
    fill_fields(g, a);
    return a;
}

// Zeroes 3 coordinate, 1 occupancy, 1 isotropic and 6 anisotropic codes, 11 in all, with their
// multipliers. Values and sigmas stay as filled, so the comparison also checks that the clearing
// keeps them.
void zero_atom_codes(crystal::Atom_Fields& a) {
    a.Coords_Code = {};
    a.Coords_Multiplier = {};
    a.Occ_Code = 0;
    a.Occ_Multiplier = 0.0f;
    a.Biso_Code = 0;
    a.Biso_Multiplier = 0.0f;
    a.Aniso_Code = {};
    a.Aniso_Multiplier = {};
}

// The molecule's own fields are filled whatever the atom count. With 0 atoms the per-atom vectors
// stay empty while the centre, angle and tensor codes are still non-zero.
crystal::Molecule filled_molecule(Filler& g, int atoms) {
    crystal::Molecule m;
    m.N_Atoms = atoms;
    g.fill(m.Centre);
    g.fill(m.Centre_Codes);
    g.fill(m.Centre_Pars);
    g.fill(m.Angles);
    g.fill(m.Angles_Codes);
    g.fill(m.Angles_Pars);
    g.fill(m.T_Tensor);
    g.fill(m.T_Codes);
    g.fill(m.T_Pars);
    g.fill(m.L_Tensor);
    g.fill(m.L_Codes);
    g.fill(m.L_Pars);
    g.fill(m.S_Tensor);
    g.fill(m.S_Codes);
    g.fill(m.S_Pars);
    // Every per-atom vector gets exactly one entry per atom, so the record agrees with N_Atoms
    // until a test changes that count on purpose.
    for (int j = 0; j < atoms; ++j) {
        m.Labels.push_back(core::fixed("C" + std::to_string(j + 1), 20));
        m.Species.push_back("C   ");
        m.Atom_Z.push_back(6);
        m.Coords.push_back({g.f(), g.f(), g.f()});
        m.Coords_Codes.push_back({g.f(), g.f(), g.f()});
        m.Coords_Pars.push_back({g.i(), g.i(), g.i()});
        m.Biso.push_back(g.f());
        m.Biso_Codes.push_back(g.f());
        m.Biso_Pars.push_back(g.i());
        m.Occ.push_back(g.f());
        m.Occ_Codes.push_back(g.f());
        m.Occ_Pars.push_back(g.i());
        m.Conn.push_back({0, 0, 0});
    }
    return m;
}

// The multipliers of a molecule are its *_Codes arrays, its codes *_Pars.
void zero_molecule_own(crystal::Molecule& m) {
    m.Centre_Codes = {};
    m.Centre_Pars = {};
    m.Angles_Codes = {};
    m.Angles_Pars = {};
    m.T_Codes = {};
    m.T_Pars = {};
    m.L_Codes = {};
    m.L_Pars = {};
    m.S_Codes = {};
    m.S_Pars = {};
}

// Walks the vectors by their own size rather than by N_Atoms, and zeroes the elements in place.
// The sizes must stay, because vector equality compares lengths as well as elements.
void zero_molecule_atoms(crystal::Molecule& m) {
    for (auto& c : m.Coords_Codes) c = {};
    for (auto& c : m.Coords_Pars) c = {};
    for (auto& c : m.Biso_Codes) c = 0.0f;
    for (auto& c : m.Biso_Pars) c = 0;
    for (auto& c : m.Occ_Codes) c = 0.0f;
    for (auto& c : m.Occ_Pars) c = 0;
}

crystal::Magnetic_Atom_Record filled_magnetic_atom(Filler& g) {
    crystal::Magnetic_Atom_Record a;
    a.Label = core::fixed("Fe1", 10);
    fill_fields(g, a);
    // All 12 sets count as in use, which matches the fixed 12 that zero_magnetic_codes loops over.
    a.Slot_Count = 12;
    g.fill(a.Slot_Index);
    g.fill(a.Slot_Reals_1);
    g.fill(a.Slot_Codes_1);
    g.fill(a.Slot_Reals_2);
    g.fill(a.Slot_Codes_2);
    g.fill(a.Slot_Scalars);
    g.fill(a.Slot_Scalar_Codes);
    g.fill(a.Slot_Matrix);
    g.fill(a.Slot_Matrix_Codes);
    // The tensor multipliers and codes are filled but not zeroed by zero_magnetic_codes, so the
    // test expects the clearing to leave them as they are.
    g.fill(a.Tensor);
    g.fill(a.Tensor_Multiplier);
    g.fill(a.Tensor_Code);
    return a;
}

// All 12 sets: the three real and three imaginary component multipliers
// (reals 15 v + 12 .. 14) and codes, the phase multiplier (3 v + 2) and
// code, the 12 coefficient multipliers (third layer) and codes.
void zero_magnetic_codes(crystal::Magnetic_Atom_Record& a) {
    // The stride is 15 reals per set: set 0 has its multipliers at 12 to 14, set 1 at 27 to 29 and
    // set 11 at 177 to 179. The other 12 reals of each set must keep their numbers.
    for (int v = 0; v < 12; ++v)
        for (int k = 12; k < 15; ++k)
            a.Slot_Reals_1[15 * v + k] = a.Slot_Reals_2[15 * v + k] = 0.0f;
    a.Slot_Codes_1 = {};
    a.Slot_Codes_2 = {};
    // The stride is 3 here: set 0 gives index 2 and set 11 gives index 35.
    for (int v = 0; v < 12; ++v) a.Slot_Scalars[3 * v + 2] = 0.0f;
    a.Slot_Scalar_Codes = {};
    // A layer is 12 sets times 12 coefficients, or 144 reals, so the third one runs from 2 * 144 =
    // 288 up to, but not including, 3 * 144 = 432. The first two layers stay as filled.
    for (int k = 288; k < 432; ++k) a.Slot_Matrix[k] = 0.0f;
    a.Slot_Matrix_Codes = {};
}

// Fills all places of both components whatever n says. Entries beyond the count are therefore
// non-zero, and a clearing that ran too far would show.
crystal::Magnetic_Domain filled_domains(Filler& g, int n, bool chirality) {
    crystal::Magnetic_Domain d;
    d.Num_Domains = n;
    d.Chirality = chirality;
    for (int c = 0; c < 2; ++c) {
        g.fill(d.Pop[c]);
        g.fill(d.Pop_Code[c]);
        g.fill(d.Pop_Mult[c]);
        g.fill(d.Pop_Sigma[c]);
        // The component digit comes first, so the labels are distinct: component 1, domain 23
        // gives dom123.
        for (int k = 0; k < crystal::Max_Magnetic_Domains; ++k)
            d.Pop_Label[c][k] = core::fixed("dom" + std::to_string(c) + std::to_string(k), 10);
    }
    return d;
}

// The count in use and the number of items held are separate, so a test can build a list that
// holds more items than it uses.
NonAtomic_Param_List filled_non_atomic(Filler& g, int count, int held) {
    NonAtomic_Param_List l;
    l.Count = count;
    for (int k = 0; k < held; ++k) {
        NonAtomic_Param p;
        p.Value = g.f();
        p.Sigma = g.f();
        p.Code = g.i();
        p.Multiplier = g.f();
        p.Name = core::fixed("Scalef" + std::to_string(k), Param_Name_Length);
        l.Items.push_back(p);
    }
    return l;
}

void expect_same(const NonAtomic_Param_List& a, const NonAtomic_Param_List& b) {
    EXPECT_EQ(a.Count, b.Count);
    // The fatal form leaves this helper before the loop could index past the end of the shorter
    // list. It does not end the test that called it.
    ASSERT_EQ(a.Items.size(), b.Items.size());
    for (std::size_t k = 0; k < a.Items.size(); ++k) {
        EXPECT_EQ(a.Items[k].Value, b.Items[k].Value) << k;
        EXPECT_EQ(a.Items[k].Sigma, b.Items[k].Sigma) << k;
        EXPECT_EQ(a.Items[k].Code, b.Items[k].Code) << k;
        EXPECT_EQ(a.Items[k].Multiplier, b.Items[k].Multiplier) << k;
        EXPECT_EQ(a.Items[k].Name, b.Items[k].Name) << k;
    }
}

// The module behind refcode_module() is shared by all tests, so SetUp gives it a known content and
// TearDown checks that content after each test body. Every test here thus also verifies that
// clearing codes in a structure leaves the parameter list alone, without saying so itself.
class Clear_Codes_Test : public ::testing::Test {
  protected:
    // A parameter list in use, which no clearing may touch.
    void SetUp() override {
        refcode_module() = Refcode_Module{};
        // Room for the entries has to be made before any is written below. Four places are made
        // and two are used.
        Reset_Refcode_Arrays(4);
        RefParam_List& p = refcode_module().params;
        p.RefParam_Count = 2;
        p.Param_Value[0] = 0.25f;
        p.Param_Name[1] = core::fixed("Occ_Fe1", Param_Name_Length);
        p.Param_Owner[1] = 1;
        refcode_module().Constraint_Count = 3;
    }
    void TearDown() override {
        const Refcode_Module& m = refcode_module();
        EXPECT_EQ(m.params.RefParam_Count, 2);
        EXPECT_EQ(m.params.Param_Value[0], 0.25f);
        EXPECT_EQ(m.params.Param_Name[1], core::fixed("Occ_Fe1", Param_Name_Length));
        EXPECT_EQ(m.params.Param_Owner[1], 1);
        EXPECT_EQ(m.Constraint_Count, 3);
        // Put back to a fresh module after the checks, so that nothing set here reaches a later
        // test.
        refcode_module() = Refcode_Module{};
    }
    // GoogleTest builds a new fixture object for each test, so the numbers restart at 1 each time.
    // Within one test they run on from record to record, so two atoms never hold equal numbers.
    Filler g;
};

TEST_F(Clear_Codes_Test, AtomListLosesTheElevenCodesAndMultipliersOnly) {
    crystal::Atom_List atoms;
    atoms.Num_Atoms = 2;
    atoms.Atoms = {filled_atom(g, "Fe1"), filled_atom(g, "O2")};
    // The copy must be taken before the call, since the clearing works in place.
    std::vector<crystal::Atom_Record> expected = atoms.Atoms;
    for (auto& a : expected) zero_atom_codes(a);
    Clear_Atom_Codes(&atoms);
    EXPECT_EQ(atoms.Num_Atoms, 2);
    EXPECT_EQ(atoms.Atoms, expected);
}

TEST_F(Clear_Codes_Test, MagneticAtomsLoseEveryMomentSetCodeButKeepTheirAtomCodes) {
    crystal::Magnetic_Atom_List atoms;
    atoms.Num_Atoms = 2;
    atoms.Atoms = {filled_magnetic_atom(g), filled_magnetic_atom(g)};
    std::vector<crystal::Magnetic_Atom_Record> expected = atoms.Atoms;
    for (auto& a : expected) zero_magnetic_codes(a);
    Clear_Atom_Codes(nullptr, &atoms);
    EXPECT_EQ(atoms.Atoms, expected);
    // Guards against an expectation that was zero from the start. Coordinates, sigmas and
    // multipliers take draws 1 to 9, so this code was filled with 10.
    EXPECT_NE(atoms.Atoms[0].Coords_Code[0], 0);  // the atom-level code stays
}

// Chirality off: the second component of each domain in use is cleared
// too; domains beyond the count keep theirs.
TEST_F(Clear_Codes_Test, DomainsLoseBothComponentsWhateverTheChirality) {
    for (bool chirality : {false, true}) {
        // The write-back in State_To_Magnetic_Atom_List visits the second component only when
        // Chirality is set. Clearing does not follow that rule, hence the same expectation for
        // both values.
        crystal::Magnetic_Domain domains = filled_domains(g, 3, chirality);
        crystal::Magnetic_Domain expected = domains;
        for (int c = 0; c < 2; ++c)
            for (int d = 0; d < 3; ++d) {
                expected.Pop_Code[c][d] = 0;
                expected.Pop_Mult[c][d] = 0.0f;
            }
        Clear_Atom_Codes(nullptr, nullptr, &domains);
        EXPECT_EQ(domains, expected) << "chirality " << chirality;
    }
}

TEST_F(Clear_Codes_Test, MoleculeWithAtomsLosesOwnAndAtomCodes) {
    crystal::Molecule mol = filled_molecule(g, 3);
    crystal::Molecule expected = mol;
    zero_molecule_own(expected);
    zero_molecule_atoms(expected);
    Clear_Atom_Codes(nullptr, nullptr, nullptr, nullptr, &mol);
    EXPECT_EQ(mol, expected);
}

// Without atoms only the centre, orientation and tensor codes go; per-atom
// arrays that an inconsistent record still holds are not touched.
TEST_F(Clear_Codes_Test, MoleculeWithoutAtomsLosesOnlyItsOwnCodes) {
    crystal::Molecule mol = filled_molecule(g, 2);
    // Only the count is lowered, after filling, so the vectors still hold the codes of two atoms.
    mol.N_Atoms = 0;
    crystal::Molecule expected = mol;
    zero_molecule_own(expected);
    Clear_Atom_Codes(nullptr, nullptr, nullptr, nullptr, &mol);
    EXPECT_EQ(mol, expected);
}

TEST_F(Clear_Codes_Test, MolecularCrystalLosesFreeAtomAndMoleculeCodes) {
    crystal::Molecular_Crystal crystal;
    crystal.N_Free = 2;
    crystal.Atoms = {filled_atom(g, "Na1"), filled_atom(g, "Cl1")};
    crystal.N_Mol = 2;
    // The second molecule has no atoms. zero_molecule_atoms then loops over empty vectors, so one
    // expectation loop serves both molecules.
    crystal.Mols = {filled_molecule(g, 2), filled_molecule(g, 0)};
    std::vector<crystal::Atom_Record> atoms = crystal.Atoms;
    for (auto& a : atoms) zero_atom_codes(a);
    std::vector<crystal::Molecule> mols = crystal.Mols;
    for (auto& m : mols) {
        zero_molecule_own(m);
        zero_molecule_atoms(m);
    }
    Clear_Atom_Codes(nullptr, nullptr, nullptr, &crystal);
    EXPECT_EQ(crystal.Atoms, atoms);
    EXPECT_EQ(crystal.Mols, mols);
}

TEST_F(Clear_Codes_Test, NonAtomicListLosesCodesOfItsItemsInUse) {
    // Three items in use out of four held: items 0 to 2 lose code and multiplier, and item 3 must
    // keep both.
    NonAtomic_Param_List list = filled_non_atomic(g, 3, 4);
    NonAtomic_Param_List expected = list;
    for (int k = 0; k < 3; ++k) {
        expected.Items[k].Code = 0;
        expected.Items[k].Multiplier = 0.0f;
    }
    Clear_Atom_Codes(nullptr, nullptr, nullptr, nullptr, nullptr, &list);
    expect_same(list, expected);
}

// All six at once, in one call, each as alone.
TEST_F(Clear_Codes_Test, AllSixKindsInOneCall) {
    crystal::Atom_List atoms;
    atoms.Num_Atoms = 1;
    atoms.Atoms = {filled_atom(g, "Fe1")};
    crystal::Magnetic_Atom_List mag;
    mag.Num_Atoms = 1;
    mag.Atoms = {filled_magnetic_atom(g)};
    // 24 domains is the largest number a record can hold, so the clearing has to reach the last
    // place of both components.
    crystal::Magnetic_Domain domains = filled_domains(g, 24, false);
    crystal::Molecular_Crystal crystal;
    crystal.N_Free = 1;
    crystal.Atoms = {filled_atom(g, "Na1")};
    crystal::Molecule mol = filled_molecule(g, 1);
    NonAtomic_Param_List list = filled_non_atomic(g, 2, 2);
    Clear_Atom_Codes(&atoms, &mag, &domains, &crystal, &mol, &list);
    // Spot checks on late elements, such as the sixth anisotropic code, coefficient code 143 and
    // domain 23 of the second component, which a loop that stopped early would miss.
    EXPECT_EQ(atoms.Atoms[0].Aniso_Code[5], 0);
    EXPECT_EQ(mag.Atoms[0].Slot_Matrix_Codes[143], 0);
    EXPECT_EQ(domains.Pop_Code[1][23], 0);
    EXPECT_EQ(crystal.Atoms[0].Occ_Multiplier, 0.0f);
    EXPECT_EQ(mol.S_Pars(2, 2), 0);
    EXPECT_EQ(list.Items[1].Code, 0);
}

// Counts of 0 or below leave their input as it was (a molecule's count is
// its atoms: see MoleculeWithoutAtomsLosesOnlyItsOwnCodes); no argument
// changes nothing.
TEST_F(Clear_Codes_Test, CountsOfZeroOrLessLeaveTheInputUnchanged) {
    // The records are present although the counts deny them, so a clearing guided by vector size
    // would be caught. With -1, a count converted to an unsigned size without a lower limit of 0
    // would become huge.
    for (int count : {0, -1}) {
        crystal::Atom_List atoms;
        atoms.Num_Atoms = count;
        atoms.Atoms = {filled_atom(g, "Fe1")};
        crystal::Magnetic_Atom_List mag;
        mag.Num_Atoms = count;
        mag.Atoms = {filled_magnetic_atom(g)};
        crystal::Magnetic_Domain domains = filled_domains(g, count, true);
        crystal::Molecular_Crystal crystal;
        crystal.N_Free = count;
        crystal.Atoms = {filled_atom(g, "Na1")};
        crystal.N_Mol = count;
        crystal.Mols = {filled_molecule(g, 1)};
        NonAtomic_Param_List list = filled_non_atomic(g, count, 2);

        const auto atoms0 = atoms.Atoms;
        const auto mag0 = mag.Atoms;
        const auto domains0 = domains;
        const auto free0 = crystal.Atoms;
        const auto mols0 = crystal.Mols;
        const auto list0 = list;
        // The molecule pointer stays null because a molecule loses its own codes even with no
        // atoms, so it could not be expected unchanged here.
        Clear_Atom_Codes(&atoms, &mag, &domains, &crystal, nullptr, &list);
        EXPECT_EQ(atoms.Atoms, atoms0) << count;
        EXPECT_EQ(mag.Atoms, mag0) << count;
        EXPECT_EQ(domains, domains0) << count;
        EXPECT_EQ(crystal.Atoms, free0) << count;
        // The molecule held here has one atom of its own, yet N_Mol decides whether it is visited
        // at all.
        EXPECT_EQ(crystal.Mols, mols0) << count;
        expect_same(list, list0);
    }
    Clear_Atom_Codes();  // the parameter list is checked unchanged on tear-down
}

}  // namespace
}  // namespace kestrel::coolsearch
