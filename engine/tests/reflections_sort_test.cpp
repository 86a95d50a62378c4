// SPDX-License-Identifier: GPL-3.0-or-later
// Ordering a phase's block and a pattern's whole list by position, with the
// per-reflection arrays moved along.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/reflections/sort_reflections.hpp"

namespace kestrel::engine {
namespace {

constexpr int Slots = 64;
constexpr int Pattern = 2;  // 1-based; column 1

struct Sorted_Job {
    std::unique_ptr<Engine_Job> job = test::small_job(2, 10, Slots, 3, 4);
    Sorted_Job() { Allocate_Dynamic_Arrays(*job); }
    Dynamic_Arrays& a() { return job->arrays; }
};

// Every moved or unmoved array gets a value that names the slot it was
// stored at (slot s of column 1: 1000 s + array number), so that after the
// sort entry i tells where its value came from.
float tag(int slot, int array) { return static_cast<float>(1000 * slot + array); }

void fill(Dynamic_Arrays& a, const std::vector<float>& positions, int first_slot) {
    const int n0 = Pattern - 1;
    for (std::size_t j = 0; j < positions.size(); ++j) {
        const int s = first_slot + static_cast<int>(j);
        Reflection_At(a.IREFS, s, n0) = static_cast<int>(tag(s, 1));
        for (int c = 0; c < 6; ++c) REFS_at(a.REFS, s, c, n0) = tag(s, 10 + c);
        REFS_at(a.REFS, s, Refs_Position, n0) = positions[j];
        Reflection_At(a.MLT, s, n0) = static_cast<int>(tag(s, 2));
        Reflection_At(a.IHKL, s, n0) = static_cast<int>(tag(s, 3));
        Reflection_At(a.ICOD, s, n0) = static_cast<int>(tag(s, 4));
        int k = 20;
        for (auto* arr : {&a.GAM, &a.HALFL, &a.HALFG, &a.CCI, &a.GGI, &a.SL_I, &a.DL_I, &a.ALFI, &a.BETI,
                          &a.FF, &a.CORR, &a.ASFA, &a.BSFA, &a.FOBS, &a.SIGM, &a.FHASEN})
            Reflection_At(*arr, s, n0) = tag(s, k++);
        Reflection_At(a.SPEC_REF, s, n0) = static_cast<Logical>(s % 200 + 1);
    }
}

// The order by (position, original place), computed apart from the routine.
std::vector<int> reference_order(const std::vector<float>& positions) {
    std::vector<std::pair<float, int>> keyed;
    for (std::size_t j = 0; j < positions.size(); ++j) keyed.emplace_back(positions[j], static_cast<int>(j));
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> order;
    for (const auto& [pos, j] : keyed) order.push_back(j);
    return order;
}

// Checks the block at first_slot: moved arrays hold the value of their
// source slot, unmoved ones their own.
void expect_moved(Dynamic_Arrays& a, int first_slot, const std::vector<int>& order, bool wide,
                  bool instrument_widths, bool asymmetry, bool tof_terms) {
    const int n0 = Pattern - 1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int s = first_slot + static_cast<int>(i);
        const int from = first_slot + order[i];
        SCOPED_TRACE(testing::Message() << "slot " << s << " from " << from);
        EXPECT_EQ(Reflection_At(a.IREFS, s, n0), static_cast<int>(tag(from, 1)));
        for (int c = 0; c < 6; ++c)
            if (c != Refs_Position) EXPECT_EQ(REFS_at(a.REFS, s, c, n0), tag(from, 10 + c));
        EXPECT_EQ(Reflection_At(a.MLT, s, n0), static_cast<int>(tag(from, 2)));
        EXPECT_EQ(Reflection_At(a.IHKL, s, n0), static_cast<int>(tag(from, 3)));
        EXPECT_EQ(Reflection_At(a.ICOD, s, n0), static_cast<int>(tag(from, 4)));
        auto check = [&](const Engine_Array<float>& arr, int k, bool moves) {
            EXPECT_EQ(Reflection_At(arr, s, n0), tag(moves ? from : s, k)) << "array " << k;
        };
        check(a.GAM, 20, true);
        check(a.HALFL, 21, wide);
        check(a.HALFG, 22, wide);
        check(a.CCI, 23, instrument_widths);
        check(a.GGI, 24, instrument_widths);
        check(a.SL_I, 25, asymmetry);
        check(a.DL_I, 26, asymmetry);
        check(a.ALFI, 27, tof_terms);
        check(a.BETI, 28, tof_terms);
        check(a.FF, 29, true);
        check(a.CORR, 30, true);
        check(a.ASFA, 31, true);
        check(a.BSFA, 32, true);
        check(a.FOBS, 33, false);
        check(a.SIGM, 34, false);
        check(a.FHASEN, 35, true);
        EXPECT_EQ(Reflection_At(a.SPEC_REF, s, n0), static_cast<Logical>((wide ? from : s) % 200 + 1));
    }
}

TEST(SortReflections, ShuffledBlockOfOnePhaseWithTies) {
    // Phase 2's block of 20 after phase 1's 7: positions with ties.
    std::mt19937 rng(4);
    std::vector<float> pos;
    for (int j = 0; j < 20; ++j) pos.push_back(static_cast<float>(rng() % 8) * 0.5f + 10.0f);
    struct Case {
        int npr, res, uni;
        bool wide, instrument, asymmetry, tof;
    };
    const Case cases[] = {
        {7, 0, 0, true, false, false, false},   // no resolution file
        {7, 2, 0, true, true, true, false},     // resolution file, 2theta
        {12, 5, 1, true, true, false, true},    // time of flight, tabulated resolution
        {9, 3, 1, true, false, false, false},   // time of flight, other resolution
        {5, 2, 0, true, true, true, false},     // code below 7: every array moves the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Npr " << c.npr << " Res " << c.res << " Uni " << c.uni);
        Sorted_Job t;
        auto& st = t.job->state;
        st.r.run.Nph = 2;
        st.r.reflections.Phase_Reflection_Count[Pattern - 1][0] = 7;
        st.r.reflections.Phase_Reflection_Count[Pattern - 1][1] = 20;
        st.r.phase_pattern[Pattern - 1][1].Npr = c.npr;
        st.r.pattern[Pattern - 1].Res = c.res;
        st.r.pattern[Pattern - 1].Uni = c.uni;
        fill(t.a(), std::vector<float>(7, 99.0f), 0);
        fill(t.a(), pos, 7);
        ASSERT_TRUE(Sort_Reflections(*t.job, Pattern, Slots, 2));
        const auto order = reference_order(pos);
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(REFS_at(t.a().REFS, 7 + static_cast<int>(i), Refs_Position, Pattern - 1), pos[order[i]]);
        expect_moved(t.a(), 7, order, c.wide, c.instrument, c.asymmetry, c.tof);
        // Phase 1's block is untouched.
        expect_moved(t.a(), 0, {0, 1, 2, 3, 4, 5, 6}, true, true, true, true);
    }
}

TEST(SortReflections, WholePatternInterleavesPhasesAndMovesWidthsWhateverTheCodes) {
    Sorted_Job t;
    auto& st = t.job->state;
    st.r.run.Nph = 2;
    st.r.reflections.Phase_Reflection_Count[Pattern - 1][0] = 5;
    st.r.reflections.Phase_Reflection_Count[Pattern - 1][1] = 5;
    st.r.phase_pattern[Pattern - 1][0].Npr = 0;  // both below 7
    st.r.phase_pattern[Pattern - 1][1].Npr = 5;
    // Two ordered blocks whose peaks alternate, one tie across the phases.
    const std::vector<float> pos{10.0f, 12.0f, 14.0f, 16.0f, 18.0f, 11.0f, 12.0f, 15.0f, 17.0f, 19.0f};
    fill(t.a(), pos, 0);
    ASSERT_TRUE(Sort_Reflections(*t.job, Pattern, Slots, Sort_All_Phases));
    const std::vector<int> order{0, 5, 1, 6, 2, 7, 3, 8, 4, 9};  // the tie 12 keeps phase 1 first
    EXPECT_EQ(order, reference_order(pos));
    expect_moved(t.a(), 0, order, true, false, false, false);
    EXPECT_EQ(st.r.reflections.Phase_Reflection_Count[Pattern - 1][0], 5);
}

TEST(SortReflections, OrderedDecreasingEmptyAndLimitedPasses) {
    struct Case {
        std::vector<float> pos;
        int passes;
        std::vector<int> order;  // hand-derived from the passes
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{1, 2, 3, 4}, 64, {0, 1, 2, 3}},        // already ordered
        {{5, 4, 3, 2, 1}, 64, {4, 3, 2, 1, 0}},  // decreasing
        // One pass on 3 2 1: sweep (1,2) -> 2 3 1, sweep (2,3) -> 2 1 3.
        {{3, 2, 1}, 1, {1, 2, 0}},
        // 1 NaN 0: a pair whose difference is not a number is exchanged.
        // Pass 1: -> NaN 1 0 -> NaN 0 1; pass 2: -> 0 NaN 1 -> 0 1 NaN.
        {{1, nan, 0}, 2, {2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "passes " << c.passes << " first key " << c.pos[0]);
        Sorted_Job t;
        auto& st = t.job->state;
        st.r.reflections.Phase_Reflection_Count[Pattern - 1][0] = static_cast<int>(c.pos.size());
        st.r.phase_pattern[Pattern - 1][0].Npr = 7;
        fill(t.a(), c.pos, 0);
        ASSERT_TRUE(Sort_Reflections(*t.job, Pattern, c.passes, 1));
        expect_moved(t.a(), 0, c.order, true, false, false, false);
    }
    // A phase without reflections moves nothing.
    Sorted_Job t;
    fill(t.a(), {3.0f, 1.0f}, 0);
    ASSERT_TRUE(Sort_Reflections(*t.job, Pattern, Slots, 1));
    expect_moved(t.a(), 0, {0, 1}, true, true, true, true);
}

TEST(SortReflections, RefusesABlockBeyondTheArrays) {
    test::Message_Capture capture;
    Sorted_Job t;
    auto& st = t.job->state;
    st.r.reflections.Phase_Reflection_Count[Pattern - 1][0] = 60;
    st.r.reflections.Phase_Reflection_Count[Pattern - 1][1] = 10;  // slots 61..70 of 64
    fill(t.a(), std::vector<float>(4, 1.0f), 60);
    REFS_at(t.a().REFS, 60, Refs_Position, Pattern - 1) = 9.0f;
    EXPECT_FALSE(Sort_Reflections(*t.job, Pattern, Slots, 2));
    EXPECT_EQ(engine_session().error.Engine_Error_Message,
              " => Sort_Reflections: reflections     61 to     70 of pattern  2 lie beyond the reflection arrays "
              "(     64 slots)");
    EXPECT_EQ(REFS_at(t.a().REFS, 60, Refs_Position, Pattern - 1), 9.0f);
    st.r.reflections.Phase_Reflection_Count[2][0] = 2;
    EXPECT_FALSE(Sort_Reflections(*t.job, 3, Slots, 1));  // pattern 3 has no column
    EXPECT_FALSE(Sort_Reflections(*t.job, Pattern, Slots, 17));
}

}  // namespace
}  // namespace kestrel::engine
