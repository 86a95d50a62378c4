// SPDX-License-Identifier: GPL-3.0-or-later
// A refinement started from U, V, W whose Gaussian FWHM squared is negative
// over part of the pattern: the reflections there take the fixed width
// 1e-10, which is a bound and carries no derivative with respect to U, V,
// W (its 1/HG would make their normal-matrix entries grow by about 1e10 and
// freeze them), and a step of U, V, W that would make the width squared
// more negative in the range is taken back with halved multipliers. The
// fixture (tests/data/refine/nacl_tch*, made by tools/engine/refine_sim/
// refine_sim.py tch) is rock salt under the Thompson-Cox-Hastings
// pseudo-Voigt with U, V, W started at 0.01, -0.06, 0.05: 0.01 t^2 - 0.06 t
// + 0.05 < 0 for tan(theta) between 1 and 5, i.e. every reflection above
// 2theta 90 degrees (seven of them in the range, 97.6 to 123.8 degrees).
// The whole job reaches scipy's least squares on the simulator's model
// (the same bound on the Gaussian width) from the same start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

TEST(RefineFixedGaussianWidth, NoiseFreePatternGivesTheTruthFromTheNegativeStart) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_refine_reference("nacl_tch");
    auto job = run_refine_job(dir, "nacl_tch.pcr", "nacl_tch_clean.dat");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    // The zero point in degrees, to a quarter of the spacing of
    // single-precision 2theta above 64 degrees (7.6e-6): it comes out
    // 1.1e-6 off, from the truth as from the start.
    expect_noise_free_truth(*job, ref, 2e-6);
}

TEST(RefineFixedGaussianWidth, NegativeStartingWidthsConvergeToTheIndependentFit) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_refine_reference("nacl_tch");
    auto job = run_refine_job(dir, "nacl_tch.pcr", "nacl_tch.dat");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    expect_scipy_agreement(*job, ref);

    // The first cycle's listing says at how many reflections the width was
    // fixed: at least the seven above 90 degrees in the range.
    const std::string out = dir.read("job.out");
    const std::string head = " => Gaussian FWHM fixed to 1.0e-10 at";
    const std::size_t at = out.find(head);
    ASSERT_NE(at, std::string::npos);
    std::istringstream is(out.substr(at + head.size(), 40));
    int count = 0;
    std::string word;
    is >> count >> word;
    EXPECT_GE(count, 7);
    EXPECT_EQ(word, "reflections");
}

}  // namespace
}  // namespace kestrel::engine
