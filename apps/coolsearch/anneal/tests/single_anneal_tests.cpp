// SPDX-License-Identifier: GPL-3.0-or-later
// The annealing of one configuration: the Metropolis test, the moves (wrap,
// redraw, fixed parameters) and the step updates draw by draw with scripted
// deviates; the statistics lines of a temperature; non-finite costs; the
// local finish below the threshold; determinism of seeded runs.
#include "anneal_fixture.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/core/units.hpp"

namespace kestrel::coolsearch {
namespace {

using Single = testing::Anneal_Test;

// A state of n parameters named x1, x2, ... (right-adjusted in 15
// characters), every one moved, confined, from the given start.
struct Param {
    float start, low, high, step;
    int bound = 0;
};
Anneal_State make_state(const std::vector<Param>& params) {
    Anneal_State s;
    s.npar = static_cast<int>(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        s.code[i] = 1;
        s.bound[i] = params[i].bound;
        s.state[i] = s.best_config[i] = params[i].start;
        s.low[i] = params[i].low;
        s.high[i] = params[i].high;
        s.step[i] = params[i].step;
        const std::string name = "x" + std::to_string(i + 1);
        s.par_name[i] = std::string(Anneal_Name_Length - name.size(), ' ') + name;
    }
    return s;
}

Anneal_Setup make_setup(float T_ini, float anneal, int num_temps, int nalgor, int nm_cycl, int num_therm) {
    Anneal_Setup s;
    s.T_ini = T_ini;
    s.anneal = anneal;
    s.num_temps = num_temps;
    s.nalgor = nalgor;
    s.nm_cycl = nm_cycl;
    s.num_therm = num_therm;
    s.init_config = 1;  // no draws for the start unless a test asks
    s.seed = 7;
    s.cost_name = "Cost";
    s.cost_name.resize(Anneal_Cost_Name_Length, ' ');
    return s;
}

// A cost routine that records the vectors it was called with.
struct Recorder {
    explicit Recorder(std::function<float(const Anneal_Vector&)> c) : cost(std::move(c)) {}
    std::function<float(const Anneal_Vector&)> cost;
    std::vector<Anneal_Vector> calls;
    Cost_Routine routine() {
        return [this](const Anneal_Vector& v, float& f) {
            calls.push_back(v);
            f = cost(v);
        };
    }
};

std::vector<std::string> lines_starting(const std::vector<std::string>& lines, std::string_view head) {
    std::vector<std::string> found;
    for (const auto& l : lines)
        if (l.rfind(head, 0) == 0) found.push_back(l);
    return found;
}

// The lines after the k-th (0-based) occurrence of head.
std::vector<std::string> after(const std::vector<std::string>& lines, std::string_view head, int count, int k = 0) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(head, 0) == 0 && k-- == 0)
            return std::vector<std::string>(lines.begin() + static_cast<long>(i) + 1,
                                            lines.begin() + static_cast<long>(std::min(lines.size(), i + 1 + count)));
    }
    return {};
}

const std::string x1_name = std::string(13, ' ') + "x1";
const std::string x2_name = std::string(13, ' ') + "x2";

// Metropolis decisions draw by draw on the cost g = x at T = 1 (T_ini 1,
// anneal 0.5 gives 1/0.5*0.5 = 1): start 5, step 1, five cycles, the first
// one thermalisation, constant steps. A trial is t = x + (2r - 1) step.
//   m1: r .75 -> 5.5, dE .5, p = exp(-.5) = .6065, r'' .5 < p: accepted
//   m2: r .25 -> 5.0, dE -.5: accepted without a draw; 5 is not below the
//       best 5 (strict), so no improvement
//   m3: r 0   -> 4.0, dE -1: accepted, new best 4 (the one scene call)
//   m4: r .9  -> 4.8, dE .8, p = exp(-.8) = .4493, r'' .5 >= p: rejected
//   m5: r .5  -> 4.0, dE 0: accepted without a draw
// Counted (m2..m5): 3 accepted moves with costs 5, 4, 4 and changes -.5,
// -1, 0; x after the cycles 5, 4, 4, 4.
//   C = 13/3 = 4.333333, A = 1.5/3 = .5, Cp = (1.25/3 - .5^2)/1 = .1666667,
//   P = 100*3/(1*4) = 75, S = 1, mu = 17/4 = 4.25,
//   sigma = sqrt(73/4 - 4.25^2) = sqrt(.1875) = .4330127.
TEST_F(Single, MetropolisMovesAndStatisticsDrawByDraw) {
    open_listing();
    Recorder rec{[](const Anneal_Vector& v) { return v[0]; }};
    Anneal_Setup setup = make_setup(1.0f, 0.5f, 1, 2, 5, 1);
    Anneal_State svec = make_state({{5.0f, 0.0f, 10.0f, 1.0f}});
    std::vector<std::pair<float, float>> scenes;
    const Scene_Writer scene = [&](std::string_view text, const Anneal_Vector& best, float cost) {
        EXPECT_EQ(text, "job.qsc  cmds");
        scenes.emplace_back(best[0], cost);
    };
    script_draws({0.75f, 0.5f, 0.25f, 0.0f, 0.9f, 0.5f, 0.5f});
    Simanneal_Gen(rec.routine(), setup, svec, Listing, (dir / "run").string(), "job.qsc  cmds", scene);
    EXPECT_EQ(next_draw, 7u);
    ASSERT_FALSE(Anneal_Error_Flag());

    // The first evaluation, five trials, the final evaluation of the best.
    const std::vector<float> called = {5.0f, 5.5f, 5.0f, 4.0f, 4.8f, 4.0f, 4.0f};
    ASSERT_EQ(rec.calls.size(), called.size());
    for (std::size_t k = 0; k < called.size(); ++k) EXPECT_NEAR(rec.calls[k][0], called[k], 1e-6f) << k;
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0], std::make_pair(4.0f, 4.0f));
    EXPECT_EQ(svec.best_config[0], 4.0f);
    EXPECT_EQ(svec.cost, 4.0f);
    EXPECT_EQ(svec.state[0], 4.0f);

    const auto lines = listing_lines();
    // I4, F8.3, F8.3, F10.5 and G14.7 (F10.6 and four blanks for 1 <= C < 10).
    EXPECT_EQ(lines_starting(lines, " => NT:"),
              std::vector<std::string>{" => NT:   1 Temp:   1.000 (%Acc):  75.000  <Step>:   1.00000  <Cost>:  4.333333"});
    // G14.7 of .5 and .1666667: F10.7 and four blanks; I10.
    EXPECT_EQ(lines_starting(lines, "    Cost-val:"),
              std::vector<std::string>{"    Cost-val: 0.5000000         Cp: 0.1666667         Num-Cost-Evaluations: "
                                       "         5"});
    EXPECT_EQ(after(lines, " => Average value of parameters", 1),
              std::vector<std::string>{"     1" + x1_name + "         4.25000         0.43301         1.00000"});
    EXPECT_EQ(lines_starting(lines, " => Initial configuration cost:"),
              std::vector<std::string>{" => Initial configuration cost:      5.00000"});
    EXPECT_EQ(lines_starting(lines, " -> Best Solution Cost"),
              std::vector<std::string>{" -> Best Solution Cost (before eventual local optimization)=          4.0000 ::"});
    EXPECT_EQ(after(lines, " -> Configuration parameters :", 2),
              (std::vector<std::string>{"", "     1  " + x1_name + "         4.00000         0.43301"}));
    // The title record keeps its blanks to 256 columns.
    const auto title = lines_starting(lines, " ---- Simulated Annealing to minimize General Cost Functions ----");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].size(), 256u);
    // The log's row: NT as I4, then T, C, P, S, Cp and the mean as F10.4.
    std::ifstream log(dir / "run.anl");
    std::vector<std::string> log_lines;
    for (std::string l; std::getline(log, l);) log_lines.push_back(l);
    ASSERT_EQ(log_lines.size(), 3u);
    EXPECT_EQ(log_lines[2], "   1    1.0000    4.3333   75.0000    1.0000    0.1667    4.2500");
    // The screen has the temperature line but not the second line.
    EXPECT_EQ(lines_starting(screen, " => NT:").size(), 1u);
    EXPECT_TRUE(lines_starting(screen, "    Cost-val:").empty());
}

// Variable steps: x1 does not change the cost (every move accepted without
// a draw), x2 costs 1000 (x2 - 2)^2 from its minimum 2. T1 = 1, T2 = .5.
//   T1 m1: x1 r .75 -> 5.5; x2 r 0 -> 1.5, dE 250, 250/1 > 88.7228 so p = 0,
//          yet r'' is drawn (0) and 0 >= p rejects
//   T1 m2: x1 r .25 -> 5.0; x2 r 0 -> 1.5 rejected (r'' 0)
//   after T1: x1 ratio 2/2 = 1: 1 (1 + 2 (1 - .6)/.4) = 3 (range 10);
//             x2 ratio 0: .5 / (1 + 2 .4/.4) = .1666667
//   T2 m1: x1 r .75 -> 5 + .5*3 = 6.5; x2 r 0 -> 2 - .1666667 = 1.8333333,
//          dE = 1000/36 = 27.78, 27.78/.5 = 55.56, p = exp(-55.56) = 7.5e-25,
//          r'' .5 rejects
//   T2 m2: x1 r .5 -> 6.5; x2 r .5 -> 2, dE 0 accepted
//   after T2: x1 3*3 = 9 (below 10); x2 ratio 1/2 = .5 unchanged.
TEST_F(Single, VariableStepsAdaptAfterEachTemperature) {
    open_listing();
    Recorder rec{[](const Anneal_Vector& v) { return 1000.0f * (v[1] - 2.0f) * (v[1] - 2.0f); }};
    Anneal_Setup setup = make_setup(1.0f, 0.5f, 2, 1, 2, 0);
    Anneal_State svec = make_state({{5.0f, 0.0f, 10.0f, 1.0f}, {2.0f, 0.0f, 4.0f, 0.5f}});
    script_draws({0.75f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.75f, 0.0f, 0.5f, 0.5f, 0.5f});
    Simanneal_Gen(rec.routine(), setup, svec, Listing);
    EXPECT_EQ(next_draw, 11u);
    EXPECT_FLOAT_EQ(svec.step[0], 9.0f);
    EXPECT_FLOAT_EQ(svec.step[1], 0.5f / 3.0f);
    ASSERT_EQ(rec.calls.size(), 10u);
    const float x2_trials[8] = {2.0f, 1.5f, 2.0f, 1.5f, 2.0f, 2.0f - 0.5f / 3.0f, 2.0f, 2.0f};
    const float x1_trials[8] = {5.5f, 5.5f, 5.0f, 5.0f, 6.5f, 6.5f, 6.5f, 6.5f};
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(rec.calls[k + 1][0], x1_trials[k], 1e-6f) << k;
        EXPECT_NEAR(rec.calls[k + 1][1], x2_trials[k], 1e-6f) << k;
    }
    const auto lines = listing_lines();
    // The steps printed with each temperature are those it used.
    EXPECT_EQ(after(lines, " => Average value of parameters", 2, 0)[0].substr(53), "         1.00000");
    EXPECT_EQ(after(lines, " => Average value of parameters", 2, 0)[1].substr(53), "         0.50000");
    EXPECT_EQ(after(lines, " => Average value of parameters", 2, 1)[0].substr(53), "         3.00000");
    EXPECT_EQ(after(lines, " => Average value of parameters", 2, 1)[1].substr(53), "         0.16667");
    // <Step> of T2: (3 + .1666667)/2 = 1.58333; P = 100*3/(2*2) = 75.
    const auto nt = lines_starting(lines, " => NT:");
    ASSERT_EQ(nt.size(), 2u);
    EXPECT_EQ(nt[1].substr(0, 60), " => NT:   2 Temp:   0.500 (%Acc):  75.000  <Step>:   1.58333");
}

// The steps of the three algorithms on a constant cost (every move accepted
// without a Metropolis draw, ratio 1) with r = .5 (no displacement): range
// 10, stored step 1, two temperatures.
//   nalgor 0: starts at the range 10; 3*10 capped at 10 -> 10, 10
//   nalgor 1: starts at 1; 3 after T1, 9 after T2
//   nalgor 2: stays 1
TEST_F(Single, StepAlgorithmsZeroOneAndTwo) {
    struct Case {
        int nalgor;
        float step_t1, step_t2, final_step;
    };
    const Case cases[] = {{0, 10.0f, 10.0f, 10.0f}, {1, 1.0f, 3.0f, 9.0f}, {2, 1.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nalgor);
        open_listing("steps" + std::to_string(c.nalgor) + ".out");
        Anneal_Setup setup = make_setup(1.0f, 0.9f, 2, c.nalgor, 2, 0);
        Anneal_State svec = make_state({{5.0f, 0.0f, 10.0f, 1.0f}});
        script_draws({0.5f, 0.5f, 0.5f, 0.5f});
        Simanneal_Gen([](const Anneal_Vector&, float& f) { f = 0.0f; }, setup, svec, Listing);
        EXPECT_EQ(next_draw, 4u);
        EXPECT_FLOAT_EQ(svec.step[0], c.final_step);
        const auto lines = listing_lines();
        EXPECT_FLOAT_EQ(std::stof(after(lines, " => Average value of parameters", 1, 0)[0].substr(53)), c.step_t1);
        EXPECT_FLOAT_EQ(std::stof(after(lines, " => Average value of parameters", 1, 1)[0].substr(53)), c.step_t2);
    }
}

// Moves at the bounds on a constant cost: x1 periodic in [0, 1], x2 confined
// in [0, 1], both step .5 from .9; x3 with coinciding bounds 2..2 is never
// moved and draws nothing.
//   m1: x1 r .9 -> .9 + .8*.5 = 1.3 > 1: wrapped to .3
//       x2 r .9 -> 1.3 outside: redrawn, r' .25 -> 0 + .25*1 = .25
//   m2: x1 r 0 -> .3 - .5 = -.2 < 0: wrapped to .8
//       x2 r .5 -> .25 inside: used unchanged
// D = 3 parameters * 2 cycles = 6, 4 accepted: P = 66.667; S = (.5 + .5 +
// .3)/3 = .43333 (the fixed parameter counts in both).
TEST_F(Single, PeriodicWrapConfinedRedrawAndFixedParameter) {
    open_listing();
    Recorder rec{[](const Anneal_Vector&) { return 0.0f; }};
    Anneal_Setup setup = make_setup(1.0f, 0.9f, 1, 2, 2, 0);
    Anneal_State svec =
        make_state({{0.9f, 0.0f, 1.0f, 0.5f, 1}, {0.9f, 0.0f, 1.0f, 0.5f, 0}, {2.0f, 2.0f, 2.0f, 0.3f, 0}});
    script_draws({0.9f, 0.9f, 0.25f, 0.0f, 0.5f});
    Simanneal_Gen(rec.routine(), setup, svec, Listing);
    EXPECT_EQ(next_draw, 5u);
    EXPECT_EQ(svec.code[2], 0);
    ASSERT_EQ(rec.calls.size(), 6u);
    const float expect[4][2] = {{0.3f, 0.9f}, {0.3f, 0.25f}, {0.8f, 0.25f}, {0.8f, 0.25f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(rec.calls[k + 1][0], expect[k][0], 1e-6f) << k;
        EXPECT_NEAR(rec.calls[k + 1][1], expect[k][1], 1e-6f) << k;
        EXPECT_EQ(rec.calls[k + 1][2], 2.0f) << k;
    }
    const auto lines = listing_lines();
    const auto nt = lines_starting(lines, " => NT:");
    ASSERT_EQ(nt.size(), 1u);
    EXPECT_EQ(nt[0].substr(0, 60), " => NT:   1 Temp:   1.000 (%Acc):  66.667  <Step>:   0.43333");
}

// A temperature without accepted moves: cost (x - 5)^2 + 1 from 5 at
// T = .001; each trial r .75 -> 5.5, dE .25, .25/.001 = 250 > 88.7228, p = 0,
// r'' 0 rejects. n = 0 counts as 1: P = 100/D = 100/2 = 50, C = the current
// cost 1, A = |last dE| = .25, Cp = (.0625 - .0625)/T^2 = 0. The start is
// never improved and comes back with its cost.
TEST_F(Single, NoAcceptedMoveAndTheStartReturned) {
    open_listing();
    Recorder rec{[](const Anneal_Vector& v) { return (v[0] - 5.0f) * (v[0] - 5.0f) + 1.0f; }};
    Anneal_Setup setup = make_setup(0.001f, 0.9f, 1, 2, 2, 0);
    Anneal_State svec = make_state({{5.0f, 0.0f, 10.0f, 1.0f}});
    script_draws({0.75f, 0.0f, 0.75f, 0.0f});
    Simanneal_Gen(rec.routine(), setup, svec, Listing);
    EXPECT_EQ(next_draw, 4u);
    EXPECT_EQ(svec.best_config[0], 5.0f);
    EXPECT_EQ(svec.state[0], 5.0f);
    EXPECT_EQ(svec.cost, 1.0f);
    const auto lines = listing_lines();
    const auto nt = lines_starting(lines, " => NT:");
    ASSERT_EQ(nt.size(), 1u);
    EXPECT_EQ(nt[0], " => NT:   1 Temp:   0.001 (%Acc):  50.000  <Step>:   1.00000  <Cost>:  1.000000");
    const auto second = lines_starting(lines, "    Cost-val:");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FLOAT_EQ(std::stof(second[0].substr(13, 14)), 0.25f);
    EXPECT_EQ(std::stof(second[0].substr(35, 14)), 0.0f);
}

// At T = 1e-30, T^2 underflows to 0: the zero variance of a temperature
// without accepted moves still gives Cp = 0, not 0/0.
TEST_F(Single, ZeroVarianceAtAnUnderflowingTemperature) {
    open_listing();
    Anneal_Setup setup = make_setup(1e-30f, 0.9f, 1, 2, 2, 0);
    Anneal_State svec = make_state({{5.0f, 0.0f, 10.0f, 1.0f}});
    script_draws({0.75f, 0.0f, 0.75f, 0.0f});
    Simanneal_Gen([](const Anneal_Vector& v, float& f) { f = (v[0] - 5.0f) * (v[0] - 5.0f) + 1.0f; }, setup, svec,
                  Listing);
    const auto second = lines_starting(listing_lines(), "    Cost-val:");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(std::stof(second[0].substr(35, 14)), 0.0f) << second[0];
}

// A random start draws only for the parameters whose code is exactly 1:
// x1 (code 1) = 0 + .25 (10 - 0) = 2.5; x2 (code 2) keeps best_config 3.
// Then the moves (r .5: no displacement) on a constant cost.
TEST_F(Single, RandomStartDrawsForCodeOneOnly) {
    open_listing();
    Recorder rec{[](const Anneal_Vector&) { return 0.0f; }};
    Anneal_Setup setup = make_setup(1.0f, 0.9f, 1, 2, 2, 0);
    setup.init_config = 0;
    Anneal_State svec = make_state({{5.0f, 0.0f, 10.0f, 1.0f}, {3.0f, 0.0f, 10.0f, 1.0f}});
    svec.code[1] = 2;
    script_draws({0.25f, 0.5f, 0.5f, 0.5f, 0.5f});
    Simanneal_Gen(rec.routine(), setup, svec, Listing);
    EXPECT_EQ(next_draw, 5u);
    ASSERT_FALSE(rec.calls.empty());
    EXPECT_EQ(rec.calls[0][0], 2.5f);
    EXPECT_EQ(rec.calls[0][1], 3.0f);
    EXPECT_EQ(svec.best_config[0], 2.5f);
}

// Non-finite costs: g = x, but NaN above 6 and +infinity below 3, from 5 with
// step 2 at T = 1.
//   m1: r .9 -> 6.6: NaN counts as +infinity: r'' is drawn (0) and rejects
//   m2: r .25 -> 4: accepted, new best
//   m3: r 0 -> 2: +infinity, r'' 0 rejects
// The temperature's second line counts the two.
TEST_F(Single, NonFiniteCostsAreRejectedAndCounted) {
    open_listing();
    Recorder rec{[](const Anneal_Vector& v) {
        if (v[0] > 6.0f) return std::numeric_limits<float>::quiet_NaN();
        if (v[0] < 3.0f) return std::numeric_limits<float>::infinity();
        return v[0];
    }};
    Anneal_Setup setup = make_setup(1.0f, 0.5f, 1, 2, 3, 0);
    Anneal_State svec = make_state({{5.0f, 0.0f, 10.0f, 2.0f}});
    script_draws({0.9f, 0.0f, 0.25f, 0.0f, 0.0f});
    Simanneal_Gen(rec.routine(), setup, svec, Listing);
    EXPECT_EQ(next_draw, 5u);
    EXPECT_EQ(svec.best_config[0], 4.0f);
    EXPECT_EQ(svec.cost, 4.0f);
    EXPECT_EQ(svec.state[0], 4.0f);
    const auto lines = listing_lines();
    const auto second = lines_starting(lines, "    Cost-val:");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].substr(second[0].size() - 33), "     Non-finite costs:          2");
    // One accepted move (cost 4) of D = 3: P = 33.333, C = 4.
    EXPECT_EQ(lines_starting(lines, " => NT:"),
              std::vector<std::string>{" => NT:   1 Temp:   1.000 (%Acc):  33.333  <Step>:   2.00000  <Cost>:  4.000000"});
}

// A non-finite first cost counts as +infinity: the first finite trial is
// accepted (r .25 -> 7 - .5*4 = 5) and becomes the best; no Metropolis draw.
// A temperature without non-finite trial costs has no count on its line.
TEST_F(Single, NonFiniteFirstCostIsImprovedOn) {
    open_listing();
    Recorder rec{[](const Anneal_Vector& v) {
        return v[0] > 6.0f ? std::numeric_limits<float>::quiet_NaN() : v[0];
    }};
    Anneal_Setup setup = make_setup(1.0f, 0.5f, 1, 2, 2, 0);
    Anneal_State svec = make_state({{7.0f, 0.0f, 10.0f, 4.0f}});
    script_draws({0.25f, 0.5f});
    Simanneal_Gen(rec.routine(), setup, svec, Listing);
    EXPECT_EQ(next_draw, 2u);
    EXPECT_EQ(svec.best_config[0], 5.0f);
    EXPECT_EQ(svec.cost, 5.0f);
    const auto lines = listing_lines();
    EXPECT_EQ(lines_starting(lines, " => Initial configuration cost:"),
              std::vector<std::string>{" => Initial configuration cost:         Infinity"});
    const auto second = lines_starting(lines, "    Cost-val:");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].find("Non-finite"), std::string::npos);
}

// Below the threshold the best configuration is minimised locally: the
// quadratic (x1 - 3)^2 + (x2 + 1)^2 has its minimum 0 at (3, -1).
TEST_F(Single, ThresholdStartsTheLocalMinimisation) {
    open_listing();
    Recorder rec{[](const Anneal_Vector& v) { return (v[0] - 3.0f) * (v[0] - 3.0f) + (v[1] + 1.0f) * (v[1] + 1.0f); }};
    Anneal_Setup setup = make_setup(1.0f, 0.9f, 5, 2, 10, 0);
    setup.threshold = 1000.0f;
    Anneal_State svec = make_state({{0.0f, -5.0f, 5.0f, 0.5f}, {0.0f, -5.0f, 5.0f, 0.5f}});
    std::vector<float> scene_costs;
    Simanneal_Gen(rec.routine(), setup, svec, Listing, std::nullopt, "s",
                  [&](std::string_view, const Anneal_Vector&, float cost) { scene_costs.push_back(cost); });
    EXPECT_NEAR(svec.best_config[0], 3.0f, 2e-3f);
    EXPECT_NEAR(svec.best_config[1], -1.0f, 2e-3f);
    EXPECT_EQ(svec.state, svec.best_config);
    EXPECT_LT(svec.cost, 1e-5f);
    ASSERT_FALSE(scene_costs.empty());
    EXPECT_EQ(scene_costs.back(), svec.cost);
    // The final evaluation is made with the best configuration.
    EXPECT_EQ(rec.calls.back(), svec.best_config);
    const auto lines = listing_lines();
    // One temperature only: its mean cost is below the threshold.
    EXPECT_EQ(lines_starting(lines, " => NT:").size(), 1u);
    const auto local = lines_starting(lines, " => Local Optimization of the best configuration because <Cost> = ");
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].substr(local[0].size() - 32), " is less than threshold  1000.00");
    EXPECT_EQ(lines_starting(lines, " => Final configuration locally optimized. Final cost: "),
              std::vector<std::string>{" => Final configuration locally optimized. Final cost:     0.00"});
}

// Run-check failures: the message on the screen, no evaluation.
TEST_F(Single, FailedRunCheckRunsNothing) {
    open_listing();
    Recorder rec{[](const Anneal_Vector&) { return 0.0f; }};
    Anneal_Setup setup = make_setup(1.0f, 0.9f, 1, 2, 1, 0);
    Anneal_State svec = make_state({{0.0f, -5.0f, 5.0f, 0.5f}});
    Simanneal_Gen(rec.routine(), setup, svec, Listing);
    EXPECT_TRUE(Anneal_Error_Flag());
    EXPECT_TRUE(rec.calls.empty());
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen[0], " Too small value for the number of MCcycles/Temp : PROVIDE a number > 1 for variable: NM_CYCL");
}

std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The same non-zero seed gives the same listing, log and screen byte for
// byte (no CPU times in them); seed 0 seeds from the clock and gives
// another run.
TEST_F(Single, SeededRunsRepeatByteForByte) {
    const auto rastrigin = [](const Anneal_Vector& v, float& f) {
        f = 20.0f;
        for (int i = 0; i < 2; ++i) f += v[i] * v[i] - 10.0f * std::cos(6.2831853f * v[i]);
    };
    const auto run = [&](int seed, const std::string& tag) {
        open_listing(tag + ".out");
        Anneal_Setup setup = make_setup(5.0f, 0.8f, 8, 0, 20, 2);
        setup.seed = seed;
        setup.init_config = 0;
        Anneal_State svec = make_state({{0.0f, -5.12f, 5.12f, 1.0f}, {0.0f, -5.12f, 5.12f, 1.0f}});
        screen.clear();
        Simanneal_Gen(rastrigin, setup, svec, Listing, (dir / tag).string());
        core::unit_close(Listing);
        return std::make_pair(file_text(dir / (tag + ".out")), file_text(dir / (tag + ".anl")) + "|" +
                                                                    [&] {
                                                                        std::string s;
                                                                        for (auto& l : screen) s += l + "\n";
                                                                        return s;
                                                                    }());
    };
    const auto a = run(4711, "a");
    const auto b = run(4711, "b");
    const auto c = run(0, "c");
    const auto d = run(0, "d");
    ASSERT_GT(a.first.size(), 1000u);
    EXPECT_NE(a.second.find("! NT"), std::string::npos);
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
    EXPECT_NE(a.first, c.first);
    EXPECT_NE(c.first, d.first);
}

// ---- Runs for the independent checks of tools/apps/coolsearch_annealing_statistics.py ----
// With COOLSEARCH_STATISTICS_DIR set, writes there:
// - boltzmann_T<T>.out: listings of k (x - a)^2, k = 2, a = 1.5, at the
//   constant temperatures T (anneal 1.0, constant steps, nalgor 2);
// - rastrigin_<seed>.out: listings of the 2-D Rastrigin function in
//   [-5.12, 5.12]^2 from random starts, constant steps 1 (a jump reaches the
//   neighbouring basins), T from 20 down by 0.9 over 100 temperatures.
// The seeds lie 10000019 apart: the source's stream of seed s + 1 is that
// of seed s one draw later, so close seeds would give coupled runs.
TEST_F(Single, WritesTheRunsOfTheIndependentChecks) {
    const char* out = std::getenv("COOLSEARCH_STATISTICS_DIR");
    if (out == nullptr) GTEST_SKIP() << "COOLSEARCH_STATISTICS_DIR not set";
    const std::filesystem::path target(out);
    for (float T : {0.5f, 2.0f, 8.0f}) {
        const float sd = std::sqrt(T / 4.0f);
        Anneal_Setup setup = make_setup(T, 1.0f, 40, 2, 2000, 200);
        setup.init_config = 0;
        setup.seed = 10000019 * static_cast<int>(T * 10);
        Anneal_State svec = make_state({{0.0f, 1.5f - 12.0f * sd, 1.5f + 12.0f * sd, 2.5f * sd}});
        const std::string name = "boltzmann_T" + std::to_string(static_cast<int>(T * 10)) + ".out";
        ASSERT_EQ(core::unit_open(Listing, (target / name).string(), core::Open_Status::Replace,
                                  core::Open_Action::Write),
                  0);
        Simanneal_Gen([](const Anneal_Vector& v, float& f) { f = 2.0f * (v[0] - 1.5f) * (v[0] - 1.5f); }, setup,
                      svec, Listing);
        core::unit_close(Listing);
    }
    for (int seed = 1; seed <= 20; ++seed) {
        Anneal_Setup setup = make_setup(20.0f, 0.9f, 100, 2, 200, 20);
        setup.init_config = 0;
        setup.seed = 10000019 * seed;
        Anneal_State svec = make_state({{0.0f, -5.12f, 5.12f, 1.0f}, {0.0f, -5.12f, 5.12f, 1.0f}});
        const std::string name = "rastrigin_" + std::to_string(seed) + ".out";
        ASSERT_EQ(core::unit_open(Listing, (target / name).string(), core::Open_Status::Replace,
                                  core::Open_Action::Write),
                  0);
        Simanneal_Gen(
            [](const Anneal_Vector& v, float& f) {
                f = 20.0f;
                for (int i = 0; i < 2; ++i) f += v[i] * v[i] - 10.0f * std::cos(6.2831853f * v[i]);
            },
            setup, svec, Listing);
        core::unit_close(Listing);
    }
}

}  // namespace
}  // namespace kestrel::coolsearch
