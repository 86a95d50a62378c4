// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated refinement fixtures of tests/data/refine (made by
// tools/engine/refine_sim/refine_sim.py): a file's text by name, the truth
// and scipy's reference solution of a job, the value a truth-file location
// names after a job, and a whole job run in a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine::test {

inline std::string refine_fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "refine" / name);
    EXPECT_TRUE(in) << "missing fixture " << name;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Refine_Parameter {
    int number = 0;
    std::string name, where;
    double truth = 0, start = 0, scipy = 0, scipy_sigma = 0;
};

// The truth file gives where each parameter lives; the reference file
// scipy's solution and sigmas and the chi-square's degrees of freedom.
struct Refine_Reference {
    std::vector<Refine_Parameter> p;
    double chi2 = 0;
    int points = 0;
    int nu_b = 0;
};

inline Refine_Reference read_refine_reference(const std::string& name) {
    Refine_Reference r;
    {
        std::istringstream in(refine_fixture(name + "_truth.txt"));
        std::string line, word;
        while (std::getline(in, line)) {
            std::istringstream is(line);
            if (!(is >> word) || word != "parameters") continue;
            int n = 0;
            is >> n;
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream q(line);
                Refine_Parameter x;
                q >> x.number >> x.name >> x.truth >> x.start >> x.where;
                r.p.push_back(x);
            }
        }
    }
    std::istringstream in(refine_fixture(name + "_reference.txt"));
    std::string line, word;
    while (std::getline(in, line)) {
        std::istringstream is(line);
        if (!(is >> word)) continue;
        if (word == "chi2") is >> r.chi2;
        if (word == "points") is >> r.points;
        if (word == "agreement") {
            std::string set;
            int n = 0, nu = 0;
            is >> set >> n >> nu;
            if (set == "B") r.nu_b = nu;
        }
        if (word == "parameters") {
            int n = 0;
            is >> n;
            for (int i = 0; i < n && std::getline(in, line); ++i) {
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

inline const Atom_Entry* refine_atom_named(const Engine_Job& job, const std::string& label) {
    for (const Atom_Entry& a : job.state.r.atoms)
        if (a.Atom == label) return &a;
    return nullptr;
}

// The value a truth-file location names, after the job: pattern-slot-s,
// phase-slot-s and cell-x of the first phase, phase2-slot-s and cell2-x of
// the second, atom-<label>-<field> (x y z B) and moment-<label>-Rx of any
// phase (labels are unique across the phases of a fixture).
inline double refine_value_at(const Engine_Job& job, const std::string& where) {
    const auto& r = job.state.r;
    auto slot = [&](const std::string& prefix) { return std::stoi(where.substr(prefix.size())); };
    if (where.rfind("pattern-slot-", 0) == 0)
        return r.pattern_params[0].Glb_Value[static_cast<std::size_t>(slot("pattern-slot-") - 1)];
    for (const auto& [prefix, phase] : {std::pair<std::string, int>{"phase-slot-", 0}, {"phase2-slot-", 1}})
        if (where.rfind(prefix, 0) == 0)
            return r.phase_params[0].get().Par_Value[static_cast<std::size_t>(phase)]
                                                    [static_cast<std::size_t>(slot(prefix) - 1)];
    for (const auto& [prefix, phase] : {std::pair<std::string, int>{"cell-", 0}, {"cell2-", 1}})
        if (where.rfind(prefix, 0) == 0) {
            const std::string axis = where.substr(prefix.size());
            const int i = axis == "a" ? 0 : axis == "b" ? 1 : 2;
            return r.phase_pattern[0][static_cast<std::size_t>(phase)].Cell_Parameters[static_cast<std::size_t>(i)];
        }
    if (where.rfind("atom-", 0) == 0 || where.rfind("moment-", 0) == 0) {
        const bool moment = where[0] == 'm';
        const std::size_t first = moment ? 7 : 5, dash = where.rfind('-');
        const std::string label = where.substr(first, dash - first), field = where.substr(dash + 1);
        const int s = moment ? 5 : field == "x" ? 0 : field == "y" ? 1 : field == "z" ? 2 : 3;  // Rx at slot 6
        if (const Atom_Entry* a = refine_atom_named(job, label)) return a->Atom_Value[static_cast<std::size_t>(s)];
    }
    ADD_FAILURE() << "unknown location " << where;
    return 0;
}

// Runs the job of the control file on the data file in a scratch directory.
inline std::unique_ptr<Engine_Job> run_refine_job(const Scratch_Dir& dir, const std::string& pcr,
                                                  const std::string& data, int threads = 2) {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", refine_fixture(pcr));
    dir.write("data.dat", refine_fixture(data));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    auto job = std::make_unique<Engine_Job>();
    job->Calculation_Threads = threads;
    Run_Pcr_Job(*job, 0);
    return job;
}

// A job refined on noise-free counts is at the truth: each value to 3e-5
// of it (1e-5 absolute for a zero truth), the zero point in degrees to
// zero_tolerance; the chi-square near 0.
inline void expect_noise_free_truth(const Engine_Job& job, const Refine_Reference& ref, double zero_tolerance) {
    for (const auto& p : ref.p) {
        const double v = refine_value_at(job, p.where);
        double tol = p.truth == 0 ? 1e-5 : 3e-5 * std::abs(p.truth);
        if (p.where == "pattern-slot-1") tol = std::max(tol, zero_tolerance);
        EXPECT_NEAR(v, p.truth, tol) << p.name;
    }
    EXPECT_LT(job.state.r.cycle.Chi2, 1e-3);
}

// A job refined on noisy counts agrees with the truth within 3 sigma and
// with scipy's solution within 0.1 of its sigma, its sigmas within 5 % of
// scipy's, and its chi-square with 1 within 3 of its standard deviations.
inline void expect_scipy_agreement(const Engine_Job& job, const Refine_Reference& ref) {
    for (const auto& p : ref.p) {
        const double v = refine_value_at(job, p.where);
        const double sigma = job.arrays.SVALX.data[static_cast<std::size_t>(p.number)];
        EXPECT_GT(sigma, 0.0) << p.name;
        EXPECT_LE(std::abs(v - p.truth), 3.0 * sigma) << p.name << " sigma " << sigma;
        EXPECT_LE(std::abs(v - p.scipy), 0.1 * p.scipy_sigma) << p.name << " scipy " << p.scipy;
        EXPECT_NEAR(sigma, p.scipy_sigma, 0.05 * p.scipy_sigma) << p.name;
    }
    EXPECT_NEAR(job.state.r.cycle.Chi2, 1.0, 3.0 * std::sqrt(2.0 / ref.nu_b));
}

}  // namespace kestrel::engine::test
