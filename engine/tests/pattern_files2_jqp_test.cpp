// SPDX-License-Identifier: GPL-3.0-or-later
// The anomalous-difference graphics file.
// - Two hand-made patterns of different ranges and point counts: the curves
//   equal the observed and calculated intensities divided by the
//   Lorentz-polarisation factor (1 - K + K cos^2 2theta) / (2 cos theta
//   sin^2 theta), the differenced pattern scaled by the ratio of the
//   calculated sums, both read by linear interpolation (worked here in
//   double) on the grid of the overlap of their 2 sin(theta)/lambda ranges.
// - A differenced pattern without calculated intensity gives a message and
//   no file (its scale would divide by zero).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

template <class T>
void make(Engine_Array<T>& a, std::int64_t n0, std::int64_t n1, int rank) {
    a.data.assign(static_cast<std::size_t>(n0 * n1), T{});
    a.extent = {n0, n1, 1};
    a.rank = rank;
    a.allocated = true;
}

struct Jqp_Job {
    static constexpr int Max = 20;
    std::unique_ptr<Engine_Job> job = small_job(2, Max);
    // Pattern 1: 20 points from 20 degrees by 1; pattern 2: 15 from 22.
    Jqp_Job() {
        auto& a = job->arrays;
        for (auto* p : {&a.TXV, &a.Y, &a.YC, &a.BK}) make(*p, Max, 2, 2);
        const int n[2] = {20, 15};
        const float first[2] = {20.0f, 22.0f};
        for (int p = 0; p < 2; ++p) {
            auto& pc = job->state.r.pattern[static_cast<std::size_t>(p)];
            pc.NPTS = n[p];
            pc.Lambda1 = 1.5f;
            pc.Rpolarz = p == 0 ? 0.0f : 0.5f;
            pc.Thmin = first[p];
            pc.Step = 1.0f;
            for (int i = 0; i < n[p]; ++i) {
                const std::size_t k = static_cast<std::size_t>(i + Max * p);
                a.TXV.data[k] = first[p] + static_cast<float>(i);
                a.Y.data[k] = 100.0f + 10.0f * std::sin(0.7f * i) + 30.0f * p;
                a.YC.data[k] = 80.0f + 5.0f * std::cos(0.3f * i) + 20.0f * p;
            }
        }
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "res";
        engine_session().files.Data_Codes[1] = "nres";
    }
};

TEST(AnomalousJqp, CurvesOnTheCommonGrid) {
    Scratch_Dir dir;
    Message_Capture capture;
    Jqp_Job h;
    Write_Anomalous_Jqp(*h.job, 1, 2);
    std::istringstream in(dir.read("job_12.jqp"));
    std::vector<std::string> l;
    for (std::string s; std::getline(in, s);) l.push_back(s);
    ASSERT_EQ(l.size(), 25u + 3 * (11 + 20) + 1);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[24], "# NUMBER OF PATTERNS:            3          ");
    EXPECT_EQ(l[27], "#        FILE NAME  :  Observed: res minus nres");
    EXPECT_EQ(l.back(), "# END OF FILE ");

    // The curves by hand, in double.
    const auto& a = h.job->arrays;
    struct C {
        std::vector<double> x, obs, calc;
        double sum = 0;
    };
    auto curves = [&](int p) {
        C c;
        const auto& pc = h.job->state.r.pattern[static_cast<std::size_t>(p)];
        for (int i = 0; i < pc.NPTS; ++i) {
            const std::size_t k = static_cast<std::size_t>(i + Jqp_Job::Max * p);
            const double th = a.TXV.data[k] / 2 * M_PI / 180, s = std::sin(th), K = pc.Rpolarz;
            const double lp = (1 - K + K * std::pow(std::cos(2 * th), 2)) / (2 * std::cos(th) * s * s);
            c.x.push_back(2 * s / 1.5);
            c.obs.push_back(a.Y.data[k] / lp);
            c.calc.push_back(a.YC.data[k] / lp);
            c.sum += c.calc.back();
        }
        return c;
    };
    C A = curves(0), R = curves(1);
    const double f = R.sum / A.sum;
    auto interp = [](const std::vector<double>& x, const std::vector<double>& y, double t) {
        std::size_t i = 0;
        while (i + 2 < x.size() && t > x[i + 1]) ++i;
        return y[i] + (t - x[i]) * (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    };
    const double x0 = R.x.front(), x1 = R.x.back(), step = (x1 - x0) / 19;
    for (int j = 0; j < 20; ++j) {
        const double t = x0 + j * step;
        const double dobs = f * interp(A.x, A.obs, t) - interp(R.x, R.obs, t);
        const double dcalc = f * interp(A.x, A.calc, t) - interp(R.x, R.calc, t);
        double x = 0, y1 = 0, y2 = 0;
        ASSERT_EQ(std::sscanf(l[36 + static_cast<std::size_t>(j)].c_str(), "%lf %lf", &x, &y1), 2);
        ASSERT_EQ(std::sscanf(l[67 + static_cast<std::size_t>(j)].c_str(), "%lf %lf", &x, &y2), 2);
        EXPECT_NEAR(x, t, 2e-6);
        EXPECT_NEAR(y1, dobs, 1e-3 + 1e-5 * std::abs(f * interp(A.x, A.obs, t)));
        EXPECT_NEAR(y2, dcalc, 1e-3 + 1e-5 * std::abs(f * interp(A.x, A.calc, t)));
    }
}

TEST(AnomalousJqp, NoCalculatedIntensityNoFile) {
    Scratch_Dir dir;
    Message_Capture capture;
    Jqp_Job h;
    for (int i = 0; i < Jqp_Job::Max; ++i) h.job->arrays.YC.data[static_cast<std::size_t>(i)] = 0.0f;
    Write_Anomalous_Jqp(*h.job, 1, 2);
    EXPECT_FALSE(std::filesystem::exists("job_12.jqp"));
    ASSERT_FALSE(capture.lines.empty());
    EXPECT_NE(capture.lines.back().find("Anomalous differences of pattern 1 not written"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::engine
