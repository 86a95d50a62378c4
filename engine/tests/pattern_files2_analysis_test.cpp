// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis of a refinement.
// - The verdict: a table of reduced chi-square, weighted R-Bragg, distinct
//   correlations, preferred orientation and eclectic ratio against the lines
//   that must close the report.
// - The statistics on a hand-made pattern (40 points from 10 degrees by
//   0.1): two reflections 0.08 apart (neighbours at p = 1 and 1/2, not at
//   1/4), one alone, one of the second wavelength (neither counted nor a
//   neighbour), one in an excluded region; so the effective numbers are
//   (1/2 + 1/2 + 1, 1/2 + 1/2 + 1, 1 + 1 + 1) = (2, 2, 3). Parameters: one
//   global also carried by an atom (class 1, appears twice, one entry of
//   another kind), the scale (profile), Pref1 (intensity, the preferred-
//   orientation mark), an atom's (intensity), a vector's (profile) and one
//   nowhere (class 0). Residuals by quarter of the points.
// - The report: Scott's estimate with an effective number equal to the
//   intensity-parameter count is 0, not a division by zero; the .rpa lines
//   in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/refinement_analysis.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using namespace test;
using Lines = std::vector<std::string>;

struct Verdict_Case {
    float chi2r, rbw;
    int distinct;
    bool preferred;
    int job;
    float r05;
    Lines tail;  // the lines the verdict writes
};

const Lines Too_Low{" => WARNING!:", "  Reduced Chi-square  TOO LOW, probably the standard deviations",
                    "  of the data are not correct and/or you are using an excessive", "  number of parameters"};
const Lines Systematic{" => WARNING!:", "  Reduced Chi-square  TOO HIGH, the model is probably good but",
                       "  the residuals are dominated by systematic errors in profile."};
const Lines Eclectic{" => WARNING!:", "  Eclectic-view-ratio is TOO LOW (<4), if there is no constraint",
                     "  your intensity-affecting parameters could be rather inaccurate !", ""};
const std::string Very_Good = " => Your refinement seems to be very good!";
const std::string Check = " => Please, check carefully what are you doing!";

Lines cat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(AnalysisVerdict, Table) {
    const std::vector<Verdict_Case> cases{
        {2, 3, 0, false, 0, 10, {Very_Good}},
        {2, 3, 1, false, 0, 10, {Check}},
        {12, 6, 0, false, 0, 10, cat({Systematic, {"  Try to improve the peak shape model!"}})},
        {12, 4, 0, false, 0, 10, Systematic},
        {12, 9, 0, false, 0, 10,
         {" => WARNING!:", "  Reduced Chi-square and average R-Bragg are TOO HIGH", "  the model should be improved  "}},
        {0.5f, 3, 0, false, 0, 10, Too_Low},  // one warning: G = 10 but no "very good"
        {4, 3, 0, false, 0, 10, {" => Your refinement seems to be rather good!"}},
        {3, 3, 0, false, 0, 10, {" => Your refinement could still be improved!"}},
        {2, 6, 0, false, 0, 10, {" => Your refinement could still be improved!"}},
        {2, 10, 0, false, 0, 10,
         {" => Chi-square is LOW but the HIGH R-Bragg factor can be due to",
          "    a bad structural model and/or a rather poor statistic"}},
        {5, 20, 0, false, 0, 10,
         {" => Your Chi-square is NOT HIGH but the model could be improved", "    if the statistic is good enough!"}},
        {2, 3, 0, false, 0, 3, Eclectic},
        {2, 3, 0, true, 1, 10, {" => WARNING!:", "  Are you really dealing with a preferred orientation problem?"}},
        {2, 3, 0, true, 0, 10, {Very_Good}},  // the mark counts for |Job| = 1 only
        {0.5f, 3, 0, false, 0, 3, cat({Too_Low, Eclectic})},  // two warnings: nothing more
        // Three warnings: 2 <= Wn < 4 adds nothing.
        {0.5f, 3, 0, true, -1, 3, cat({Too_Low, {" => WARNING!:", "  Are you really dealing with a preferred orientation problem?"}, Eclectic})},
        {0.5f, 3, 1, false, 0, 10, cat({Too_Low, {Check}})},
    };
    for (const Verdict_Case& c : cases)
        EXPECT_EQ(Analysis_Verdict(c.chi2r, c.rbw, c.distinct, c.preferred, c.job, c.r05), c.tail)
            << "chi2r " << c.chi2r << " RBw " << c.rbw << " distinct " << c.distinct << " r05 " << c.r05;
}

template <class T>
void make(Engine_Array<T>& a, std::int64_t n0, std::int64_t n1, int rank) {
    a.data.assign(static_cast<std::size_t>(n0 * n1), T{});
    a.extent = {n0, n1, 1};
    a.rank = rank;
    a.allocated = true;
}

struct Analysis_Job {
    static constexpr int Npts = 40, MaxR = 100;
    std::unique_ptr<Engine_Job> job = small_job(1, Npts, MaxR, 6);
    Analysis_Job() {
        auto& a = job->arrays;
        auto& st = job->state;
        for (auto* p : {&a.TXV, &a.Y, &a.YC, &a.VAR}) make(*p, Npts, 1, 2);
        make(a.KR, Npts, 1, 2);
        make(a.REFS, 5, 6, 3);
        make(a.IREFS, 5, 1, 2);
        auto& pc = st.r.pattern[0];
        pc.NPTS = Npts;
        pc.Thmin = 10.0f;
        pc.Step = 0.1f;
        pc.Constant_Step = 1;
        pc.Lambda1 = 1.5406f;
        pc.Wdt = 8.0f;
        pc.Nex = 1;
        // A background read from a file: the cycle does not refine it, so
        // points without reflections take no part in the fit.
        pc.Nba = 1;
        pc.Nba_Sign = 1;
        pc.Excl_Low[0] = 12.9f;
        pc.Excl_High[0] = 13.1f;
        for (int i = 0; i < Npts; ++i) {
            a.TXV.data[static_cast<std::size_t>(i)] = 10.0f + 0.1f * i;
            a.Y.data[static_cast<std::size_t>(i)] = a.VAR.data[static_cast<std::size_t>(i)] = 100.0f;
            a.YC.data[static_cast<std::size_t>(i)] = 90.0f;
        }
        // Reflection, position, wavelength; points 11, 12 see 1..2, 26 sees
        // 3..4, 31 sees 5.
        const float pos[5] = {11.0f, 11.08f, 12.5f, 12.52f, 13.0f};
        const int wave[5] = {1, 1, 1, 2, 1};
        for (int r = 0; r < 5; ++r) {
            REFS_at(a.REFS, r, Refs_Position, 0) = pos[r];
            REFS_at(a.REFS, r, Refs_Fwhm, 0) = 0.2f;
            REFS_at(a.REFS, r, Refs_D, 0) = 1.5406f / (2 * std::sin(pos[r] / 2 / 57.29578f));
            a.IREFS.data[static_cast<std::size_t>(r)] = *Encode_Reflection_Code(1, r, 0, wave[r], 1);
        }
        auto kr = [&](int point, int f, int l) { a.KR.data[static_cast<std::size_t>(point - 1)] = f + std::int64_t{MaxR} * l; };
        kr(11, 1, 2);
        kr(12, 1, 2);
        kr(26, 3, 4);
        kr(31, 5, 5);
        a.KR.data[4] = MaxR;  // point 5 lies outside the calculation
        st.r.run.Nph = 1;
        st.r.run.Refined_Parameter_Count = 6;
        st.r.reflections.Phase_Reflection_Count[0][0] = 5;
        auto& pp = st.r.phase_pattern[0][0];
        pp.Contribution = 1;
        pp.Cell_Volume = 125.0f;
        symmetry::Set_SpaceGroup("P m -3 m", st.kept.structure[0].Group);
        st.r.final_records.Agreement[0][0].Sum_Iobs = 500.0f;
        st.r.final_records.Agreement[0][0].R_Bragg = 3.0f;
        st.r.final_records.Agreement[0][0].R_F = 2.0f;
        st.r.final_records.Agreement[0][0].Chi2_Bragg = 12.0f;
        // Parameters 1..6.
        st.r.pattern_params[0].Glb_Number[0] = 1;
        auto& num = st.r.phase_params[0].ref().Par_Number[0];
        num[phase_slot::Scale - 1] = 2;
        num[phase_slot::Pref1 - 1] = 3;
        st.r.phase[0].Nat = 1;
        st.r.atoms[0].Atom_Number[0] = 4;
        st.r.atoms[0].Atom_Number[1] = 1;
        st.r.phase[0].Nvk = 1;
        st.r.vectors[0].Number = {{5, 0, 0}};
        st.r.vectors[0].Value = {{0.5f, 0, 0}};
        st.r.vectors[0].Code = {{0, 0, 0}};
        auto& ag = st.r.setup.pattern[0].Agreement;
        ag.A.S2 = 4000.0;
        ag.A.S6 = 400.0;
        ag.A.Rp = 5.0f;
        ag.A.Rp_Conv = 9.0f;
        ag.A.Chi2 = 2.0f;
        ag.Scor = 1.5f;
        ag.B.N = 3;
        ag.B.S5 = 7.6;
    }
};

TEST(AnalysisStatistics, HandPattern) {
    Message_Capture capture;
    Analysis_Job h;
    const Analysis_Statistics s = Refinement_Statistics(*h.job, 1);
    EXPECT_FLOAT_EQ(s.X[0], 1.0f);
    EXPECT_FLOAT_EQ(s.RBw, 3.0f);
    EXPECT_FLOAT_EQ(s.RFw, 2.0f);
    EXPECT_EQ(s.Nindep, 3);
    EXPECT_FLOAT_EQ(s.Enref[0], 2.0f);
    EXPECT_FLOAT_EQ(s.Enref[1], 2.0f);
    EXPECT_FLOAT_EQ(s.Enref[2], 3.0f);
    EXPECT_FLOAT_EQ(s.E[0][2], 3.0f);
    EXPECT_EQ(s.Nref[0], 3);
    EXPECT_EQ(s.First, 1);
    EXPECT_EQ(s.Last, 3);
    EXPECT_NEAR(s.Fwhm_Av, 0.2f, 1e-6);
    EXPECT_NEAR(s.Fwhm_Per_Step, 2.0f, 1e-5);
    EXPECT_FLOAT_EQ(s.Hmin[0], 0.2f);
    EXPECT_FLOAT_EQ(s.Pmin[0], 11.0f);
    // Points 11 and 12 in the second quarter, 26 in the third; 31 lies in
    // the excluded region (its points 30..32).
    EXPECT_FLOAT_EQ(s.Reg[0], 0.0f);
    EXPECT_FLOAT_EQ(s.Reg[1], 20.0f);
    EXPECT_FLOAT_EQ(s.Reg[2], 10.0f);
    EXPECT_FLOAT_EQ(s.Reg[3], 0.0f);
    // Three points of 100 counts: |Y - Poisson(Y)| stays far below 6 sigma.
    EXPECT_GE(s.ExpRp, 0.0f);
    EXPECT_LE(s.ExpRp, 100.0f * 3 * 60 / 4000.0f);
    EXPECT_NEAR(s.ExpcRp, s.ExpRp * 10.0f, 1e-5f * s.ExpcRp);
    const std::vector<int> cls{0, 1, 2, 4, 4, 3, 0};
    EXPECT_EQ(s.Class, cls);
    EXPECT_EQ(s.Nglob, 1);
    EXPECT_EQ(s.Nprof, 2);
    EXPECT_EQ(s.Nint, 2);
    EXPECT_EQ(s.Nintdp[0], 2);
    EXPECT_EQ(s.Nprofp[0], 2);
    EXPECT_TRUE(s.Preferred_Orientation);
    const std::vector<int> appear{0, 2, 1, 1, 1, 1, 0}, distinct{0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(s.Appear, appear);
    EXPECT_EQ(s.Distinct, distinct);
}

// With a background the cycle refines (a polynomial, Nba 0), the points
// without reflections take part in the fit and in the residuals of the four
// regions; a point outside the calculation never does. Y - YC is 10 at
// every point; quarters of 10 points; points 30..32 are excluded, point 5
// is outside the calculation.
TEST(AnalysisStatistics, RefinedBackgroundCountsEveryPoint) {
    Message_Capture capture;
    Analysis_Job h;
    h.job->state.r.pattern[0].Nba = 0;
    h.job->state.r.pattern[0].Nba_Sign = 0;
    const Analysis_Statistics s = Refinement_Statistics(*h.job, 1);
    EXPECT_FLOAT_EQ(s.Reg[0], 90.0f);
    EXPECT_FLOAT_EQ(s.Reg[1], 100.0f);
    EXPECT_FLOAT_EQ(s.Reg[2], 90.0f);
    EXPECT_FLOAT_EQ(s.Reg[3], 80.0f);
    // 36 counted points of 100 counts: the Poisson deviations sum to about
    // 36 * 8, far below 36 * 60.
    EXPECT_GT(s.ExpRp, 0.0f);
    EXPECT_LE(s.ExpRp, 100.0f * 36 * 60 / 4000.0f);
}

TEST(AnalysisReport, ScottGuardAndRpaLines) {
    Scratch_Dir dir;
    Message_Capture capture;
    Analysis_Job h;
    h.job->state.r.run.Rpa = 1;
    ASSERT_EQ(core::unit_open(Summary_Unit, "job.sum", core::Open_Status::Replace, core::Open_Action::Write), 0);
    ASSERT_EQ(core::unit_open(Parameter_Unit, "job.rpa", core::Open_Status::Replace, core::Open_Action::Write), 0);
    Refinement_Analysis(*h.job, 1);
    core::unit_close(Summary_Unit);
    core::unit_close(Parameter_Unit);
    auto read = [&](const char* f) {
        std::istringstream in(dir.read(f));
        Lines l;
        for (std::string s; std::getline(in, s);) l.push_back(s);
        return l;
    };
    const Lines sum = read("job.sum"), rpa = read("job.rpa");
    auto find = [&](const std::string& start) {
        for (const std::string& l : sum)
            if (l.rfind(start, 0) == 0) return l;
        return std::string("(missing) ") + start;
    };
    EXPECT_EQ(find("       -    ANALYSIS"), "       -    ANALYSIS OF THE REFINEMENT FOR PATTERN #  1   -");
    // Enref = (2, 2, 3) and Nint = 2: S_1 and S_2 undefined (0); K =
    // int(1 + 2 - 3 + 7.6) = 7, S_3 = |7 / 1 + 1| = 8.
    EXPECT_EQ(find("              Calculated with Scott"),
              "              Calculated with Scott'S FORMULA     :     0.00    0.00    8.00");
    // SCOR(expected) = sqrt(S / Chi2r): 0, 0, 2.
    EXPECT_EQ(find("    SCOR(expected Si) = "), "    SCOR(expected Si) =   0.0000  0.0000  2.0000");
    // Degrees of freedom max(1, E - Nintdp) = (1, 1, 1); Chi2I = 12.
    EXPECT_EQ(find("    Phase:  1 Degrees"), "    Phase:  1 Degrees of freedom for p=1, 1/2, 1/4:     1.00    1.00    1.00");
    EXPECT_EQ(find("  -> The parameter: "), "  -> The parameter:    1 appears   2 times");
    EXPECT_EQ(find(" => WARNING!!!  Parameter: "), " => WARNING!!!  Parameter:    1 -> correlation of distinct kind");
    // Q of the sharpest reflection: 4 pi sin(5.5 deg) / 1.5406; DQ =
    // 0.1096622 * 0.2 cos(5.5 deg) / 1.5406; Delta = 2 pi^2 24 / (125 Q^2).
    const double th = 5.5 * M_PI / 180, Q = 4 * M_PI * std::sin(th) / 1.5406, DQ = 0.1096622 * 0.2 * std::cos(th) / 1.5406;
    const double delta = 2 * M_PI * M_PI * 24 / (125 * Q * Q);
    const std::string row = find("       1  ");
    ASSERT_EQ(row.size(), 8u + 2 + 9 * 3 + 18 + 7) << row;
    EXPECT_NEAR(std::stod(row.substr(28, 9)), Q, 1e-4) << row;
    EXPECT_NEAR(std::stod(row.substr(37, 9)), DQ, 1e-5) << row;
    EXPECT_NEAR(std::stod(row.substr(46, 9)), delta, 1e-5) << row;
    EXPECT_NEAR(std::stod(row.substr(55, 7)), 100 * DQ / Q, 1e-3) << row;
    // The distinct correlation makes Wn 4.
    EXPECT_EQ(sum.back(), Check);
    ASSERT_EQ(rpa.size(), 6u);
    const char* keys[] = {"EXRP ", "REFL ", "REFP ", "SOLV ", "SCOR ", "SCOR1  "};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(rpa[i].rfind(keys[i], 0), 0u) << rpa[i];
    EXPECT_EQ(rpa[1], "REFL     3    2.00    2.00    3.00");
    EXPECT_EQ(rpa[2], "REFP     1    2    2");
}

// A whole job on the simulated silicon pattern with the analysis asked for:
// its block closes the summary, the residuals of the four regions add up to
// the sum of Y - YC over the points with reflections, and the first and
// last reflections stand at the Bragg angles of their indices.
TEST(AnalysisReport, SiliconJob) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    auto fixture = [](const std::string& name) {
        std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "refine" / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    std::string pcr = fixture("silicon.pcr");
    const std::string flags = "   0   0   0   0   0   0   0   0   0   0  10   0   0   0   0   0   0";
    const std::size_t at = pcr.find(flags);
    ASSERT_NE(at, std::string::npos);
    pcr.replace(at, flags.size(), flags.substr(0, flags.size() - 1) + "1");  // Ana 1
    dir.write("job.pcr", pcr);
    dir.write("data.dat", fixture("silicon.dat"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    Engine_Job job;
    job.Calculation_Threads = 2;
    Run_Pcr_Job(job, 0);
    ASSERT_EQ(job.state.r.cycle.Abort, 0);
    std::istringstream in(dir.read("job.sum"));
    Lines l;
    for (std::string s; std::getline(in, s);) l.push_back(s);
    std::size_t k = 0;
    while (k < l.size() && l[k].rfind("       -    ANALYSIS OF THE REFINEMENT FOR PATTERN #  1", 0) != 0) ++k;
    ASSERT_LT(k, l.size());
    auto find = [&](const std::string& start) {
        for (std::size_t i = k; i < l.size(); ++i)
            if (l[i].rfind(start, 0) == 0) return l[i];
        return std::string("(missing) ") + start;
    };
    const auto& a = job.arrays;
    const auto& pc = job.state.r.pattern[0];
    const int maxr = job.dims.MaxREFLX;
    // The Chebyshev background (Nba -5) is refined: every point of the
    // calculation takes part in the fit, those without reflections too.
    double total = 0;
    int without = 0;
    for (int i = 0; i < pc.NPTS; ++i) {
        const std::int64_t kr = a.KR.data[static_cast<std::size_t>(i)];
        if (kr == 0) ++without;
        if (kr != maxr) total += a.Y.data[static_cast<std::size_t>(i)] - a.YC.data[static_cast<std::size_t>(i)];
    }
    EXPECT_GT(without, 0);
    const std::string t = find("            Total ->  ");
    EXPECT_NEAR(std::stod(t.substr(22)), total, 0.01 + 1e-5 * std::abs(total)) << t;
    // 2theta of (111) and of the last reflection below Thmax, with Zero.
    const double cell = job.state.r.phase_pattern[0][0].Cell_Parameters[0];
    const double zero = Pattern_Param(job.state, 0, pattern_slot::Zero);
    auto tth = [&](int h, int kk, int ll) {
        return 2 * std::asin(1.5 * std::sqrt(double(h * h + kk * kk + ll * ll)) / (2 * cell)) * 180 / M_PI;
    };
    const std::string p = find("    2theta(degrees)/T.O.F(microsecs)/Energy(KeV) => ");
    EXPECT_NEAR(std::stod(p.substr(p.find("=> ") + 3, 14)), tth(1, 1, 1), 2e-3) << p << " zero " << zero;
    const std::string n = find(" => Total number of \"independent\" reflections: ");
    const int nref = job.state.r.reflections.Phase_Reflection_Count[0][0];
    EXPECT_EQ(std::stoi(n.substr(n.rfind(':') + 1)), nref) << n;
}

}  // namespace
}  // namespace kestrel::engine
