// SPDX-License-Identifier: GPL-3.0-or-later
// The value operations on a profile's two records: copies own their arrays,
// exchanges move them, an unallocated array stays distinct from an empty
// one, and the store's bubble sort never moves equal or NaN keys. Run under
// ASan: an array shared by two records would be freed twice, a lost one
// reported as a leak.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "profile_ops/records.hpp"

namespace kestrel::tracewell {
namespace {

using instrument::Diffraction_Pattern;

Diffraction_Pattern pattern_of(int n, float base) {
    Diffraction_Pattern p;
    instrument::Allocate_Pattern(p, n);
    for (int i = 0; i < n; ++i) {
        p.x[static_cast<std::size_t>(i)] = base + static_cast<float>(i);
        p.y[static_cast<std::size_t>(i)] = 10.0f * base + static_cast<float>(i);
        p.point_status[static_cast<std::size_t>(i)] = i % 2;
        p.merge_count[static_cast<std::size_t>(i)] = i + 1;
    }
    p.sample_temperature = base;
    p.title.replace(0, 4, "base");
    return p;
}

Prf_Data record_of(const std::string& name, int reflections) {
    Prf_Data r;
    r.File_Name = name;
    r.Kind = "PRF";
    r.N_Reflections = reflections;
    r.reflections_allocated = true;
    r.Reflection_Code.assign(static_cast<std::size_t>(reflections), 7);
    r.Phase_Index.assign(static_cast<std::size_t>(reflections), 1);
    r.Position.assign(static_cast<std::size_t>(reflections), 12.5f);
    r.Label.assign(static_cast<std::size_t>(reflections), "(1 0 0)");
    r.N_Excluded = 1;
    r.Excluded_High[0] = 4.0f;
    return r;
}

bool same_values(const Diffraction_Pattern& a, const Diffraction_Pattern& b) {
    return a.title == b.title && a.npts == b.npts && a.x == b.x && a.y == b.y &&
           a.sigma == b.sigma && a.point_status == b.point_status && a.y_calc == b.y_calc &&
           a.background == b.background && a.merge_count == b.merge_count &&
           a.x_allocated == b.x_allocated && a.calc_allocated == b.calc_allocated &&
           a.status_allocated == b.status_allocated && a.sample_temperature == b.sample_temperature;
}

TEST(ProfileRecords, CopiesAreDeepAndKeepTheUnallocatedState) {
    const Diffraction_Pattern source = pattern_of(6, 2.0f);
    Diffraction_Pattern dest = pattern_of(40, 9.0f);
    Copy_Pattern(source, dest);
    EXPECT_TRUE(same_values(source, dest));
    EXPECT_NE(dest.x.data(), source.x.data());
    // Nothing of the destination's 40 points survives, not even capacity.
    EXPECT_EQ(dest.x.capacity(), 6u);

    // Cleared: five arrays released, the status and merge counts kept.
    Diffraction_Pattern cleared = source;
    Clear_Pattern(cleared);
    EXPECT_FALSE(cleared.x_allocated);
    EXPECT_TRUE(cleared.x.empty());
    EXPECT_EQ(cleared.point_status, source.point_status);
    EXPECT_EQ(cleared.merge_count, source.merge_count);
    // A source without status array gives a destination without one.
    cleared.point_status.clear();
    cleared.status_allocated = false;
    Copy_Pattern(cleared, dest);
    EXPECT_FALSE(dest.status_allocated);
    EXPECT_TRUE(dest.point_status.empty());
    EXPECT_FALSE(dest.x_allocated);

    // Prf_Data: reflection arrays allocated empty stay allocated.
    Prf_Data empty_lists;
    Allocate_Empty_Reflections(empty_lists);
    Prf_Data target = record_of("old.prf", 3);
    Copy_Prf_Data(empty_lists, target);
    EXPECT_TRUE(target.reflections_allocated);
    EXPECT_TRUE(target.Position.empty());
    EXPECT_EQ(target.File_Name, "");
    EXPECT_EQ(target.Excluded_High[0], 0.0f);
    // ... and a record never allocated stays so.
    Copy_Prf_Data(Prf_Data{}, target);
    EXPECT_FALSE(target.reflections_allocated);
    // A full copy owns its own lists.
    const Prf_Data full = record_of("a.prf", 4);
    Copy_Prf_Data(full, target);
    EXPECT_EQ(target.Label, full.Label);
    EXPECT_NE(target.Position.data(), full.Position.data());
}

TEST(ProfileRecords, ExchangesMoveOwnershipAndSelfExchangeKeepsTheValue) {
    Diffraction_Pattern a = pattern_of(5, 1.0f), b = pattern_of(8, 2.0f);
    const Diffraction_Pattern a0 = a, b0 = b;
    const float* ax = a.x.data();
    const float* by = b.y.data();
    Exchange_Patterns(a, b);
    EXPECT_TRUE(same_values(a, b0));
    EXPECT_TRUE(same_values(b, a0));
    EXPECT_EQ(b.x.data(), ax);  // moved, not copied
    EXPECT_EQ(a.y.data(), by);
    Exchange_Patterns(a, a);
    EXPECT_TRUE(same_values(a, b0));

    Prf_Data r = record_of("r.prf", 2), q;  // q never allocated
    Exchange_Prf_Data(r, q);
    EXPECT_FALSE(r.reflections_allocated);
    EXPECT_TRUE(q.reflections_allocated);
    EXPECT_EQ(q.File_Name, "r.prf");
    Exchange_Prf_Data(q, q);
    EXPECT_EQ(q.Label.size(), 2u);
}

TEST(ProfileRecords, ShrinksXYAndCalculatedToTheReadPoints) {
    Diffraction_Pattern p = pattern_of(8, 3.0f);
    p.npts = 5;
    Realloc_New_Profile_Arrays(p);
    EXPECT_EQ(p.x, (std::vector<float>{3, 4, 5, 6, 7}));
    EXPECT_EQ(p.y.size(), 5u);
    EXPECT_EQ(p.y_calc.size(), 5u);
    EXPECT_EQ(p.sigma.size(), 8u);
    EXPECT_EQ(p.background.size(), 8u);
    EXPECT_EQ(p.point_status.size(), 8u);
}

// Slots 1..n hold profiles named by their key's position; the names in slot
// order after a sort.
void fill_store(const std::vector<float>& temperatures) {
    Store() = Profile_Store{};
    auto& s = Store();
    s.Profile_Count = static_cast<int>(temperatures.size());
    for (int i = 1; i <= s.Profile_Count; ++i) {
        s.Pattern(i) = pattern_of(3 + i, temperatures[static_cast<std::size_t>(i - 1)]);
        s.Record(i) = record_of("p" + std::to_string(i), i);
    }
}

std::string order_of_store() {
    std::string o;
    for (int i = 1; i <= Store().Profile_Count; ++i) {
        const auto& r = Store().Record(i);
        o += r.File_Name.substr(1);
        // The two records of a profile move together.
        EXPECT_EQ(Store().Pattern(i).npts, 3 + std::stoi(r.File_Name.substr(1)));
    }
    return o;
}

TEST(ProfileRecords, SortMovesBothRecordsAndNeverEqualOrNanKeys) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int order;
        std::vector<float> keys;
        const char* profiles;  // slot order after the sort
    };
    // The cases of a bubble sort with strict comparisons, worked by hand:
    // (3,1,2) ascending gives profiles 2,3,1; descending 1,3,2; equal keys
    // keep their order; a NaN compares false on both sides, so it stays and
    // walls off its neighbours' exchanges across it.
    const Case cases[] = {
        {1, {3, 1, 2}, "231"},   {2, {3, 1, 2}, "132"},       {3, {3, 1, 2}, "123"},
        {1, {2, 2, 1}, "312"},   {2, {1, 2, 2}, "231"},       {1, {5, 5, 5, 5}, "1234"},
        {1, {2, nan, 1}, "123"}, {1, {nan, 3, 1, 2}, "1342"}, {2, {nan, nan, 1, 2}, "1243"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys) + " order " + std::to_string(c.order));
        fill_store(c.keys);
        std::vector<float> keys = c.keys;
        Sort_Profiles(c.order, keys);
        EXPECT_EQ(order_of_store(), c.profiles);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const float expected = c.keys[static_cast<std::size_t>(c.profiles[i] - '1')];
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(keys[i]));
            else
                EXPECT_EQ(keys[i], expected);
        }
    }
}

TEST(ProfileRecords, SortByTemperatureAndTypedKeysMovesTheFlagsWithTheirProfiles) {
    fill_store({300.0f, 10.0f, 150.0f, 10.0f});
    auto& s = Store();
    s.Selected[0] = false;       // profile 1 hidden
    s.Rietveld_Flag[2] = true;   // profile 3 draws its calculated curve
    s.Prf_Profile_Index = 3;     // and holds the profile file
    std::vector<float> keys = Temperature_Keys();
    EXPECT_EQ(keys, (std::vector<float>{300, 10, 150, 10}));
    Sort_Profiles(1, keys);
    EXPECT_EQ(order_of_store(), "2431");
    EXPECT_EQ(keys, (std::vector<float>{10, 10, 150, 300}));
    // Each flag went with its profile: the hidden one is now slot 4, the
    // calculated curve and the profile file slot 3 (profile 3's new place).
    EXPECT_EQ(s.Selected[0], true);
    EXPECT_EQ(s.Selected[3], false);
    EXPECT_EQ(s.Rietveld_Flag[2], true);
    EXPECT_EQ(s.Rietveld_Flag[0] || s.Rietveld_Flag[1] || s.Rietveld_Flag[3], false);
    EXPECT_EQ(s.Record(s.Prf_Profile_Index).File_Name, "p3");
    EXPECT_EQ(s.Pattern(4).sample_temperature, 300.0f);

    // Keys typed for each profile (the Sorting dialog's own numbers).
    std::vector<float> typed = {4, 1, 3, 2};
    Sort_Profiles(2, typed);
    EXPECT_EQ(order_of_store(), "2314");
    Store() = Profile_Store{};
}

// The pointer tools' exchange sort, worked by hand: keys (2, 2, 1) end as
// (1, 2, 2) with the first 2 now last (i=1: 2 > 1 exchanges positions 1 and
// 3); n = 1 changes nothing; the form without a second array.
TEST(ProfileRecords, PairSortMovesTheCompanionsAndIsNotStable) {
    struct Peak {
        float position, intensity, background;
    };
    std::vector<Peak> peaks = {{2, 10, 100}, {2, 20, 200}, {1, 30, 300}};
    // Views of the fields of the records.
    struct Field {
        std::vector<Peak>& v;
        float Peak::*f;
        float& operator[](int i) { return v[static_cast<std::size_t>(i)].*f; }
    };
    Sort_Pairs(Field{peaks, &Peak::position}, Field{peaks, &Peak::intensity}, 3,
               Field{peaks, &Peak::background});
    EXPECT_EQ(peaks[0].position, 1.0f);
    EXPECT_EQ(peaks[0].background, 300.0f);
    EXPECT_EQ(peaks[1].intensity, 20.0f);  // the second 2 stays in the middle
    EXPECT_EQ(peaks[2].intensity, 10.0f);  // the first 2 is now last
    EXPECT_EQ(peaks[2].background, 100.0f);

    std::vector<float> keys = {3, 1}, comp = {30, 10};
    Sort_Pairs(keys, comp, 1);
    EXPECT_EQ(keys, (std::vector<float>{3, 1}));
    Sort_Pairs(keys, comp, 2);
    EXPECT_EQ(keys, (std::vector<float>{1, 3}));
    EXPECT_EQ(comp, (std::vector<float>{10, 30}));
}

}  // namespace
}  // namespace kestrel::tracewell
