// SPDX-License-Identifier: GPL-3.0-or-later
// The registration of scattering species and the form-table interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/tables/magnetic_form.hpp"

namespace kestrel::engine {
namespace {

using test::Message_Capture;
using test::Scratch_Dir;

using test::Stopped;

struct Species_Fixture : ::testing::Test {
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job = test::small_job(1);
    void SetUp() override {
        test::stop_by_throwing();
        core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write);
    }
    std::vector<std::string> listing() {
        core::unit_close(Listing_Unit);
        std::istringstream in(dir.read("job.out"));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // Phase p (1-based) with atoms of the given types and labels, after the
    // atoms of the earlier phases.
    void phase(int p, int jbt, std::vector<std::pair<std::string, std::string>> atoms, int nt = 0) {
        int offset = 0;
        for (int q = 0; q < p - 1; ++q) offset += job->state.r.phase[q].Nat;
        job->state.r.phase[p - 1].Nat = static_cast<int>(atoms.size());
        job->state.r.phase[p - 1].Jbt = jbt;
        for (std::size_t j = 0; j < atoms.size(); ++j) {
            job->state.r.atoms[offset + j].Typ = atoms[j].first;
            job->state.r.atoms[offset + j].Atom = atoms[j].second;
            job->state.r.atoms[offset + j].N_t = nt;
        }
    }
    const Species_Slot& slot(int s) const { return job->state.r.species[0].Slot[s - 1]; }
    int index(int atom, int kind = 0) const { return Species_Index(job->state.r.atoms[atom - 1], 1, kind); }
};

std::string f94(const std::vector<float>& v) {
    std::string s;
    char b[32];
    for (float x : v) {
        std::snprintf(b, sizeof b, "%9.4f", x);
        s += b;
    }
    return s;
}

TEST_F(Species_Fixture, XrayAtomsShareSlotsAcrossPhasesAndObjectsGetTheirLabelSpecies) {
    phase(1, 0, {{"Fe", "Fe1"}, {"O", "O1"}, {"Fe", "Fe2"}, {"SPHS", "Fe_s"}, {"SPHS", "Xq1"}});
    phase(2, 0, {{"O", "O5"}, {"Cu", "Cu1"}});
    Set_Scattering_Coefficients(*job, 1, 1, 5, 0, 3, 0);
    Set_Scattering_Coefficients(*job, 1, 2, 2, 0, 3, 0);
    const Species_Table& t = job->state.r.species[0];
    EXPECT_EQ(t.N_Species, 4);  // fe, o, the unknown object species, cu
    EXPECT_EQ(slot(1).Name, "fe  ");
    EXPECT_EQ(slot(2).Name, "o   ");
    EXPECT_EQ(index(1), 1);
    EXPECT_EQ(index(2), 2);
    EXPECT_EQ(index(3), 1);
    EXPECT_EQ(index(4), -1);  // an object of Fe reuses the Fe slot
    EXPECT_EQ(index(5), -3);  // "xq" is no species: a slot of its own
    EXPECT_EQ(index(6), 2);
    EXPECT_EQ(index(7), 4);
    // f(0) of a neutral atom is its electron count; Z in Coeff 11.
    EXPECT_NEAR(slot(1).Coeff[9], 26.0f, 0.02f);
    EXPECT_FLOAT_EQ(slot(1).Coeff[10], 26.0f);
    EXPECT_NEAR(slot(4).Coeff[9], 29.0f, 0.02f);
    // f'' of Fe for Cu K-alpha (anode column 3), cctbx.eltbx.sasaki at
    // 1.54056 A: 3.1975, f' -1.179 (the International Tables give f''
    // 3.197, f' -1.134); the other anodes' columns differ from these by
    // more than 0.5 (Fe K-alpha lies below the Fe edge: f'' near 0.5).
    EXPECT_NEAR(slot(1).Dfpp, 3.1975f, 0.01f);
    EXPECT_NEAR(slot(1).Dfp, -1.15f, 0.05f);
    // The unknown object species: zero coefficients, f' 1, no name.
    EXPECT_TRUE(slot(3).Name.empty());
    EXPECT_FLOAT_EQ(slot(3).Dfp, 1.0f);
    EXPECT_FLOAT_EQ(slot(3).Coeff[0], 0.0f);
    const auto lines = listing();
    std::vector<float> fe(slot(1).Coeff.begin(), slot(1).Coeff.begin() + 11);
    fe.push_back(slot(1).Dfp);
    fe.push_back(slot(1).Dfpp);
    const std::vector<std::string> head = {" => Scattering coefficients from internal table", "", "",
                                           " => X-ray scattering coeff. (A1, B1, A2,...C, f(0), Z, Dfp,Dfpp)", "",
                                           " FE   " + f94(fe)};
    ASSERT_GE(lines.size(), head.size());
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << i;
    // The object lines: the known one lists its species, the unknown one not.
    int objects = 0, associated = 0;
    for (const auto& l : lines) {
        objects += l == " SPHS   Form-factor of an user-supplied object";
        associated += l == " => X-ray chemical Species form-factor associated to the object:";
    }
    EXPECT_EQ(objects, 2);
    EXPECT_EQ(associated, 1);
}

TEST_F(Species_Fixture, UserSpeciesComeFirstAndElectronsListTheMottBetheLines) {
    Pattern_Control& p = job->state.r.pattern[0];
    p.Nsc = 1;
    p.Sfac_Name[0] = "fe";
    p.Sfac_Value1[0] = 0.5f;
    p.Sfac_Type[0] = 2;
    Load_User_Species(*job, 1);
    phase(1, 0, {{"Fe", "Fe1"}, {"O", "O1"}});
    Set_Scattering_Coefficients(*job, 1, 1, 2, 1, 3, 4);
    EXPECT_EQ(index(1), 1);  // the user species, before the table
    EXPECT_FLOAT_EQ(slot(1).Dfp, 0.5f);
    EXPECT_EQ(index(2), 2);
    EXPECT_FLOAT_EQ(slot(2).Dfp, 0.0f);
    EXPECT_FLOAT_EQ(slot(2).Dfpp, 0.0f);
    const auto lines = listing();
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[5], "    These coefficients are used together with the Mott-Bethe formula { fe(s) = 0.023934 * (Z-fx(s))/s^2 } ");
    EXPECT_EQ(lines[6], "    for calculating Electron Diffraction Scattering Factors.");
}

TEST_F(Species_Fixture, UserTablesAndCoefficientsAreCopiedToTheirSlots) {
    Pattern_Control& p = job->state.r.pattern[0];
    p.Nsc = -2;
    p.Sfac_Name = {"Ab", "Cd"};
    p.Sfac_Type = {1, 1};
    p.Sfac_Value1 = {0.25f, 0.0f};
    p.Sfac_Point_Count = {3, 0};
    for (int k = 0; k < 3; ++k) {
        p.Sfac_Table_X[k][0] = 100.0f * k;
        p.Sfac_Table_Y[k][0] = 9.0f - k;
    }
    Load_User_Species(*job, 1);
    EXPECT_EQ(job->state.r.species[0].N_Species, 2);
    EXPECT_EQ(slot(1).Name, "Ab  ");
    EXPECT_EQ(slot(1).Tab_N, 3);
    EXPECT_FLOAT_EQ(slot(1).Tab_X[2], 200.0f);
    EXPECT_FLOAT_EQ(slot(1).Coeff[2], 7.0f);
    EXPECT_FLOAT_EQ(slot(1).Dfp, 0.25f);
    EXPECT_EQ(slot(2).Tab_N, 0);
    // Nine coefficients a1 b1 .. a4 b4 c of a pattern with Nsc > 0.
    p.Nsc = 1;
    for (int k = 0; k < 9; ++k) p.Sfac_Table_Y[k][0] = float(k + 1);
    Load_User_Species(*job, 1);
    EXPECT_EQ(slot(1).Tab_N, 0);
    for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(slot(1).Coeff[k], float(k + 1));
}

TEST_F(Species_Fixture, UserXraySpeciesIsCompletedFromTheTable) {
    Pattern_Control& p = job->state.r.pattern[0];
    p.Nsc = 1;
    p.Sfac_Name[0] = "Ni";
    p.Sfac_Value1[0] = -2.0f;
    p.Sfac_Value2[0] = 0.5f;
    Load_User_Species(*job, 1);
    Get_Xray_Scattering_Coeffs(*job, 1, 1);
    EXPECT_EQ(slot(1).Name, "ni  ");
    EXPECT_NEAR(slot(1).Coeff[9], 28.0f, 0.02f);
    EXPECT_FLOAT_EQ(slot(1).Dfp, -2.0f);
    EXPECT_FLOAT_EQ(slot(1).Dfpp, 0.5f);
}

TEST_F(Species_Fixture, NeutronsGiveLengthsAndMagneticAtomsTheirTwoSpecies) {
    // A nuclear and magnetic phase: "MFE3" (N_t 1) scatters as FE and MFE3.
    phase(1, 10, {{"MFE3", "Fe1"}, {"O", "O1"}}, 1);
    job->state.r.atoms[1].N_t = 0;
    Set_Scattering_Coefficients(*job, 1, 1, 2, 0, 3, 1);
    // Bound coherent lengths, cctbx.eltbx.neutron (Neutron News 1992): Fe
    // 9.45 fm, O 5.803 fm; the table is in 1e-12 cm.
    EXPECT_EQ(slot(1).Name, "FE  ");
    EXPECT_NEAR(slot(1).Dfp, 0.945f, 1e-3f);
    EXPECT_NEAR(slot(2).Dfp, 0.5803f, 1e-3f);
    EXPECT_EQ(index(1, 0), 1);
    EXPECT_EQ(slot(3).Name, "MFE3");
    EXPECT_EQ(index(1, 1), 3);
    EXPECT_EQ(index(2, 1), 2);  // the non-magnetic atom finds its nuclear species
    // <j0> of Fe3+ (P. J. Brown, International Tables C 4.4.5): A = 0.3972.
    EXPECT_NEAR(slot(3).Coeff[0], 0.3972f, 1e-4f);
    const auto lines = listing();
    int mag = 0;
    for (const auto& l : lines) mag += l == " => Magnetic form-factor coeff. (A,a,B,b,C,c,D)";
    EXPECT_EQ(mag, 1);
}

TEST_F(Species_Fixture, MultipolarSpeciesTakeOnlyTheRowsOfTheirIon) {
    // "O1" builds the key "MO1 ", the <j0> row past the 97 ions that have
    // <j2>..<j6> rows: its higher integrals stay zero (no row beyond the
    // <j6> table is read). "Ho3" builds "MHO3", an ion with all four.
    phase(1, 1, {{"MPOL", "O1"}, {"MPOL", "Ho3"}});
    Set_Scattering_Coefficients(*job, 1, 1, 2, 0, 3, 1);
    EXPECT_EQ(slot(1).Name, "MO1 ");
    EXPECT_EQ(index(1, 1), -1);
    for (int k = 7; k < 28; ++k) EXPECT_EQ(slot(1).Coeff[k], 0.0f) << k;
    EXPECT_EQ(slot(2).Name, "MHO3");
    const int row = tables::find_magnetic_j0_row("MHO3");
    ASSERT_GE(row, 59);
    ASSERT_LE(row, 97);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(slot(2).Coeff[k], tables::Magnetic_J0_Table[row - 1].Coeff[k]);
        EXPECT_EQ(slot(2).Coeff[21 + k], tables::Magnetic_J6_Table[row - 59].Coeff[k]);
    }
    // The <j6> row of Ho3+ is keyed by the ion.
    EXPECT_EQ(std::string(tables::Magnetic_J6_Table[row - 59].Key, 4), "HO3 ");
}

TEST_F(Species_Fixture, FailuresStopTheRunAfterTheirLine) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> atoms;
        int jtyp;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{{"Qq", "Q1"}}, 0, " =>  Some scattering coefficients NOT FOUND"},
        {{{"Qq", "Q1"}}, 1, " =>  Some scattering length NOT FOUND"},
    };
    for (const Case& c : cases) {
        job = test::small_job(1);
        capture.lines.clear();
        phase(1, 0, c.atoms);
        EXPECT_THROW(Set_Scattering_Coefficients(*job, 1, 1, 1, 0, 3, c.jtyp), Stopped);
        ASSERT_FALSE(capture.lines.empty());
        EXPECT_EQ(capture.lines.back(), c.message);
    }
    // The seventeenth species of a pattern.
    job = test::small_job(1);
    capture.lines.clear();
    const char* names[] = {"H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al", "Si", "P", "S", "Cl"};
    std::vector<std::pair<std::string, std::string>> atoms;
    for (const char* n : names) atoms.push_back({n, n});
    phase(1, 0, atoms);
    EXPECT_THROW(Set_Scattering_Coefficients(*job, 1, 1, 17, 0, 3, 0), Stopped);
    ASSERT_GE(capture.lines.size(), 2u);
    EXPECT_EQ(capture.lines[capture.lines.size() - 2], " => Maximum number of chemical species: 16");
    EXPECT_EQ(capture.lines.back(), " =>  Too many chemical species");
}

TEST(Species_Table_Test, InterpolationHoldsTheEndsAndKeepsThePreset) {
    Species_Table t;
    Species_Slot& s = t.Slot[0];
    s.Tab_N = 3;
    s.Tab_X = {0.0f, 100.0f, 300.0f};
    s.Coeff = {10.0f, 8.0f, 4.0f};
    struct Case {
        float x, expected;
    };
    // Between the points: 8 + (200 - 100) (4 - 8) / 200 = 6.
    for (const Case c : {Case{-5.0f, 10.0f}, Case{0.0f, 10.0f}, Case{50.0f, 9.0f}, Case{200.0f, 6.0f},
                         Case{300.0f, 4.0f}, Case{1e4f, 4.0f}}) {
        float f = 1.0f;
        Interpolate_Form_Table(t, c.x, 1, f);
        EXPECT_FLOAT_EQ(f, c.expected) << c.x;
    }
    Species_Slot& one = t.Slot[1];
    one.Tab_N = 1;
    one.Coeff[0] = 3.0f;
    for (float x : {-1.0f, 0.0f, 500.0f}) {
        float f = 1.0f;
        Interpolate_Form_Table(t, x, 2, f);
        EXPECT_FLOAT_EQ(f, 3.0f);
    }
    // An abscissa that no interval holds (not a number) keeps the preset.
    float f = 1.0f;
    Interpolate_Form_Table(t, std::nanf(""), 1, f);
    EXPECT_FLOAT_EQ(f, 1.0f);
}

}  // namespace
}  // namespace kestrel::engine
