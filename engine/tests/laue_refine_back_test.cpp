// SPDX-License-Identifier: GPL-3.0-or-later
// A whole refinement job on Laue spots made by the independent simulator
// (tools/engine/refine_sim/refine_sim.py laue: CaTiO3 in P n m a, cctbx F^2
// with neutron lengths; per spot the wavelength from its d and a Bragg angle
// drawn on a detector of 20-160 degrees, the geometric factor 4 (d/lambda)^2,
// the Shelx-like isotropic extinction, the incident flux (exp(-sum c_i
// (T_i(x) - T_i(x0))) with numpy's chebval, or numpy's interp over a table of
// five points) and the obliquity factor 1 / cos(nu), all in numpy; some
// spots also record the harmonic 2h at lambda / 2, a group whose member line
// precedes the line with the measured sum; seeded Gaussian noise on I). The
// job reads the control file (Uni 10, the flux coefficients c1 and c2 VARY-ed
// and numbered automatically, or the table's heights refined by their
// codes) and the spot file, sets up and cycles:
// - the calculated F^2 and the combined factor CORR of every spot in the
//   first cycle equal the simulator's values at the start;
// - noise-free spots refine back to the truth;
// - noisy ones give every parameter within 3 sigma of the truth and within
//   0.1 sigma of scipy least_squares on the same data from the same start,
//   with sigmas within 5 % of scipy's, and the agreement factors of the end
//   of the job and of its last cycle equal numpy's at scipy's solution;
// - the correction file of a cycle at the truth lists numpy's factors;
// - the profile list and the merging of the spots at the end of a job; the
//   rewritten control file run again; two phases in one spot file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "laue_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/intensities/laue.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

constexpr const char* Name = "catio3_laue";

// The jobs of the two spectra: the Chebyshev series (catio3_laue, c1 and c2
// VARY-ed) and the table of five points (catio3_laue_table, four heights
// refined by their codes).
class LaueRefineBackJob : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Spectra, LaueRefineBackJob, ::testing::Values("catio3_laue", "catio3_laue_table"));

// The control file's cycle count replaced by ncy.
std::string with_cycles(std::string pcr, int ncy) {
    const std::string cycles = " 20  0.01  1.00";
    const std::size_t at = pcr.find(cycles);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) pcr.replace(at, 3, (ncy < 10 ? "  " : " ") + std::to_string(ncy));
    return pcr;
}

// The job of a control file on a spot file (written under the name the
// control file gives, catio3_laue.int).
std::unique_ptr<Engine_Job> run_laue_job(const Scratch_Dir& dir, const std::string& name, const std::string& pcr,
                                         const std::string& spots) {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write(name + ".int", refine_fixture(spots));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    auto job = std::make_unique<Engine_Job>();
    Run_Pcr_Job(*job, 0);
    return job;
}

struct Laue_Spot {
    int h = 0, k = 0, l = 0;
    double lambda = 0, f2 = 0, G = 0, y = 0, flux = 0, eff = 0, I = 0;
};

// "spots" (h k l lambda F^2 G y flux eff I at the truth) or "start-spots"
// (h k l F^2 y flux I at the start) of the truth file, in file order.
std::vector<Laue_Spot> truth_spots(const std::string& name, const std::string& block) {
    std::istringstream in(refine_fixture(name + "_truth.txt"));
    std::string line, word;
    std::vector<Laue_Spot> out;
    while (std::getline(in, line)) {
        std::istringstream is(line);
        if (!(is >> word) || word != block) continue;
        int n = 0;
        is >> n;
        for (int i = 0; i < n && std::getline(in, line); ++i) {
            std::istringstream q(line);
            Laue_Spot s;
            q >> s.h >> s.k >> s.l;
            if (block.rfind("spots", 0) == 0)
                q >> s.lambda >> s.f2 >> s.G >> s.y >> s.flux >> s.eff >> s.I;
            else
                q >> s.f2 >> s.y >> s.flux >> s.I;
            out.push_back(s);
        }
    }
    return out;
}

// The parameter number the job gave to a truth-file location.
int number_at(const Engine_Job& job, const std::string& where) {
    const auto& r = job.state.r;
    if (where.rfind("pattern-slot-", 0) == 0)
        return r.pattern_params[0].Glb_Number[static_cast<std::size_t>(std::stoi(where.substr(13)) - 1)];
    if (where.rfind("phase-slot-", 0) == 0)
        return r.phase_params[0].get().Par_Number[0][static_cast<std::size_t>(std::stoi(where.substr(11)) - 1)];
    if (where.rfind("phase2-slot-", 0) == 0)
        return r.phase_params[0].get().Par_Number[1][static_cast<std::size_t>(std::stoi(where.substr(12)) - 1)];
    const std::size_t dash = where.rfind('-');
    const std::string label = where.substr(5, dash - 5), field = where.substr(dash + 1);
    const int s = field == "x" ? 0 : field == "y" ? 1 : field == "z" ? 2 : 3;
    const Atom_Entry* a = refine_atom_named(job, label);
    return a ? a->Atom_Number[static_cast<std::size_t>(s)] : 0;
}

std::string said(const Stop_Capture& cap) {
    std::string out;
    for (const auto& l : cap.lines) out += l + "\n";
    return out;
}

// The spots lie from the top slot down in file order, each mapped onto its
// unique reflection; the first cycle's F^2 is the cctbx direct sum at the
// start (single-precision kernel: 2e-5 of F^2, or of 1 for the weak ones, as
// for the single-crystal data) and CORR the product G y flux eff of numpy at
// the start, a product of four single-precision factors (1e-5 relative).
TEST_P(LaueRefineBackJob, FirstCycleGivesTheSimulatorsSquaredStructureFactorsAndFactors) {
    const std::string name = GetParam();
    Scratch_Dir dir;
    Stop_Capture cap;
    std::unique_ptr<Engine_Job> job;
    try {
        job = run_laue_job(dir, name, with_cycles(refine_fixture(name + ".pcr"), 1), name + ".int");
    } catch (const Stopped&) {
        FAIL() << "the job stopped:\n" << said(cap);
    }
    ASSERT_EQ(job->state.r.cycle.Abort, 0) << said(cap);
    const auto start = truth_spots(name, "start-spots");
    const auto truth = truth_spots(name, "spots");
    ASSERT_GT(start.size(), 300u);
    ASSERT_EQ(start.size(), truth.size());
    EXPECT_EQ(job->state.r.reflections.Phase_Reflection_Count[0][0], static_cast<int>(start.size()));
    const auto& a = job->arrays;
    const int top = job->dims.MaxREFLX;
    const auto& list = job->state.r.laue.Laue_Unique_List[0];
    int members = 0;
    for (std::size_t i = 0; i < start.size(); ++i) {
        const int slot0 = top - 1 - static_cast<int>(i);
        const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, slot0, 0));
        ASSERT_EQ(c.h, start[i].h) << i;
        ASSERT_EQ(c.k, start[i].k) << i;
        ASSERT_EQ(c.l, start[i].l) << i;
        const int kr = static_cast<int>(Reflection_At(a.KR, slot0, 0));
        ASSERT_GE(kr, 1) << i;
        ASSERT_LE(kr, static_cast<int>(list.size())) << i;
        if (Reflection_At(a.FOBS, slot0, 0) < 0.0f) ++members;
        const double f2 = Reflection_At(a.FF, slot0, 0);
        EXPECT_NEAR(f2, start[i].f2, 2e-5 * std::max(1.0, start[i].f2)) << c.h << " " << c.k << " " << c.l;
        const double corr = truth[i].G * start[i].y * start[i].flux * truth[i].eff;
        EXPECT_NEAR(Reflection_At(a.CORR, slot0, 0), corr, 1e-5 * corr) << c.h << " " << c.k << " " << c.l;
    }
    // The harmonic members are no observations of their own.
    EXPECT_GE(members, 10);
    EXPECT_EQ(job->state.r.intensities.Data[0][0].Sums.Nobserv, static_cast<int>(start.size()) - members);
}

// The agreement reference of the simulator: RF2 RF2w RF and chi2 (N - P,
// P the 13 parameters of the phase) of the noisy spots at scipy's solution.
std::array<double, 4> solution_factors(const std::string& name) {
    std::istringstream in(refine_fixture(name + "_reference.txt"));
    std::string line, word;
    std::array<double, 4> f{};
    while (std::getline(in, line)) {
        std::istringstream is(line);
        if ((is >> word) && word == "solution-factors") is >> f[0] >> f[1] >> f[2] >> f[3];
    }
    return f;
}

// The value after a label of the listing's last factor block (g10.3): the
// end of the job's, after the blocks of the cycles.
double listed(const std::string& out, const std::string& label) {
    const std::size_t at = out.rfind(label);
    EXPECT_NE(at, std::string::npos) << label;
    if (at == std::string::npos) return 0.0;
    return std::stod(out.substr(at + label.size(), 10));
}

TEST_P(LaueRefineBackJob, NoiseFreeSpotsGiveTheTruth) {
    const std::string name = GetParam();
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_refine_reference(name);
    std::unique_ptr<Engine_Job> job;
    try {
        job = run_laue_job(dir, name, refine_fixture(name + ".pcr"), name + "_clean.int");
    } catch (const Stopped&) {
        FAIL() << "the job stopped:\n" << said(cap);
    }
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    ASSERT_EQ(static_cast<int>(ref.p.size()), job->state.r.run.Refined_Parameter_Count);
    for (const auto& p : ref.p) {
        // The written intensities hold four decimals: the truth is met to
        // a small fraction of the noisy data's sigma.
        EXPECT_NEAR(refine_value_at(*job, p.where), p.truth, 0.02 * p.scipy_sigma) << p.name;
    }
    EXPECT_LT(job->state.r.intensities.Data[0][0].Chi2_Intens, 1e-3);
}

TEST_P(LaueRefineBackJob, NoisySpotsAgreeWithTheTruthAndScipy) {
    const std::string name = GetParam();
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_refine_reference(name);
    std::unique_ptr<Engine_Job> job;
    try {
        job = run_laue_job(dir, name, refine_fixture(name + ".pcr"), name + ".int");
    } catch (const Stopped&) {
        FAIL() << "the job stopped:\n" << said(cap);
    }
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    ASSERT_EQ(job->state.r.run.Refined_Parameter_Count, static_cast<int>(ref.p.size()));
    const auto& a = job->arrays;
    for (const auto& p : ref.p) {
        const int q = number_at(*job, p.where);
        ASSERT_GE(q, 1) << p.name;
        const double v = refine_value_at(*job, p.where);
        const double sigma = a.SVALX.data[static_cast<std::size_t>(q)];
        EXPECT_GT(sigma, 0.0) << p.name;
        EXPECT_LE(std::abs(v - p.truth), 3.0 * sigma) << p.name << " sigma " << sigma;
        EXPECT_LE(std::abs(v - p.scipy), 0.1 * p.scipy_sigma) << p.name << " scipy " << p.scipy;
        EXPECT_NEAR(sigma, p.scipy_sigma, 0.05 * p.scipy_sigma) << p.name;
    }
    // The agreement factors of the end of the job: numpy's at scipy's
    // solution (the job's solution lies within 0.1 sigma of it; the stored
    // values to 1e-3, the listing's g10.3 to its three digits).
    const auto& d = job->state.r.intensities.Data[0][0];
    EXPECT_EQ(d.Sums.Nobserv, ref.points);
    EXPECT_EQ(d.Phase_Param_Count, 13);
    const std::array<double, 4> want = solution_factors(name);
    ASSERT_GT(want[0], 0.5);
    EXPECT_NEAR(d.Chi2_Intens, want[3], 1e-3 * want[3]);
    EXPECT_NEAR(job->state.r.phase_pattern[0][0].R_Bragg, want[0], 1e-3 * want[0]);
    const std::string out = dir.read("job.out");
    const char* const labels[4] = {" =>    RF2 -factor : ", " =>    RF2w-factor : ", " =>    RF  -factor : ",
                                   " =>    Chi2(Intens): "};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(listed(out, labels[i]), want[static_cast<std::size_t>(i)], 5e-3 * want[static_cast<std::size_t>(i)])
            << labels[i];
    // The report of the last cycle (the block after its last pattern line)
    // gives the same factors: its harmonic members join the spot that
    // carries their measured sum there too.
    const std::size_t last_cycle = out.rfind(" => ---------> Pattern#  1");
    ASSERT_NE(last_cycle, std::string::npos);
    const std::string report = out.substr(last_cycle, out.find("R-Factors and Chi2", last_cycle) - last_cycle);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(listed(report, labels[i]), want[static_cast<std::size_t>(i)], 5e-3 * want[static_cast<std::size_t>(i)])
            << "last cycle" << labels[i];
}

// One cycle from the truth: the factors of that cycle are those of the
// truth, and the correction file of the end of the job lists every spot's
// wavelength, flux, efficiency and extinction (F12.5) as numpy has them at
// the truth, ordered by wavelength, under the indices of the spot's unique
// reflection.
TEST_P(LaueRefineBackJob, CorrectionFileAtTheTruth) {
    const std::string name = GetParam();
    Scratch_Dir dir;
    Stop_Capture cap;
    std::unique_ptr<Engine_Job> job;
    try {
        job = run_laue_job(dir, name, with_cycles(refine_fixture(name + "_truth.pcr"), 1), name + ".int");
    } catch (const Stopped&) {
        FAIL() << "the job stopped:\n" << said(cap);
    }
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    const auto spots = truth_spots(name, "spots");
    std::istringstream in(dir.read("correction_file.inf"));
    std::string line;
    ASSERT_TRUE(static_cast<bool>(std::getline(in, line)));
    EXPECT_EQ(line, "   h   k   l      Lambda        Flux   Absorption   Efficiency   Extinction");
    std::size_t rows = 0;
    double last = 0.0;
    while (std::getline(in, line)) {
        ASSERT_EQ(line.size(), 72u) << line;
        const int h = std::stoi(line.substr(0, 4)), k = std::stoi(line.substr(4, 4)), l = std::stoi(line.substr(8, 4));
        const double lambda = std::stod(line.substr(12, 12)), flux = std::stod(line.substr(24, 12)),
                     absorption = std::stod(line.substr(36, 12)), eff = std::stod(line.substr(48, 12)),
                     ext = std::stod(line.substr(60, 12));
        EXPECT_GE(lambda, last);
        last = lambda;
        // The spot of that wavelength whose indices are an equivalent of
        // the line's (P n m a: the same |h| |k| |l|).
        const auto s = std::find_if(spots.begin(), spots.end(), [&](const Laue_Spot& x) {
            return std::abs(x.h) == std::abs(h) && std::abs(x.k) == std::abs(k) && std::abs(x.l) == std::abs(l) &&
                   std::abs(x.lambda - lambda) < 6e-6;
        });
        ASSERT_NE(s, spots.end()) << line;
        EXPECT_NEAR(flux, s->flux, 2e-5 * std::max(1.0, s->flux)) << line;
        EXPECT_EQ(absorption, 1.0);
        EXPECT_NEAR(eff, s->eff, 2e-5) << line;
        EXPECT_NEAR(ext, s->y, 2e-5) << line;
        ++rows;
    }
    EXPECT_EQ(rows, spots.size());
}

// The reader hands the phase's extinction model (Ext-Model of the control
// file) and its refined parameters to the Laue data of the phase: without
// them a job applied no extinction to any spot, its extinction parameter
// had no derivative (a singular matrix), and the chi-square divided by N.
TEST(LaueRefineBack, ReaderKeepsThePhasesExtinctionModelAndParameterCount) {
    Laue_Job j;
    auto& st = j.job->state;
    st.r.profile[0].Ext_Model = 1;
    st.r.run.Refined_Parameter_Count = 3;
    auto& block = st.r.phase_params[0].ref();
    block.Par_Code[0][0] = 11.0f;   // scale: parameter 1
    block.Par_Code[0][12] = 21.0f;  // extinction: parameter 2
    st.r.pattern_params[0].Glb_Code[40] = 31.0f;  // a flux coefficient: the pattern's, not the phase's
    j.files({{"spots.int", "two spots\n"
                           "  1  0  0  500.0  20.0  0.0  4.00000  0.0  0.0  1.2  0.0  0.0\n"
                           "  1  1  0  300.0  10.0  0.0  2.82843  0.0  0.0  2.0  0.0  0.0\n"}});
    Read_Laue_Intensities(*j.job, 1, 1);
    EXPECT_EQ(j.data(1).Ext, Ext_Shelx_Isotropic);
    EXPECT_EQ(j.data(1).Phase_Param_Count, 2);
    EXPECT_EQ(j.count(1), 2);
}

// The reflections not measured are the unique reflections no spot maps
// onto: a reflection seen twice is one measured reflection, not two (the
// count of assigned spots taken from the list's size went negative for data
// with repeated reflections). P m -3 m, a = 4 A, sin(theta)/lambda 0.05-0.6:
// the unique reflections are the hkl (h >= k >= l >= 0) with 1 <= h^2 + k^2 +
// l^2 <= 23 (d = 4 / sqrt(N) >= 1 / 1.2), 23 of them; two are measured.
TEST(LaueRefineBack, NonMeasuredReflectionsCountTheUnusedUniqueOnes) {
    Laue_Job j;
    j.files({{"spots.int", "one reflection twice and one once\n"
                           "  1  0  0  500.0  20.0  0.0  4.00000  0.0  0.0  1.2  0.0  0.0\n"
                           "  0  0 -1  400.0  20.0  0.0  4.00000  0.0  0.0  2.2  0.0  0.0\n"
                           "  1  1  0  300.0  10.0  0.0  2.82843  0.0  0.0  2.0  0.0  0.0\n"}});
    Read_Laue_Intensities(*j.job, 1, 1);
    testing::internal::CaptureStdout();
    Set_Wavelength_Histogram(*j.job);
    const std::string screen = testing::internal::GetCapturedStdout();
    ASSERT_EQ(Laue_Unique_Count(*j.job, 1), 23);
    EXPECT_NE(screen.find(" => Asigned      reflections:     3\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" => Non measured reflections:    21\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" => Non measured reflections%   91.304\n"), std::string::npos) << screen;
}

// The end of a job with the profile list and the merging layout of the
// Revavuz file (Prf 1, Fou 5): the profile file lists every observation (a
// harmonic member is none) by sin(theta)/lambda; the merging reads one line
// per calculated spot and joins the spots of each reflection: in P n m a
// (Laue class mmm) the equivalents of h k l are its sign changes, so the
// reflections are the distinct |h| |k| |l| of the spots; the merged
// Revavuz file keeps one line per reflection.
TEST(LaueRefineBack, ProfileListAndMergingOfAWholeJob) {
    Scratch_Dir dir;
    Stop_Capture cap;
    std::string pcr = refine_fixture(std::string(Name) + ".pcr");
    const std::string flags = "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
    ASSERT_NE(pcr.find(flags), std::string::npos);
    pcr.replace(pcr.find(flags), flags.size(), "   0   0   0   0   0   0   0   0   0   1   0   0   0   0   5   0   0\n");
    std::unique_ptr<Engine_Job> job;
    try {
        job = run_laue_job(dir, Name, pcr, std::string(Name) + ".int");
    } catch (const Stopped&) {
        FAIL() << "the job stopped:\n" << said(cap);
    }
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    const Refine_Reference ref = read_refine_reference(Name);
    const auto spots = truth_spots(Name, "spots");
    std::set<std::array<int, 3>> reflections;
    for (const Laue_Spot& x : spots) reflections.insert({std::abs(x.h), std::abs(x.k), std::abs(x.l)});
    auto lines = [&](const std::string& name) {
        std::istringstream in(dir.read(name));
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    };
    const auto prf = lines("job.prf");
    ASSERT_EQ(prf.size(), static_cast<std::size_t>(ref.points) + 2);
    double last = 0.0;
    for (std::size_t i = 2; i < prf.size(); ++i) {
        const double s = std::stod(prf[i].substr(0, 12));
        EXPECT_GE(s, last) << i;
        last = s;
    }
    auto count_line = [](std::size_t n) { std::string t = std::to_string(n); return std::string(6 - t.size(), ' ') + t; };
    const std::string mrg = dir.read("job.mrg");
    EXPECT_NE(mrg.find(" => Number of reflections read               : " + count_line(spots.size())), std::string::npos);
    EXPECT_NE(mrg.find(" => Number of valid independent   reflections: " + count_line(reflections.size())),
              std::string::npos);
    EXPECT_EQ(lines("job.fou").size(), reflections.size());
}

// A magnetic phase asking for its merged reflections (MAG_MERGE): at the end
// of a Laue job, as of a single-crystal one, the data-reduction listing and
// the merged intensity file of the phase are written. The phase: one iron
// moment in P 1 on the cell of the spots (its fit to them does not matter).
TEST(LaueRefineBack, MagneticPhaseWithMagMergeWritesItsMergedReflections) {
    Scratch_Dir dir;
    Stop_Capture cap;
    std::string pcr = with_cycles(refine_fixture(std::string(Name) + ".pcr"), 1);
    const std::size_t from = pcr.find("catio3_laue\n!\n!Nat");
    const std::size_t to = pcr.find("!-------> Parameters of the integrated intensities");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    pcr.replace(from, to - from,
                "iron moment\n"
                "COMMANDS\nMAG_MERGE\nEND COMMANDS\n"
                "!Nat Dis Mom Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n"
                "   1   0   0 0.0 0.0 1.0   1   4  -1   0   0        0.00   0   0   0\n"
                "!\n"
                "P 1                      <--Space group symbol\n"
                "!Nsym Cen Laue MagMat\n"
                "   1   1   1   1\n"
                "!\n"
                "SYMM x,y,z\n"
                "MSYM u,v,w,0.0\n"
                "!Atom   Typ  Mag Vek    X      Y      Z       Biso    Occ      Rx      Ry      Rz\n"
                "Fe1    MFE3  1  0  0.00000  0.00000  0.00000  0.35000  1.00000   1.80000   0.00000   0.00000\n"
                "                0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00\n"
                "             0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n"
                "                0.00     0.00     0.00     0.00     0.00     0.00     0.00\n");
    std::unique_ptr<Engine_Job> job;
    try {
        job = run_laue_job(dir, Name, pcr, std::string(Name) + ".int");
    } catch (const Stopped&) {
        FAIL() << "the job stopped:\n" << said(cap);
    }
    ASSERT_EQ(job->state.r.phase[0].Jbt, 1);
    ASSERT_EQ(job->state.kept.phase[0].Mag_Merge, 1);
    const std::string mrg = dir.read("job_1_1.mrg");
    EXPECT_NE(mrg.find(" DATA REDUCTION FILE"), std::string::npos) << mrg.substr(0, 200);
    std::istringstream merged(dir.read("job_1_1_merged.int"));
    std::string title;
    std::getline(merged, title);
    EXPECT_EQ(title, "CaTiO3, simulated Laue neutron spots");
}

// The control file a job rewrites (Pcr 1, in the layout of several patterns,
// whose data-file name a Laue pattern does not use) holds the Laue block with
// the refined spectrum and its refinement keys (the VARY line, or the
// table's codes): a job started from it begins at the solution and stays
// there.
TEST_P(LaueRefineBackJob, RewrittenControlFileStartsAtTheSolution) {
    const std::string name = GetParam();
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_refine_reference(name);
    std::string pcr = refine_fixture(name + ".pcr");
    const std::string flags = "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
    ASSERT_NE(pcr.find(flags), std::string::npos);
    pcr.replace(pcr.find(flags), flags.size(), "   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0\n");
    std::unique_ptr<Engine_Job> first, again;
    try {
        first = run_laue_job(dir, name, pcr, name + ".int");
        ASSERT_EQ(first->state.r.cycle.Abort, 0);
        again = run_laue_job(dir, name, dir.read("job.pcr"), name + ".int");
    } catch (const Stopped&) {
        FAIL() << "the job stopped:\n" << said(cap);
    }
    ASSERT_EQ(again->state.r.cycle.Abort, 0);
    ASSERT_EQ(again->state.r.run.Refined_Parameter_Count, static_cast<int>(ref.p.size()));
    for (const auto& p : ref.p) {
        const int q = number_at(*again, p.where);
        EXPECT_GE(q, 1) << p.name;
        // The file holds five decimals (fewer for some values): the second
        // job moves each parameter by a small part of its sigma.
        EXPECT_NEAR(refine_value_at(*again, p.where), refine_value_at(*first, p.where), 0.05 * p.scipy_sigma)
            << p.name;
    }
    EXPECT_NEAR(again->state.r.intensities.Data[0][0].Chi2_Intens, first->state.r.intensities.Data[0][0].Chi2_Intens,
                1e-3 * first->state.r.intensities.Data[0][0].Chi2_Intens);
}

// Two phases in one spot file (CaTiO3 and NaCl, the phase in the last column
// of each line, "multiphase" on the VARY line): each phase takes its own
// spots into a block of slots of its own, maps them onto its own unique
// reflections and is calculated with its own scale and structure; the
// noise-free spots refine back to the truth, the noisy ones to scipy's joint
// solution (0.1 sigma, sigmas within 5 %), with each phase's observations
// and chi-square as numpy has them.
TEST(LaueRefineBack, TwoPhasesOfOneSpotFile) {
    const std::string name = "catio3_nacl_laue";
    const Refine_Reference ref = read_refine_reference(name);
    int phase_points[2] = {0, 0};
    double phase_chi2[2] = {0, 0};
    {
        std::istringstream in(refine_fixture(name + "_reference.txt"));
        std::string line, word;
        while (std::getline(in, line)) {
            std::istringstream is(line);
            if (!(is >> word)) continue;
            if (word == "phase-points") is >> phase_points[0] >> phase_points[1];
            if (word == "phase-chi2") {
                int k = 0;
                is >> k;
                if (k == 1 || k == 2) is >> phase_chi2[k - 1];
            }
        }
    }
    ASSERT_GT(phase_points[1], 20);
    for (const char* data : {"_clean.int", ".int"}) {
        SCOPED_TRACE(data);
        Scratch_Dir dir;
        Stop_Capture cap;
        std::unique_ptr<Engine_Job> job;
        try {
            job = run_laue_job(dir, name, refine_fixture(name + ".pcr"), name + data);
        } catch (const Stopped&) {
            FAIL() << "the job stopped:\n" << said(cap);
        }
        ASSERT_EQ(job->state.r.cycle.Abort, 0);
        ASSERT_EQ(job->state.r.run.Refined_Parameter_Count, static_cast<int>(ref.p.size()));
        const bool clean = std::string(data) == "_clean.int";
        // The spots of each phase in their own block, in file order.
        const auto& a = job->arrays;
        int slot0 = job->dims.MaxREFLX - 1;
        for (int k = 0; k < 2; ++k) {
            const auto spots = truth_spots(name, k == 0 ? "spots" : "spots2");
            EXPECT_EQ(job->state.r.reflections.Phase_Reflection_Count[0][static_cast<std::size_t>(k)],
                      static_cast<int>(spots.size()));
            for (std::size_t i = 0; i < spots.size(); ++i, --slot0) {
                const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, slot0, 0));
                const std::array<int, 3> got{c.h, c.k, c.l}, want{spots[i].h, spots[i].k, spots[i].l};
                ASSERT_EQ(got, want) << "phase " << k + 1 << " spot " << i;
                ASSERT_GE(Reflection_At(a.KR, slot0, 0), 1) << "phase " << k + 1 << " spot " << i;
                if (clean)  // at the truth: the calculated F^2 of the last cycle
                    EXPECT_NEAR(Reflection_At(a.FF, slot0, 0), spots[i].f2, 1e-3 * std::max(1.0, spots[i].f2))
                        << "phase " << k + 1 << " spot " << i;
            }
            const auto& d = job->state.r.intensities.Data[0][static_cast<std::size_t>(k)];
            EXPECT_EQ(d.Sums.Nobserv, phase_points[k]) << "phase " << k + 1;
            if (!clean) EXPECT_NEAR(d.Chi2_Intens, phase_chi2[k], 2e-3 * phase_chi2[k]) << "phase " << k + 1;
        }
        for (const auto& p : ref.p) {
            const double v = refine_value_at(*job, p.where);
            if (clean) {
                EXPECT_NEAR(v, p.truth, 0.02 * p.scipy_sigma) << p.name;
                continue;
            }
            const int q = number_at(*job, p.where);
            ASSERT_GE(q, 1) << p.name;
            const double sigma = a.SVALX.data[static_cast<std::size_t>(q)];
            EXPECT_LE(std::abs(v - p.truth), 3.0 * sigma) << p.name << " sigma " << sigma;
            EXPECT_LE(std::abs(v - p.scipy), 0.1 * p.scipy_sigma) << p.name << " scipy " << p.scipy;
            EXPECT_NEAR(sigma, p.scipy_sigma, 0.05 * p.scipy_sigma) << p.name;
        }
    }
}

}  // namespace
}  // namespace kestrel::engine
