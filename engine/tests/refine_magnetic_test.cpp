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
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

struct Parameter {
    int number = 0;
    std::string name, where;
    double truth = 0, scipy = 0, scipy_sigma = 0;
};

struct Reference {
    std::vector<Parameter> p;
    int nu_b = 0;
};

Reference read_reference() {
    Reference r;
    std::string line, word;
    std::istringstream truth(refine_fixture("fe_afm_truth.txt"));
    while (std::getline(truth, line)) {
        std::istringstream is(line);
        if (!(is >> word) || word != "parameters") continue;
        int n = 0;
        is >> n;
        for (int i = 0; i < n && std::getline(truth, line); ++i) {
            std::istringstream q(line);
            Parameter x;
            double start = 0;
            q >> x.number >> x.name >> x.truth >> start >> x.where;
            r.p.push_back(x);
        }
    }
    std::istringstream ref(refine_fixture("fe_afm_reference.txt"));
    while (std::getline(ref, line)) {
        std::istringstream is(line);
        if (!(is >> word)) continue;
        if (word == "agreement") {
            std::string set;
            int n = 0, nu = 0;
            is >> set >> n >> nu;
            if (set == "B") r.nu_b = nu;
        }
        if (word == "parameters") {
            int n = 0;
            is >> n;
            for (int i = 0; i < n && std::getline(ref, line); ++i) {
                std::istringstream q(line);
                int num = 0;
                std::string nm;
                double v = 0, s = 0;
                q >> num >> nm >> v >> s;
                for (auto& x : r.p)
                    if (x.number == num) x.scipy = v, x.scipy_sigma = s;
            }
        }
    }
    return r;
}

const Atom_Entry* atom_named(const Engine_Job& job, const std::string& label) {
    for (const Atom_Entry& a : job.state.r.atoms)
        if (a.Atom == label) return &a;
    return nullptr;
}

// The value a truth-file location names (phase 1, pattern 1), after the job.
double value_at(const Engine_Job& job, const std::string& where) {
    const auto& r = job.state.r;
    auto slot = [&](const std::string& prefix) { return std::stoi(where.substr(prefix.size())); };
    if (where.rfind("pattern-slot-", 0) == 0)
        return r.pattern_params[0].Glb_Value[static_cast<std::size_t>(slot("pattern-slot-") - 1)];
    if (where.rfind("phase-slot-", 0) == 0)
        return r.phase_params[0].get().Par_Value[0][static_cast<std::size_t>(slot("phase-slot-") - 1)];
    if (where == "cell-a") return r.phase_pattern[0][0].Cell_Parameters[0];
    if (where.rfind("moment-", 0) == 0) {
        const std::size_t dash = where.rfind('-');
        if (const Atom_Entry* a = atom_named(job, where.substr(7, dash - 7))) return a->Atom_Value[5];  // Rx
    }
    ADD_FAILURE() << "unknown location " << where;
    return 0;
}

std::unique_ptr<Engine_Job> run_job(const Scratch_Dir& dir, const std::string& data) {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", refine_fixture("fe_afm.pcr"));
    dir.write("data.dat", refine_fixture(data));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    auto job = std::make_unique<Engine_Job>();
    job->Calculation_Threads = 2;
    Run_Pcr_Job(*job, 0);
    return job;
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
    const Reference ref = read_reference();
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
    const Reference ref = read_reference();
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
