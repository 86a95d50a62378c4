// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the refinable parameters: the examples of every slot kind,
// the failure mark, the first slot deciding a shared number, the catalogue.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "kestrel/engine/control_file/parameter_names.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

// Points and reflections stay at 4 because the names tested here follow from numbers and settings
// alone. Tests raise `patterns` to 80 where a name needs a two-digit pattern number or settings of
// a later pattern.
std::unique_ptr<Engine_Job> naming_job(int patterns = 1, int params = 50) {
    auto job = small_job(patterns, 4, 4, params, 4);
    Allocate_Dynamic_Arrays(*job);
    Reset_Global_State(*job);
    return job;
}

}  // namespace

// One job is changed step by step, so each expectation holds for all the settings made above it.
// Moving a block changes what the later ones see.
TEST(Phase_Parameter_Name, SlotsByTheirSettings) {
    Message_Capture capture;
    auto job = naming_job(80);
    Engine_State& s = job->state;
    auto name = [&](int ph, int slot, int pat) { return Phase_Parameter_Name(s, ph, slot, pat); };
    EXPECT_EQ(name(1, 6, 1), "Cell_A_ph1_pat1");
    // The settings are indexed from zero with the pattern first, so [2][11] is pattern 3, phase
    // 12. The call takes the phase first and counts from 1.
    s.r.phase_pattern[2][11].Irf = 4;
    EXPECT_EQ(name(12, 1, 3), "Scale1_ph12_pat3");
    // With Irf 4 the extra scales are numbered slot - 13: 20 gives 7, 23 gives 10, 32 gives 19.
    // Slots 13 and 35 keep names of their own.
    EXPECT_EQ(name(12, 20, 3), "Scale7_ph12_pat3");
    EXPECT_EQ(name(12, 23, 3), "Scale10_ph12_pat3");
    EXPECT_EQ(name(12, 32, 3), "Scale19_ph12_pat3");
    EXPECT_EQ(name(12, 13, 3), "Ext1_ph12_pat3");
    EXPECT_EQ(name(12, 35, 3), "x-Lamb1_2_ph12_pat3");
    EXPECT_EQ(name(12, 39, 3), "Chir_frac_ph12_pat3");
    EXPECT_EQ(name(12, 40, 3), "");
    // Irf is still 4 here, so this also shows that the domains take precedence. The same slots are
    // now numbered slot - 14 (20 gives 6, 32 gives 18), and slot 1 loses its number.
    s.r.phase[11].N_Domains = 2;
    EXPECT_EQ(name(12, 1, 3), "Scale_ph12_pat3");
    EXPECT_EQ(name(12, 20, 3), "Dom_x6_ph12_pat3");
    EXPECT_EQ(name(12, 23, 3), "Dom_x9_ph12_pat3");
    EXPECT_EQ(name(12, 32, 3), "Dom_x18_ph12_pat3");
    // Profile shapes of a constant-wavelength pattern.
    s.r.phase_pattern[0][0].Npr = 7;
    // An empty name means the slot has no meaning for this profile. Slot 17 is blank for Npr 7 and
    // gets a different name for 12 and for 6.
    EXPECT_EQ(name(1, 17, 1), "");
    EXPECT_EQ(name(1, 41, 1), "SL_asym_ph1_pat1");
    s.r.phase_pattern[0][0].Npr = 12;
    EXPECT_EQ(name(1, 17, 1), "EtaPV_ph1_pat1");
    s.r.phase_pattern[0][0].Npr = 6;
    EXPECT_EQ(name(1, 17, 1), "MPears_ph1_pat1");
    s.r.phase_pattern[0][0].Npr = 11;
    EXPECT_EQ(name(1, 3, 1), "U-left_ph1_pat1");
    EXPECT_EQ(name(1, 16, 1), "Y-left_ph1_pat1");
    // Energy-dispersive and Laue patterns leave the width slots blank.
    for (int uni : {2, 10}) {
        s.r.pattern[1].Uni = uni;
        for (int slot : {3, 4, 5, 15, 16, 17}) EXPECT_EQ(name(1, slot, 2), "") << slot;
        EXPECT_EQ(name(1, 46, 2), "U-Rght_ph1_pat2");
        EXPECT_EQ(name(1, 51, 2), "L-Size_ph1_pat2");
    }
    // Time of flight; slot 35 tests Uni before Irf.
    s.r.pattern[4].Uni = 1;
    EXPECT_EQ(name(1, 3, 5), "Sig-2_ph1_pat5");
    EXPECT_EQ(name(1, 46, 5), "Gam-2_ph1_pat5");
    EXPECT_EQ(name(1, 51, 5), "Z0_ph1_pat5");
    s.r.phase_pattern[4][0].Irf = 4;
    // Irf 4 alone made slot 35 x-Lamb1_2 in pattern 3. Here Uni 1 wins and it is Beta0, while slot
    // 34 still follows Irf: 34 - 13 = 21.
    EXPECT_EQ(name(1, 35, 5), "Beta0_ph1_pat5");
    EXPECT_EQ(name(1, 34, 5), "Scale21_ph1_pat5");
    // Peak-shift models.
    s.r.phase[0].ModS = -100;
    // For ModS -100 the numbering restarts at slot 70, so slot 84 is 84 - 69 = 15. For 99 it runs
    // on from slot 64, and slot 84 is 84 - 63 = 21.
    EXPECT_EQ(name(1, 64, 1), "D2_Shf1_ph1_pat1");
    EXPECT_EQ(name(1, 70, 1), "D4_Shf1_ph1_pat1");
    EXPECT_EQ(name(1, 84, 1), "D4_Shf15_ph1_pat1");
    s.r.phase[0].ModS = 99;
    EXPECT_EQ(name(1, 64, 1), "Shf1_ph1_pat1");
    EXPECT_EQ(name(1, 84, 1), "Shf21_ph1_pat1");
    EXPECT_EQ(name(1, 85, 1), "PO_MDol_1_ph1_pat1");
    EXPECT_EQ(name(1, 94, 1), "PO_Frac_5_ph1_pat1");
    EXPECT_EQ(name(1, 97, 1), "phSySin_ph1_pat1");
    // Slot 0 lies before the first slot and gets a visible mark, unlike the empty name of a slot
    // that exists but is unused.
    EXPECT_EQ(name(1, 0, 1), "PAR_unknown_ph1_pat1");
}

TEST(Phase_Parameter_Name, FurtherParametersAndSpecialReflections) {
    Message_Capture capture;
    auto job = naming_job();
    Engine_State& s = job->state;
    s.r.phase[0].Furth = 3;
    // Three further parameters fill slots 98 to 100, so the special reflections start at 101 with
    // five slots each: 101 to 105 are ref1, 106 to 110 ref2, and 111 opens ref3.
    s.r.phase[0].Last_Further_Slot = 100;
    // The first label is padded to 14 characters. Its trailing blanks must not reach the name, or
    // the suffix would not follow directly.
    s.r.Further_Label[0] = {"Amp_GM1       ", "Amp_GM2", "A_very_long_lb"};
    s.r.phase_pattern[0][0].Nsp_Ref = 2;
    auto name = [&](int ph, int slot, int field = 20) { return Phase_Parameter_Name(s, ph, slot, 1, field); };
    EXPECT_EQ(name(1, 98), "Amp_GM1_ph1_pat1");
    EXPECT_EQ(name(1, 101), "DHG2_ref1_ph1_pat1");
    EXPECT_EQ(name(1, 105), "DYG2_ref1_ph1_pat1");
    EXPECT_EQ(name(1, 106), "DHG2_ref2_ph1_pat1");
    EXPECT_EQ(name(1, 111), "DHG2_ref3_ph1_pat1");
    // A 14-character label with its suffix is cut at the field without a mark.
    EXPECT_EQ(name(1, 100), std::string("A_very_long_lb_ph1_pat1").substr(0, 20));
    // Phase 2 without further parameters counts on after phase 1's two.
    s.r.phase_pattern[0][1].Nsp_Ref = 1;
    // Without further parameters the reflections start at slot 98: 98 to 102 are ref1, 103 to 107
    // ref2, 108 to 112 ref3.
    EXPECT_EQ(name(2, 108), "DHG2_ref3_ph2_pat1");
    EXPECT_EQ(name(2, 112), "DYG2_ref3_ph2_pat1");
    EXPECT_EQ(name(2, 98), "DHG2_ref1_ph2_pat1");
    // A phase with no special reflection in the pattern leaves these slots without a name.
    s.r.phase_pattern[0][1].Nsp_Ref = 0;
    EXPECT_EQ(name(2, 108), "");
}

TEST(Parameter_Names, FailureMarkInA20CharacterField) {
    Message_Capture capture;
    auto job = naming_job(80);
    Engine_State& s = job->state;
    // Pattern 80 and phase 16 make both suffixes two digits long. The slot below is 97 + 5 x 11 +
    // 1 = 153, the first of reflection 12.
    s.r.phase_pattern[79][15].Nsp_Ref = 12;
    // DHG2_ref12_ph16_pat80 has 21 characters.
    EXPECT_EQ(Phase_Parameter_Name(s, 16, 97 + 5 * 11 + 1, 80), " ..?");
    EXPECT_EQ(Phase_Parameter_Name(s, 16, 97 + 5 * 11 + 1, 80, 30), "DHG2_ref12_ph16_pat80");
    // The arguments are phase, kind and domain. Pop_Chir_MagD_12_ph11 would need 21 characters,
    // one too many, while the 19 of the next case fit.
    EXPECT_EQ(Domain_Parameter_Name(11, 2, 12), " ..?");
    EXPECT_EQ(Domain_Parameter_Name(1, 2, 2), "Pop_Chir_MagD_2_ph1");
    EXPECT_EQ(Domain_Parameter_Name(1, 1, 2), "Pop_MagD_2_ph1");
    EXPECT_EQ(Domain_Parameter_Name(1, 3, 2), "PMagD_unknown2_ph1");
}

TEST(Atom_Parameter_Name, PrefixesByPhaseModel) {
    Message_Capture capture;
    auto job = naming_job();
    Engine_State& s = job->state;
    s.r.atoms[0].Atom = "Fe1";
    // Atom labels may carry trailing blanks; the expected names below have none before the suffix.
    s.r.atoms[1].Atom = "Mn1   ";
    auto name = [&](int atom, int slot, int phase) { return Atom_Parameter_Name(s, atom, slot, phase); };
    EXPECT_EQ(name(1, 1, 1), "X_Fe1_ph1");
    EXPECT_EQ(name(1, 7, 1), "ThRGB_Fe1_ph1");
    EXPECT_EQ(name(1, 13, 1), "bet11_Fe1_ph1");
    EXPECT_EQ(name(1, 16, 12), "bet12_Fe1_ph12");
    EXPECT_EQ(name(1, 19, 2), "FF1_Fe1_ph2");
    EXPECT_EQ(name(1, 28, 10), "FF10_Fe1_ph10");
    // For atoms slot 0 gives an empty name, where a phase slot 0 gives the unknown mark.
    EXPECT_EQ(name(1, 0, 1), "");
    struct Case { int jbt, isy, hel, slot; const char* expected; };
    // The sign of Jbt matters: slot 8 is Mphas for 5 and PhRGB for -5. Isy -2 with Hel 2 numbers
    // slots 6 to 11 as C1 to C6, but slot 12 still follows Jbt 1. Hel 2 without that Isy gives Mr
    // and Iz in the same range.
    const std::vector<Case> cases = {
        {1, 0, 0, 12, "Mphas_Mn1_ph1"}, {-10, 0, 0, 9, "Imon_Mn1_ph1"}, {5, 0, 0, 11, "PhiIn_Mn1_ph1"},
        {5, 0, 0, 12, "X_RGB_Mn1_ph1"}, {5, 0, 0, 8, "Mphas_Mn1_ph1"}, {-5, 0, 0, 8, "PhRGB_Mn1_ph1"},
        {-5, 0, 0, 10, "TheIn_Mn1_ph1"}, {0, -2, 2, 6, "C1_Mn1_ph1"}, {0, -2, 2, 11, "C6_Mn1_ph1"},
        {1, -2, 2, 12, "Mphas_Mn1_ph1"}, {1, 0, 2, 11, "Iz_Mn1_ph1"}, {1, 0, 2, 6, "Mr_Mn1_ph1"},
        {4, 0, 0, 15, "ChRGB_Mn1_ph1"}, {-4, -2, 0, 15, "C9_Mn1_ph1"}, {10, 0, 0, 6, "Rx_Mn1_ph1"},
        {-1, 0, 0, 7, "RPhi_Mn1_ph1"}, {-10, 0, 0, 13, "bet11_Mn1_ph1"},
    };
    // Each round sets all three selectors, so no case inherits a setting from the one before.
    for (const Case& c : cases) {
        s.r.phase[0].Jbt = c.jbt;
        s.r.phase[0].Isy = c.isy;
        s.r.phase[0].Hel = c.hel;
        EXPECT_EQ(name(2, c.slot, 1), c.expected) << c.jbt << " " << c.isy << " " << c.hel << " " << c.slot;
    }
}

TEST(Pattern_Parameter_Name, ConstantWavelengthTimeOfFlightAndLaue) {
    Message_Capture capture;
    auto job = naming_job(80);
    Engine_State& s = job->state;
    auto name = [&](int slot, int pat) { return Pattern_Parameter_Name(s, slot, pat); };
    EXPECT_EQ(name(2, 1), "SyCos_pat1");
    EXPECT_EQ(name(9, 10), "Lambda_pat10");
    // Background coefficients count from zero at slot 14, so slot 125 is 125 - 14 = 111.
    EXPECT_EQ(name(14, 1), "Bck_0_pat1");
    EXPECT_EQ(name(125, 12), "Bck_111_pat12");
    EXPECT_EQ(name(0, 3), "GLB_unknown_pat3");
    s.r.pattern[9].Uni = 1;
    EXPECT_EQ(name(1, 10), "Zero_pat10");
    EXPECT_EQ(name(2, 10), "Dtt1_pat10");
    EXPECT_EQ(name(9, 10), "TOF_2Theta_pat10");
    EXPECT_EQ(name(14, 10), "Bck_0_pat10");
    // For Uni 10 the slots are divided anew: 1 to 12 keep their number, 13 to 40 are numbered slot
    // - 12, and from 41 on slot - 40, so 140 gives 100. Slot 14 is no longer a background, and
    // slot 0 is empty instead of unknown.
    s.r.pattern[0].Uni = 10;
    s.r.pattern[1].Uni = 10;
    EXPECT_EQ(name(3, 1), "Laue_DEff_3_pat1");
    EXPECT_EQ(name(12, 1), "Laue_DEff_12_pat1");
    EXPECT_EQ(name(13, 2), "Laue_Abs_1_pat2");
    EXPECT_EQ(name(40, 1), "Laue_Abs_28_pat1");
    EXPECT_EQ(name(41, 1), "Laue_flux_1_pat1");
    EXPECT_EQ(name(100, 1), "Laue_flux_60_pat1");
    EXPECT_EQ(name(140, 1), "Laue_flux_100_pat1");
    EXPECT_EQ(name(0, 1), "");
    // The arguments are phase, vector and component, the component 1 to 3 for Kx to Kz. Any other
    // component, such as 4, is marked unknown.
    EXPECT_EQ(Pvk_Parameter_Name(1, 100, 2), "Ky_100_ph1");
    EXPECT_EQ(Pvk_Parameter_Name(3, 12, 3), "Kz_12_ph3");
    EXPECT_EQ(Pvk_Parameter_Name(1, 1, 4), "PVK_unknown1_ph1");
}

TEST(Set_Parameter_Names, FirstSlotDecidesASharedNumber) {
    Message_Capture capture;
    auto job = naming_job(1, 20);
    Engine_State& s = job->state;
    s.r.run.Nph = 2;
    // Atoms of all phases lie in one list, phase after phase: phase 1 owns atoms[0] and atoms[1],
    // phase 2 starts at atoms[2].
    s.r.phase[0].Nat = 2;
    s.r.phase[1].Nat = 1;
    s.r.atoms[0].Atom = "Fe1";
    s.r.atoms[1].Atom = "O1";
    s.r.atoms[2].Atom = "Cu";
    // Codes as read: 10 x number + multiplier, the sign free.
    s.r.atoms[1].Atom_Code[1] = 51.0f;   // Y of O1: parameter 5
    s.r.atoms[0].Atom_Code[1] = 0.5f;    // refers to no parameter
    s.r.atoms[2].Atom_Code[0] = -61.0f;  // X of Cu (phase 2): parameter 6
    s.r.phase_params[0].ref().Par_Code[0][5] = 61.0f;  // Cell_A of phase 1 shares 6
    s.r.phase_params[0].ref().Par_Code[0][0] = 11.0f;  // Scale: parameter 1
    s.r.pattern_params[0].Glb_Code[0] = 21.0f;          // Zero: parameter 2
    // The code means parameter 25, but the name array holds 20, so it has to be passed over
    // without a write.
    s.r.pattern_params[0].Glb_Code[20] = 251.0f;        // above N
    s.r.phase[0].Nvk = 1;
    s.r.vectors[0].Code = {{0.0f, 31.0f, 0.0f}};         // Ky_1_ph1: parameter 3
    s.kept.domain_records.push_back({1, {{Domain_Population{0.5f, 0.0f, 41.0f}, Domain_Population{}}}});
    // The index counts from 1 and refers to the record just added. Its third value, 41, is the
    // code of parameter 4.
    s.kept.phase[0].Domain_Record_Index = 1;              // Pop_MagD_1_ph1: parameter 4
    Set_Parameter_Names(*job, 20);
    // This is a reference to the array itself, so it also shows the names after the second call
    // below.
    const auto& n = job->arrays.NAMPAR.data;
    EXPECT_EQ(n[0], "Scale_ph1_pat1");
    EXPECT_EQ(n[1], "Zero_pat1");
    EXPECT_EQ(n[2], "Ky_1_ph1");
    EXPECT_EQ(n[3], "Pop_MagD_1_ph1");
    EXPECT_EQ(n[4], "Y_O1_ph1");
    EXPECT_EQ(n[5], "X_Cu_ph2");  // the atom of phase 2 comes before the profile slot of phase 1
    for (int i = 6; i < 20; ++i) EXPECT_TRUE(n[i].empty()) << i;
    // With the codes converted the stored numbers decide.
    s.kept.Codes_Converted = true;
    // A stored number is the plain parameter number, without the factor 10 of a code. The code 51
    // of O1 is still in place but no longer read, so parameter 5 ends up unnamed.
    s.r.atoms[0].Atom_Number[0] = 7;
    // The names are cleared first, so that one left by the first call cannot be mistaken for a
    // result of the second.
    job->arrays.NAMPAR.data.assign(20, "");
    Set_Parameter_Names(*job, 20);
    EXPECT_EQ(n[6], "X_Fe1_ph1");
    EXPECT_TRUE(n[4].empty());
    // With no parameters there is nothing to name; the call only has to return.
    Set_Parameter_Names(*job, 0);
}

TEST(List_Parameter_Names, CatalogueOrderAndRoom) {
    Message_Capture capture;
    {
        auto job = naming_job();
        Engine_State& s = job->state;
        s.r.run.Cry = 1;
        s.r.phase[0].Nat = 3;
        for (int a = 0; a < 3; ++a) s.r.atoms[a].Atom = "A" + std::to_string(a + 1);
        EXPECT_EQ(List_Parameter_Names(*job), 34);  // room 32 x 3 + 20 = 116
        EXPECT_EQ(job->Parameter_Name_List.front(), "X_A1_ph1");
        // Five names per atom, atom after atom, fill places 0 to 14. The phase names follow from
        // place 15 and make up the other 19 of the 34.
        EXPECT_EQ(job->Parameter_Name_List[14], "Occ_A3_ph1");
        EXPECT_EQ(job->Parameter_Name_List[15], "Scale_ph1_pat1");
        EXPECT_EQ(job->Parameter_Name_List.size(), 34u);
    }
    {
        auto job = naming_job();
        EXPECT_EQ(List_Parameter_Names(*job), 1819);  // 13 + 6 + 1800, filled exactly
        // Places 0 to 12 hold the first 13 names and 13 to 18 the six backgrounds Bck_0 to Bck_5,
        // so the phase names start at 19.
        EXPECT_EQ(job->Parameter_Name_List[18], "Bck_5_pat1");
        EXPECT_EQ(job->Parameter_Name_List[19], "Scale_ph1_pat1");
        EXPECT_EQ(List_Parameter_Names(*job), 1819);  // a second call replaces the first
    }
}
