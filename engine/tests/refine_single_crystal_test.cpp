// SPDX-License-Identifier: GPL-3.0-or-later
// A whole refinement job on single-crystal integrated intensities made by the
// independent simulator (tools/engine/refine_sim/refine_sim.py sx: CaTiO3 in
// P n m a, cctbx F^2 with neutron lengths, the Shelx-like isotropic
// extinction computed in numpy, seeded Gaussian noise on I). The job reads
// the control file (Cry 1) and the intensity file, sets up and cycles:
// - the calculated F^2 and extinction factors of the first cycle equal the
//   simulator's values at the start (cctbx direct sum; single precision);
// - noise-free intensities refine back to the truth;
// - noisy ones give every parameter within 3 sigma of the truth and within
//   0.1 sigma of scipy least_squares on the same data from the same start.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

constexpr const char* Name = "catio3_sx";

std::unique_ptr<Engine_Job> run_sx_job(const Scratch_Dir& dir, const std::string& pcr, const std::string& data) {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write("data.int", refine_fixture(data));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    auto job = std::make_unique<Engine_Job>();
    Run_Pcr_Job(*job, 0);
    return job;
}

struct Sx_Reflection {
    int h = 0, k = 0, l = 0;
    double f2 = 0, y = 0, I = 0;
};

// The reflections of a block of the truth file: "start-reflections" (h k l
// F^2 y at the start) or "reflections" (h k l F^2 y I at the truth).
std::vector<Sx_Reflection> truth_reflections(const std::string& block) {
    std::istringstream in(refine_fixture(std::string(Name) + "_truth.txt"));
    std::string line, word;
    std::vector<Sx_Reflection> out;
    while (std::getline(in, line)) {
        std::istringstream is(line);
        if (!(is >> word) || word != block) continue;
        int n = 0;
        is >> n;
        for (int i = 0; i < n && std::getline(in, line); ++i) {
            std::istringstream q(line);
            Sx_Reflection r;
            q >> r.h >> r.k >> r.l >> r.f2 >> r.y >> r.I;
            out.push_back(r);
        }
    }
    return out;
}

TEST(RefineSingleCrystal, FirstCycleGivesCctbxSquaredStructureFactorsAndExtinction) {
    Scratch_Dir dir;
    Stop_Capture cap;
    std::string pcr = refine_fixture(std::string(Name) + ".pcr");
    const std::string cycles = " 20  0.01  1.00";
    ASSERT_NE(pcr.find(cycles), std::string::npos);
    pcr.replace(pcr.find(cycles), cycles.size(), "  1  0.01  1.00");
    auto job = run_sx_job(dir, pcr, std::string(Name) + ".int");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    const auto refl = truth_reflections("start-reflections");
    ASSERT_GT(refl.size(), 300u);
    EXPECT_EQ(job->state.r.reflections.Phase_Reflection_Count[0][0], static_cast<int>(refl.size()));
    const auto& a = job->arrays;
    const int top = job->dims.MaxREFLX;
    // The file's first reflection in the top slot, the rest below in file order.
    for (std::size_t i = 0; i < refl.size(); ++i) {
        const int slot0 = top - 1 - static_cast<int>(i);
        const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, slot0, 0));
        ASSERT_EQ(c.h, refl[i].h) << i;
        ASSERT_EQ(c.k, refl[i].k) << i;
        ASSERT_EQ(c.l, refl[i].l) << i;
        EXPECT_NEAR(Reflection_At(a.FF, slot0, 0), refl[i].f2, 2e-5 * std::max(1.0, refl[i].f2))
            << refl[i].h << " " << refl[i].k << " " << refl[i].l;
        EXPECT_NEAR(Reflection_At(a.CORR, slot0, 0), refl[i].y, 2e-6) << i;
    }
}

// A simulation run (Cry 4) of the truth: the run generates the reflections
// to the data's d_min (2theta_max 91.17 degrees at 1 A: sin(theta) = 0.5 /
// 0.7), and every reflection's calculated intensity Scale y F^2 replaces its
// observed value; the calculated intensity file is written.
TEST(RefineSingleCrystal, SimulationGivesTheIntensitiesOfTheTruth) {
    Scratch_Dir dir;
    Stop_Capture cap;
    std::string pcr = refine_fixture(std::string(Name) + "_truth.pcr");
    const std::string global = "   0   0   0   0   1   0   0   0   0";
    ASSERT_NE(pcr.find(global), std::string::npos);
    pcr.replace(pcr.find(global), global.size(), "   0   0   0   0   4   0   0   0   0");
    const std::string cycles = " 20  0.01  1.00  1.00  1.00  1.00";
    ASSERT_NE(pcr.find(cycles), std::string::npos);
    pcr.replace(pcr.find(cycles), cycles.size(), "  1  0.01  1.00  1.00  1.00  1.00  0.0 0.0 91.17 0.0 0.0");
    // The simulation's settings follow the phases.
    pcr += "! Lambda itypd ipow Polarp Polarm UB_mat\n  1.0000   0   0  0.0  0.0  0\n";
    std::unique_ptr<Engine_Job> job;
    try {
        job = run_sx_job(dir, pcr, std::string(Name) + ".int");
    } catch (const Stopped&) {
        std::string said;
        for (const auto& l : cap.lines) said += l + "\n";
        FAIL() << "the simulation stopped:\n" << said;
    }
    ASSERT_EQ(job->state.r.run.Cry, 4);
    std::map<std::array<int, 3>, Sx_Reflection> truth;
    for (const auto& r : truth_reflections("reflections")) truth[{r.h, r.k, r.l}] = r;
    ASSERT_GT(truth.size(), 300u);
    const auto& a = job->arrays;
    const int count = job->state.r.reflections.Phase_Reflection_Count[0][0];
    ASSERT_GE(count, static_cast<int>(truth.size()));
    std::size_t matched = 0;
    for (int i = 0; i < count; ++i) {
        const int slot0 = job->dims.MaxREFLX - 1 - i;
        const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, slot0, 0));
        const auto t = truth.find({c.h, c.k, c.l});
        if (t == truth.end()) continue;
        ++matched;
        const Sx_Reflection& r = t->second;
        EXPECT_NEAR(Reflection_At(a.FF, slot0, 0), r.f2, 2e-5 * std::max(1.0, r.f2)) << r.h << r.k << r.l;
        EXPECT_NEAR(Reflection_At(a.CORR, slot0, 0), r.y, 2e-6) << r.h << r.k << r.l;
        EXPECT_NEAR(Reflection_At(a.FOBS, slot0, 0), r.I, 3e-5 * std::max(1.0, r.I)) << r.h << r.k << r.l;
    }
    EXPECT_EQ(matched, truth.size());
    // The calculated intensity file: its head; without an orientation
    // matrix no reflection has a q strictly between 0 and 1 to be listed.
    std::istringstream in(dir.read("job.int"));
    std::string title, format;
    std::getline(in, title);
    std::getline(in, format);
    EXPECT_EQ(title, "CaTiO3, simulated single-crystal neutron intensities");
    EXPECT_EQ(format, "(3i4,2f13.4,i3,4f8.4)");
}

// The reduced chi-square of a simulation: every generated reflection counts
// as an observation (N - P = the count), and under Iwg 1 each has the
// variance 1, so that a simulation, whose observed values are its
// calculated ones, has a chi-square at the level of the rounding of the
// intensities to single precision, under either weighting.
TEST(RefineSingleCrystal, SimulationChiSquareIsAtNoiseLevelForBothWeightings) {
    for (const char* iwg : {"0", "1"}) {
        Scratch_Dir dir;
        Stop_Capture cap;
        std::string pcr = refine_fixture(std::string(Name) + "_truth.pcr");
        const std::string global = "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0";
        ASSERT_NE(pcr.find(global), std::string::npos);
        pcr.replace(pcr.find(global), global.size(),
                    std::string("   1   0   1   0   0   0   0   0   ") + iwg + "   0   0   0   0   0   4   0   0   0   0");
        const std::string cycles = " 20  0.01  1.00  1.00  1.00  1.00";
        ASSERT_NE(pcr.find(cycles), std::string::npos);
        pcr.replace(pcr.find(cycles), cycles.size(), "  1  0.01  1.00  1.00  1.00  1.00  0.0 0.0 91.17 0.0 0.0");
        pcr += "! Lambda itypd ipow Polarp Polarm UB_mat\n  1.0000   0   0  0.0  0.0  0\n";
        auto job = run_sx_job(dir, pcr, std::string(Name) + ".int");
        ASSERT_EQ(job->state.r.pattern[0].Iwg, std::stoi(iwg));
        const auto& d = job->state.r.intensities.Data[0][0];
        const int count = job->state.r.reflections.Phase_Reflection_Count[0][0];
        ASSERT_GT(count, 300);
        EXPECT_EQ(d.Sums.Nobserv, count) << "Iwg " << iwg;
        EXPECT_LT(d.Chi2_Intens, 1e-7) << "Iwg " << iwg;
        EXPECT_GE(d.Chi2_Intens, 0.0f) << "Iwg " << iwg;
    }
}

// The SHELX file of a single-crystal job (Fou 2) carries the wavelength of
// the intensity file (0.8765 A in its header), not the pattern's default.
TEST(RefineSingleCrystal, ShelxCellLineCarriesTheWavelengthOfTheIntensityFile) {
    Scratch_Dir dir;
    Stop_Capture cap;
    std::string pcr = refine_fixture(std::string(Name) + ".pcr");
    const std::string flags = "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
    ASSERT_NE(pcr.find(flags), std::string::npos);
    pcr.replace(pcr.find(flags), flags.size(), "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   2   0   0\n");
    const std::string cycles = " 20  0.01  1.00";
    pcr.replace(pcr.find(cycles), cycles.size(), "  1  0.01  1.00");
    std::string data = refine_fixture(std::string(Name) + ".int");
    const std::string head = "  1.0000       0       0    0.0000";
    ASSERT_NE(data.find(head), std::string::npos);
    data.replace(data.find(head), head.size(), "  0.8765       0       0    0.0000");
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write("data.int", data);
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    auto job = std::make_unique<Engine_Job>();
    Run_Pcr_Job(*job, 0);
    std::istringstream in(dir.read("job.ins"));
    std::string line, cell;
    while (std::getline(in, line))
        if (line.rfind("CELL ", 0) == 0) cell = line;
    ASSERT_FALSE(cell.empty()) << dir.read("job.ins");
    EXPECT_EQ(cell.substr(0, 13), "CELL   0.8765") << cell;
}

TEST(RefineSingleCrystal, NoiseFreeIntensitiesGiveTheTruth) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_refine_reference(Name);
    auto job = run_sx_job(dir, refine_fixture(std::string(Name) + ".pcr"), std::string(Name) + "_clean.int");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    ASSERT_EQ(ref.p.size(), 13u);
    for (const auto& p : ref.p) {
        const double v = refine_value_at(*job, p.where);
        // The written intensities hold four decimals: the truth is met to
        // a small fraction of the noisy data's sigma.
        EXPECT_NEAR(v, p.truth, 0.02 * p.scipy_sigma) << p.name;
    }
    EXPECT_LT(job->state.r.intensities.Data[0][0].Chi2_Intens, 1e-3);
}

TEST(RefineSingleCrystal, NoisyIntensitiesAgreeWithTheTruthAndScipy) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_refine_reference(Name);
    auto job = run_sx_job(dir, refine_fixture(std::string(Name) + ".pcr"), std::string(Name) + ".int");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    const auto& a = job->arrays;
    for (const auto& p : ref.p) {
        const double v = refine_value_at(*job, p.where);
        const double sigma = a.SVALX.data[static_cast<std::size_t>(p.number)];
        EXPECT_GT(sigma, 0.0) << p.name;
        EXPECT_LE(std::abs(v - p.truth), 3.0 * sigma) << p.name << " sigma " << sigma;
        EXPECT_LE(std::abs(v - p.scipy), 0.1 * p.scipy_sigma) << p.name << " scipy " << p.scipy;
        EXPECT_NEAR(sigma, p.scipy_sigma, 0.05 * p.scipy_sigma) << p.name;
    }
    // Chi2 = sum w delta^2 / (N - P) over the phase's observations, as scipy's.
    const auto& d = job->state.r.intensities.Data[0][0];
    EXPECT_EQ(d.Sums.Nobserv, ref.points);
    EXPECT_EQ(d.Phase_Param_Count, 13);
    EXPECT_NEAR(d.Chi2_Intens, ref.chi2, 1e-3 * ref.chi2);
    // The job's chi-square is the phase's: the cycles' convergence, the
    // scaling of the inverse and the control file's "Current global Chi2"
    // (the reference of the ".new" rule) all take it.
    EXPECT_NEAR(job->state.r.cycle.Chi2, ref.chi2, 1e-3 * ref.chi2);
    EXPECT_NEAR(job->state.kept.header.Global_Chi2, ref.chi2, 1e-3 * ref.chi2);
}

// The reflection list of the set-up's listing (Ls1 1) is that of the powder
// slots from the bottom of the arrays: integrated intensities, at the top,
// are listed with their agreement factors and stay out of it.
TEST(RefineSingleCrystal, PowderReflectionListLeavesIntegratedIntensitiesOut) {
    Scratch_Dir dir;
    Stop_Capture cap;
    std::string pcr = refine_fixture(std::string(Name) + ".pcr");
    const std::string flags = "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
    ASSERT_NE(pcr.find(flags), std::string::npos);
    pcr.replace(pcr.find(flags), flags.size(), "   0   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0   0\n");
    auto job = run_sx_job(dir, pcr, std::string(Name) + ".int");
    ASSERT_EQ(job->state.r.pattern[0].Ls1, 1);
    const std::string out = dir.read("job.out");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find("No.  Code    H   K   L"), std::string::npos);
}

// The end of a job with the profile list and the merging layout of the
// Revavuz file (Prf 1, Fou 5): the profile file holds every observation by
// sin(theta)/lambda, the merging reads the Revavuz lines back (the data are
// unique reflections: as many unique as read, none equivalent) and leaves
// one line per unique reflection.
TEST(RefineSingleCrystal, FinalListingsAndMergingOfAWholeJob) {
    Scratch_Dir dir;
    Stop_Capture cap;
    std::string pcr = refine_fixture(std::string(Name) + ".pcr");
    const std::string flags = "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
    ASSERT_NE(pcr.find(flags), std::string::npos);
    pcr.replace(pcr.find(flags), flags.size(), "   0   0   0   0   0   0   0   0   0   1   0   0   0   0   5   0   0\n");
    auto job = run_sx_job(dir, pcr, std::string(Name) + ".int");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    const int n = job->state.r.reflections.Phase_Reflection_Count[0][0];
    ASSERT_GT(n, 300);
    auto lines = [&](const std::string& name) {
        std::istringstream in(dir.read(name));
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    };
    const auto prf = lines("job.prf");
    ASSERT_EQ(prf.size(), static_cast<std::size_t>(n) + 2);
    double last = 0.0;
    for (std::size_t i = 2; i < prf.size(); ++i) {
        const double s = std::stod(prf[i].substr(0, 12));
        EXPECT_GE(s, last) << i;
        last = s;
    }
    EXPECT_EQ(lines("job.fou").size(), static_cast<std::size_t>(n));
    const auto mrg = lines("job.mrg");
    auto has = [&](const std::string& want) {
        for (const auto& l : mrg)
            if (l.rfind(want, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has(" => Number of reflections read               : " + std::to_string(n).insert(0, 6 - std::to_string(n).size(), ' ')));
    EXPECT_TRUE(has(" => Number of equivalent          reflections:      0"));
    EXPECT_FALSE(dir.read("job_bad_refl.hkl").empty());
    // The listing heads the phase's intensity report with the phase banner,
    // once, before the agreement factors of the final report.
    const std::string out = dir.read("job.out");
    const std::string banner = " Pattern#  1 Phase No:   1 Phase name: ";
    const std::size_t at = out.find(banner);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(out.find(banner, at + 1), std::string::npos);
    EXPECT_EQ(out.compare(at - 112, 112, " " + std::string(110, '-') + "\n"), 0);
    EXPECT_NE(out.find(" =>    RF2 -factor", at), std::string::npos);
}

}  // namespace
}  // namespace kestrel::engine
