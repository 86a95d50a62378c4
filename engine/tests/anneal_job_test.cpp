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
// annealing blocks written. The rewritten control file starts a second job
// at the best cost; the same data as profile points (Ipr -2) reach the truth
// too.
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
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/session.hpp"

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

std::unique_ptr<Engine_Job> run_anneal_job(const Scratch_Dir& dir, const std::string& pcr,
                                           const std::string& data = "anneal_ring.int") {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write("data.int", refine_fixture(data));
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
    // The orientation angles are searched in radians whatever the limit
    // lines are named (they are named here as a user may: "THETA", not the
    // engine's "ThRGB_C1"): their held limits are 0..pi and 0..2 pi, and the
    // best angles lie within them.
    const auto& a = job->arrays;
    const double two_pi = 2.0 * M_PI;
    for (int n = 1; n <= 3; ++n) {
        EXPECT_NEAR(a.VLIM2.data[static_cast<std::size_t>(n - 1)], n == 1 ? M_PI : two_pi, 1e-5) << n;
        EXPECT_EQ(a.VL_Ch.data[static_cast<std::size_t>(n - 1)], 1) << n;
    }
    const auto& c1 = st.r.atoms[0].Atom_Value;
    for (const double angle : {c1[6], c1[7], c1[14]}) {
        EXPECT_GE(angle, 0.0);
        EXPECT_LE(angle, two_pi);
    }
    const std::string out = dir.read("job.out");
    for (const char* text : {" **** SIMULATED ANNEALING SEARCH FOR STARTING CONFIGURATION ****",
                             " => Initial configuration cost: ", " => NT:   1 Temp:",
                             "BEST CONFIGURATIONS FOUND BY Simulated Annealing FOR PHASE:"})
        EXPECT_NE(out.find(text), std::string::npos) << text;
}

// The rewritten control file holds the best configuration: run again from it
// (InitConf 1, one temperature step), its initial cost is the first job's
// final one, and its angles are the first job's in degrees.
TEST(AnnealJob, RewrittenControlFileStartsFromTheBestConfiguration) {
    Scratch_Dir dir;
    Stop_Capture cap;
    auto first = run_anneal_job(dir, refine_fixture("anneal_ring.pcr"));
    const float rf2 = first->state.r.phase_pattern[0][0].R_Bragg;
    const auto& held = first->state.r.atoms[0].Atom_Value;
    std::string pcr = dir.read("job.pcr");
    // The atom line of C1 and the line of its origin and CHI.
    std::istringstream in(pcr);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    const auto c1 = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("C1 ", 0) == 0; });
    ASSERT_NE(c1, lines.end());
    ASSERT_LT(c1 + 2, lines.end());
    std::istringstream atom(*c1), frame(*(c1 + 2));
    std::string label, typ;
    double x, y, z, b, occ, p6, theta, phi, xc, yc, zc, x0, y0, z0, chi;
    ASSERT_TRUE(atom >> label >> typ >> x >> y >> z >> b >> occ >> p6 >> theta >> phi) << *c1;
    ASSERT_TRUE(frame >> xc >> yc >> zc >> x0 >> y0 >> z0 >> chi) << *(c1 + 2);
    const double deg = 180.0 / M_PI;
    EXPECT_NEAR(theta, held[6] * deg, 1e-3);
    EXPECT_NEAR(phi, held[7] * deg, 1e-3);
    EXPECT_NEAR(chi, held[14] * deg, 1e-3);
    for (const double angle : {theta, phi, chi}) {
        EXPECT_GE(angle, 0.0);
        EXPECT_LE(angle, 360.0);
    }
    // Limits and steps back in degrees; the search from the stored
    // configuration.
    const auto limit = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("! Limits for selected parameters", 0) == 0;
    });
    ASSERT_LT(limit + 6, lines.end());
    std::istringstream l2(*(limit + 2));
    int n = 0, bound = 0;
    double lo = 0, hi = 0, step = 0;
    ASSERT_TRUE(l2 >> n >> lo >> hi >> step >> bound) << *(limit + 2);
    EXPECT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(hi, 360.0);
    EXPECT_GT(step, 0.0);
    EXPECT_LT(step, 360.0);
    std::string& settings = *(limit + 5);
    std::istringstream s5(settings);
    double t_ini, anneal, accept;
    int temps, therm, init, seed;
    ASSERT_TRUE(s5 >> t_ini >> anneal >> accept >> temps >> therm >> init >> seed) << settings;
    char again[120];
    std::snprintf(again, sizeof again, "%9.5f%9.4f%9.5f%9d%9d%9d%13d", t_ini, anneal, accept, 1, therm, 1, seed);
    settings = again;
    pcr.clear();
    for (const auto& l : lines) pcr += l + "\n";
    auto second = run_anneal_job(dir, pcr);
    const std::string out = dir.read("job.out");
    const std::string key = " => Initial configuration cost: ";
    const std::size_t at = out.find(key);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(out.substr(at + key.size(), 8)), rf2, 0.02) << out.substr(at, 80);
}

// The same search with the cost on profile points (Ipr -2): the points of
// the simulator's profile-intensity file (Gaussian peaks over the
// reflections in ascending sin(theta)/lambda, observed = sum of weight
// times I) against Scale1 times the weights times the kernel's F^2. The
// search reaches the truth, and the listing closes with the observed and
// calculated points of the best configuration. With Ipr -1 the control file
// names no file: the points come from the one under the job's code, as a
// refinement with Ipr -1 writes it.
TEST(AnnealJob, RigidRingFromProfilePoints) {
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "Ipr -2, the file named" : "Ipr -1, the file of the job's code");
        Scratch_Dir dir;
        Stop_Capture cap;
        const Ring_Truth truth = ring_truth();
        std::string pcr = refine_fixture("anneal_ring_points.pcr");
        if (named) {
            dir.write("anneal_ring_points.spr", refine_fixture("anneal_ring_points.spr"));
        } else {
            dir.write("job.spr", refine_fixture("anneal_ring_points.spr"));
            const std::string flags = "  -2   0   0   0   1";
            const std::string name =
                "!  File name of the *.spr file containing profile points "
                "information\nanneal_ring_points\n";
            ASSERT_NE(pcr.find(flags), std::string::npos);
            ASSERT_NE(pcr.find(name), std::string::npos);
            pcr.replace(pcr.find(flags), flags.size(), "  -1   0   0   0   1");
            pcr.erase(pcr.find(name), name.size());
        }
        std::unique_ptr<Engine_Job> job;
        ASSERT_NO_THROW(job = run_anneal_job(dir, pcr, "anneal_ring_points.int")) << [&] {
            std::string s;
            for (const auto& l : cap.lines) s += l + "\n";
            return s;
        }();
        const auto& st = job->state;
        EXPECT_FALSE(st.r.anneal_search.Error) << st.r.anneal_search.Error_Message;
        const int points = st.r.spr.Group_Count;
        EXPECT_EQ(points, 437);
        EXPECT_LT(st.r.phase_pattern[0][0].R_Bragg, 1.0f) << dir.read("job.anl");
        std::vector<std::array<double, 3>> got;
        for (int i = 0; i < 6; ++i) {
            const auto& v = st.r.atoms[static_cast<std::size_t>(i)].Atom_Value;
            got.push_back({v[0], v[1], v[2]});
        }
        EXPECT_LT(matched_rmsd(truth, got), 0.05) << dir.read("job.anl");
        EXPECT_NEAR(st.r.phase_params[0].get().Par_Value[0][0], truth.scale, 0.01 * truth.scale);
        const std::string anl = dir.read("job.anl");
        EXPECT_NE(anl.find("<R-Factor>"), std::string::npos);
        // The listing's profile of the best configuration: one line per point,
        // the observed and calculated values with the background 5.
        std::istringstream out(dir.read("job.out"));
        std::vector<std::string> lines;
        for (std::string l; std::getline(out, l);) lines.push_back(l);
        const auto head = std::find(
            lines.begin(), lines.end(),
            "--- OBSERVED AND CALCULATED PROFILE FOR THE BEST CONFIGURATION USING SIMULATED "
            "ANNEALING ---");
        ASSERT_NE(head, lines.end());
        ASSERT_GT(lines.end() - head, 4 + points);
        for (int k = 0; k < points; ++k) {
            std::istringstream l(*(head + 4 + k));
            double x = 0, obs = 0, calc = 0, bkg = 0;
            ASSERT_TRUE(l >> x >> obs >> calc >> bkg) << *(head + 4 + k);
            EXPECT_EQ(bkg, 5.0);
            EXPECT_NEAR(calc, obs, 0.05 * (obs - 5.0) + 0.05) << *(head + 4 + k);
        }
    }
}

}  // namespace
}  // namespace kestrel::engine
