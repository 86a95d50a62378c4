// SPDX-License-Identifier: GPL-3.0-or-later
// Integration along l: the fixed 16-point rule and the adaptive bisection
// on the no-fault crystal, whose rod is a Poisson kernel with a closed-form
// integral, the interval rules and the form-factor interpolation.
#include <cmath>

#include "engine_fixture.hpp"
#include "model_table.hpp"

namespace kestrel::stackfit::testing {
namespace {

constexpr double Pi = std::numbers::pi;

// One layer type following itself with R = (0, 0, 1): I(l) = |f|^2 P(2 pi l)
// with the Poisson kernel P(t) = (1 - r^2) / (1 - 2 r cos t + r^2),
// r = 0.999, whose antiderivative in l is atan(((1 + r)/(1 - r)) tan(pi l)) / pi.
// So the integral over [-d, d] is |f|^2 (2/pi) atan(1999 tan(pi d)) and over
// any unit of l exactly |f|^2 (scipy's quad gives 1 - 1e-14 for |f| = 1).
class Poisson_Rod : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        set_one_layer_crystal(1.5);
        Set_Atom_HK_Phase(0, 0);
        Prepare_Stacking_Matrix(0, 0);
    }
    static double exact(double d) { return 2.25 * (2 / Pi) * std::atan(1999.0 * std::tan(Pi * d)); }
};

TEST_F(Poisson_Rod, AdaptiveIntegralMeetsTheClosedForm) {
    for (double d : {0.5, 0.1, 0.01, 1e-3, 2e-4}) {
        bool ok = true;
        const double got = AGLQ16(0, 0, -d, d, ok);
        ASSERT_TRUE(ok);
        EXPECT_NEAR(got, exact(d), 5e-4 * exact(d)) << d;
    }
    // A unit of l with the peaks at its two ends: the whole |f|^2 again.
    bool ok = true;
    EXPECT_NEAR(AGLQ16(0, 0, 0.0, 1.0, ok), 2.25, 5e-4 * 2.25);
    EXPECT_TRUE(console.empty()) << console_text();
}

TEST_F(Poisson_Rod, FixedRuleOverFineStepsMeetsTheClosedForm) {
    // Steps of 2.5e-4 in l, about the peak's half width: the 16-point rule
    // with interpolated form factors resolves each step.
    const int steps = 4000;
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
        bool ok = true;
        sum += GLQ16(0, 0, -0.5 + i * (1.0 / steps), -0.5 + (i + 1) * (1.0 / steps), ok);
        ASSERT_TRUE(ok);
    }
    EXPECT_NEAR(sum, 2.25, 5e-4 * 2.25);
    // A smooth stretch away from the peak is integrated by one call.
    bool ok = true;
    EXPECT_NEAR(GLQ16(0, 0, 0.2, 0.4, ok), exact(0.4) / 2 - exact(0.2) / 2, 1e-9);
}

TEST_F(Poisson_Rod, IntervalRules) {
    bool ok = false;
    // An empty interval: 0, ok, nothing evaluated or printed.
    EXPECT_EQ(GLQ16(0, 0, 0.3, 0.3, ok), 0.0);
    EXPECT_TRUE(ok);
    ok = false;
    EXPECT_EQ(AGLQ16(0, 0, 0.3, 0.3, ok), 0.0);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(console.empty());
    // A reversed interval: 0 with ok false and the interval printed.
    ok = true;
    EXPECT_EQ(GLQ16(1, -2, 0.5, 0.25, ok), 0.0);
    EXPECT_FALSE(ok);
    ASSERT_EQ(console.size(), 2u);
    EXPECT_EQ(console[0], " GLQ16: Illegal integration interval!");
    EXPECT_EQ(console[1], " h =    1, k =   -2, l0 =      0.50000, l1 =      0.25000");
    console.clear();
    ok = true;
    EXPECT_EQ(AGLQ16(2, 3, 0.5, 0.25, ok), 0.0);
    EXPECT_FALSE(ok);
    ASSERT_EQ(console.size(), 4u);
    EXPECT_EQ(console[2], " GLQ16 returned an error to AGLQ16.");
    EXPECT_EQ(console[3], "   at: h =   2 k =   3 l1 =      0.50000 l2 =      0.37500");
}

TEST_F(Poisson_Rod, VanishingIntervalUsesOneFormFactor) {
    bool ok = true;
    const double l0 = 0.25, l1 = 0.25 + 1e-15;
    const double got = GLQ16(0, 0, l0, l1, ok);
    EXPECT_TRUE(ok);
    for (int j = 1; j < 16; ++j) EXPECT_EQ(model().abscissa_ff[j][0], model().abscissa_ff[0][0]);
    EXPECT_NEAR(got, (l1 - l0) * 2.25 * (1 - 0.999 * 0.999) / (1 + 0.999 * 0.999), 1e-27);
}

// Neville's scheme through three points reproduces a quadratic exactly, for
// complex ordinates; coinciding abscissae are refused.
TEST(Polint, QuadraticThroughThreePointsAndCoincidentAbscissae) {
    auto q = [](double x) { return Complex(1 + 2 * x - 3 * x * x, -0.5 + x * x); };
    const double xp[3] = {-0.4, 0.1, 0.7};
    const Complex yp[3] = {q(xp[0]), q(xp[1]), q(xp[2])};
    for (double x : {-0.4, -0.2, 0.0, 0.33, 0.7, 0.95}) {
        Complex y, err;
        bool ok = true;
        POLINT(xp, yp, 3, x, y, err, ok);
        EXPECT_TRUE(ok);
        EXPECT_NEAR(std::abs(y - q(x)), 0.0, 1e-14) << x;
    }
    Reset_Stack_Model();
    std::vector<std::string> console;
    stack_model().console_capture = &console;
    const double same[3] = {0.1, 0.1, 0.7};
    Complex y, err;
    bool ok = true;
    POLINT(same, yp, 3, 0.4, y, err, ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], " ERROR: Zero denominator in POLINT.");
    stack_model().console_capture = nullptr;
}

// A constant intensity (a single explicit layer of a point scatterer at
// z = 0, neutrons): the rule returns I (l1 - l0), since its weights sum to 2.
TEST_F(Poisson_Rod, ConstantIntensityIntegratesExactly) {
    Stack_Model& m = model();
    m.recursive_stacking = false;
    m.explicit_stacking = true;
    m.layer_sequence[0] = 1;
    m.l_cnt = 1;
    derive_intensity_flags();
    bool ok = true;  // the callers pass true
    EXPECT_NEAR(GLQ16(0, 0, -0.3, 1.45, ok), 2.25 * 1.75, 1e-13);
    EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace kestrel::stackfit::testing
