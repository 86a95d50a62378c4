// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/maths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

namespace kc = kestrel::core;

namespace {

// Every test starts and ends with the default tolerance and a clear error pair.
class MathsCompare : public ::testing::Test {
protected:
    // The tolerance and the error pair outlive a single call, so a value set in one test would
    // otherwise still hold in the next. The reset here covers whatever ran earlier.
    void SetUp() override {
        kc::Reset_Math_Epsilon();
        kc::Clear_Math_Error();
    }
    // Runs even when an ASSERT_ macro leaves the test body early, so a test that changed the
    // tolerance needs no cleanup of its own.
    void TearDown() override {
        kc::Reset_Math_Epsilon();
        kc::Clear_Math_Error();
    }
};

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

// A view of a braced list; the list lives to the end of the full expression.
template <class T>
kc::VecView<const T> lst(std::initializer_list<T> l) {
    // The view holds a pointer into the list's backing array, so pass the result straight to the
    // call under test. A view stored in a variable would dangle after the statement.
    return kc::VecView<const T>(l.begin(), static_cast<std::ptrdiff_t>(l.size()));
}

}  // namespace

TEST_F(MathsCompare, StateStartsAtDefaultsAndResets) {
    // Exact comparison is intended: the default is stored, not computed. The literal
    // 9.99999975e-06f further down rounds to the same float as 1.0e-5f, so both lines check one
    // value.
    EXPECT_EQ(kc::Math_Epsilon(), 1.0e-5f);
    EXPECT_FALSE(kc::Math_Error_Flag());
    EXPECT_EQ(kc::Math_Error_Message(), "");
    kc::Set_Math_Epsilon(0.25f);
    EXPECT_EQ(kc::Math_Epsilon(), 0.25f);
    kc::Reset_Math_Epsilon();
    EXPECT_EQ(kc::Math_Epsilon(), 9.99999975e-06f);
    // The leading blank belongs to the message and has to come back unchanged.
    kc::Set_Math_Error(" NSTACK too small in SORT");
    EXPECT_TRUE(kc::Math_Error_Flag());
    EXPECT_EQ(kc::Math_Error_Message(), " NSTACK too small in SORT");
    kc::Clear_Math_Error();
    EXPECT_FALSE(kc::Math_Error_Flag());
    EXPECT_EQ(kc::Math_Error_Message(), "");
}

TEST_F(MathsCompare, FirstPrimesMatchASieve) {
    // Sieve of Eratosthenes up to 7919, the 1000th prime.
    std::vector<bool> composite(7920, false);
    std::vector<int> primes;
    for (int i = 2; i <= 7919; ++i) {
        if (composite[i]) continue;
        primes.push_back(i);
        // Starting at i * i is enough, as smaller multiples already have a smaller prime factor.
        // The largest square, 7919 * 7919 = 62710561, still fits an int.
        for (int k = i * i; k <= 7919; k += i) composite[k] = true;
    }
    // A fatal check, because the loop below indexes both tables with the same k.
    ASSERT_EQ(primes.size(), kc::First_Primes.size());
    for (std::size_t k = 0; k < primes.size(); ++k) EXPECT_EQ(kc::First_Primes[k], primes[k]) << k;
}

TEST_F(MathsCompare, ToleranceBoundaryAndCallTimeEpsilon) {
    EXPECT_TRUE(kc::Is_Zero(1.0e-5f));  // equal to the tolerance passes
    EXPECT_TRUE(kc::Is_Zero(-1.0e-5f));
    // The next float above the tolerance is the closest possible failing value, which pins the
    // comparison as "not greater than" rather than "less than".
    EXPECT_FALSE(kc::Is_Zero(std::nextafter(1.0e-5f, 1.0f)));
    EXPECT_TRUE(kc::Is_Zero(nan_f));  // a NaN deviation passes
    EXPECT_FALSE(kc::Is_Integral_Value(2.95f));
    // 2.95 lies 0.05 from 3, so it fails at 1e-5 and passes at 0.1. Testing it before, during and
    // after the change shows that the tolerance is read at each call and not captured once.
    kc::Set_Math_Epsilon(0.1f);
    EXPECT_TRUE(kc::Is_Integral_Value(2.95f));
    EXPECT_TRUE(kc::Is_Zero(0.05f));
    kc::Reset_Math_Epsilon();
    EXPECT_FALSE(kc::Is_Integral_Value(2.95f));
    // The modulus, not the larger part: |(6e-6, 9e-6)| = 1.08e-5.
    EXPECT_TRUE(kc::Is_Zero_Cmplx({3.0e-6f, 4.0e-6f}));
    EXPECT_FALSE(kc::Is_Zero_Cmplx({6.0e-6f, 9.0e-6f}));
}

TEST_F(MathsCompare, IntegralValuesIncludingOutsideTheIntRange) {
    // The large rows rule out rounding through int: 3.0e9 does not fit, and such a conversion is
    // undefined. Infinity must fail although NaN passes, so a bare "x minus rounded x" is not
    // enough: inf - inf is NaN, which would count as integral. -3.000001 passes because it is only
    // about 1e-6 away from -3.
    struct Case {
        float x;
        bool integral;
    } const cases[] = {
        {3.0f, true}, {-3.000001f, true}, {2.5f, false}, {-2.5f, false}, {0.49999f, false},
        {8388607.5f, false},               // 2^23 - 0.5: the last half step
        {8388608.0f, true},                // 2^23: every float from here on is integral
        {3.0e9f, true}, {-2.147483648e9f, true}, {1.0e38f, true}, {-3.4e38f, true},
        {nan_f, true},                     // NaN deviation passes
        {inf_f, false}, {-inf_f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(kc::Is_Integral_Value(c.x), c.integral);
    }
    // 7.0000001f has no float of its own and rounds to exactly 7, while 2.5 at the end of the
    // other vector makes the scan run to the last element.
    const std::vector<float> whole = {1.0e30f, -4.0f, 0.0f, 7.0000001f};
    const std::vector<float> broken = {1.0f, 2.0f, 2.5f};
    EXPECT_TRUE(kc::All_Integral_Vector(whole));
    EXPECT_FALSE(kc::All_Integral_Vector(broken));
    // An empty view has no element that could fail, so the answer is true; the empty matrix below
    // follows the same rule.
    EXPECT_TRUE(kc::All_Integral_Vector(kc::VecView<const float>()));
    float m[2][2] = {{1.0f, 5.0e9f}, {-2.0f, 0.0f}};
    EXPECT_TRUE(kc::All_Integral_Matrix(m));
    // The only fractional entry sits in the second row, so a check that stopped after the first
    // row would miss it.
    m[1][0] = 0.5f;
    EXPECT_FALSE(kc::All_Integral_Matrix(m));
    EXPECT_TRUE(kc::All_Integral_Matrix(kc::MatView<const float>()));
}

TEST_F(MathsCompare, VectorAndMatrixMatchesUseCountAndExtent) {
    const std::vector<float> a = {1.0f, 2.0f, 3.0f};
    const std::vector<float> b = {1.000005f, 2.0f, 3.5f};
    // The first components differ by about 5e-6, inside the tolerance, and the third by 0.5. A
    // count of 2 therefore hides the mismatch and a count of 3 exposes it.
    EXPECT_TRUE(kc::Vectors_Match_Eps(a, b, 2));
    EXPECT_FALSE(kc::Vectors_Match_Eps(a, b, 3));
    EXPECT_TRUE(kc::Vectors_Match_Eps(a, b, 0));
    // A zero or negative count compares nothing and matches. A count beyond the extent is a
    // mismatch, not cut to size as Bisect_Locate_R and Safe_Euclid_Length do.
    EXPECT_TRUE(kc::Vectors_Match_Eps(a, b, -4));
    EXPECT_FALSE(kc::Vectors_Match_Eps(a, b, 4));  // beyond the extent
    const float p[3][3] = {{1, 2, 9}, {3, 4, 9}, {9, 9, 9}};
    const float q[3][3] = {{1, 2, 0}, {3, 4.000001f, 0}, {0, 0, 0}};
    // n selects the leading n x n block. The third row and column differ on purpose, so reading
    // outside the 2 x 2 block would turn this result false.
    EXPECT_TRUE(kc::Equal_Matrix_Real(p, q, 2));
    EXPECT_FALSE(kc::Equal_Matrix_Real(p, q, 3));
    EXPECT_FALSE(kc::Equal_Matrix_Real(p, q, 4));
    const int pi[2][2] = {{1, 2}, {3, 4}};
    const int qi[2][2] = {{1, 2}, {3, 5}};
    // With n = 1 only the top left entries are compared; the 4 against 5 in the far corner comes
    // in at n = 2.
    EXPECT_TRUE(kc::Equal_Matrix_Int(pi, qi, 1));
    EXPECT_FALSE(kc::Equal_Matrix_Int(pi, qi, 2));
    const std::vector<int> u = {1, 2, 3}, w = {1, 2, 4};
    EXPECT_TRUE(kc::Equal_Vector_Int(u, w, 2));
    EXPECT_FALSE(kc::Equal_Vector_Int(u, w, 3));
    EXPECT_TRUE(kc::Equal_Vector_Int(u, w, 0));
    EXPECT_FALSE(kc::Equal_Vector_Int(u, w, 7));
}

TEST_F(MathsCompare, ParallelVectors) {
    struct Case {
        std::vector<float> a, b;
        int n;
        bool parallel;
        const char* what;
    } const cases[] = {
        {{1, 2, 3}, {-2, -4, -6}, 3, true, "anti-parallel"},
        {{0, 1, 2}, {1, 2, 4}, 3, false, "first non-zero at different positions"},
        {{1, 2, 3}, {1, 2, 4}, 3, false, "last component off"},
        {{1, 2, 3}, {1, 2, 4}, 2, true, "only the leading two"},
        {{0, 0, 0}, {0, 0, 0}, 3, true, "both null"},
        {{1e-6f, 0, 0}, {0, 0, 0}, 3, true, "both null within eps"},
        {{0, 0, 5}, {0, 0, 0}, 3, false, "one null"},
        {{1, 2, 3}, {2, 4, 6}, 0, true, "n = 0"},
        {{1, 2, 3}, {2, 4, 6}, 5, false, "n beyond the extent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kc::Parallel_Vectors_Real(c.a, c.b, c.n), c.parallel);
        // One table serves both versions: apart from the 1e-6 entry its components are whole
        // numbers, so truncation to int keeps each expected answer.
        std::vector<int> ai(c.a.begin(), c.a.end()), bi(c.b.begin(), c.b.end());
        EXPECT_EQ(kc::Parallel_Vectors_Int(ai, bi, c.n), c.parallel);  // 1e-6 truncates to 0
    }
    // Integer ratio 2/3 exercises the single quotient: (2, 4, 6) = 2/3 (3, 6, 9).
    EXPECT_TRUE(kc::Parallel_Vectors_Int(lst<int>({2, 4, 6}), lst<int>({3, 6, 9}), 3));
    EXPECT_FALSE(kc::Parallel_Vectors_Int(lst<int>({2, 4, 6}), lst<int>({3, 6, 8}), 3));

    // a = (1 + 2i) b componentwise: parallel under a complex ratio.
    using C = std::complex<float>;
    const std::vector<C> b = {{1, 0}, {0, 2}, {3, -1}};
    std::vector<C> a;
    for (const C& z : b) a.push_back(C(1, 2) * z);
    EXPECT_TRUE(kc::Parallel_Vectors_Cmplx(a, b, 3));
    // The last component is (1 + 2i)(3 - i) = 5 + 5i. Shifting it by 0.01i is far more than the
    // tolerance of 1e-5, and the call with n = 2 passes again because it leaves that component
    // out.
    a[2] += C(0, 0.01f);
    EXPECT_FALSE(kc::Parallel_Vectors_Cmplx(a, b, 3));
    EXPECT_TRUE(kc::Parallel_Vectors_Cmplx(a, b, 2));
    // The leading component is zero in z but not in y, so no single ratio can map one vector onto
    // the other.
    const std::vector<C> z = {{0, 0}, {1, 1}}, y = {{1, 0}, {1, 1}};
    EXPECT_FALSE(kc::Parallel_Vectors_Cmplx(z, y, 2));
}

TEST_F(MathsCompare, WithinLimits) {
    // limits is 2 x n: row 0 the lower, row 1 the upper bounds.
    const int li[2][3] = {{0, -5, 2}, {10, 5, 2}};
    // Both bounds are inclusive: 0 sits on a lower bound, 5 on an upper bound, and in the third
    // column the bounds coincide, so only 2 is accepted there.
    EXPECT_TRUE(kc::Within_Limits_I(3, li, lst<int>({0, 5, 2})));
    EXPECT_FALSE(kc::Within_Limits_I(3, li, lst<int>({0, 6, 2})));
    // Only the first component is checked, so 6 and 3, both outside their columns, do no harm.
    EXPECT_TRUE(kc::Within_Limits_I(1, li, lst<int>({0, 6, 3})));
    EXPECT_TRUE(kc::Within_Limits_I(0, li, lst<int>({})));
    // Four components are asked for but limits has three columns, which gives false even though
    // the values that have bounds lie within them.
    EXPECT_FALSE(kc::Within_Limits_I(4, li, lst<int>({0, 0, 2, 0})));
    const float lr[2][2] = {{-1.0f, 0.0f}, {1.0f, 0.5f}};
    EXPECT_TRUE(kc::Within_Limits_R(2, lr, lst<float>({1.0f, 0.5f})));
    // NaN fails here, unlike in the tolerance tests above, because a value has to compare as
    // inside its bounds to pass.
    EXPECT_FALSE(kc::Within_Limits_R(2, lr, lst<float>({1.0f, nan_f})));
    const double ld[2][1] = {{1.0}, {2.0}};
    EXPECT_TRUE(kc::Within_Limits_dp(1, ld, lst<double>({1.5})));
    // No tolerance is applied at the bounds. The excess of 1e-10 exists only in double precision;
    // as a float the value would round to 2 and pass.
    EXPECT_FALSE(kc::Within_Limits_dp(1, ld, lst<double>({2.0000000001})));
}

TEST_F(MathsCompare, CoprimeAndCommonFactors) {
    struct Coprime {
        std::vector<int> v;
        std::optional<int> limit;
        bool coprime;
    } const coprime_cases[] = {
        {{2, 4, 6}, {}, false}, {{2, 3, 4}, {}, true}, {{0, 0, 0}, {}, false},
        {{1, 0, 0}, {}, true},  {{}, {}, false},       {{-6, 9, 0}, {}, false},
        {{7919 * 2, 7919 * 3}, {}, false},   // the last prime of the table
        // 7927, the prime after the table's last, divides both but is never
        // tried, so the vector counts as co-prime.
        {{7927, 0}, {}, true},
        {{15, 25}, 3, true},                 // the limit stops before 5
        {{15, 25}, 5, false},
        {{std::numeric_limits<int>::min(), 0}, {}, false},
    };
    // An empty limit means no cap on the primes tried; a given limit is a prime value and is
    // itself included, as 15 and 25 show at 5. An all-zero vector is not co-prime since every
    // prime divides it, and an empty one is not either. The most negative int has no positive int
    // counterpart, so that row guards against taking a plain absolute value.
    for (const Coprime& c : coprime_cases) {
        SCOPED_TRACE(testing::PrintToString(c.v));
        EXPECT_EQ(kc::Is_Coprime_Vector(c.v, c.limit), c.coprime);
    }

    struct Reduce {
        std::vector<int> v, w;
        int factor;
    } const reduce_cases[] = {
        {{4, 8, 12}, {1, 2, 3}, 4}, {{0, 0, 6}, {0, 0, 1}, 6}, {{7919, 0, 0}, {7919, 0, 0}, 1},
        {{-18, 12, 0}, {-3, 2, 0}, 6}, {{5, 7}, {5, 7}, 1}, {{1, 0}, {1, 0}, 1},
        {{7918, 3958}, {3959, 1979}, 2},  // 7918 = 2 * 37 * 107; 3958 = 2 * 1979
    };
    for (const Reduce& c : reduce_cases) {
        SCOPED_TRACE(testing::PrintToString(c.v));
        // -99 is no expected result, so an output that was never written shows up as a failure.
        // Sizing w like v keeps these cases clear of the dimension error tested below.
        std::vector<int> w(c.v.size(), -99);
        int factor = -99;
        kc::Reduce_Common_Factors(c.v, w, &factor);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(factor, c.factor);
    }
    // Checked before the next call, which sets the flag on purpose; it covers every case of the
    // loop at once.
    EXPECT_FALSE(kc::Math_Error_Flag());
    std::vector<int> w(2, -99);
    // w has two places for three components. The two that fit are still filled with values reduced
    // by the common factor 4, and the error pair reports the shortfall. The factor argument may be
    // left out.
    kc::Reduce_Common_Factors(lst<int>({4, 8, 12}), w);
    EXPECT_EQ(w, (std::vector<int>{1, 2}));
    EXPECT_TRUE(kc::Math_Error_Flag());
    EXPECT_EQ(kc::Math_Error_Message(), " Dimension of W exceeded in Reduce_Common_Factors");
}

TEST_F(MathsCompare, ExtremeIndicesAreZeroBased) {
    // On a tie the first position wins: 7 stands at 1 and 2, and the answer is 1.
    EXPECT_EQ(kc::Max_Index_I(lst<int>({3, 7, 7, 1})), 1);
    EXPECT_EQ(kc::Min_Index_I(lst<int>({3, 1, 7, 1})), 1);
    EXPECT_EQ(kc::Max_Index_R(lst<float>({-inf_f, -2.0f, 5.0f, 5.0f})), 2);
    // A leading NaN must not become the running minimum, since no later value would compare below
    // it. The result is the position of -1.
    EXPECT_EQ(kc::Min_Index_R(lst<float>({nan_f, 4.0f, -1.0f})), 2);
    // Empty input also yields 0, so callers cannot tell it from a hit on the first element;
    // Bisect_Locate_R returns -1 instead.
    EXPECT_EQ(kc::Min_Index_R(kc::VecView<const float>()), 0);
    EXPECT_EQ(kc::Max_Index_I(kc::VecView<const int>()), 0);
    // A strided section: the second row of a 2 x 3 matrix.
    float m[2][3] = {{9, 9, 9}, {1, 8, 2}};
    EXPECT_EQ(kc::Max_Index_R(kc::MatView<const float>(m).row(1)), 1);
}

TEST_F(MathsCompare, BisectLocate) {
    const std::vector<float> a = {1, 2, 3, 4};
    struct Case {
        float x;
        int pos;
    } const cases[] = {{0.5f, 0}, {1.0f, 0}, {2.0f, 0}, {2.5f, 1}, {3.0f, 1},
                       {3.5f, 2}, {4.0f, 3}, {9.0f, 3}};
    // An x equal to an inner entry belongs to the interval on its left, so 2.0 gives 0 and 3.0
    // gives 1. At or above the last entry the result is the last index, 3 for 4.0, not the start
    // of the last interval.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(kc::Bisect_Locate_R(a, 4, c.x), c.pos);
        EXPECT_EQ(kc::Bisect_Locate_R_Full(a, c.x), c.pos);
    }
    EXPECT_EQ(kc::Bisect_Locate_R(a, 2, 9.0f), 1);       // only the leading two
    EXPECT_EQ(kc::Bisect_Locate_R(a, 0, 1.0f), -1);      // no element: not found, no read
    EXPECT_EQ(kc::Bisect_Locate_R(a, -3, 1.0f), -1);
    EXPECT_EQ(kc::Bisect_Locate_R(a, 99, 3.5f), 2);      // n cut to the extent
    EXPECT_EQ(kc::Bisect_Locate_R_Full(kc::VecView<const float>(), 1.0f), -1);
    EXPECT_EQ(kc::Bisect_Locate_R(a, 4, nan_f), 3);      // NaN: no comparison holds
    EXPECT_EQ(kc::Bisect_Locate_I(lst<int>({5}), 1, 7), 0);

    // Random sorted tables: every inner x satisfies a[i] < x <= a[i+1].
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> d(-1000, 1000);
    for (int trial = 0; trial < 50; ++trial) {
        // Sizes run from 1 to 50, so the single-entry table is covered, and values may repeat.
        std::vector<int> t(1 + trial);
        for (int& v : t) v = d(gen);
        std::sort(t.begin(), t.end());
        for (int k = 0; k < 20; ++k) {
            const int x = d(gen);
            const int i = kc::Bisect_Locate_I_Full(t, x);
            SCOPED_TRACE(testing::Message() << "size " << t.size() << " x " << x);
            // The lower end is tested first. When all entries are equal and x equals them, both
            // end conditions hold and the expected index is 0.
            if (x <= t.front()) {
                EXPECT_EQ(i, 0);
            } else if (x >= t.back()) {
                EXPECT_EQ(i, static_cast<int>(t.size()) - 1);
            } else {
                // Fatal checks, as t[i] and t[i + 1] are read next. The strict lower and inclusive
                // upper comparison leaves exactly one valid i, even when the table holds
                // duplicates.
                ASSERT_GE(i, 0);
                ASSERT_LT(i + 1, static_cast<int>(t.size()));
                EXPECT_LT(t[i], x);
                EXPECT_LE(x, t[i + 1]);
            }
        }
    }
}

TEST_F(MathsCompare, ReduceToUnitCell) {
    struct Case {
        float x, r;
    } const cases[] = {{-0.25f, 0.75f}, {1.5f, 0.5f}, {3.0f, 0.0f}, {-10.5f, -0.5f},
                       {1e-8f, 0.0f},   {-1e-8f, 0.0f}, {-10.0f, 0.0f}, {0.125f, 0.125f}};
    std::vector<float> x;
    for (const Case& c : cases) x.push_back(c.x);
    // The expected values agree with fmod(x + 10, 1): -0.25 becomes 9.75 and then 0.75, while
    // -10.5 is still negative after the shift and stays at -0.5. Do not assume a result in [0, 1)
    // for inputs below -10. The tiny 1e-8 is lost in the shift, so both of its signs end at 0.
    const std::vector<float> r = kc::Reduce_To_Unit_Cell(x);
    ASSERT_EQ(r.size(), x.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(cases[i].x);
        EXPECT_NEAR(r[i], cases[i].r, 1e-6f);
    }
    EXPECT_TRUE(kc::Reduce_To_Unit_Cell(kc::VecView<const float>()).empty());
}

TEST_F(MathsCompare, MetricProductsAgainstHandValues) {
    // Metric of a = 2, b = 3, c = 4, gamma = 120 deg: G12 = a b cos(gamma) = -3.
    const float G[3][3] = {{4, -3, 0}, {-3, 9, 0}, {0, 0, 16}};
    // (1, 1, 0): 4 - 3 - 3 + 9 = 7.
    EXPECT_NEAR(kc::Metric_Length(lst<float>({1, 1, 0}), G), std::sqrt(7.0f), 1e-6f);
    EXPECT_NEAR(kc::Metric_Length_Int(lst<int>({1, 1, 0}), G), std::sqrt(7.0f), 1e-6f);
    // (1, 0, 0).G.(0, 1, 1) = G12 + G13 = -3; (1, 2, 1).G.(1, 2, 1) = 4 - 12 + 36 + 16 = 44.
    EXPECT_FLOAT_EQ(kc::Metric_Dot(lst<float>({1, 0, 0}), lst<float>({0, 1, 1}), G), -3.0f);
    EXPECT_FLOAT_EQ(kc::Metric_Dot_Int(lst<int>({1, 2, 1}), lst<int>({1, 2, 1}), G), 44.0f);
    const float D[3][3] = {{4, 0, 0}, {0, 9, 0}, {0, 0, 16}};
    // With a diagonal metric the lengths can be read off: sqrt(4) = 2 along the first axis and
    // sqrt(9 + 16) = 5 for (0, 1, 1).
    EXPECT_FLOAT_EQ(kc::Metric_Length(lst<float>({1, 0, 0}), D), 2.0f);
    EXPECT_FLOAT_EQ(kc::Metric_Length(lst<float>({0, 1, 1}), D), 5.0f);

    const float sentinel = 1.1754944e-38f;
    const float G2[2][2] = {{1, 0}, {0, 1}};
    // Sizes that do not fit give this fixed value instead of a length or product, hence the exact
    // comparison. The first two calls pair three components with a 2 x 2 metric, the next two pair
    // vectors of different lengths.
    EXPECT_EQ(kc::Metric_Length(lst<float>({1, 0, 0}), G2), sentinel);
    EXPECT_EQ(kc::Metric_Length_Int(lst<int>({1, 0, 0}), G2), sentinel);
    EXPECT_EQ(kc::Metric_Dot(lst<float>({1, 0, 0}), lst<float>({1, 0}), G), sentinel);
    EXPECT_EQ(kc::Metric_Dot_Int(lst<int>({1, 0, 0}), lst<int>({1, 0}), G), sentinel);
    // Nine elements, but not 3 x 3.
    const float flat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(kc::Metric_Length(lst<float>({1, 0, 0}), kc::MatView<const float>(flat, 1, 9)),
              sentinel);
}

TEST_F(MathsCompare, TriangleCopies) {
    // A is 3 x 4 with A(i, j) = 10 (i + 1) + (j + 1); n = 4 makes c = 3.
    int A[3][4];
    float Af[3][4];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) Af[i][j] = static_cast<float>(A[i][j] = 10 * (i + 1) + (j + 1));
    // The result is n x n, here 4 x 4, although A has only three rows. Only the leading 3 x 3
    // block is copied, so the last row and column stay zero, even where A has a fourth column.
    const kc::Matrix<int> lo = kc::Lower_Triangle_Copy_I(A, 4);
    const kc::Matrix<int> up = kc::Upper_Triangle_Copy_I(A, 4);
    const kc::Matrix<float> lof = kc::Lower_Triangle_Copy_R(Af, 4);
    const kc::Matrix<float> upf = kc::Upper_Triangle_Copy_R(Af, 4);
    ASSERT_EQ(lo.rows(), 4);
    ASSERT_EQ(up.cols(), 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            SCOPED_TRACE(testing::Message() << "(" << i << "," << j << ")");
            // Also keeps the test from reading A[3][j], which does not exist: the conditional
            // expressions below touch A only when inside is true. The diagonal belongs to both
            // triangles.
            const bool inside = i < 3 && j < 3;
            EXPECT_EQ(lo(i, j), inside && i >= j ? A[i][j] : 0);
            EXPECT_EQ(up(i, j), inside && i <= j ? A[i][j] : 0);
            EXPECT_EQ(lof(i, j), inside && i >= j ? Af[i][j] : 0.0f);
            EXPECT_EQ(upf(i, j), inside && i <= j ? Af[i][j] : 0.0f);
        }
    // A zero or negative n gives an empty matrix.
    EXPECT_EQ(kc::Lower_Triangle_Copy_I(A, 0).rows(), 0);
    EXPECT_EQ(kc::Upper_Triangle_Copy_R(Af, -2).rows(), 0);
}

TEST_F(MathsCompare, SafeEuclidLengthAgainstDoubleHypot) {
    // (3, 4, 12) has length 13 at every scale; each scale drives the
    // components into the small, intermediate or large sum.
    for (int e = -30; e <= 30; e += 2) {
        const float s = std::pow(10.0f, static_cast<float>(e));
        const std::vector<float> x = {3 * s, -4 * s, 12 * s};
        // The reference starts from the stored floats, not from 13 * s, so rounding in the scaled
        // inputs does not count as error. Double has range to spare here, whereas a float square
        // already overflows at 1e20.
        const double ref = std::hypot(std::hypot(double(x[0]), double(x[1])), double(x[2]));
        SCOPED_TRACE(testing::Message() << "scale 1e" << e);
        EXPECT_NEAR(kc::Safe_Euclid_Length(3, x), ref, 3e-7 * ref);
    }
    // Random vectors mixing the three ranges.
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> mant(-1.0f, 1.0f);
    std::uniform_int_distribution<int> expo(-30, 30);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<float> x(1 + trial % 6);
        double ref = 0.0;
        for (float& v : x) {
            // The exponent is drawn for each component, so one vector can hold values up to 60
            // decades apart. The reference grows by one hypot per component.
            v = mant(gen) * std::pow(10.0f, static_cast<float>(expo(gen)));
            ref = std::hypot(ref, static_cast<double>(v));
        }
        SCOPED_TRACE(testing::PrintToString(x));
        EXPECT_NEAR(kc::Safe_Euclid_Length(static_cast<int>(x.size()), x), ref, 5e-7 * ref);
    }
    // 3e20 squared is 9e40, above the largest float, and 3e-25 squared in the next line is 9e-50,
    // below the smallest one. A plain sum of squares would give infinity and zero.
    EXPECT_FLOAT_EQ(kc::Safe_Euclid_Length(2, lst<float>({3e20f, 4e20f})), 5e20f);
    EXPECT_FLOAT_EQ(kc::Safe_Euclid_Length(2, lst<float>({3e-25f, 4e-25f})), 5e-25f);
    EXPECT_EQ(kc::Safe_Euclid_Length(0, lst<float>({3, 4})), 0.0f);
    EXPECT_EQ(kc::Safe_Euclid_Length(2, lst<float>({0, 0})), 0.0f);
    EXPECT_FLOAT_EQ(kc::Safe_Euclid_Length(9, lst<float>({3, 4})), 5.0f);  // n cut
    EXPECT_FLOAT_EQ(kc::Safe_Euclid_Length(1, lst<float>({3, 4})), 3.0f);
}

TEST_F(MathsCompare, SafeArcTangent) {
    const double pi = 3.141592653589793;
    struct Case {
        double y, x, radians;
    } const cases[] = {
        {1, -1, 3 * pi / 4}, {0, -2, pi},      {5e-6, -5e-6, 0}, {-1, -1, -3 * pi / 4},
        {2, 0, pi / 2},      {-3, 1e-6, -pi / 2}, {1, std::sqrt(3.0), pi / 6},
        {std::sqrt(3.0), 1, pi / 3}, {0, 3, 0},
    };
    // Parts within the tolerance count as zero: (5e-6, -5e-6) gives 0 instead of 3 pi / 4, and x =
    // 1e-6 gives exactly -pi / 2, where a plain arc tangent would be off by about 3e-7.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y << " x " << c.x);
        double a = -99;
        // Without the last argument the angle is in radians. The degree checks allow a larger
        // error because the conversion multiplies it by about 57.3: 3e-7 radians in single
        // precision becomes about 1.7e-5 degrees.
        kc::Atan2_Safe_dp(c.y, c.x, a);
        EXPECT_NEAR(a, c.radians, 1e-15);
        kc::Atan2_Safe_dp(c.y, c.x, a, "degrees");
        EXPECT_NEAR(a, c.radians * 180 / pi, 1e-12);
        float f = -99;
        kc::Atan2_Safe_sp(static_cast<float>(c.y), static_cast<float>(c.x), f);
        EXPECT_NEAR(f, c.radians, 3e-7);
        kc::Atan2_Safe_sp(static_cast<float>(c.y), static_cast<float>(c.x), f, "");
        EXPECT_NEAR(f, c.radians * 180 / pi, 2e-5);
    }
}
