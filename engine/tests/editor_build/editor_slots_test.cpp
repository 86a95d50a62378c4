// SPDX-License-Identifier: GPL-3.0-or-later
// The engine built with the control-file editor's 7 pattern slots: the
// limit of the pattern services, Code_ph's columns and the editor's fixed
// memory figure.
#include <gtest/gtest.h>

#include "kestrel/engine/job.hpp"
#include "kestrel/engine/session.hpp"
#include "kestrel/engine/stores.hpp"

using namespace kestrel::engine;

static_assert(NPATT == 7, "this test is built with 7 pattern slots");

TEST(Editor_Build, SevenPatternSlots) {
    std::vector<std::string> lines;
    engine_session().hooks.message_sink = [&](std::string_view l) { lines.emplace_back(l); };
    Engine_Job job;
    job.dims = {10, 100, 3, 4};
    job.state.kept.header.NPATT = 6;
    EXPECT_EQ(job.Allocated_Memory, 70705820);
    Allocate_Dynamic_Arrays(job);
    EXPECT_EQ(job.arrays.Code_ph.columns(), 7);
    Reset_Global_State(job);
    ASSERT_TRUE(Append_Pattern_Copy(job, 2));
    job.state.kept.header.NPATT = 7;
    EXPECT_FALSE(Append_Pattern_Copy(job, 1));
    EXPECT_FALSE(Increase_Pattern_Count(job));
    EXPECT_EQ(lines.back(), " => Error increasing the number of Patterns. You have the maximum possible!");
    EXPECT_EQ(job.arrays.TXV.columns(), 7);
    EXPECT_EQ(job.state.r.pattern.size(), 7u);
}
