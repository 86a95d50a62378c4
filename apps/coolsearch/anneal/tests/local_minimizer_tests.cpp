// SPDX-License-Identifier: GPL-3.0-or-later
// The local minimiser of random directions: the step halvings and the stop
// when every trial is worse, the doubling of the step along a descent, the
// bounds of the trial points, the evaluation limit past a cost of exactly
// zero, and the minima of smooth functions for the scipy comparison.
#include "anneal_fixture.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace kestrel::coolsearch {
namespace {

using Minimizer = testing::Anneal_Test;

struct Counting {
    explicit Counting(std::function<float(const Anneal_Vector&, int call)> c) : cost(std::move(c)) {}
    std::function<float(const Anneal_Vector&, int call)> cost;
    std::vector<Anneal_Vector> calls;
    Cost_Routine routine() {
        return [this](const Anneal_Vector& v, float& f) {
            f = cost(v, static_cast<int>(calls.size()));
            calls.push_back(v);
        };
    }
};

// Directions that are all +1 along one parameter (any draw above .5).
void constant_draws(float u) {
    anneal_module().uniform_hook = [u] { return u; };
}

// At the minimum of (x1 - 1)^2 + (x2 + 2)^2 every trial is worse. Each
// direction fails in both senses; the step halves after every second one,
// from .001: .0005, .00025, .000125, 6.25e-5, 3.125e-5, 1.5625e-5 and at the
// seventh halving 7.8125e-6 < 1e-5 ends it: 14 directions, 28 evaluations
// after the first, all from one table of 100 x 2 draws. The four trials of
// each pair of directions lie at the step before its halving.
TEST_F(Minimizer, EveryDirectionWorseStopsAfterFourteenDirections) {
    std::vector<float> table;
    for (int k = 0; k < 200; ++k) table.push_back(std::fmod(0.1234f + 0.618034f * static_cast<float>(k), 1.0f));
    script_draws(table);
    Counting c{[](const Anneal_Vector& v, int) { return (v[0] - 1.0f) * (v[0] - 1.0f) + (v[1] + 2.0f) * (v[1] + 2.0f); }};
    std::vector<float> x = {1.0f, -2.0f};
    const std::vector<float> low = {-10.0f, -10.0f}, high = {10.0f, 10.0f};
    const std::vector<int> bound = {0, 0};
    float f = 123.0f;
    Local_Minimize_State(c.routine(), 2, x, f, low, high, bound);
    EXPECT_EQ(next_draw, 200u);
    ASSERT_EQ(c.calls.size(), 29u);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(x, (std::vector<float>{1.0f, -2.0f}));
    for (int k = 1; k <= 28; ++k) {
        const int halvings = (k - 1) / 4;
        const double h = 0.001 / std::pow(2.0, halvings);
        const double dx = c.calls[k][0] - 1.0, dy = c.calls[k][1] + 2.0;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), h, 2e-7) << k;
    }
    // The second trial of a direction is the first one reflected.
    EXPECT_NEAR(c.calls[2][0] - 1.0f, -(c.calls[1][0] - 1.0f), 1e-7f);
}

// A descent along +x1 towards the minimum of (x - .0035)^2 from 0: the
// successes at .001 and .003 double the step (.001, .002, .004), the trial
// at .007 ends the expansion, and the next direction starts with half the
// last step, .002: .005 and, reversed, .001.
TEST_F(Minimizer, StepDoublesAlongADescent) {
    constant_draws(0.9f);
    Counting c{[](const Anneal_Vector& v, int) { return (v[0] - 0.0035f) * (v[0] - 0.0035f); }};
    std::vector<float> x = {0.0f};
    const std::vector<float> low = {-1.0f}, high = {1.0f};
    const std::vector<int> bound = {0};
    float f = 0.0f;
    Local_Minimize_State(c.routine(), 1, x, f, low, high, bound);
    const float expected[6] = {0.0f, 0.001f, 0.003f, 0.007f, 0.005f, 0.001f};
    ASSERT_GE(c.calls.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(c.calls[k][0], expected[k], 1e-7f) << k;
    EXPECT_NEAR(x[0], 0.0035f, 2e-5f);
    EXPECT_LE(f, 0.0000001f);
}

// Trial points are clamped into confined bounds and wrapped once into
// periodic ones: the minimum of (x1 - 5)^2 + (x2 - 3)^2 lies outside both
// boxes [0, 1]; x1 ends at its upper bound.
TEST_F(Minimizer, TrialPointsRespectTheBounds) {
    const int seeds[1] = {99};
    Seed_SimAnn_Random(seeds);
    Counting c{[](const Anneal_Vector& v, int) { return (v[0] - 5.0f) * (v[0] - 5.0f) + (v[1] - 3.0f) * (v[1] - 3.0f); }};
    std::vector<float> x = {0.5f, 0.5f};
    const std::vector<float> low = {0.0f, 0.0f}, high = {1.0f, 1.0f};
    const std::vector<int> bound = {0, 1};
    float f = 0.0f;
    Local_Minimize_State(c.routine(), 2, x, f, low, high, bound);
    for (const auto& v : c.calls) {
        EXPECT_GE(v[0], 0.0f);
        EXPECT_LE(v[0], 1.0f);
        EXPECT_GE(v[1], 0.0f);
        EXPECT_LE(v[1], 1.0f);
    }
    EXPECT_EQ(x[0], 1.0f);
    // The returned cost is the cost of the returned point and no worse than
    // the start's: (5 - .5)^2 + (3 - .5)^2 = 26.5.
    EXPECT_FLOAT_EQ(f, (x[0] - 5.0f) * (x[0] - 5.0f) + (x[1] - 3.0f) * (x[1] - 3.0f));
    EXPECT_LE(f, 26.5f);
}

// A new cost of exactly 0. Costs by call: the first 1; then each direction
// succeeds once (the odd calls: 0, -1, -2, ...) and its expansion fails (the
// even calls: 1e30), so the step stays .001 and no direction ever fails in
// both senses: only the evaluation limit can end it, after the expansion of
// direction 5001, at 10002 evaluations after the first.
TEST_F(Minimizer, EvaluationLimitEndsTheSearchPastACostOfZero) {
    constant_draws(0.9f);
    Counting c{[](const Anneal_Vector&, int call) {
        if (call == 0) return 1.0f;
        if (call % 2 == 1) return 1.0f - static_cast<float>((call + 1) / 2);
        return 1e30f;
    }};
    std::vector<float> x = {0.0f};
    const std::vector<float> low = {-100.0f}, high = {100.0f};
    const std::vector<int> bound = {0};
    float f = 0.0f;
    Local_Minimize_State(c.routine(), 1, x, f, low, high, bound);
    EXPECT_EQ(c.calls.size(), 10003u);
    EXPECT_EQ(f, -5000.0f);
    EXPECT_NEAR(x[0], 5.001f, 1e-3f);
}

// Reaching exactly 0 and nothing better afterwards: the gain of the success
// (1 - 0)/|0| is guarded (a number), the step test then ends the search as
// in the all-worse case: 2 evaluations of the success and its expansion, then
// 14 directions of 2.
TEST_F(Minimizer, ZeroCostThenEveryTrialWorse) {
    constant_draws(0.9f);
    Counting c{[](const Anneal_Vector& v, int) { return v[0] < 0.0005f ? 1.0f : 0.0f; }};
    std::vector<float> x = {0.0f};
    const std::vector<float> low = {-1.0f}, high = {1.0f};
    const std::vector<int> bound = {0};
    float f = 0.0f;
    Local_Minimize_State(c.routine(), 1, x, f, low, high, bound);
    EXPECT_EQ(c.calls.size(), 31u);
    EXPECT_EQ(f, 0.0f);
    EXPECT_NEAR(x[0], 0.001f, 1e-7f);
}

// Non-finite costs count as +infinity: a NaN start is improved on, NaN
// trials are never successes.
TEST_F(Minimizer, NonFiniteCostsNeverWin) {
    constant_draws(0.9f);
    Counting c{[](const Anneal_Vector& v, int) {
        if (v[0] == 0.0f || v[0] > 0.5f) return std::numeric_limits<float>::quiet_NaN();
        return (v[0] - 0.25f) * (v[0] - 0.25f);
    }};
    std::vector<float> x = {0.0f};
    const std::vector<float> low = {-1.0f}, high = {1.0f};
    const std::vector<int> bound = {0};
    float f = 0.0f;
    Local_Minimize_State(c.routine(), 1, x, f, low, high, bound);
    EXPECT_TRUE(std::isfinite(f));
    EXPECT_NEAR(x[0], 0.25f, 1e-3f);
}

// The smooth functions of the Nelder-Mead comparison
// (tools/apps/coolsearch_annealing_statistics.py): with
// COOLSEARCH_STATISTICS_DIR set, writes minimizer.txt, one line per function:
// its name, the start, the point found and its cost.
TEST_F(Minimizer, WritesTheMinimaOfTheIndependentCheck) {
    const char* out = std::getenv("COOLSEARCH_STATISTICS_DIR");
    if (out == nullptr) GTEST_SKIP() << "COOLSEARCH_STATISTICS_DIR not set";
    struct Function {
        const char* name;
        std::function<float(const Anneal_Vector&)> f;
        float start[2];
    };
    const Function functions[] = {
        {"quadratic", [](const Anneal_Vector& v) { return (v[0] - 1.0f) * (v[0] - 1.0f) + 3.0f * (v[1] + 0.5f) * (v[1] + 0.5f) + 0.5f * (v[0] - 1.0f) * (v[1] + 0.5f); }, {0.0f, 0.0f}},
        {"booth", [](const Anneal_Vector& v) { const float a = v[0] + 2.0f * v[1] - 7.0f, b = 2.0f * v[0] + v[1] - 5.0f; return a * a + b * b; }, {0.0f, 0.0f}},
        {"gaussian_well", [](const Anneal_Vector& v) { return 2.0f - std::exp(-((v[0] - 0.3f) * (v[0] - 0.3f) + (v[1] - 0.7f) * (v[1] - 0.7f))); }, {-0.5f, 0.2f}},
        {"quartic", [](const Anneal_Vector& v) { const float a = v[0] - 2.0f, b = v[1] + 1.0f; return a * a * a * a + b * b + 0.1f; }, {1.0f, 0.0f}},
    };
    std::FILE* file = std::fopen((std::string(out) + "/minimizer.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    const int seeds[1] = {2024};
    Seed_SimAnn_Random(seeds);
    for (const Function& fn : functions) {
        std::vector<float> x = {fn.start[0], fn.start[1]};
        const std::vector<float> low = {-10.0f, -10.0f}, high = {10.0f, 10.0f};
        const std::vector<int> bound = {0, 0};
        float f = 0.0f;
        Local_Minimize_State([&](const Anneal_Vector& v, float& c) { c = fn.f(v); }, 2, x, f, low, high, bound);
        std::fprintf(file, "%s %.9g %.9g %.9g %.9g %.9g\n", fn.name, fn.start[0], fn.start[1], x[0], x[1], f);
    }
    std::fclose(file);
}

}  // namespace
}  // namespace kestrel::coolsearch
