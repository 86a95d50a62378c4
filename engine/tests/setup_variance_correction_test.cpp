// SPDX-License-Identifier: GPL-3.0-or-later
// The variance-correction file: the interval search that resumes from the
// previous point against a search from the first interval at every point,
// and the reader on small files whose corrections are worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/setup/variance_correction.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

// The search from the first interval at every point: the first k with
// x[k] <= t <= x[k + 1].
std::vector<float> scan_from_start(const std::vector<float>& x, const std::vector<float>& v,
                                   const std::vector<float>& t) {
    std::vector<float> out(t.size(), 0.0f);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!(t[i] >= x.front() && t[i] <= x.back())) continue;
        for (std::size_t k = 0; k + 1 < x.size(); ++k)
            if (t[i] >= x[k] && t[i] <= x[k + 1]) {
                out[i] = v[k] + (t[i] - x[k]) * (v[k + 1] - v[k]) / (x[k + 1] - x[k]);
                break;
            }
    }
    return out;
}

}  // namespace

// Points that rise (2theta, time of flight), fall (s or Q of a time-of-flight
// pattern), jump at random and fall on the nodes themselves, on tables of
// 2, 7 and 200 pairs: the same values, bit for bit, as the search from the
// start; outside the table, 0.
TEST(Variance_Correction, ResumedSearchGivesTheValuesOfTheFullSearch) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> step(0.01f, 1.0f), val(0.0f, 50.0f);
    for (int n : {2, 7, 200}) {
        std::vector<float> x(static_cast<std::size_t>(n)), v(x.size());
        float at = 1.0f;
        for (std::size_t k = 0; k < x.size(); ++k) {
            x[k] = at;
            at += step(gen);
            v[k] = val(gen);
        }
        const float lo = x.front() - 0.5f, hi = x.back() + 0.5f;
        std::vector<std::vector<float>> sets(4);
        for (int i = 0; i <= 500; ++i) sets[0].push_back(lo + (hi - lo) * static_cast<float>(i) / 500.0f);
        sets[1].assign(sets[0].rbegin(), sets[0].rend());
        std::uniform_real_distribution<float> any(lo, hi);
        for (int i = 0; i < 500; ++i) sets[2].push_back(any(gen));
        sets[3] = x;
        sets[3].insert(sets[3].end(), x.rbegin(), x.rend());
        for (std::size_t s = 0; s < sets.size(); ++s) {
            SCOPED_TRACE(testing::Message() << n << " pairs, set " << s);
            std::vector<float> got(sets[s].size(), -1.0f);
            Interpolate_Variance_Correction(x, v, sets[s], got);
            const std::vector<float> want = scan_from_start(x, v, sets[s]);
            for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << i << " t " << sets[s][i];
        }
    }
    // A table out of order is searched from its start: 1 -> 3 -> 2 holds
    // 2.5 first in [1, 3] (v 0 -> 4: 3), and 3.5 nowhere within [1, 2].
    std::vector<float> got(2);
    Interpolate_Variance_Correction(std::vector<float>{1, 3, 2}, std::vector<float>{0, 4, 8},
                                    std::vector<float>{1.5f, 3.5f}, got);
    EXPECT_FLOAT_EQ(got[0], 1.0f);
    EXPECT_FLOAT_EQ(got[1], 0.0f);
    // A repeated abscissa holds only its node.
    Interpolate_Variance_Correction(std::vector<float>{1, 1, 2}, std::vector<float>{5, 6, 7},
                                    std::vector<float>{1.0f, 1.5f}, got);
    EXPECT_FLOAT_EQ(got[0], 5.0f);
    EXPECT_FLOAT_EQ(got[1], 6.5f);
}

namespace {

class Variance_File : public ::testing::Test {
protected:
    Message_Capture capture;
    Scratch_Dir dir;
    std::unique_ptr<Engine_Job> job = small_job(1, 10);

    void SetUp() override {
        Allocate_Dynamic_Arrays(*job);
        engine_session().files.Data_Codes[0] = "data";
        Pattern_Control& c = job->state.r.pattern[0];
        c.Uni = 0;
        c.Lambda1 = 1.5406f;
        c.Iwg = 3;
        ASSERT_EQ(core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
    }
    void points(const std::vector<float>& x, const std::vector<float>& var) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            job->arrays.TXV.column(0)[i] = x[i];
            job->arrays.VAR.column(0)[i] = var[i];
        }
    }
    float var(int i) { return job->arrays.VAR.column(0)[i]; }
    Lines listing() {
        core::unit_close(Listing_Unit);
        Lines out;
        std::istringstream in(dir.read("job.out"));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // A file of kind 2 (s = 1/d), multiplier 0.5, and the pairs s = 0.1 ..
    // 0.8 with v = sqrt(10 s): the squares interpolate to corr = 10 s.
    static std::string s_file(const std::string& tail = {}) {
        std::string f = "Correction curve  \n  2  0.5\n";
        for (int k = 1; k <= 8; ++k) {
            const double s = 0.1 * k;
            f += std::to_string(s) + "  " + std::to_string(std::sqrt(10 * s)) + "\n";
        }
        return f + tail;
    }
};

}  // namespace

// s = 2 sin(theta) / lambda: 2theta 30 -> s = 2 sin(15 deg) / 1.5406 =
// 0.335998, corr 3.35998, fact corr 1.67999, D = 10 - 1.67999 = 8.32001.
// 2theta 70 -> s = 0.744614: in the last pair's interval [0.7, 0.8], which
// the table keeps when the data end at the end of the file, as when they end
// at a line that does not read: corr 7.44614, fact corr 3.72307, D =
// 6.27693, var / (fact corr) = 10 / 3.72307 = 2.68595. 2theta 5
// -> s = 0.056594, below the table. A point of variance 1 at 2theta 30
// would go to 1 - 1.67999 < 0: it keeps its variance.
TEST_F(Variance_File, DataCodeFileCorrectsTheVariances) {
    dir.write("data.wgt", s_file());
    dir.write("corr_var.wgt", "other\n 0 100.0\n");
    // Ten points (at most ten data lines are read); the last six at 0.
    points({30, 70, 5, 30}, {10, 10, 10, 1});
    Read_Variance_Correction(*job, 1, 10);
    EXPECT_NEAR(var(0), 8.32001f, 2e-5f);
    EXPECT_NEAR(var(1), 6.27693f, 2e-5f);
    EXPECT_FLOAT_EQ(var(2), 10.0f);
    EXPECT_FLOAT_EQ(var(3), 1.0f);
    expect_lines(listing(), {"", " => File for modifying variances => data.wgt",
                             " => Variances are modified according to Var= Var(statistics) - fact * corr ",
                             "    Where corr is interpolated between the SQUARES of the given values ",
                             " => Header: Correction curve", "    Multiplier factor:     0.5000",
                             "    Scattering variable: s=1/d "});
    // test_var2.xy, points with corr > 0: D, x, var / (fact corr) = 10 /
    // 1.67999 = 5.95242 and 1 / 1.67999 = 0.59524. test_var.xy: every point.
    EXPECT_EQ(dir.read("test_var2.xy"), "             8.32001            30.00000             5.95242\n"
                                        "             6.27693            70.00000             2.68595\n"
                                        "            -0.67999            30.00000             0.59524\n");
    EXPECT_EQ(dir.read("test_var.xy").substr(0, 4 * 81),
              "            30.00000            10.00000             3.35998             8.32001\n"
              "            70.00000            10.00000             7.44614             6.27693\n"
              "             5.00000            10.00000             0.00000            10.00000\n"
              "            30.00000             1.00000             3.35998             1.00000\n");
}

// A line that does not decode ends the table, and the listing names it
// (line 11 of the file: header, kind line, eight pairs); the last good pair
// stays in the table, so 2theta 70 (s 0.744614) takes corr 10 s = 7.44614
// and D = 10 - 3.72307 = 6.27693. The general file serves when the data
// code has none.
TEST_F(Variance_File, UndecodableLineKeepsTheLastPair) {
    dir.write("corr_var.wgt", s_file("end of data\n"));
    points({70}, {10});
    Read_Variance_Correction(*job, 1, 10);
    EXPECT_NEAR(var(0), 6.27693f, 2e-5f);
    const Lines out = listing();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[1], " => File for modifying variances => corr_var.wgt");
    EXPECT_NE(std::find(out.begin(), out.end(),
                        " => Warning! Line 11 of the variance-correction file corr_var.wgt does not read as two"
                        " numbers: the table ends before it"),
              out.end());
}

// At most npts data lines are read: 8 pairs read for 5 points are too few.
// A kind outside 0..3 lists no variable line and takes the abscissa: x 2.5
// between 2 (v^2 4) and 3 (v^2 9) gives 6.5, D = 10 - 6.5 = 3.5.
TEST_F(Variance_File, LineLimitAndOtherKind) {
    dir.write("corr_var.wgt", s_file());
    points({30}, {10});
    Read_Variance_Correction(*job, 1, 5);
    EXPECT_FLOAT_EQ(var(0), 10.0f);
    Lines out = listing();
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[out.size() - 3], " => WARNING: too small number of points in file => corr_var.wgt");

    dir.write("corr_var.wgt", "h\n 7 1.0\n 1 1\n 2 2\n 3 3\n 4 4\n 5 5\n 6 6\n 7 7\n");
    points({2.5f}, {10});
    core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write);
    Read_Variance_Correction(*job, 1, 10);
    EXPECT_FLOAT_EQ(var(0), 3.5f);
    out = listing();
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[5], "    Multiplier factor:     1.0000");
}

// Every failure leaves the variances alone with its warning pair.
TEST_F(Variance_File, FailuresLeaveTheVariances) {
    points({20}, {10});
    const struct {
        const char* file;
        std::string first;
    } cases[] = {
        {nullptr, " => WARNING: File corr_var.wgt, for correcting variances, not found!"},
        {"head\n", " => WARNING: error reading file => corr_var.wgt"},
        {"head\n two 0.5\n", " => WARNING: error reading file => corr_var.wgt"},
        {"head\n 2 0.5\n 0.1 1\n 0.2 1\n 0.3 1\n 0.4 1\n 0.5 1\n",
         " => WARNING: too small number of points in file => corr_var.wgt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::filesystem::remove(dir.path() / "corr_var.wgt");
        if (c.file != nullptr) dir.write("corr_var.wgt", c.file);
        core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write);
        Read_Variance_Correction(*job, 1, 10);
        EXPECT_FLOAT_EQ(var(0), 10.0f);
        const Lines out = listing();
        ASSERT_GE(out.size(), 4u);
        EXPECT_EQ(out[out.size() - 4], "");
        EXPECT_EQ(out[out.size() - 3], c.first);
        EXPECT_EQ(out[out.size() - 2], " => WARNING: corrected variances are not used!");
        EXPECT_EQ(out[out.size() - 1], "");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "test_var.xy"));
    }
}
