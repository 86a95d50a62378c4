// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis of a refined pattern against numpy on the same arrays: a
// seeded two-phase pattern of 201 points and 70 reflections (some of the
// second wavelength, one excluded region) with the statistics and the
// report's derived figures computed in double by
// tools/engine/analysis_numpy_reference.py (fixture
// engine/tests/data/analysis/two_phase.txt): effective reflection numbers,
// sharpest reflections, average FWHM, the residuals of the four quarters,
// Scott's estimate, degrees of freedom, the SCOR estimates and the verdict
// the Part's rules give for five reduced chi-squares.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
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

// Replaces whatever the array held with n0 x n1 zeros, so its size matches the fixture. The rank
// is given separately because the third extent is always 1, even for an array treated as
// three-dimensional.
template <class T>
void make(Engine_Array<T>& a, std::int64_t n0, std::int64_t n1, int rank) {
    a.data.assign(static_cast<std::size_t>(n0 * n1), T{});
    a.extent = {n0, n1, 1};
    a.rank = rank;
    a.allocated = true;
}

// Entry c of `verdicts` and entry c of `scor` belong to the same reduced chi-square. The values in
// `expect` do not depend on it and are shared by all cases.
struct Reference {
    std::map<std::string, std::vector<double>> expect;
    std::vector<std::pair<double, std::vector<std::string>>> verdicts;
    std::vector<std::vector<double>> scor;
    std::unique_ptr<Engine_Job> job;
};

// The fixture is read strictly by position up to the "expect" line: three header lines, the
// points, the reflection count and the reflections. After that, lines are found by their key. A
// change in the order of the first part must be made in the generating script too.
Reference load() {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "analysis" / "two_phase.txt");
    Reference ref;
    std::string line, key;
    // Leaves the next line that is neither blank nor a comment in `line`, and returns false at the
    // end of the file. Only the loop over the keyed lines relies on that result.
    auto next = [&] {
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#') return true;
        return false;
    };
    int npts = 0, maxr = 0;
    double thmin, step, zero, wdt, lam, lo, hi;
    next();
    std::istringstream(line) >> key >> npts >> thmin >> step >> zero >> wdt >> lam >> maxr >> lo >> hi;
    // Each pair holds the figure of phase 1 and then of phase 2, in the order of the line read
    // below.
    double si[2], rb[2], rf[2], chi[2], v[2];
    int ns[2];
    next();
    std::istringstream(line) >> key >> si[0] >> si[1] >> rb[0] >> rb[1] >> rf[0] >> rf[1] >> chi[0] >> chi[1] >> ns[0] >>
        ns[1] >> v[0] >> v[1];
    int npk = 0;
    double chi2pk = 0;
    next();
    std::istringstream(line) >> key >> npk >> chi2pk;
    next();  // "points"
    ref.job = small_job(1, npts, maxr, 6);
    Engine_Job& job = *ref.job;
    auto& a = job.arrays;
    auto& st = job.state;
    for (auto* p : {&a.TXV, &a.Y, &a.YC, &a.VAR}) make(*p, npts, 1, 2);
    make(a.KR, npts, 1, 2);
    for (int i = 0; i < npts; ++i) {
        next();
        const std::size_t s = static_cast<std::size_t>(i);
        double y, yc, var;
        long long kr;
        std::istringstream(line) >> y >> yc >> var >> kr;
        // The position is computed from the index in double and narrowed once, so rounding does
        // not build up along the pattern.
        a.TXV.data[s] = static_cast<float>(thmin + step * i);
        a.Y.data[s] = static_cast<float>(y);
        a.YC.data[s] = static_cast<float>(yc);
        a.VAR.data[s] = static_cast<float>(var);
        a.KR.data[s] = kr;
    }
    next();
    int R = 0;
    std::istringstream(line) >> key >> R;
    make(a.REFS, R, 6, 3);
    make(a.IREFS, R, 1, 2);
    int count[2] = {0, 0};
    for (int r = 0; r < R; ++r) {
        next();
        int ph, kind;
        double h, p0, d;
        std::istringstream(line) >> ph >> kind >> h >> p0 >> d;
        REFS_at(a.REFS, r, Refs_Fwhm, 0) = static_cast<float>(h);
        REFS_at(a.REFS, r, Refs_Position, 0) = static_cast<float>(p0);
        REFS_at(a.REFS, r, Refs_D, 0) = static_cast<float>(d);
        // The r % 50 keeps the second argument between 0 and 49, starting over for the later
        // reflections. The phase counts from 1 here, but from 0 in `count`.
        a.IREFS.data[static_cast<std::size_t>(r)] = *Encode_Reflection_Code(1, r % 50, 0, kind, ph);
        ++count[ph - 1];
    }
    next();  // "expect"
    // Lines "verdict" and "scor" occur once per chi-square and are collected in file order. For
    // other keys a repeated line would replace the earlier one.
    while (next()) {
        std::istringstream s(line);
        s >> key;
        if (key == "verdict") {
            double c;
            s >> c;
            std::vector<std::string> names;
            for (std::string n; s >> n;)
                if (n != "-") names.push_back(n);
            ref.verdicts.push_back({c, names});
            continue;
        }
        std::vector<double> values;
        for (double x; s >> x;) values.push_back(x);
        if (key == "scor") ref.scor.push_back(values);
        else ref.expect[key] = values;
    }

    auto& pc = st.r.pattern[0];
    pc.NPTS = npts;
    pc.Thmin = static_cast<float>(thmin);
    pc.Step = static_cast<float>(step);
    // The last of npts points lies npts - 1 steps after the first: 201 points span 200 steps.
    pc.Thmax = static_cast<float>(thmin + step * (npts - 1));
    pc.Constant_Step = 1;
    pc.Lambda1 = static_cast<float>(lam);
    pc.Wdt = static_cast<float>(wdt);
    pc.Nex = 1;
    // A background read from a file, which the cycle does not refine: the
    // points without reflections take no part in the fit, as the reference
    // leaves them out.
    pc.Nba = 1;
    pc.Nba_Sign = 1;
    pc.Excl_Low[0] = static_cast<float>(lo);
    pc.Excl_High[0] = static_cast<float>(hi);
    // The slot constants count from 1 and the arrays from 0, hence the - 1 here and for the scales
    // below.
    st.r.pattern_params[0].Glb_Value[pattern_slot::Zero - 1] = static_cast<float>(zero);
    st.r.run.Nph = 2;
    // One zero shift, two scales and three atom parameters, numbered further down.
    st.r.run.Refined_Parameter_Count = 6;
    const char* groups[2] = {"P m -3 m", "P 1"};
    for (int f = 0; f < 2; ++f) {
        const std::size_t k = static_cast<std::size_t>(f);
        // The analysis gets the number of reflections per phase from here, so it must agree with
        // the phases encoded in IREFS above.
        st.r.reflections.Phase_Reflection_Count[0][k] = count[f];
        auto& pp = st.r.phase_pattern[0][k];
        pp.Contribution = 1;
        pp.Cell_Volume = static_cast<float>(v[f]);
        // The groups are far apart, 48 point operations against one, so a figure that depends on
        // the symmetry differs between the phases.
        symmetry::Set_SpaceGroup(groups[f], st.kept.structure[k].Group);
        auto& ag = st.r.final_records.Agreement[0][k];
        ag.Sum_Iobs = static_cast<float>(si[f]);
        ag.R_Bragg = static_cast<float>(rb[f]);
        ag.R_F = static_cast<float>(rf[f]);
        ag.Chi2_Bragg = static_cast<float>(chi[f]);
    }
    // 1 the zero, 2 and 3 the scales, 4 and 6 atoms of phase 1, 5 phase 2's.
    st.r.pattern_params[0].Glb_Number[pattern_slot::Zero - 1] = 1;
    auto& num = st.r.phase_params[0].ref().Par_Number;
    num[0][phase_slot::Scale - 1] = 2;
    num[1][phase_slot::Scale - 1] = 3;
    st.r.phase[0].Nat = 2;
    st.r.phase[1].Nat = 1;
    // Phase 1 owns parameters 4 and 6 with phase 2's 5 between them. A count that took each
    // phase's parameters as one unbroken range would go wrong.
    st.r.atoms[0].Atom_Number[0] = 4;
    st.r.atoms[1].Atom_Number[0] = 6;
    st.r.atoms[2].Atom_Number[0] = 5;
    // Chi2 is not set here: the report test sets it for each verdict case before it runs the
    // analysis.
    auto& ag = st.r.setup.pattern[0].Agreement;
    ag.A.S2 = 40000.0;
    ag.A.S6 = 30000.0;
    ag.A.Rp = 5.0f;
    ag.A.Rp_Conv = 7.0f;
    ag.Scor = 1.5f;
    ag.B.N = npk;
    ag.B.S5 = chi2pk;
    return ref;
}

// The tolerance is relative for values above 1 in size and absolute below: with 1e-5, a wanted 200
// may be off by 0.002, a wanted 0.01 by 0.00001. A length mismatch ends only this helper, so the
// calling test goes on. A key missing from the fixture gives an empty list and fails that way.
void expect_near(const std::vector<double>& got, const std::vector<double>& want, double tol, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol * std::max(1.0, std::abs(want[i]))) << what << " [" << i << "]";
}

TEST(AnalysisNumpy, StatisticsOfATwoPhasePattern) {
    Message_Capture capture;
    Reference ref = load();
    ASSERT_FALSE(ref.expect.empty());
    const Analysis_Statistics s = Refinement_Statistics(*ref.job, 1);
    auto& e = ref.expect;
    expect_near({s.RBw, s.RFw}, e["rbw_rfw"], 1e-5, "weighted R factors");
    // The fixture holds every number as a double, so counts are cast back and compared exactly.
    // The three entries are the total, phase 1 and phase 2.
    EXPECT_EQ(s.Nindep, static_cast<int>(e["nindep"][0]));
    EXPECT_EQ(s.Nref[0], static_cast<int>(e["nindep"][1]));
    EXPECT_EQ(s.Nref[1], static_cast<int>(e["nindep"][2]));
    EXPECT_EQ(s.First, static_cast<int>(e["first_last"][0]));
    EXPECT_EQ(s.Last, static_cast<int>(e["first_last"][1]));
    expect_near({s.Enref[0], s.Enref[1], s.Enref[2]}, e["enref"], 1e-5, "Enref");
    expect_near({s.E[0][0], s.E[0][1], s.E[0][2]}, e["e1"], 1e-5, "E phase 1");
    expect_near({s.E[1][0], s.E[1][1], s.E[1][2]}, e["e2"], 1e-5, "E phase 2");
    // Width and position alternate, phase 1 first, as in the fixture line.
    expect_near({s.Hmin[0], s.Pmin[0], s.Hmin[1], s.Pmin[1]}, e["sharpest"], 1e-6, "sharpest");
    expect_near({s.Fwhm_Av, s.Fwhm_Per_Step}, e["fwhm"], 1e-5, "FWHM");
    // Sums of a few hundred single-precision differences of some hundreds.
    expect_near({s.Reg[0], s.Reg[1], s.Reg[2], s.Reg[3]}, e["reg"], 5e-4, "residuals");
    // These follow from the parameter numbers given in load(): the zero is global, the two scales
    // are profile parameters, and the three atom parameters affect intensities, two in phase 1 and
    // one in phase 2.
    EXPECT_EQ(s.Nglob, 1);
    EXPECT_EQ(s.Nprof, 2);
    EXPECT_EQ(s.Nint, 3);
    EXPECT_EQ(s.Nintdp[0], 2);
    EXPECT_EQ(s.Nintdp[1], 1);
}

// The values of the line of the report that starts with `start`, read from
// column `from` in fields of `width`.
std::vector<double> fields(const Lines& sum, const std::string& start, std::size_t from, std::size_t width, int n,
                           int occurrence = 0) {
    for (const std::string& l : sum)
        if (l.rfind(start, 0) == 0 && occurrence-- == 0) {
            std::vector<double> v;
            // Fields are cut by column and not at blanks, since full fields may touch. From 52
            // with width 8 they start at 52, 60 and 68. A field without a number makes std::stod
            // throw, which fails the test.
            for (int k = 0; k < n; ++k) v.push_back(std::stod(l.substr(from + width * static_cast<std::size_t>(k), width)));
            return v;
        }
    // The failure is recorded and the test continues; the empty result then also fails the length
    // check in expect_near.
    ADD_FAILURE() << "no line " << start;
    return {};
}

TEST(AnalysisNumpy, ReportFiguresAndVerdicts) {
    // The report's text for each verdict key of the fixture. Lines are compared exactly, so the
    // trailing blanks and the empty last line are part of the expected text.
    const std::map<std::string, Lines> verdict_lines{
        {"too_low",
         {" => WARNING!:", "  Reduced Chi-square  TOO LOW, probably the standard deviations",
          "  of the data are not correct and/or you are using an excessive", "  number of parameters"}},
        {"systematic",
         {" => WARNING!:", "  Reduced Chi-square  TOO HIGH, the model is probably good but",
          "  the residuals are dominated by systematic errors in profile."}},
        {"peak_shape", {"  Try to improve the peak shape model!"}},
        {"model",
         {" => WARNING!:", "  Reduced Chi-square and average R-Bragg are TOO HIGH", "  the model should be improved  "}},
        {"eclectic",
         {" => WARNING!:", "  Eclectic-view-ratio is TOO LOW (<4), if there is no constraint",
          "  your intensity-affecting parameters could be rather inaccurate !", ""}},
        {"check", {" => Please, check carefully what are you doing!"}},
        {"improved", {" => Your refinement could still be improved!"}},
        {"rather_good", {" => Your refinement seems to be rather good!"}},
        {"very_good", {" => Your refinement seems to be very good!"}},
        {"not_high", {" => Your Chi-square is NOT HIGH but the model could be improved", "    if the statistic is good enough!"}},
        {"low_chi",
         {" => Chi-square is LOW but the HIGH R-Bragg factor can be due to",
          "    a bad structural model and/or a rather poor statistic"}}};
    Scratch_Dir dir;
    Message_Capture capture;
    Reference ref = load();
    // The loop uses one index for both lists, so they must have the same length.
    ASSERT_EQ(ref.verdicts.size(), ref.scor.size());
    ASSERT_FALSE(ref.verdicts.empty());
    for (std::size_t c = 0; c < ref.verdicts.size(); ++c) {
        Reference fresh = load();  // the analysis turns the intensity sums into fractions
        const double chi2r = ref.verdicts[c].first;
        // This is the only input that differs between the rounds.
        fresh.job->state.r.setup.pattern[0].Agreement.A.Chi2 = static_cast<float>(chi2r);
        // Replace starts the summary anew, so each round reads only its own report and the line
        // searches cannot hit an earlier one.
        ASSERT_EQ(core::unit_open(Summary_Unit, "job.sum", core::Open_Status::Replace, core::Open_Action::Write), 0);
        Refinement_Analysis(*fresh.job, 1);
        // The unit is closed before the file is read back, so that the whole report is in it.
        core::unit_close(Summary_Unit);
        Lines sum;
        std::istringstream in(dir.read("job.sum"));
        for (std::string s; std::getline(in, s);) sum.push_back(s);
        auto& e = ref.expect;
        const std::string at = "chi2r " + std::to_string(chi2r);
        SCOPED_TRACE(at);
        // Fields of 8 with two decimals (f8.2), of four (f8.4), of 9 (f9.x).
        expect_near(fields(sum, "              Calculated with Scott", 52, 8, 3), e["scott"], 6e-3, "Scott");
        expect_near(fields(sum, "    Phase:  1 Degrees", 52, 8, 3), e["dof1"], 6e-3, "DoF 1");
        expect_near(fields(sum, "    Phase:  2 Degrees", 52, 8, 3), e["dof2"], 6e-3, "DoF 2");
        // This line appears once per phase with the same start, so the last argument selects the
        // phase: 0 for the first, 1 for the second.
        expect_near(fields(sum, "              Chi2 based", 52, 8, 3, 0), e["chi2i1"], 6e-3, "Chi2I 1");
        expect_near(fields(sum, "              Chi2 based", 52, 8, 3, 1), e["chi2i2"], 6e-3, "Chi2I 2");
        expect_near(fields(sum, "       1  ", 28, 9, 3), e["q_dq_delta1"], 1e-4, "sharpest 1");
        expect_near(fields(sum, "       2  ", 28, 9, 3), e["q_dq_delta2"], 1e-4, "sharpest 2");
        // The report prints this ratio with one decimal, so rounding alone can shift it by 0.05,
        // and 0.06 leaves a little room. The 6e-3 used for two decimals follows the same
        // reasoning.
        expect_near(fields(sum, "      Ratio (Pessimistic", 39, 6, 1), {e["ratios"][0]}, 0.06, "r1");
        expect_near(fields(sum, "      Ratio (   Eclectic", 39, 6, 1), {e["ratios"][1]}, 0.06, "r05");
        expect_near(fields(sum, " -> SCOR = ", 11, 8, 1, 1), e["pawley"], 1e-4, "Pawley");
        // The SCOR estimates change with the reduced chi-square and so come from this case's own
        // row. Entries 1 to 3 belong to phase 1, 4 to 6 to phase 2, and 7 to 9 to the expected
        // values.
        const auto& sc = ref.scor[c];
        expect_near(fields(sum, "    SCOR(p=1,1/2,1/4) = ", 24, 8, 3, 0), {sc[1], sc[2], sc[3]}, 1e-4, "SCOR 1");
        expect_near(fields(sum, "    SCOR(p=1,1/2,1/4) = ", 24, 8, 3, 1), {sc[4], sc[5], sc[6]}, 1e-4, "SCOR 2");
        expect_near(fields(sum, "    SCOR(expected Si) = ", 24, 8, 3), {sc[7], sc[8], sc[9]}, 1e-4, "expected SCOR");
        // The verdict closes the block.
        Lines want;
        // A case can have several verdicts. Their texts are joined in the fixture's order, which
        // must be the order in which the report writes them.
        for (const std::string& n : ref.verdicts[c].second) {
            ASSERT_TRUE(verdict_lines.count(n)) << n;
            const Lines& l = verdict_lines.at(n);
            want.insert(want.end(), l.begin(), l.end());
        }
        // Without this check a report shorter than the verdict would put the start of the tail
        // before the first line.
        ASSERT_GE(sum.size(), want.size());
        const Lines tail(sum.end() - static_cast<std::ptrdiff_t>(want.size()), sum.end());
        EXPECT_EQ(tail, want);
        // The line before the verdict: the shared-parameter count (none here).
        EXPECT_EQ(sum[sum.size() - want.size() - 2], "  -> The number of correlated parameters is :   0");
    }
}

}  // namespace
}  // namespace kestrel::engine
