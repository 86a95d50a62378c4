// SPDX-License-Identifier: GPL-3.0-or-later
// The rigid-body group table: part of the job's state, given its start
// values by the reset of every job.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

TEST(Rigid_Group_Table, TheResetOfAJobClearsGroupsStampAndSwitches) {
    Message_Capture capture;
    auto job = small_job(1);
    Allocate_Dynamic_Arrays(*job);
    Rigid_Group_Table& t = job->state.r.rigid;
    t.Groups.push_back(Rigid_Group{});
    t.Type4.push_back({3, 4});
    t.Stamp = 1;
    t.Phase[0].Setup_Done = true;
    t.Ort_File_Done = true;
    t.Label_Number[5] = 2;
    Reset_Global_State(*job);
    EXPECT_TRUE(job->state.r.rigid == Rigid_Group_Table{});
    // The start stamp matches no cycle, the first of a job included.
    EXPECT_NE(job->state.r.rigid.Stamp, 0);
    EXPECT_NE(job->state.r.rigid.Stamp, 1);
    EXPECT_EQ(job->state.r.rigid.Label_Number.size(), static_cast<std::size_t>(NATS));
}
