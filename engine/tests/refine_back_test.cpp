// SPDX-License-Identifier: GPL-3.0-or-later
// Whole refinement jobs on patterns made by an independent simulator
// (constant wavelength, and a time-of-flight pattern of back-to-back
// exponentials convolved with a Gaussian through scipy exponnorm, once with
// its calibration in the control file alone and once shared with a
// resolution file)
// (tools/engine/refine_sim/refine_sim.py: cctbx F^2, numpy pseudo-Voigt
// profile, Caglioti widths, Lorentz factor, Chebyshev background, seeded
// Poisson noise). Each fixture starts off the truth; the job controller
// reads it, sets it up and runs its least-squares cycles.
// - Noise-free data refine back to the truth within 3e-5 relative (a
//   parameter whose truth is 0 within 1e-5 absolute), chi-square near 0.
//   Single precision sets that bound: a peak position is known to one unit
//   in the last place of 2theta (7.6e-6 degrees above 64 degrees), and the
//   calculated counts agree with the simulator's at the truth to 3e-5 of the
//   counts on steep flanks (the profile test); the Pnma pattern's zero,
//   U, V and the last background coefficient come out 1e-5 to 2.4e-5 off;
//   a zero point, near 0 itself, holds 1e-6 degrees.
// - Noisy data: every parameter within 3 sigma of the truth, chi-square
//   within 1 +- 3 sqrt(2/nu), and the parameters within 0.1 sigma of
//   scipy's least_squares(method="lm") on the simulator's own model from the
//   same start (the reference file).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

std::string fixture(const std::string& name) { return refine_fixture(name); }

using Reference = Refine_Reference;
Reference read_reference(const std::string& name) { return read_refine_reference(name); }
double value_at(const Engine_Job& job, const std::string& where) { return refine_value_at(job, where); }
std::unique_ptr<Engine_Job> run_job(const Scratch_Dir& dir, const std::string& pcr, const std::string& data,
                                    int threads = 2) {
    return run_refine_job(dir, pcr, data, threads);
}

struct Case {
    const char* name;
    const char* irf = nullptr;  // the resolution file the control file names
};

class RefineBack : public ::testing::TestWithParam<Case> {};

TEST_P(RefineBack, NoiseFreePatternGivesTheTruth) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const std::string name = GetParam().name;
    const Reference ref = read_reference(name);
    if (GetParam().irf) dir.write(GetParam().irf, fixture(GetParam().irf));
    // The starting control file on the noise-free counts.
    auto job = run_job(dir, name + ".pcr", name + "_clean.dat");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    for (const auto& p : ref.p) {
        const double v = value_at(*job, p.where);
        double tol = p.truth == 0 ? 1e-5 : 3e-5 * std::abs(p.truth);
        // The zero point is known in degrees, not relative to its value:
        // to 1e-6 degrees, an eighth of the spacing of single-precision
        // 2theta at the last points (the two-phase pattern's comes out
        // 7e-7 degrees off).
        if (p.where == "pattern-slot-1") tol = std::max(tol, 1e-6);
        EXPECT_NEAR(v, p.truth, tol) << p.name;
    }
    EXPECT_LT(job->state.r.cycle.Chi2, 1e-3);
    const std::string out = dir.read("job.out");
    EXPECT_NE(out.find(" => Run finished at: "), std::string::npos);
}

TEST_P(RefineBack, NoisyPatternAgreesWithTheTruthAndWithScipy) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const std::string name = GetParam().name;
    const Reference ref = read_reference(name);
    if (GetParam().irf) dir.write(GetParam().irf, fixture(GetParam().irf));
    auto job = run_job(dir, name + ".pcr", name + ".dat");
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
    const double nu = ref.nu_b;
    EXPECT_NEAR(job->state.r.cycle.Chi2, 1.0, 3.0 * std::sqrt(2.0 / nu));
}

// A refined job rewrites its control file (Pcr 1), and a second job read
// from it starts where the first ended: every refined value read back
// equals the first job's to the decimals written, and the second job's
// refinement stays there.
TEST(RefineBackRewrite, SecondJobStartsFromTheFirstJobsValues) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const Reference ref = read_reference("pbso4");
    std::string pcr = fixture("pbso4.pcr");
    const std::string outputs = "   0   0   0   0   0   0   0   0   0   0  10";
    const std::size_t at = pcr.find(outputs);
    ASSERT_NE(at, std::string::npos);
    pcr.replace(at, outputs.size(), "   0   0   0   0   1   0   0   0   0   0  10");
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write("data.dat", fixture("pbso4.dat"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    auto first = std::make_unique<Engine_Job>();
    Run_Pcr_Job(*first, 0);
    ASSERT_EQ(first->state.r.cycle.Abort, 0);
    ASSERT_NE(dir.read("job.pcr"), pcr);  // rewritten
    {
        // The rewritten file read alone: the first job's last values, to the
        // decimals its layout writes (5 for coordinates and the zero, 2 for
        // background coefficients), far below their standard deviations.
        ASSERT_EQ(core::unit_open(Control_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        core::Init_Line_Reader();
        auto read = std::make_unique<Engine_Job>();
        Read_Pcr_File(*read);
        core::unit_close(Control_Unit);
        ASSERT_EQ(core::line_reader_state().Status, 0);
        for (const auto& p : ref.p) {
            const double v1 = value_at(*first, p.where), v = value_at(*read, p.where);
            const double sigma = first->arrays.SVALX.data[static_cast<std::size_t>(p.number)];
            EXPECT_LE(std::abs(v - v1), 0.05 * sigma) << p.name;
            EXPECT_NE(v, p.start) << p.name;
        }
    }
    auto second = std::make_unique<Engine_Job>();
    Run_Pcr_Job(*second, 0);
    ASSERT_EQ(second->state.r.cycle.Abort, 0);
    for (const auto& p : ref.p) {
        const double v1 = value_at(*first, p.where), v2 = value_at(*second, p.where);
        const double sigma = first->arrays.SVALX.data[static_cast<std::size_t>(p.number)];
        EXPECT_LE(std::abs(v2 - v1), 0.05 * sigma) << p.name;
    }
}

// The whole refinement does not depend on the number of threads: every
// refined value and standard deviation is the same to the bit.
TEST(RefineBackThreads, OneAndFiveThreadsGiveTheSameRefinement) {
    const Reference ref = read_reference("pbso4");
    std::vector<float> values[2], sigmas[2];
    int k = 0;
    for (int threads : {1, 5}) {
        Scratch_Dir dir;
        Stop_Capture cap;
        auto job = run_job(dir, "pbso4.pcr", "pbso4.dat", threads);
        for (const auto& p : ref.p) {
            values[k].push_back(static_cast<float>(value_at(*job, p.where)));
            sigmas[k].push_back(job->arrays.SVALX.data[static_cast<std::size_t>(p.number)]);
        }
        ++k;
    }
    ASSERT_EQ(values[0].size(), ref.p.size());
    for (std::size_t i = 0; i < values[0].size(); ++i) {
        EXPECT_EQ(values[0][i], values[1][i]) << ref.p[i].name;
        EXPECT_EQ(sigmas[0][i], sigmas[1][i]) << ref.p[i].name;
    }
}

// A user-given background profile (MORE 2) whose coefficient is refined:
// the noise-free silicon pattern holds no such profile, so the coefficient,
// started at 0.5, refines to 0 and the chi-square to near 0. Without the
// coefficient's derivative it stays at its start.
TEST(RefineBackProfiles, RefinedCoefficientOfAUserProfileGoesToTheData) {
    Scratch_Dir dir;
    Stop_Capture cap;
    std::string pcr = fixture("silicon.pcr");
    auto replace = [&pcr](const std::string& from, const std::string& to) {
        const std::size_t at = pcr.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        pcr.replace(at, from.size(), to);
    };
    replace("  11    !Number of refined parameters", "  12    !Number of refined parameters");
    replace("   0.010000  11.00  0.00000  0.00  0.00000  0.00 1.500000  0.00   0\n",
            "   0.010000  11.00  0.00000  0.00  0.00000  0.00 1.500000  0.00   2\n"
            "   1   0.50000   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0\n"
            "     121.00   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0\n");
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write("data.dat", fixture("silicon_clean.dat"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    // The profile on the pattern's points (20 to 138 degrees by 0.05): six
    // header lines, then abscissa and value; a broad bump at 60 degrees,
    // which the Chebyshev background cannot take over.
    std::string bac = "profile\n\n\n\n\n\n";
    for (int i = 0; i <= 2360; ++i) {
        const double x = 20.0 + 0.05 * i;
        bac += std::to_string(x) + " " + std::to_string(100.0 * std::exp(-(x - 60.0) * (x - 60.0) / 100.0)) + "\n";
    }
    dir.write("data_1.bac", bac);
    auto job = std::make_unique<Engine_Job>();
    job->Calculation_Threads = 2;
    Run_Pcr_Job(*job, 0);
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    EXPECT_NEAR(job->state.r.pattern_params[0].Glb_Value[290], 0.0, 1e-4);
    EXPECT_LT(job->state.r.cycle.Chi2, 1e-3);
}

// The same profile added to a background read from a file (Nba 1): the
// file holds the simulator's Chebyshev background at every point, so the
// profile's coefficient, started at 0.5, must go to 0 and the background
// come back to the simulator's, the file's scale, offset, stretch and shift
// refined with it. The cycles do not
// recalculate a file background: without the profile's derivative, or
// without the background following its coefficient, the coefficient stays
// at its start or runs away, and the chi-square does not fall.
TEST(RefineBackProfiles, RefinedCoefficientOfAUserProfileOnAFileBackground) {
    Scratch_Dir dir;
    Stop_Capture cap;
    std::string pcr = fixture("silicon.pcr");
    auto replace = [&pcr](const std::string& from, const std::string& to) {
        const std::size_t at = pcr.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        pcr.replace(at, from.size(), to);
    };
    replace("   1   5   1  -5   0   0", "   1   5   1   1   0   0");
    replace("  11    !Number of refined parameters", "  12    !Number of refined parameters");
    replace("   0.010000  11.00  0.00000  0.00  0.00000  0.00 1.500000  0.00   0\n",
            "   0.010000  11.00  0.00000  0.00  0.00000  0.00 1.500000  0.00   2\n"
            "   1   0.50000   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0\n"
            "     121.00   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0\n");
    // The Chebyshev block becomes the file's a, b, c, d and their codes
    // (parameters 2 to 5, the numbers the series held).
    const std::size_t from = pcr.find("   110.000000"), to = pcr.find("!----", from);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    pcr.replace(from, to - from, "   1.000000   0.000000   0.000000   0.000000\n    21.00    31.00    41.00    51.00\n");
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write("data.dat", fixture("silicon_clean.dat"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    // The simulator's background, 120 - 15 T1 + 6 T2 - 2 T3 of the
    // Chebyshev variable of 20..138 degrees, an abscissa and a value per
    // line; the profile a bump at 60 degrees.
    std::string back = "file background\n", bac = "profile\n\n\n\n\n\n";
    std::vector<double> truth;
    for (int i = 0; i <= 2360; ++i) {
        const double x = 20.0 + 0.05 * i, t = std::clamp((x - 79.0) / 59.0, -1.0, 1.0);
        truth.push_back(120.0 - 15.0 * t + 6.0 * (2 * t * t - 1) - 2.0 * (4 * t * t * t - 3 * t));
        back += std::to_string(x) + " " + std::to_string(truth.back()) + "\n";
        bac += std::to_string(x) + " " + std::to_string(100.0 * std::exp(-(x - 60.0) * (x - 60.0) / 100.0)) + "\n";
    }
    dir.write("data.bac", back);
    dir.write("data_1.bac", bac);
    auto job = std::make_unique<Engine_Job>();
    job->Calculation_Threads = 2;
    Run_Pcr_Job(*job, 0);
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    EXPECT_NEAR(job->state.r.pattern_params[0].Glb_Value[290], 0.0, 1e-4);
    EXPECT_LT(job->state.r.cycle.Chi2, 1e-3);
    // The file's scale, offset, stretch and shift trade with one another on
    // so smooth a background (a shift of a fraction of a degree moves it by
    // hundredths of a count), and the cycles stop once the shifts are small
    // against the deviations: what the job ends with is the simulator's
    // background at every point to a small part of its deviation of 11 to
    // 12 counts (the profile left at its start would add 50 counts).
    const Background_Points pts = Background_Points_Of(*job, 1, job->state.r.pattern[0].Constant_Step != 0);
    ASSERT_EQ(pts.NPTS, 2361);
    double worst = 0, sum = 0;
    for (int i = 1; i <= pts.NPTS; ++i) {
        const double d = std::abs(Point_Background(pts, i) - truth[static_cast<std::size_t>(i - 1)]);
        worst = std::max(worst, d);
        sum += d;
    }
    EXPECT_LT(worst, 0.5);
    EXPECT_LT(sum / pts.NPTS, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Simulated, RefineBack,
                         ::testing::Values(Case{"silicon"}, Case{"pbso4"}, Case{"mixture"}, Case{"silicon_tof"},
                                           // The bank's calibration split between the control file
                                           // (shifts of Dtt1, Dtt2) and its resolution file (their
                                           // base values and the bank angle).
                                           Case{"silicon_tof_irf", "silicon_tof_irf.irf"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel::engine
