// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/pattern_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrel::instrument;

// Takes a pattern record through its life: the blank state after construction, the allocation of
// its arrays and their release in groups by mode word. Sizes, flags and npts are checked side by
// side, since a caller may rely on either. The error state lives outside the record and outlasts a
// successful call, so the test that raises it on purpose clears it before and after.
TEST(PatternRecord, NewRecordStartsBlankWithVarianceFlagRaised) {
    const Diffraction_Pattern p;
    EXPECT_TRUE(p.sigma_is_variance);
    EXPECT_FALSE(p.constant_step || p.y_ready || p.calc_ready || p.background_ready || p.sigma_ready ||
                 p.x_allocated || p.y_allocated || p.calc_allocated || p.background_allocated ||
                 p.sigma_allocated || p.status_allocated);
    EXPECT_EQ(p.title, std::string(180, ' '));
    EXPECT_EQ(p.file_name.size(), 512u);
    EXPECT_EQ(p.x_axis_label.size(), 30u);
    EXPECT_EQ(p.npts, 0);
    EXPECT_TRUE(p.x.empty() && p.point_status.empty());
}

TEST(PatternRecord, AllocateZeroFailsThenFiveAllocatesAndKeepsTheError) {
    Clear_Pattern_Error();
    Diffraction_Pattern p;
    Allocate_Pattern(p, 0);
    EXPECT_EQ(p.npts, 0);
    EXPECT_TRUE(Pattern_Error());
    EXPECT_EQ(Pattern_Error_Message(), " Attempt to allocate Diffraction_Pattern with 0-dimension ");
    EXPECT_FALSE(p.x_allocated);
    EXPECT_TRUE(p.y.empty());

    // The refused call left npts at 0 and the arrays empty, so the same record can go straight on
    // to a real allocation.
    Allocate_Pattern_Entry(p, 5);
    EXPECT_TRUE(Pattern_Error());  // not cleared by a success
    for (const auto* a : {&p.x, &p.y, &p.sigma, &p.y_calc, &p.background}) {
        ASSERT_EQ(a->size(), 5u);
        EXPECT_TRUE(std::all_of(a->begin(), a->end(), [](float v) { return v == 0.0f; }));
    }
    // Status starts at 1 for each point, unlike the other arrays, which start at 0.
    EXPECT_EQ(p.point_status, std::vector<int>(5, 1));
    EXPECT_EQ(p.merge_count, std::vector<int>(5, 0));
    EXPECT_TRUE(p.y_ready && p.y_allocated && p.calc_ready && p.calc_allocated && p.background_ready &&
                p.background_allocated && p.x_allocated && p.sigma_ready && p.sigma_allocated &&
                p.status_allocated);
    Clear_Pattern_Error();
}

TEST(PatternRecord, AllocateWithoutCountUsesTheHeldCount) {
    Diffraction_Pattern p;
    p.npts = 3;
    // A stale array of one element: the check below passes only if allocation both resizes x to
    // npts = 3 and drops the old 9.
    p.x = {9.0f};
    Allocate_Pattern(p);
    EXPECT_EQ(p.x, std::vector<float>(3, 0.0f));
    EXPECT_EQ(p.point_status.size(), 3u);
}

TEST(PatternRecord, FreeModesReleaseTheirGroups) {
    struct Case {
        const char* mode;
        // True where the mode empties the arrays of that group.
        bool calc_and_background, sigma, status;
    };
    // The release table of the record: DATA, DATAS, RIETV, GRAPH; everything
    // else (a longer word, PRF, blank) releases nothing.
    const Case cases[] = {
        {"DATA", true, true, true},      {"data    ", true, true, true}, {"datas", true, false, true},
        {"RIETV", false, false, true},   {"Graph", true, false, false},  {"DATASX", false, false, false},
        {"DATAX", false, false, false},  {"PRF", false, false, false},   {"", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Diffraction_Pattern p;
        Allocate_Pattern(p, 4);
        // Fresh arrays hold only zeros, so these marks tell an array that was kept from one that
        // was allocated anew.
        p.x[1] = 2.0f;
        p.y[1] = 3.0f;
        p.sigma[1] = 4.0f;
        Free_Pattern_Arrays(p, c.mode);
        EXPECT_EQ(p.y_calc.empty(), c.calc_and_background);
        EXPECT_EQ(p.background.empty(), c.calc_and_background);
        // For a released group this demands that all four flags are down; for a kept group one
        // raised flag is enough.
        EXPECT_EQ(p.calc_ready || p.calc_allocated || p.background_ready || p.background_allocated,
                  !c.calc_and_background);
        EXPECT_EQ(p.sigma.empty(), c.sigma);
        EXPECT_EQ(p.sigma_ready || p.sigma_allocated, !c.sigma);
        EXPECT_EQ(p.point_status.empty(), c.status);
        // The flag stays raised even for the modes that empty point_status, so only the size of
        // the array tells whether it is there.
        EXPECT_TRUE(p.status_allocated);
        EXPECT_EQ(p.x[1], 2.0f);
        EXPECT_EQ(p.y[1], 3.0f);
        if (!c.sigma) EXPECT_EQ(p.sigma[1], 4.0f);
        EXPECT_EQ(p.merge_count.size(), 4u);
        EXPECT_EQ(p.npts, 4);
    }
}
