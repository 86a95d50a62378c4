// SPDX-License-Identifier: GPL-3.0-or-later
// A whole refinement of a magnetic structure on patterns of the independent
// simulator (tools/engine/refine_sim/refine_sim.py, its magnetic mode: cctbx
// nuclear F^2 plus a numpy magnetic intensity with the moment perpendicular
// to the scattering vector and Brown's <j0> form factor of Fe3+): bcc iron's
// two atoms with opposite moments along a (k = 0), a nuclear phase in
// I m -3 m and a magnetic phase in P 1 sharing scale, widths and cell; the
// moment of Fe1 refined with multiplier +1 and that of Fe2 with -1.
// - Noise-free data: every parameter back to the truth within 3e-5 relative
//   (1e-5 absolute for a truth of 0), chi-square near 0.
// - Noisy data: every parameter within 3 sigma of the truth, within 0.1
//   sigma of scipy's least_squares on the simulator's own model, sigmas
//   within 5 % of scipy's, chi-square within 1 +- 3 sqrt(2/nu).
// The two phases make the reflection rows of the pattern be sorted together
// in the first cycle; the refinement only comes back to the truth when the
// cycles follow each reflection through that sort.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

const Atom_Entry* atom_named(const Engine_Job& job, const std::string& label) { return refine_atom_named(job, label); }
Refine_Reference read_reference() { return read_refine_reference("fe_afm"); }
double value_at(const Engine_Job& job, const std::string& where) { return refine_value_at(job, where); }
std::unique_ptr<Engine_Job> run_job(const Scratch_Dir& dir, const std::string& data) {
    return run_refine_job(dir, "fe_afm.pcr", data);
}

// What both phases share and the moments tied with opposite multipliers.
void expect_ties(const Engine_Job& job) {
    const auto& r = job.state.r;
    EXPECT_FLOAT_EQ(r.phase_params[0].get().Par_Value[1][0], r.phase_params[0].get().Par_Value[0][0]);  // scale
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(r.phase_pattern[0][1].Cell_Parameters[i], r.phase_pattern[0][0].Cell_Parameters[0]);
    const Atom_Entry *fe1 = atom_named(job, "Fe1"), *fe2 = atom_named(job, "Fe2");
    ASSERT_TRUE(fe1 && fe2);
    EXPECT_FLOAT_EQ(fe2->Atom_Value[5], -fe1->Atom_Value[5]);
}

TEST(RefineMagnetic, NoiseFreePatternGivesTheTrueMoment) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_reference();
    ASSERT_EQ(ref.p.size(), 11u);
    auto job = run_job(dir, "fe_afm_clean.dat");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    for (const auto& p : ref.p) {
        const double tol = p.truth == 0 ? 1e-5 : 3e-5 * std::abs(p.truth);
        EXPECT_NEAR(value_at(*job, p.where), p.truth, tol) << p.name;
    }
    expect_ties(*job);
    EXPECT_LT(job->state.r.cycle.Chi2, 1e-3);
    const std::string out = dir.read("job.out");
    EXPECT_NE(out.find(" => Magnetic moment parameters, shifts, and standard deviations"), std::string::npos);
}

TEST(RefineMagnetic, NoisyPatternGivesTheMomentWithinThreeSigma) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_reference();
    auto job = run_job(dir, "fe_afm.dat");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    const auto& a = job->arrays;
    for (const auto& p : ref.p) {
        const double v = value_at(*job, p.where);
        const double sigma = a.SVALX.data[static_cast<std::size_t>(p.number)];
        EXPECT_GT(sigma, 0.0) << p.name;
        EXPECT_LE(std::abs(v - p.truth), 3.0 * sigma) << p.name << " sigma " << sigma;
        EXPECT_LE(std::abs(v - p.scipy), 0.1 * p.scipy_sigma) << p.name << " scipy " << p.scipy;
        EXPECT_NEAR(sigma, p.scipy_sigma, 0.05 * p.scipy_sigma) << p.name;
    }
    expect_ties(*job);
    EXPECT_NEAR(job->state.r.cycle.Chi2, 1.0, 3.0 * std::sqrt(2.0 / ref.nu_b));
}

}  // namespace
}  // namespace kestrel::engine
