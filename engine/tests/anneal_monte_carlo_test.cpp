// SPDX-License-Identifier: GPL-3.0-or-later
// The Monte Carlo search: RF2 of a configuration with its walk that adds
// unobserved reflections to the next observed one (hand values), the ranking
// with scripted costs (ties behind, unfilled slots, Nconfg 1 and 0), the
// listing against layouts written by hand, Num_Ref and its clipping across
// phases, the refusals of undefined divisions, and a seeded search on the
// three atoms in P1 whose listed costs are recomputed from the cctbx F^2 of
// the fixture (tools/engine/anneal_p1_reference.py), and a whole control-file
// job (Cry 2) on the simulated CaTiO3 single-crystal data that finds the
// simulator's truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anneal_fixture.hpp"
#include "refine_fixture.hpp"
#include "rigid_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/anneal/monte_carlo.hpp"
#include "kestrel/engine/cycle/job_routines.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/job/profile_tables.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace anneal_test;
using Lines = std::vector<std::string>;

// One atom of constant scattering f = 2 at x (parameter 1, limits 0..1):
// FF = f^2 = 4 wherever it stands. Scale 1 (slot 1) is 1.5, scale 2
// (slot 2) is 1.
std::unique_ptr<Engine_Job> one_atom_job(int reflections) {
    auto job = anneal_job(reflections, 4, 100);
    auto& st = job->state;
    st.r.run.Cry = 2;
    st.r.phase[0].Nat = 1;
    st.r.phase_pattern[0][0].Irf = 4;
    st.r.reflections.Phase_Reflection_Count[0][0] = reflections;
    constant_species(*job, 1, 2.0f);
    Set_Species_Index(st.r.atoms[0], 1, 0, 1);
    set_atom_slot(*job, 1, 1, 0.1f, 1);
    set_atom_slot(*job, 1, 5, 1.0f);
    select(*job, 1, 1, 0.0f, 1.0f);
    // An orthorhombic cell 5 x 6 x 7: A = 1/25, B = 1/36, C = 1/49.
    set_phase_slot(*job, 6, 1.0f / 25.0f);
    set_phase_slot(*job, 7, 1.0f / 36.0f);
    set_phase_slot(*job, 8, 1.0f / 49.0f);
    set_phase_slot(*job, 1, 1.5f);
    set_phase_slot(*job, 2, 1.0f);
    st.r.anneal.Nsolu = 3;
    return job;
}

// The form-factor table of the single atom: f = 2 at every reflection.
void constant_table(Engine_Job& job, int reflections) {
    job.state.r.anneal_search.Form_Table.assign(static_cast<std::size_t>(reflections), {2.0f, 0.0f});
}

// RMub 3. Walking down from row 5: row 5 observed (10 >= 3), a = 1.5 x 4 =
// 6, |10 - 6| = 4; row 4 unobserved (2 < 3) keeps a = 6; row 3 observed
// (20 >= 6), a = 6 + 6, |20 - 12| = 8; row 2 has ICOD 0: no part, although
// observed; row 1 (scale 2, a = 4) unobserved (1 < 3), left open and
// dropped. S_obs = 10 + 20 + 50 (row 2 counts there) = 80. RF2 = 100 x 12 /
// 80 = 15. T = 6 + 6 + 6 + 4 = 22; with Nscalef k = 80 / 22 (both groups
// then calculate more than observed): (6k - 10) + (12k - 20) = 18k - 30.
std::unique_ptr<Engine_Job> walk_job() {
    auto job = one_atom_job(5);
    job->state.r.phase_pattern[0][0].Rmub = 3.0f;
    reflection(*job, 5, 1, 0, 0, 0.1f, 10.0f, 1.0f, 1);
    reflection(*job, 4, 2, 0, 0, 0.2f, 2.0f, 1.0f, 1);
    reflection(*job, 3, 0, 1, 0, 0.1f, 20.0f, 2.0f, 1);
    reflection(*job, 2, 0, 2, 0, 0.2f, 50.0f, 1.0f, 0);
    reflection(*job, 1, 0, 0, 1, 0.1f, 1.0f, 1.0f, 2);
    constant_table(*job, 5);
    return job;
}

TEST(Monte_Carlo_RF2, WalkGroupsUnobservedIntoTheNextObserved) {
    test::Message_Capture capture;
    const double k = 80.0 / 22.0;
    struct Case {
        const char* what;
        int nscalef;
        float scale1, scale2, s_obs;
        bool ok;
        double rf2, ratio;
    };
    const Case cases[] = {
        {"scale kept", 0, 1.5f, 1.0f, 80.0f, true, 15.0, 1.0},
        {"scale ratio", 1, 1.5f, 1.0f, 80.0f, true, 100.0 * (18.0 * k - 30.0) / 80.0, k},
        // Only the open group at the end calculates: T = 4, k = 20, and the
        // groups of rows 5 and 3 meet a = 0.
        {"open group alone", 1, 0.0f, 1.0f, 80.0f, true, 100.0 * 30.0 / 80.0, 20.0},
        // No observed sum: RF2 is a division by zero.
        {"no observed sum", 0, 1.5f, 1.0f, 0.0f, false, 0.0, 1.0},
        // T = 0 with the ratio asked: k is a division by zero.
        {"nothing calculated", 1, 0.0f, 0.0f, 80.0f, false, 0.0, 1.0},
        // T = 0 without the ratio is a plain RF2: every group meets a = 0.
        {"nothing calculated, no ratio", 0, 0.0f, 0.0f, 80.0f, true, 100.0 * 30.0 / 80.0, 1.0},
    };
    for (const Case& c : cases) {
        auto job = walk_job();
        job->state.r.anneal.Nscalef = c.nscalef;
        set_phase_slot(*job, 1, c.scale1);
        set_phase_slot(*job, 2, c.scale2);
        Anneal_Context ctx;
        const Monte_Carlo_Score s = Monte_Carlo_RF2(*job, ctx, 1, 1, 0, 5, 1, c.s_obs);
        EXPECT_EQ(s.ok, c.ok) << c.what;
        EXPECT_FALSE(std::isnan(s.rf2)) << c.what;
        if (!c.ok) continue;
        EXPECT_NEAR(s.rf2, c.rf2, 1e-4) << c.what;
        EXPECT_NEAR(s.ratio, c.ratio, 1e-6) << c.what;
        for (int r = 1; r <= 5; ++r) {
            EXPECT_FLOAT_EQ(job->arrays.FF.data[r - 1], 4.0f) << c.what << " row " << r;
            EXPECT_FLOAT_EQ(job->arrays.CORR.data[r - 1], 1.0f) << c.what << " row " << r;
        }
    }
}

// Ranks configurations of scripted costs; the atom stands at 0.1 c for
// configuration c, so the stored value tells which entered.
struct Ranked {
    std::vector<int> positions;
    std::vector<float> costs, values;
    Lines screen;
};
Ranked rank(const std::vector<float>& script, int nsolu, int cry = 2) {
    test::Message_Capture capture;
    auto job = one_atom_job(1);
    job->state.r.run.Cry = cry;
    job->state.r.anneal.Nsolu = nsolu;
    auto& costs = job->state.r.anneal_search.Solution_Costs;
    for (int s = 0; s < nsolu; ++s) costs[s] = 9.9999e24f;
    Ranked out;
    int insertions = 0;
    for (std::size_t c = 1; c <= script.size(); ++c) {
        atom_value(*job, 1, 1) = 0.1f * static_cast<float>(c);
        out.positions.push_back(
            Monte_Carlo_Rank(*job, 1, static_cast<int>(c), 1, 0, 1, script[c - 1], nsolu, insertions));
    }
    for (int s = 1; s <= nsolu; ++s) {
        out.costs.push_back(costs[s - 1]);
        out.values.push_back(Solution_Value(*job, 1, s));
    }
    out.screen = capture.lines;
    return out;
}

TEST(Monte_Carlo_Ranking, FirstStrictlyGreaterCostTakesTheConfiguration) {
    const float open = 9.9999e24f;
    struct Case {
        const char* what;
        int nsolu;
        std::vector<float> script;
        std::vector<int> positions;
        std::vector<float> costs, values;
    };
    const Case cases[] = {
        // 3 behind the equal 3 of configuration 2; 7 enters nowhere; 1 pushes
        // configuration 1 (cost 5) out of the list.
        {"ties behind", 3, {5, 3, 3, 7, 1}, {1, 1, 2, 0, 1}, {1, 3, 3}, {0.5f, 0.2f, 0.3f}},
        // Two configurations fill two of three entries; the third stays open.
        {"unfilled", 3, {4, 2}, {1, 1}, {2, 4, open}, {0.2f, 0.1f, 0.0f}},
        {"worse last", 2, {2, 4, 3}, {1, 2, 2}, {2, 3}, {0.1f, 0.3f}},
        // No list: nothing enters.
        {"no solutions", 0, {1}, {0}, {}, {}},
    };
    for (const Case& c : cases) {
        const Ranked r = rank(c.script, c.nsolu);
        EXPECT_EQ(r.positions, c.positions) << c.what;
        EXPECT_EQ(r.costs, c.costs) << c.what;
        ASSERT_EQ(r.values.size(), c.values.size()) << c.what;
        for (std::size_t s = 0; s < c.values.size(); ++s) EXPECT_FLOAT_EQ(r.values[s], c.values[s]) << c.what;
    }
}

TEST(Monte_Carlo_Ranking, InsertionMessages) {
    const std::string title = " =>  **** MONTECARLO SEARCH FOR STARTING CONFIGURATION ****";
    // Configuration 1 (no configuration line), then configuration 2 behind it.
    Ranked r = rank({5, 6}, 3);
    test::expect_lines(r.screen, {"  ", title, "  ", "  ", " => RF2-Factor for the best 1th solution:    5.000",
                                  " =>         1", " =>    0.1000", "  ",
                                  " => RF2-Factor for the best 2th solution:    6.000",
                                  " => -> Parameters of configuration no.:       2", " =>         1", " =>    0.2000"});
    // Cry -2 titles the same search a grid search.
    r = rank({5}, 3, -2);
    EXPECT_EQ(r.screen[1], " =>  **** GRID SEARCH FOR STARTING CONFIGURATION ****");
    // The title again before the 5th insertion, not before the 2nd to 4th.
    r = rank({9, 8, 7, 6, 5, 4}, 3);
    EXPECT_EQ(std::count(r.screen.begin(), r.screen.end(), title), 2);
    EXPECT_EQ(r.screen[0], "  ");
    const auto fifth = std::find(r.screen.begin() + 2, r.screen.end(), title);
    ASSERT_NE(fifth, r.screen.end());
    EXPECT_EQ(*(fifth + 3), " => RF2-Factor for the best 1th solution:    5.000");
}

// The listing and summary of a whole search, with the units opened in the
// scratch directory.
struct Search_Run {
    Lines screen, listing, summary;
};
Lines file_lines(const test::Scratch_Dir& dir, const std::string& name) {
    std::istringstream in(dir.read(name));
    Lines out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}
template <class Setup>
Search_Run run_search(Engine_Job& job, Anneal_Context& ctx, Setup&& setup) {
    test::Message_Capture capture;
    test::Scratch_Dir dir;
    engine_session().files.Control_Code = (dir.path() / "mc").string();
    setup();
    EXPECT_EQ(core::unit_open(Listing_Unit, "mc.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
    EXPECT_EQ(core::unit_open(Summary_Unit, "mc.sum", core::Open_Status::Replace, core::Open_Action::Write), 0);
    Monte_Carlo_Search(job, ctx, 1);
    core::unit_close(Listing_Unit);
    core::unit_close(Summary_Unit);
    Search_Run r;
    r.screen = capture.lines;
    r.listing = file_lines(dir, "mc.out");
    r.summary = file_lines(dir, "mc.sum");
    return r;
}

// Three observed reflections against FF 4 at scale 1: |5 - 4| + |3 - 4| +
// |4 - 4| = 2 of 12, RF2 = 16.667 for every configuration.
std::unique_ptr<Engine_Job> three_reflection_job(int nconfg) {
    auto job = one_atom_job(3);
    set_phase_slot(*job, 1, 1.0f);
    reflection(*job, 3, 1, 0, 0, 0.1f, 5.0f);
    reflection(*job, 2, 0, 1, 0, 0.1f, 3.0f);
    reflection(*job, 1, 0, 0, 1, 0.1f, 4.0f);
    job->state.r.anneal.NCyclM = nconfg;
    return job;
}

TEST(Monte_Carlo_Search, ListsTheRankedSolutionsWithUnfilledOnes) {
    auto job = three_reflection_job(2);
    Script script{{0.25f, 0.75f}};
    Anneal_Context ctx;
    ctx.uniform = script.fn();
    const Search_Run r = run_search(*job, ctx, [] {});
    EXPECT_EQ(script.next, 2u);
    // Equal costs: configuration 2 behind configuration 1, the third open.
    const Lines sol = {"", " Sol#: 1 RF2=  16.667 :: ", "          1", "     0.2500",
                       "", " Sol#: 2 RF2=  16.667 :: ", "          1", "     0.7500",
                       "", " Sol#: 3 RF2=******** :: ", "          1", "     0.0000"};
    Lines want = {"", "     => BEST STARTING CONFIGURATIONS FOR PHASE:  1", "",
                  " -> Configuration parameters (     3 reflections):", ""};
    want.insert(want.end(), sol.begin(), sol.end());
    test::expect_lines(r.listing, want);
    test::expect_lines(r.summary, want);
    // The screen: the list, then the best solution over all reflections.
    const auto at = std::find(r.screen.begin(), r.screen.end(), " =>     => BEST STARTING CONFIGURATIONS FOR PHASE:       1");
    ASSERT_NE(at, r.screen.end());
    const Lines tail(at, r.screen.end());
    test::expect_lines(tail, {" =>     => BEST STARTING CONFIGURATIONS FOR PHASE:       1",
                              " =>  -> Configuration parameters (     3 reflections):",
                              "  ", " =>  Sol#: 1 RF2=  16.667 ::", " =>           1", " =>      0.2500",
                              "  ", " =>  Sol#: 2 RF2=  16.667 ::", " =>           1", " =>      0.7500",
                              "  ", " =>  Sol#: 3 RF2=******** ::", " =>           1", " =>      0.0000",
                              "  ", " => RF2-Factor for the best solution (all reflections):   16.667", "  "});
    // The model holds solution 1; the cycle counted the two configurations
    // and the final evaluation.
    EXPECT_FLOAT_EQ(atom_value(*job, 1, 1), 0.25f);
    EXPECT_EQ(job->state.r.cycle.Current_Cycle, 3);
    EXPECT_FALSE(job->state.r.anneal_search.Error);
}

TEST(Monte_Carlo_Search, OneOrNoConfigurationStoresNothing) {
    const std::string best = " => RF2-Factor for the best solution (all reflections): ********";
    struct Case {
        int nconfg;
        std::size_t draws;
        int best_lines, cycle;
    };
    // Nconfg 1: the configuration is evaluated, never stored, and the best
    // line (of the start costs) follows it and the final evaluation.
    // Nconfg 0: nothing drawn, the cycle starts at 0.
    for (const Case c : {Case{1, 1, 2, 2}, Case{0, 0, 1, 1}, Case{-3, 0, 1, 1}}) {
        auto job = three_reflection_job(c.nconfg);
        Script script{{0.4f}};
        Anneal_Context ctx;
        ctx.uniform = script.fn();
        // Solution 1 as a previous search left it: the phase receives it.
        const Search_Run r = run_search(*job, ctx, [&] { Solution_Value(*job, 1, 1) = 0.625f; });
        EXPECT_EQ(script.next, c.draws) << c.nconfg;
        EXPECT_EQ(std::count(r.screen.begin(), r.screen.end(), best), c.best_lines) << c.nconfg;
        EXPECT_EQ(std::count(r.listing.begin(), r.listing.end(), " Sol#: 1 RF2=******** :: "), 1) << c.nconfg;
        EXPECT_FLOAT_EQ(atom_value(*job, 1, 1), 0.625f) << c.nconfg;
        EXPECT_EQ(job->state.r.cycle.Current_Cycle, c.cycle) << c.nconfg;
        for (int s = 0; s < 3; ++s) EXPECT_EQ(job->state.r.anneal_search.Solution_Costs[s], 9.9999e24f);
    }
}

// Nscalef: the configurations are scored with k = S_obs / T = 12 / 12 = 1;
// the final evaluation takes the intensity file's observed sum 24, so k = 2
// multiplies scales 1 to 5 and 12 and leaves the further ones (slot 20).
TEST(Monte_Carlo_Search, FinalScaleRatioRescalesTheFirstSixScaleFactors) {
    auto job = three_reflection_job(2);
    job->state.r.anneal.Nscalef = 1;
    set_phase_slot(*job, 3, 0.5f);
    set_phase_slot(*job, 4, 0.0f);
    set_phase_slot(*job, 5, 0.25f);
    set_phase_slot(*job, 12, 3.0f);
    set_phase_slot(*job, 20, 5.0f);
    auto& sums = job->state.r.intensities.Data[0][0].Sums;
    sums.SumF2 = 24.0f;
    sums.Nobserv = 3;
    Anneal_Context ctx;
    const Search_Run r = run_search(*job, ctx, [] {});
    EXPECT_NE(std::find(r.listing.begin(), r.listing.end(), " Sol#: 1 RF2=  16.667 :: "), r.listing.end());
    const float want[][2] = {{1, 2.0f}, {2, 2.0f}, {3, 1.0f}, {4, 0.0f}, {5, 0.5f}, {12, 6.0f}, {20, 5.0f}};
    for (const auto& [slot, value] : want) EXPECT_FLOAT_EQ(phase_value(*job, int(slot)), value) << slot;
}

// Phase 1 (Irf 0, one atom, rows 6..8) is not searched; phase 2 (Irf 4, one
// atom, rows 1..5) is. Num_Ref 0 is clipped to the 3 reflections of phase 1,
// so phase 2 is scored on its rows 5, 4 and 3 only: FF 4 against 5, 3, 4
// gives RF2 = 100 x 2 / 12; over all five rows (with 8 and 1 below them) its
// final evaluation gives 100 x (2 + 4 + 3) / 21.
TEST(Monte_Carlo_Search, NumRefIsClippedByEveryPhaseAndOtherPhasesAreLeftAlone) {
    auto job = anneal_job(8, 4, 100);
    auto& st = job->state;
    st.r.run.Cry = 2;
    st.r.run.Nph = 2;
    for (int p = 0; p < 2; ++p) {
        st.r.phase[p].Nat = 1;
        st.r.phase[p].Nsym = 1;
        st.r.phase[p].Cen = 1;
        st.r.symmetry[p].Operator_Code[0] = 1;
    }
    st.r.phase_pattern[0][0].Irf = 0;
    st.r.phase_pattern[0][1].Irf = 4;
    st.r.reflections.Phase_Reflection_Count[0][0] = 3;
    st.r.reflections.Phase_Reflection_Count[0][1] = 5;
    constant_species(*job, 1, 2.0f);
    for (int i = 1; i <= 2; ++i) {
        Set_Species_Index(st.r.atoms[i - 1], 1, 0, 1);
        set_atom_slot(*job, i, 1, 0.1f, i);  // atom 1: parameter 1, atom 2: parameter 2
        set_atom_slot(*job, i, 5, 1.0f);
    }
    select(*job, 1, 1, 0.0f, 1.0f);
    select(*job, 2, 2, 0.0f, 1.0f);
    auto& b = st.r.phase_params[0].ref();
    b.Par_Value[1][0] = 1.0f;
    b.Par_Value[1][5] = 1.0f / 25.0f;
    for (int r = 6; r <= 8; ++r) reflection(*job, r, 1, 0, 0, 0.1f, 7.0f);
    const float fobs[5] = {1.0f, 8.0f, 4.0f, 3.0f, 5.0f};  // rows 1..5
    for (int r = 1; r <= 5; ++r) reflection(*job, r, r, 0, 0, 0.1f * r, fobs[r - 1]);
    st.r.anneal.NCyclM = 2;
    st.r.anneal.Nsolu = 2;
    st.r.anneal.Num_Ref = 0;
    Script script{{0.2f, 0.6f}};
    Anneal_Context ctx;
    ctx.uniform = script.fn();
    const auto atoms = st.r.atoms;
    const Search_Run r = run_search(*job, ctx, [] {});
    EXPECT_EQ(st.r.anneal.Num_Ref, 3);
    EXPECT_NE(std::find(r.listing.begin(), r.listing.end(), " -> Configuration parameters (     3 reflections):"),
              r.listing.end());
    EXPECT_NEAR(st.r.anneal_search.Solution_Costs[0], 100.0f * 2.0f / 12.0f, 1e-4);
    EXPECT_NEAR(st.r.anneal_search.Solution_Costs[1], 100.0f * 2.0f / 12.0f, 1e-4);
    // Only parameter 2 was drawn (for phase 2); phase 1 is as it was.
    EXPECT_EQ(st.r.atoms[0], atoms[0]);
    EXPECT_FLOAT_EQ(atom_value(*job, 2, 1), 0.2f);
    EXPECT_FLOAT_EQ(Solution_Value(*job, 2, 2), 0.6f);
    // The final evaluation ran over all rows of phase 2.
    for (int row = 1; row <= 5; ++row) EXPECT_FLOAT_EQ(job->arrays.FF.data[row - 1], 4.0f) << row;
    for (int row = 6; row <= 8; ++row) EXPECT_FLOAT_EQ(job->arrays.FF.data[row - 1], 0.0f) << row;
    EXPECT_FALSE(st.r.anneal_search.Error);
}

TEST(Monte_Carlo_Search, UndefinedDivisionsAreRefusedNamingThePhase) {
    struct Case {
        const char* what;
        float fobs, scale;
        int nscalef;
        const char* text;
    };
    const Case cases[] = {
        // Nothing observed: RF2 would divide by S_obs = 0.
        {"no observed sum", 0.0f, 1.0f, 0, " => Phase 1 is not searched: its scored reflections have no observed "
                                           "intensity (the observed sum is zero, RF2 cannot be formed)"},
        // A scale of 0: the ratio S_obs / T would divide by T = 0.
        {"nothing calculated", 5.0f, 0.0f, 1, " => Phase 1: the calculated intensities of a configuration (it is not "
                                              "ranked) sum to zero, so no scale ratio can be formed"},
    };
    for (const Case& c : cases) {
        auto job = three_reflection_job(3);
        for (auto& f : job->arrays.FOBS.data) f = c.fobs;
        set_phase_slot(*job, 1, c.scale);
        job->state.r.anneal.Nscalef = c.nscalef;
        Anneal_Context ctx;
        Script script{{0.1f, 0.2f, 0.3f}};
        ctx.uniform = script.fn();
        const Search_Run r = run_search(*job, ctx, [] {});
        EXPECT_EQ(std::count(r.screen.begin(), r.screen.end(), c.text), 1) << c.what;
        EXPECT_NE(std::find(r.listing.begin(), r.listing.end(), c.text), r.listing.end()) << c.what;
        EXPECT_TRUE(job->state.r.anneal_search.Error) << c.what;
        EXPECT_EQ(job->state.r.anneal_search.Error_Message, c.text) << c.what;
        for (int s = 0; s < 3; ++s) {
            const float cost = job->state.r.anneal_search.Solution_Costs[s];
            EXPECT_FALSE(std::isnan(cost)) << c.what;
            EXPECT_EQ(cost, 9.9999e24f) << c.what;
        }
        for (const std::string& l : r.screen) EXPECT_EQ(l.find("NaN"), std::string::npos) << c.what << ": " << l;
        // The scale factors are not multiplied by an undefined ratio.
        EXPECT_FLOAT_EQ(phase_value(*job, 1), c.scale) << c.what;
    }
}

// Nsolu 12 asks for more solutions than the job keeps: the list holds 10.
TEST(Monte_Carlo_Search, NsoluIsHeldAtTheSolutionsKept) {
    auto job = three_reflection_job(14);
    job->state.r.anneal.Nsolu = 12;
    Anneal_Context ctx;
    const Search_Run r = run_search(*job, ctx, [] {});
    EXPECT_EQ(std::count(r.screen.begin(), r.screen.end(),
                         " => Nsolu =  12 is above the 10 solutions a search keeps: the best 10 are kept"),
              1);
    EXPECT_NE(std::find(r.listing.begin(), r.listing.end(), " Sol#:10 RF2=  16.667 :: "), r.listing.end());
    for (const std::string& l : r.listing) EXPECT_EQ(l.find("Sol#:11"), std::string::npos) << l;
    EXPECT_EQ(job->state.r.anneal.Nsolu, 10);
}

// ---- The three atoms in P1 ---------------------------------------------------------

struct P1_Reference {
    std::array<float, 6> cell{};
    std::vector<std::array<float, 4>> atoms;  // f, x, y, z
    struct Refl {
        int h, k, l;
        float stl, f2;
    };
    std::vector<Refl> refl;
};

P1_Reference p1_reference() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/anneal/p1_three_atoms.txt");
    EXPECT_TRUE(in) << "missing p1_three_atoms.txt";
    P1_Reference r;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string key, label;
        s >> key;
        if (key == "cell") {
            for (float& v : r.cell) s >> v;
        } else if (key == "atom") {
            std::array<float, 4> a{};
            s >> label >> a[0] >> a[1] >> a[2] >> a[3];
            r.atoms.push_back(a);
        } else if (key == "refl") {
            P1_Reference::Refl f{};
            s >> f.h >> f.k >> f.l >> f.stl >> f.f2;
            r.refl.push_back(f);
        }
    }
    return r;
}

// RF2 of atoms 2 and 3 at x (x2 y2 z2 x3 y3 z3), atom 1 at the origin, from
// a direct sum of their constant scattering factors against the cctbx F^2.
double p1_rf2(const P1_Reference& ref, const std::array<double, 6>& x) {
    double num = 0, den = 0;
    for (const auto& r : ref.refl) {
        std::complex<double> F = ref.atoms[0][0];
        for (int i = 0; i < 2; ++i) {
            const double phi = 2 * M_PI * (r.h * x[3 * i] + r.k * x[3 * i + 1] + r.l * x[3 * i + 2]);
            F += double(ref.atoms[i + 1][0]) * std::polar(1.0, phi);
        }
        num += std::abs(r.f2 - std::norm(F));
        den += r.f2;
    }
    return 100.0 * num / den;
}

// Atom 1 fixed at the origin; the coordinates of atoms 2 and 3 are
// parameters 1..6 (limits 0..1), starting at 0.5.
std::unique_ptr<Engine_Job> p1_job(const P1_Reference& ref) {
    const int nref = static_cast<int>(ref.refl.size());
    auto job = anneal_job(nref, 10, 3 * nref);
    auto& st = job->state;
    st.r.run.Cry = 2;
    st.r.phase[0].Nat = 3;
    st.r.phase_pattern[0][0].Irf = 4;
    st.r.reflections.Phase_Reflection_Count[0][0] = nref;
    std::array<float, 6> m{};
    EXPECT_TRUE(Reciprocal_Metric_Coefficients(ref.cell, m));
    for (int j = 0; j < 6; ++j) set_phase_slot(*job, 6 + j, m[j]);
    set_phase_slot(*job, 1, 1.0f);
    for (int i = 0; i < nref; ++i) {
        const auto& f = ref.refl[i];
        reflection(*job, nref - i, f.h, f.k, f.l, f.stl, f.f2, 1.0f, 1);
    }
    for (int i = 0; i < 3; ++i) {
        constant_species(*job, i + 1, ref.atoms[i][0]);
        Set_Species_Index(st.r.atoms[i], 1, 0, i + 1);
        set_atom_slot(*job, i + 1, 5, 1.0f);
        for (int c = 0; c < 3; ++c)
            set_atom_slot(*job, i + 1, c + 1, i == 0 ? 0.0f : 0.5f, i == 0 ? 0 : 3 * (i - 1) + c + 1);
    }
    for (int v = 1; v <= 6; ++v) select(*job, v, v, 0.0f, 1.0f);
    st.kept.anneal.Seed_Random = 20261228;
    st.r.anneal.NCyclM = 400;
    st.r.anneal.Nsolu = 5;
    return job;
}

TEST(Monte_Carlo_Search, SeededSearchOfThreeAtomsInP1) {
    const P1_Reference ref = p1_reference();
    ASSERT_EQ(ref.atoms.size(), 3u);
    const int nref = static_cast<int>(ref.refl.size());
    auto job = p1_job(ref);
    auto& st = job->state;
    Anneal_Context ctx;
    const Search_Run r = run_search(*job, ctx, [] {});
    EXPECT_FALSE(st.r.anneal_search.Error) << st.r.anneal_search.Error_Message;
    EXPECT_EQ(st.r.anneal.Num_Ref, nref);
    // The listed costs: ascending, each the RF2 of its listed values.
    std::vector<float> listed;
    for (const std::string& l : r.listing)
        if (l.rfind(" Sol#:", 0) == 0) listed.push_back(std::stof(l.substr(13, 8)));
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    for (int s = 1; s <= 5; ++s) {
        std::array<double, 6> x{};
        for (int v = 1; v <= 6; ++v) x[v - 1] = Solution_Value(*job, v, s);
        const double rf2 = p1_rf2(ref, x);
        EXPECT_NEAR(listed[s - 1], rf2, 5e-4 + 1e-5 * rf2) << "solution " << s;
        EXPECT_NEAR(st.r.anneal_search.Solution_Costs[s - 1], rf2, 1e-4 * rf2) << "solution " << s;
    }
    // The best of 400 draws is better than the start, far from the truth.
    EXPECT_LT(listed[0], p1_rf2(ref, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}));
    // The model holds solution 1.
    for (int v = 1; v <= 6; ++v)
        EXPECT_FLOAT_EQ(st.r.atoms[1 + (v - 1) / 3].Atom_Value[(v - 1) % 3], Solution_Value(*job, v, 1)) << v;
    // One seed, the same search.
    auto again = p1_job(ref);
    Anneal_Context ctx2;
    const Search_Run r2 = run_search(*again, ctx2, [] {});
    EXPECT_EQ(r2.listing, r.listing);
    // The job's default search is this one.
    EXPECT_TRUE(static_cast<bool>(Job_Routines{}.Monte_Carlo_Search));
}

// A rigid-body phase is scored as the refinement scores it: the P-1
// structure of the rigid-body fixture, whose TLS group gives its atoms their
// displacements, observed as its cctbx F^2 (which carry those
// displacements). Each configuration (the occupancy of S between 1 and 1,
// so the model never moves) recalculates every F^2 of the fixture and scores
// RF2 0; without the TLS factor the group atoms would scatter as if at rest.
TEST(Monte_Carlo_Search, RigidBodyPhaseIsScoredWithItsTlsDisplacements) {
    const auto& s = rigid_fixture::structure("P-1_tls");
    const int nref = static_cast<int>(s.refl.size());
    auto job = anneal_job(nref, 4, 400);
    rigid_fixture::fill(*job, s);
    auto& st = job->state;
    st.r.run.Cry = 2;
    st.r.phase_pattern[0][0].Irf = 4;
    st.r.reflections.Phase_Reflection_Count[0][0] = nref;
    std::array<float, 6> m{};
    const auto& c = s.cell;
    ASSERT_TRUE(Reciprocal_Metric_Coefficients({float(c[0]), float(c[1]), float(c[2]), float(c[3]), float(c[4]),
                                                float(c[5])},
                                               m));
    for (int j = 0; j < 6; ++j) set_phase_slot(*job, 6 + j, m[j]);
    set_phase_slot(*job, 1, 1.0f);
    double fmax = 0.0;
    for (int k = 0; k < nref; ++k) {
        const auto& f = s.refl[k];
        reflection(*job, k + 1, f.h[0], f.h[1], f.h[2], float(std::sqrt(f.s2)), float(f.f2), 1.0f, 1);
        fmax = std::max(fmax, f.f2);
    }
    set_atom_slot(*job, 5, 5, 1.0f, 1);
    select(*job, 1, 1, 1.0f, 1.0f);
    st.r.anneal.NCyclM = 2;
    st.r.anneal.Nsolu = 1;
    test::Message_Capture capture;
    test::Scratch_Dir dir;
    engine_session().files.Control_Code = (dir.path() / "mc").string();
    Monte_Carlo_Search(*job, 1);
    EXPECT_FALSE(st.r.anneal_search.Error) << st.r.anneal_search.Error_Message;
    for (int k = 0; k < nref; ++k)
        EXPECT_NEAR(Reflection_At(job->arrays.FF, k, 0), s.refl[k].f2, 2e-5 * fmax + 1e-4 * s.refl[k].f2)
            << s.refl[k].h[0] << " " << s.refl[k].h[1] << " " << s.refl[k].h[2];
    EXPECT_LT(st.r.anneal_search.Solution_Costs[0], 0.01f);
    // The TLS group was built by the refinement's set-up.
    ASSERT_FALSE(st.r.rigid.Groups.empty());
    EXPECT_EQ(st.r.rigid.Groups[0].TLS_Flag, 1);
}

// An independent-atom phase is scored as the refinement scores it: its one
// atom a spherical shell (type SPHS, radius 1.4 A in column 19, 60 copies
// of a constant f = 6 in column 20) at the origin of P1, whose amplitude is
// the textbook c0 f sin(QR)/(QR) with Q = 4 pi sin(theta)/lambda, so that
// FF = (360 sin(QR)/(QR))^2 at every reflection of a cubic cell of edge 5.
// The annealing's table kernel would give the shell nothing.
TEST(Monte_Carlo_Search, ObjectAtomOfAnIndependentAtomPhaseScatters) {
    struct Refl {
        int h, k, l;
    };
    const Refl refl[] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {2, 0, 0}, {2, 1, 0}};
    const int nref = 5;
    auto job = one_atom_job(nref);
    auto& st = job->state;
    for (int j = 0; j < 3; ++j) set_phase_slot(*job, 6 + j, 1.0f / 25.0f);
    set_phase_slot(*job, 1, 1.0f);
    Atom_Entry& a = st.r.atoms[0];
    a.Typ = "SPHS";
    Set_Species_Index(a, 1, 0, -1);
    constant_species(*job, 1, 6.0f);
    set_atom_slot(*job, 1, 1, 0.0f, 1);
    set_atom_slot(*job, 1, 19, 1.4f);
    set_atom_slot(*job, 1, 20, 60.0f);
    select(*job, 1, 1, 0.0f, 0.0f);
    std::vector<double> want;
    for (int r = 0; r < nref; ++r) {
        const auto& f = refl[r];
        const double stl = std::sqrt(double(f.h * f.h + f.k * f.k + f.l * f.l)) / (2.0 * 5.0);
        const double qr = 4.0 * M_PI * stl * 1.4;
        want.push_back(std::pow(360.0 * std::sin(qr) / qr, 2));
        reflection(*job, r + 1, f.h, f.k, f.l, float(stl), float(want.back()));
    }
    st.r.anneal.NCyclM = 2;
    st.r.anneal.Nsolu = 1;
    test::Message_Capture capture;
    test::Scratch_Dir dir;
    engine_session().files.Control_Code = (dir.path() / "mc").string();
    Monte_Carlo_Search(*job, 1);
    EXPECT_FALSE(st.r.anneal_search.Error) << st.r.anneal_search.Error_Message;
    for (int r = 0; r < nref; ++r)
        EXPECT_NEAR(Reflection_At(job->arrays.FF, r, 0), want[r], 2e-5 * want[0]) << refl[r].h << refl[r].k << refl[r].l;
    EXPECT_LT(st.r.anneal_search.Solution_Costs[0], 0.01f);
}

// ---- A whole job --------------------------------------------------------------------------

// The control file of the simulated CaTiO3 single-crystal job at its truth
// (tools/engine/refine_sim/refine_sim.py sx) turned into a Monte Carlo run
// (Cry 2) over the x of O2 (parameter 10) in a window of 0.01 about its
// truth 0.2897, against the noise-free intensities: the best of 300 draws
// lies within 5e-4 of the truth with RF2 below 1 %, and the listing holds
// the ranked list.
TEST(Monte_Carlo_Job, ControlFileWithCryTwoSearchesThePhase) {
    test::Scratch_Dir dir;
    test::Stop_Capture cap;
    std::string pcr = test::refine_fixture("catio3_sx_truth.pcr");
    const std::string job_line = "   0   0   1   0   0   0   0";
    const std::size_t at = pcr.find(job_line, pcr.find("!Job"));
    ASSERT_NE(at, std::string::npos);
    pcr.replace(at, job_line.size(), "   0   1   2   0   0   0   0");
    pcr += "! Limits for selected parameters :\n"
           "  10      0.2847      0.2947      0.0000   0  X_O2\n"
           "! Nconfg   Nsolu  Num_Ref  Nscalef\n"
           "     300       3        0        0\n";
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write("data.int", test::refine_fixture("catio3_sx_clean.int"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    auto job = std::make_unique<Engine_Job>();
    Run_Pcr_Job(*job, 0);
    const auto& st = job->state;
    EXPECT_FALSE(st.r.anneal_search.Error) << st.r.anneal_search.Error_Message;
    EXPECT_EQ(st.r.run.Cry, 2);
    const float x = st.r.atoms[3].Atom_Value[0];
    EXPECT_NEAR(x, 0.2897f, 5e-4f);
    EXPECT_FLOAT_EQ(x, Solution_Value(*job, 10, 1));
    const auto& costs = st.r.anneal_search.Solution_Costs;
    EXPECT_LT(costs[0], 1.0f);
    EXPECT_LE(costs[0], costs[1]);
    EXPECT_LE(costs[1], costs[2]);
    const Lines out = file_lines(dir, "job.out");
    EXPECT_NE(std::find(out.begin(), out.end(), "     => BEST STARTING CONFIGURATIONS FOR PHASE:  1"), out.end());
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.rfind(" Sol#:", 0) == 0; }), 3);
}

}  // namespace
}  // namespace kestrel::engine
