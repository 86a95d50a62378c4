// SPDX-License-Identifier: GPL-3.0-or-later
// Reliability factors of a simulated pattern (excluded regions, points with
// and without Bragg contributions) against numpy sums, statsmodels'
// Durbin-Watson statistic and an independent walk for Scor
// (tools/engine/reliability_reference.py); the report's lines.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/setup/reliability.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {
namespace {

// Checks the reliability sums of one simulated pattern. load() parses the fixture text into a
// Reference, and Rf_Job copies its points into the arrays of a fresh job and opens three output
// units in a scratch directory. The tests call Correlated_Residuals_Scor, which by itself gives
// Deviance and Scor, then where needed Pattern_Agreement_Stats and Write_Reliability_Factors, and
// compare either Agreement in the job's state or the written lines. Index 0 of N and values stands
// for set A, the non-excluded points, and index 1 for set B, the points with Bragg contributions.
struct Reference {
    int points = 0, P = 0, NCY = 0;
    std::vector<std::pair<float, float>> excluded;
    std::array<int, 2> N{};
    std::array<std::vector<double>, 2> values;
    double scor = 0.0;
    std::vector<std::array<double, 6>> rows;
};

// The first word of a line picks its kind. A line that starts with none of the four keywords must
// be a data row, since std::stod throws on a word that is no number. Set lines fill slot 0 and
// then slot 1, so their order in the file decides which one is set A, and there is room for two.
Reference load() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/reliability/pattern.txt");
    Reference r;
    std::string line, word;
    int set = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        s >> word;
        if (word == "points") {
            double x1, step;
            // Labels stand between the numbers and are dropped through word, so the fields are
            // found by position, not by label.
            s >> r.points >> word >> x1 >> word >> step >> word >> r.P >> word >> r.NCY;
        } else if (word == "excluded") {
            int n;
            s >> n;
            for (int i = 0; i < n; ++i) {
                float a, b;
                s >> a >> b;
                r.excluded.emplace_back(a, b);
            }
        } else if (word == "set") {
            s >> word >> r.N[static_cast<std::size_t>(set)];
            double v;
            while (s >> v) r.values[static_cast<std::size_t>(set)].push_back(v);
            ++set;
        } else if (word == "scor") {
            s >> r.scor;
        } else {
            // The row's first number is already in word, so it goes through std::stod and the
            // other five come from the stream. Rf_Job copies the six in order to TXV, Y, VAR, BK,
            // YC and KR.
            std::array<double, 6> row{};
            row[0] = std::stod(word);
            for (int k = 1; k < 6; ++k) s >> row[static_cast<std::size_t>(k)];
            r.rows.push_back(row);
        }
    }
    return r;
}

// Members are built in declaration order and the constructor body runs last, so the scratch
// directory exists before the units are opened under bare names; lines() later finds those files
// through dir.
struct Rf_Job {
    Reference ref = load();
    std::unique_ptr<Engine_Job> job = test::small_job(1, 500, 10, 10, 4);
    test::Scratch_Dir dir;
    test::Message_Capture messages;
    Rf_Job() {
        Allocate_Dynamic_Arrays(*job);
        auto& st = job->state;
        auto& pc = st.r.pattern[0];
        pc.NPTS = ref.points;
        pc.Nba = 2;
        pc.Constant_Step = 1;
        pc.Step = 0.02f;
        pc.Nex = static_cast<int>(ref.excluded.size());
        for (std::size_t j = 0; j < ref.excluded.size(); ++j) {
            pc.Excl_Low[j] = ref.excluded[j].first;
            pc.Excl_High[j] = ref.excluded[j].second;
        }
        st.r.run.Refined_Parameter_Count = ref.P;
        st.r.run.NCY = ref.NCY;
        st.r.run.Rpa = 1;
        auto& a = job->arrays;
        for (int i = 0; i < ref.points; ++i) {
            const auto& row = ref.rows[static_cast<std::size_t>(i)];
            Reflection_At(a.TXV, i, 0) = static_cast<float>(row[0]);
            Reflection_At(a.Y, i, 0) = static_cast<float>(row[1]);
            Reflection_At(a.VAR, i, 0) = static_cast<float>(row[2]);
            Reflection_At(a.BK, i, 0) = static_cast<float>(row[3]);
            Reflection_At(a.YC, i, 0) = static_cast<float>(row[4]);
            // A nonzero KR puts the point in set B as well; here it is a packed run from
            // reflection 1 to 1. A KR of 0 leaves the point in set A alone.
            Reflection_At(a.KR, i, 0) = row[5] != 0.0 ? *Pack_Point_Run(1, 1, job->dims.MaxREFLX) : 0;
        }
        for (int u : {Listing_Unit, Summary_Unit, Parameter_Unit})
            core::unit_open(u, "unit" + std::to_string(u) + ".out", core::Open_Status::Unknown, core::Open_Action::Write);
    }
    std::vector<std::string> lines(int u) {
        // The unit is closed before its file is read, so buffered lines are on disk. Nothing can
        // be written to that unit afterwards, which is why the tests call this after the whole
        // report.
        core::unit_close(u);
        std::istringstream in(dir.read("unit" + std::to_string(u) + ".out"));
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
};

TEST(Reliability_Factors, BothPointSetsAgreeWithNumpyAndStatsmodels) {
    Rf_Job j;
    Correlated_Residuals_Scor(*j.job, 1, 1, 0, j.ref.N[0], j.ref.N[1]);
    Pattern_Agreement_Stats(*j.job, 1);
    Write_Reliability_Factors(*j.job, 1, 1, 1, 1, "L.S.", 0.0f);
    // A reference into the job, so the second Correlated_Residuals_Scor call further down changes
    // ag.Scor without fetching it again.
    const auto& ag = j.job->state.r.setup.pattern[0].Agreement;
    for (int k = 0; k < 2; ++k) {
        const Agreement_Set& s = k == 0 ? ag.A : ag.B;
        // The order must match the order of the values on the fixture's set lines, as they are
        // compared by index. The size check stops the test before an index can run past either
        // list.
        const double got[] = {s.S1,  s.S2,       s.S3,   s.S4,   s.S5,       s.S6,        s.S7,     s.Rp,
                              s.Rwp, s.Rp_Conv,  s.Rwp_Conv, s.Nu, s.Rexp,   s.Chi2,      s.Rexp_Conv, s.Chi2_Conv,
                              s.Deviance, s.R6,  s.Dev_Star, s.DW, s.Q,      s.N_Sigma};
        const auto& want = j.ref.values[static_cast<std::size_t>(k)];
        ASSERT_EQ(want.size(), std::size(got));
        // The tolerance is relative with a small floor: a wanted 200 allows 200 * 1e-5 + 1e-6 =
        // 0.002001, and a wanted 0 still allows 1e-6.
        for (std::size_t v = 0; v < want.size(); ++v)
            EXPECT_NEAR(got[v], want[v], 1e-5 * std::abs(want[v]) + 1e-6) << "set " << k << " value " << v;
    }
    // Scor only in the last cycle.
    EXPECT_EQ(ag.Scor, 0.0f);
    Correlated_Residuals_Scor(*j.job, 1, j.ref.NCY, 0, j.ref.N[0], j.ref.N[1]);
    EXPECT_NEAR(ag.Scor, j.ref.scor, 1e-5 * j.ref.scor);
}

TEST(Reliability_Factors, ReportLines) {
    Rf_Job j;
    Correlated_Residuals_Scor(*j.job, 1, 3, 0, j.ref.N[0], j.ref.N[1]);
    Pattern_Agreement_Stats(*j.job, 1);
    Write_Reliability_Factors(*j.job, 1, 1, 1, 3, "M.L.", 0.0f);
    const auto& A = j.job->state.r.setup.pattern[0].Agreement.A;
    const auto listing = j.lines(Listing_Unit);
    const auto summary = j.lines(Summary_Unit);
    const auto params = j.lines(Parameter_Unit);
    auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    // N - P + C = 472 - 7, I5; the Bragg set 77 - 7.
    EXPECT_TRUE(has(listing, " => N-P+C:   465"));
    EXPECT_TRUE(has(summary, " => N-P+C:    70"));
    EXPECT_TRUE(has(summary, "  => Cycle:  3 => MaxCycle:  3"));
    EXPECT_TRUE(has(listing, " ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS FOR PATTERN:  1"));
    EXPECT_TRUE(has(listing, " ==> RELIABILITY FACTORS FOR POINTS WITH BRAGG CONTRIBUTIONS FOR PATTERN:  1"));
    // Scor in F7.4, in the summary and the listing.
    char buf[64];
    std::snprintf(buf, sizeof buf, " => Scor:%7.4f", j.ref.scor);
    EXPECT_TRUE(has(summary, buf));
    std::snprintf(buf, sizeof buf, "   Standard deviations have to be multiplied by:%7.4f", j.ref.scor);
    EXPECT_TRUE(has(listing, buf));
    // The refinement kind ends the summary's R-factor line.
    bool ml = false;
    // "M.L. refinement" has 15 characters. The size test comes before substr because size() - 15
    // is unsigned and would wrap round on a shorter line.
    for (const auto& l : summary) ml = ml || (l.rfind(" => Rp:", 0) == 0 && l.size() > 15 && l.substr(l.size() - 15) == "M.L. refinement");
    EXPECT_TRUE(ml);
    // Parameter file: RFAR, RFAC (with N-P+C in I8), DEVA, then set B.
    ASSERT_EQ(params.size(), 6u);
    EXPECT_EQ(params[0].substr(0, 5), "RFAR ");
    EXPECT_EQ(params[1].substr(params[1].size() - 8), "     465");
    EXPECT_EQ(params[3].substr(0, 5), "RFBR ");
    // The N-sigma line of set A, F8.3.
    std::snprintf(buf, sizeof buf, " => N-sigma of the GoF: %8.3f", A.N_Sigma);
    EXPECT_TRUE(has(listing, buf));
    EXPECT_TRUE(has(summary, buf));
}

// The deviance of points at a known relative misfit u = (yo - yc)/yc, around
// and across the change from the series to the logarithm, against
// 2 sum [yo log1p(u) - yc u] in long double. Near a perfect fit the
// single-precision logarithm form kept only a few digits of each term.
TEST(Reliability_Factors, DevianceNearAndFarFromAPerfectFit) {
    Rf_Job j;
    auto& pc = j.job->state.r.pattern[0];
    // Without excluded regions each of the n points counts, whatever positions the fixture left in
    // TXV.
    pc.Nex = 0;
    auto& a = j.job->arrays;
    struct Case {
        std::vector<double> u;
        double tolerance;
    };
    // Near the fit the terms are exact to double rounding; far from it the
    // single-precision logarithm of the data's own arithmetic holds 1e-5.
    const Case cases[] = {{{1e-5, -3e-4, 2e-3, -0.05, 0.1249}, 2e-7}, {{-0.1251, 0.126, 0.5, -0.6}, 1e-5}};
    for (const Case& c : cases)
    for (const double yc : {40.0, 1.0e4}) {
        long double want = 0.0L;
        int n = 0;
        for (const double u : c.u) {
            const float ycf = static_cast<float>(yc), yof = static_cast<float>(yc * (1.0 + u));
            Reflection_At(a.Y, n, 0) = yof;
            Reflection_At(a.VAR, n, 0) = yof;
            Reflection_At(a.BK, n, 0) = 0.0f;
            Reflection_At(a.YC, n, 0) = ycf;
            Reflection_At(a.KR, n, 0) = 0;
            // The misfit is taken again from the rounded floats, not from u. At yc = 40
            // neighbouring floats lie 3.8e-6 apart, so yo = 40.0004 can be off by 1.9e-6, about
            // 0.5 % of the difference 4e-4; that alone would exceed the tolerance of 2e-7.
            const long double uu = (static_cast<long double>(yof) - ycf) / ycf;
            want += 2.0L * (static_cast<long double>(yof) * std::log1p(uu) - static_cast<long double>(ycf) * uu);
            ++n;
        }
        pc.NPTS = n;
        Correlated_Residuals_Scor(*j.job, 1, 1, 0, n, 0);
        const auto& ag = j.job->state.r.setup.pattern[0].Agreement;
        EXPECT_NEAR(ag.A.Deviance, static_cast<double>(want), c.tolerance * static_cast<double>(want))
            << "yc " << yc << " first u " << c.u[0];
        // No point has a Bragg contribution: set B is empty.
        EXPECT_EQ(ag.B.Deviance, 0.0f);
    }
}

TEST(Reliability_Factors, EmptyPatternGivesZerosNotNaN) {
    Rf_Job j;
    j.job->state.r.pattern[0].NPTS = 0;
    // Cycle 3 is the last one, so the Scor branch runs on the empty pattern too.
    Correlated_Residuals_Scor(*j.job, 1, 3, 123, 0, 0);
    Pattern_Agreement_Stats(*j.job, 1);
    Write_Reliability_Factors(*j.job, 1, 1, 1, 3, "L.S.", 0.0f);
    const auto& ag = j.job->state.r.setup.pattern[0].Agreement;
    // isfinite rejects infinity as well as NaN, so a division by an empty sum shows in either
    // form.
    for (float v : {ag.A.Rp, ag.A.Rwp, ag.A.Rexp, ag.A.Chi2, ag.A.DW, ag.A.Dev_Star, ag.B.Rp, ag.Scor})
        EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace kestrel::engine
