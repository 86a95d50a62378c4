// SPDX-License-Identifier: GPL-3.0-or-later
// Whole refinement jobs in the calculation modes: the simulated silicon,
// PbSO4-like and two-phase jobs of tests/data/refine run once with the
// optimisations off (the general path) and once with them on (Opt 1), with
// the profile codes each mode serves. The set-up lists the mode; the two
// runs end at the same chi-square and the same refined values and standard
// deviations.
//
// Tolerances: the modes give the general path's derivatives and pattern to
// the rounding of single precision (the profile test: 2e-6 of a column), so
// the two refinements agree to a small fraction of each standard deviation;
// they are held to 1e-3 sigma, the chi-squares to 1e-5 relative. The
// X-ray cases (neutron data with X-ray form factors, a model that does not
// fit) compare one cycle: over many, such a refinement wanders and the
// rounding differences of the two paths grow with it.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/calc_modes.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

// The control file with token idx (0-based) of the line after the comment
// line that starts with header replaced by value, the n-th such line (all
// when n < 0).
std::string set_field(const std::string& pcr, const std::string& header, int idx, const std::string& value,
                      int n = -1) {
    std::istringstream in(pcr);
    std::string line, out;
    bool next = false;
    int seen = 0;
    while (std::getline(in, line)) {
        if (next) {
            next = false;
            if (n < 0 || seen == n) {
                std::istringstream ts(line);
                std::vector<std::string> tok;
                for (std::string t; ts >> t;) tok.push_back(t);
                EXPECT_LT(idx, static_cast<int>(tok.size())) << line;
                if (idx < static_cast<int>(tok.size())) {
                    tok[static_cast<std::size_t>(idx)] = value;
                    line.clear();
                    for (const auto& t : tok) line += "   " + t;
                }
            }
            ++seen;
        }
        if (line.rfind(header, 0) == 0) next = true;
        out += line + "\n";
    }
    return out;
}

struct Job_Case {
    const char* name;
    const char* fixture;
    int npr1, npr2;  // the profile codes of phases 1 and 2
    const char* mode;  // the mode the set-up lists
    int job = 1;       // the pattern's Job: 1 neutrons, 0 X-rays (form factors with their anomalous terms)
    int ncy = 0;       // the number of cycles when not the fixture's
};

class CalcModeJobs : public ::testing::TestWithParam<Job_Case> {};

std::unique_ptr<Engine_Job> run(const Scratch_Dir& dir, const Job_Case& c, int opt, std::string& listing) {
    std::string pcr = refine_fixture(std::string(c.fixture) + ".pcr");
    pcr = set_field(pcr, "!Job Npr", 0, std::to_string(c.job));
    if (c.ncy > 0) pcr = set_field(pcr, "!NCY", 0, std::to_string(c.ncy));
    pcr = set_field(pcr, "!Job Npr", 1, std::to_string(c.npr1));
    pcr = set_field(pcr, "!Job Npr", 17, std::to_string(opt));
    pcr = set_field(pcr, "!Nat Dis", 13, std::to_string(c.npr1), 0);
    pcr = set_field(pcr, "!Nat Dis", 13, std::to_string(c.npr2), 1);
    if (c.npr1 == 12) {
        // The axial-divergence phase has its line of S_L and D_L (fixed)
        // after the asymmetry lines; the one-phase fixtures end there.
        const std::string tail = "!  2Th1/TOF1";
        const std::size_t at = pcr.find(tail);
        if (at != std::string::npos) pcr.insert(at, "!     S_L      Code      D_L      Code\n   0.02000   0.00   0.01000   0.00\n");
    }
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write("data.dat", refine_fixture(std::string(c.fixture) + ".dat"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    auto job = std::make_unique<Engine_Job>();
    job->Calculation_Threads = 2;
    Run_Pcr_Job(*job, 0);
    listing = dir.read("job.out");
    return job;
}

TEST_P(CalcModeJobs, TheModeRefinesLikeTheGeneralPath) {
    const Job_Case& c = GetParam();
    const Refine_Reference ref = read_refine_reference(c.fixture);
    Stop_Capture cap;
    std::string general_out, mode_out;
    // One scratch directory at a time: each makes itself the working one.
    std::unique_ptr<Engine_Job> general, mode;
    {
        Scratch_Dir dir;
        general = run(dir, c, 0, general_out);
    }
    {
        Scratch_Dir dir;
        mode = run(dir, c, 1, mode_out);
    }
    ASSERT_EQ(general->state.r.cycle.Abort, 0);
    ASSERT_EQ(mode->state.r.cycle.Abort, 0);
    EXPECT_NE(general_out.find(" => No optimization for routine tasks"), std::string::npos);
    const std::string line = std::string(" => Calculation mode for patter#:   1  ") + c.mode;
    EXPECT_NE(mode_out.find(line), std::string::npos) << line;
    // The cycle took the mode's routines.
    EXPECT_NE(Calc_Mode_Routines(Pattern_Calculation_Mode(*mode, 1)), nullptr);
    EXPECT_EQ(Calc_Mode_Routines(Pattern_Calculation_Mode(*general, 1)), nullptr);

    const double chi_g = general->state.r.cycle.Chi2, chi_m = mode->state.r.cycle.Chi2;
    EXPECT_GT(chi_g, 0.0);
    EXPECT_NEAR(chi_m, chi_g, 1e-5 * chi_g);
    for (const auto& p : ref.p) {
        const double vg = refine_value_at(*general, p.where), vm = refine_value_at(*mode, p.where);
        const double sg = general->arrays.SVALX.data[static_cast<std::size_t>(p.number)];
        const double sm = mode->arrays.SVALX.data[static_cast<std::size_t>(p.number)];
        ASSERT_GT(sg, 0.0) << p.name;
        EXPECT_NE(vg, p.start) << p.name << ": not refined";
        EXPECT_LE(std::abs(vm - vg), 1e-3 * sg) << p.name << " general " << vg << " mode " << vm;
        EXPECT_NEAR(sm, sg, 1e-3 * sg) << p.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Simulated, CalcModeJobs,
    ::testing::Values(Job_Case{"silicon_pseudo_voigt", "silicon", 5, 5, "CM_NEUTRONS_N"},
                      Job_Case{"silicon_axial_pseudo_voigt", "silicon", 12, 12, "CM_NEUTRONS_N"},
                      Job_Case{"silicon_tch", "silicon", 7, 7, "PV_NEUTRONS_N"},
                      Job_Case{"pbso4_pseudo_voigt", "pbso4", 5, 5, "CM_NEUTRONS_N"},
                      Job_Case{"pbso4_tch", "pbso4", 7, 7, "PV_NEUTRONS_N"},
                      // The neutron data taken as X-rays: the routine structure
                      // factor's form factors against the general kernel's.
                      // The model does not fit the data, and its refinement
                      // wanders (rounding differences grow from cycle to
                      // cycle): one cycle is compared.
                      Job_Case{"pbso4_xrays_pseudo_voigt", "pbso4", 5, 5, "CM_XRAYS", 0, 1},
                      Job_Case{"pbso4_xrays_tch", "pbso4", 7, 7, "PV_XRAYS", 0, 1},
                      // A TCH phase beside a pseudo-Voigt phase: the routine
                      // mode with code 7 peaks, whose position and width
                      // columns need the shape's own slopes.
                      Job_Case{"mixture_tch_and_pseudo_voigt", "mixture", 7, 5, "CM_NEUTRONS_N"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel::engine
