// SPDX-License-Identifier: GPL-3.0-or-later
// Random numbers of the engine: the reproducible subtractive generator and
// the drawing of random layer sequences (selection rule, fixed layers, the
// shift of a fixed run, failures, the seam of the uniform source and the
// transition statistics of drawn chains).
#include <cmath>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace kestrel::stackfit::testing {
namespace {

using Layer_Random_Tests = Engine_Test;

// The values of seed -1 as whole multiples of 2.5e-7: 0.0335295 = 134118,
// 0.23184825 = 927393 and 0.909548 = 3638192 units.
TEST_F(Layer_Random_Tests, SeedMinusOneGivesTheKnownStartAndRestarts) {
    int seed = -1;
    const double expected[] = {134118 * 2.5e-7, 927393 * 2.5e-7, 3638192 * 2.5e-7};
    for (double e : expected) EXPECT_EQ(Layer_Random(seed), e);
    EXPECT_EQ(seed, 1);
    EXPECT_NEAR(expected[0], 0.0335295, 1e-15);
    EXPECT_NEAR(expected[1], 0.23184825, 1e-15);
    EXPECT_NEAR(expected[2], 0.909548, 1e-15);
    for (int i = 0; i < 100; ++i) Layer_Random(seed);
    seed = -1;
    for (double e : expected) EXPECT_EQ(Layer_Random(seed), e);
}

TEST_F(Layer_Random_Tests, EveryValueIsAWholeMultipleInTheUnitInterval) {
    int seed = -7;
    for (int i = 0; i < 20000; ++i) {
        const double v = Layer_Random(seed);
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        const double units = std::round(v / 2.5e-7);
        ASSERT_EQ(v, units * 2.5e-7) << i;
        ASSERT_LT(units, 4000000.0);
    }
}

// Any seed at the first call initialises; a later non-negative seed continues.
TEST_F(Layer_Random_Tests, SeedZeroInitialisesOnlyAtTheFirstCall) {
    int seed = 0;
    const double first = Layer_Random(seed);
    EXPECT_EQ(seed, 1);
    seed = 0;
    const double second = Layer_Random(seed);
    EXPECT_EQ(seed, 0);
    Reset_Stack_Model();
    stack_model().console_capture = &console;
    seed = 0;
    EXPECT_EQ(Layer_Random(seed), first);
    EXPECT_EQ(Layer_Random(seed), second);
    // Seed 0 starts from 1618033, seed -1 from 1618032: different streams.
    int other = -1;
    EXPECT_NE(Layer_Random(other), first);
}

// The whole stream against a separate transcription of the generator in
// Python (tools/apps/stackfit_sequences_reference.py writes the table).
TEST_F(Layer_Random_Tests, StreamsAgreeWithTheReferenceTable) {
    std::ifstream in(std::string(STACKFIT_TEST_DATA) + "/layer_random_reference.txt");
    ASSERT_TRUE(in) << "reference table missing";
    std::string line;
    int rows = 0;
    int seed_now = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int seed_value = 0, index = 0;
        long long units = 0;
        fields >> seed_value >> index >> units;
        ASSERT_TRUE(fields) << line;
        // Each stream starts with its (negative) seed; the generator then
        // sets it to 1 and the stream runs on.
        if (index == 1) seed_now = seed_value;
        ASSERT_EQ(Layer_Random(seed_now), units * 2.5e-7) << line;
        ++rows;
    }
    EXPECT_GE(rows, 1000);
}

// ---- GETLAY -------------------------------------------------------------

class Getlay_Tests : public Engine_Test {
protected:
    // Types 1..n with g and the columns alpha(., i) given per type.
    void set_chain(const std::vector<double>& g, const std::vector<std::vector<double>>& out_of) {
        Stack_Model& m = model();
        m.num_layer_types = static_cast<int>(g.size());
        for (std::size_t i = 0; i < g.size(); ++i) {
            m.existence_prob[i] = g[i];
            for (std::size_t j = 0; j < g.size(); ++j) m.alpha_ij[j][i] = out_of[i][j];
        }
        m.explicit_stacking = true;
        m.draw_sequence = true;
    }
    // GETLAY takes the given draws in order; the test checks that all were used.
    void script_draws(std::vector<double> draws) {
        scripted = std::move(draws);
        used = 0;
        model().sequence_draw_hook = [this] {
            EXPECT_LT(used, scripted.size()) << "more draws than scripted";
            return used < scripted.size() ? scripted[used++] : 0.5;
        };
    }
    void set_sequence(const std::vector<int>& s) {
        for (std::size_t p = 0; p < s.size(); ++p) model().layer_sequence[p] = s[p];
    }
    std::vector<int> sequence(int count) const {
        return {model().layer_sequence.begin(), model().layer_sequence.begin() + count};
    }
    std::vector<double> scripted;
    std::size_t used = 0;
};

// The free-format line against gfortran's list-directed output of the same
// statement, write(*,*) 'Generating a random sequence of ', l, ' layers.'
// with l a default REAL (gfortran 12): the run time puts a separator blank
// between the number and the text after it.
TEST_F(Getlay_Tests, PrintsTheFreeFormatLine) {
    struct Case { float l; const char* line; };
    const Case cases[] = {{12.0f, " Generating a random sequence of    12.0000000      layers."},
                          {5000.4f, " Generating a random sequence of    5000.39990      layers."},
                          {0.5f, " Generating a random sequence of   0.500000000      layers."}};
    set_chain({1.0}, {{1.0}});
    for (const Case& c : cases) {
        console.clear();
        model().l_cnt = c.l;
        model().layer_sequence.fill(1);
        GETLAY();
        ASSERT_FALSE(console.empty());
        EXPECT_EQ(console[0], c.line);
    }
}

// Selection and fixed layers. Types in the comments are 1-based; a column
// lists alpha(1..n, i), the probabilities out of type i.
TEST_F(Getlay_Tests, SelectionAndFixedLayerTable) {
    struct Case {
        const char* what;
        std::vector<double> g;
        std::vector<std::vector<double>> out_of;
        float l_cnt;
        std::vector<int> start;
        std::vector<double> draws;
        std::vector<int> want;
    };
    const std::vector<std::vector<double>> two = {{0.5, 0.5}, {0.5, 0.5}};
    const Case cases[] = {
        // n = 1: only the first layer, from g: 0.3 <= 0.5 selects 1, 0.7 selects 2.
        {"n=1 low", {0.5, 0.5}, two, 1.0f, {0, 0}, {0.3}, {1, 0}},
        {"n=1 high", {0.5, 0.5}, two, 1.0f, {0, 0}, {0.7}, {2, 0}},
        // A draw equal to a cumulative weight selects that type (0.25 > 0.25 is false).
        {"tie", {0.25, 0.75}, two, 1.0f, {0}, {0.25}, {1}},
        // A draw of exactly 0 selects type 1 even when its weight is 0.
        {"zero draw", {0.0, 1.0}, two, 1.0f, {0}, {0.0}, {1}},
        // Every position fixed, the first included: nothing drawn, nothing tested
        // (2 after 1 is forbidden here and stays).
        {"all fixed", {0.5, 0.5}, {{1.0, 0.0}, {0.5, 0.5}}, 4.0f, {1, 2, 1, 2}, {}, {1, 2, 1, 2}},
        // First layer fixed: the first free position 3 is drawn after type 2
        // (out of 2: 0.9 > 0.2 gives 2), then 4 after it (0.1 gives 1).
        {"fixed start", {0.5, 0.5}, {{0.5, 0.5}, {0.2, 0.8}}, 4.0f, {2, 2, 0, 0}, {0.9, 0.1}, {2, 2, 2, 1}},
        // Fixed layers inside the chain stay when they may follow the layer before.
        {"fixed inside", {1.0, 0.0}, two, 4.0f, {0, 0, 2, 0}, {0.1, 0.4, 0.6}, {1, 1, 2, 2}},
        // Positions beyond n are left alone.
        {"bound", {1.0, 0.0}, two, 2.4f, {0, 0, 0}, {0.1, 0.9}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset_Stack_Model();
        stack_model().console_capture = &console;
        console.clear();
        set_chain(c.g, c.out_of);
        model().l_cnt = c.l_cnt;
        set_sequence(c.start);
        script_draws(c.draws);
        EXPECT_TRUE(GETLAY());
        EXPECT_EQ(used, c.draws.size());
        EXPECT_EQ(sequence(static_cast<int>(c.want.size())), c.want);
        EXPECT_EQ(console.size(), 1u);
    }
}

// A fixed run G1 G2 at 5, 6 that cannot follow the drawn layer R at 4 moves
// to 4, 5 (the R is discarded); 6 is drawn next from the transitions out of
// G2, and the chain goes on. Types: R = 1, G1 = 2, G2 = 3. Out of R only R
// (alpha(G1, R) = 0); out of G2: (0.5, 0.5, 0), 0.7 gives G1; out of G1
// only G2; out of G2 again 0.2 gives R.
TEST_F(Getlay_Tests, FixedRunAfterAForbiddenPairMovesOnePlace) {
    set_chain({1.0, 0.0, 0.0}, {{1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {0.5, 0.5, 0.0}});
    model().l_cnt = 8;
    set_sequence({1, 0, 0, 0, 2, 3, 0, 0});
    script_draws({0.5, 0.5, 0.5, 0.7, 0.1, 0.2});
    EXPECT_TRUE(GETLAY());
    EXPECT_EQ(used, 6u);
    EXPECT_EQ(sequence(9), (std::vector<int>{1, 1, 1, 2, 3, 2, 3, 1, 0}));
}

// A run that reaches past n moves as a whole; the slot it leaves lies beyond
// n and is not drawn.
TEST_F(Getlay_Tests, MovedRunBeyondTheCountEndsTheScan) {
    set_chain({1.0, 0.0, 0.0}, {{1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {0.5, 0.5, 0.0}});
    model().l_cnt = 3;
    set_sequence({1, 0, 2, 3, 0});
    script_draws({0.5});
    EXPECT_TRUE(GETLAY());
    EXPECT_EQ(sequence(5), (std::vector<int>{1, 2, 3, 0, 0}));
}

// A run reaching the last of the 5000 positions ends there: the shift never
// reads or writes past the sequence, and the freed last slot is drawn.
TEST_F(Getlay_Tests, RunToTheLastPositionStaysInsideTheSequence) {
    set_chain({1.0, 0.0}, {{1.0, 0.0}, {0.0, 1.0}});
    Stack_Model& m = model();
    m.l_cnt = 5000;
    m.layer_sequence.fill(2);
    m.layer_sequence[0] = 1;
    m.layer_sequence[1] = 0;
    // Position 2 after 1 gives 1; the run 3..5000 of type 2 cannot follow
    // it and moves to 2..4999; 5000 is drawn after type 2.
    script_draws({0.5, 0.5});
    EXPECT_TRUE(GETLAY());
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(m.layer_sequence[0], 1);
    for (int p = 2; p <= 5000; ++p) ASSERT_EQ(m.layer_sequence[static_cast<std::size_t>(p - 1)], 2) << p;
}

// A second call (a refinement's next evaluation) finds the sequence complete
// and draws nothing; a grown count continues the chain.
TEST_F(Getlay_Tests, LaterCallsKeepTheDrawnLayers) {
    set_chain({0.5, 0.5}, {{0.5, 0.5}, {0.5, 0.5}});
    model().l_cnt = 3;
    script_draws({0.2, 0.7, 0.7});
    ASSERT_TRUE(GETLAY());
    EXPECT_EQ(sequence(3), (std::vector<int>{1, 2, 2}));
    script_draws({});
    ASSERT_TRUE(GETLAY());
    EXPECT_EQ(sequence(3), (std::vector<int>{1, 2, 2}));
    model().l_cnt = 5;
    script_draws({0.1, 0.6});
    ASSERT_TRUE(GETLAY());
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(sequence(5), (std::vector<int>{1, 2, 2, 1, 2}));
}

TEST_F(Getlay_Tests, FailedDrawsReportAndKeepWhatWasDrawn) {
    // First layer: g sums to 0.9 and the draw is 0.95.
    set_chain({0.45, 0.45}, {{0.5, 0.5}, {0.5, 0.5}});
    model().l_cnt = 4;
    script_draws({0.95});
    EXPECT_FALSE(GETLAY());
    ASSERT_EQ(console.size(), 2u);
    EXPECT_EQ(console[1], " ERROR: GETLAY could not generate the first layer.");
    EXPECT_EQ(sequence(4), (std::vector<int>{0, 0, 0, 0}));

    // Position 3: the probabilities out of type 2 sum to 0.9.
    console.clear();
    set_chain({0.0, 1.0}, {{0.5, 0.5}, {0.3, 0.6}});
    script_draws({0.5, 0.5, 0.95});
    EXPECT_FALSE(GETLAY());
    ASSERT_EQ(console.size(), 2u);
    EXPECT_EQ(console[1], " ERROR: GETLAY could not generate layer    3.");
    EXPECT_EQ(sequence(4), (std::vector<int>{2, 2, 0, 0}));
}

// The sequence has 5000 positions: a count that rounds beyond them, or
// below one layer, is refused before anything is drawn.
TEST_F(Getlay_Tests, CountsOutsideTheSequenceAreRefused) {
    struct Case { float l; bool ok; const char* message; };
    const Case cases[] = {
        {5000.4f, true, nullptr},
        {5000.5f, false, " ERROR: GETLAY cannot draw more than 5000 layers."},
        {1.0e9f, false, " ERROR: GETLAY cannot draw more than 5000 layers."},
        {0.49f, false, " ERROR: GETLAY needs at least one layer; the number of layers rounds below 1."},
        {-3.0f, false, " ERROR: GETLAY needs at least one layer; the number of layers rounds below 1."},
        {std::nanf(""), false, " ERROR: GETLAY needs at least one layer; the number of layers rounds below 1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.l);
        set_chain({1.0}, {{1.0}});
        model().layer_sequence.fill(0);
        model().l_cnt = c.l;
        console.clear();
        EXPECT_EQ(GETLAY(), c.ok);
        if (c.message) {
            ASSERT_EQ(console.size(), 2u);
            EXPECT_EQ(console[1], c.message);
            EXPECT_EQ(model().layer_sequence[0], 0);
        } else {
            EXPECT_EQ(model().layer_sequence[4999], 1);
        }
    }
}

TEST_F(Getlay_Tests, AFixedValueThatIsNoLayerTypeIsRefused) {
    set_chain({0.5, 0.5}, {{0.5, 0.5}, {0.5, 0.5}});
    model().l_cnt = 3;
    set_sequence({1, 0, 3});
    script_draws({});
    EXPECT_FALSE(GETLAY());
    ASSERT_EQ(console.size(), 2u);
    EXPECT_EQ(console[1], " ERROR: GETLAY found no layer type    3 for layer    3.");
}

// The seam: a fixed seed repeats the sequence, the clock gives a new one at
// every call, and neither touches the engine's own generator.
TEST_F(Getlay_Tests, FixedSeedRepeatsAndTheClockDoesNot) {
    set_chain({0.5, 0.5}, {{0.5, 0.5}, {0.5, 0.5}});
    Stack_Model& m = model();
    m.l_cnt = 200;
    auto draw = [&m] {
        m.layer_sequence.fill(0);
        EXPECT_TRUE(GETLAY());
        return std::vector<int>(m.layer_sequence.begin(), m.layer_sequence.begin() + 200);
    };
    m.sequence_seed_fixed = true;
    m.sequence_seed = 0x123456789abcdefULL;
    const auto a = draw();
    EXPECT_EQ(draw(), a);
    m.sequence_seed = 42;
    EXPECT_NE(draw(), a);
    m.sequence_seed_fixed = false;
    const auto c1 = draw();
    const auto c2 = draw();
    // Two sequences of 200 fair draws agree with probability 2^-200.
    EXPECT_NE(c1, c2);
    EXPECT_EQ(m.rnd_ready, 0);
}

// Drawn chains reproduce the model: over many sequences the share of each
// transition i -> j out of the layers of type i is alpha(j, i), and the first
// layer follows g, each within four standard errors sqrt(N p (1 - p)).
TEST_F(Getlay_Tests, DrawnChainsReproduceTheTransitionFrequencies) {
    // Columns out of types 1, 2, 3 (each sums to 1).
    const std::vector<std::vector<double>> out_of = {{0.6, 0.3, 0.1}, {0.2, 0.5, 0.3}, {0.45, 0.0, 0.55}};
    const std::vector<double> g = {0.5, 0.3, 0.2};
    set_chain(g, out_of);
    Stack_Model& m = model();
    m.sequence_seed_fixed = true;
    const int length = 400, runs = 300;
    m.l_cnt = static_cast<float>(length);
    double counts[3][3] = {};
    double first[3] = {};
    for (int r = 0; r < runs; ++r) {
        m.sequence_seed = 1000 + static_cast<std::uint64_t>(r);
        m.layer_sequence.fill(0);
        ASSERT_TRUE(GETLAY());
        first[m.layer_sequence[0] - 1] += 1;
        for (int p = 1; p < length; ++p)
            counts[m.layer_sequence[static_cast<std::size_t>(p - 1)] - 1][m.layer_sequence[static_cast<std::size_t>(p)] - 1] += 1;
    }
    for (int i = 0; i < 3; ++i) {
        const double from = counts[i][0] + counts[i][1] + counts[i][2];
        ASSERT_GT(from, 1000);
        for (int j = 0; j < 3; ++j) {
            const double p = out_of[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            const double se = std::sqrt(from * p * (1 - p));
            if (p == 0) {
                EXPECT_EQ(counts[i][j], 0) << i << "->" << j;
            } else {
                EXPECT_NEAR(counts[i][j], from * p, 4 * se) << i << "->" << j;
            }
        }
        const double p = g[static_cast<std::size_t>(i)];
        EXPECT_NEAR(first[i], runs * p, 4 * std::sqrt(runs * p * (1 - p))) << "first " << i;
    }
}

}  // namespace
}  // namespace kestrel::stackfit::testing
