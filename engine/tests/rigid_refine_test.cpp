// SPDX-License-Identifier: GPL-3.0-or-later
// A whole refinement job of a molecular crystal: one rigid molecule (a
// carbon ring with two substituents, internal Cartesian coordinates) in
// P 21 21 21 on a pattern made by the independent simulator
// (tools/engine/refine_sim/refine_sim.py molecule: cctbx F^2 of the atoms
// placed by scipy's ZYZ rotation, numpy profile, seeded Poisson noise). The
// job starts 3 degrees and 0.004 of the cell off in orientation and origin
// and refines them back through the job controller.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "engine_checks.hpp"
#include "refine_fixture.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

struct Truth {
    std::string name;
    double truth = 0;
};

std::vector<Truth> molecule_truth() {
    std::istringstream in(refine_fixture("molecule_truth.txt"));
    std::vector<Truth> out;
    std::string line, word;
    while (std::getline(in, line)) {
        std::istringstream is(line);
        if (!(is >> word) || word != "parameters") continue;
        int n = 0;
        is >> n;
        for (int i = 0; i < n && std::getline(in, line); ++i) {
            std::istringstream q(line);
            int number;
            Truth t;
            double start;
            q >> number >> t.name >> t.truth >> start;
            out.push_back(t);
        }
    }
    return out;
}

// The first atom's slot holding a parameter: angles in radians after the set-up.
double value_of(const Engine_Job& job, const std::string& name, bool& angle) {
    const Atom_Entry* a = refine_atom_named(job, "C1");
    angle = name == "THETA" || name == "PHI" || name == "CHI";
    if (name == "THETA") return a->Atom_Value[6];
    if (name == "PHI") return a->Atom_Value[7];
    if (name == "CHI") return a->Atom_Value[14];
    if (name == "X0") return a->Atom_Value[11];
    if (name == "Y0") return a->Atom_Value[12];
    if (name == "Z0") return a->Atom_Value[13];
    if (name == "Scale") return job.state.r.phase_params[0].get().Par_Value[0][0];
    return job.state.r.pattern_params[0].Glb_Value[static_cast<std::size_t>(name == "B0" ? 13 : 14)];
}

TEST(Rigid_Refine, NoiseFreeMoleculeRefinesBackToTheTruth) {
    Scratch_Dir dir;
    Stop_Capture cap;
    auto job = run_refine_job(dir, "molecule.pcr", "molecule_clean.dat");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    const auto truth = molecule_truth();
    ASSERT_EQ(truth.size(), 9u);
    for (const Truth& t : truth) {
        bool angle = false;
        const double v = value_of(*job, t.name, angle);
        const double want = angle ? t.truth * 3.14159265358979323846 / 180.0 : t.truth;
        // Orientation and origin to single precision; the background
        // coefficients, correlated with the scale, to 1e-4 of the first.
        const bool background = t.name == "B0" || t.name == "B1";
        EXPECT_NEAR(v, want, angle ? 2e-5 : background ? 0.02 : 2e-5 * std::max(1.0, std::abs(want))) << t.name;
    }
    EXPECT_LT(job->state.r.cycle.Chi2, 1e-3);
}

TEST(Rigid_Refine, NoisyMoleculeRefinesWithinThreeSigma) {
    Scratch_Dir dir;
    Stop_Capture cap;
    auto job = run_refine_job(dir, "molecule.pcr", "molecule.dat");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    const auto truth = molecule_truth();
    for (std::size_t k = 0; k < truth.size(); ++k) {
        bool angle = false;
        const double v = value_of(*job, truth[k].name, angle);
        const double want = angle ? truth[k].truth * 3.14159265358979323846 / 180.0 : truth[k].truth;
        const double sigma = job->arrays.SVALX.data[k + 1];
        EXPECT_GT(sigma, 0.0) << truth[k].name;
        EXPECT_LE(std::abs(v - want), 3.0 * sigma) << truth[k].name << " sigma " << sigma;
    }
    EXPECT_NEAR(job->state.r.cycle.Chi2, 1.0, 0.2);
}

}  // namespace
}  // namespace kestrel::engine
