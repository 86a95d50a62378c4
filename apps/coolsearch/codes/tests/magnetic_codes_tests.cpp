// SPDX-License-Identifier: GPL-3.0-or-later
// Fix, vary and equal of magnetic-atom parameters by option kind and by the
// 25 magnetic code names, the removal of a number from every moment set,
// the refusals (atoms without a moment set, a full list, unknown names),
// and the write-back of values and shifts into the magnetic atoms and the
// domain populations with hand-worked results.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "magnetic_fixture.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

using namespace magnetic_testing;

class MagneticCodes : public ::testing::Test {
protected:
    // Fe1 and Fe2 with two moment sets (the last is set 1, 0-based), Mn3
    // with one.
    crystal::Magnetic_Atom_List atoms = mag_list({mag_atom("Fe1", 2), mag_atom("Fe2", 2), mag_atom("Mn3", 1)});
    void SetUp() override { reset_module(40); }
    void TearDown() override { refcode_module() = Refcode_Module{}; }
    crystal::Magnetic_Atom_Record& atom(int n) { return atoms.Atoms[static_cast<std::size_t>(n - 1)]; }
};

// Every refinable code name lands in its own slot of the last moment set,
// with the row's value (spherical for Rm_ ... Ith_), multiplier 1, the name
// followed by the label, the bounds of the text and the atom as owner; the
// first set keeps code 0.
TEST_F(MagneticCodes, EveryRefinableCodeNameVariesItsSlotOfTheLastSet) {
    for (int row = 1; row <= 22; ++row) {
        SCOPED_TRACE(Row_Names[static_cast<std::size_t>(row - 1)]);
        reset_module(40);
        atoms = mag_list({mag_atom("Fe1", 2), mag_atom("Fe2", 2)});
        const std::string name = Row_Names[static_cast<std::size_t>(row - 1)] + "Fe2";
        Read_Mag_Fix_Vary(0, "var", name + " -1 2 0.5 1", atoms);
        ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
        const RefParam_List& p = refcode_module().params;
        ASSERT_EQ(p.RefParam_Count, 1);
        EXPECT_EQ(code_at(atom(2), 1, row), 1);
        EXPECT_EQ(code_at(atom(2), 0, row), 0);
        EXPECT_EQ(code_at(atom(1), 1, row), 0);
        EXPECT_FLOAT_EQ(mult_at(atom(2), 1, row), 1.0f);
        EXPECT_FLOAT_EQ(p.Param_Value[0], stored_value(row, 1));
        EXPECT_EQ(names_in_use(), std::vector<std::string>{name});
        EXPECT_FLOAT_EQ(p.Param_Bounds[0][0], -1.0f);
        EXPECT_FLOAT_EQ(p.Param_Bounds[0][1], 2.0f);
        EXPECT_FLOAT_EQ(p.Param_Bounds[0][2], 0.5f);
        EXPECT_EQ(p.Param_Condition[0], 1);
        EXPECT_EQ(p.Param_Owner[0], 2);
        // Fixing it by the same name removes it again.
        Read_Mag_Fix_Vary(0, "fix", name, atoms);
        EXPECT_FALSE(Refcode_Error()) << Refcode_Error_Message();
        EXPECT_EQ(p.RefParam_Count, 0);
        EXPECT_EQ(code_at(atom(2), 1, row), 0);
        EXPECT_FLOAT_EQ(mult_at(atom(2), 1, row), 0.0f);
    }
}

struct Kind_Case {
    int kind;
    const char* directive;
    const char* text;
    std::vector<std::string> names;  // the entries afterwards
    const char* error;
};

// Each vary starts from an empty list, each fix after every moment of
// every atom was made refinable (kind 3, empty text).
TEST_F(MagneticCodes, OptionKindsAndNamesSelectTheirParameters) {
    const std::vector<std::string> all_moments{
        "Rx_Fe1", "Ry_Fe1", "Rz_Fe1", "Ix_Fe1", "Iy_Fe1", "Iz_Fe1", "Rx_Fe2", "Ry_Fe2", "Rz_Fe2",
        "Ix_Fe2", "Iy_Fe2", "Iz_Fe2", "Rx_Mn3", "Ry_Mn3", "Rz_Mn3", "Ix_Mn3", "Iy_Mn3", "Iz_Mn3"};
    const std::vector<Kind_Case> cases{
        {1, "var", "", {"Rx_Fe1", "Ry_Fe1", "Rz_Fe1", "Rx_Fe2", "Ry_Fe2", "Rz_Fe2", "Rx_Mn3", "Ry_Mn3", "Rz_Mn3"}, ""},
        {2, "var", "Mn3", {"Ix_Mn3", "Iy_Mn3", "Iz_Mn3"}, ""},
        {3, "var", "fe2", {"Rx_Fe2", "Ry_Fe2", "Rz_Fe2", "Ix_Fe2", "Iy_Fe2", "Iz_Fe2"}, ""},
        {1, "var", "0.5", {"Rx_Fe1", "Ry_Fe1", "Rz_Fe1", "Rx_Fe2", "Ry_Fe2", "Rz_Fe2", "Rx_Mn3", "Ry_Mn3", "Rz_Mn3"}, ""},
        {0, "var", "Rm_Fe1 0.0 5.0 0.1 Rx_Fe1", {"Rm_Fe1"}, ""},
        {0, "var", "Rx_Fe1 Rm_Fe1", {"Rx_Fe1"}, ""},
        {0, "var", "MagPh_Mn3 C9_Fe1", {"MagPh_Mn3", "C9_Fe1"}, ""},
        {0, "var", "magph_mn3", {"MagPh_Mn3"}, ""},
        {-1, "var", "Fe1", {}, ""},
        {2, "xyz", "Fe1", {}, ""},
        {0, "var", "C10_Fe1", {}, "Option Not defined by this type of variables"},
        {0, "var", "C12_Fe1", {}, "Option Not defined by this type of variables"},
        {4, "var", "Fe1", {}, "Option Not defined by this type of variables"},
        {0, "var", "Fe1", {}, "Option not defined"},
        {0, "var", "", {}, "Option not defined"},
        {0, "var", "Q_Fe1", {}, "Code-name not found for Q_Fe1"},
        {1, "var", "Fe1234567", {}, " Atom label not found for Fe1234567"},
        {0, "var", "Rx_Fe1234567 0 1", {}, " Atom label not found for Rx_Fe1234567 0 1"},
        {0, "var", "1 2 3 4 5", {}, "Only numbers in 1 2 3 4 5"},
        // Fix after every moment was made refinable.
        {1, "fix", "Fe2", {"Rx_Fe1", "Ry_Fe1", "Rz_Fe1", "Ix_Fe1", "Iy_Fe1", "Iz_Fe1", "Ix_Fe2", "Iy_Fe2", "Iz_Fe2",
                           "Rx_Mn3", "Ry_Mn3", "Rz_Mn3", "Ix_Mn3", "Iy_Mn3", "Iz_Mn3"}, ""},
        {3, "fix", "", {}, ""},
        {0, "fix", "Rth_Fe1 Iphi_Mn3", {"Rx_Fe1", "Ry_Fe1", "Ix_Fe1", "Iy_Fe1", "Iz_Fe1", "Rx_Fe2", "Ry_Fe2",
                                        "Rz_Fe2", "Ix_Fe2", "Iy_Fe2", "Iz_Fe2", "Rx_Mn3", "Ry_Mn3", "Rz_Mn3",
                                        "Ix_Mn3", "Iz_Mn3"}, ""},
        {-2, "fix", "Fe1", all_moments, ""},
        {4, "fix", "Fe1", all_moments, "Incompatible information for this type of variable "},
        {0, "fix", "C10_Fe1", all_moments, "Option not defined for this type of variable "},
        {0, "fix", "C11_Fe1", all_moments, "Option not defined for this type of variable "},
        {0, "fix", "C12_Fe1", all_moments, "Option not defined for this type of variable "},
        {0, "fix", "Fe1", all_moments, "Option not defined"},
    };
    for (const Kind_Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.directive + " '" + c.text + "'");
        reset_module(40);
        atoms = mag_list({mag_atom("Fe1", 2), mag_atom("Fe2", 2), mag_atom("Mn3", 1)});
        if (std::string(c.directive) == "fix") {
            Read_Mag_Fix_Vary(3, "var", "", atoms);
            ASSERT_EQ(names_in_use(), all_moments);
        }
        Read_Mag_Fix_Vary(c.kind, c.directive, c.text, atoms);
        EXPECT_EQ(Refcode_Error_Message(), std::string(c.error));
        EXPECT_EQ(Refcode_Error(), std::string(c.error) != "");
        EXPECT_EQ(names_in_use(), c.names);
    }
}

// Rm_Fe1 enters the modulus of Fe1's last set with bounds 0 and 5 and step
// 0.1 as the code of the real x component; Rx_Fe1 then adds nothing.
TEST_F(MagneticCodes, SphericalNameSharesTheCartesianCode) {
    Read_Mag_Fix_Vary(0, "var", "Rm_Fe1 0.0 5.0 0.1", atoms);
    Read_Mag_Fix_Vary(0, "var", "Rx_Fe1", atoms);
    const RefParam_List& p = refcode_module().params;
    ASSERT_EQ(p.RefParam_Count, 1);
    EXPECT_EQ(atom(1).Slot_Codes_1[3], 1);  // set 1, component x
    EXPECT_FLOAT_EQ(p.Param_Value[0], stored_value(7, 1));
    EXPECT_FLOAT_EQ(p.Param_Bounds[0][1], 5.0f);
    EXPECT_FLOAT_EQ(p.Param_Bounds[0][2], 0.1f);
}

// The parameter shared by Fe1's last set and Mn3 is fixed through Mn3:
// it is cleared in both, and every higher code of every set of every atom
// (Fe1's first set included, whatever Mn3's number of sets) drops by one.
TEST_F(MagneticCodes, FixOfASharedParameterRenumbersEverySet) {
    const char* names[] = {"Rx_Fe1", "MagPh_Fe1", "C5_Fe1", "Iz_Fe2"};
    for (int k = 0; k < 4; ++k) refcode_module().params.Param_Name[static_cast<std::size_t>(k)] = core::fixed(names[k], 20);
    refcode_module().params.RefParam_Count = 4;
    code_at(atom(1), 1, 1) = 1;
    mult_at(atom(1), 1, 1) = 1.0f;
    code_at(atom(3), 0, 1) = 1;
    mult_at(atom(3), 0, 1) = -1.0f;
    code_at(atom(1), 0, 13) = 2;  // a phase of the first set
    code_at(atom(1), 0, 18) = 3;  // C5_ of the first set
    code_at(atom(2), 1, 6) = 4;
    Read_Mag_Fix_Vary(0, "fix", "Rx_Mn3", atoms);
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(code_at(atom(1), 1, 1), 0);
    EXPECT_EQ(code_at(atom(3), 0, 1), 0);
    EXPECT_FLOAT_EQ(mult_at(atom(1), 1, 1), 0.0f);
    EXPECT_FLOAT_EQ(mult_at(atom(3), 0, 1), 0.0f);
    EXPECT_EQ(code_at(atom(1), 0, 13), 1);
    EXPECT_EQ(code_at(atom(1), 0, 18), 2);
    EXPECT_EQ(code_at(atom(2), 1, 6), 3);
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"MagPh_Fe1", "C5_Fe1", "Iz_Fe2"}));
    // Number 0 names no parameter: nothing changes.
    mult_at(atom(2), 0, 2) = 0.75f;
    Delete_Mag_Code(0, atoms);
    EXPECT_FLOAT_EQ(mult_at(atom(2), 0, 2), 0.75f);
    EXPECT_EQ(refcode_module().params.RefParam_Count, 3);
}

struct Equal_Case {
    const char* text;
    const char* error;
};

// The refusals of an equal line, each before anything is changed.
TEST_F(MagneticCodes, EqualRefusals) {
    const std::vector<Equal_Case> cases{
        {"Rx_Fe1", "EQUAL keyword needs two labels: Rx_Fe1"},
        {"Fe1 Rx_Fe2", "The name Fe1 does not fit any known code-name of Lattica "},
        {"Rx_Fe9 Rx_Fe2", " Atom label not found for Rx_Fe9 Rx_Fe2"},
        {"Q_Fe1 Rx_Fe2", "Code-name not found for parameter name: Q_Fe1"},
        {"C10_Fe1 Rx_Fe2", "Incompatible Code-name for parameter name: C10_Fe1"},
        {"C12_Fe1 Rx_Fe2", "Incompatible Code-name for parameter name: C12_Fe1"},
        {"Ry_Fe1 Rx_Fe2", "No refinable parameter was selected for Ry_Fe1"},
        {"Rx_Fe1 Fe2", "No Lattica code-name was found for Fe2"},
        {"Rx_Fe1 Rx_Fe9", " Atom label not found for Rx_Fe9"},
        {"Rx_Fe1 Q_Fe2", "Code-name not found for Q_Fe2"},
        {"Rx_Fe1 C11_Fe2", "Incompatible Code-name for parameter name: C11_Fe2"},
    };
    for (const Equal_Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset_module(40);
        atoms = mag_list({mag_atom("Fe1", 2), mag_atom("Fe2", 2), mag_atom("Mn3", 1)});
        Read_Mag_Fix_Vary(0, "var", "Rx_Fe2 Rx_Fe1", atoms);
        Read_Mag_Equal(c.text, atoms);
        EXPECT_EQ(Refcode_Error_Message(), std::string(c.error));
        EXPECT_EQ(refcode_module().params.RefParam_Count, 2);
        EXPECT_EQ(refcode_module().Constraint_Count, 0);
        EXPECT_EQ(code_at(atom(2), 1, 1), 1);
    }
}

// EQUAL Rx_Fe1 Rx_Fe2 -1 Rx_Mn3 with Fe2's own number (1) below Fe1's (2):
// Fe2's number leaves the list, Fe1's drops to 1, Fe2 follows it with -1,
// Mn3 with Fe1's own multiplier (1); two relations.
TEST_F(MagneticCodes, EqualTiesTargetsAndRemovesTheirOwnNumbers) {
    Read_Mag_Fix_Vary(0, "var", "Rx_Fe2 Rx_Fe1 MagPh_Mn3", atoms);
    Read_Mag_Equal("Rx_Fe1 Rx_Fe2 -1 Rx_Mn3", atoms);
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Rx_Fe1", "MagPh_Mn3"}));
    EXPECT_EQ(code_at(atom(1), 1, 1), 1);
    EXPECT_EQ(code_at(atom(2), 1, 1), 1);
    EXPECT_FLOAT_EQ(mult_at(atom(2), 1, 1), -1.0f);
    EXPECT_EQ(code_at(atom(3), 0, 1), 1);
    EXPECT_FLOAT_EQ(mult_at(atom(3), 0, 1), 1.0f);
    EXPECT_EQ(code_at(atom(3), 0, 13), 2);
    EXPECT_EQ(refcode_module().Constraint_Count, 2);
    // A target already following the reference keeps its number (and so
    // the reference's): only its multiplier changes.
    Read_Mag_Equal("Rm_Fe1 Rx_Mn3 0.5", atoms);
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Rx_Fe1", "MagPh_Mn3"}));
    EXPECT_EQ(code_at(atom(3), 0, 1), 1);
    EXPECT_FLOAT_EQ(mult_at(atom(3), 0, 1), 0.5f);
    // A target that is not refined removes nothing.
    Read_Mag_Equal("MagPh_Mn3 C2_Fe1 2", atoms);
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Rx_Fe1", "MagPh_Mn3"}));
    EXPECT_EQ(code_at(atom(1), 1, 15), 2);
    EXPECT_FLOAT_EQ(mult_at(atom(1), 1, 15), 2.0f);
    EXPECT_EQ(refcode_module().Constraint_Count, 4);
}

// An atom whose number of moment sets names no set of the record (0, or
// above 12) is refused by every routine, which writes nothing; the other
// atoms of an all-atom group before it keep their new numbers and those
// after it are not reached.
TEST_F(MagneticCodes, AtomsWithoutAMomentSetAreRefused) {
    for (int sets : {0, 13, -1}) {
        SCOPED_TRACE(sets);
        reset_module(40);
        atoms = mag_list({mag_atom("Fe1", 1), mag_atom("Co2", sets), mag_atom("Mn3", 1)});
        const std::string message = "Number of moment sets out of range (1 to 12) for magnetic atom Co2: " +
                                    std::to_string(sets);
        Read_Mag_Fix_Vary(1, "var", "", atoms);
        EXPECT_EQ(Refcode_Error_Message(), message);
        EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Rx_Fe1", "Ry_Fe1", "Rz_Fe1"}));
        Read_Mag_Fix_Vary(0, "fix", "Rx_Co2", atoms);
        EXPECT_EQ(Refcode_Error_Message(), message);
        Read_Mag_Equal("Rx_Fe1 Rx_Co2", atoms);
        EXPECT_EQ(Refcode_Error_Message(), message);
        Read_Mag_Equal("Rx_Co2 Rx_Fe1", atoms);
        EXPECT_EQ(Refcode_Error_Message(), message);
        EXPECT_EQ(refcode_module().Constraint_Count, 0);
        // The removal walks only the sets the record holds.
        Delete_Mag_Code(1, atoms);
        EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Ry_Fe1", "Rz_Fe1"}));
    }
}

TEST_F(MagneticCodes, AtomNumberOutsideTheListIsRefused) {
    for (int n : {0, 4}) {
        Fix_Vary_Mag_Param(1, "var", n, 0, 0, 0, 0, 0, atoms);
        EXPECT_EQ(Refcode_Error_Message(), std::string("Number of atom no defined"));
    }
    Fix_Vary_Mag_Param(1, "var", 3, 0, 0, 0, 0, 0, atoms);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Rx_Mn3", "Ry_Mn3", "Rz_Mn3"}));
}

// A list with room for 4: the fifth moment component is refused by name,
// its slot left unrefined, the error kept although later atoms would fit
// nothing either.
TEST_F(MagneticCodes, FullListIsRefused) {
    reset_module(4);
    Read_Mag_Fix_Vary(3, "var", "", atoms);
    EXPECT_EQ(Refcode_Error_Message(),
              std::string("No room for the refinable parameter Iy_Fe1: the list holds at most 4 parameters"));
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Rx_Fe1", "Ry_Fe1", "Rz_Fe1", "Ix_Fe1"}));
    EXPECT_EQ(code_at(atom(1), 1, 5), 0);
    EXPECT_FLOAT_EQ(mult_at(atom(1), 1, 5), 0.0f);
}

TEST_F(MagneticCodes, MoreThanThirtyWordsAreRefused) {
    std::string text;
    for (int k = 0; k < 31; ++k) text += "Fe1 ";
    Read_Mag_Fix_Vary(1, "var", text, atoms);
    EXPECT_EQ(Refcode_Error_Message().substr(0, 32), std::string("Too many words (at most 30) in: "));
    Read_Mag_Equal("Rx_Fe1 " + text, atoms);
    EXPECT_EQ(Refcode_Error_Message().substr(0, 32), std::string("Too many words (at most 30) in: "));
    EXPECT_EQ(refcode_module().params.RefParam_Count, 0);
}

// ---- Write-back ----

class MagneticWriteBack : public ::testing::Test {
protected:
    crystal::Magnetic_Atom_List atoms = mag_list({mag_atom("Fe1", 2), mag_atom("Mn2", 1)});
    crystal::Magnetic_Domain domains = domains_of({"dom1", "dom2", "dom3"}, true);
    crystal::Magnetic_Model model;

    // Parameters 1..4: values 0.25, 2.0, 0.5, 0.3; shifts 0.1, -0.2, 0.05,
    // 0.02; sigmas 0.01, 0.02, 0.03, 0.04.
    // Fe1 set 1: Rx code 1 mult -1, Ry code 1 mult 1, Ix code 2 mult 1,
    //            MagPh code 2 mult 0.5, C3 code 3 mult 2.
    // Fe1 set 0: Rx code 1 (not the last set: never written).
    // Mn2 set 0: C12 code 3 mult -1.
    // Domains: (1,1) code 4 mult 1, (2,1) code 4 mult -1, (1,3) code 4 mult 1.
    void SetUp() override {
        reset_module(10);
        RefParam_List& p = refcode_module().params;
        p.RefParam_Count = 4;
        const float v[] = {0.25f, 2.0f, 0.5f, 0.3f}, s[] = {0.1f, -0.2f, 0.05f, 0.02f},
                    e[] = {0.01f, 0.02f, 0.03f, 0.04f};
        for (std::size_t k = 0; k < 4; ++k) {
            p.Param_Value[k] = v[k];
            p.Param_Shift[k] = s[k];
            p.Param_Sigma[k] = e[k];
        }
        crystal::Magnetic_Atom_Record& fe = atoms.Atoms[0];
        crystal::Magnetic_Atom_Record& mn = atoms.Atoms[1];
        code_at(fe, 1, 1) = 1, mult_at(fe, 1, 1) = -1.0f;
        code_at(fe, 1, 2) = 1, mult_at(fe, 1, 2) = 1.0f;
        code_at(fe, 1, 4) = 2, mult_at(fe, 1, 4) = 1.0f;
        code_at(fe, 1, 13) = 2, mult_at(fe, 1, 13) = 0.5f;
        code_at(fe, 1, 16) = 3, mult_at(fe, 1, 16) = 2.0f;
        code_at(fe, 0, 1) = 1, mult_at(fe, 0, 1) = 1.0f;
        code_at(mn, 0, 25) = 3, mult_at(mn, 0, 25) = -1.0f;
        domains.Pop_Code[0][0] = 4, domains.Pop_Mult[0][0] = 1.0f;
        domains.Pop_Code[1][0] = 4, domains.Pop_Mult[1][0] = -1.0f;
        domains.Pop_Code[0][2] = 4, domains.Pop_Mult[0][2] = 1.0f;
        domains.Pop[0][0] = 0.6f;
        domains.Pop[1][0] = 0.4f;
    }
    void TearDown() override { refcode_module() = Refcode_Module{}; }
    crystal::Magnetic_Atom_Record& fe() { return atoms.Atoms[0]; }
    crystal::Magnetic_Atom_Record& mn() { return atoms.Atoms[1]; }
};

TEST_F(MagneticWriteBack, ValueModeWritesMultiplierTimesValue) {
    State_To_Magnetic_Atom_List(atoms, "V", model, domains);
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    // Rx = -1 * 0.25, Ry = 0.25, Ix = 2.0, phase 0.5 * 2.0 = 1, C3 = 2 * 0.5
    // = 1, Mn2's C12 = -0.5; sigmas |m| sigma: 0.01, 0.01, 0.02, 0.01, 0.06, 0.03.
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 1), -0.25f);
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 2), 0.25f);
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 4), 2.0f);
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 13), 1.0f);
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 16), 1.0f);
    EXPECT_FLOAT_EQ(value_at(mn(), 0, 25), -0.5f);
    EXPECT_FLOAT_EQ(sigma_at(fe(), 1, 1), 0.01f);
    EXPECT_FLOAT_EQ(sigma_at(fe(), 1, 4), 0.02f);
    EXPECT_FLOAT_EQ(sigma_at(fe(), 1, 13), 0.01f);
    EXPECT_FLOAT_EQ(sigma_at(fe(), 1, 16), 0.06f);
    EXPECT_FLOAT_EQ(sigma_at(mn(), 0, 25), 0.03f);
    // Uncoded fields, the spherical arrays and the first set keep their values.
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 3), stored_value(3, 1));
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 7), stored_value(7, 1));
    EXPECT_FLOAT_EQ(value_at(fe(), 0, 1), stored_value(1, 0));
    EXPECT_FLOAT_EQ(sigma_at(fe(), 1, 3), 0.0f);
    // Populations: 0.3, -0.3 (m v, no normalisation), 0.3; (1,2) uncoded.
    EXPECT_FLOAT_EQ(domains.Pop[0][0], 0.3f);
    EXPECT_FLOAT_EQ(domains.Pop[1][0], -0.3f);
    EXPECT_FLOAT_EQ(domains.Pop[0][2], 0.3f);
    EXPECT_FLOAT_EQ(domains.Pop[0][1], 0.5f);
    EXPECT_FLOAT_EQ(domains.Pop_Sigma[1][0], 0.04f);
}

// Shift mode (also without a mode) adds m times the shift, twice when
// called twice; the two populations of domain 1 that share one parameter
// with multipliers 1 and -1 keep their sum: 0.6 + 0.02 and 0.4 - 0.02.
TEST_F(MagneticWriteBack, ShiftModeAddsAndKeepsTheSumOfOppositePopulations) {
    State_To_Magnetic_Atom_List(atoms, std::nullopt, model, domains);
    // Rx = stored + (-1)(0.1), Ix = stored + (1)(-0.2).
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 1), stored_value(1, 1) - 0.1f);
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 4), stored_value(4, 1) - 0.2f);
    EXPECT_FLOAT_EQ(domains.Pop[0][0], 0.62f);
    EXPECT_FLOAT_EQ(domains.Pop[1][0], 0.38f);
    State_To_Magnetic_Atom_List(atoms, "s", model, domains);
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 13), stored_value(13, 1) + 2 * 0.5f * -0.2f);
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 16), stored_value(16, 1) + 2 * 2.0f * 0.05f);
    EXPECT_FLOAT_EQ(domains.Pop[0][0], 0.64f);
    EXPECT_FLOAT_EQ(domains.Pop[1][0], 0.36f);
    EXPECT_NEAR(domains.Pop[0][0] + domains.Pop[1][0], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(domains.Pop[0][2], 0.54f);
}

// Another first letter: no value changes; the moments keep their sigmas,
// the phase, coefficients and populations take |m| sigma.
TEST_F(MagneticWriteBack, OtherModeWritesOnlyTheSigmasOfPhasesCoefficientsAndPopulations) {
    sigma_at(fe(), 1, 1) = 9.0f;
    State_To_Magnetic_Atom_List(atoms, "X", model, domains);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 1), stored_value(1, 1));
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 13), stored_value(13, 1));
    EXPECT_FLOAT_EQ(domains.Pop[0][0], 0.6f);
    EXPECT_FLOAT_EQ(sigma_at(fe(), 1, 1), 9.0f);
    EXPECT_FLOAT_EQ(sigma_at(fe(), 1, 4), 0.0f);
    EXPECT_FLOAT_EQ(sigma_at(fe(), 1, 13), 0.01f);
    EXPECT_FLOAT_EQ(sigma_at(fe(), 1, 16), 0.06f);
    EXPECT_FLOAT_EQ(domains.Pop_Sigma[1][0], 0.04f);
}

// "Spherical_Frame" sends the moments to the spherical arrays only; the
// same word in lower case leaves them in the crystal frame.
TEST_F(MagneticWriteBack, FrameTextChoosesTheMomentArrays) {
    model.Frame_Text = "Spherical_Frame";
    State_To_Magnetic_Atom_List(atoms, "v", model, domains);
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 7), -0.25f);
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 10), 2.0f);
    EXPECT_FLOAT_EQ(sigma_at(fe(), 1, 7), 0.01f);
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 1), stored_value(1, 1));
    EXPECT_FLOAT_EQ(sigma_at(fe(), 1, 1), 0.0f);
    atoms = mag_list({mag_atom("Fe1", 2), mag_atom("Mn2", 1)});
    SetUp();
    model.Frame_Text = "spherical_frame";
    State_To_Magnetic_Atom_List(atoms, "v", model, domains);
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 1), -0.25f);
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 7), stored_value(7, 1));
}

// Chirality clear: only the first population of each domain is written.
TEST_F(MagneticWriteBack, ChiralityClearWritesTheFirstPopulationsOnly) {
    domains.Chirality = false;
    State_To_Magnetic_Atom_List(atoms, "V", model, domains);
    EXPECT_FLOAT_EQ(domains.Pop[0][0], 0.3f);
    EXPECT_FLOAT_EQ(domains.Pop[1][0], 0.4f);
    EXPECT_FLOAT_EQ(domains.Pop_Sigma[1][0], 0.0f);
}

// A code above the count stops the pass: the fields before it keep their
// new values, later ones and the populations are untouched.
TEST_F(MagneticWriteBack, CodeAboveTheCountStopsThePassBeforeThePopulations) {
    code_at(fe(), 1, 16) = 5;  // C3 of Fe1, after its moments and phase
    State_To_Magnetic_Atom_List(atoms, "V", model, domains);
    EXPECT_EQ(Refcode_Error_Message(), std::string("Number of Refinable parameters is wrong"));
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 13), 1.0f);
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 16), stored_value(16, 1));
    EXPECT_FLOAT_EQ(value_at(mn(), 0, 25), stored_value(25, 0));
    EXPECT_FLOAT_EQ(domains.Pop[0][0], 0.6f);
    // A code equal to the count is written.
    code_at(fe(), 1, 16) = 4;
    State_To_Magnetic_Atom_List(atoms, "V", model, domains);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 16), 0.6f);
}

// Records the routine cannot hold: an atom without a moment set is passed
// over, a domain count above 24 is refused before any population.
TEST_F(MagneticWriteBack, RecordsBeyondTheirRoomAreNotWritten) {
    mn().Slot_Count = 0;
    State_To_Magnetic_Atom_List(atoms, "V", model, domains);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_FLOAT_EQ(value_at(mn(), 0, 25), stored_value(25, 0));
    EXPECT_FLOAT_EQ(value_at(fe(), 1, 1), -0.25f);
    domains.Num_Domains = 25;
    domains.Pop[0][0] = 0.6f;
    State_To_Magnetic_Atom_List(atoms, "V", model, domains);
    EXPECT_EQ(Refcode_Error_Message(), std::string("Number of magnetic domains out of range (0 to 24): 25"));
    EXPECT_FLOAT_EQ(domains.Pop[0][0], 0.6f);
}

}  // namespace
}  // namespace kestrel::coolsearch
