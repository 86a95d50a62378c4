// SPDX-License-Identifier: GPL-3.0-or-later
// Whole refinement cycles on several threads: the simulated PbSO4 job with
// the TCH pseudo-Voigt and axial asymmetry (S_L, D_L) over its range, three
// cycles, run on 1, 2, 3 and 5 threads of the engine's pool. The refined
// values, the calculated pattern and background, the Bragg R-factor and the
// F of every reflection are bit-identical: the profile pass, the normal
// matrix, the background of each cycle (a cosine series) and the Bragg
// R-factors' integrals all run on the pool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "refine_fixture.hpp"

namespace kestrel::engine::test {
namespace {

std::string replaced(std::string s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

std::string asymmetric_job() {
    std::string pcr = refine_fixture("pbso4.pcr");
    pcr = replaced(pcr, "\n   1   5   1  -5", "\n   1   7   1  -5");
    pcr = replaced(pcr, " 1.500000 1.500000  0.00000   70.000  8.0000  0.0000  0.0000    0.00",
                   " 1.500000 1.500000  0.00000   70.000  8.0000  0.0000  0.0000  160.00");
    pcr = replaced(pcr, "\n 20  0.01", "\n  3  0.01");
    pcr = replaced(pcr, "0.00   0   5   0\n", "0.00   0   7   0\n");
    pcr = replaced(pcr,
                   "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
                   "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
                   "     0.00     0.00     0.00     0.00     0.00     0.00\n",
                   "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L\n"
                   "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.02000  0.01000\n"
                   "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00\n");
    return pcr;
}

struct Outcome {
    std::vector<float> phase_values, atom_values, yc, bk, ff;
    float r_bragg = 0.0f;
};

Outcome run_on(int threads) {
    Scratch_Dir dir;
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", asymmetric_job());
    dir.write("data.dat", refine_fixture("pbso4.dat"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    auto job = std::make_unique<Engine_Job>();
    job->Calculation_Threads = threads;
    Run_Pcr_Job(*job, 0);
    Outcome o;
    const auto& r = job->state.r;
    const auto& pv = r.phase_params[0].get().Par_Value[0];
    o.phase_values.assign(pv.begin(), pv.end());
    for (const Atom_Entry& a : r.atoms) o.atom_values.insert(o.atom_values.end(), a.Atom_Value.begin(), a.Atom_Value.end());
    const auto& a = job->arrays;
    for (int i = 0; i < r.pattern[0].NPTS; ++i) o.yc.push_back(Reflection_At(a.YC, i, 0));
    for (int i = 0; i < r.pattern[0].NPTS; ++i) o.bk.push_back(Reflection_At(a.BK, i, 0));
    for (int k = 0; k < r.reflections.Phase_Reflection_Count[0][0]; ++k) o.ff.push_back(Reflection_At(a.FF, k, 0));
    o.r_bragg = r.phase_pattern[0][0].R_Bragg;
    return o;
}

template <class T>
bool same_bits(const std::vector<T>& x, const std::vector<T>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(T)) == 0;
}

TEST(Cycle_Threads, AsymmetricRefinementIsBitIdenticalOnOneTwoAndThreeThreads) {
    const Outcome one = run_on(1);
    ASSERT_GT(one.yc.size(), 2000u);
    ASSERT_GT(one.ff.size(), 100u);
    ASSERT_NE(one.bk.front(), one.bk.back()) << "a background that varies over the range";
    EXPECT_GT(one.r_bragg, 0.0f);
    for (int threads : {2, 3, 5}) {
        const Outcome many = run_on(threads);
        EXPECT_TRUE(same_bits(one.phase_values, many.phase_values)) << threads;
        EXPECT_TRUE(same_bits(one.atom_values, many.atom_values)) << threads;
        EXPECT_TRUE(same_bits(one.yc, many.yc)) << threads;
        EXPECT_TRUE(same_bits(one.bk, many.bk)) << threads;
        EXPECT_TRUE(same_bits(one.ff, many.ff)) << threads;
        EXPECT_EQ(std::memcmp(&one.r_bragg, &many.r_bragg, sizeof(float)), 0) << threads;
    }
}

}  // namespace
}  // namespace kestrel::engine::test
