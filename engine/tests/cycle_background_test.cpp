// SPDX-License-Identifier: GPL-3.0-or-later
// The background of the points in each cycle against numpy
// (tools/engine/cycle_reference.py: polyval, chebval, the cosine series,
// sinc for the Debye terms, interp between background points), the ends of
// the interpolation worked out by hand, the user's background profiles, the
// clipping, the kinds the cycle leaves alone and the room of the point that
// carries the last height to the end of the range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cycle_order_fixture.hpp"
#include "kestrel/engine/cycle/cycle.hpp"

namespace kestrel::engine {
namespace {

using cyclet::Pattern_Job;

struct Reference_Case {
    std::string name;
    int nba = 0, sign = 1, uni = 0, npts = 0;
    float lambda = 0, dtt1 = 0, bkpos = 0, thmin = 0, step = 0;
    std::vector<std::pair<int, float>> slots;
    std::vector<float> positions;
    std::vector<double> want;
};

std::vector<Reference_Case> load() {
    std::ifstream file(std::string(KESTREL_ENGINE_TEST_DATA) + "/cycle_background_reference.txt");
    std::vector<Reference_Case> out;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        Reference_Case c;
        int ns = 0, np = 0;
        is >> c.name >> c.nba >> c.sign >> c.uni >> c.lambda >> c.dtt1 >> c.bkpos >> c.thmin >> c.step >> c.npts >> ns;
        for (int k = 0; k < ns; ++k) {
            std::pair<int, float> s;
            is >> s.first >> s.second;
            c.slots.push_back(s);
        }
        is >> np;
        c.positions.resize(static_cast<std::size_t>(np));
        for (float& x : c.positions) is >> x;
        c.want.resize(static_cast<std::size_t>(c.npts));
        for (double& v : c.want) is >> v;
        out.push_back(c);
    }
    return out;
}

constexpr float Untouched = 777.0f;

float& Reference_At_BK(Pattern_Job& j, int i) { return Reflection_At(j.arrays().BK, i, 0); }

void set_up(Pattern_Job& j, const Reference_Case& c) {
    auto& pc = j.pattern();
    pc.Nba = c.nba;
    pc.Nba_Sign = c.sign;
    pc.Uni = c.uni;
    pc.Lambda1 = c.lambda;
    pc.Dtt1_Total = c.dtt1;
    pc.Bkpos = c.bkpos;
    pc.Job = 2;  // no clipping
    pc.Bkg_Refined = c.positions.empty() ? 0 : 1;
    for (std::size_t k = 0; k < c.positions.size(); ++k) pc.Bkg_Position[k] = c.positions[k];
    for (const auto& [s, v] : c.slots) j.job->state.r.pattern_params[0].Glb_Value[static_cast<std::size_t>(s - 1)] = v;
    for (int i = 0; i < c.npts; ++i) Reference_At_BK(j, i) = Untouched;
}

TEST(Cycle_Background, AnalyticKindsAndInterpolationAgainstNumpy) {
    const auto cases = load();
    ASSERT_EQ(cases.size(), 6u) << "missing or short reference file";
    for (const Reference_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pattern_Job j(c.npts, c.thmin, c.step, 5);
        set_up(j, c);
        j.job->state.r.cycle.Points_Not_Excluded[0] = 5;
        j.job->state.r.cycle.Points_With_Reflections[0] = 4;
        Cycle_Background(*j.job, 1);
        EXPECT_EQ(j.job->state.r.cycle.Points_Not_Excluded[0], 0);
        EXPECT_EQ(j.job->state.r.cycle.Points_With_Reflections[0], 0);
        double top = 0.0;
        for (double v : c.want) top = std::max(top, std::abs(v));
        for (int i = 0; i < c.npts; ++i) {
            const float got = Reference_At_BK(j, i);
            double want = c.want[static_cast<std::size_t>(i)];
            if (c.name == "points") {
                // Point 3 (14) lies below the first background point (14.6),
                // whose nearest point it is: it takes the first segment's
                // line, 50 + (14 - 14.6) (80 - 50) / (30 - 14.6), where numpy
                // holds 50. The last point (90) is at Thmax, where the
                // carried height ends: it keeps its background.
                if (i == 2) want = 50.0 + (14.0 - 14.6) * 30.0 / 15.4;
                if (i == c.npts - 1) want = Untouched;
            }
            EXPECT_NEAR(got, want, 2e-6 * top + 1e-5) << "point " << i + 1;
        }
    }
}

TEST(Cycle_Background, ProfilesAndClipping) {
    // A flat polynomial of 50 (slot 14) and two user profiles with
    // coefficients 2 and -3: BK = 50 + 2 p1 - 3 p2. With p1 = i and p2 = 10 at
    // points 0..4 (0-based): 20, 22, 24, 26, 28. Y_Max 25: with Job 0 the
    // last two are cut to 0, and with p2 = 30 all become negative and 0.
    struct Case {
        int job;
        float p2;
        std::vector<float> want;
    } cases[] = {
        {2, 10.0f, {20, 22, 24, 26, 28}},
        {0, 10.0f, {20, 22, 24, 0, 0}},
        {-1, 30.0f, {0, 0, 0, 0, 0}},
        {-2, 30.0f, {-40, -38, -36, -34, -32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        Pattern_Job j(5, 10.0f, 1.0f, 5);
        auto& pc = j.pattern();
        pc.Nba = 0;
        pc.Job = c.job;
        pc.MORE = 2;
        pc.N_Back_Profiles = 2;
        pc.Yobs_Max = 25.0f;
        auto& g = j.job->state.r.pattern_params[0].Glb_Value;
        g[13] = 50.0f;
        g[290] = 2.0f;
        g[291] = -3.0f;
        auto& add = j.job->state.r.setup.additional;
        add.Points = 5;
        add.Profiles = 2;
        add.Patterns = 1;
        add.ADDBKG.assign(10, 0.0f);
        for (int i = 0; i < 5; ++i) {
            add.at(i, 0, 0) = static_cast<float>(i);
            add.at(i, 1, 0) = c.p2;
        }
        Cycle_Background(*j.job, 1);
        for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(Reference_At_BK(j, i), c.want[static_cast<std::size_t>(i)]) << i;
    }
}

TEST(Cycle_Background, KindsTheCycleDoesNotCalculate) {
    // Fixed background points, a background file, Revavuz filtering
    // (Nba -2) and the spline of fixed points (Nba -6 without refined
    // heights) keep their BK; the counts are zeroed all the same.
    struct Case {
        int nba, sign, refined;
    } cases[] = {{2, 1, 0}, {1, 1, 0}, {2, -1, 0}, {6, -1, 0}};
    for (const Case& c : cases) {
        Pattern_Job j(5, 10.0f, 1.0f, 5);
        j.pattern().Nba = c.nba;
        j.pattern().Nba_Sign = c.sign;
        j.pattern().Bkg_Refined = c.refined;
        j.job->state.r.pattern_params[0].Glb_Value[13] = 50.0f;
        for (int i = 0; i < 5; ++i) Reference_At_BK(j, i) = Untouched;
        j.job->state.r.cycle.Points_With_Reflections[0] = 3;
        Cycle_Background(*j.job, 1);
        EXPECT_EQ(j.job->state.r.cycle.Points_With_Reflections[0], 0);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Reference_At_BK(j, i), Untouched) << c.nba << " " << c.sign;
    }
}

TEST(Cycle_Background, CarriedHeightLeavesTheNextParameterAlone) {
    // 277 background points 10.25, 10.50, ..., 79.25 of height 100 + k on a
    // range to 90: the last height is carried to 90 by one more point. Slot
    // 14 + 277 = 291 is the first background profile's coefficient and
    // position 278 is past the list: both keep their values.
    Pattern_Job j(81, 10.0f, 1.0f, 5);
    auto& pc = j.pattern();
    pc.Nba = 277;
    pc.Nba_Sign = 1;
    pc.Bkg_Refined = 1;
    pc.Job = 2;
    auto& g = j.job->state.r.pattern_params[0].Glb_Value;
    for (int k = 1; k <= 277; ++k) {
        pc.Bkg_Position[static_cast<std::size_t>(k - 1)] = 10.0f + 0.25f * static_cast<float>(k);
        g[static_cast<std::size_t>(13 + k - 1)] = 100.0f + static_cast<float>(k);
    }
    g[290] = 0.5f;
    pc.Bkg_Position[277] = -1.0f;
    Cycle_Background(*j.job, 1);
    EXPECT_EQ(g[290], 0.5f);
    EXPECT_EQ(pc.Bkg_Position[277], -1.0f);
    // Point 80 (x = 89) lies between 79.25 and the carried point at 90: the
    // last height, 377.
    EXPECT_FLOAT_EQ(Reference_At_BK(j, 79), 377.0f);
    // Point 31 (x = 40) is background point 120 (10 + 0.25 * 120): 220.
    EXPECT_FLOAT_EQ(Reference_At_BK(j, 30), 220.0f);
}

}  // namespace
}  // namespace kestrel::engine
