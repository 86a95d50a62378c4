// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration of a searched phase and the moves of its parameters:
// the tables of the places that carry each parameter (derived by hand from
// the codes below), moves with their constrained partners, the bounded
// halving of a domain-population step, exact undoing, the leading-slot rule
// of store, apply and random draw, and the ranking of stored solutions.
#include <gtest/gtest.h>

#include <cmath>

#include "anneal_fixture.hpp"

namespace kestrel::engine {
namespace {

using namespace anneal_test;

// The model of these tests (phase 1, atoms 1 and 2):
//   parameter 1: x of atom 1 (multiplier 1) and x of atom 2 (-1)
//   parameter 2: y of atom 1;  parameter 3: z of atom 2 (0.5)
//   parameter 4: phase slots 1 (1) and 12 (2)
//   parameter 5: the populations of domains 1 and 2 (1 each); domain 3's
//   population is the dependent one.
// Limit lines in the order 5, 1, 4, 2, 3.
std::unique_ptr<Engine_Job> model() {
    auto job = anneal_job(4, 10);
    job->state.r.phase[0].Nat = 2;
    set_atom_slot(*job, 1, 1, 0.10f, 1, 1.0f);
    set_atom_slot(*job, 1, 2, 0.20f, 2, 1.0f);
    set_atom_slot(*job, 2, 1, 0.90f, 1, -1.0f);
    set_atom_slot(*job, 2, 3, 0.40f, 3, 0.5f);
    set_phase_slot(*job, 1, 2.0f, 4, 1.0f);
    set_phase_slot(*job, 12, 3.0f, 4, 2.0f);
    auto& d = domain_set(*job, 3);
    d.Domain[0][0] = {0.3f, 5.0f, 1.0f};
    d.Domain[1][0] = {0.2f, 5.0f, 1.0f};
    d.Domain[2][0] = {0.5f, 0.0f, 0.0f};
    select(*job, 1, 5, 0.0f, 0.5f);
    select(*job, 2, 1, 0.0f, 1.0f);
    select(*job, 3, 4, 1.0f, 5.0f);
    select(*job, 4, 2, 0.0f, 1.0f);
    select(*job, 5, 3, 0.0f, 1.0f);
    return job;
}

TEST(Anneal_Moves, TablesListEveryPlaceOfEachParameter) {
    auto job = model();
    Anneal_Move_Tables t;
    Build_Anneal_Move_Tables(*job, 1, 1, 2, 0, 5, t);
    // First places at the line's own position, partners from position 6 on
    // in the order of the lines; atom codes 65 n + column.
    EXPECT_EQ(t.Counts, (std::vector<int>{-2, 2, -2, 1, 1}));
    EXPECT_EQ(t.Atom_List, (std::vector<int>{0, 66, 0, 67, 133, 0, 131, 0}));
    EXPECT_EQ(t.Slot_List, (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 12}));
    EXPECT_EQ(t.Population_List, (std::vector<int>{1, 0, 0, 0, 0, 2, 0, 0}));
    // A parameter carried by atoms and phase slots is an atom parameter; one
    // carried by nothing counts 0; the second column of a pair gets 65 n + 2.
    set_phase_slot(*job, 20, 1.0f, 2, 1.0f);
    select(*job, 6, 7, 0.0f, 1.0f);
    Build_Anneal_Move_Tables(*job, 1, 1, 2, 0, 6, t);
    EXPECT_EQ(t.Counts[3], 1);
    EXPECT_EQ(t.Atom_List[3], 67);
    EXPECT_EQ(t.Counts[5], 0);
}

TEST(Anneal_Moves, PartnersMoveTogetherAndThePositionAdvances) {
    auto job = model();
    Anneal_Move_Tables t;
    Build_Anneal_Move_Tables(*job, 1, 1, 2, 0, 5, t);
    int position = 5;
    float d = 0.1f;
    // The population parameter with a partner population: both rise by 0.1,
    // the dependent one absorbs 0.2, and the partner position is consumed,
    // so that the next parameter finds its own partner (it did not: the x of
    // atom 2 stayed behind the x of atom 1).
    EXPECT_EQ(Anneal_Move_Parameter(*job, 1, 1, 1, position, t, d), Move_Outcome::Moved);
    EXPECT_EQ(position, 6);
    const auto& dom = job->state.kept.domain_records[0].Domain;
    EXPECT_FLOAT_EQ(dom[0][0].Value, 0.4f);
    EXPECT_FLOAT_EQ(dom[1][0].Value, 0.3f);
    EXPECT_FLOAT_EQ(dom[2][0].Value, 0.3f);
    d = 0.05f;
    EXPECT_EQ(Anneal_Move_Parameter(*job, 1, 1, 2, position, t, d), Move_Outcome::Moved);
    EXPECT_EQ(position, 7);
    EXPECT_FLOAT_EQ(atom_value(*job, 1, 1), 0.15f);
    EXPECT_FLOAT_EQ(atom_value(*job, 2, 1), 0.85f);
    d = 0.5f;
    Anneal_Move_Parameter(*job, 1, 1, 3, position, t, d);
    EXPECT_EQ(position, 8);
    EXPECT_FLOAT_EQ(phase_value(*job, 1), 2.5f);
    EXPECT_FLOAT_EQ(phase_value(*job, 12), 4.0f);
    d = 0.2f;
    Anneal_Move_Parameter(*job, 1, 1, 5, position, t, d);
    EXPECT_EQ(position, 8);
    EXPECT_FLOAT_EQ(atom_value(*job, 2, 3), 0.5f);
}

TEST(Anneal_Moves, PopulationStepsAreHalvedBoundedAndRefused) {
    struct Case {
        float L, step, want_step, want_L;
        Move_Outcome outcome;
    };
    // L - m step must stay in 0..1 (m = 1, a single population moved).
    const Case cases[] = {
        {0.3f, 0.5f, 0.25f, 0.05f, Move_Outcome::Reduced},   // one halving
        {0.3f, -0.8f, -0.4f, 0.7f, Move_Outcome::Reduced},   // 1.1 > 1, one halving
        {0.3f, 0.2f, 0.2f, 0.1f, Move_Outcome::Moved},       // fits
        {0.3f, 0.3f, 0.3f, 0.0f, Move_Outcome::Moved},       // the bound itself fits
        {1.5f, 0.1f, 0.0f, 1.5f, Move_Outcome::Refused},     // outside already: no step fits
        {-0.2f, -0.1f, 0.0f, -0.2f, Move_Outcome::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.L) + " " + std::to_string(c.step));
        auto job = anneal_job(4, 4);
        auto& d = domain_set(*job, 2);
        d.Domain[0][0] = {0.4f, 1.0f, 1.0f};
        d.Domain[1][0] = {c.L, 0.0f, 0.0f};
        select(*job, 1, 1, 0.0f, 1.0f);
        Anneal_Move_Tables t;
        Build_Anneal_Move_Tables(*job, 1, 1, 0, 0, 1, t);
        int position = 1;
        float step = c.step;
        EXPECT_EQ(Anneal_Move_Parameter(*job, 1, 1, 1, position, t, step), c.outcome);
        EXPECT_FLOAT_EQ(step, c.want_step);
        EXPECT_NEAR(d.Domain[1][0].Value, c.want_L, 1e-7f);
        EXPECT_NEAR(d.Domain[0][0].Value, 0.4f + c.want_step, 1e-7f);
    }
    // The chirality flag makes the chiral population of the last domain the
    // dependent one.
    auto job = anneal_job(4, 4);
    auto& d = domain_set(*job, 2, true);
    d.Domain[0][0] = {0.4f, 1.0f, 1.0f};
    d.Domain[1][0] = {0.9f, 0.0f, 0.0f};
    d.Domain[1][1] = {0.3f, 0.0f, 0.0f};
    select(*job, 1, 1, 0.0f, 1.0f);
    Anneal_Move_Tables t;
    Build_Anneal_Move_Tables(*job, 1, 1, 0, 0, 1, t);
    int position = 1;
    float step = 0.5f;
    EXPECT_EQ(Anneal_Move_Parameter(*job, 1, 1, 1, position, t, step), Move_Outcome::Reduced);
    EXPECT_FLOAT_EQ(d.Domain[1][1].Value, 0.05f);
    EXPECT_FLOAT_EQ(d.Domain[1][0].Value, 0.9f);
}

TEST(Anneal_Moves, UndoRestoresTheModelBitForBit) {
    auto job = model();
    const auto atoms = job->state.r.atoms;
    const auto block = job->state.r.phase_params[0].get();
    const auto domains = job->state.kept.domain_records;
    Anneal_Move_Tables t;
    Build_Anneal_Move_Tables(*job, 1, 1, 2, 0, 5, t);
    Anneal_Move_Undo undo;
    // Steps whose inverse moves do not cancel in single precision.
    const float steps[] = {0.0137f, 0.1f / 3.0f, 1.0e-3f, 0.0711f, 0.3f};
    int position = 5;
    for (int i = 1; i <= 5; ++i) {
        const int before = position;
        float s = steps[i - 1];
        undo.clear();
        Anneal_Move_Parameter(*job, 1, 1, i, position, t, s, &undo);
        undo.restore();
        position = before;
    }
    EXPECT_TRUE(job->state.r.atoms == atoms);
    EXPECT_TRUE(job->state.r.phase_params[0].get() == block);
    EXPECT_TRUE(job->state.kept.domain_records == domains);
}

TEST(Anneal_Configuration, LeadingSlotsTakeValuesAndTiedSlotsFollow) {
    auto job = model();
    // Store reads the leading places only.
    job->state.r.anneal.Nsolu = 3;
    Store_Configuration(*job, 1, 1, 1, 1, 0, 2, 7.5f, 0);
    EXPECT_FLOAT_EQ(Solution_Value(*job, 1, 1), 0.10f);
    EXPECT_FLOAT_EQ(Solution_Value(*job, 2, 1), 0.20f);
    EXPECT_FLOAT_EQ(Solution_Value(*job, 3, 1), 0.40f);
    EXPECT_FLOAT_EQ(Solution_Value(*job, 4, 1), 2.0f);
    EXPECT_FLOAT_EQ(Solution_Value(*job, 5, 1), 0.3f);
    EXPECT_FLOAT_EQ(job->state.r.anneal_search.Solution_Costs[0], 7.5f);
    // Apply: the leading place takes the value, the others move by their
    // multiplier times the shift (x of atom 2 by -(0.6 - 0.1)).
    Solution_Value(*job, 1, 1) = 0.6f;
    Solution_Value(*job, 4, 1) = 2.5f;
    Solution_Value(*job, 5, 1) = 0.25f;
    Anneal_Apply_Configuration(*job, 1, 1, 0, 2);
    EXPECT_FLOAT_EQ(atom_value(*job, 1, 1), 0.6f);
    EXPECT_FLOAT_EQ(atom_value(*job, 2, 1), 0.4f);
    EXPECT_FLOAT_EQ(phase_value(*job, 1), 2.5f);
    EXPECT_FLOAT_EQ(phase_value(*job, 12), 4.0f);
    const auto& dom = job->state.kept.domain_records[0].Domain;
    EXPECT_FLOAT_EQ(dom[0][0].Value, 0.25f);
    EXPECT_FLOAT_EQ(dom[1][0].Value, 0.15f);
    // A slot whose parameter is not selected is never touched.
    set_atom_slot(*job, 2, 4, 1.5f, 9, 1.0f);
    Solution_Value(*job, 9, 1) = 3.0f;
    Anneal_Apply_Configuration(*job, 1, 1, 0, 2);
    EXPECT_FLOAT_EQ(atom_value(*job, 2, 4), 1.5f);
    // Random: one deviate per leading place in the order of the pass
    // (parameters 1, 2, 3, then 4), none for the populations.
    Script u{{0.25f, 0.5f, 0.75f, 0.5f}};
    Random_Configuration(*job, 1, 1, 0, 2, u.fn());
    EXPECT_EQ(u.next, 4u);
    EXPECT_FLOAT_EQ(atom_value(*job, 1, 1), 0.25f);
    EXPECT_FLOAT_EQ(atom_value(*job, 2, 1), 0.75f);
    EXPECT_FLOAT_EQ(atom_value(*job, 1, 2), 0.5f);
    EXPECT_FLOAT_EQ(atom_value(*job, 2, 3), 0.75f);
    EXPECT_FLOAT_EQ(phase_value(*job, 1), 3.0f);
    EXPECT_FLOAT_EQ(phase_value(*job, 12), 5.0f);
    EXPECT_FLOAT_EQ(dom[0][0].Value, 0.25f);
}

TEST(Anneal_Configuration, SolutionsAreRankedAndPrinted) {
    test::Message_Capture capture;
    auto job = model();
    job->state.r.anneal.Nsolu = 3;
    for (int k = 1; k <= 4; ++k) {
        set_atom_slot(*job, 1, 2, 0.1f * k, 2, 1.0f);
        Store_Configuration(*job, 1, 1, k, 1, 0, 2, 10.0f - k, 0);
    }
    // The newest first; the oldest fell off the end.
    const auto& c = job->state.r.anneal_search.Solution_Costs;
    EXPECT_FLOAT_EQ(c[0], 6.0f);
    EXPECT_FLOAT_EQ(c[1], 7.0f);
    EXPECT_FLOAT_EQ(c[2], 8.0f);
    EXPECT_FLOAT_EQ(Solution_Value(*job, 2, 3), 0.2f);
    // At the last position only that entry changes.
    Store_Configuration(*job, 1, 3, 5, 1, 0, 2, 1.0f, 0);
    EXPECT_FLOAT_EQ(c[1], 7.0f);
    EXPECT_FLOAT_EQ(c[2], 1.0f);
    // Printing: the configuration line (not for configuration 1), then per
    // group of eight parameters a line of numbers and one of values.
    capture.lines.clear();
    Store_Configuration(*job, 1, 1, 12, 1, 0, 2, 1.0f, 1);
    ASSERT_EQ(capture.lines.size(), 3u);
    EXPECT_NE(capture.lines[0].find(" -> Parameters of configuration no.:"), std::string::npos);
    EXPECT_NE(capture.lines[1].find("        5        1        4        2        3"), std::string::npos);
    EXPECT_NE(capture.lines[2].find("   0.3000   0.1000   2.0000   0.4000   0.4000"), std::string::npos);
    for (int v = 6; v <= 9; ++v) select(*job, v, v, 0.0f, 1.0f);
    capture.lines.clear();
    Store_Configuration(*job, 1, 1, 1, 1, 0, 2, 1.0f, 1);
    EXPECT_EQ(capture.lines.size(), 4u);  // nine parameters: two groups
}

TEST(Anneal_Configuration, SetAndCollectFollowTheFirstPlace) {
    auto job = model();
    const std::vector<float> v = Collect_Parameter_Values(*job, 1, 1, 0, 2);
    EXPECT_FLOAT_EQ(v[0], 0.10f);
    EXPECT_FLOAT_EQ(v[3], 2.0f);
    EXPECT_FLOAT_EQ(v[4], 0.3f);
    Set_Parameter_Value(*job, 1, 1, 0, 2, 1, 0.35f);
    EXPECT_FLOAT_EQ(atom_value(*job, 1, 1), 0.35f);
    EXPECT_FLOAT_EQ(atom_value(*job, 2, 1), 0.65f);
    EXPECT_FLOAT_EQ(job->arrays.DERIV.data[0], 0.10f);
    EXPECT_FLOAT_EQ(job->arrays.SHF.data[0], 0.25f);
    EXPECT_EQ(job->arrays.IANA.data[0], 1);
}

}  // namespace
}  // namespace kestrel::engine
