// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/maths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <numeric>  // for std::gcd, std::lcm
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kc = kestrel::core;

namespace {

// The integer tests expect results too large for int to stop at this limit.
constexpr int int_max = std::numeric_limits<int>::max();
constexpr int int_min = std::numeric_limits<int>::min();

// One row of the reference table. The kind selects the function to call, and order is passed on
// only for kind "Jn", though every row must supply it.
struct Reference {
    std::string kind;
    int order;
    double x, value;
};

// Reference values from tools/maths_reference.py (scipy.special, math.erf).
std::vector<Reference> load_reference() {
    // If the file cannot be opened, getline fails at once and the result is empty; the size check
    // in AgreesWithScipyTable turns that into a test failure.
    std::ifstream in(std::string(KESTREL_CORE_TEST_DATA) + "/maths/special_reference.txt");
    std::vector<Reference> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Reference r;
        // A row is kept only if all four fields can be read.
        if (s >> r.kind >> r.order >> r.x >> r.value) rows.push_back(r);
    }
    return rows;
}

}  // namespace

TEST(MathsTrig, DegreeFunctionsAtExactAngles) {
    const double r2 = std::sqrt(2.0) / 2, r3 = std::sqrt(3.0) / 2;
    struct Case {
        double deg, cos, sin;
    } const cases[] = {{0, 1, 0},     {30, r3, 0.5},  {45, r2, r2},  {60, 0.5, r3},
                       {120, -0.5, r3}, {180, -1, 0}, {225, -r2, -r2}, {270, 0, -1},
                       {-30, r3, -0.5}, {720 + 60, 0.5, r3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deg);
        EXPECT_NEAR(kc::Cosd_dp(c.deg), c.cos, 1e-15);
        EXPECT_NEAR(kc::Sind_dp(c.deg), c.sin, 1e-15);
        // These angles are whole numbers that single precision holds exactly, so the tolerance of
        // 6e-8, about half a unit in the last place near 1, covers only the function's own
        // rounding.
        const float d = static_cast<float>(c.deg);
        EXPECT_NEAR(kc::Cosd_sp(d), c.cos, 6e-8);
        EXPECT_NEAR(kc::Sind_sp(d), c.sin, 6e-8);
        // Leaves out 270 degrees, where the cosine is 0 and the quotient has no meaning. The other
        // cosines are at least 0.5 in size.
        if (std::fabs(c.cos) > 0.1) {
            EXPECT_NEAR(kc::Tand_dp(c.deg), c.sin / c.cos, 1e-14);
            EXPECT_NEAR(kc::Tand_sp(d), c.sin / c.cos, 2e-7);
        }
    }
    EXPECT_EQ(kc::Sind_sp(30.0f), 0.5f);
    // cos(pi/2) in double is about 6.1e-17, which survives the rounding to single.
    EXPECT_NE(kc::Cosd_sp(90.0f), 0.0f);
    EXPECT_LT(std::fabs(kc::Cosd_sp(90.0f)), 1e-16f);
}

TEST(MathsTrig, InverseDegreeFunctions) {
    struct Case {
        // Arguments just outside -1..1, as rounding can produce, are expected to give the end
        // values 0, 180 and ±90 for acos and asin. The arctangent accepts any argument, so there
        // the excess must remain visible: 1.0000001 gives slightly more than 45.
        double x, acos, asin, atan;
    } const cases[] = {{1, 0, 90, 45},       {-1, 180, -90, -45},          {0.5, 60, 30, 26.56505117707799},
                       {0, 90, 0, 0},        {-0.5, 120, -30, -26.56505117707799},
                       {1.0000001, 0, 90, 45.0000028647889757},
                       {-1.0000001, 180, -90, -45.0000028647889757}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(kc::Acosd_dp(c.x), c.acos, 1e-12);
        EXPECT_NEAR(kc::Asind_dp(c.x), c.asin, 1e-12);
        EXPECT_NEAR(kc::Atand_dp(c.x), c.atan, 1e-12);
        // 1.0000001 rounds to the next float above 1, so the single precision calls still get an
        // argument outside the range.
        const float f = static_cast<float>(c.x);
        EXPECT_NEAR(kc::Acosd_sp(f), c.acos, 2e-5);
        EXPECT_NEAR(kc::Asind_sp(f), c.asin, 2e-5);
    }
    EXPECT_EQ(kc::Asind_sp(-1.5f), -90.0f);
    EXPECT_EQ(kc::Acosd_sp(1.5f), 0.0f);
    EXPECT_NEAR(kc::Acosd_sp(0.5f), 60.0f, 60.0f * 1.2e-7f);
    // The arguments are y, then x, and their signs select the quadrant: (1, -1) gives 135, where
    // the arctangent of the quotient alone would give -45.
    EXPECT_NEAR(kc::Atan2d_dp(1, -1), 135.0, 1e-12);
    EXPECT_NEAR(kc::Atan2d_dp(0, -1), 180.0, 1e-12);
    EXPECT_NEAR(kc::Atan2d_dp(-1, -1), -135.0, 1e-12);
    EXPECT_NEAR(kc::Atan2d_sp(1.0f, -1.0f), 135.0f, 2e-5);
    EXPECT_NEAR(kc::Atand_sp(1.0f), 45.0f, 1e-5);
    // Round trips over the whole range of the inverse functions.
    for (int t = 0; t <= 180; t += 5) {
        SCOPED_TRACE(t);
        // The cosine is flat near 0 and 180 degrees, so a rounding error of 1e-16 there grows to
        // nearly 1e-6 degrees in the angle. The round trip through atan2 has no such spot and can
        // be held to 1e-12.
        EXPECT_NEAR(kc::Acosd_dp(kc::Cosd_dp(t)), t, 1e-6);
        // The arcsine returns at most 90, so for larger t it would give 180 - t instead of t.
        if (t <= 90) {
            EXPECT_NEAR(kc::Asind_dp(kc::Sind_dp(t)), t, 1e-6);
        }
        EXPECT_NEAR(kc::Atan2d_dp(kc::Sind_dp(t), kc::Cosd_dp(t)), t, 1e-12);
    }
}

TEST(MathsSpecial, AgreesWithScipyTable) {
    const std::vector<Reference> rows = load_reference();
    ASSERT_GT(rows.size(), 2000u) << "reference table missing or short";
    // The published polynomial approximations agree with the true functions to
    // about 1.7e-7 absolute; single rounding adds up to 6e-8.
    const double tol = 3e-7;
    int seen_j0 = 0, seen_j1 = 0, seen_jn = 0, seen_erf = 0;
    for (const Reference& r : rows) {
        const float x = static_cast<float>(r.x);
        // The table is in double. If x changed on conversion, the function would be evaluated at
        // another point than the reference value, and the difference would look like an error of
        // the function.
        ASSERT_EQ(static_cast<double>(x), r.x) << "argument not exact in single";
        double got;
        if (r.kind == "J0") {
            got = kc::Bessel_J0(x), ++seen_j0;
        } else if (r.kind == "J1") {
            got = kc::Bessel_J1(x), ++seen_j1;
        } else if (r.kind == "Jn") {
            got = kc::Bessel_Jn(r.order, x), ++seen_jn;
        } else if (r.kind == "erf") {
            got = kc::Erf_sp(x), ++seen_erf;
        } else {
            // FAIL leaves the test function, so got is not read without a value.
            FAIL() << "unknown kind " << r.kind;
        }
        EXPECT_NEAR(got, r.value, tol) << r.kind << " order " << r.order << " x " << r.x;
    }
    // The row count alone would not reveal that one kind is absent from the table.
    EXPECT_GT(seen_j0, 0);
    EXPECT_GT(seen_j1, 0);
    EXPECT_GT(seen_jn, 0);
    EXPECT_GT(seen_erf, 0);
}

TEST(MathsSpecial, SymmetriesAndFixedPoints) {
    EXPECT_EQ(kc::Bessel_J0(0.0f), 1.0f);
    EXPECT_EQ(kc::Bessel_J1(0.0f), 0.0f);
    EXPECT_EQ(kc::Bessel_Jn(2, 0.0f), 0.0f);
    EXPECT_EQ(kc::Erf_sp(0.0f), 0.0f);
    EXPECT_EQ(kc::Erf_sp(6.0f), 1.0f);
    EXPECT_EQ(kc::Erf_sp(-10.0f), -1.0f);
    // 1 - erf(5.8) is of the order of 1e-16, far below the spacing of floats near 1, so the
    // rounded result is exactly 1.
    EXPECT_EQ(kc::Erf_sp(5.8f), 1.0f);
    EXPECT_EQ(kc::Erf_sp(-5.8f), -1.0f);
    EXPECT_EQ(kc::Erf_sp(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_TRUE(std::isnan(kc::Erf_sp(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(kc::Bessel_J0(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(kc::Bessel_Jn(4, std::numeric_limits<float>::quiet_NaN())));
    // Odd and even symmetry hold exactly, on both sides of 8 for J0 and J1 and
    // in both recurrences (x below and above the order 3) for Jn.
    for (float x : {0.3f, 0.5f, 2.0f, 2.9f, 3.5f, 4.0f, 7.9f, 8.0f, 12.5f, 40.0f}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(kc::Bessel_J0(-x), kc::Bessel_J0(x));
        EXPECT_EQ(kc::Bessel_J1(-x), -kc::Bessel_J1(x));
        EXPECT_EQ(kc::Bessel_Jn(3, -x), -kc::Bessel_Jn(3, x));
        EXPECT_EQ(kc::Bessel_Jn(4, -x), kc::Bessel_Jn(4, x));
        // Orders 0 and 1 must agree bit for bit with the dedicated functions, hence EXPECT_EQ.
        EXPECT_EQ(kc::Bessel_Jn(0, x), kc::Bessel_J0(x));
        EXPECT_EQ(kc::Bessel_Jn(1, -x), kc::Bessel_J1(-x));
        // Negative orders: J(-n, x) = (-1)^n J(n, x).
        EXPECT_EQ(kc::Bessel_Jn(-3, x), -kc::Bessel_Jn(3, x));
        EXPECT_EQ(kc::Bessel_Jn(-2, x), kc::Bessel_Jn(2, x));
        EXPECT_EQ(kc::Erf_sp(-x), -kc::Erf_sp(x));
    }
}

TEST(MathsSpecial, JnOfTinyArgumentsIsTheLeadingSeriesTerm) {
    // J(n, x) ~ (x/2)^n / n! for small x: J(2, 1e-12) = 1.25e-25,
    // J(3, -1e-15) = -(5e-16)^3 / 6 = -2.0833e-47 (below the normal range: 0 or
    // a subnormal), J(5, 1e-45) underflows to 0.
    EXPECT_NEAR(kc::Bessel_Jn(2, 1.0e-12f), 1.25e-25f, 1.25e-25f * 1e-6f);
    // (5e-4)^2 / 2 = 1.25e-7. The next term of the series changes this by less than one part in
    // ten million, well inside the tolerance.
    EXPECT_NEAR(kc::Bessel_Jn(2, 1.0e-3f), 1.25e-7f, 1.25e-7f * 1e-5f);
    // The true value is near 1e-100, far too small for a float.
    EXPECT_NEAR(kc::Bessel_Jn(10, 1.0e-9f), 0.0f, 1e-38f);
    EXPECT_EQ(kc::Bessel_Jn(5, 1.0e-45f), 0.0f);
    const float j3 = kc::Bessel_Jn(3, -1.0e-15f);
    EXPECT_TRUE(std::isfinite(j3));
    // An odd order with a negative argument may not turn positive; zero of either sign passes.
    EXPECT_LE(j3, 0.0f);
    EXPECT_NEAR(kc::Bessel_Jn(-2, 1.0e-12f), 1.25e-25f, 1.25e-25f * 1e-6f);
}

TEST(MathsInteger, FactorialSaturates) {
    struct Case {
        // A negative n is expected to give the factorial of its magnitude, -5 giving 120. 12! =
        // 479001600 is the last one that fits an int. The magnitude of int_min does not fit an int
        // itself, yet the result must saturate.
        int n, f;
    } const cases[] = {{0, 1},        {1, 1},         {-1, 1},       {-5, 120},
                       {10, 3628800}, {12, 479001600}, {-12, 479001600},
                       {13, int_max},  // 13! = 6227020800 exceeds 2^31 - 1
                       {-13, int_max}, {int_max, int_max}, {int_min, int_max}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(kc::Factorial(c.n), c.f);
    }
}

TEST(MathsInteger, GreatestCommonDivisor) {
    struct Case {
        // Signs are ignored, a zero yields the other number's magnitude, and two zeros give 0. For
        // int_min with 0 or with itself the true divisor is 2147483648, one too large for int, so
        // int_max is expected.
        int a, b, g;
    } const cases[] = {{12, 8, 4},   {8, 12, 4},  {7, 7, 7},   {9, 4, 1},    {12, 0, 12},
                       {0, 12, 12},  {-12, 0, 12}, {0, 0, 0},  {-12, 8, 4},  {12, -8, 4},
                       {-12, -8, 4}, {4, -6, 2},   {int_min, 6, 2}, {int_max, int_max, int_max},
                       {int_min, 0, int_max}, {int_min, int_min, int_max}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(kc::Greatest_Common_Divisor(c.a, c.b), c.g);
    }
    // A second method: std::gcd on random pairs.
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> d(-100000, 100000);
    for (int k = 0; k < 500; ++k) {
        const int a = d(gen), b = d(gen);
        EXPECT_EQ(kc::Greatest_Common_Divisor(a, b), std::gcd(a, b)) << a << ", " << b;
    }
}

TEST(MathsInteger, LeastCommonMultiple) {
    struct Case {
        // A zero operand is expected to yield the other number, 5 for (0, 5), unlike std::lcm,
        // which returns 0.
        int a, b, l;
    } const cases[] = {{1, 7, 7},   {0, 5, 5},   {2, 3, 6},   {6, 6, 6},   {12, 18, 36},
                       {10, 4, 20}, {4, 6, 12},  {-4, 6, 12}, {-4, -6, 12}, {7, 49, 49},
                       {46337, 46337, 46337},                 // one prime common to both
                       {46337, 2, 92674},                     // a prime above the bound
                       {65536, 65537, int_max},               // 4295032832 saturates
                       {int_max, int_max - 1, int_max}, {int_min, 3, int_max}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(kc::Least_Common_Multiple(c.a, c.b), c.l);
    }
    // A second method: std::lcm in 64 bits on random pairs above 1.
    std::mt19937 gen(5);
    // Starts at 2, because for a zero operand the two functions differ by design of the cases
    // above.
    std::uniform_int_distribution<int> d(2, 50000);
    for (int k = 0; k < 500; ++k) {
        const int a = d(gen), b = d(gen);
        // Two numbers up to 50000 can have a multiple near 2.5e9, beyond int, so the reference is
        // computed in 64 bits and then capped at int_max. The random pairs thus exercise
        // saturation too.
        const long long l = std::lcm(static_cast<long long>(a), static_cast<long long>(b));
        EXPECT_EQ(kc::Least_Common_Multiple(a, b), l > int_max ? int_max : static_cast<int>(l))
            << a << ", " << b;
    }
}
