// SPDX-License-Identifier: GPL-3.0-or-later
// Merging of the observed reflections of a magnetic phase from the engine's
// arrays (equal sin(theta)/lambda and calculated value): the weighted mean
// and its sigma by hand, the merged intensity file without the reflections
// whose calculated value is below 0.01, the RF factor after averaging, and
// file names that hold a phase number above 9 in full.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/intensities/merging.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.push_back(line);
    }
    return out;
}

TEST(IntensityMergeOut, MeanSigmaMergedFileAndRf) {
    test::Scratch_Dir dir;
    test::Message_Capture cap;
    constexpr int MaxR = 10;
    auto job = test::small_job(1, 30, MaxR, 6, 4);
    Allocate_Dynamic_Arrays(*job);
    engine_session().files.Control_Code = "job";
    auto& st = job->state;
    const int p = 12;
    st.r.run.Nph = p;
    st.kept.header.Title = "merge test";
    st.r.intensities.Data[0][p - 1].Lambda = 1.0f;
    st.r.phase_params[0].ref().Par_Value[p - 1][0] = 2.0f;  // scale 1
    auto& a = job->arrays;
    int count = 0;
    auto add = [&](int h, int k, int l, float I, float sigma, float ff, float s) {
        const int r0 = MaxR - 1 - count++;
        Reflection_At(a.IREFS, r0, 0) = *Encode_Reflection_Code(h, k, l, 0, p);
        Reflection_At(a.FOBS, r0, 0) = I;
        Reflection_At(a.SIGM, r0, 0) = sigma;
        Reflection_At(a.ICOD, r0, 0) = 1;
        Reflection_At(a.FF, r0, 0) = ff;
        Reflection_At(a.CORR, r0, 0) = 1.0f;
        REFS_at(a.REFS, r0, 3, 0) = s;
        st.r.reflections.Phase_Reflection_Count[0][p - 1] = count;
    };
    // Three of one sin(theta)/lambda and calculated value 2 x 10 = 20,
    // sigma 1, 2, 2: W = 1.5, weights 2/3, 1/6, 1/6, M = 100,
    // V = (100 + 100) / 6 = 33.33, S = (1 + 2 + 2) / 2 = 2.5, sigma_M = sqrt V = 5.7735.
    add(1, 0, 0, 100.0f, 1.0f, 10.0f, 0.1f);
    add(0, 1, 0, 110.0f, 2.0f, 10.0f, 0.1f);
    add(0, 0, 1, 90.0f, 2.0f, 10.0f, 0.1f);
    // Calculated 0.005: listed, not in the merged file, in the RF factor.
    add(1, 1, 0, 7.0f, 1.0f, 0.0025f, 0.2f);
    const float RF = Merge_Equivalents_Out(*job, 1, p);
    // RF = 100 (|100 - 20| + |7 - 0.005|) / (100 + 7).
    EXPECT_NEAR(RF, 100.0 * (80.0 + 6.995) / 107.0, 1e-3);
    test::expect_lines(lines_of(dir.read("job_12_1_merged.int")),
                       {"merge test", "(3i4,2f13.4,i3,4f8.4)", "!  Lambda  Itypdata  iPow", "  1.0000       0       0",
                        "   1   0   0     100.0000       5.7735  1 20.0000  0.1000"});
    const auto mrg = lines_of(dir.read("job_12_1.mrg"));
    ASSERT_FALSE(mrg.empty());
    EXPECT_EQ(mrg[0], " DATA REDUCTION FILE");
    bool unique_listed = false;
    for (const auto& l : mrg) unique_listed = unique_listed || l == "   1   1   0       7.0000       1.0000  1  0.0050  0.2000";
    EXPECT_TRUE(unique_listed);
    // R-internal = 100 (0 + 10 + 10) / 300.
    bool r_internal = false;
    for (const auto& l : mrg) r_internal = r_internal || l == " => R-internal for equivalent reflections (%):   6.67";
    EXPECT_TRUE(r_internal);
}

}  // namespace
}  // namespace kestrel::engine
