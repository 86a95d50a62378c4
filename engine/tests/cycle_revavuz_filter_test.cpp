// SPDX-License-Identifier: GPL-3.0-or-later
// The background by Revavuz filtering against numpy.fft of the zero-padded
// residual times the filter (tests/data/cycle_families_reference.txt, made
// by tools/engine/cycle_families_reference.py): the 1000-point pattern with a
// window of 20 (m = 2048, L = 1024), a short pattern with excluded regions
// (one below Thmin, one inside, one past the last point) and a window of 0,
// which passes the residual unchanged; the transform lengths; and the stop
// when the room given is too small.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_checks.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/cycle/revavuz_filter.hpp"
#include "kestrel/engine/job/job.hpp"

namespace kestrel::engine {
namespace {

struct Filter_Case {
    std::string name;
    int npts = 0;
    float window = 0, thmin = 0, step = 0;
    std::vector<std::pair<float, float>> excluded;
    std::vector<double> y, yc, bk, new_bk;
};

std::vector<Filter_Case> filter_cases() {
    std::vector<Filter_Case> out;
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/cycle_families_reference.txt");
    auto values = [](std::stringstream& ss) {
        std::vector<double> v;
        for (double x; ss >> x;) v.push_back(x);
        return v;
    };
    for (std::string line; std::getline(in, line);) {
        std::stringstream ss(line);
        std::string tag;
        ss >> tag;
        if (tag == "FILTER") {
            Filter_Case c;
            int nex = 0;
            ss >> c.name >> c.npts >> c.window >> c.thmin >> c.step >> nex;
            for (int r = 0; r < nex; ++r) {
                float lo = 0, hi = 0;
                ss >> lo >> hi;
                c.excluded.push_back({lo, hi});
            }
            out.push_back(c);
        } else if (tag == "Y") {
            out.back().y = values(ss);
        } else if (tag == "YC") {
            out.back().yc = values(ss);
        } else if (tag == "BK") {
            out.back().bk = values(ss);
        } else if (tag == "NEWBK") {
            out.back().new_bk = values(ss);
        }
    }
    return out;
}

struct Filter_Job {
    test::Message_Capture messages;
    std::unique_ptr<Engine_Job> job;
    explicit Filter_Job(const Filter_Case& c) : job(test::small_job(1, c.npts + 3, 5, 1)) {
        Allocate_Dynamic_Arrays(*job);
        Pattern_Control& p = job->state.r.pattern[0];
        p.NPTS = c.npts;
        p.Thmin = c.thmin;
        p.Step = c.step;
        p.Constant_Step = 1;
        p.Revavuz_Window = c.window;
        p.Nex = static_cast<int>(c.excluded.size());
        for (std::size_t r = 0; r < c.excluded.size(); ++r) {
            p.Excl_Low[r] = c.excluded[r].first;
            p.Excl_High[r] = c.excluded[r].second;
        }
        auto& a = job->arrays;
        for (int i = 0; i < c.npts; ++i) {
            const auto s = static_cast<std::size_t>(i);
            a.TXV.column(0)[i] = c.thmin + c.step * static_cast<float>(i);
            a.Y.column(0)[i] = static_cast<float>(c.y[s]);
            a.YC.column(0)[i] = static_cast<float>(c.yc[s]);
            a.BK.column(0)[i] = static_cast<float>(c.bk[s]);
        }
        // A point beyond NPTS must stay as it is.
        a.BK.column(0)[c.npts] = -7.0f;
    }
    float bk(int i) const { return job->arrays.BK.column(0)[i]; }
};

TEST(Revavuz_Filter, TransformLengthsAndFactors) {
    // The Part's case: 1000 points, window 20: nmin = 2040, m = 2048, L = 1024.
    EXPECT_EQ(Revavuz_Length(2000, 20.0f), 2048);
    EXPECT_EQ(Revavuz_Length(2, 0.0f), 2);
    EXPECT_EQ(Revavuz_Length(0, 0.0f), 2);
    EXPECT_EQ(Revavuz_Length(64, 0.0f), 64);
    EXPECT_EQ(Revavuz_Length(64, 0.4f), 64);   // int(64.8) = 64: truncated
    EXPECT_EQ(Revavuz_Length(64, 0.6f), 128);  // int(65.2) = 65
    const std::vector<double> h = Revavuz_Factors(2048, 20.0f);
    ASSERT_EQ(h.size(), 1024u);
    EXPECT_EQ(h[0], 1.0);
    // (k 20 / 2048)^2: k = 51 gives 1 - 0.248... = 0.75193; k >= 103 gives 0.
    EXPECT_NEAR(h[51], 1.0 - std::pow(51.0 * 20.0 / 2048.0, 2), 1e-15);
    EXPECT_EQ(h[51], h[1024 - 51]);
    EXPECT_EQ(h[103], 0.0);
    EXPECT_EQ(h[512], 0.0);
}

TEST(Revavuz_Filter, BackgroundAgreesWithNumpyFft) {
    const auto cases = filter_cases();
    ASSERT_EQ(cases.size(), 3u);
    for (const Filter_Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.new_bk.size(), static_cast<std::size_t>(c.npts));
        Filter_Job f(c);
        const int w = 4 * (static_cast<int>(std::lround(c.window)) + c.npts);
        Background_Revavuz_Filter(*f.job, 1, w);
        double scale = 0.0;
        for (double v : c.new_bk) scale = std::max(scale, std::fabs(v));
        for (int i = 0; i < c.npts; ++i)
            EXPECT_NEAR(f.bk(i), c.new_bk[static_cast<std::size_t>(i)], 1e-5 * scale) << "point " << i + 1;
        EXPECT_EQ(f.bk(c.npts), -7.0f);
        EXPECT_TRUE(f.messages.lines.empty());
    }
}

// Unequal steps: the region's bounds are found by bisection (the index i
// with TXV(i) < x <= TXV(i+1)): abscissae 1, 2, 4, 8, 16 and the region
// 3..5 give points 2 to 3, whose residual is then 0. With a window of 0
// every other point's background becomes Y - YC; points 2 and 3 keep theirs.
TEST(Revavuz_Filter, UnequalStepsFindTheRegionByBisection) {
    Filter_Case c;
    c.name = "bisection";
    c.npts = 5;
    c.y = {10, 20, 30, 40, 50};
    c.yc = {1, 2, 3, 4, 5};
    c.bk.assign(5, 0.5);
    c.excluded = {{3.0f, 5.0f}};
    Filter_Job f(c);
    f.job->state.r.pattern[0].Constant_Step = 0;
    const float x[5] = {1, 2, 4, 8, 16};
    for (int i = 0; i < 5; ++i) f.job->arrays.TXV.column(0)[i] = x[i];
    f.job->state.r.pattern[0].Thmin = 1.0f;
    Background_Revavuz_Filter(*f.job, 1, 4 * 5);
    const float want[5] = {9, 0.5f, 0.5f, 36, 45};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(f.bk(i), want[i], 1e-5) << i;
}

// The plans are made once per length under a lock: threads that plan and
// filter at once (lengths 4096, 8192 and twice 16384, used by no other test)
// get what one thread gets alone afterwards.
TEST(Revavuz_Filter, ConcurrentFiltersAgreeWithSequentialOnes) {
    constexpr int threads = 4;
    auto input = [](int t) {
        std::vector<double> v(static_cast<std::size_t>(3700 * std::min(t + 1, 3)));
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::sin(0.05 * double(i) * (t + 1)) + 0.01 * double(i);
        return v;
    };
    std::vector<std::vector<double>> alone(threads), together(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            std::vector<double>& v = together[static_cast<std::size_t>(t)];
            v = input(t);
            Revavuz_Filter_Points(v, static_cast<int>(v.size()), 3.0f + float(t), 1 << 20);
        });
    for (std::thread& th : pool) th.join();
    for (int t = 0; t < threads; ++t) {
        std::vector<double>& v = alone[static_cast<std::size_t>(t)];
        v = input(t);
        ASSERT_TRUE(Revavuz_Filter_Points(v, static_cast<int>(v.size()), 3.0f + float(t), 1 << 20));
        EXPECT_EQ(together[static_cast<std::size_t>(t)], v) << t;
    }
}

// A transform longer than the room given ends the program with its message
// (10 points, window 0: m = 32 > 20), the background untouched; no points:
// nothing happens.
TEST(Revavuz_Filter, TooLittleRoomStopsAndNoPointsDoNothing) {
    Filter_Case c;
    c.name = "stop";
    c.npts = 10;
    c.step = 1.0f;
    c.y.assign(10, 5.0);
    c.yc.assign(10, 1.0);
    c.bk.assign(10, 2.0);
    {
        Filter_Job f(c);
        test::stop_by_throwing();
        EXPECT_THROW(Background_Revavuz_Filter(*f.job, 1, 20), test::Stopped);
        EXPECT_EQ(f.messages.lines, std::vector<std::string>{"=> Too many points for Revavuz filtering!"});
        EXPECT_EQ(f.bk(0), 2.0f);
    }
    {
        Filter_Job f(c);
        f.job->state.r.pattern[0].NPTS = 0;
        Background_Revavuz_Filter(*f.job, 1, 0);
        EXPECT_EQ(f.bk(0), 2.0f);
        EXPECT_TRUE(f.messages.lines.empty());
    }
}

}  // namespace
}  // namespace kestrel::engine
