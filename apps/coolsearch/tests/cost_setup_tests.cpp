// SPDX-License-Identifier: GPL-3.0-or-later
// The cost set-up from the job lines: which costs a cost line selects and
// their normalised weights, the coordination, anti-bump, dmax, tol,
// radiation and wavelength lines, the bond-valence preparation, the
// refusals of zero divisors at set-up and the check of the divisors known
// after the observations.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/structure_file.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

namespace ci = cost_index;

core::File_Line_List lines_of(const std::vector<std::string>& text) {
    core::File_Line_List list;
    list.Line_Count = static_cast<int>(text.size());
    for (const std::string& l : text) list.Lines.push_back(core::fixed(l, core::file_line_length));
    return list;
}

// Rutile read as the driver reads a job: Ti1 (Ti+4) and O1 (O-2).
void read_rutile() {
    Reset_Coolsearch_State();
    refcode_module() = Refcode_Module{};
    Driver_State& ds = driver_state();
    core::File_Line_List lines;
    formats::Read_Structure_File((std::filesystem::path(COOLSEARCH_DATA) / "cost_rutile.gni").string(), ds.cell,
                                 ds.space_group, ds.atoms, "GNI", std::nullopt, nullptr, &lines);
    ASSERT_EQ(ds.atoms.Num_Atoms, 2);
}

struct Selection_Case {
    const char* name;
    std::vector<std::string> lines;
    std::array<int, Cost_Count> icost;
    std::array<float, Cost_Count> wcost;
};

// Weights worked by hand: the values read (1.0 where none can be read),
// divided by their sum.
const Selection_Case selection_cases[] = {
    // Only the second line counts: 3 and 1 over 4.
    {"TwoCostLines",
     {"opti fobs-fcal 2.0 dis-restr", "  OPTIMIZE ang-restr 3 tor-restr 1"},
     {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0.75f, 0.25f, 0, 0, 0, 0, 0, 0, 0}},
    // fobs-fcal cannot read a number from "bond-valence 0.5": 1.0; then 0.5:
    // 1/1.5 and 0.5/1.5.
    {"NameFollowedByName",
     {"opti fobs-fcal bond-valence 0.5"},
     {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
     {0, 2.0f / 3.0f, 0, 0, 0, 1.0f / 3.0f, 0, 0, 0, 0, 0, 0}},
    // bvs_coulomb with one number: both weights 1.0, C5 stays off.
    {"BvsCoulombWithOneNumber",
     {"opti bvs_coulomb 0.5"},
     {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0, 0}},
    // bvs_coulomb with two numbers: 0.2 for C5, 0.6 for C6, with fobs-fcal 1.2.
    {"BvsCoulombWithTwoNumbers",
     {"opti fobs-fcal 1.2 bvs_coulomb 0.2 0.6"},
     {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
     {0, 0.6f, 0, 0, 0, 0.1f, 0.3f, 0, 0, 0, 0, 0}},
    // A coordination line after the cost line counts as one before it:
    // 1 and 1 over 2.
    {"CoordinationAfterTheCostLine",
     {"opti fobs-fcal coordination 1", "coordination 6 3"},
     {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
     {0, 0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0}},
    {"CoordinationBeforeTheCostLine",
     {"coordination 6 3", "opti fobs-fcal coordination 1"},
     {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
     {0, 0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0}},
    // The comment of a cost line is dropped with its names.
    {"CommentDropped",
     {"# opti dis-restr", "opti fobs-fcal 0.5 ! bond-valence 2"},
     {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // anti_bump without any damin line: selected, no relation.
    {"AntiBumpWithoutDamin",
     {"opti anti_bump"},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
    // The profile names are told apart; f2obs-f2cal from fobs-fcal.
    {"ProfileNames",
     {"opti powder_wprofile 3 f2obs-f2cal"},
     {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
     {0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.75f}},
};

class CostSelection : public ::testing::TestWithParam<Selection_Case> {};

TEST_P(CostSelection, SelectsAndNormalises) {
    const Selection_Case& c = GetParam();
    read_rutile();
    Readn_Set_CostFunctPars(lines_of(c.lines));
    const Cost_Setup& cs = cost_setup();
    ASSERT_FALSE(cs.error) << cs.error_text;
    for (int k = 0; k < Cost_Count; ++k) {
        EXPECT_EQ(cs.icost[static_cast<std::size_t>(k)], c.icost[static_cast<std::size_t>(k)]) << "icost " << k;
        EXPECT_NEAR(cs.wcost[static_cast<std::size_t>(k)], c.wcost[static_cast<std::size_t>(k)], 1e-6f) << "wcost " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, CostSelection, ::testing::ValuesIn(selection_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// 100 over the expected coordinations 6 + 3.
TEST(CostSetup, CoordinationLineAndScale) {
    read_rutile();
    Readn_Set_CostFunctPars(lines_of({"coordination 6 3", "opti coordination"}));
    const Cost_Setup& cs = cost_setup();
    ASSERT_FALSE(cs.error) << cs.error_text;
    EXPECT_FLOAT_EQ(driver_state().atoms.Atoms[0].Free_Values[3], 6.0f);
    EXPECT_FLOAT_EQ(driver_state().atoms.Atoms[1].Free_Values[3], 3.0f);
    EXPECT_NEAR(cs.coor_scale, 100.0f / 9.0f, 1e-5f);
    // A line that cannot be read zeroes the numbers and counts as not given;
    // it is named on the screen and kept for the listing.
    read_rutile();
    driver_state().atoms.Atoms[0].Free_Values[3] = 5.0f;
    testing::internal::CaptureStdout();
    Readn_Set_CostFunctPars(lines_of({"coordination 6 x", "opti coordination fobs-fcal"}));
    const std::string warning =
        "  => Warning: line 1 (coordination) does not give one number per atom from column 13: the expected "
        "coordination numbers are 0";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), warning + "\n");
    EXPECT_EQ(cost_setup().cost_line_warnings, std::vector<std::string>{warning});
    EXPECT_EQ(driver_state().atoms.Atoms[0].Free_Values[3], 0.0f);
    EXPECT_EQ(cost_setup().icost[ci::Cost_Coordination], 0);
}

// A value that does not read keeps the one before it, and the line is
// named on the screen and kept for the listing.
TEST(CostSetup, KeywordLines) {
    read_rutile();
    testing::internal::CaptureStdout();
    Readn_Set_CostFunctPars(lines_of({"wavelength 1.54", "dmax 4.5", "opti fobs-fcal"}));
    const std::string wave = "  => Warning: line 1 (wave) gives no number from column 5: the wavelength stays 0.00000";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), wave + "\n");
    EXPECT_EQ(cost_setup().cost_line_warnings, std::vector<std::string>{wave});
    EXPECT_EQ(cost_setup().wavelength, 0.0f);  // the number is read from column 5: "length 1.54"
    EXPECT_FLOAT_EQ(cost_setup().dmax, 4.5f);
    EXPECT_EQ(cost_setup().radiation, "NUC");
    testing::internal::CaptureStdout();
    Readn_Set_CostFunctPars(lines_of({"wave 1.54", "dmax x", "opti fobs-fcal"}));
    const std::string dmax = "  => Warning: line 2 (dmax) gives no number from column 5: dmax stays 3.20000";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), dmax + "\n");
    EXPECT_EQ(cost_setup().cost_line_warnings, std::vector<std::string>{dmax});
    EXPECT_FLOAT_EQ(cost_setup().wavelength, 1.54f);
    EXPECT_FLOAT_EQ(cost_setup().dmax, 3.2f);  // every call starts from 3.2; a bad read keeps it

    struct Radiation_Case {
        const char* line;
        const char* radiation;
    };
    for (const Radiation_Case& r : {Radiation_Case{"radiation x-rays and electrons", "ELE"},
                                    Radiation_Case{"RADIATION Xrays", "XRA"},
                                    Radiation_Case{"radiation x-ray", "XRA"},
                                    Radiation_Case{"radiation electrons", "ELE"}}) {
        read_rutile();
        Readn_Set_CostFunctPars(lines_of({r.line}));
        EXPECT_EQ(cost_setup().radiation, r.radiation) << r.line;
    }
}

// damin lines: species as written (case kept), distance and power; an
// indented line reads the same; a bad one is dropped with the warning.
TEST(CostSetup, AntiBumpLines) {
    read_rutile();
    testing::internal::CaptureStdout();
    Readn_Set_CostFunctPars(lines_of({"damin Ti O 1.8 6", "   DAMIN O O 2.5 8", "damin Ti", "opti anti_bump"}));
    const std::string screen = testing::internal::GetCapturedStdout();
    const Cost_Setup& cs = cost_setup();
    ASSERT_FALSE(cs.error) << cs.error_text;
    ASSERT_EQ(cs.n_bump, 2);
    EXPECT_EQ(cs.bump_species1[0], "Ti");
    EXPECT_EQ(cs.bump_species2[0], "O ");
    EXPECT_FLOAT_EQ(cs.bump_dmin[0], 1.8f);
    EXPECT_EQ(cs.bump_power[0], 6);
    EXPECT_EQ(cs.bump_species1[1], "O ");
    EXPECT_FLOAT_EQ(cs.bump_dmin[1], 2.5f);
    EXPECT_EQ(cs.bump_power[1], 8);
    EXPECT_EQ(screen, "  => Warning: some anti-bump relations are badly written!\n");
    // The configuration and the neighbour tables are prepared: the two
    // atoms, max(2 x 16, trunc((3.2 / 0.4)^3) = 512) neighbours each.
    EXPECT_EQ(cs.bv_config.Atom_Count, 2);
    EXPECT_EQ(cs.max_coor, 512);
}

// A word after the keyword of a cost line that is neither a number nor a
// cost name is named on the screen (and kept for the listing). Names are
// whole words: "fobs-fcal2" or "dis-restrr" names no cost.
TEST(CostSetup, WordsThatSelectNothingAreNamed) {
    const struct {
        std::vector<std::string> lines;
        std::vector<std::string> warned;
        bool fobs_fcal, dis_restr;  // selected
    } cases[] = {
        {{"opti fobs-fcal 2 fobs-fcl 0.5"}, {"fobs-fcl"}, true, false},
        {{"OPTIMIZE fobs-fcal 0.5x, dis-restr 1e-1"}, {"0.5x"}, true, true},
        {{"opti fobs-fcal2 bvs_coulomb 0.2 0.6 ! anything"}, {"fobs-fcal2"}, false, false},
        {{"opti fobs-fcal 1.0 dis-restrr 0.5"}, {"dis-restrr"}, true, false},
        {{"opti fobs-fcal,dis-restr"}, {}, true, true},
        {{"! opti nothing", "dmax 3.1", "opti fobs-fcal", "opti dis_restr fobs-fcal"}, {"dis_restr"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.back());
        read_rutile();
        testing::internal::CaptureStdout();
        Readn_Set_CostFunctPars(lines_of(c.lines));
        const std::string screen = testing::internal::GetCapturedStdout();
        const Cost_Setup& cs = cost_setup();
        ASSERT_FALSE(cs.error) << cs.error_text;
        EXPECT_EQ(cs.icost[ci::Cost_Fobs_Fcal], c.fobs_fcal ? 1 : 0);
        EXPECT_EQ(cs.icost[ci::Cost_Dis_Restr], c.dis_restr ? 1 : 0);
        std::string expected;
        std::vector<std::string> kept;
        for (const std::string& w : c.warned) {
            kept.push_back("  => Warning: the word \"" + w + "\" of the cost line at line " +
                           std::to_string(c.lines.size()) + " is neither a number nor a cost name");
            expected += kept.back() + "\n";
        }
        EXPECT_EQ(screen, expected);
        EXPECT_EQ(cs.cost_line_warnings, kept);
    }
}

// tol replaces the configuration's 20 percent.
TEST(CostSetup, ToleranceLine) {
    read_rutile();
    Readn_Set_CostFunctPars(lines_of({"opti bond-valence"}));
    ASSERT_FALSE(cost_setup().error) << cost_setup().error_text;
    EXPECT_FLOAT_EQ(cost_setup().bv_config.Tolerance, 20.0f);
    read_rutile();
    Readn_Set_CostFunctPars(lines_of({"tol 35", "opti bond-valence"}));
    ASSERT_FALSE(cost_setup().error) << cost_setup().error_text;
    EXPECT_FLOAT_EQ(cost_setup().bv_config.Tolerance, 35.0f);
    // A tolerance that does not read leaves the configuration's own.
    read_rutile();
    testing::internal::CaptureStdout();
    Readn_Set_CostFunctPars(lines_of({"tol 35%", "opti bond-valence"}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  => Warning: line 1 (tol) gives no number from column 5: the tolerance stays 20.00000 percent\n");
    ASSERT_FALSE(cost_setup().error) << cost_setup().error_text;
    EXPECT_FLOAT_EQ(cost_setup().bv_config.Tolerance, 20.0f);
}

struct Refusal_Case {
    const char* name;
    std::vector<std::string> lines;
    bool no_atoms;
    bool no_charges;
    const char* text;
};

const Refusal_Case refusal_cases[] = {
    {"CoordinationOfZeros", {"coordination 0 0", "opti fobs-fcal coordination"}, false, false,
     " Fatal Error: the expected coordination numbers add up to 0 => the coordination cost cannot be scaled"},
    {"WeightsAddingUpToZero", {"opti fobs-fcal 1 dis-restr -1"}, false, false,
     " Fatal Error: the weights of the selected cost functions add up to 0 => they cannot be normalised"},
    {"NoAtoms", {"opti anti_bump"}, true, false,
     " Fatal Error: 0 atoms! => Atom-list must be allocated before calling Readn_Set_CostFunctPars"},
    {"AtomWithoutCharge", {"opti bond-valence"}, false, true, " The Atom Ti1                 has not charge"},
    // No cost selected: every cost would be 0 and the search a random walk.
    {"NoCostLine", {"dmax 3.0", "wave 1.54"}, false, false,
     " Fatal Error: no cost function is selected => the job needs a cost line (opti) naming at least one cost"},
    {"MisspeltName", {"opti fobs-fcl"}, false, false,
     " Fatal Error: no cost function is selected => the job needs a cost line (opti) naming at least one cost"},
    {"CoordinationWithoutItsLine", {"opti coordination 2"}, false, false,
     " Fatal Error: no cost function is selected => the job needs a cost line (opti) naming at least one cost"},
    {"NameOnlyInTheComment", {"opti ! fobs-fcal"}, false, false,
     " Fatal Error: no cost function is selected => the job needs a cost line (opti) naming at least one cost"},
};

class CostRefusal : public ::testing::TestWithParam<Refusal_Case> {};

TEST_P(CostRefusal, SetsTheErrorAndItsText) {
    const Refusal_Case& c = GetParam();
    read_rutile();
    if (c.no_atoms) driver_state().atoms = crystal::Atom_List{};
    if (c.no_charges)
        for (crystal::Atom_Record& a : driver_state().atoms.Atoms) a.Charge = 0.0f;
    Readn_Set_CostFunctPars(lines_of(c.lines));
    EXPECT_TRUE(cost_setup().error);
    EXPECT_EQ(cost_setup().error_text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Lines, CostRefusal, ::testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The divisors known after the observations: the sum of the observations,
// a restraint sigma, N - NP of the weighted profile, a variance.
TEST(CostDivisors, RefusesZerosOfTheSelectedCosts) {
    std::string message;
    read_rutile();
    Readn_Set_CostFunctPars(lines_of({"opti fobs-fcal dis-restr"}));
    observation_state().sum_obs = 0.0f;
    EXPECT_FALSE(Check_Cost_Divisors(message));
    EXPECT_EQ(message, " Fatal Error: the sum of the observations is 0 => the observation costs cannot be scaled");
    EXPECT_TRUE(cost_setup().error);
    EXPECT_EQ(cost_setup().error_text, message);

    read_rutile();
    Readn_Set_CostFunctPars(lines_of({"opti fobs-fcal dis-restr"}));
    observation_state().sum_obs = 12.0f;
    Refcode_Module& m = refcode_module();
    m.Distance_Restraints.resize(2);
    m.Distance_Restraint_Count = 2;
    m.Distance_Restraints[0].Sigma = 0.01f;
    m.Distance_Restraints[1].Sigma = 0.0f;
    EXPECT_FALSE(Check_Cost_Divisors(message));
    EXPECT_EQ(message, " Fatal Error: distance restraint 2 has sigma 0 => the restraint cost would divide by zero");
    m.Distance_Restraints[1].Sigma = 0.02f;
    cost_setup().error = false;
    EXPECT_TRUE(Check_Cost_Divisors(message)) << message;
    EXPECT_FALSE(cost_setup().error);

    // Three points for three parameters.
    read_rutile();
    Readn_Set_CostFunctPars(lines_of({"opti powder_profile"}));
    cost_setup().profile_weighted = true;
    cost_setup().weight_scheme = 3;
    Observation_State& obs = observation_state();
    obs.profile.resize(3);
    obs.np_profile = 3;
    obs.sum_yobs = 30.0f;
    for (Profile_Point& p : obs.profile) {
        p.yobs = 10.0f;
        p.sigma2 = 1.0f;
        p.nc = 1;
        p.NRef1 = 1;
        p.jLPC_x_Omega = {1.0f};
    }
    Reset_Refcode_Arrays(5);
    refcode_module().params.RefParam_Count = 3;
    EXPECT_FALSE(Check_Cost_Divisors(message));
    EXPECT_EQ(message, " Fatal Error: 3 profile points for 3 parameters => the weighted profile cost needs more points than "
                       "parameters");
    refcode_module().params.RefParam_Count = 2;
    obs.profile[1].sigma2 = 0.0f;
    EXPECT_FALSE(Check_Cost_Divisors(message));
    EXPECT_EQ(message, " Fatal Error: profile point 2 has variance 0 => the weighted profile cost would divide by zero");
    cost_setup().weight_scheme = 1;
    obs.mean_sigma2 = 0.5f;
    EXPECT_TRUE(Check_Cost_Divisors(message)) << message;
    // Costs not selected are not checked.
    read_rutile();
    Readn_Set_CostFunctPars(lines_of({"opti anti_bump"}));
    EXPECT_TRUE(Check_Cost_Divisors(message)) << message;
}

}  // namespace
}  // namespace kestrel::coolsearch
