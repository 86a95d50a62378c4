// SPDX-License-Identifier: GPL-3.0-or-later
// A whole annealing job, as a user runs it: the control file (Cry 3) of a
// rigid C6 ring (C-C 1.39 A, one rigid-body group of a Jbt 4 phase) in a
// triclinic P 1 cell and its single-crystal intensities, both made by the
// independent simulator (tools/engine/refine_sim/refine_sim.py anneal_ring:
// cctbx direct F^2 of the placed ring, noise-free). The job reads the files,
// sets up, anneals the ring's orientation THETA, PHI, CHI from the seeded
// random start (its origin fixed: P 1 leaves it free) and writes its final
// outputs. The search reaches the truth: RF2 below 1 % and the atoms within
// an RMSD of 0.05 A of the simulator's after matching them (the ring's
// symmetry lets any atom take any place; the inverse ring is the ring), the
// scale renormalised to the truth, the progress files and the listing's
// annealing blocks written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/engine/anneal/anneal_records.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

struct Ring_Truth {
    std::array<double, 6> cell{};
    std::vector<std::array<double, 3>> atoms;
    double scale = 0, x0 = 0, y0 = 0, z0 = 0;
    int reflections = 0;
};

Ring_Truth ring_truth() {
    std::istringstream in(refine_fixture("anneal_ring_truth.txt"));
    Ring_Truth t;
    std::string line, key, name;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        if (!(s >> key) || key[0] == '#') continue;
        if (key == "cell") {
            for (double& v : t.cell) s >> v;
        } else if (key == "atom") {
            std::array<double, 3> x{};
            s >> name >> x[0] >> x[1] >> x[2];
            t.atoms.push_back(x);
        } else if (key == "truth") {
            double v = 0;
            s >> name >> v;
            if (name == "Scale") t.scale = v;
            if (name == "X0") t.x0 = v;
            if (name == "Y0") t.y0 = v;
            if (name == "Z0") t.z0 = v;
        } else if (key == "reflections") {
            s >> t.reflections;
        }
    }
    return t;
}

// The length (angstroms) of a fractional difference, reduced to the nearest
// lattice vector, under the metric of the cell.
double length(const std::array<double, 6>& c, std::array<double, 3> d) {
    for (double& v : d) v -= std::nearbyint(v);
    const double r = M_PI / 180.0;
    const double ca = std::cos(c[3] * r), cb = std::cos(c[4] * r), cg = std::cos(c[5] * r);
    const double q = c[0] * c[0] * d[0] * d[0] + c[1] * c[1] * d[1] * d[1] + c[2] * c[2] * d[2] * d[2] +
                     2 * c[0] * c[1] * cg * d[0] * d[1] + 2 * c[0] * c[2] * cb * d[0] * d[2] +
                     2 * c[1] * c[2] * ca * d[1] * d[2];
    return std::sqrt(std::max(q, 0.0));
}

// The smallest RMSD between the placed atoms and the truth's over every
// assignment of atoms to places (6! of them) and both hands about the
// group's origin (F^2 without anomalous scattering cannot tell them apart).
double matched_rmsd(const Ring_Truth& t, const std::vector<std::array<double, 3>>& got) {
    const std::array<double, 3> o{t.x0, t.y0, t.z0};
    std::vector<int> perm(got.size());
    double best = 1e9;
    for (const double hand : {1.0, -1.0}) {
        std::iota(perm.begin(), perm.end(), 0);
        do {
            double sum = 0;
            for (std::size_t i = 0; i < got.size(); ++i) {
                std::array<double, 3> d{};
                for (int k = 0; k < 3; ++k)
                    d[k] = o[k] + hand * (got[i][k] - o[k]) - t.atoms[static_cast<std::size_t>(perm[i])][k];
                const double l = length(t.cell, d);
                sum += l * l;
            }
            best = std::min(best, std::sqrt(sum / static_cast<double>(got.size())));
        } while (std::next_permutation(perm.begin(), perm.end()));
    }
    return best;
}

std::unique_ptr<Engine_Job> run_anneal_job(const Scratch_Dir& dir, const std::string& pcr) {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write("data.int", refine_fixture("anneal_ring.int"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    auto job = std::make_unique<Engine_Job>();
    Run_Pcr_Job(*job, 0);
    return job;
}

TEST(AnnealJob, RigidRingInP1ReachesTheTruthFromASeededRandomStart) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const Ring_Truth truth = ring_truth();
    ASSERT_EQ(truth.atoms.size(), 6u);
    std::unique_ptr<Engine_Job> job;
    ASSERT_NO_THROW(job = run_anneal_job(dir, refine_fixture("anneal_ring.pcr"))) << [&] {
        std::string s;
        for (const auto& l : cap.lines) s += l + "\n";
        return s;
    }();
    const auto& st = job->state;
    EXPECT_FALSE(st.r.anneal_search.Error) << st.r.anneal_search.Error_Message;
    // Every reflection of the file takes part.
    EXPECT_EQ(st.r.reflections.Phase_Reflection_Count[0][0], truth.reflections);
    EXPECT_EQ(st.r.anneal.Num_Ref, truth.reflections);
    const float rf2 = st.r.phase_pattern[0][0].R_Bragg;
    EXPECT_LT(rf2, 1.0f) << dir.read("job.anl");
    std::vector<std::array<double, 3>> got;
    for (int i = 0; i < 6; ++i) {
        const auto& v = st.r.atoms[static_cast<std::size_t>(i)].Atom_Value;
        got.push_back({v[0], v[1], v[2]});
    }
    EXPECT_LT(matched_rmsd(truth, got), 0.05) << "RF2 " << rf2 << "\n" << dir.read("job.anl");
    // The scale, renormalised at every cost, comes to the simulator's.
    EXPECT_NEAR(st.r.phase_params[0].get().Par_Value[0][0], truth.scale, 0.01 * truth.scale);
    // The solutions are ranked, the best first.
    const auto& c = st.r.anneal_search.Solution_Costs;
    EXPECT_LE(c[0], c[1]);
    EXPECT_LE(c[1], c[2]);
    // The progress files and the listing's annealing blocks.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "job.anl"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "job.cfg"));
    const std::string out = dir.read("job.out");
    for (const char* text : {" **** SIMULATED ANNEALING SEARCH FOR STARTING CONFIGURATION ****",
                             " => Initial configuration cost: ", " => NT:   1 Temp:",
                             "BEST CONFIGURATIONS FOUND BY Simulated Annealing FOR PHASE:"})
        EXPECT_NE(out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrel::engine
