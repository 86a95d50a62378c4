// SPDX-License-Identifier: GPL-3.0-or-later
// Merging of equivalent reflections: means and R-internal against cctbx's
// merge_equivalents, the grouping rules against hand values, and the merge of
// a Revavuz file: the listing, the unique lines written over the file only
// when the unit is closed, and a line that does not read leaving the file as
// it was.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine_checks.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/intensities/merging.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

bool same_abs(const Merge_Entry& a, const Merge_Entry& b) {
    return std::abs(a.h) == std::abs(b.h) && std::abs(a.k) == std::abs(b.k) && std::abs(a.l) == std::abs(b.l);
}

TEST(IntensityMerge, MeansAndRInternalAgreeWithCctbx) {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "intensities" / "merge_reference.txt");
    ASSERT_TRUE(in);
    std::string line, key;
    std::vector<Merge_Entry> list;
    std::map<std::array<int, 3>, double> merged;
    double r_int = -1.0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        s >> key;
        int n = 0;
        if (key == "observations" && s >> n) {
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream t(line);
                Merge_Entry e;
                t >> e.h >> e.k >> e.l >> e.I >> e.Sigma >> e.S;
                list.push_back(e);
            }
        } else if (key == "merged" && s >> n) {
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream t(line);
                std::array<int, 3> h{};
                double v;
                t >> h[0] >> h[1] >> h[2] >> v;
                merged[h] = v;
            }
        } else if (key == "r_int") {
            s >> r_int;
        }
    }
    ASSERT_FALSE(list.empty());
    const Merge_Result m = Merge_Reflections(list, same_abs);
    ASSERT_EQ(m.Groups.size(), merged.size());
    for (const Merge_Group& g : m.Groups) {
        const Merge_Entry& z = m.Sorted[static_cast<std::size_t>(g.First - 1)];
        const std::array<int, 3> h{std::abs(z.h), std::abs(z.k), std::abs(z.l)};
        ASSERT_TRUE(merged.count(h)) << h[0] << " " << h[1] << " " << h[2];
        EXPECT_NEAR(g.Mean, merged[h], 1e-5 * merged[h]);
    }
    EXPECT_NEAR(m.R_Internal, 100.0 * r_int, 1e-4 * 100.0 * r_int);
    EXPECT_EQ(m.Equivalent_Count, 16);  // every set of the fixture has two or more members
}

TEST(IntensityMerge, GroupingRules) {
    // Three equivalents with sigma 1, 2, 2: weights 2/3, 1/6, 1/6, mean 100,
    // spread 33.33, sigma max((1 + 2 + 2) / 2, sqrt(33.33)) = 5.7735.
    Merge_Result m = Merge_Reflections({{1, 0, 0, 0, 100, 1, 0.2f}, {-1, 0, 0, 0, 110, 2, 0.2f}, {0, 0, -1, 0, 90, 2, 0.2f}},
                                       [](const Merge_Entry&, const Merge_Entry&) { return true; });
    ASSERT_EQ(m.Groups.size(), 1u);
    EXPECT_NEAR(m.Groups[0].Mean, 100.0, 1e-4);
    EXPECT_NEAR(m.Groups[0].Sigma, std::sqrt(100.0 / 3.0), 1e-4);
    EXPECT_EQ(m.Groups[0].NEqv, 3);
    // Not equivalent: two groups of one, no R factors; a sin(theta)/lambda
    // 2e-5 apart never joins whatever its indices.
    m = Merge_Reflections({{1, 0, 0, 0, 100, 1, 0.2f}, {0, 1, 0, 0, 50, 1, 0.2f}, {1, 0, 0, 0, 60, 1, 0.20002f}},
                          same_abs);
    EXPECT_EQ(m.Groups.size(), 3u);
    EXPECT_FLOAT_EQ(m.R_Internal, 0.0f);
    EXPECT_FLOAT_EQ(m.R_Weighted, 0.0f);
    EXPECT_NEAR(m.Average_Sigma, 1.0f, 1e-6);
    // An empty list gives no group and no average.
    m = Merge_Reflections({}, same_abs);
    EXPECT_TRUE(m.Groups.empty());
    EXPECT_FLOAT_EQ(m.Average_Sigma, 0.0f);
}

struct Merge_Job {
    test::Scratch_Dir dir;
    test::Message_Capture cap;
    std::unique_ptr<Engine_Job> job = test::small_job(1);
    Merge_Job() {
        engine_session().files.Control_Code = "mjob";
        symmetry::Set_SpaceGroup("P 2 2 2", job->state.kept.structure[0].Group);
        job->state.r.pattern[0].Job = 1;  // neutrons: Friedel pairs equivalent
    }
};

TEST(IntensityMerge, RevavuzFileReplacedByTheUniqueReflections) {
    Merge_Job j;
    // (3I4,5F14.6): h k l Fcalc Phase Fobs SigmaFobs sin(theta)/lambda
    const std::string fou =
        "   1   2   3    150.000000      0.000000    157.000000     18.000000      0.269733\n"
        "  -1   2  -3    150.000000      0.000000    146.000000      9.000000      0.269733\n"
        "   2   0   1    460.000000      0.000000    458.000000      6.000000      0.206551\n";
    j.dir.write("mjob.fou", fou);
    ASSERT_EQ(core::unit_open(9, "mjob.fou", core::Open_Status::Old), 0);
    ASSERT_TRUE(Merge_Equivalents(*j.job, 9, 1));
    // Until the unit is closed the old content is there.
    EXPECT_EQ(j.dir.read("mjob.fou"), fou);
    core::unit_close(9);
    const std::string merged = j.dir.read("mjob.fou");
    std::istringstream s(merged);
    std::string l1, l2, l3;
    std::getline(s, l1);
    std::getline(s, l2);
    EXPECT_FALSE(std::getline(s, l3));
    // 2 0 1 first (smaller sin(theta)/lambda), then the mean of the pair:
    // (157/18^2 + 146/9^2) / (1/18^2 + 1/9^2) = 148.2.
    EXPECT_EQ(l1.substr(0, 12), "   2   0   1");
    EXPECT_EQ(l2.substr(0, 12), "   1   2   3");
    // The mean is kept in single precision.
    EXPECT_NEAR(std::stod(l2.substr(12, 14)), (157.0 / 324 + 146.0 / 81) / (1.0 / 324 + 1.0 / 81), 1e-4);
    const std::string mrg = j.dir.read("mjob.mrg");
    EXPECT_NE(mrg.find(" => Number of valid independent   reflections:      2"), std::string::npos) << mrg;
}

TEST(IntensityMerge, LineThatDoesNotReadLeavesTheFile) {
    Merge_Job j;
    const std::string fou =
        "   1   2   3    150.000000      0.000000    157.000000     18.000000      0.269733\n"
        "   1   x   3    150.000000      0.000000    146.000000      9.000000      0.269733\n";
    j.dir.write("mjob.fou", fou);
    ASSERT_EQ(core::unit_open(9, "mjob.fou", core::Open_Status::Old), 0);
    EXPECT_FALSE(Merge_Equivalents(*j.job, 9, 1));
    core::unit_close(9);
    EXPECT_EQ(j.dir.read("mjob.fou"), fou);
    ASSERT_FALSE(j.cap.lines.empty());
    EXPECT_NE(j.cap.lines.back().find("mjob.fou, line 2"), std::string::npos) << j.cap.lines.back();
}

}  // namespace
}  // namespace kestrel::engine
