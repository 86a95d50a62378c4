// SPDX-License-Identifier: GPL-3.0-or-later
// The reset before a control file's body: every start value, the cleared
// arrays, what is left alone, and two jobs one after the other in a process.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "kestrel/engine/job/stores.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

TEST(Reset_Global_State, StartValues) {
    Message_Capture capture;
    auto job = small_job(2);
    Allocate_Dynamic_Arrays(*job);
    engine_session().error.set(" => old error");
    engine_session().files.Reflection_Data_Switch[3] = true;
    job->state.r.run.Nph = 7;
    Reset_Global_State(*job);
    const Resettable& r = job->state.r;
    EXPECT_FALSE(engine_session().error.Engine_Error_Flag);
    EXPECT_TRUE(engine_session().error.Engine_Error_Message.empty());
    EXPECT_FALSE(engine_session().files.Reflection_Data_Switch[3]);
    // The values that are not zero, false or blank; reals are the nearest
    // single-precision values of the decimals.
    EXPECT_EQ(r.run.Nph, 1);
    EXPECT_EQ(r.run.Pcr, 1);
    EXPECT_EQ(r.run.NCY, 1);
    EXPECT_EQ(r.run.Eps, 0.1f);
    EXPECT_EQ(r.run.R_at, 1.0f);
    EXPECT_EQ(r.run.R_an, 1.0f);
    EXPECT_EQ(r.run.R_pr, 1.0f);
    EXPECT_EQ(r.run.R_gl, 1.0f);
    EXPECT_EQ(r.run.Pattern_To_Plot, 1);
    for (int p = 0; p < NPATT; ++p) {
        const Pattern_Control& pc = r.pattern[p];
        SCOPED_TRACE(p);
        EXPECT_EQ(pc.Job, 2);
        EXPECT_EQ(pc.Npr, 7);
        EXPECT_EQ(pc.Ioc, 1);
        EXPECT_EQ(pc.Prf, 1);
        EXPECT_EQ(pc.Iabscor, 2);
        EXPECT_EQ(pc.Thmin, 1.0f);
        EXPECT_EQ(pc.Step, 0.02f);
        EXPECT_EQ(pc.Thmax, 150.0f);
        EXPECT_EQ(pc.Bkpos, 40.0f);
        EXPECT_EQ(pc.Wdt, 8.0f);
        EXPECT_EQ(pc.Cthm, 0.91f);
        EXPECT_EQ(pc.Pattern_Intensity_Factor, 1.0f);
        EXPECT_EQ(pc.Correction.Mode, (std::array<int, 2>{1, 1}));
        EXPECT_EQ(pc.Correction.X[149], 1.0f);
        EXPECT_EQ(pc.Correction.Y[0], 1.0f);
        EXPECT_EQ(pc.Correction.Term_Count, 0);
        EXPECT_EQ(pc.Lambda1, p == 0 ? 1.54056f : 0.0f);
        EXPECT_EQ(pc.Lambda2, p == 0 ? 1.54439f : 0.0f);
        EXPECT_EQ(pc.Lambda_Weight, p == 0 ? (std::array<float, 2>{1.0f, 0.5f}) : (std::array<float, 2>{}));
        EXPECT_EQ(pc.Nba, 0);
        EXPECT_EQ(pc.muR, 0.0f);
        for (int ph = 0; ph < NPHT; ++ph) EXPECT_EQ(r.phase_pattern[p][ph].Jtyp, p == 0 && ph == 0 ? 2 : 0);
    }
    for (int ph = 0; ph < NPHT; ++ph) {
        EXPECT_EQ(r.phase[ph].Max_dst, 2.5f);
        EXPECT_EQ(r.phase[ph].Max_Amplitude, 2.0f);
        EXPECT_EQ(r.phase[ph].Last_Further_Slot, 97);
        EXPECT_EQ(r.phase[ph].Nat, 0);
    }
    // Slots 1, 3, 4, 5 and 15 of the first phase in the first pattern.
    const auto& v = r.phase_params[0].get().Par_Value;
    EXPECT_EQ(v[0][0], 0.001f);
    EXPECT_EQ(v[0][1], 0.0f);
    EXPECT_EQ(v[0][2], 0.004133f);
    EXPECT_EQ(v[0][3], -0.007618f);
    EXPECT_EQ(v[0][4], 0.006255f);
    EXPECT_EQ(v[0][14], 0.018961f);
    EXPECT_EQ(v[1][0], 0.0f);
    EXPECT_EQ(r.phase_params[1].get().Par_Value[0][0], 0.0f);
    // The arrays: Code_ph 1, the others cleared; WGHT keeps its records.
    for (auto c : job->arrays.Code_ph.data) EXPECT_EQ(c, 1);
    for (const auto& n : job->arrays.NAMPAR.data) EXPECT_TRUE(n.empty());
    EXPECT_EQ(job->arrays.WGHT.data[1], Weight_Scheme_Record{});
}

TEST(Reset_Global_State, LeavesAloneWhatWasReadBefore) {
    Message_Capture capture;
    auto job = small_job(2);
    Allocate_Dynamic_Arrays(*job);
    job->state.kept.header.Title = "a job";
    job->state.kept.header.W_PAT[1] = 0.5f;
    job->state.kept.pattern[0].Vary_Text = "VARY xyz";
    job->arrays.WGHT.data[1].Refine = true;
    engine_session().files.Control_Code = "job";
    engine_session().files.Pattern_Suffix_On = true;
    Reset_Global_State(*job);
    EXPECT_EQ(job->state.kept.header.Title, "a job");
    EXPECT_EQ(job->state.kept.header.W_PAT[1], 0.5f);
    EXPECT_EQ(job->state.kept.pattern[0].Vary_Text, "VARY xyz");
    EXPECT_TRUE(job->arrays.WGHT.data[1].Refine);
    EXPECT_EQ(engine_session().files.Control_Code, "job");
    EXPECT_TRUE(engine_session().files.Pattern_Suffix_On);
    EXPECT_TRUE(job->Arrays_Allocated);
}

TEST(Reset_Global_State, SecondJobStartsFromTheSameState) {
    Message_Capture capture;
    // A first job whose every registered store is filled, then the sequence
    // of the next job on the same records: release, limits, allocation, reset.
    auto first = small_job(3);
    Allocate_Dynamic_Arrays(*first);
    Reset_Global_State(*first);
    Store_Context c{first->state, engine_session().files};
    int seed = 1;
    for (const auto* reg : {&Pattern_Stores(), &Phase_Stores(), &Atom_Stores()})
        for (const Store_Entry& e : *reg)
            for (int slot = 0; slot < 3; ++slot) e.mark(c, slot, seed += 1000);
    std::fill(first->arrays.TXV.data.begin(), first->arrays.TXV.data.end(), 5.0f);
    first->arrays.Code_ph.data[0] = 9;
    Deallocate_Dynamic_Arrays(*first);
    Allocate_Dynamic_Arrays(*first);
    Reset_Global_State(*first);

    auto second = small_job(3);
    Allocate_Dynamic_Arrays(*second);
    Reset_Global_State(*second);
    EXPECT_TRUE(first->state.r == second->state.r);
    EXPECT_EQ(first->arrays.TXV.data, second->arrays.TXV.data);
    EXPECT_EQ(first->arrays.Code_ph.data, second->arrays.Code_ph.data);
    EXPECT_EQ(first->Allocated_Memory, second->Allocated_Memory);
    // Every phase-parameter block but the first pattern's is empty again.
    for (int p = 1; p < NPATT; ++p) EXPECT_FALSE(first->state.r.phase_params[p].materialised());
}
