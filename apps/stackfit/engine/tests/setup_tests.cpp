// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up of a calculation: binary digits of the layer count, existing
// transitions, the stacking-uncertainty checks and flags, the explicit
// sequence checks, the lateral profile, the limits and threshold of the
// symmetry tests with the wavelength put back, and the integration sector.
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <numbers>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace kestrel::stackfit::testing {
namespace {

constexpr double Pi = std::numbers::pi;

class Setup_Tests : public Engine_Test {
protected:
    // One layer type on a 2.5 x 2.5 x 6 orthogonal cell, one atom at the
    // origin scattering neutrons with b = 2, stacked recursively and
    // infinitely with alpha = 1 and R = (0, 0, 1).
    void base_model() {
        Reset_Stack_Model();
        stack_model().console_capture = &console;
        Stack_Model& m = model();
        set_cell(2.5, 2.5, 6.0, 90);
        set_layer(1, {{"C", 0, 0, 0}});
        m.num_layer_types = 1;
        m.unique_of_layer[0] = 1;
        m.atom_type_of[0][0] = 1;
        m.n_atom_types = 1;
        m.neutron_sf[0] = 2.0;
        m.radiation_kind = Radiation_Neutron;
        m.lambda = 1.5406;
        set_transition(1, 1, 1.0, 0, 0, 1);
        m.existence_prob[0] = 1.0;
        m.recursive_stacking = true;
        m.infinite_stacking = true;
        m.symmetry_code = 1;
        m.point_group_name = Point_Group_Symbol(1);
        Reset_Stack_Work();
    }
    // Two types sharing the layer of base_model, all four transitions 0.5.
    void two_type_model() {
        base_model();
        Stack_Model& m = model();
        m.num_layer_types = 2;
        m.unique_of_layer[1] = 1;
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) set_transition(i, j, 0.5, 0, 0, 1);
        m.existence_prob[0] = m.existence_prob[1] = 0.5;
        Reset_Stack_Work();
    }
    // An explicit sequence of the given types.
    void explicit_sequence(const std::vector<int>& types, float l_cnt) {
        Stack_Model& m = model();
        m.recursive_stacking = false;
        m.infinite_stacking = false;
        m.explicit_stacking = true;
        m.l_cnt = l_cnt;
        m.layer_sequence.fill(0);
        for (std::size_t p = 0; p < types.size(); ++p) m.layer_sequence[p] = types[p];
    }
    bool run() {
        bool ok = true;
        OPTIMZ(ok);
        return ok;
    }
    bool printed(const std::string& line) const {
        for (const auto& l : console)
            if (l == line) return true;
        return false;
    }
};

// ---- Layer-count digits -----------------------------------------------------

TEST_F(Setup_Tests, BinpowTable) {
    struct Case { float x; bool ok; int power_count; std::vector<int> digits; };
    const Case cases[] = {
        // 1023 = 2^10 - 1: all ten digits.
        {1023.0f, true, 10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        // 31 = 11111 in binary.
        {31.0f, true, 5, {1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
        // 31.9 truncates to 31.
        {31.9f, true, 5, {1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
        // 512 = 2^9: digit 10 alone.
        {512.0f, true, 10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        // 6 = 110: digits 2 and 3, the largest 3.
        {6.0f, true, 3, {0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        // 0.5 truncates to 0: no digit, power_count 0.
        {0.5f, true, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // 1024 needs eleven digits; negative values and non-numbers fail.
        {1024.0f, false, 0, {}},
        {-1.0f, false, 0, {}},
        {1.0e30f, false, 0, {}},
        {std::nanf(""), false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        console.clear();
        EXPECT_EQ(BINPOW(c.x), c.ok);
        if (c.ok) {
            EXPECT_EQ(model().power_count, c.power_count);
            for (int a = 0; a < 10; ++a) EXPECT_EQ(model().layer_count_powers[a], c.digits[a]) << a + 1;
            EXPECT_TRUE(console.empty());
        } else {
            ASSERT_EQ(console.size(), 3u);
            EXPECT_EQ(console[0].rfind("  ERROR in BINPOW: Invalid exponent ", 0), 0u) << console[0];
            EXPECT_EQ(console[1], "  Maximum No. of layers allowed =     1022");
            EXPECT_EQ(console[2], "  Maximum supported by Layerwave is    2047");
        }
    }
    console.clear();
    BINPOW(1024.0f);
    EXPECT_EQ(console[0], "  ERROR in BINPOW: Invalid exponent 1024.0000");
}

TEST_F(Setup_Tests, FiniteRecursiveCrystalLimits) {
    base_model();
    Stack_Model& m = model();
    m.infinite_stacking = false;
    m.l_cnt = 1022;
    EXPECT_TRUE(run()) << console_text();
    EXPECT_EQ(m.power_count, 10);

    console.clear();
    m.l_cnt = 1023;
    EXPECT_FALSE(run());
    ASSERT_EQ(console.size(), 5u);
    EXPECT_EQ(console[3], " => ERROR returned by BINPOW to OPTIMZ");
    EXPECT_EQ(console[4], " The argument passed was l_cnt+1 =   1024");

    // Below one layer the finite-crystal sums would divide by less than a layer.
    for (float l : {0.5f, 0.0f, -2.0f, std::nanf("")}) {
        console.clear();
        m.l_cnt = l;
        EXPECT_FALSE(run()) << l;
        ASSERT_EQ(console.size(), 1u);
        EXPECT_EQ(console[0].rfind(" => ERROR: A finite crystal needs at least 1 layer: l_cnt = ", 0), 0u)
            << console[0];
    }
    console.clear();
    m.l_cnt = 0.5f;
    run();
    EXPECT_EQ(console[0], " => ERROR: A finite crystal needs at least 1 layer: l_cnt = 0.50000000");
    // An infinite crystal does not use the count.
    m.infinite_stacking = true;
    EXPECT_TRUE(run());
}

// ---- Transitions and stacking-uncertainty tensors ---------------------------

TEST_F(Setup_Tests, TransitionsExistFromOneInTenMillion) {
    two_type_model();
    Stack_Model& m = model();
    m.alpha_ij[1][0] = 5e-8;
    m.alpha_ij[0][1] = 1e-7;
    // A tensor that would fail the C12 test on each of the two pairs.
    m.FW_11[1][0] = m.FW_22[1][0] = 1;
    m.FW_12[1][0] = 1.5;
    EXPECT_TRUE(run()) << console_text();
    EXPECT_FALSE(m.transition_on[1][0]);
    EXPECT_TRUE(m.transition_on[0][1]);
    EXPECT_TRUE(m.transition_on[0][0]);
    m.FW_11[0][1] = m.FW_22[0][1] = 1;
    m.FW_12[0][1] = 1.5;
    EXPECT_FALSE(run());
}

// On the orthogonal cell a = b, root_ab^2 = a0 b0, so each minor is
// a0 b0 (C11 C22 - C12^2) (and alike): 1 - 2.25 < 0 with the off-diagonal
// 1.5 against diagonals 1.
TEST_F(Setup_Tests, StackingUncertaintyMinorsTable) {
    struct Case {
        const char* name;
        Transition_Table<double> Stack_Model::*diag1;
        Transition_Table<double> Stack_Model::*diag2;
        Transition_Table<double> Stack_Model::*off;
        const char* relative;
    };
    const Case cases[] = {
        {"C12", &Stack_Model::FW_11, &Stack_Model::FW_22, &Stack_Model::FW_12, "C11 and C22"},
        {"C23", &Stack_Model::FW_22, &Stack_Model::FW_33, &Stack_Model::FW_23, "C22 and C33"},
        {"C13", &Stack_Model::FW_11, &Stack_Model::FW_33, &Stack_Model::FW_31, "C11 and C33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset_Stack_Model();
        stack_model().console_capture = &console;
        console.clear();
        two_type_model();
        Stack_Model& m = model();
        // The transition from type 2 to type 1 ([j = 1][i = 2]).
        (m.*c.diag1)[0][1] = 1;
        (m.*c.diag2)[0][1] = 1;
        (m.*c.off)[0][1] = 0.9;  // 1 - 0.81 > 0: sound
        EXPECT_TRUE(run()) << console_text();
        console.clear();
        (m.*c.off)[0][1] = 1.5;
        m.threshold_intensity = -1;
        EXPECT_FALSE(run());
        ASSERT_EQ(console.size(), 3u);
        EXPECT_EQ(console[0], std::string(" ERROR: Non-physical interlayer uncertainty factor ") + c.name);
        EXPECT_EQ(console[1], "        for stacking from layer  2 to  1");
        EXPECT_EQ(console[2], std::string("        It is too large relative to ") + c.relative);
        EXPECT_EQ(m.threshold_intensity, -1);  // no later step ran
    }
    // The first failing pair in the order from-type outer, to-type inner.
    Reset_Stack_Model();
    stack_model().console_capture = &console;
    console.clear();
    two_type_model();
    Stack_Model& m = model();
    m.FW_22[1][0] = m.FW_33[1][0] = 1;
    m.FW_23[1][0] = 2;  // 1 -> 2: C23
    m.FW_11[0][1] = m.FW_22[0][1] = 1;
    m.FW_12[0][1] = 2;  // 2 -> 1: C12
    EXPECT_FALSE(run());
    ASSERT_EQ(console.size(), 3u);
    EXPECT_EQ(console[0], " ERROR: Non-physical interlayer uncertainty factor C23");
    EXPECT_EQ(console[1], "        for stacking from layer  1 to  2");
}

TEST_F(Setup_Tests, ZeroAndSharedTensors) {
    two_type_model();
    Stack_Model& m = model();
    ASSERT_TRUE(run());
    EXPECT_TRUE(m.no_fw);
    EXPECT_TRUE(m.same_fw);
    for (double v : m.fw_shared) EXPECT_EQ(v, 0.0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_TRUE(m.fw_zero[j][i]);

    // One FW_33 on all four transitions: shared, not zero.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) m.FW_33[j][i] = 0.7;
    ASSERT_TRUE(run());
    EXPECT_FALSE(m.no_fw);
    EXPECT_TRUE(m.same_fw);
    EXPECT_DOUBLE_EQ(m.fw_shared[2], 0.7);
    EXPECT_EQ(m.fw_shared[0], 0.0);
    EXPECT_EQ(m.fw_shared[5], 0.0);

    // FW_33 differs on one transition: the chain stops at component 33; the
    // components after it keep their earlier values.
    m.fw_shared[3] = m.fw_shared[4] = m.fw_shared[5] = 9;
    m.FW_33[1][0] = 0.8;
    ASSERT_TRUE(run());
    EXPECT_FALSE(m.same_fw);
    // mean |FW_33| = (3 * 0.7 + 0.8) / 4
    EXPECT_DOUBLE_EQ(m.fw_shared[2], (3 * 0.7 + 0.8) / 4);
    EXPECT_EQ(m.fw_shared[3], 9);
    EXPECT_EQ(m.fw_shared[5], 9);

    // A tensor on a transition that does not exist: not zero everywhere, but
    // still uniform over the existing ones.
    m.FW_33[1][0] = 0.7;
    m.alpha_ij[1][0] = 0;
    m.FW_11[1][0] = 3;
    ASSERT_TRUE(run());
    EXPECT_FALSE(m.fw_zero[1][0]);
    EXPECT_TRUE(m.same_fw);
    EXPECT_EQ(m.fw_shared[0], 0.0);

    // FW_Component_Uniform over the existing pairs only, 0 when none exists.
    Transition_Table<double> c{};
    double mean = -1;
    m.num_layer_types = 0;
    EXPECT_TRUE(FW_Component_Uniform(c, mean));
    EXPECT_EQ(mean, 0.0);
}

TEST_F(Setup_Tests, UniformDebyeWallerAndCentrosymmetricLayers) {
    two_type_model();
    Stack_Model& m = model();
    // Layer 1: B = 1, 1, 1.0005: mean 1.000166..., sum of deviations
    // 0.000666..., relative 0.000666/(3 * 1.000166) = 0.00022 <= 0.001.
    set_layer(1, {{"C", 0, 0, 0, 1.0}, {"C", 0.5, 0, 0, 1.0}, {"C", 0, 0.5, 0, 1.0005}}, true);
    // Layer 2 (type 2): B = 1, 1, 1.01: relative 0.01333/(3 * 1.00333) = 0.0044.
    set_layer(2, {{"C", 0, 0, 0, 1.0}, {"C", 0.5, 0, 0, 1.0}, {"C", 0, 0.5, 0, 1.01}}, true);
    // Layer 3: used by no type; keeps its value.
    set_layer(3, {{"C", 0, 0, 0, 1.0}, {"C", 0.5, 0, 0, 5.0}}, true);
    for (int a = 0; a < 3; ++a) m.atom_type_of[2][a] = m.atom_type_of[1][a] = m.atom_type_of[0][a] = 1;
    m.unique_of_layer[1] = 2;
    m.same_B_in_layer[2] = true;
    ASSERT_TRUE(run()) << console_text();
    EXPECT_TRUE(m.same_B_in_layer[0]);
    EXPECT_FALSE(m.same_B_in_layer[1]);
    EXPECT_TRUE(m.same_B_in_layer[2]);
    EXPECT_TRUE(m.all_centro);
    // All B zero: mean 0, deviation 0: uniform.
    for (int a = 0; a < 3; ++a) m.atom_B[1][a] = 0;
    m.layer_symmetry[2] = 0;
    ASSERT_TRUE(run());
    EXPECT_TRUE(m.same_B_in_layer[1]);
    EXPECT_FALSE(m.all_centro);  // every fundamental layer counts, used or not
    // A layer without atoms compares false.
    set_layer(2, {});
    ASSERT_TRUE(run());
    EXPECT_FALSE(m.same_B_in_layer[1]);
    // No fundamental layer at all: vacuously centrosymmetric (the unsound
    // cell stops the set-up after the flags, before any intensity).
    m.n_unique = 0;
    m.all_centro = false;
    m.cell_a = 0;
    EXPECT_FALSE(run());
    EXPECT_TRUE(m.all_centro);
}

// ---- Explicit sequences ----------------------------------------------------

TEST_F(Setup_Tests, OneTypeSequenceFlag) {
    struct Case { std::vector<int> seq; float l; bool one_type; bool header; };
    const Case cases[] = {
        {{1, 1, 1}, 3.0f, true, true},
        {{2, 2, 2, 1}, 3.4f, true, true},  // nint 3: position 4 does not count
        {{1, 2, 1}, 3.0f, false, true},
        {{2}, 1.0f, false, false},         // one layer: not a one-type sequence, no check
        {{2, 1}, 1.4f, false, false},
    };
    for (const Case& c : cases) {
        two_type_model();
        console.clear();
        explicit_sequence(c.seq, c.l);
        EXPECT_TRUE(run()) << console_text();
        EXPECT_EQ(model().one_type_seq, c.one_type);
        EXPECT_EQ(printed(" Checking for conflicts in layer stackings . . ."), c.header);
    }
    // Recursive stacking never sets it.
    two_type_model();
    model().one_type_seq = true;
    EXPECT_TRUE(run());
    EXPECT_FALSE(model().one_type_seq);
}

// A forbidden pair fails the set-up with the message instead of ending the
// program; each forbidden pair is named once, and no later step runs.
TEST_F(Setup_Tests, ForbiddenPairsFailTheSetUp) {
    two_type_model();
    Stack_Model& m = model();
    m.alpha_ij[1][0] = 0;  // 1 -> 2 forbidden
    m.alpha_ij[0][0] = 1;
    explicit_sequence({1, 2, 1}, 3);
    m.threshold_intensity = -1;
    EXPECT_FALSE(run());
    ASSERT_EQ(console.size(), 2u);
    EXPECT_EQ(console[0], " Checking for conflicts in layer stackings . . .");
    EXPECT_EQ(console[1], " ERROR: Layer  2 cannot stack after layer  1");
    EXPECT_EQ(m.threshold_intensity, -1);
    EXPECT_TRUE(m.conflict_reported[1][0]);

    // 1 2 1 2 1 with both cross pairs forbidden: two lines, one per pair.
    console.clear();
    m.alpha_ij[0][1] = 0;
    m.alpha_ij[1][1] = 1;
    explicit_sequence({1, 2, 1, 2, 1}, 5);
    EXPECT_FALSE(run());
    ASSERT_EQ(console.size(), 3u);
    EXPECT_EQ(console[1], " ERROR: Layer  2 cannot stack after layer  1");
    EXPECT_EQ(console[2], " ERROR: Layer  1 cannot stack after layer  2");

    // A transition below 1e-7 does not exist, so a sequence through it fails.
    console.clear();
    m.alpha_ij[1][0] = 5e-8;
    explicit_sequence({1, 2}, 2);
    m.alpha_ij[0][1] = 1;
    EXPECT_FALSE(run());
    EXPECT_TRUE(printed(" ERROR: Layer  2 cannot stack after layer  1"));
}

// The count of an explicit sequence must fit its 5000 positions and hold at
// least one layer; every counted position must name a layer type.
TEST_F(Setup_Tests, ExplicitSequenceCountAndTypes) {
    two_type_model();
    Stack_Model& m = model();
    explicit_sequence({}, 5000.4f);
    m.layer_sequence.fill(1);
    EXPECT_TRUE(run()) << console_text();
    EXPECT_TRUE(m.one_type_seq);

    struct Case { float l; const char* message; };
    const Case cases[] = {
        {5000.5f, " => ERROR: An explicit layer sequence holds at most 5000 layers: l_cnt = 5000.5000"},
        {1.0e20f, nullptr},
        {0.49f, " => ERROR: An explicit layer sequence needs at least 1 layer: l_cnt = 0.49000001"},
        {-1.0f, nullptr},
        {std::nanf(""), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.l);
        console.clear();
        m.l_cnt = c.l;
        m.threshold_intensity = -1;
        EXPECT_FALSE(run());
        ASSERT_EQ(console.size(), 1u);
        if (c.message) {
            EXPECT_EQ(console[0], c.message);
        }
        EXPECT_EQ(m.threshold_intensity, -1);
    }

    console.clear();
    explicit_sequence({1, 2, 0, 1}, 4);
    EXPECT_FALSE(run());
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], " => ERROR: Layer    3 of the explicit sequence has no layer type (type 0)");
    console.clear();
    explicit_sequence({1, 3}, 2);
    EXPECT_FALSE(run());
    EXPECT_EQ(console[0], " => ERROR: Layer    2 of the explicit sequence has no layer type (type 3)");
}

// ---- Lateral profile ---------------------------------------------------------

TEST_F(Setup_Tests, LateralProfileAndScale) {
    base_model();
    Stack_Model& m = model();
    m.finite_lateral = true;
    m.diameter_a = 100;
    m.diameter_b = 200;
    set_cell(2.5, 2.5, 6.0, 120);
    ASSERT_TRUE(run()) << console_text();
    EXPECT_EQ(m.lateral_step, 0.10571428571428572);
    const auto at = [&m](int k) { return m.lateral_profile[static_cast<std::size_t>(k + 100)]; };
    EXPECT_EQ(at(0), 1.0);
    for (int k = 1; k <= 100; ++k) ASSERT_EQ(at(k), at(-k)) << k;
    // step = 0.74 / 7, so x = 7 lies between k = 66 (x = 6.977) and k = 67
    // (x = 7.083). At x = 7 both branches give 0.02: 1/(1 + 49) and
    // (148 - 98) * 0.0004.
    EXPECT_NEAR(at(66), 1.0 / (1.0 + std::pow(66 * 0.74 / 7, 2)), 1e-15);
    EXPECT_NEAR(at(67), (148.0 - 14 * 67 * 0.74 / 7) * 0.0004, 1e-15);
    EXPECT_NEAR(at(66), 0.02, 0.0002);
    EXPECT_NEAR(at(67), 0.02, 0.0005);
    EXPECT_LT(at(67), 0.02);
    EXPECT_GT(at(66), 0.02);
    // The tail reaches 0 at x = 100 * 0.74 / 7 = 10.5714...: 148 - 14 x = 0.
    EXPECT_NEAR(at(100), 0.0, 1e-15);
    // Monotone from the centre out.
    for (int k = 1; k <= 100; ++k) ASSERT_LE(at(k), at(k - 1)) << k;
    // sin(180 - 120) = sqrt(3)/2: 1/(100^2 * 3/4) + 1/200^2 = 1/7500 + 1/40000
    // = 1.583333e-4, whose root is 0.01258305739211792.
    EXPECT_NEAR(m.lateral_scale, 0.01258305739211792, 1e-15);
    // Without finite lateral width nothing is written.
    m.finite_lateral = false;
    m.lateral_scale = -1;
    ASSERT_TRUE(run());
    EXPECT_EQ(m.lateral_scale, -1);
}

// ---- Symmetry-test limits ------------------------------------------------------

// Q = 2 sin(pi/8) = 0.76536686; on the cell 2.5 x 2.5 x 6 sqrt(a0) = 0.4 and
// sqrt(c0) = 1/6.
//  lambda 1.5406: Q / (1.5406 * 0.4) = 1.242 < 2, halved to 0.7703:
//    2.484 -> h = k = 2; l: Q / (0.7703 / 6) = 5.96 -> 5.
//  lambda 10: halved four times to 0.625: 3.06 -> 3; l: 7.35 -> 7.
//  lambda 0.1: 19.1 -> 10 (the cap); l: 45.9 -> 10.
TEST_F(Setup_Tests, LimitsHalveTheWavelengthAndOptimzPutsItBack) {
    struct Case { double lambda; int h, k; double l; double halved; };
    const Case cases[] = {{1.5406, 2, 2, 5, 0.7703}, {10.0, 3, 3, 7, 0.625}, {0.1, 10, 10, 10, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lambda);
        base_model();
        Stack_Model& m = model();
        m.lambda = c.lambda;
        ASSERT_TRUE(run()) << console_text();
        EXPECT_EQ(m.h_limit, c.h);
        EXPECT_EQ(m.k_limit, c.k);
        EXPECT_EQ(m.l_limit, c.l);
        EXPECT_EQ(m.lambda, c.lambda);
        EXPECT_EQ(m.two_theta_symmetry, Pi / 4);
        EXPECT_EQ(m.symmetry_trials, 25);
        // By itself the limit search leaves the wavelength halved.
        m.two_theta_symmetry = Pi / 4;
        ASSERT_TRUE(Symmetry_Test_Limits());
        EXPECT_EQ(m.lambda, c.halved);
    }
    // b shorter than a: the k count alone needs the halving (a = 10, b = 2.5
    // at lambda 1: h = trunc(Q / 0.1) = 7, k = trunc(Q / 0.4) = 1 -> halved:
    // h = 15 -> 10, k = 3).
    base_model();
    set_cell(10, 2.5, 6, 90);
    model().lambda = 1.0;
    model().symmetry_deviation = 0.3;
    ASSERT_TRUE(run());
    EXPECT_EQ(model().h_limit, 10);
    EXPECT_EQ(model().k_limit, 3);
    EXPECT_EQ(model().symmetry_deviation, 0.0);
}

// An unsound cell or wavelength fails the set-up with a message (instead of
// halving the wavelength for ever), and the wavelength is put back.
TEST_F(Setup_Tests, UnsoundCellsAndWavelengthsAreRefused) {
    struct Case { double a, b, c, gamma, lambda; const char* first; };
    const char* cell = " => ERROR: The cell must have finite edges above 0 and gamma strictly between 0 and 180 degrees";
    const char* wave = " => ERROR: The wavelength must be finite and above 0: lambda =";
    const char* limit = " => ERROR: No symmetry-test limits: h or k stays below 2 after 64 halvings of the wavelength";
    const double inf = INFINITY, nan = NAN;
    const Case cases[] = {
        {0, 2.5, 6, 90, 1.5, cell},     {2.5, 2.5, 6, 0, 1.5, cell},   {2.5, 2.5, 6, 180, 1.5, cell},
        {2.5, -1, 6, 90, 1.5, cell},    {2.5, 2.5, 0, 90, 1.5, cell},  {nan, 2.5, 6, 90, 1.5, cell},
        {2.5, inf, 6, 90, 1.5, cell},   {2.5, 2.5, 6, nan, 1.5, cell}, {2.5, 2.5, 6, 200, 1.5, cell},
        {1e-200, 2.5, 6, 90, 1.5, cell},
        {2.5, 2.5, 6, 90, 0, wave},     {2.5, 2.5, 6, 90, -1, wave},   {2.5, 2.5, 6, 90, nan, wave},
        {2.5, 2.5, 6, 90, inf, wave},
        // Finite but so long that 64 halvings do not reach two steps.
        {2.5, 2.5, 6, 90, 1e30, limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.gamma) + " " + std::to_string(c.lambda));
        base_model();
        set_cell(c.a, c.b, c.c, c.gamma);
        Stack_Model& m = model();
        m.lambda = c.lambda;
        m.threshold_intensity = -1;
        console.clear();
        EXPECT_FALSE(run());
        ASSERT_FALSE(console.empty());
        EXPECT_EQ(console[0].rfind(c.first, 0), 0u) << console[0];
        if (std::isnan(c.lambda))
            EXPECT_TRUE(std::isnan(m.lambda));
        else
            EXPECT_EQ(m.lambda, c.lambda);
        EXPECT_EQ(m.threshold_intensity, -1);
    }
    base_model();
    set_cell(0, 2.5, 6, 90);
    console.clear();
    run();
    ASSERT_EQ(console.size(), 2u);
    EXPECT_EQ(console[1], "    a, b, c =  0.0000      2.5000      6.0000     gamma =  90.000");
    // The search by itself stops after its bound on a metric that never
    // gives two steps.
    model().a0 = NAN;
    model().lambda = 1;
    model().two_theta_symmetry = Pi / 4;
    console.clear();
    EXPECT_FALSE(Symmetry_Test_Limits());
    EXPECT_EQ(console.size(), 1u);
}

// ---- Intensity threshold ---------------------------------------------------------

// One layer of one neutron scatterer (b = 2, B = 0) as an explicit sequence
// of a single layer: every point has |f|^2 / 1 = 4, so the threshold is
// 1e-5 * 4 whatever points are drawn.
TEST_F(Setup_Tests, ThresholdOfAConstantIntensity) {
    base_model();
    explicit_sequence({1}, 1);
    ASSERT_TRUE(run()) << console_text();
    EXPECT_NEAR(model().threshold_intensity, 4e-5, 1e-18);
}

// The threshold draws from the engine's generator restarted at -1: the same
// value at every call, whatever was drawn before.
TEST_F(Setup_Tests, ThresholdIsReproducible) {
    two_type_model();
    Stack_Model& m = model();
    set_transition(1, 2, 0.5, 0.33, 0.67, 1);
    set_transition(2, 1, 0.5, 0.67, 0.33, 1);
    ASSERT_TRUE(run()) << console_text();
    const double first = m.threshold_intensity;
    EXPECT_GT(first, 0);
    int seed = -5;
    for (int i = 0; i < 37; ++i) Layer_Random(seed);
    ASSERT_TRUE(run());
    EXPECT_EQ(m.threshold_intensity, first);
    ASSERT_TRUE(run());
    EXPECT_EQ(m.threshold_intensity, first);
}

// The intensities of the threshold need phase units. With fractions in the
// model the search converts a copy and puts the fractions back bit for bit;
// the threshold equals the one of the model already in phases. Two atoms at
// x = 0 and 1/2: |f|^2 = b^2 |1 + exp(i pi h)|^2 = 16 for even h and 0 for
// odd h, so the threshold is 16e-5 times (even points)/25 - a whole multiple
// of 16e-5/25 (fractions taken for phases would give other values).
TEST_F(Setup_Tests, ThresholdUsesPhasesAndKeepsTheFractions) {
    base_model();
    set_layer(1, {{"C", 0, 0, 0}, {"C", 0.5, 1.0 / 3.0, 0.1}});
    model().atom_type_of[0][1] = 1;
    explicit_sequence({1}, 1);
    Stack_Model& m = model();
    const auto fractions = m.atom_xyz;
    ASSERT_TRUE(run()) << console_text();
    const double from_fractions = m.threshold_intensity;
    EXPECT_FALSE(m.coordinates_in_phases);
    EXPECT_EQ(std::memcmp(&m.atom_xyz, &fractions, sizeof fractions), 0);
    // y = 1/3 and z = 0.1 add 2 pi k / 3 + 2 pi 0.1 l to the phase: compare
    // with the route of a model already in phases.
    Coordinates_To_Phases();
    ASSERT_TRUE(run());
    EXPECT_EQ(m.threshold_intensity, from_fractions);
    // The same threshold from the seed -1 stream, the acceptance rule and
    // the two-atom intensity written out in Python
    // (tools/apps/stackfit_sequences_reference.py --threshold).
    std::ifstream in(std::string(STACKFIT_TEST_DATA) + "/threshold_reference.txt");
    ASSERT_TRUE(in);
    std::string line, word;
    double reference = -1;
    while (std::getline(in, line))
        if (line.rfind("threshold ", 0) == 0) std::istringstream(line) >> word >> reference;
    EXPECT_NEAR(from_fractions, reference, 1e-12 * reference);

    // y = 0: whole multiples of 16e-5/25.
    Reset_Stack_Model();
    stack_model().console_capture = &console;
    base_model();
    set_layer(1, {{"C", 0, 0, 0}, {"C", 0.5, 0, 0}});
    model().atom_type_of[0][1] = 1;
    explicit_sequence({1}, 1);
    ASSERT_TRUE(run());
    const double units = model().threshold_intensity / (16e-5 / 25);
    EXPECT_NEAR(units, std::round(units), 1e-9);
    EXPECT_GE(units, 1);
    EXPECT_LE(units, 25);
}

// A failed intensity ends the search with the two THRESH lines; the
// wavelength and the fractions are put back on that path too. alpha = 1 with
// R = 0 and the transition factor 1 makes I - M exactly singular at every
// point. The first point drawn at seed -1 is h = trunc(3 * 0.0335295) = 0,
// k = trunc(3 * 0.23184825) = 0, l = 5 * 0.909548 = 4.54774, inside the
// sphere with the halved wavelength 0.7703 (2 theta = 0.59 < pi/4).
TEST_F(Setup_Tests, FailedThresholdIntensityRestoresTheModel) {
    base_model();
    Stack_Model& m = model();
    set_transition(1, 1, 1.0, 0, 0, 0);
    m.alpha_scale[0][0] = 1.0;
    const auto fractions = m.atom_xyz;
    EXPECT_FALSE(run());
    ASSERT_GE(console.size(), 2u);
    EXPECT_EQ(console[console.size() - 2], " ERROR in intensity calculation in THRESH");
    EXPECT_EQ(console.back(), "    at h,k,l =   0,  0,   4.55");
    EXPECT_EQ(m.lambda, 1.5406);
    EXPECT_FALSE(m.coordinates_in_phases);
    EXPECT_EQ(std::memcmp(&m.atom_xyz, &fractions, sizeof fractions), 0);
}

// ---- Integration sector ------------------------------------------------------------

TEST_F(Setup_Tests, SectorTable) {
    struct Row { int code; bool mh, mk; double h1, k1, h2, k2, count, edge; bool rot; bool mirror_l; };
    const Row rows[] = {
        {1, false, false, 1, 0, 1, 0, 1, 1, true, false},
        {2, false, false, 1, 0, -1, 0, 2, 1, true, true},
        {3, true, false, 1, 0, -1, 0, 2, 0.5, false, false},
        {3, false, true, 0, 1, 0, -1, 2, 0.5, false, false},
        {4, false, false, 1, 0, 0, 1, 4, 0.5, false, true},
        {5, false, false, 1, 0, -1, 1, 3, 1, true, false},
        {6, false, false, 1, 0, 0, 1, 6, 0.5, false, false},
        {7, false, false, 1, 0, 0, 1, 4, 1, true, true},
        {8, false, false, 1, 0, 1, 1, 8, 0.5, false, true},
        {9, false, false, 1, 0, 0, 1, 6, 1, true, true},
        {10, false, false, 1, 0, 1, 1, 12, 0.5, false, true},
        {11, false, false, 1, 0, 1, 0, 1, 1, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        base_model();
        Stack_Model& m = model();
        set_cell(2.5, 2.5, 6, 120);
        m.symmetry_code = r.code;
        m.point_group_name = Point_Group_Symbol(r.code);
        m.mirror_on_h = r.mh;
        m.mirror_on_k = r.mk;
        console.clear();
        ASSERT_TRUE(run()) << console_text();
        EXPECT_EQ(m.wedge_h1, r.h1);
        EXPECT_EQ(m.wedge_k1, r.k1);
        EXPECT_EQ(m.wedge_h2, r.h2);
        EXPECT_EQ(m.wedge_k2, r.k2);
        EXPECT_EQ(m.wedge_count, r.count);
        EXPECT_EQ(m.edge_weight, r.edge);
        EXPECT_EQ(m.rotations_only, r.rot);
        EXPECT_EQ(m.mirror_l, r.mirror_l);
        EXPECT_EQ(m.symmetry_code, r.code);
        EXPECT_EQ(printed(" => Axial integration only selected."), r.code == 11);
        EXPECT_EQ(console.size(), r.code == 11 ? 1u : 0u);
    }
}

TEST_F(Setup_Tests, ConfusedMirrorsFallBackToTheFullCircle) {
    for (bool both : {false, true}) {
        SCOPED_TRACE(both);
        base_model();
        Stack_Model& m = model();
        m.symmetry_code = 3;
        m.point_group_name = Point_Group_Symbol(3);
        m.mirror_on_h = m.mirror_on_k = both;
        console.clear();
        ASSERT_TRUE(run());
        ASSERT_EQ(console.size(), 2u);
        EXPECT_EQ(console[0], " => Layerwave is confused about vertical mirrors.");
        EXPECT_EQ(console[1], " => To be safe, symmetry is being set to -1");
        EXPECT_EQ(m.symmetry_code, 1);
        EXPECT_EQ(m.point_group_name, "-1          ");
        EXPECT_EQ(m.wedge_count, 1);
        EXPECT_EQ(m.edge_weight, 1);
        EXPECT_TRUE(m.rotations_only);
        EXPECT_EQ(m.wedge_angle1, -Pi);
        EXPECT_EQ(m.wedge_angle2, Pi);
    }
}

TEST_F(Setup_Tests, OtherCodesLeaveTheSector) {
    base_model();
    Stack_Model& m = model();
    m.symmetry_code = -1;
    m.wedge_h1 = 7;
    m.wedge_count = 5;
    m.edge_weight = 0.25;
    Symmetry_Sector();
    EXPECT_EQ(m.wedge_h1, 7);
    EXPECT_EQ(m.wedge_count, 5);
    EXPECT_EQ(m.edge_weight, 0.25);
    EXPECT_EQ(m.symmetry_code, -1);
}

// Angles of h a* + k b* from a*. On the hexagonal cell a* and b* enclose
// 180 - 120 = 60 degrees with equal lengths, so a* + b* bisects them (30),
// -a* + b* lies at 120 and b* at 60; on the square cell b* is at 90.
TEST_F(Setup_Tests, SectorAngles) {
    struct Case { int code; bool mh, mk; double gamma; double angle1, angle2; };
    const Case cases[] = {
        {10, false, false, 120, 0, 30},  {8, false, false, 90, 0, 45},    {5, false, false, 120, 0, 120},
        {9, false, false, 120, 0, 60},   {7, false, false, 90, 0, 90},    {2, false, false, 120, 0, 180},
        {3, false, true, 120, 60, -120}, {1, false, false, 120, -180, 180}, {11, false, false, 90, -180, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        base_model();
        set_cell(2.5, 2.5, 6, c.gamma);
        Stack_Model& m = model();
        m.symmetry_code = c.code;
        m.mirror_on_h = c.mh;
        m.mirror_on_k = c.mk;
        ASSERT_TRUE(run()) << console_text();
        EXPECT_NEAR(m.wedge_angle1 * 180 / Pi, c.angle1, 1e-12);
        EXPECT_NEAR(m.wedge_angle2 * 180 / Pi, c.angle2, 1e-12);
    }
}

}  // namespace
}  // namespace kestrel::stackfit::testing
