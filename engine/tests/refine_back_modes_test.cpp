// SPDX-License-Identifier: GPL-3.0-or-later
// A whole job on a phase refined in symmetry-mode amplitudes (Jbt 6): the
// simulated tetragonal perovskite of tests/data/refine/batio3_modes (made by
// tools/engine/refine_sim/refine_sim.py modes: cctbx F^2 of the structure
// displaced by two polar modes, numpy profile, seeded Poisson noise).
// - Noise-free data refine back to the truth (3e-5 relative; the zero to
//   2.5e-6 degrees; the amplitudes, which move positions by a tenth of their
//   value, to 1e-4 absolute).
// - Noisy data: every parameter, the amplitudes with them, within 3 sigma of
//   the truth and within 0.1 sigma of scipy's least_squares on the
//   simulator's own model; the positions written back are the parent
//   positions plus amplitude x coefficient x vector.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

TEST(RefineBackModes, NoiseFreePatternGivesTheTruth) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_refine_reference("batio3_modes");
    auto job = run_refine_job(dir, "batio3_modes.pcr", "batio3_modes_clean.dat");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    for (const auto& p : ref.p) {
        const double v = refine_value_at(*job, p.where);
        double tol = p.truth == 0 ? 1e-5 : 3e-5 * std::abs(p.truth);
        // The zero to a third of the spacing of single-precision 2theta at
        // the last points (7.6e-6 degrees above 64 degrees).
        if (p.where == "pattern-slot-1") tol = std::max(tol, 2.5e-6);
        if (p.name[0] == 'A') tol = 1e-4;
        EXPECT_NEAR(v, p.truth, tol) << p.name;
    }
    EXPECT_LT(job->state.r.cycle.Chi2, 1e-3);
}

TEST(RefineBackModes, NoisyPatternGivesTheAmplitudesWithinThreeSigma) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_refine_reference("batio3_modes");
    auto job = run_refine_job(dir, "batio3_modes.pcr", "batio3_modes.dat");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    const auto& a = job->arrays;
    int amplitudes = 0;
    for (const auto& p : ref.p) {
        const double v = refine_value_at(*job, p.where);
        const double sigma = a.SVALX.data[static_cast<std::size_t>(p.number)];
        EXPECT_GT(sigma, 0.0) << p.name;
        EXPECT_LE(std::abs(v - p.truth), 3.0 * sigma) << p.name << " sigma " << sigma;
        EXPECT_LE(std::abs(v - p.scipy), 0.1 * p.scipy_sigma) << p.name << " scipy " << p.scipy;
        EXPECT_NEAR(sigma, p.scipy_sigma, 0.05 * p.scipy_sigma) << p.name;
        amplitudes += p.name[0] == 'A';
    }
    EXPECT_EQ(amplitudes, 2);
    // The structure files of the job show the distorted structure: z of Ti,
    // O1 and O2 moved by 0.1 A1, 0.1 A2 and 0.1 A2 from 1/2, 0 and 1/2.
    const auto& r = job->state.r;
    const double A1 = r.phase_params[0].get().Par_Value[0][97], A2 = r.phase_params[0].get().Par_Value[0][98];
    EXPECT_NEAR(r.atoms[1].Atom_Value[2], 0.5 + 0.1 * A1, 1e-6);
    EXPECT_NEAR(r.atoms[2].Atom_Value[2], 0.0 + 0.1 * A2, 1e-6);
    EXPECT_NEAR(r.atoms[3].Atom_Value[2], 0.5 + 0.1 * A2, 1e-6);
    EXPECT_NEAR(r.atoms[0].Atom_Value[2], 0.0, 1e-7);
    EXPECT_NEAR(job->state.r.cycle.Chi2, 1.0, 3.0 * std::sqrt(2.0 / ref.nu_b));
}

}  // namespace
}  // namespace kestrel::engine
