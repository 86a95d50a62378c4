// SPDX-License-Identifier: GPL-3.0-or-later
// The averaging walk: grouping in the key window, absences, weighted means
// and their sigmas, dubious groups, the listing layouts, the statistics, and
// the inline equivalence test against the library's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "averaging.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/kvector.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::mergix {
namespace {

struct Refl {
    float h, k, l, intensity, sigma, key;
    int numor = 0;
    float wavelength = 0.0f;
};

// A run ready for the walk: settings, store (sorted by key here), groups.
struct Walk {
    Mergix_Run run;
    std::ostringstream console;

    explicit Walk(const std::string& symbol, const std::vector<Refl>& refls, bool friedel = true,
                  const Vec3<float>* kvec = nullptr) {
        core::Set_Math_Epsilon(0.01f);
        run.console = &console;
        run.settings.friedel = friedel;
        symmetry::Set_SpaceGroup(symbol, run.group);
        if (kvec) {
            run.settings.kvec_given = true;
            run.settings.kvec = *kvec;
            crystal::Build_Kvector_Group(*kvec, run.group, run.kgroup);
        }
        for (const Refl& r : refls) {
            Stored_Reflection s;
            s.h = {r.h, r.k, r.l};
            s.intensity = r.intensity;
            s.sigma = r.sigma;
            s.angles = {r.key, 0.0f, 0.0f, 0.0f};
            s.numor = r.numor;
            s.wavelength = r.wavelength;
            run.store.push_back(s);
        }
        for (std::size_t i = 1; i < run.store.size(); ++i)
            EXPECT_LE(run.store[i - 1].key(), run.store[i].key()) << "fixture not in key order";
    }
    void go() {
        Average_Equivalents(run);
        Merge_Statistics(run);
    }
    // The members of each group (0-based positions), in order of opening.
    std::vector<std::vector<int>> groups() const {
        std::vector<std::vector<int>> g;
        for (const Merge_Entry& e : run.merged) {
            std::vector<int> m;
            for (int p = e.first; p <= e.last; ++p)
                if (run.marks[static_cast<std::size_t>(p)] == e.first) m.push_back(p);
            g.push_back(m);
        }
        return g;
    }
    bool listing_has(const std::string& text) const {
        for (const auto& l : run.listing)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

using Groups = std::vector<std::vector<int>>;

// ---------------------------------------------------------------------------
// Grouping in the window, in P -1 (h ~ -h) unless said otherwise.

struct Grouping_Case {
    const char* name;
    const char* symbol;
    std::vector<Refl> refls;
    Groups expected;
    int kind = 1;
};

TEST(AveragingWalk, GroupsFollowTheKeyWindowAndTheWavelength) {
    const std::vector<Grouping_Case> cases = {
        {"group of one", "P -1", {{1, 2, 3, 50, 5, 10.0f}}, {{0}}},
        // 0.25 > 0.2: the second equivalent opens its own group.
        {"keys 0.25 apart", "P -1", {{1, 0, 0, 100, 10, 10.0f}, {-1, 0, 0, 100, 10, 10.25f}}, {{0}, {1}}},
        // 0.15 <= 0.2 with two non-equivalent reflections in between.
        {"keys 0.15 apart, others between",
         "P -1",
         {{1, 0, 0, 100, 10, 10.0f}, {0, 1, 0, 80, 8, 10.05f}, {0, 0, 1, 60, 6, 10.1f}, {-1, 0, 0, 120, 10, 10.15f}},
         {{0, 3}, {1}, {2}}},
        // P 1 21/c 1: 2/m relates (h k l), (-h k -l), (h -k l), (-h -k -l).
        {"monoclinic images",
         "P 1 21/c 1",
         {{1, 2, 3, 10, 1, 20.0f}, {-1, 2, -3, 11, 1, 20.01f}, {1, 2, -3, 12, 1, 20.02f}, {1, -2, 3, 13, 1, 20.03f}},
         {{0, 1, 3}, {2}}},
        // Plain mode rounds the opening indices only: a candidate is compared
        // as stored, within 0.0002, so -1.0001 joins (1.004 -> 1) and -1.004
        // does not.
        {"opening rounded, candidates as stored",
         "P -1",
         {{1.004f, 0, 0, 100, 10, 10.0f}, {-1.0001f, 0, 0, 100, 10, 10.05f}, {-1.004f, 0, 0, 100, 10, 10.1f}},
         {{0, 1}, {2}}},
        // SXD files: wavelengths 0.12 apart keep equivalents apart; 0.01 does not.
        {"SXD wavelengths",
         "P -1",
         {{1, 0, 0, 100, 10, 0.30f, 0, 1.00f}, {-1, 0, 0, 100, 10, 0.30f, 0, 1.12f}, {1, 0, 0, 100, 10, 0.31f, 0, 1.01f}},
         {{0, 2}, {1}},
         7},
    };
    for (const auto& c : cases) {
        Walk w(c.symbol, c.refls);
        w.run.settings.hkl_kind = c.kind;
        w.go();
        EXPECT_EQ(w.groups(), c.expected) << c.name;
        for (const auto& e : w.run.merged)
            EXPECT_EQ(e.neqv, static_cast<int>(w.groups()[static_cast<std::size_t>(&e - w.run.merged.data())].size()))
                << c.name;
    }
}

// A member is tested again by every later opening whose window reaches it
// and goes to the last group that takes it. In an SXD file: 0 (lambda 1.00)
// takes 2 (1.08); 1 (1.16) is 0.16 from 0, so it opens, and takes 2 as well.
TEST(AveragingWalk, LaterGroupRemarksAMemberOfAnEarlierOne) {
    Walk w("P -1", {{1, 0, 0, 100, 10, 0.30f, 0, 1.00f},
                    {-1, 0, 0, 110, 10, 0.31f, 0, 1.16f},
                    {1, 0, 0, 120, 10, 0.32f, 0, 1.08f}});
    w.run.settings.hkl_kind = 7;
    w.go();
    EXPECT_EQ(w.groups(), (Groups{{0}, {1, 2}}));
    EXPECT_EQ(w.run.merged[0].neqv, 2);  // counted when found
    EXPECT_EQ(w.run.merged[0].last, 2);
    // The statistics take the groups of neqv >= 2 with the members their
    // marks leave: group 0 (neqv 2, one member left) adds 1, group 1 adds 2.
    EXPECT_EQ(w.run.stats.with_equivalents, 3);
}

// ---------------------------------------------------------------------------
// Means, sigmas, dubious groups.

struct Mean_Case {
    const char* name;
    std::vector<Refl> refls;  // one group in P 1 (all the same indices)
    bool stati;
    double mean, sigma;
    int dubious;
};

TEST(AveragingWalk, MeanSigmaAndDubiousFollowTheRules) {
    const std::vector<Mean_Case> cases = {
        // One member: mean = I, sigma_w = 0, sigma_a = sigma_p = s.
        {"one member", {{1, 0, 0, 77, 7, 10}}, false, 77, 7, 0},
        {"one member STATI", {{1, 0, 0, 77, 7, 10}}, true, 77, 7, 0},
        // 100, 150, equal sigmas 10: mean 125; |125-100|/125 = 0.2 <= 0.25;
        // sigma_w = sqrt(0.5*25^2 + 0.5*25^2) = 25 > sigma_a = 10.
        {"100 150", {{1, 0, 0, 100, 10, 10}, {1, 0, 0, 150, 10, 10.1f}}, false, 125, 25, 0},
        // 100, 200: mean 150, 50/150 = 0.33 > 0.25; sigma_w = 50.
        {"100 200", {{1, 0, 0, 100, 10, 10}, {1, 0, 0, 200, 10, 10.1f}}, false, 150, 50, 1},
        // STATI: sigma_p = sqrt(10^2 + 10^2) / 2 = 7.0711.
        {"100 200 STATI", {{1, 0, 0, 100, 10, 10}, {1, 0, 0, 200, 10, 10.1f}}, true, 150, std::sqrt(200.0) / 2, 1},
        // Weights 1/4 and 1/16 -> 0.8, 0.2: mean 0.8*100 + 0.2*110 = 102;
        // sigma_w = sqrt(0.8*4 + 0.2*64) = 4; sigma_a = (2+4)/2 = 3.
        {"weighted", {{1, 0, 0, 100, 2, 10}, {1, 0, 0, 110, 4, 10.1f}}, false, 102, 4, 0},
        // A sigma of 0 takes the smallest non-zero one (5): weights 1/25,
        // 1/25, 1/100 -> 4/9, 4/9, 1/9; mean (400 + 440 + 120)/9 = 106.667;
        // sigma_a = (5 + 5 + 10)/3 = 6.667; sigma_w^2 = (4/9)(6.667^2) +
        // (4/9)(3.333^2) + (1/9)(13.333^2) = 44.444, sigma_w = 6.667.
        {"zero sigma",
         {{1, 0, 0, 100, 0, 10}, {1, 0, 0, 110, 5, 10.05f}, {1, 0, 0, 120, 10, 10.1f}},
         false,
         960.0 / 9,
         20.0 / 3,
         0},
        // Every sigma 0: plain mean 105, sigma_a = 0, sigma_w = 5.
        {"all zero sigmas", {{1, 0, 0, 100, 0, 10}, {1, 0, 0, 110, 0, 10.1f}}, false, 105, 5, 0},
        // Mean 0: both members deviate by 10 > 0.25 * 10: dubious.
        {"mean 0", {{1, 0, 0, -10, 5, 10}, {1, 0, 0, 10, 5, 10.1f}}, false, 0, 10, 1},
        // Mean -10.25: deviations 0.25 <= 0.25 * 10.5: not dubious.
        {"negative mean", {{1, 0, 0, -10, 5, 10}, {1, 0, 0, -10.5f, 5, 10.1f}}, false, -10.25, 5, 0},
        // Mean -5 with members -20 and 10: 15 > 0.25 * 20: dubious.
        {"negative mean spread", {{1, 0, 0, -20, 5, 10}, {1, 0, 0, 10, 5, 10.1f}}, false, -5, 15, 1},
    };
    for (const auto& c : cases) {
        Walk w("P 1", c.refls);
        w.run.settings.statistical_sigmas = c.stati;
        w.go();
        ASSERT_EQ(w.run.merged.size(), 1u) << c.name;
        const Merge_Entry& e = w.run.merged[0];
        EXPECT_EQ(e.neqv, static_cast<int>(c.refls.size())) << c.name;
        EXPECT_NEAR(e.mean, c.mean, 1e-4 * std::max(1.0, std::fabs(c.mean))) << c.name;
        EXPECT_NEAR(e.sigma, c.sigma, 1e-4 * std::max(1.0, c.sigma)) << c.name;
        EXPECT_EQ(e.dubious, c.dubious) << c.name;
        EXPECT_TRUE(std::isfinite(w.run.stats.r_internal) && std::isfinite(w.run.stats.r_weighted)) << c.name;
    }
}

TEST(AveragingWalk, FaultRulesAreStatedInTheListing) {
    Walk z("P 1", {{1, 0, 0, 100, 0, 10}, {1, 0, 0, 110, 5, 10.05f}});
    z.go();
    EXPECT_TRUE(z.listing_has("   => A sigma of 0 is replaced by the smallest non-zero sigma of the group:       5.000"));
    Walk a("P 1", {{1, 0, 0, 100, 0, 10}, {1, 0, 0, 110, 0, 10.05f}});
    a.go();
    EXPECT_TRUE(a.listing_has("   => All sigmas of the group are 0: its mean is the plain mean of the members"));
    Walk n("P 1", {{1, 0, 0, -10, 5, 10}, {1, 0, 0, 10, 5, 10.1f}});
    n.go();
    EXPECT_TRUE(n.listing_has("   => Mean <= 0: dubious when a member deviates"));
    // Ordinary groups carry no such line.
    Walk p("P 1", {{1, 0, 0, 100, 5, 10}, {1, 0, 0, 110, 5, 10.1f}});
    p.go();
    EXPECT_FALSE(p.listing_has("sigma of 0") || p.listing_has("Mean <= 0") || p.listing_has("All sigmas"));
}

// More members than the old fixed weight list held.
TEST(AveragingWalk, GroupOfThreeHundredMembers) {
    std::vector<Refl> refls;
    for (int i = 0; i < 300; ++i) refls.push_back({1, 0, 0, float(100 + (i % 2) * 10), 5, 10.0f});
    Walk w("P 1", refls);
    w.go();
    ASSERT_EQ(w.run.merged.size(), 1u);
    EXPECT_EQ(w.run.merged[0].neqv, 300);
    EXPECT_NEAR(w.run.merged[0].mean, 105.0, 1e-3);  // equal weights, half 100 and half 110
    EXPECT_EQ(w.run.merged[0].last, 299);
}

// ---------------------------------------------------------------------------
// Absences and the listing layouts.

TEST(AveragingWalk, AbsencesGoOnlyToTheRejectedFile) {
    // P 1 21/c 1: 0k0 needs k = 2n and h0l needs l = 2n, so (0 1 0) and
    // (1 0 1) are absent; (1 1 0) is not.
    Walk w("P 1 21/c 1",
           {{0, 1, 0, 50, 5, 10.0f, 42}, {1, 1, 0, 80, 8, 10.05f, 43}, {1.004f, 0, 0.998f, 30, 3, 10.1f, 44}});
    w.go();
    EXPECT_EQ(w.run.stats.absences, 2);
    ASSERT_EQ(w.run.rejected_file.size(), 2u);
    // 3I4,2F12.3,4F8.2,I12
    EXPECT_EQ(w.run.rejected_file[0],
              "   0   1   0      50.000       5.000   10.00    0.00    0.00    0.00          42");
    EXPECT_EQ(w.run.rejected_file[1],
              "   1   0   1      30.000       3.000   10.10    0.00    0.00    0.00          44");
    EXPECT_EQ(w.groups(), (Groups{{1}}));
    EXPECT_EQ(w.run.marks[0], -1);
    EXPECT_EQ(w.run.marks[2], -1);
    // The listing holds the one group: opening line (I8,3I4,A18,2F12.3,I12,
    // F10.4), summary line (A,3I4,I4,2I7,2F12.3,A22) and an empty line.
    ASSERT_EQ(w.run.listing.size(), 3u);
    const std::string blanks18(18, ' ');
    EXPECT_EQ(w.run.listing[0], "       2   1   1   0" + blanks18 + "      80.000       8.000          43   10.0500");
    EXPECT_EQ(w.run.listing[1], "   =>      1   1   0   1      2      2      80.000       8.000                      ");
    EXPECT_EQ(w.run.listing[2], "");
}

TEST(AveragingWalk, EveryReflectionAbsentGivesZeroAverages) {
    Walk w("P 1 21/c 1", {{0, 1, 0, 50, 5, 10.0f}, {0, 3, 0, 60, 6, 11.0f}, {1, 0, 1, 70, 7, 12.0f}});
    w.go();
    EXPECT_EQ(w.run.stats.independent, 0);
    EXPECT_EQ(w.run.stats.absences, 3);
    EXPECT_EQ(w.run.stats.average_intensity, 0.0);
    EXPECT_EQ(w.run.stats.average_sigma, 0.0);
    Print_Merge_Statistics(w.run);
    EXPECT_TRUE(w.listing_has(" => No independent reflection left: the two averages are set to 0"));
    EXPECT_NE(w.console.str().find(" => Average sigma for equivalent reflections :       0.00"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Propagation-vector mode.

TEST(AveragingWalk, PropagationVectorArmsAndUnmatchedSatellites) {
    // k = (1/4, 0, 0) in P -1: -k is not equivalent to k, so the star has the
    // arms k and -k and G_k is the identity alone. (1.25 0 0) is on arm 1
    // (hr 1 0 0), (-1.25 0 0) on arm 2 (hr -1 0 0); (1.3 0 0) on no arm: k =
    // 0 with hr (1 0 0); (2 0 0) and (-2 0 0) are nuclear and equivalent.
    const Vec3<float> k{0.25f, 0.0f, 0.0f};
    Walk w("P -1",
           {{1.25f, 0, 0, 10, 1, 10.0f, 1},
            {-1.25f, 0, 0, 11, 1, 10.05f, 2},
            {1.25f, 0, 0, 12, 1, 10.1f, 3},
            {1.3f, 0, 0, 13, 1, 10.12f, 4},
            {2, 0, 0, 14, 1, 10.14f, 5},
            {-2, 0, 0, 15, 1, 10.16f, 6}},
           true, &k);
    ASSERT_EQ(w.run.kgroup.Arm_Count, 2);
    w.go();
    EXPECT_EQ(w.groups(), (Groups{{0, 2}, {1}, {3}, {4, 5}}));
    const auto& m = w.run.merged;
    EXPECT_EQ(m[0].iv, 1);
    EXPECT_EQ(m[0].hr, (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(m[1].iv, 2);
    EXPECT_EQ(m[1].hr, (std::array<int, 3>{-1, 0, 0}));
    EXPECT_EQ(m[2].iv, 0);
    EXPECT_EQ(m[2].hr, (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(m[3].iv, 0);
    EXPECT_EQ(w.run.stats.absences, 0);
    // Opening line: I8,3F8.4,A18,2F12.3,A3,3I4,I5,I12,F10.4; summary line
    // A,3F8.4,3I7,2F12.3,A22.
    const std::string blanks18(18, ' ');
    EXPECT_EQ(w.run.listing[0], "       1  1.2500  0.0000  0.0000" + blanks18 +
                                    "      10.000       1.000      1   0   0    1           1   10.0000");
    // Mean 11 of 10 and 12 (sigmas 1): sigma_w = 1 = sigma_a.
    EXPECT_EQ(w.run.listing[2],
              "   =>  1.2500  0.0000  0.0000      2      1      3      11.000       1.000                      ");
}

TEST(AveragingWalk, PropagationModeTestsNoAbsences) {
    // (0 1 0) is absent in P 1 21/c 1 but is kept in propagation-vector mode.
    const Vec3<float> k{0.5f, 0.0f, 0.0f};
    Walk w("P 1 21/c 1", {{0, 1, 0, 50, 5, 10.0f}}, true, &k);
    w.go();
    EXPECT_EQ(w.run.stats.absences, 0);
    EXPECT_EQ(w.run.merged.size(), 1u);
    EXPECT_TRUE(w.run.rejected_file.empty());
}

// ---------------------------------------------------------------------------
// Statistics and progress.

TEST(AveragingStatistics, AllSinglesGiveZeros) {
    Walk w("P 1", {{1, 0, 0, 10, 1, 10}, {2, 0, 0, 20, 2, 10.1f}, {3, 0, 0, 30, 3, 10.2f}});
    w.go();
    const Merge_Stats& s = w.run.stats;
    EXPECT_EQ(s.reflections_read, 3);
    EXPECT_EQ(s.independent, 3);
    EXPECT_EQ(s.with_equivalents, 0);
    EXPECT_EQ(s.r_internal, 0.0);
    EXPECT_EQ(s.r_weighted, 0.0);
    EXPECT_EQ(s.average_intensity, 0.0);
    EXPECT_DOUBLE_EQ(s.average_sigma, 2.0);  // (1 + 2 + 3) / 3
}

TEST(AveragingStatistics, HandComputedGroupAndPrintedBlock) {
    // One group 100 (s 2), 110 (s 4) and a single 50 (s 5).
    // mean 102 (weights 0.8, 0.2); A = 2 + 8 = 10, B = 210;
    // C = 0.8*4 + 0.2*64 = 16, E = 0.8*10000 + 0.2*12100 = 10420.
    // R-int = 1000/210 = 4.7619; R-w = 100 sqrt(16/10420) = 3.9185;
    // average intensity 210/2 = 105; sigmas 4 and 5: average 4.5.
    Walk w("P 1", {{1, 0, 0, 100, 2, 10}, {2, 0, 0, 50, 5, 10.05f}, {1, 0, 0, 110, 4, 10.1f}});
    w.go();
    const Merge_Stats& s = w.run.stats;
    EXPECT_EQ(s.with_equivalents, 2);
    EXPECT_NEAR(s.r_internal, 1000.0 / 210.0, 1e-9);
    EXPECT_NEAR(s.r_weighted, 100.0 * std::sqrt(16.0 / 10420.0), 1e-6);
    EXPECT_NEAR(s.average_intensity, 105.0, 1e-9);
    EXPECT_NEAR(s.average_sigma, 4.5, 1e-6);
    const std::size_t before = w.run.listing.size();
    Print_Merge_Statistics(w.run);
    const std::vector<std::string> block(w.run.listing.begin() + static_cast<long>(before), w.run.listing.end());
    const std::vector<std::string> expected = {
        "",
        " => Number of reflections read               :          3",
        " => Number of valid independent   reflections:          2",
        " => Number of obs. with equival.  reflections:          2",
        " => Number of rejected (absences) reflections:          0",
        " => R-internal for equivalent reflections (%):       4.76",
        " => R-weighted for equivalent reflections (%):       3.92",
        " => Average Intensity of reflections         :     105.00",
        " => Average sigma for equivalent reflections :       4.50",
    };
    EXPECT_EQ(block, expected);
    std::string console;
    for (const auto& l : expected) console += l + "\n";
    EXPECT_EQ(w.console.str(), console);
}

TEST(AveragingWalk, ProgressLines) {
    for (const int n : {6000, 12000}) {
        std::vector<Refl> refls;
        for (int i = 0; i < n; ++i) refls.push_back({float(i % 7 + 1), 0, 0, 10, 1, 0.3f * float(i)});
        Walk w("P 1", refls);
        w.go();
        // P = max(100, n div 60): 100 for 6000, 200 for 12000; 60 lines.
        const int period = n == 6000 ? 100 : 200;
        EXPECT_EQ(Progress_Period(n), period);
        std::string expected;
        for (int e = period; e <= n; e += period) {
            std::string l = "=> Reflection:" + std::string(10 - std::to_string(e).size(), ' ') + std::to_string(e);
            expected += l + "\n";
        }
        EXPECT_EQ(w.console.str(), expected) << n;
    }
}

// ---------------------------------------------------------------------------
// Against cctbx: fixtures of tools/apps/mergix_equivalence.py, whole orbits
// with keys 2 asin(lambda / 2d) (plus a jitter below 0.1) and cctbx's asu
// index, is_sys_absent and multiplicity per row.

TEST(AveragingWalk, GroupsEqualCctbxClassesAndAbsences) {
    for (const char* name : {"p21c", "fm3m", "p3121_nofriedel"}) {
        const std::string path = std::string(MERGIX_TEST_DATA) + "/averaging/equivalence_" + name + ".txt";
        std::ifstream in(path);
        ASSERT_TRUE(in) << path;
        std::string symbol, line;
        bool friedel = true;
        std::vector<Refl> refls;
        std::vector<std::array<int, 3>> asu;
        std::vector<int> absent, mult;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            if (line.rfind("symbol ", 0) == 0) {
                symbol = line.substr(7);
                continue;
            }
            if (line.rfind("friedel ", 0) == 0) {
                friedel = line.substr(8) == "1";
                continue;
            }
            std::istringstream row(line);
            int h, k, l, ah, ak, al, ab, m;
            float key;
            ASSERT_TRUE(row >> h >> k >> l >> key >> ah >> ak >> al >> ab >> m) << path << ": " << line;
            refls.push_back({float(h), float(k), float(l), 100.0f, 10.0f, key, static_cast<int>(refls.size()) + 1});
            asu.push_back({ah, ak, al});
            absent.push_back(ab);
            mult.push_back(m);
        }
        ASSERT_FALSE(symbol.empty()) << path;
        ASSERT_GT(refls.size(), 100u) << path;
        Walk w(symbol, refls, friedel);
        w.go();
        const std::size_t n = refls.size();
        int absent_rows = 0;
        for (std::size_t i = 0; i < n; ++i) {
            absent_rows += absent[i];
            EXPECT_EQ(w.run.marks[i] < 0, absent[i] == 1) << name << " row " << i + 1;
            const Vec3<float> h{refls[i].h, refls[i].k, refls[i].l};
            EXPECT_EQ(crystal::Reflection_Multiplicity({int(h[0]), int(h[1]), int(h[2])}, w.run.group, friedel),
                      mult[i])
                << name << " row " << i + 1;
        }
        EXPECT_EQ(w.run.stats.absences, absent_rows) << name;
        EXPECT_EQ(w.run.rejected_file.size(), static_cast<std::size_t>(absent_rows)) << name;
        // Same group exactly when cctbx maps both to one asu index.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) {
                if (absent[i] || absent[j]) continue;
                EXPECT_EQ(w.run.marks[i] == w.run.marks[j], asu[i] == asu[j])
                    << name << " rows " << i + 1 << " and " << j + 1;
            }
        // Whole orbits: every group holds its class's multiplicity.
        for (const Merge_Entry& e : w.run.merged)
            EXPECT_EQ(e.neqv, mult[static_cast<std::size_t>(e.first)]) << name << " group at " << e.first + 1;
    }
}

// ---------------------------------------------------------------------------
// Against numpy and cctbx: fixtures of tools/apps/mergix_merge.py.

struct Merge_Fixture {
    std::string symbol;
    bool friedel = true;
    std::vector<Refl> refls;
    std::vector<std::array<int, 3>> asu;
    std::vector<std::vector<double>> groups;  // first, neqv, mean, sigma, sigma_stati, dubious
    std::vector<double> stats;                // count, absences, r_int, r_w, avg_i, avg_sigma, avg_sigma_stati
    std::vector<std::pair<std::array<int, 3>, std::array<double, 2>>> cctbx;  // asu, mean, sigma
    double r_int = -1.0;
};

Merge_Fixture load_merge_fixture(const std::string& name) {
    Merge_Fixture f;
    const std::string path = std::string(MERGIX_TEST_DATA) + "/averaging/" + name;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream r(line);
        std::string tag;
        r >> tag;
        if (tag == "symbol") {
            f.symbol = line.substr(7);
        } else if (tag == "friedel") {
            int v = 1;
            r >> v;
            f.friedel = v == 1;
        } else if (tag == "refl") {
            Refl x{};
            std::array<int, 3> a{};
            r >> x.h >> x.k >> x.l >> x.intensity >> x.sigma >> x.key >> a[0] >> a[1] >> a[2];
            EXPECT_FALSE(r.fail()) << path << ": " << line;
            x.numor = static_cast<int>(f.refls.size()) + 1;
            f.refls.push_back(x);
            f.asu.push_back(a);
        } else if (tag == "group" || tag == "stats") {
            std::vector<double> v;
            for (double x; r >> x;) v.push_back(x);
            EXPECT_EQ(v.size(), tag == "group" ? 6u : 7u) << path << ": " << line;
            (tag == "group" ? f.groups.emplace_back() : f.stats) = v;
        } else if (tag == "cctbx") {
            std::array<int, 3> a{};
            std::array<double, 2> v{};
            r >> a[0] >> a[1] >> a[2] >> v[0] >> v[1];
            EXPECT_FALSE(r.fail()) << path << ": " << line;
            f.cctbx.push_back({a, v});
        } else if (tag == "r_int") {
            r >> f.r_int;
        }
    }
    return f;
}

// Tolerances: the store is single precision and the reference reads the
// same floats; both sum in double and round the mean and sigma to single
// precision, so they can differ by the summation order (~1e-15) turning one
// float rounding (6e-8 relative) the other way: 3e-7 allows five such steps
// (the values agree to 1.2e-7 today). The statistics sum in double over
// float means and intensities in the same terms: 1e-6 relative (they agree
// to 1e-7 today).
constexpr double value_tolerance = 3e-7;
constexpr double statistic_tolerance = 1e-6;

TEST(AveragingWalk, MeansSigmasAndStatisticsEqualNumpy) {
    const Merge_Fixture f = load_merge_fixture("merge_walk.txt");
    ASSERT_GT(f.refls.size(), 100u);
    ASSERT_EQ(f.stats.size(), 7u);
    for (const bool stati : {false, true}) {
        Walk w(f.symbol, f.refls, f.friedel);
        w.run.settings.statistical_sigmas = stati;
        w.go();
        ASSERT_EQ(w.run.merged.size(), f.groups.size()) << "stati " << stati;
        int dubious = 0;
        for (std::size_t r = 0; r < f.groups.size(); ++r) {
            const auto& g = f.groups[r];
            const Merge_Entry& e = w.run.merged[r];
            EXPECT_EQ(e.first + 1, int(g[0])) << "group " << r + 1;
            EXPECT_EQ(e.neqv, int(g[1])) << "group " << r + 1;
            EXPECT_NEAR(e.mean, g[2], value_tolerance * std::fabs(g[2])) << "group " << r + 1;
            const double sigma = stati ? g[4] : g[3];
            EXPECT_NEAR(e.sigma, sigma, value_tolerance * sigma) << "group " << r + 1 << " stati " << stati;
            EXPECT_EQ(e.dubious, int(g[5])) << "group " << r + 1;
            dubious += e.dubious;
        }
        EXPECT_GE(dubious, 1);
        const Merge_Stats& s = w.run.stats;
        EXPECT_EQ(s.with_equivalents, int(f.stats[0]));
        EXPECT_EQ(s.absences, int(f.stats[1]));
        EXPECT_NEAR(s.r_internal, f.stats[2], statistic_tolerance * f.stats[2]);
        EXPECT_NEAR(s.r_weighted, f.stats[3], statistic_tolerance * f.stats[3]);
        EXPECT_NEAR(s.average_intensity, f.stats[4], statistic_tolerance * f.stats[4]);
        const double avg_sigma = stati ? f.stats[6] : f.stats[5];
        EXPECT_NEAR(s.average_sigma, avg_sigma, statistic_tolerance * avg_sigma);
    }
}

// cctbx's merge_equivalents(use_internal_variance=False): the weighted mean
// of every class, and 1/sqrt(sum 1/s^2) = sqrt(sum s^2)/n (the statistical
// sigma) for these classes of equal sigmas; r_int = R-internal / 100.
TEST(AveragingWalk, MeansAndStatisticalSigmasEqualCctbxMergeEquivalents) {
    const Merge_Fixture f = load_merge_fixture("merge_cctbx.txt");
    ASSERT_GT(f.cctbx.size(), 20u);
    Walk w(f.symbol, f.refls, f.friedel);
    w.run.settings.statistical_sigmas = true;
    w.go();
    ASSERT_EQ(w.run.merged.size(), f.cctbx.size());
    for (const Merge_Entry& e : w.run.merged) {
        const auto& a = f.asu[static_cast<std::size_t>(e.first)];
        const auto it = std::find_if(f.cctbx.begin(), f.cctbx.end(), [&](const auto& c) { return c.first == a; });
        ASSERT_NE(it, f.cctbx.end()) << "no cctbx class for the group at " << e.first + 1;
        EXPECT_NEAR(e.mean, it->second[0], value_tolerance * std::fabs(it->second[0])) << e.first + 1;
        EXPECT_NEAR(e.sigma, it->second[1], value_tolerance * it->second[1]) << e.first + 1;
    }
    EXPECT_NEAR(w.run.stats.r_internal, 100.0 * f.r_int, statistic_tolerance * 100.0 * f.r_int);
}

// ---------------------------------------------------------------------------
// The inline equivalence test against the library's.

TEST(EquivalenceTest, AgreesWithTheLibraryOnATableOfCases) {
    struct Group_Case {
        const char* symbol;
        Vec3<float> k;  // propagation vector for the G_k form
    };
    const std::vector<Group_Case> groups = {
        {"P 1", {0.5f, 0, 0}},          {"P -1", {0.25f, 0, 0}},       {"P 1 21/c 1", {0.5f, 0, 0.5f}},
        {"P 2 2 2", {0, 0, 0.5f}},      {"P 4/m m m", {0.5f, 0.5f, 0}}, {"P 3 1 2", {0, 0, 0.5f}},
        {"P 63/m m c", {1.0f / 3, 1.0f / 3, 0}}, {"P 4 3 2", {0.5f, 0.5f, 0.5f}}, {"F m -3 m", {1, 0, 0}},
        {"I a -3 d", {0, 0, 1}},        {"R -3 c", {0, 0, 1.5f}},      {"P 61", {0, 0, 0.1f}},
    };
    core::Set_Math_Epsilon(0.01f);
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> idx(-6, 6);
    std::uniform_real_distribution<float> frac(-0.5f, 0.5f);
    const float nudges[] = {0.0f, 1.9e-4f, -1.9e-4f, 2.1e-4f, -2.1e-4f, 0.3f};
    long pairs = 0, matches = 0;
    for (const auto& gc : groups) {
        symmetry::Space_Group_Data g;
        symmetry::Set_SpaceGroup(gc.symbol, g);
        crystal::Kvector_Group kg;
        crystal::Build_Kvector_Group(gc.k, g, kg);
        for (const bool friedel : {true, false}) {
            const Equivalence_Test t = Equivalence_Test::of_group(g, friedel);
            const Equivalence_Test tk = Equivalence_Test::of_kvector_group(kg, friedel);
            EXPECT_TRUE(t.prefilter_on()) << gc.symbol;
            for (int trial = 0; trial < 100; ++trial) {
                Vec3<float> h{float(idx(rng)), float(idx(rng)), float(idx(rng))};
                if (trial % 3 == 1) h = {h[0] + frac(rng), h[1], h[2] + frac(rng)};
                // Candidates: images of h under every operator (and their
                // negatives), nudged about the tolerance, and random ones.
                std::vector<Vec3<float>> cand;
                for (const auto& op : g.Operators) {
                    const Vec3<float> r = crystal::Rotate_Kvector(h, op.Rotation_Part);
                    cand.push_back(r);
                    cand.push_back({-r[0], -r[1], -r[2]});
                }
                cand.push_back({float(idx(rng)), float(idx(rng)), float(idx(rng))});
                for (auto c : cand) {
                    const float nudge = nudges[static_cast<std::size_t>(rng() % 6)];
                    c[rng() % 3] += nudge;
                    const bool lib = crystal::Reflections_Equivalent_Real(h, c, g, friedel);
                    const bool mine = t.equivalent(h, c);
                    ASSERT_EQ(mine, lib) << gc.symbol << " friedel " << friedel << " h " << h[0] << ' ' << h[1]
                                         << ' ' << h[2] << " k " << c[0] << ' ' << c[1] << ' ' << c[2];
                    const bool libk = crystal::Kvector_Group_Equiv(h, c, kg, friedel);
                    ASSERT_EQ(tk.equivalent(h, c), libk) << gc.symbol << " G_k, friedel " << friedel;
                    // The prefilter never rules out an accepted pair.
                    if (lib) {
                        ASSERT_TRUE(t.may_be_equivalent(t.invariant(h), Equivalence_Test::norm1(h), t.invariant(c),
                                                        Equivalence_Test::norm1(c)))
                            << gc.symbol;
                    }
                    if (libk) {
                        ASSERT_TRUE(tk.may_be_equivalent(tk.invariant(h), Equivalence_Test::norm1(h),
                                                         tk.invariant(c), Equivalence_Test::norm1(c)))
                            << gc.symbol << " G_k";
                    }
                    ++pairs;
                    matches += lib ? 1 : 0;
                }
            }
        }
    }
    // Both answers occur often enough for the table to mean something.
    EXPECT_GT(matches, pairs / 10);
    EXPECT_LT(matches, pairs);
}

TEST(EquivalenceTest, PrefilterRejectsNonEquivalentsInTheCubicGroup) {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup("F m -3 m", g);
    const Equivalence_Test t = Equivalence_Test::of_group(g, true);
    EXPECT_EQ(t.operator_count(), 48);
    // G = 48 I for the 48 signed permutations: Q(h) = 48 |h|^2.
    EXPECT_DOUBLE_EQ(t.invariant({1, 2, 3}), 48.0 * 14);
    // |h|^2 14 vs 17: ruled out; (1 2 3) vs (3 -1 2): kept.
    EXPECT_FALSE(t.may_be_equivalent(t.invariant({1, 2, 3}), 6, t.invariant({2, 2, 3}), 7));
    EXPECT_TRUE(t.may_be_equivalent(t.invariant({1, 2, 3}), 6, t.invariant({3, -1, 2}), 6));
}

}  // namespace
}  // namespace kestrel::mergix

namespace kestrel::mergix {
namespace {

// ---- Cost of the walk and its groups against the plain window loop ----------

// N random observations (d > 0.9 A) of a 60 x 70 x 80 A, beta = 105 deg
// P 1 21/c 1 crystal at two wavelengths, ordered by key as the reader and the
// ordering leave them (satellites in a second case: k = (1/2, 0, 1/3)).
struct Random_Set {
    Mergix_Run run;
    std::ostringstream console;
    Random_Set(int n, float lambda, unsigned seed, bool satellites) {
        core::Set_Math_Epsilon(0.01f);
        run.console = &console;
        run.settings.wavelength = lambda;
        crystal::Build_Crystal_Cell({60.0f, 70.0f, 80.0f}, {90.0f, 105.0f, 90.0f}, run.settings.cell);
        symmetry::Set_SpaceGroup("P 1 21/c 1", run.group);
        const Vec3<float> k{0.5f, 0.0f, 1.0f / 3.0f};
        if (satellites) {
            run.settings.kvec_given = true;
            run.settings.kvec = k;
            crystal::Build_Kvector_Group(k, run.group, run.kgroup);
        }
        std::mt19937 gen(seed);
        // Few distinct indices, so that groups have several members.
        std::uniform_int_distribution<int> hd(-8, 8), kd(-9, 9), ld(-10, 10), sat(0, 2);
        std::uniform_real_distribution<float> level(10.0f, 1000.0f);
        while (run.n() < n) {
            Vec3<float> h{float(hd(gen)), float(kd(gen)), float(ld(gen))};
            if (satellites && sat(gen) > 0)
                for (int c = 0; c < 3; ++c) h[c] += (sat(gen) == 1 ? 1.0f : -1.0f) * k[c];
            const float s = crystal::Reflection_Sintl_Real(h, run.settings.cell);
            if (s < 1e-4f || s > 1.0f / (2.0f * 0.9f)) continue;
            Stored_Reflection r;
            r.h = h;
            r.intensity = level(gen);
            r.sigma = 0.05f * r.intensity + 1.0f;
            r.angles[0] = 2.0f * core::Asind_sp(lambda * s);
            run.store.push_back(r);
        }
        std::stable_sort(run.store.begin(), run.store.end(),
                         [](const Stored_Reflection& a, const Stored_Reflection& b) { return a.key() < b.key(); });
    }
};

// The groups of the walk as the plain loop over the window finds them with
// the library's equivalence tests: every later position within 0.2 of the
// opening's key is tested, marked or not.
std::vector<int> plain_window_marks(const Mergix_Run& run) {
    const int n = run.n();
    std::vector<int> marks(static_cast<std::size_t>(n), -1);
    for (int e = 0; e < n; ++e) {
        if (marks[static_cast<std::size_t>(e)] >= 0) continue;
        Vec3<float> h = run.store[static_cast<std::size_t>(e)].h;
        int iv = 0;
        auto arm = [&](const Vec3<float>& x) {
            for (int j = 0; j < run.kgroup.Arm_Count; ++j) {
                const Vec3<float>& k = run.kgroup.Arms[static_cast<std::size_t>(j)];
                const Vec3<float> v{x[0] - k[0], x[1] - k[1], x[2] - k[2]};
                if (core::All_Integral_Vector(core::VecView<const float>(v))) return j + 1;
            }
            return 0;
        };
        if (run.settings.kvec_given) {
            iv = arm(h);
        } else {
            for (float& x : h) x = std::round(x);
            if (crystal::Reflection_Absent_Real(h, run.group)) continue;
        }
        marks[static_cast<std::size_t>(e)] = e;
        const float key = run.store[static_cast<std::size_t>(e)].key();
        for (int l = e + 1; l < n && std::fabs(key - run.store[static_cast<std::size_t>(l)].key()) <= 0.2f; ++l) {
            const Vec3<float>& c = run.store[static_cast<std::size_t>(l)].h;
            bool member = false;
            if (!run.settings.kvec_given)
                member = crystal::Reflections_Equivalent_Real(h, c, run.group, run.settings.friedel);
            else if (arm(c) == iv)
                member = iv > 0 ? crystal::Kvector_Group_Equiv(h, c, run.kgroup, run.settings.friedel)
                                : crystal::Reflections_Equivalent_Real(h, c, run.group, run.settings.friedel);
            if (member) marks[static_cast<std::size_t>(l)] = e;
        }
    }
    return marks;
}

// The walk finds the groups of the plain loop, and puts to the equivalence
// test a number of pairs that grows with N (each candidate one of the
// opening's equivalents), whatever the wavelength: at 0.0251 A (electrons)
// every key lies within a few degrees, and the plain loop tests about
// N^2 / 2 pairs there.
TEST(WalkCost, CandidatesLinearInNAtEveryWavelengthAndTheGroupsOfThePlainLoop) {
    struct Case {
        int n;
        float lambda;
        bool satellites;
    };
    const Case cases[] = {{2000, 0.7107f, false}, {8000, 0.7107f, false}, {2000, 0.0251f, false},
                          {8000, 0.0251f, false}, {3000, 0.7107f, true},  {3000, 0.0251f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " at " + std::to_string(c.lambda) + (c.satellites ? " k" : ""));
        Random_Set set(c.n, c.lambda, 117u + static_cast<unsigned>(c.n), c.satellites);
        Average_Equivalents(set.run);
        Merge_Statistics(set.run);
        EXPECT_EQ(set.run.marks, plain_window_marks(set.run));
        // Each candidate is an equivalent of the opening, so a member: at
        // most one test per stored reflection and group that takes it.
        long long members = 0;
        for (const Merge_Entry& m : set.run.merged) members += m.neqv - 1;
        EXPECT_LE(set.run.candidate_comparisons, c.n) << "members " << members;
        EXPECT_GE(set.run.candidate_comparisons, members);
    }
    core::Reset_Math_Epsilon();
}

}  // namespace
}  // namespace kestrel::mergix
