// SPDX-License-Identifier: GPL-3.0-or-later
// The dynamic arrays: shapes, the memory total against the figures of the
// allocation table worked out by hand, release, the failure report and its
// exit status, the annealing shape of Y, and the pattern-column changes.
#include <gtest/gtest.h>

#include <numeric>

#include "engine_fixture.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/services/services.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

// Per the allocation table, with P = 500, O = 2024, R = 20000, T = 70000:
// arrays without a pattern column  109 P + 4 P^2 + 12 O + 4 O P + 80 R + 12 R
//                                  = 54500 + 1000000 + 24288 + 4048000 + 1600000 + 240000
// VAR (at least two columns)       8 T = 560000                      -> N = 0: 7526788
// each pattern                     165 R + 25 + 24 T = 4980025
// VAR's third column from N = 3    4 T = 280000
constexpr std::int64_t Base = 97726916;
constexpr std::int64_t Defaults_By_N[] = {7526788, 12506813, 17486838, 22746863};

std::unique_ptr<Engine_Job> default_job(int n) {
    auto job = std::make_unique<Engine_Job>();
    job->state.kept.header.NPATT = n;
    return job;
}

}  // namespace

TEST(Dynamic_Arrays, MemoryTotalsOfTheDefaultLimits) {
    Message_Capture capture;
    for (int n = 0; n <= 3; ++n) {
        SCOPED_TRACE(n);
        auto job = default_job(n);
        EXPECT_EQ(job->Allocated_Memory, Base);
        Allocate_Dynamic_Arrays(*job);
        EXPECT_TRUE(job->Arrays_Allocated);
        EXPECT_EQ(job->Allocated_Memory, Base + Defaults_By_N[n]);
        EXPECT_EQ(job->arrays.Y.columns(), n);
        EXPECT_EQ(job->arrays.VAR.columns(), std::max(n, 2));
        EXPECT_EQ(job->arrays.WGHT.size(), n);
        EXPECT_EQ(job->arrays.Code_ph.columns(), NPATT);
        EXPECT_EQ(job->arrays.REFS.extent[1], 6);
        for (const auto& w : job->arrays.WGHT.data) EXPECT_EQ(w, Weight_Scheme_Record{});
        // A release brings the total back to the fixed arrays and frees everything.
        Deallocate_Dynamic_Arrays(*job);
        EXPECT_FALSE(job->Arrays_Allocated);
        EXPECT_EQ(job->Allocated_Memory, Base);
        EXPECT_FALSE(job->arrays.DERSTO.allocated);
        EXPECT_EQ(job->arrays.DERSTO.data.capacity(), 0u);
    }
    EXPECT_TRUE(capture.lines.empty());
}

TEST(Dynamic_Arrays, EdgeShapes) {
    Message_Capture capture;
    auto job = small_job(1, 10, 5, 0, 4);
    Allocate_Dynamic_Arrays(*job);
    EXPECT_EQ(job->arrays.VALX.size(), 1);  // the single element 0
    EXPECT_EQ(job->arrays.NAMPAR.size(), 0);
    // A negative limit is an empty dimension.
    auto neg = small_job(1, -3, 5, 3, 4);
    Allocate_Dynamic_Arrays(*neg);
    EXPECT_EQ(neg->arrays.TXV.size(), 0);
    EXPECT_TRUE(neg->arrays.TXV.allocated);
}

TEST(Dynamic_Arrays, SimulatedAnnealingGivesYTwoColumns) {
    Message_Capture capture;
    for (int n : {1, 3}) {
        auto job = default_job(n);
        Allocate_Dynamic_Arrays(*job);
        const std::int64_t before = job->Allocated_Memory;
        Allocate_SimAnneal_Array(*job);
        EXPECT_EQ(job->arrays.Y.columns(), 2);
        EXPECT_EQ(job->Allocated_Memory - before, 8LL * 70000 - 4LL * 70000 * n);
    }
}

TEST(Dynamic_ArraysDeathTest, FailedAllocationReportsReleasesAndExitsNonZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The memory before DERSTO: the fixed arrays, NAMPAR to HSS (69 P + 4 P^2
    // + 12 O = 34500 + 1000000 + 24288).
    EXPECT_EXIT(
        {
            engine_session() = Engine_Session{};
            engine_session().Message_Unit = 0;
            auto job = default_job(1);
            job->allocation_fault = [](std::string_view name) { return name == "DERSTO"; };
            Allocate_Dynamic_Arrays(*job);
        },
        ::testing::ExitedWithCode(Fatal_Stop_Status),
        " => Error allocating DERSTO\n =>     Already allocated memory:   98785704 bytes\n"
        " =>     Deallocation of memory and stop proceeds");
    // An array still allocated from an earlier job fails at the first one.
    EXPECT_EXIT(
        {
            engine_session() = Engine_Session{};
            engine_session().Message_Unit = 0;
            auto job = small_job(1);
            Allocate_Dynamic_Arrays(*job);
            Allocate_Dynamic_Arrays(*job);
        },
        ::testing::ExitedWithCode(Fatal_Stop_Status), "Error allocating NAMPAR\n");
    // The annealing shape of Y, with the name "Y_SimAnneal".
    EXPECT_EXIT(
        {
            engine_session() = Engine_Session{};
            engine_session().Message_Unit = 0;
            auto job = small_job(1);
            Allocate_Dynamic_Arrays(*job);
            job->allocation_fault = [](std::string_view name) { return name == "Y_SimAnneal"; };
            Allocate_SimAnneal_Array(*job);
        },
        ::testing::ExitedWithCode(Fatal_Stop_Status), " => Error allocating Y_SimAnneal\n");
}

namespace {

// Fills every per-pattern array's column j with values that name the column.
void mark_columns(Engine_Job& job) {
    auto fill = [](auto& arr) {
        for (std::int64_t j = 0; j < arr.columns(); ++j)
            for (std::int64_t i = 0; i < arr.column_size(); ++i) arr.column(j)[i] = static_cast<std::decay_t<decltype(arr.data[0])>>(10 * (j + 1) + (i % 7));
    };
    fill(job.arrays.TXV);
    fill(job.arrays.Y);
    fill(job.arrays.REFS);
    fill(job.arrays.IHKL);
    fill(job.arrays.VAR);
}

int column_tag(const Engine_Array<float>& a, int j) { return static_cast<int>(a.column(j)[0]) / 10; }

}  // namespace

TEST(Dynamic_Arrays, RemovingAPatternMovesTheLaterColumnsDown) {
    Message_Capture capture;
    struct Case { int N, n; std::vector<int> kept; };
    for (const Case& c : std::vector<Case>{{3, 1, {2, 3}}, {3, 2, {1, 3}}, {3, 3, {1, 2}}, {2, 1, {2}}, {2, 2, {1}}}) {
        SCOPED_TRACE(testing::Message() << "N " << c.N << " n " << c.n);
        auto job = default_job(c.N);
        job->dims = {10, 5, 3, 4};
        Allocate_Dynamic_Arrays(*job);
        mark_columns(*job);
        ASSERT_TRUE(Decrease_Pattern_Count(*job, c.n));
        EXPECT_EQ(job->arrays.TXV.columns(), c.N - 1);
        EXPECT_EQ(job->arrays.VAR.columns(), c.N - 1);
        EXPECT_EQ(job->arrays.Y.columns(), std::max(c.N - 1, 2));
        for (int j = 0; j < c.N - 1; ++j) {
            EXPECT_EQ(column_tag(job->arrays.TXV, j), c.kept[j]);
            EXPECT_EQ(column_tag(job->arrays.Y, j), c.kept[j]);
            EXPECT_EQ(column_tag(job->arrays.REFS, j), c.kept[j]);
            EXPECT_EQ(job->arrays.IHKL.column(j)[3], 10 * c.kept[j] + 3);
        }
        // The total is that of a job allocated with one pattern fewer, but
        // for WGHT, which keeps its N records (25 bytes each in the count).
        auto fresh = default_job(c.N - 1);
        fresh->dims = job->dims;
        Allocate_Dynamic_Arrays(*fresh);
        EXPECT_EQ(job->Allocated_Memory, fresh->Allocated_Memory + 25);
        EXPECT_EQ(job->arrays.WGHT.size(), c.N);
    }
    auto one = default_job(1);
    one->dims = {10, 5, 3, 4};
    Allocate_Dynamic_Arrays(*one);
    EXPECT_FALSE(Decrease_Pattern_Count(*one, 1));
    EXPECT_EQ(capture.lines.back(),
              " => Error decreasing the number of Patterns. You have 0 Patterns to delete!");
    EXPECT_EQ(one->arrays.TXV.columns(), 1);
}

TEST(Dynamic_Arrays, AddingAPatternKeepsTheColumnsAndGrowsTheWeights) {
    Message_Capture capture;
    for (int n : {0, 1, 2}) {
        SCOPED_TRACE(n);
        auto job = default_job(n);
        job->dims = {10, 5, 3, 4};
        Allocate_Dynamic_Arrays(*job);
        mark_columns(*job);
        if (n > 0) job->arrays.WGHT.data[0].Refine = true;
        ASSERT_TRUE(Increase_Pattern_Count(*job));
        EXPECT_EQ(job->arrays.TXV.columns(), n + 1);
        EXPECT_EQ(job->arrays.Y.columns(), std::max(n + 1, 2));
        for (int j = 0; j < n; ++j) EXPECT_EQ(column_tag(job->arrays.TXV, j), j + 1);
        ASSERT_EQ(job->arrays.WGHT.size(), n + 1);
        EXPECT_EQ(job->arrays.WGHT.data[n], Weight_Scheme_Record{});
        if (n > 0) EXPECT_TRUE(job->arrays.WGHT.data[0].Refine);
        auto fresh = default_job(n + 1);
        fresh->dims = job->dims;
        Allocate_Dynamic_Arrays(*fresh);
        EXPECT_EQ(job->Allocated_Memory, fresh->Allocated_Memory);
    }
    // At the limit nothing changes.
    auto full = default_job(NPATT);
    full->dims = {2, 2, 1, 1};
    Allocate_Dynamic_Arrays(*full);
    EXPECT_FALSE(Increase_Pattern_Count(*full));
    EXPECT_EQ(capture.lines.back(),
              " => Error increasing the number of Patterns. You have the maximum possible!");
    EXPECT_EQ(full->arrays.TXV.columns(), NPATT);
    // A failure to make the new arrays leaves every array as it was.
    auto job = default_job(2);
    job->dims = {10, 5, 3, 4};
    Allocate_Dynamic_Arrays(*job);
    mark_columns(*job);
    job->allocation_fault = [](std::string_view name) { return name == "KR"; };
    EXPECT_FALSE(Increase_Pattern_Count(*job));
    EXPECT_EQ(capture.lines.back(), " => Error allocating Temporal Arrays");
    EXPECT_EQ(job->arrays.TXV.columns(), 2);
    EXPECT_EQ(column_tag(job->arrays.TXV, 1), 2);
    EXPECT_EQ(job->arrays.WGHT.size(), 2);
}
