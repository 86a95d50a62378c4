// SPDX-License-Identifier: GPL-3.0-or-later
// The profile-file reader on files that the refinement program writes: kesref
// run in a scratch directory on the bundled example and on the simulated
// jobs of engine/tests/data/refine (tools/engine/refine_sim/refine_sim.py:
// the two-phase mixture and the time-of-flight bank), in both tab-separated
// layouts, with an excluded region. The columns are checked against a
// separate reading of the same lines (split at the tabs, strtod), the ticks
// against the reflection list the same run writes (.hkl).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "files/prf_reader.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kesref_job.hpp"
#include "kestrel/testing/scratch_dir.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

class KesrefPrf : public ::testing::TestWithParam<Job> {};

TEST_P(KesrefPrf, ReaderAgreesWithTheLinesAndTheReflectionList) {
    const Job job = GetParam();
    kestrel::testing::Scratch_Dir dir("kesref_prf");
    ASSERT_TRUE(Run_Kesref_Job(dir.path(), job)) << "kesref on " << job.name;

    // ---- The file read on its own: line 2, the headings, the columns.
    const std::vector<std::string> l = lines_of(dir.path() / "job.prf");
    ASSERT_GT(l.size(), 4u);
    std::istringstream g(l[1]);
    int nph = 0, npts = 0, uni = -1;
    double l1 = 0, l2 = 0, zero = 0, a6 = 0, a7 = 0;
    g >> nph >> npts >> l1 >> l2 >> zero >> a6 >> a7 >> uni;
    ASSERT_EQ(nph, job.phases);
    const bool tof = uni == 1;
    // Constant wavelength without systematic shifts: the shift is the zero.
    if (!tof) {
        ASSERT_TRUE(a6 == 0 && a7 == 0);
    }
    std::size_t h = 2;
    while (h < l.size() && l[h].rfind(tof ? " T.O.F.\t" : " 2Theta\t", 0) != 0) ++h;
    ASSERT_LT(h, l.size());
    const bool combined = l[h].find("Bragg") != std::string::npos;
    EXPECT_EQ(combined, job.prf == -3);

    instrument::Diffraction_Pattern pattern;
    Prf_Data prf;
    bool error = true;
    std::string message;
    std::vector<float> difference;
    Read_Prf_File(dir.file("job.prf"), pattern, prf, error, message, &difference);
    ASSERT_FALSE(error) << message;
    ASSERT_EQ(pattern.npts, npts);
    EXPECT_EQ(std::string(core::trim_right(pattern.scat_var)), tof ? "TOF" : "2theta");
    const float z = static_cast<float>(zero);
    double ymax = 0;
    for (int i = 0; i < npts; ++i) {
        const auto f = split_tabs(l[h + 1 + static_cast<std::size_t>(i)]);
        ASSERT_GE(f.size(), 5u);
        const std::string at = "point " + std::to_string(i + 1);
        EXPECT_FLOAT_EQ(pattern.x[static_cast<std::size_t>(i)],
                        std::strtof(f[0].c_str(), nullptr) - z)
            << at;
        EXPECT_FLOAT_EQ(pattern.y[static_cast<std::size_t>(i)], std::strtof(f[1].c_str(), nullptr))
            << at;
        EXPECT_FLOAT_EQ(pattern.y_calc[static_cast<std::size_t>(i)],
                        std::strtof(f[2].c_str(), nullptr))
            << at;
        EXPECT_FLOAT_EQ(difference[static_cast<std::size_t>(i)], std::strtof(f[3].c_str(), nullptr))
            << at;
        EXPECT_FLOAT_EQ(pattern.background[static_cast<std::size_t>(i)],
                        std::strtof(f[4].c_str(), nullptr))
            << at;
        const double x = std::strtod(f[0].c_str(), nullptr);
        if (!(job.excluded && x >= 40.0 && x <= 44.0))
            ymax = std::max(
                {ymax, std::strtod(f[1].c_str(), nullptr), std::strtod(f[2].c_str(), nullptr)});
    }
    EXPECT_NEAR(pattern.ymax, ymax, 1e-6 * ymax);
    if (job.excluded) {
        ASSERT_EQ(prf.N_Excluded, 1);
        EXPECT_FLOAT_EQ(prf.Excluded_Low[0], 40.0f - z);
        EXPECT_FLOAT_EQ(prf.Excluded_High[0], 44.0f - z);
    }

    // ---- The ticks: each phase's reflections are that phase's block of
    // the reflection list, at its positions (the list gives 2theta, or for
    // time of flight T without its Dtt2 d^2 term, to three decimals). The
    // profile file also marks the reflections just beyond the end of the
    // range whose tails reach into it, which the list leaves out.
    auto blocks = hkl_blocks(dir.path() / "job.hkl");
    std::size_t listed = 0;
    for (const auto& [p, v] : blocks) listed += v.size();
    ASSERT_GE(prf.N_Reflections, static_cast<int>(listed));
    ASSERT_GT(listed, 0u);
    int beyond = 0;
    for (int r = 0; r < prf.N_Reflections; ++r) {
        const auto ri = static_cast<std::size_t>(r);
        const Prf_Reflection c = Decode_Prf_Reflection_Code(prf.Reflection_Code[ri]);
        EXPECT_EQ(c.phase, prf.Phase_Index[ri]);
        auto& block = blocks[prf.Phase_Index[ri]];
        bool found = false;
        for (auto it = block.begin(); it != block.end(); ++it) {
            const auto [hh, kk, ll, d, t] = *it;
            const double want = tof ? t + a7 * d * d : t;
            if (hh == c.h && kk == c.k && ll == c.l && std::abs(prf.Position[ri] - want) < 0.002) {
                block.erase(it);
                found = true;
                break;
            }
        }
        const float x = prf.Position[ri];
        bool inside = x > pattern.xmin + 0.01f && x < pattern.xmax - 0.01f;
        // Nor does it list the reflections of an excluded region.
        for (int j = 0; j < prf.N_Excluded; ++j)
            if (x >= prf.Excluded_Low[static_cast<std::size_t>(j)] - 0.05f &&
                x <= prf.Excluded_High[static_cast<std::size_t>(j)] + 0.05f)
                inside = false;
        if (!found) ++beyond;
        EXPECT_TRUE(found || !inside) << "reflection " << r + 1 << " (" << c.h << " " << c.k << " "
                                      << c.l << ") phase " << prf.Phase_Index[ri] << " at " << x;
    }
    EXPECT_EQ(beyond, prf.N_Reflections - static_cast<int>(listed));
    for (const auto& [p, v] : blocks)
        EXPECT_TRUE(v.empty()) << "phase " << p << ": " << v.size() << " left";
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, KesrefPrf,
    ::testing::Values(Job{"pbso4_separate", "examples/kesref", "pbso4", 3, false, 1},
                      Job{"pbso4_combined", "examples/kesref", "pbso4", -3, false, 1},
                      Job{"pbso4_excluded", "examples/kesref", "pbso4", 3, true, 1},
                      Job{"mixture_separate", "engine/tests/data/refine", "mixture", 3, false, 2},
                      Job{"mixture_combined", "engine/tests/data/refine", "mixture", -3, false, 2},
                      Job{"silicon_tof", "engine/tests/data/refine", "silicon_tof", 3, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel::tracewell
