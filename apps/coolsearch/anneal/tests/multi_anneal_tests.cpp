// SPDX-License-Identifier: GPL-3.0-or-later
// Annealing of several configurations side by side: the moves, acceptance
// and bookkeeping draw by draw on scripted deviates, the death rules, the
// starting points and the initial best, non-finite costs, the refusals,
// determinism, agreement with one configuration on a smooth function, and
// the local-optimisation variant (threshold and no-change paths, the best
// configuration's sigmas, its final line).
#include "anneal_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/random.hpp"

namespace kestrel::coolsearch {
namespace {

using Multi = testing::Anneal_Test;

std::string right_name(const std::string& n) { return std::string(Anneal_Name_Length - n.size(), ' ') + n; }

// A record of nconf configurations over the given bounds, steps and start.
Anneal_MultiState make_state(int nconf, const std::vector<float>& low, const std::vector<float>& high,
                             const std::vector<float>& step, const std::vector<float>& start,
                             const std::vector<int>& code = {}, const std::vector<int>& bound = {}) {
    Anneal_MultiState m;
    m.npar = static_cast<int>(low.size());
    m.nconf = nconf;
    for (int i = 0; i < m.npar; ++i) {
        m.code[i] = code.empty() ? 1 : code[i];
        m.bound[i] = bound.empty() ? 0 : bound[i];
        m.low[i] = low[i];
        m.high[i] = high[i];
        m.best_config[i] = start[i];
        for (int k = 0; k < nconf; ++k) {
            m.state[i][k] = start[i];
            m.step[i][k] = step[i];
        }
        m.par_name[i] = right_name("x" + std::to_string(i + 1));
    }
    return m;
}

Anneal_Setup make_setup(int nconf, int nm_cycl, int num_therm, int num_temps) {
    Anneal_Setup s;
    s.T_ini = 1.0f;
    s.anneal = 1.0f;
    s.nalgor = 2;  // constant steps unless a test says otherwise
    s.init_config = 1;
    s.nm_cycl = nm_cycl;
    s.num_therm = num_therm;
    s.num_temps = num_temps;
    s.num_conf = nconf;
    s.cost_name = "Tiny";
    s.cost_name.resize(Anneal_Cost_Name_Length, ' ');
    s.seed = 11;
    return s;
}

// The cost routine records every point it is called with.
struct Recorder {
    std::function<float(const Anneal_Vector&)> f;
    std::vector<Anneal_Vector> calls{};
    Cost_Routine routine() {
        return [this](const Anneal_Vector& v, float& c) {
            calls.push_back(v);
            c = f(v);
        };
    }
};

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}
int count_containing(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}
std::vector<std::string> file_lines(const std::filesystem::path& p) {
    std::vector<std::string> lines;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// ---- Moves, acceptance and bookkeeping, draw by draw -------------------------------------
//
// Two configurations from (0.5, 0.5), cost x1 + x2, T = 1, steps 0.6,
// x1 confined to [0, 1], x2 periodic on [0, 1], two cycles of which the
// first thermalises. Trial = ((r - 1) + r) * 0.6 + x.
// Configuration 1:
//  m1 x1: r .5  -> 0.5, d = 0: accepted without a draw; 1.0 is not below
//         the best 1.0 (no improvement).
//  m1 x2: r .1  -> 0.02, d < 0: accepted; best 0.52 (scene call 1).
//  m2 x1: r .95 -> 1.04 > 1: redrawn r .25 -> 0.25; accepted, best 0.27
//         (scene call 2); counted: one accepted move, cost sum 0.27.
//  m2 x2: r .05 -> -0.52 + 1 = 0.48, d = 0.46: p = exp(-.46) = .631,
//         r .7 >= p: rejected.
// Configuration 2:
//  m1 x1: r .2  -> 0.14, accepted (0.64, not below 0.27).
//  m1 x2: r .9  -> 0.98, d = .48, p = .619, r .6 < p: accepted (1.12).
//  m2 x1: r .75 -> 0.44, d = .3, p = .741, r .99: rejected.
//  m2 x2: r .9  -> 1.46 - 1 = 0.46, accepted (0.60); counted.
// D = 2 parameters x 1 counted cycle: %Acc = 100 * 1 / 2 = 50 for both;
// average costs 0.27 and 0.60; 8 evaluations; mean step 0.6; means
// (0.25, 0.02) and (0.14, 0.46), sigmas 0 (one counted cycle), so the
// equality tolerance min(0.2, 0) keeps both alive.
TEST_F(Multi, MovesAndAcceptanceDrawByDraw) {
    open_listing();
    Anneal_Setup setup = make_setup(2, 2, 1, 1);
    Anneal_MultiState m = make_state(2, {0, 0}, {1, 1}, {0.6f, 0.6f}, {0.5f, 0.5f}, {}, {0, 1});
    Recorder rec{[](const Anneal_Vector& v) { return v[0] + v[1]; }};
    std::vector<float> scene_costs;
    const Scene_Writer scene = [&](std::string_view text, const Anneal_Vector&, float c) {
        EXPECT_EQ(text, "job.qsc  cmds");
        scene_costs.push_back(c);
    };
    script_draws({0.5f, 0.1f, 0.95f, 0.25f, 0.05f, 0.7f, 0.2f, 0.9f, 0.6f, 0.75f, 0.99f, 0.9f});
    SimAnneal_MultiConf(rec.routine(), setup, m, Listing, std::nullopt, "job.qsc  cmds", scene);
    EXPECT_EQ(next_draw, draws.size());

    const std::vector<std::array<float, 2>> expected = {{0.5f, 0.5f},   {0.5f, 0.5f},   {0.5f, 0.5f},
                                                        {0.5f, 0.02f},  {0.25f, 0.02f}, {0.25f, 0.48f},
                                                        {0.14f, 0.5f},  {0.14f, 0.98f}, {0.44f, 0.98f},
                                                        {0.14f, 0.46f}, {0.25f, 0.02f}};
    ASSERT_EQ(rec.calls.size(), expected.size());
    for (std::size_t c = 0; c < expected.size(); ++c) {
        EXPECT_NEAR(rec.calls[c][0], expected[c][0], 1e-6) << "call " << c;
        EXPECT_NEAR(rec.calls[c][1], expected[c][1], 1e-6) << "call " << c;
        for (int i = 2; i < Anneal_Max_Params; ++i) EXPECT_EQ(rec.calls[c][i], 0.0f);
    }
    ASSERT_EQ(scene_costs.size(), 2u);
    EXPECT_NEAR(scene_costs[0], 0.52f, 1e-6);
    EXPECT_NEAR(scene_costs[1], 0.27f, 1e-6);
    EXPECT_NEAR(m.state[0][0], 0.25f, 1e-6);
    EXPECT_NEAR(m.state[1][0], 0.02f, 1e-6);
    EXPECT_NEAR(m.state[0][1], 0.14f, 1e-6);
    EXPECT_NEAR(m.state[1][1], 0.46f, 1e-6);
    EXPECT_NEAR(m.cost[0], 0.27f, 1e-6);
    EXPECT_NEAR(m.cost[1], 0.60f, 1e-6);
    EXPECT_NEAR(m.best_config[0], 0.25f, 1e-6);
    EXPECT_NEAR(m.best_config[1], 0.02f, 1e-6);
    EXPECT_EQ(m.step[0][0], 0.6f);  // constant steps

    const auto out = listing_lines();
    // G14.7 of 0.27: F10.7 and four blanks (trailing ones dropped at the end).
    EXPECT_TRUE(has_line(out, "     Conf:   1  (%Acc):  50.000  <Step( 1)>:   0.600  <Tiny>: 0.2700000      "
                              "-> Current Cost: 0.2700000"));
    EXPECT_TRUE(has_line(out, "     Conf:   2  (%Acc):  50.000  <Step( 2)>:   0.600  <Tiny>: 0.6000000      "
                              "-> Current Cost: 0.6000000"));
    EXPECT_TRUE(has_line(out, "     Num-Cost-Evaluations:          8"));
    EXPECT_TRUE(has_line(out, "  => New Temp:  1.00000  NT:     1       Number of function evaluations:       0"));
    EXPECT_TRUE(has_line(out, " => Initial configuration cost( 1):   1.0000"));
    EXPECT_TRUE(has_line(out, " => Initial configuration cost( 2):   1.0000"));
    EXPECT_TRUE(has_line(out, "     1             x1         0.50000"));
    EXPECT_TRUE(has_line(out, " -> Best Solution Cost (before eventual local optimization)=           0.2700 ::"));
    EXPECT_TRUE(has_line(out, "     1               x1         0.25000         0.00000"));
    EXPECT_TRUE(has_line(out, "     Cost-function name:  Tiny"));
    EXPECT_EQ(count_containing(out, "dead"), 0);
    EXPECT_EQ(count_containing(out, "Convergence"), 0);
    EXPECT_TRUE(has_line(screen, " ---- MultiConfiguration Simulated Annealing to minimize General Cost Functions ----"));
}

// ---- Death rules --------------------------------------------------------------------------

// No moves (code 0): no draws, no accepted move, so %Acc = 100/D with
// D = 1 x 2 = 2, i.e. 50. accept 50 kills both (converged), the log gets
// its row for NT 1 and the run stops with the convergence line; 49.9 keeps
// them to the last temperature.
TEST_F(Multi, ConvergedByAcceptanceWithNoAcceptedMove) {
    struct Case {
        float accept;
        bool dies;
    };
    for (const Case c : {Case{50.0f, true}, Case{49.9f, false}}) {
        SCOPED_TRACE(c.accept);
        screen.clear();
        open_listing();
        Anneal_Setup setup = make_setup(2, 2, 0, 3);
        setup.accept = c.accept;
        Anneal_MultiState m = make_state(2, {0}, {1}, {0.1f}, {0.25f}, {0});
        Recorder rec{[](const Anneal_Vector& v) { return v[0]; }};
        script_draws({});
        const std::string log = (dir / "run").string();
        SimAnneal_MultiConf(rec.routine(), setup, m, Listing, log);
        const auto out = listing_lines();
        EXPECT_TRUE(has_line(out, "     Conf:   1  (%Acc):  50.000  <Step( 1)>:   0.100  <Tiny>: 0.2500000      "
                                  "-> Current Cost: 0.2500000"));
        EXPECT_EQ(has_line(out, " => Configuration #  1 converged => dead in the algorithm!"), c.dies);
        EXPECT_EQ(has_line(out, " => Configuration #  2 converged => dead in the algorithm!"), c.dies);
        EXPECT_EQ(has_line(out, " => Convergence reached, look the list of configurations"), c.dies);
        EXPECT_EQ(count_containing(out, "New Temp"), c.dies ? 1 : 3);
        // The temperature of the convergence has its row: NT, T, best cost, x1.
        const auto rows = file_lines(dir / "run.anl");
        ASSERT_EQ(rows.size(), c.dies ? 3u : 5u);
        EXPECT_EQ(rows[2], "   1    1.0000    0.2500    0.2500");
        EXPECT_EQ(rec.calls.size(), 3u);  // two initial costs and the final one
    }
}

// One parameter on [0, 10], step 1, cost x, one thermalising and one
// counted cycle: r = 0.5 keeps x (d = 0, one draw per move). Both
// configurations stay at 5 through temperatures 1-3, so at NT 4 the mean
// of the three earlier average costs is 5. In temperature 4 configuration
// 1's counted move draws r: 0.45 -> 4.9 (|5 - 4.9| < 0.2: no change, dead),
// 0.35 -> 4.7 (|5 - 4.7| >= 0.2: lives). Configuration 2 stays at 5 and
// dies at NT 4, never before. Z = 2 x mean range = 20 > step 1. A step of
// 25 (above Z) keeps both alive.
TEST_F(Multi, NoChangeAtEveryFourthTemperature) {
    struct Case {
        float r;
        float step;
        bool first_dies, second_dies;
    };
    for (const Case c : {Case{0.45f, 1.0f, true, true}, Case{0.35f, 1.0f, false, true},
                         Case{0.5f, 25.0f, false, false}}) {
        SCOPED_TRACE(c.r);
        screen.clear();
        open_listing();
        Anneal_Setup setup = make_setup(2, 2, 1, 4);
        Anneal_MultiState m = make_state(2, {0}, {10}, {c.step}, {5.0f});
        Recorder rec{[](const Anneal_Vector& v) { return v[0]; }};
        std::vector<float> d(16, 0.5f);
        d[13] = c.r;  // NT 4, configuration 1, counted cycle
        script_draws(d);
        SimAnneal_MultiConf(rec.routine(), setup, m, Listing);
        EXPECT_EQ(next_draw, draws.size());
        const auto out = listing_lines();
        EXPECT_EQ(has_line(out, " => Configuration #  1 do not change anymore => dead in the algorithm!"),
                  c.first_dies);
        EXPECT_EQ(has_line(out, " => Configuration #  2 do not change anymore => dead in the algorithm!"),
                  c.second_dies);
        EXPECT_EQ(count_containing(out, "do not change"), int(c.first_dies) + int(c.second_dies));
        EXPECT_EQ(has_line(out, " => Convergence reached, look the list of configurations"),
                  c.first_dies && c.second_dies);
    }
}

// Two configurations from 5 that draw alike: cycle 1 (thermalising) r .5
// stays, cycle 2 r .45 -> 4.9, cycle 3 r .4 -> 4.7. Means 4.8, sigmas
// sqrt((4.9^2 + 4.7^2)/2 - 4.8^2) = 0.1, so tol = min(0.2, 0.5 x 0.2) =
// 0.1 > s = 0: the higher number dies, its line is not printed, and it is
// never moved again (temperature 2 draws for configuration 1 only: 9
// evaluations in all).
TEST_F(Multi, EqualConfigurationsTheHigherNumberDies) {
    open_listing();
    Anneal_Setup setup = make_setup(2, 3, 1, 2);
    Anneal_MultiState m = make_state(2, {0}, {10}, {1.0f}, {5.0f});
    Recorder rec{[](const Anneal_Vector& v) { return v[0]; }};
    script_draws({0.5f, 0.45f, 0.4f, 0.5f, 0.45f, 0.4f, 0.5f, 0.5f, 0.5f});
    SimAnneal_MultiConf(rec.routine(), setup, m, Listing);
    EXPECT_EQ(next_draw, draws.size());
    const auto out = listing_lines();
    EXPECT_TRUE(has_line(out, " => Configuration #  2 dead, because it is equal to Configuration #  1"));
    EXPECT_EQ(count_containing(out, "     Conf:   1"), 2);
    EXPECT_EQ(count_containing(out, "     Conf:   2"), 0);
    EXPECT_TRUE(has_line(out, "     Num-Cost-Evaluations:          9"));
    EXPECT_TRUE(has_line(out, "  => New Temp:  1.00000  NT:     2       Number of function evaluations:       6"));
    // The sigma column: configuration 1 (the best) stayed at 4.7 through
    // temperature 2, the last one, so its sigma there is 0.
    EXPECT_TRUE(has_line(out, "     1               x1         4.70000         0.00000"));
    EXPECT_NEAR(m.state[0][1], 4.7f, 1e-5);  // the dead one keeps its point
}

// Step adaptation on the run above (one parameter on [0, 10], cost x).
// Temperature 1 accepts both counted moves of configuration 1 (4.9, 4.7):
// ratio 2/2 = 1 > 0.6, so with nalgor 1 the step 1 becomes
// 1 x (1 + 2 (1 - 0.6)/0.4) = 3 for temperature 2, whose stays (r .5,
// d = 0) are accepted too: 3 x 3 = 9 at the end (below the range 10).
// With accept 25 every step is within |25 x 0.01 x mean| (1 <= 1.2, then
// 1 <= 1.175): the adaptation pass ends and the step stays 1. nalgor 0
// starts from the range 10 (trials 4.0 and 2.0) and is held at the range;
// nalgor 2 never changes the step. The dead configuration 2 is never
// adapted.
TEST_F(Multi, StepAdaptationAfterEachTemperature) {
    struct Case {
        int nalgor;
        float accept;
        std::string step1, step2;  // the mean steps printed at NT 1 and 2
        float final_step;
    };
    for (const Case& c : {Case{1, 0.01f, "   1.000", "   3.000", 9.0f}, Case{1, 25.0f, "   1.000", "   1.000", 1.0f},
                          Case{0, 0.01f, "  10.000", "  10.000", 10.0f}, Case{2, 0.01f, "   1.000", "   1.000", 1.0f}}) {
        SCOPED_TRACE(c.nalgor);
        screen.clear();
        open_listing();
        Anneal_Setup setup = make_setup(2, 3, 1, 2);
        setup.nalgor = c.nalgor;
        setup.accept = c.accept;
        Anneal_MultiState m = make_state(2, {0}, {10}, {1.0f}, {5.0f});
        Recorder rec{[](const Anneal_Vector& v) { return v[0]; }};
        script_draws({0.5f, 0.45f, 0.4f, 0.5f, 0.45f, 0.4f, 0.5f, 0.5f, 0.5f});
        SimAnneal_MultiConf(rec.routine(), setup, m, Listing);
        EXPECT_EQ(next_draw, draws.size());
        const auto out = listing_lines();
        std::vector<std::string> steps;
        for (const auto& l : out)
            if (l.rfind("     Conf:   1  (%Acc): 100.000  <Step( 1)>:", 0) == 0) steps.push_back(l.substr(44, 8));
        EXPECT_EQ(steps, (std::vector<std::string>{c.step1, c.step2}));
        EXPECT_FLOAT_EQ(m.step[0][0], c.final_step);
        EXPECT_FLOAT_EQ(m.step[0][1], c.nalgor == 0 ? 10.0f : 1.0f);
    }
}

// The log row holds every parameter of the best point, also beyond the 29
// that the row layout of 31 reals has room for: 4 + 10 x (2 + 30) columns.
TEST_F(Multi, LogRowHoldsEveryParameter) {
    open_listing();
    Anneal_Setup setup = make_setup(2, 2, 0, 2);
    setup.accept = 100.0f;
    const std::vector<float> lo(30, 0.0f), hi(30, 1.0f), st(30, 0.1f), x0(30, 0.5f);
    Anneal_MultiState m = make_state(2, lo, hi, st, x0, std::vector<int>(30, 0));
    Recorder rec{[](const Anneal_Vector& v) { return v[29]; }};
    script_draws({});
    SimAnneal_MultiConf(rec.routine(), setup, m, Listing, (dir / "wide").string());
    const auto rows = file_lines(dir / "wide.anl");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].size(), 4u + 10u * 32u);
    EXPECT_EQ(rows[2].substr(rows[2].size() - 10), "    0.5000");
}

// ---- Starting points and the initial best ------------------------------------------------
//
// init_config 0: parameters of code 1 start at low + r * range (configurations
// outer, parameters inner), others at the given value. Cost x1 + x2 with x2
// fixed (code 0) at 0.5 on [0, 1]; the Monte Carlo moves draw 0.5 (stay).
// The best index is the first smallest initial cost; it shows in the local
// variant's final line as no move improves strictly.
TEST_F(Multi, StartingPointsAndInitialBest) {
    struct Case {
        int init_config;
        float r1, r2;
        float x1_1, x1_2;
        int best;
    };
    for (const Case c : {Case{0, 0.25f, 0.75f, 0.25f, 0.75f, 1}, Case{0, 0.75f, 0.25f, 0.75f, 0.25f, 2},
                         Case{0, 0.4f, 0.4f, 0.4f, 0.4f, 1}, Case{1, -1, -1, 0.6f, 0.6f, 1}}) {
        SCOPED_TRACE(c.r1);
        screen.clear();
        open_listing();
        Anneal_Setup setup = make_setup(2, 2, 0, 1);
        setup.init_config = c.init_config;
        Anneal_MultiState m = make_state(2, {0, 0}, {1, 1}, {0.1f, 0.1f}, {0.6f, 0.5f}, {1, 0});
        Recorder rec{[](const Anneal_Vector& v) { return v[0] + v[1]; }};
        std::vector<float> d;
        if (c.init_config == 0) d = {c.r1, c.r2};
        for (int k = 0; k < 4; ++k) d.push_back(0.5f);
        script_draws(d);
        SimAnneal_MultiConf_Local(rec.routine(), setup, m, Listing);
        EXPECT_EQ(next_draw, draws.size());
        ASSERT_GE(rec.calls.size(), 2u);
        EXPECT_NEAR(rec.calls[0][0], c.x1_1, 1e-6);
        EXPECT_NEAR(rec.calls[1][0], c.x1_2, 1e-6);
        EXPECT_EQ(rec.calls[0][1], 0.5f);
        EXPECT_EQ(rec.calls[1][1], 0.5f);
        const auto out = listing_lines();
        EXPECT_TRUE(has_line(out, " -> Best Solution Cost (before eventual local optimization) = " +
                                      core::fmt_fixed(std::min(c.x1_1, c.x1_2) + 0.5f, 16, 4) +
                                      " :: from configuration:  " + std::to_string(c.best)));
    }
}

// ---- Non-finite costs ----------------------------------------------------------------------
//
// Cost x below 0.7, NaN above. Configuration 1 from 0.5 (step 0.5):
// r .9 -> 0.9 (NaN: +infinity, one draw 0.0, rejected even so), r .5 stays.
// Configuration 2: r .3 -> 0.3 accepted, r .95 -> 0.75 (NaN, draw, rejected).
// One such cost per configuration, told on its evaluation line; the best
// is 0.3.
TEST_F(Multi, NonFiniteCostsAreRejectedAndCounted) {
    open_listing();
    Anneal_Setup setup = make_setup(2, 2, 0, 1);
    Anneal_MultiState m = make_state(2, {0}, {1}, {0.5f}, {0.5f});
    Recorder rec{[](const Anneal_Vector& v) { return v[0] < 0.7f ? v[0] : std::nanf(""); }};
    script_draws({0.9f, 0.0f, 0.5f, 0.3f, 0.95f, 0.0f});
    SimAnneal_MultiConf(rec.routine(), setup, m, Listing);
    EXPECT_EQ(next_draw, draws.size());
    EXPECT_NEAR(m.cost[0], 0.5f, 1e-6);
    EXPECT_NEAR(m.cost[1], 0.3f, 1e-6);
    EXPECT_NEAR(m.best_config[0], 0.3f, 1e-6);
    const auto out = listing_lines();
    // After the moves of both: 4 evaluations, one non-finite cost each.
    EXPECT_EQ(count_containing(out, "     Num-Cost-Evaluations:          4     Non-finite costs:          1"), 2);
}

// Both starting costs NaN: +infinity each, the best index 1; the first
// finite trial (r .2 -> 0.5 from 0.8) is accepted without a draw and
// becomes the best.
TEST_F(Multi, NonFiniteStartingCosts) {
    open_listing();
    Anneal_Setup setup = make_setup(2, 2, 0, 1);
    Anneal_MultiState m = make_state(2, {0}, {1}, {0.5f}, {0.8f});
    Recorder rec{[](const Anneal_Vector& v) { return v[0] < 0.7f ? v[0] : std::nanf(""); }};
    // 1: r .2 -> 0.5 (accepted), r .5 stays; 2: r .9 -> 1.2 redrawn .1 -> 0.1, r .5 stays.
    script_draws({0.2f, 0.5f, 0.9f, 0.1f, 0.5f});
    SimAnneal_MultiConf_Local(rec.routine(), setup, m, Listing);
    EXPECT_EQ(next_draw, draws.size());
    const auto out = listing_lines();
    EXPECT_TRUE(has_line(out, " => Initial configuration cost( 1):     Infinity"));
    EXPECT_TRUE(has_line(out, " => Non-finite initial costs (counted as +infinity):       2"));
    EXPECT_EQ(count_containing(out, "Non-finite costs:"), 0);  // no NaN among the trials
    EXPECT_NEAR(m.best_config[0], 0.1f, 1e-6);
    EXPECT_TRUE(has_line(out, " -> Best Solution Cost (before eventual local optimization) =           0.1000 :: "
                              "from configuration:  2"));
}

// ---- Refusals -------------------------------------------------------------------------------
// More configurations or parameters than the tables hold, no counted cycle,
// no configuration or a negative parameter count: refused with the
// message on the screen, nothing evaluated, nothing in the listing.
TEST_F(Multi, RecordsBeyondTheTablesAreRefused) {
    struct Case {
        int nconf, nm_cycl, num_therm, npar;
        const char* limit;
    };
    for (const Case c : {Case{31, 2, 0, 1, "30"}, Case{2, 3, 3, 1, ""}, Case{2, 3, 5, 1, ""}, Case{2, 3, 0, 81, "80"},
                         Case{0, 3, 0, 1, ""}, Case{2, 3, 0, -1, ""}}) {
        SCOPED_TRACE(c.nconf);
        screen.clear();
        anneal_module().error.clear();
        open_listing();
        Anneal_Setup setup = make_setup(c.nconf, c.nm_cycl, c.num_therm, 2);
        Anneal_MultiState m = make_state(2, {0}, {1}, {0.5f}, {0.5f});
        m.nconf = c.nconf;
        m.npar = c.npar;
        Recorder rec{[](const Anneal_Vector& v) { return v[0]; }};
        script_draws({});
        SimAnneal_MultiConf(rec.routine(), setup, m, Listing);
        EXPECT_TRUE(Anneal_Error_Flag());
        EXPECT_NE(Anneal_Error_Message().find(c.limit), std::string::npos) << Anneal_Error_Message();
        EXPECT_TRUE(rec.calls.empty());
        ASSERT_EQ(screen.size(), 1u);
        EXPECT_EQ(screen[0], Anneal_Error_Message().substr(0, Anneal_Error_Message().find_last_not_of(' ') + 1));
        EXPECT_TRUE(listing_lines().empty());
    }
}

// ---- Determinism and agreement with one configuration ---------------------------------------

float smooth(const Anneal_Vector& v) {
    // Minimum 0 at (1, -2, 0.5); scaled so that the no-change rule (an
    // absolute 0.2 on the average cost) fires only near the minimum.
    return 1000.0f *
           ((v[0] - 1.0f) * (v[0] - 1.0f) + 2.0f * (v[1] + 2.0f) * (v[1] + 2.0f) + (v[2] - 0.5f) * (v[2] - 0.5f));
}

Anneal_Setup smooth_setup(int nconf, int seed) {
    Anneal_Setup s = make_setup(nconf, 20, 5, 80);
    s.nalgor = 0;
    s.init_config = 0;
    s.T_ini = 1000.0f;
    s.anneal = 0.85f;
    s.accept = 0.5f;
    s.seed = seed;
    return s;
}

// The listing, the screen and the log of a run, twice with one seed and
// once with the next; seed 0 takes the clock.
TEST_F(Multi, SameSeedSameListing) {
    auto run = [&](int seed) {
        screen.clear();
        open_listing();
        Anneal_Setup setup = smooth_setup(6, seed);
        Anneal_MultiState m = make_state(6, {-5, -5, -5}, {5, 5, 5}, {1, 1, 1}, {0, 0, 0});
        const Cost_Routine cost = [](const Anneal_Vector& v, float& f) { f = smooth(v); };
        SimAnneal_MultiConf(cost, setup, m, Listing, (dir / "same").string());
        auto lines = listing_lines();
        lines.insert(lines.end(), screen.begin(), screen.end());
        const auto log = file_lines(dir / "same.anl");
        EXPECT_GT(log.size(), 3u);
        lines.insert(lines.end(), log.begin(), log.end());
        return lines;
    };
    const auto a = run(4321);
    EXPECT_GT(a.size(), 50u);
    EXPECT_EQ(run(4321), a);
    EXPECT_NE(run(4322), a);
    EXPECT_NE(run(0), run(0));  // seeded from the clock
}

// Many configurations side by side reach the minimum that one
// configuration reaches, the analytic (1, -2, 0.5) of cost 0, and the
// listing shows configurations retired by the death rules.
TEST_F(Multi, ManyConfigurationsReachTheMinimumOfOne) {
    auto run = [&](int nconf, std::vector<std::string>& out) {
        open_listing();
        Anneal_Setup setup = smooth_setup(nconf, 777);
        Anneal_MultiState m = make_state(nconf, {-5, -5, -5}, {5, 5, 5}, {1, 1, 1}, {0, 0, 0});
        const Cost_Routine cost = [](const Anneal_Vector& v, float& f) { f = smooth(v); };
        SimAnneal_MultiConf(cost, setup, m, Listing);
        out = listing_lines();
        return m.best_config;
    };
    std::vector<std::string> one, many;
    const Anneal_Vector b1 = run(1, one);
    const Anneal_Vector bm = run(12, many);
    const float expected[3] = {1.0f, -2.0f, 0.5f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b1[i], expected[i], 0.05) << i;
        EXPECT_NEAR(bm[i], expected[i], 0.05) << i;
        EXPECT_NEAR(bm[i], b1[i], 0.05) << i;
    }
    EXPECT_LT(smooth(bm), 2.0f);
    EXPECT_LT(smooth(b1), 2.0f);
    // Death rules in the listing: every configuration is retired by one of them.
    const int deaths = count_containing(many, "dead in the algorithm") + count_containing(many, "because it is equal");
    EXPECT_GE(deaths, 12);
    EXPECT_GE(count_containing(many, "because it is equal") + count_containing(many, "do not change anymore"), 1);
    EXPECT_TRUE(has_line(many, " => Convergence reached, look the list of configurations"));
}

// ---- With local optimisation --------------------------------------------------------------

// After the scripted Monte Carlo draws, the minimiser's draws come from
// the seeded source.
void script_then_seeded(std::vector<float> first, int seed) {
    anneal_module().uniform_hook = [first = std::move(first), next = std::size_t{0}, seed, seeded = false]() mutable {
        if (next < first.size()) return first[next++];
        if (!seeded) {
            const int s[1] = {seed};
            core::set_random_seed(s);
            seeded = true;
        }
        return core::random_uniform();
    };
}

// The equal-configurations run of above with threshold 5: configuration 2
// dies as equal to 1; configuration 1's average cost 4.8 is below 5, and
// above its current cost 4.7, so the minimiser starts from its work point
// 4.7 (its first evaluation) and the configuration is retired with the
// minimum in its state column and cost. The minimum becomes the best when
// strictly below 4.7, and the final line names configuration 1; the sigma
// column is configuration 1's sigma of the temperature, 0.1 (derivation
// above). accept 100 (>= %Acc 100) kills it as converged first, and the
// threshold path then does not run.
TEST_F(Multi, LocalThresholdPath) {
    for (const float accept : {0.01f, 100.0f}) {
        SCOPED_TRACE(accept);
        screen.clear();
        open_listing();
        Anneal_Setup setup = make_setup(2, 3, 1, 2);
        setup.threshold = 5.0f;
        setup.accept = accept;
        Anneal_MultiState m = make_state(2, {0}, {10}, {1.0f}, {5.0f});
        Recorder rec{[](const Anneal_Vector& v) { return v[0]; }};
        script_then_seeded({0.5f, 0.45f, 0.4f, 0.5f, 0.45f, 0.4f}, 99);
        std::vector<float> scene_costs;
        const Scene_Writer scene = [&](std::string_view, const Anneal_Vector& best, float c) {
            EXPECT_EQ(best[0], c);  // cost x at the point handed over
            scene_costs.push_back(c);
        };
        SimAnneal_MultiConf_Local(rec.routine(), setup, m, Listing, std::nullopt, "s.qsc", scene);
        const auto out = listing_lines();
        EXPECT_TRUE(has_line(out, " => Configuration #  2 dead, because it is equal to Configuration #  1"));
        EXPECT_TRUE(has_line(out, " => Convergence reached, look the list of configurations"));
        EXPECT_TRUE(has_line(out, "     1               x1" + core::fmt_fixed(m.best_config[0], 16, 5) +
                                      "         0.10000"));
        EXPECT_NEAR(m.sigma[0], 0.1f, 1e-5);
        EXPECT_TRUE(has_line(out, " -> Best Solution Cost (before eventual local optimization) = " +
                                      core::fmt_fixed(m.best_config[0], 16, 4) + " :: from configuration:  1"));
        if (accept > 50.0f) {
            EXPECT_EQ(count_containing(out, "Local Optimization"), 0);
            EXPECT_EQ(rec.calls.size(), 9u);  // 2 initial, 6 moves, the final one
            EXPECT_EQ(scene_costs.size(), 2u);  // the moves to 4.9 and 4.7
            continue;
        }
        EXPECT_TRUE(has_line(out, " => Local Optimization of Configuration #  1   Average Cost:     4.80"));
        ASSERT_GE(rec.calls.size(), 10u);
        EXPECT_NEAR(rec.calls[8][0], 4.7f, 1e-5);  // the minimiser starts from the work point
        const float c = m.cost[0];
        EXPECT_LE(c, 4.7f + 1e-5f);
        EXPECT_FLOAT_EQ(c, m.state[0][0]);  // cost x at the state column
        EXPECT_TRUE(has_line(out, " => Configuration #  1 dead, because it has been locally optimized (cost < "
                                  "Threshold). Final cost: " +
                                      core::fmt_fixed(c, 8, 2)));
        // The best cost before the minimisation is the cost at the work point.
        const bool better = c < rec.calls[8][0];
        EXPECT_EQ(has_line(out, " => It becomes the best configuration for the moment!"), better);
        ASSERT_EQ(scene_costs.size(), better ? 3u : 2u);
        if (better) {
            EXPECT_EQ(m.best_config[0], m.state[0][0]);
            EXPECT_EQ(scene_costs[2], c);
        }
    }
}

// The no-change run of above (every move stays at 5) in the local variant:
// at NT 4 both configurations stop changing and are minimised from their
// means 5 with the average cost 5; each is retired with its minimum, and
// one strictly below the best cost 5 becomes the best.
TEST_F(Multi, LocalNoChangePath) {
    open_listing();
    Anneal_Setup setup = make_setup(2, 2, 1, 4);
    Anneal_MultiState m = make_state(2, {0}, {10}, {1.0f}, {5.0f});
    Recorder rec{[](const Anneal_Vector& v) { return v[0]; }};
    script_then_seeded(std::vector<float>(16, 0.5f), 5);
    SimAnneal_MultiConf_Local(rec.routine(), setup, m, Listing);
    const auto out = listing_lines();
    ASSERT_GE(rec.calls.size(), 19u);
    EXPECT_EQ(rec.calls[18][0], 5.0f);  // configuration 1's minimisation starts at its mean
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_LE(m.cost[j], 5.0f);
        EXPECT_FLOAT_EQ(m.cost[j], m.state[0][j]);
        EXPECT_TRUE(has_line(out, " => Configuration #  " + std::to_string(j + 1) +
                                      " do not change anymore => dead in the algorithm after local optimization! "
                                      "Final cost: " +
                                      core::fmt_fixed(m.cost[j], 8, 2)));
    }
    const int best = m.cost[1] < m.cost[0] ? 2 : 1;
    const int becomes = int(m.cost[0] < 5.0f) + int(m.cost[1] < std::min(5.0f, m.cost[0]));
    EXPECT_EQ(count_containing(out, "It becomes the best configuration for the moment!"), becomes);
    if (becomes > 0) {
        EXPECT_EQ(m.best_config[0], m.state[0][best - 1]);
        EXPECT_TRUE(has_line(out, " -> Best Solution Cost (before eventual local optimization) = " +
                                      core::fmt_fixed(m.cost[best - 1], 16, 4) +
                                      " :: from configuration:  " + std::to_string(best)));
    }
    EXPECT_TRUE(has_line(out, " => Convergence reached, look the list of configurations"));
}

}  // namespace
}  // namespace kestrel::coolsearch
